/*
 * Tests for importing page files from the capture folder into the session. ImportaTeste is both
 * the capture station and the question service that ImportaImagensDiretorio consults. Its Pergunta
 * records each question and answers with the current resposta, so a test can answer no, import,
 * then answer yes and import again over the same folder. Coloca and BytesDePagina write pages or
 * raw bytes for the import to find. Each test then checks which widths reached disk, which records
 * were made and which files are still in the capture folder.
 */
#include "station/CapturaTestSupport.h"
#include "station/UImportaDiretorio.h"
#include "support/ControlesJanela.h"

#include <QLabel>
#include <QPushButton>

#include <unistd.h>

using namespace captura_teste;

namespace {

// The fixture passes itself as the question service, so the importer's questions arrive at
// Pergunta below.
class ImportaTeste : public EstacaoCaptura, public ServicosPergunta {
  protected:
    // A page file in the capture folder, written and closed.
    void Coloca(const std::string& nome, const std::vector<int>& larguras,
                EFormatoImagem formato = EFormatoImagem::TIFF) {
        // Each width becomes one page. TIFF is written in Acrescenta mode, so {101, 102} makes one
        // two-page file; other formats use Novo, so only the last width would remain.
        for (int l : larguras)
            ASSERT_TRUE(GravaImagem(Pagina(l, 200), estacao.Estacao().DirCaptura + nome, formato, 24, 10,
                                    formato == EFormatoImagem::TIFF ? EModoGravacao::Acrescenta : EModoGravacao::Novo)
                            .Ok());
    }
    // The bytes of a page file of that width, as a device would write them.
    static std::string BytesDePagina(int largura, int altura, EFormatoImagem formato = EFormatoImagem::TIFF) {
        // The page is written to a scratch folder and read back, so a test can place the bytes
        // itself, whole or cut.
        TempDir pasta;
        EXPECT_TRUE(
            GravaImagem(Pagina(largura, altura), pasta.path() + "p", formato, 24, 10, EModoGravacao::Novo).Ok());
        return ReadFileBytes(pasta.path() + "p");
    }
    // The first 85 % of the bytes: what a device left when it stopped writing.
    static std::string Cortada(const std::string& bytes) { return bytes.substr(0, bytes.size() * 85 / 100); }
    // Passes false where AsksTheOperatorFirst passes true and gets the operator message box, so
    // these imports run without that box.
    void Importa() { ImportaImagensDiretorio(estacao.Estacao(), sessao, sessao, nullptr, false, this); }
    // Every question is kept in order, so a test can check how many were asked and their exact
    // text.
    bool Pergunta(const std::string& texto) override {
        perguntas.push_back(texto);
        return resposta;
    }

    std::vector<std::string> perguntas;
    bool resposta = true;
};

} // namespace

// The extension match ignores case ("b.TIF" is taken with "tif"), and pages come in file-name
// order: a.tif's two pages, then b.tif's. The jpg does not match and stays. The 15000-byte file
// also stays without any question, unlike the 20000-byte files in the later tests.
TEST_F(ImportaTeste, ImportsEveryPageInNameOrderAndDeletesWhatItRead) {
    estacao.Estacao().Config.Extension = "tif";
    Coloca("b.TIF", {103});
    Coloca("a.tif", {101, 102});
    Coloca("c.jpg", {104}, EFormatoImagem::JPEG);
    WriteFileBytes(estacao.Estacao().DirCaptura + "pequeno.tif", std::string(15000, 'x'));

    Importa();

    EXPECT_EQ(LargurasNoDisco(), (std::vector<int>{101, 102, 103}));
    EXPECT_EQ(NomesRegistros(), (std::vector<std::string>{Nome(1), Nome(2), Nome(3)}));
    EXPECT_TRUE(perguntas.empty());
    EXPECT_EQ(ArquivosEm(estacao.Estacao().DirCaptura), (std::vector<std::string>{"c.jpg", "pequeno.tif"}));
    EXPECT_TRUE(sessao.ImagensDigitalizadas);
}

