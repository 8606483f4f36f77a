// The "Foto" tab with the fake camera: the live picture, the photo taken, taken again and removed, a camera
// without frames, and the device released whenever the tab is left.
#include "JanelaCapturaTestSupport.h"
#include "support/ControlesJanela.h"

#include "station/UFotoWebCam.h"

#include <QTabWidget>

#include <filesystem>

namespace {

struct FotoWebCam : JanelaCaptura {
    FotoWebCam() {
        estacao.Estacao().Config.WebCamInstaled = 1;
        estacao.Estacao().Config.EnableFoto = 1;
    }
    // The process of class Cadastro open and the "Foto" tab shown, its live picture running.
    TFrmMainTrivela& AbreFoto() {
        TFrmMainTrivela& j = AbreAtiva();
        AbreCadastro();
        mensagens.mensagens.clear();
        Controle<QTabWidget>(j, "PageControl")->setCurrentWidget(Controle<QWidget>(j, "TabSheetWebCam"));
        EsperaImagemAoVivo();
        return j;
    }
    void EsperaImagemAoVivo() {
        for (int t = 0; t < 5000 && Controle<QLabel>(*janela, "VideoWindow")->pixmap().isNull(); t += 20)
            QTest::qWait(20);
        ASSERT_FALSE(Controle<QLabel>(*janela, "VideoWindow")->pixmap().isNull()) << "nenhuma imagem ao vivo";
    }
    // The red channel of the photo page: which frame of the fake camera it holds.
    int QuadroDaFoto() {
        const int i = IndiceFoto(Processo().ProcessoAtual);
        if (i < 0)
            return -1;
        const QImage foto(QString::fromStdString(
            estacao.Estacao().DirImages +
            Processo().ProcessoAtual.Documentos.front().Paginas[static_cast<size_t>(i)].ImageFileName));
        return foto.isNull() ? -1 : qRed(foto.pixel(10, 10));
    }
    NotificadorDeTeste mensagens{estacao.Estacao()};
};

TEST_F(FotoWebCam, CapturarDeNovoSubstituiAFoto) {
    TFrmMainTrivela& j = AbreFoto();
    EXPECT_TRUE(camera->Aberta);
    Clica(Controle<QPushButton>(j, "ButtonWebCamCapturarFoto"));
    ASSERT_TRUE(Processo().FotoCapturada);
    EXPECT_TRUE(Processo().ProcessoAtual.Foto.Capturada);
    EXPECT_FALSE(camera->Aberta) << "a câmera fica presa depois da foto";
    EXPECT_TRUE(Controle<QFrame>(j, "PanelCamera")->isHidden());
    EXPECT_FALSE(Controle<QFrame>(j, "PanelImagemFoto")->isHidden());
    EXPECT_EQ(Controle<QPushButton>(j, "ButtonWebCamCapturarFoto")->text(), QStringLiteral("Capturar Novamente"));
    EXPECT_TRUE(std::filesystem::exists(estacao.Estacao().DirImages + "webcam.bmp"));
    ASSERT_EQ(IndiceFoto(Processo().ProcessoAtual), 0);
    const std::string primeira = Processo().ProcessoAtual.Foto.Arquivo;
    const int quadro = QuadroDaFoto();
    EXPECT_GT(quadro, 0);
    EXPECT_LT(quadro, 90);

    // Back to the live picture, with frames the first photo never saw.
    camera->Quadros = 150;
    Clica(Controle<QPushButton>(j, "ButtonWebCamCapturarFoto"));
    EXPECT_FALSE(Processo().FotoCapturada);
    EXPECT_EQ(Controle<QPushButton>(j, "ButtonWebCamCapturarFoto")->text(), QStringLiteral("Capturar"));
    EXPECT_FALSE(Controle<QFrame>(j, "PanelCamera")->isHidden());
    Controle<QLabel>(*janela, "VideoWindow")->clear();
    EsperaImagemAoVivo();
    Clica(Controle<QPushButton>(j, "ButtonWebCamCapturarFoto"));
    ASSERT_TRUE(Processo().FotoCapturada);
    const auto& paginas = Processo().ProcessoAtual.Documentos.front().Paginas;
    EXPECT_EQ(std::count_if(paginas.begin(), paginas.end(), [](const rPagina& p) { return p.IsFoto == 1; }), 1);
    EXPECT_EQ(Processo().ProcessoAtual.Foto.Arquivo, primeira);
    EXPECT_GT(QuadroDaFoto(), 140);
    EXPECT_TRUE(mensagens.mensagens.empty());
}

// The photo as the document's only page: removing it removes the document and the photo's state.
TEST_F(FotoWebCam, RemoverLimpaAFoto) {
    TFrmMainTrivela& j = AbreFoto();
    Clica(Controle<QPushButton>(j, "ButtonWebCamCapturarFoto"));
    ASSERT_TRUE(Processo().FotoCapturada);
    const std::string arquivo = estacao.Estacao().DirImages + Processo().ProcessoAtual.Foto.Arquivo;
    ASSERT_TRUE(std::filesystem::exists(arquivo));
    Clica(Controle<QPushButton>(j, "Button_WebCamRemover"));
    EXPECT_FALSE(Processo().FotoCapturada);
    EXPECT_FALSE(Processo().ProcessoAtual.Foto.Capturada);
    EXPECT_EQ(Processo().ProcessoAtual.Foto.Arquivo, "");
    EXPECT_EQ(IndiceFoto(Processo().ProcessoAtual), -1);
    EXPECT_TRUE(Processo().ProcessoAtual.Documentos.empty());
    EXPECT_FALSE(std::filesystem::exists(arquivo));
    EXPECT_FALSE(Controle<TVisualizadorImagem>(j, "LEADImageFoto")->TemImagem());
    // The live picture again.
    EXPECT_FALSE(Controle<QFrame>(j, "PanelCamera")->isHidden());
    EsperaImagemAoVivo();
    EXPECT_TRUE(camera->Aberta);
}

TEST_F(FotoWebCam, SemQuadroAPreviaContinua) {
    camera->SemQuadro = true;
    TFrmMainTrivela& j = AbreAtiva();
    AbreCadastro();
    mensagens.mensagens.clear();
    Controle<QTabWidget>(j, "PageControl")->setCurrentWidget(Controle<QWidget>(j, "TabSheetWebCam"));
    QTest::qWait(100);
    Clica(Controle<QPushButton>(j, "ButtonWebCamCapturarFoto"));
    EXPECT_EQ(mensagens.mensagens, std::vector<std::string>{"Falha ao capturar"});
    EXPECT_FALSE(Processo().FotoCapturada);
    EXPECT_TRUE(camera->Aberta);
    EXPECT_TRUE(Processo().ProcessoAtual.Documentos.empty());
}

TEST_F(FotoWebCam, CameraAusenteEhAvisada) {
    camera->FalhaAbertura = "Nenhuma câmera encontrada";
    TFrmMainTrivela& j = AbreAtiva();
    AbreCadastro();
    mensagens.mensagens.clear();
    Controle<QTabWidget>(j, "PageControl")->setCurrentWidget(Controle<QWidget>(j, "TabSheetWebCam"));
    for (int t = 0; t < 3000 && mensagens.mensagens.empty(); t += 20)
        QTest::qWait(20);
    EXPECT_EQ(mensagens.mensagens, std::vector<std::string>{"Nenhuma câmera encontrada"});
    Clica(Controle<QPushButton>(j, "ButtonWebCamCapturarFoto"));
    EXPECT_FALSE(Processo().FotoCapturada);
    EXPECT_TRUE(Processo().ProcessoAtual.Documentos.empty());
}

TEST_F(FotoWebCam, SairDaAbaLiberaACamera) {
    TFrmMainTrivela& j = AbreFoto();
    ASSERT_EQ(camera->Aberturas, 1);
    Controle<QTabWidget>(j, "PageControl")->setCurrentWidget(Controle<QWidget>(j, "TabSheetImagens"));
    EXPECT_FALSE(camera->Aberta);
    Controle<QTabWidget>(j, "PageControl")->setCurrentWidget(Controle<QWidget>(j, "TabSheetWebCam"));
    EsperaImagemAoVivo();
    EXPECT_TRUE(camera->Aberta);
    EXPECT_EQ(camera->Aberturas, 2);

    // With a photo taken the tab keeps showing it and leaves the camera alone.
    Clica(Controle<QPushButton>(j, "ButtonWebCamCapturarFoto"));
    ASSERT_TRUE(Processo().FotoCapturada);
    Controle<QTabWidget>(j, "PageControl")->setCurrentWidget(Controle<QWidget>(j, "TabSheetImagens"));
    Controle<QTabWidget>(j, "PageControl")->setCurrentWidget(Controle<QWidget>(j, "TabSheetWebCam"));
    EXPECT_FALSE(camera->Aberta);
    EXPECT_EQ(camera->Aberturas, 2);
    EXPECT_FALSE(Controle<QFrame>(j, "PanelImagemFoto")->isHidden());
}

} // namespace
