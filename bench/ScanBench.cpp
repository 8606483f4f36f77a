// Feeder batches from a SANE device through the station's scanner layer, each page
// written as a JPEG page file with the station's page quality.
// Usage: ScanBench <output folder> [batches=2] [device=test]
// The device's settings: grey, 200 dpi, the whole feeder, a 7.5 x 7.5 inch frame.
// The output folder is emptied first.

#include "imaging/UImagem.h"
#include "imaging/USaneScanner.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "uso: %s <pasta> [lotes] [dispositivo]\n", argv[0]);
        return 2;
    }
    const std::string pasta = argv[1];
    const int lotes = argc > 2 ? std::atoi(argv[2]) : 2;
    // New page files, as at a station: a process's pages never exist before they are scanned.
    QDir(QString::fromStdString(pasta)).removeRecursively();
    QDir().mkpath(QString::fromStdString(pasta));

    TScanner scanner(CriaDriverSane());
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
    std::printf("%d páginas em %d lotes\n", paginas, lote);
    return falhas == 0 ? 0 : 1;
}