// A device that pauses longer than any clock would wait, in the middle of a 600 KB page: the page is not taken
// while the device holds it open, and comes whole with the first capture after it closed it.
TEST_F(ImportaTeste, APageStillBeingWrittenWaitsUntilItsWriterClosesIt) {
    estacao.Estacao().Config.Extension = "tif";
    const std::string pagina = BytesDePagina(760, 440);
    ASSERT_GT(pagina.size(), 600'000u);
    // The writer stops after 85 % of the bytes and keeps the file open; the three-second sleep
    // leaves the partial file unchanged before the first import.
    EscritorLento escritor(estacao.Estacao().DirCaptura + "lenta.tif", pagina, pagina.size() * 85 / 100);
    sleep(3);

    Importa();
    EXPECT_TRUE(sessao.ProcessoAtual.Documentos.empty());
    EXPECT_TRUE(perguntas.empty());
    EXPECT_EQ(ArquivosEm(estacao.Estacao().DirCaptura), std::vector<std::string>{"lenta.tif"});

    // Once the writer has finished and closed the file, the next import takes the page whole and
    // removes the file.
    ASSERT_TRUE(escritor.Termina());
    Importa();
    EXPECT_EQ(LargurasNoDisco(), std::vector<int>{760});
    EXPECT_TRUE(ArquivosEm(estacao.Estacao().DirCaptura).empty());
}

// A page that is closed but does not decode whole (cut short, or no image at all) is never a page: the operator
// decides whether it leaves the folder.
TEST_F(ImportaTeste, AnImageThatDoesNotDecodeIsNoPageAndTheOperatorDecides) {
    // Two truncated images, one of each format, and one file that is no image at all; each case
    // gets a fresh fixture.
    const struct {
        const char* extensao;
        std::string bytes;
    } casos[] = {
        {"tif", Cortada(BytesDePagina(760, 440))},
        {"jpg", Cortada(BytesDePagina(760, 440, EFormatoImagem::JPEG))},
        {"tif", std::string(20000, 'x')},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.extensao);
        SetUp();
        perguntas.clear();
        estacao.Estacao().Config.Extension = c.extensao;
        const std::string nome = std::string("cortada.") + c.extensao;
        WriteFileBytes(estacao.Estacao().DirCaptura + nome, c.bytes);
        // A good page named after the bad one shows that the import carries on past the rejected
        // file.
        Coloca(std::string("z.") + c.extensao, {105},
               std::string(c.extensao) == "tif" ? EFormatoImagem::TIFF : EFormatoImagem::JPEG);

        // Answer no: the bad file stays and only the good page is imported.
        resposta = false;
        Importa();
        EXPECT_EQ(perguntas, std::vector<std::string>{PerguntaImagemInvalida(nome)});
        EXPECT_EQ(LargurasNoDisco(), std::vector<int>{105});
        EXPECT_EQ(ArquivosEm(estacao.Estacao().DirCaptura), std::vector<std::string>{nome});

        // Answer yes: the same question comes a second time, the file is deleted, and page 105 is
        // not imported again.
        resposta = true;
        Importa();
        EXPECT_EQ(perguntas.size(), 2u);
        EXPECT_EQ(LargurasNoDisco(), std::vector<int>{105});
        EXPECT_TRUE(ArquivosEm(estacao.Estacao().DirCaptura).empty());
    }
    // The question's lines are joined with \r.
    EXPECT_EQ(PerguntaImagemInvalida("a.tif"), "Arquivo de imagem Inválido!?!\ra.tif\rO arquivo não entra no processo. "
                                               "Apagar o arquivo do diretório de captura?");
}

// DirImages points at a folder that does not exist, so writing the first good page fails. The
// invalid file is asked about first; the default answer, yes, deletes it. After the write failure,
// both good files stay in the folder and nothing enters the session.
TEST_F(ImportaTeste, FilesNeverReachedStayAfterAFailure) {
    estacao.Estacao().Config.Extension = "TIF";
    WriteFileBytes(estacao.Estacao().DirCaptura + "1-invalido.tif", std::string(20000, 'x'));
    Coloca("2-bom.tif", {101});
    Coloca("3-bom.tif", {102});
    estacao.Estacao().DirImages = estacao.Base() + "semPasta/";

    Importa();

    EXPECT_EQ(perguntas, std::vector<std::string>{PerguntaImagemInvalida("1-invalido.tif")});
    // The warning starts with the version and station number, then \r and the failure text.
    EXPECT_EQ(avisos.mensagens, std::vector<std::string>{"V.3.7.0.31 - Estação: 7\rFalha ao gravar imagem"});
    EXPECT_EQ(ArquivosEm(estacao.Estacao().DirCaptura), (std::vector<std::string>{"2-bom.tif", "3-bom.tif"}));
    EXPECT_TRUE(sessao.ProcessoAtual.Documentos.empty());
    EXPECT_FALSE(sessao.ImagensDigitalizadas);
}

TEST_F(ImportaTeste, AsksTheOperatorFirst) {
    estacao.Estacao().Config.Extension = "jpg";
    estacao.Estacao().Config.MSGCapturaDir = "Coloque as imagens no diretório";
    Coloca("a.jpg", {101}, EFormatoImagem::JPEG);
    std::string mostrado;
    // reject() leaves the box open; only BitBtn1 closes it and lets the import go on.
    QuandoAparecer<Tfrmmensagem>([&](Tfrmmensagem* d) {
        mostrado = Controle<QLabel>(*d, "LabelMensagem")->text().toStdString();
        EXPECT_TRUE(Controle<QLabel>(*d, "nomejob")->text().isEmpty());
        EXPECT_TRUE(Controle<QPushButton>(*d, "BitBtn1")->isVisible());
        d->reject();
        EXPECT_TRUE(d->isVisible());
        Controle<QPushButton>(*d, "BitBtn1")->click();
    });
    ImportaImagensDiretorio(estacao.Estacao(), sessao, sessao, nullptr, true);
    EXPECT_EQ(mostrado, "Coloque as imagens no diretório");
    EXPECT_EQ(LargurasNoDisco(), std::vector<int>{101});
    EXPECT_TRUE(ArquivosEm(estacao.Estacao().DirCaptura).empty());
}
