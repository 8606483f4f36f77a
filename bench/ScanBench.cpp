// Feeder batches from a SANE device through the station's scanner layer and its helper program, each page
// written as a JPEG page file with the station's page quality, against scanimage --batch.
//
//   ScanBench <output folder> [batches=6] [device=test]
//       one run of the station's side; the output folder is emptied first.
//   ScanBench --rodadas <rounds> <scratch folder> <scanimage script> [times]
//       rounds in turn of this program's run (a child process) and of the script (scanimage_lotes.sh), each
//       writing LotesPorExecucao batches, each side run `times` times a round, interleaved (default 1); reports
//       wall and CPU time (user + system of the child and its children).
//
// The device's settings: grey, 200 dpi, the whole feeder, a 7.5 x 7.5 inch frame.

#include "imaging/UImagem.h"
#include "imaging/UScannerRemoto.h"
#include "platform/UMemoria.h"

#include "Processos.h"
#include "Rodadas.h"

#include <QCoreApplication>
#include <QDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A station is one program that scans batch after batch all session long: it loads Qt and starts its scanner
// helper once, where scanimage starts again for every batch. With two batches a run that one-time start-up was
// some 40% of the station's measured time; with six, the batches themselves weigh most, as at the counter.
const int LotesPorExecucao = 6;
// A run takes seconds; one still going after this long hangs.
constexpr unsigned kLimiteExecucao = 60;

int Digitaliza(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const std::string pasta = argv[1];
    const int lotes = argc > 2 ? std::atoi(argv[2]) : LotesPorExecucao;
    // New page files, as at a station: a process's pages never exist before they are scanned.
    QDir(QString::fromStdString(pasta)).removeRecursively();
    QDir().mkpath(QString::fromStdString(pasta));

    TScanner scanner(CriaDriverRemoto());
    scanner.SelecionaDispositivo(argc > 3 ? argv[3] : "test");
    rConfiguracaoScan config;
    config.TipoPixel = ETipoPixel::Cinza;
    config.BitsPorPixel = 8;
    config.Resolucao = 200;
    config.Alimentador = true;
    config.Quadro = rQuadroScanner{0, 0, 7.5, 7.5};

    int lote = 0, paginas = 0, falhas = 0;
    QObject::connect(&scanner, &TScanner::PaginaRecebida, &scanner, [&](QImage pagina, int numero) {
        const std::string arquivo = pasta + "/" + std::to_string(lote + 1) + "_" + std::to_string(numero) + ".jpg";
        const rResultado r = GravaImagem(pagina, arquivo, EFormatoImagem::JPEG, 8, 220, EModoGravacao::Novo);
        if (!r.Ok()) {
            std::fprintf(stderr, "%s\n", r.Mensagem.c_str());
            ++falhas;
        }
        ++paginas;
    });
    QObject::connect(&scanner, &TScanner::AquisicaoTerminada, &scanner, [&](rResultado r, int) {
        if (!r.Ok()) {
            std::fprintf(stderr, "%s (%s)\n", r.Mensagem.c_str(), r.Detalhe.c_str());
            ++falhas;
            app.quit();
            return;
        }
        if (++lote < lotes)
            scanner.Adquire();
        else
            app.quit();
    });
    scanner.Configura(config);
    scanner.Adquire();
    app.exec();
    std::fprintf(stderr, "%d páginas em %d lotes\n", paginas, lote);
    return falhas == 0 ? 0 : 1;
}

size_t Paginas(const fs::path& pasta) {
    size_t n = 0;
    for (const auto& entrada : fs::directory_iterator(pasta))
        n += entrada.path().extension() == ".jpg" && entrada.file_size() > 0 ? 1u : 0u;
    return n;
}

int Compara(const char* programa, int rodadas, int vezes, const fs::path& pasta, const std::string& script) {
    const fs::path estacao = pasta / "estacao", referencia = pasta / "scanimage";
    const std::string lotes = std::to_string(LotesPorExecucao);
    bench::ImprimePar("scan_parede", "ScanBench, " + lotes + " lotes de 10 páginas", "scanimage --batch",
                      "razão <= 1.2", "s");
    bench::ImprimePar("scan_cpu", "ScanBench, CPU", "scanimage --batch, CPU", "razão <= 1.2", "s");
    const bool feito = bench::ExecutaRodadas(rodadas, [&](bool referenciaPrimeiro, bool imprime) {
        std::vector<bench::rTempos> a, b;
        const auto rodada = [&] {
            a = b = {};
            return bench::Intercala(
                vezes, referenciaPrimeiro,
                [&] {
                    // Emptied here, outside the timing, as the reference's folder is: the run itself then finds it
                    // empty.
                    fs::remove_all(estacao);
                    return bench::ExecutaGuardando({programa, estacao.string(), lotes}, a, true, kLimiteExecucao);
                },
                [&] {
                    // An empty folder every time, as the station's side has.
                    fs::remove_all(referencia);
                    return bench::ExecutaGuardando({"sh", script, referencia.string(), lotes}, b, true,
                                                   kLimiteExecucao);
                });
        };
        // SANE's test device now and then deadlocks a program when it ends a page's reader thread (seen in
        // scanimage): such a round is run again, once.
        bool ok = rodada();
        if (!ok) {
            std::fprintf(stderr, "uma das digitalizações falhou; a rodada é repetida\n");
            ok = rodada();
        }
        if (!ok) {
            std::fprintf(stderr, "uma das digitalizações falhou\n");
            return false;
        }
        if (Paginas(estacao) != Paginas(referencia) || Paginas(estacao) == 0) {
            std::fprintf(stderr, "páginas: %zu da estação, %zu do scanimage\n", Paginas(estacao), Paginas(referencia));
            return false;
        }
        // Each figure from the pair of runs of its median ratio: a burst of the machine's load that held one run
        // moved a sum of them.
        if (imprime) {
            const bench::rParDeExecucoes parede = bench::ParMediano(bench::Tempos(a, &bench::rTempos::Parede),
                                                                    bench::Tempos(b, &bench::rTempos::Parede)),
                                         cpu = bench::ParMediano(bench::Tempos(a, &bench::rTempos::Cpu),
                                                                 bench::Tempos(b, &bench::rTempos::Cpu));
            bench::ImprimeRodada("scan_parede", parede.Medida, parede.Referencia);
            bench::ImprimeRodada("scan_cpu", cpu.Medida, cpu.Referencia);
        }
        return true;
    });
    fs::remove_all(pasta);
    return feito ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    RetemMemoriaLiberada(); // as the station's program does
    if ((argc == 5 || argc == 6) && std::string(argv[1]) == "--rodadas")
        return Compara(argv[0], std::max(1, std::atoi(argv[2])), argc == 6 ? std::max(1, std::atoi(argv[5])) : 1,
                       argv[3], argv[4]);
    if (argc < 2) {
        std::fprintf(stderr,
                     "uso: %s <pasta> [lotes] [dispositivo]\n       %s --rodadas <n> <pasta> <script> [vezes]\n",
                     argv[0], argv[0]);
        return 2;
    }
    return Digitaliza(argc, argv);
}
