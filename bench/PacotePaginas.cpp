// The pages of the package benchmark (PacoteBench): 50 JPEG files of about 300 KB in <pasta>/Images/, named as
// the pages of one document of process 42.
// Usage: PacotePaginas <pasta>

#include <QImage>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "uso: %s <pasta>\n", argv[0]);
        return 2;
    }
    const std::string pasta = std::string(argv[1]) + "/Images/";
    std::filesystem::create_directories(pasta);
    std::mt19937 gerador(7);
    for (int p = 1; p <= 50; ++p) {
        // A4 at 200 dpi, grey, with blocks of noise: about what a scanner gives for a printed page.
        QImage imagem(1654, 2339, QImage::Format_Grayscale8);
        imagem.fill(255);
        for (int y = 0; y < imagem.height(); ++y) {
            uchar* linha = imagem.scanLine(y);
            for (int x = 0; x < imagem.width(); ++x)
                if (((x / 40) + (y / 25)) % 5 == 0)
                    linha[x] = static_cast<uchar>(gerador() & 0xff);
        }
        char sufixo[16];
        std::snprintf(sufixo, sizeof sufixo, ".%03d", p - 1);
        const std::string arquivo = pasta + "001001000042" + (p == 1 ? std::string(".jpg") : std::string(sufixo));
        if (!imagem.save(QString::fromStdString(arquivo), "JPG", 20)) {
            std::fprintf(stderr, "falha ao gravar %s\n", arquivo.c_str());
            return 1;
        }
    }
    return 0;
}
