// The package of a process of 50 JPEG pages of about 300 KB, against `zip -9 -P` on the same files.
// Usage:
//   PacotePaginas <pasta>                      writes <pasta>/Images/ with the 50 pages (once)
//   PacoteBench <pasta>                        writes and verifies the package of those pages, then removes it
//   PacoteBench --rodadas <n> <pasta> [vezes]  rounds in turn of the run above (a new program each time) and of
//                                              zip -q -j -9 -P on the same pages, each side run `vezes` times a round,
//                                              interleaved (default 1)
// This program loads no image library, so that its time is the package's and not its start-up's.

#include "capture/UPacote.h"
#include "capture/USessaoCaptura.h"
#include "foundation/UArquivos.h"
#include "foundation/UChaves.h"
#include "foundation/UEstacao.h"
#include "platform/UMemoria.h"
#include "tests/SessaoCapturaTeste.h"

#include "Processos.h"
#include "Rodadas.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int Paginas = 50;
constexpr int Processo = 42;

std::string NomePagina(int pagina) {
    const std::string stem = "001001000042";
    char sufixo[16];
    std::snprintf(sufixo, sizeof sufixo, ".%03d", pagina - 1);
    return pagina == 1 ? stem + ".jpg" : stem + sufixo;
}

int Pacote(const std::string& pasta) {
    TEstacao estacao;
    estacao.Config.Diretorio = pasta;
    estacao.IniFileName = pasta + "station.ini";
    estacao.DirImages = pasta + "Images/";
    estacao.DirZip = pasta + "Zip/";
    std::filesystem::create_directories(estacao.DirZip);
    estacao.SessionUserName = "operador";
    TSessaoCaptura sessao;
    rProcesso& processo = sessao.ProcessoAtual;
    processo.CaptureProcId = Processo;
    processo.Classe.ProcId = 5;
    processo.Classe.Digitaliza = 1;
    rDocs doc;
    doc.DocId = 1;
    doc.DocType = 1;
    doc.DocCode = "DOC";
    for (int p = 1; p <= Paginas; ++p)
        doc.Paginas.push_back({p, NomePagina(p), 0, true});
    processo.Documentos = {doc};
    processo.NumDocumentos = 1;
    rIndice nome;
    nome.IndexCode = "NOME";
    nome.IndexValue = "Fulano de Tal";
    processo.Indices = {nome};
    sessao.ImagensDigitalizadas = true;
    rPacoteProcesso pacote;
    if (!CriaPacoteProcesso(estacao, sessao, false, pacote).Ok())
        return 1;
    std::filesystem::remove(pacote.Temporario);
    return 0;
}

// The same pages, in the package's order, by the zip command.
std::vector<std::string> ComandoZip(const std::string& pasta) {
    std::vector<std::string> comando = {"zip",          "-q", "-j", "-9", "-P", SenhaPacote(pasta + "station.ini"),
                                        pasta + "b.zip"};
    for (int p = 1; p <= Paginas; ++p)
        comando.push_back(pasta + "Images/" + NomePagina(p));
    return comando;
}

int Compara(const char* programa, int rodadas, int vezes, const std::string& pasta) {
    bench::ImprimePar("pacote", "pacote de " + std::to_string(Paginas) + " páginas", "zip -9 -P", "razão <= 1.1", "s");
    const bool feito = bench::ExecutaRodadas(rodadas, [&](bool referenciaPrimeiro, bool imprime) {
        std::vector<bench::rTempos> pacote, zip;
        const bool ok = bench::Intercala(
            vezes, referenciaPrimeiro,
            [&] {
                return bench::ExecutaGuardando({programa, pasta}, pacote, true);
            },
            [&] {
                // A new archive every time: zip adds to one that exists.
                std::filesystem::remove(pasta + "b.zip");
                return bench::ExecutaGuardando(ComandoZip(pasta), zip, true);
            });
        if (!ok) {
            std::fprintf(stderr, "o pacote ou o zip falhou\n");
            return false;
        }
        // The pair of runs of the median ratio: one run lasts a second, and a burst of the machine's load that held
        // one of them moved a sum of them.
        if (imprime) {
            const bench::rParDeExecucoes par = bench::ParMediano(bench::Tempos(pacote, &bench::rTempos::Parede),
                                                                 bench::Tempos(zip, &bench::rTempos::Parede));
            bench::ImprimeRodada("pacote", par.Medida, par.Referencia);
        }
        return true;
    });
    std::filesystem::remove(pasta + "b.zip");
    return feito ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    RetemMemoriaLiberada(); // as the station's program does
    const bool rodadas = (argc == 4 || argc == 5) && std::string(argv[1]) == "--rodadas";
    if (argc != 2 && !rodadas) {
        std::fprintf(stderr, "uso: %s <pasta>\n       %s --rodadas <n> <pasta> [vezes]\n", argv[0], argv[0]);
        return 2;
    }
    std::string pasta = argv[rodadas ? 3 : 1];
    if (pasta.back() != '/')
        pasta += '/';
    if (!rodadas)
        return Pacote(pasta);
    return Compara(argv[0], std::max(1, std::atoi(argv[2])), argc == 5 ? std::max(1, std::atoi(argv[4])) : 1, pasta);
}
