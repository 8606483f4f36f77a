#pragma once
// A station with an open process (CaptureProcId 123, class 5) whose pages go to Images/, the capture folder
// Captura/, and page images told apart by their width. Shared by the scanning, page and folder tests.
#include "capture/UTipos.h"
#include "foundation/UArquivos.h"
#include "foundation/UConfig.h"
#include "imaging/ImagemTestSupport.h"
#include "imaging/UImagem.h"
#include "imaging/UImagemView.h"
#include "station/UCapturaTwain.h"
#include "station/UPaginas.h"
#include "support/TestStation.h"
#include "tests/SessaoCapturaTeste.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>

#include <tiffio.h>

#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace captura_teste {

inline constexpr int Processo = 123;

// A page whose width tells it apart; noise keeps its file above 15,000 bytes whatever the format.
inline QImage Pagina(int largura, int altura = 120) {
    QImage img(largura, altura, QImage::Format_RGB888);
    std::mt19937 gerador(static_cast<unsigned>(largura));
    for (int y = 0; y < altura; ++y)
        for (int x = 0; x < largura; ++x) {
            const int v = static_cast<int>(gerador() & 0xff);
            img.setPixel(x, y, qRgb(v, (v * 7) & 0xff, 255 - v));
        }
    return img;
}

inline int LarguraDe(const std::string& caminho, int pagina = 1) {
    QImage img;
    return CarregaImagem(caminho, 24, pagina, img).Ok() ? img.width() : -1;
}

inline int PaginasDe(const std::string& caminho) {
    int n = 0;
    return ContaPaginas(caminho, n).Ok() ? n : -1;
}

// Samples per pixel of the first page of a TIFF: 3 for colour, 1 for grey or black and white; -1 unreadable.
inline int AmostrasTiff(const std::string& caminho) {
    TIFF* t = TIFFOpen(caminho.c_str(), "r");
    if (!t)
        return -1;
    uint16_t amostras = 0;
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &amostras);
    TIFFClose(t);
    return amostras;
}

inline std::string Inicio(const std::string& caminho, size_t n) {
    return ReadFileBytes(caminho).substr(0, n);
}
inline bool EhJpeg(const std::string& caminho) {
    return Inicio(caminho, 2) == "\xFF\xD8";
}
inline bool EhTiff(const std::string& caminho) {
    return Inicio(caminho, 4) == std::string("II*\0", 4);
}

// Everything the page routines read, set for one test.
class EstacaoCaptura : public ::testing::Test {
  protected:
    void SetUp() override {
        GaranteAplicacao();
        estacao.Estacao().DirImages = estacao.Base() + "Images/";
        estacao.Estacao().DirCaptura = estacao.Base() + "Captura/";
        std::filesystem::remove_all(estacao.Estacao().DirImages);
        std::filesystem::remove_all(estacao.Estacao().DirCaptura);
        std::filesystem::create_directories(estacao.Estacao().DirImages);
        std::filesystem::create_directories(estacao.Estacao().DirCaptura);
        // A fresh session per case: the cases of one test call SetUp again.
        sessao = TSessaoCaptura{};
        sessao.ProcessoAtual.CaptureProcId = Processo;
        sessao.ProcessoAtual.Classe.ProcId = 5;
        avisos.mensagens.clear();
        Formato(".jpg", 8, 0);
    }

    void TearDown() override { Formato(".jpg", 8, 0); }

    // ".jpg" or ".tif", the scan depth and [TWAIN] OutPutFileMultiPage.
    void Formato(const std::string& extensao, int bits, int multiPagina) {
        sessao.ExtensaoImagem = extensao;
        sessao.FormatoImagem = extensao == ".jpg" ? 10 : 3;
        sessao.BitsPerPixel = bits;
        estacao.Estacao().Config.BitsPerPixel = bits;
        estacao.Estacao().Config.OutPutFileMultiPage = multiPagina;
    }

    std::string Nome(int pagina, int docId = 1) {
        const std::string raiz = "00" + std::to_string(docId) + "001000123";
        if (pagina == 1)
            return raiz + sessao.ExtensaoImagem;
        return raiz + (pagina <= 10 ? ".00" : ".0") + std::to_string(pagina - 1);
    }

    // Pages of the given widths written as the current document's next pages.
    void Digitaliza(const std::vector<int>& larguras) {
        TVisualizadorImagem viewer;
        for (int l : larguras)
            viewer.InsereNoFim(Pagina(l));
        ASSERT_EQ(GravaPaginas(estacao.Estacao(), sessao, sessao, &viewer, false), static_cast<int>(larguras.size()));
    }

    void Fotografa(int largura) {
        TVisualizadorImagem foto;
        foto.Imagem().DefineImagem(Pagina(largura));
        ASSERT_EQ(GravaPaginas(estacao.Estacao(), sessao, sessao, &foto, true), 1);
    }

    const rDocs& Doc() const { return sessao.ProcessoAtual.Documentos.at(static_cast<size_t>(DocumentoAtual(sessao))); }

    std::vector<std::string> NomesRegistros() const {
        std::vector<std::string> nomes;
        for (const rPagina& p : Doc().Paginas)
            nomes.push_back(p.ImageFileName);
        return nomes;
    }

    // Widths of the current document's pages as their files hold them, in record order.
    std::vector<int> LargurasNoDisco() {
        std::vector<int> larguras;
        for (const rPagina& p : Doc().Paginas)
            larguras.push_back(LarguraDe(estacao.Estacao().DirImages + p.ImageFileName));
        return larguras;
    }

    std::vector<std::string> ArquivosEm(const std::string& pasta) const {
        std::vector<std::string> nomes;
        for (const auto& e : std::filesystem::directory_iterator(pasta))
            nomes.push_back(e.path().filename().string());
        std::sort(nomes.begin(), nomes.end());
        return nomes;
    }

    TestStation estacao;
    TSessaoCaptura sessao;
    NotificadorDeTeste avisos{estacao.Estacao()};
};

// Runs acao on the first visible top-level dialog of type T once it is on screen, while the code under test
// waits in its own loop.
template <class T> void QuandoAparecer(std::function<void(T*)> acao) {
    auto* relogio = new QTimer;
    relogio->setInterval(10);
    QObject::connect(relogio, &QTimer::timeout, relogio, [relogio, acao] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialogo = qobject_cast<T*>(w);
            if (!dialogo || !dialogo->isVisible())
                continue;
            relogio->stop();
            relogio->deleteLater();
            acao(dialogo);
            return;
        }
    });
    relogio->start();
}

} // namespace captura_teste
