#include "station/CapturaTestSupport.h"
#include "station/UImportaDiretorio.h"

#include <QLabel>
#include <QPushButton>

#include <chrono>

using namespace captura_teste;

namespace {

class ImportaTeste : public EstacaoCaptura {
  protected:
    // A page file in the capture folder, written long enough ago to be complete.
    void Coloca(const std::string& nome, const std::vector<int>& larguras,
                EFormatoImagem formato = EFormatoImagem::TIFF) {
        for (int l : larguras)
            ASSERT_TRUE(GravaImagem(Pagina(l, 200), DirCaptura + nome, formato, 24, 10,
                                    formato == EFormatoImagem::TIFF ? EModoGravacao::Acrescenta : EModoGravacao::Novo)
                            .Ok());
        Envelhece(nome);
    }

    void Envelhece(const std::string& nome) {
        std::filesystem::last_write_time(DirCaptura + nome,
                                         std::filesystem::file_time_type::clock::now() - std::chrono::seconds(30));
    }
};

} // namespace

TEST_F(ImportaTeste, ImportsEveryPageInNameOrderAndDeletesWhatItRead) {
    Config.Extension = "tif";
    Coloca("b.TIF", {103});
    Coloca("a.tif", {101, 102});
    Coloca("c.jpg", {104}, EFormatoImagem::JPEG);
    WriteFileBytes(DirCaptura + "bad.tif", std::string(20000, 'x'));
    Envelhece("bad.tif");
    WriteFileBytes(DirCaptura + "pequeno.tif", std::string(15000, 'x'));
    Envelhece("pequeno.tif");
    Coloca("recente.tif", {105});
    std::filesystem::last_write_time(DirCaptura + "recente.tif", std::filesystem::file_time_type::clock::now());

    ImportaImagensDiretorio(sessao, nullptr, false);

    EXPECT_EQ(LargurasNoDisco(), (std::vector<int>{101, 102, 103}));
    EXPECT_EQ(NomesRegistros(), (std::vector<std::string>{Nome(1), Nome(2), Nome(3)}));
    EXPECT_EQ(avisos.mensagens, std::vector<std::string>{"Arquivo de imagem Inválido!?!"});
    EXPECT_EQ(ArquivosEm(DirCaptura), (std::vector<std::string>{"c.jpg", "pequeno.tif", "recente.tif"}));
    EXPECT_TRUE(sessao.ImagensDigitalizadas);

    // The file that was still being written comes with the next capture.
    Envelhece("recente.tif");
    ImportaImagensDiretorio(sessao, nullptr, false);
    EXPECT_EQ(LargurasNoDisco(), (std::vector<int>{101, 102, 103, 105}));
    EXPECT_EQ(ArquivosEm(DirCaptura), (std::vector<std::string>{"c.jpg", "pequeno.tif"}));
}

TEST_F(ImportaTeste, FilesNeverReachedStayAfterAFailure) {
    Config.Extension = "TIF";
    WriteFileBytes(DirCaptura + "1-invalido.tif", std::string(20000, 'x'));
    Envelhece("1-invalido.tif");
    Coloca("2-bom.tif", {101});
    Coloca("3-bom.tif", {102});
    DirImages = estacao.Base() + "semPasta/";

    ImportaImagensDiretorio(sessao, nullptr, false);

    EXPECT_EQ(avisos.mensagens, (std::vector<std::string>{"Arquivo de imagem Inválido!?!",
                                                          "V.3.7.0.31 - Estação: 7\rFalha ao gravar imagem"}));
    EXPECT_EQ(ArquivosEm(DirCaptura), (std::vector<std::string>{"2-bom.tif", "3-bom.tif"}));
    EXPECT_TRUE(sessao.ProcessoAtual.Documentos.empty());
    EXPECT_FALSE(sessao.ImagensDigitalizadas);
}

TEST_F(ImportaTeste, AsksTheOperatorFirst) {
    Config.Extension = "jpg";
    Config.MSGCapturaDir = "Coloque as imagens no diretório";
    Coloca("a.jpg", {101}, EFormatoImagem::JPEG);
    std::string mostrado;
    QuandoAparecer<Tfrmmensagem>([&](Tfrmmensagem* d) {
        mostrado = d->LabelMensagem->text().toStdString();
        EXPECT_TRUE(d->nomejob->text().isEmpty());
        EXPECT_TRUE(d->BitBtn1->isVisible());
        d->reject();
        EXPECT_TRUE(d->isVisible());
        d->BitBtn1->click();
    });
    ImportaImagensDiretorio(sessao, nullptr, true);
    EXPECT_EQ(mostrado, "Coloque as imagens no diretório");
    EXPECT_EQ(LargurasNoDisco(), std::vector<int>{101});
    EXPECT_TRUE(ArquivosEm(DirCaptura).empty());
}
