#include "station/CapturaTestSupport.h"
#include "station/UCapturaTwain.h"
#include "station/UPaginas.h"

#include <QLineEdit>
#include <QPushButton>

using namespace captura_teste;

namespace {

class PaginasTeste : public EstacaoCaptura {};

} // namespace

TEST(SoNumeros, DigitsOnly) {
    struct {
        const char* texto;
        bool numeros;
    } casos[] = {{"0123456789", true}, {"2", true},   {"", true},     {"x2", false},
                 {"2 ", false},        {"-1", false}, {"1.5", false}, {"²", false}};
    for (const auto& c : casos)
        EXPECT_EQ(SoNumeros(c.texto), c.numeros) << c.texto;
}

TEST_F(PaginasTeste, MovesKeepNamesPositionalAndRecordsWithTheirFiles) {
    struct {
        int de, para;
        std::vector<int> larguras;
        int foto; // position of the photo afterwards
    } casos[] = {
        {1, 3, {102, 150, 101}, 2},
        {3, 1, {150, 101, 102}, 1},
        {2, 3, {101, 150, 102}, 2},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(std::to_string(c.de) + " -> " + std::to_string(c.para));
        SetUp();
        Digitaliza({101, 102});
        Fotografa(150);
        ASSERT_TRUE(MovePagina(c.de, c.para));
        EXPECT_EQ(LargurasNoDisco(), c.larguras);
        EXPECT_EQ(NomesRegistros(), (std::vector<std::string>{Nome(1), Nome(2), Nome(3)}));
        EXPECT_EQ(ArquivosEm(DirImages), (std::vector<std::string>{Nome(2), Nome(3), Nome(1)}));
        for (int n = 1; n <= 3; ++n) {
            EXPECT_EQ(Doc().Paginas[static_cast<size_t>(n - 1)].IsFoto, n == c.foto ? 1 : 0) << n;
            EXPECT_EQ(Doc().Paginas[static_cast<size_t>(n - 1)].PageNum, n);
        }
        EXPECT_EQ(ProcessoAtual.Foto.Arquivo, Nome(c.foto));
    }

    // Refused: nothing moves.
    for (auto [de, para] : {std::pair{1, 0}, {1, 4}, {2, 2}, {0, 2}}) {
        EXPECT_FALSE(MovePagina(de, para)) << de << " -> " << para;
        EXPECT_EQ(LargurasNoDisco(), (std::vector<int>{101, 150, 102}));
    }
    EXPECT_TRUE(avisos.mensagens.empty());
}

TEST_F(PaginasTeste, MoveThatCannotRenameLeavesEveryFileInPlace) {
    Digitaliza({101, 102, 103});
    std::filesystem::remove(DirImages + Nome(2));
    EXPECT_FALSE(MovePagina(1, 3));
    EXPECT_EQ(avisos.mensagens, std::vector<std::string>{"Não foi possível renomear os arquivos das páginas"});
    EXPECT_EQ(LargurasNoDisco(), (std::vector<int>{101, -1, 103}));
    EXPECT_EQ(ArquivosEm(DirImages), (std::vector<std::string>{Nome(3), Nome(1)}));
}

TEST_F(PaginasTeste, RemovingPagesMovesTheLaterOnesUp) {
    Digitaliza({101, 102, 103});
    RemovePagina(2);
    EXPECT_EQ(ArquivosEm(DirImages), (std::vector<std::string>{Nome(2), Nome(1)}));
    EXPECT_EQ(NomesRegistros(), (std::vector<std::string>{Nome(1), Nome(2)}));
    EXPECT_EQ(LargurasNoDisco(), (std::vector<int>{101, 103}));

    RemovePagina(1);
    EXPECT_EQ(NomesRegistros(), std::vector<std::string>{Nome(1)});
    EXPECT_EQ(LargurasNoDisco(), std::vector<int>{103});
    EXPECT_EQ(ArquivosEm(DirImages), std::vector<std::string>{Nome(1)});

    RemovePagina(5);
    RemovePagina(0);
    EXPECT_EQ(Doc().Paginas.size(), 1u);

    RemovePagina(1);
    EXPECT_TRUE(ProcessoAtual.Documentos.empty());
    EXPECT_EQ(ProcessoAtual.NumDocumentos, 0);
    EXPECT_TRUE(ArquivosEm(DirImages).empty());
    RemovePagina(1);
    EXPECT_TRUE(avisos.mensagens.empty());
}

TEST_F(PaginasTeste, RemovingThePhotoForgetsIt) {
    Digitaliza({101});
    Fotografa(150);
    Digitaliza({102});
    FotoCapturada = true;
    RemovePagina(1);
    EXPECT_EQ(ProcessoAtual.Foto.Arquivo, Nome(1));
    EXPECT_EQ(Doc().Paginas[0].IsFoto, 1);
    RemovePagina(1);
    EXPECT_FALSE(ProcessoAtual.Foto.Capturada);
    EXPECT_TRUE(ProcessoAtual.Foto.Arquivo.empty());
    EXPECT_FALSE(FotoCapturada);
    EXPECT_EQ(LargurasNoDisco(), std::vector<int>{102});
    EXPECT_EQ(Doc().Paginas[0].IsFoto, 0);
}

TEST_F(PaginasTeste, RemoveAllImagesOfTheCurrentDocumentOnly) {
    rDocs anexo;
    anexo.DocId = 1;
    anexo.IsFile = true;
    anexo.Paginas.push_back({1, "anexo.pdf", 0, false});
    ProcessoAtual.Documentos.push_back(anexo);
    ProcessoAtual.NumDocumentos = 1;
    WriteFileBytes(DirImages + "anexo.pdf", "%PDF");

    TVisualizadorImagem foto;
    RemoveImagensDocumento(&foto);
    EXPECT_EQ(ProcessoAtual.Documentos.size(), 1u);

    Formato(".tif", 1, 1);
    Digitaliza({101, 102});
    Fotografa(150);
    foto.Imagem().DefineImagem(Pagina(150));
    anexo.DocId = 3;
    ProcessoAtual.Documentos.push_back(anexo);
    RemoveImagensDocumento(&foto);
    ASSERT_EQ(ProcessoAtual.Documentos.size(), 2u);
    EXPECT_EQ(ProcessoAtual.Documentos[0].DocId, 1);
    EXPECT_EQ(ProcessoAtual.Documentos[1].DocId, 3);
    EXPECT_EQ(ProcessoAtual.NumDocumentos, 2);
    EXPECT_EQ(ArquivosEm(DirImages), std::vector<std::string>{"anexo.pdf"});
    EXPECT_FALSE(foto.TemImagem());
    EXPECT_FALSE(ProcessoAtual.Foto.Capturada);
    EXPECT_TRUE(ProcessoAtual.Foto.Arquivo.empty());
}

TEST_F(PaginasTeste, PagesSharingAMultiPageFileAreNotChangedOneByOne) {
    Formato(".tif", 8, 1);
    Digitaliza({101, 102});
    Fotografa(150);
    const std::string antes = ReadFileBytes(DirImages + Nome(1));
    TVisualizadorImagem viewer;
    MostraPagina(2, &viewer, nullptr, nullptr, false);
    ASSERT_EQ(viewer.Imagem().Imagem().width(), 102);

    const std::string recusa =
        "Esta página está gravada junto com outras em um arquivo de várias páginas e não pode ser alterada sozinha";
    EXPECT_FALSE(MovePagina(3, 1));
    RemovePagina(1);
    RotacionaPagina(&viewer);
    EXPECT_EQ(avisos.mensagens, (std::vector<std::string>{recusa, recusa, recusa}));
    EXPECT_EQ(ReadFileBytes(DirImages + Nome(1)), antes);
    EXPECT_EQ(Doc().Paginas.size(), 3u);
    EXPECT_EQ(viewer.Imagem().Imagem().width(), 102);

    // The photo has a file of its own.
    MostraPagina(3, &viewer, nullptr, nullptr, false);
    RotacionaPagina(&viewer);
    EXPECT_EQ(avisos.mensagens.size(), 3u);
    EXPECT_EQ(LarguraDe(DirImages + Nome(3)), 120);
}

TEST_F(PaginasTeste, RotationTurnsTheFileAndThePhotoKeepsItsColour) {
    Formato(".tif", 1, 0);
    Digitaliza({101});
    Fotografa(150);
    TVisualizadorImagem viewer;
    for (int n : {1, 2}) {
        MostraPagina(n, &viewer, nullptr, nullptr, false);
        RotacionaPagina(&viewer);
    }
    EXPECT_EQ(LarguraDe(DirImages + Nome(1)), 120);
    EXPECT_EQ(LarguraDe(DirImages + Nome(2)), 120);
    EXPECT_EQ(AmostrasTiff(DirImages + Nome(1)), 1);
    EXPECT_EQ(AmostrasTiff(DirImages + Nome(2)), 3);
    EXPECT_EQ(viewer.Imagem().Imagem().height(), 150);
    EXPECT_TRUE(avisos.mensagens.empty());
}

TEST_F(PaginasTeste, ViewerAndPageField) {
    Digitaliza({101, 102, 103});
    TVisualizadorImagem viewer;
    QLineEdit campo;
    MostraPagina(3, &viewer, &campo, nullptr, false);
    EXPECT_EQ(campo.text(), QStringLiteral("Página: 3 de 3"));
    MostraPagina(4, &viewer, &campo, nullptr, false);
    EXPECT_EQ(PaginaAtual, 3);
    EXPECT_EQ(viewer.Imagem().Imagem().width(), 103);
    EXPECT_EQ(campo.text(), QStringLiteral("Página: 3 de 3"));

    struct {
        const char* digitado;
        int pagina;
        int largura;
    } casos[] = {{"2", 2, 102}, {"x2", 2, 102}, {"", 2, 102}, {"99999999999999", 2, 102}, {"1", 1, 101}};
    for (const auto& c : casos) {
        campo.setText(QString::fromUtf8(c.digitado));
        IrParaPagina(&viewer, &campo, nullptr);
        EXPECT_EQ(PaginaAtual, c.pagina) << c.digitado;
        EXPECT_EQ(viewer.Imagem().Imagem().width(), c.largura) << c.digitado;
        EXPECT_EQ(campo.selectedText(), campo.text()) << c.digitado;
    }
    EXPECT_EQ(campo.text(), QStringLiteral("Página: 1 de 3"));
    EXPECT_EQ(QuantidadePaginas(false), 3);
    ProcessoAtual.Documentos.clear();
    EXPECT_EQ(QuantidadePaginas(false), -1);
}

TEST_F(PaginasTeste, FolderModeShowsCaptureFilesAndTheirThumbnails) {
    for (int l : {101, 102, 103}) {
        const std::string nome = "p" + std::to_string(l) + ".tif";
        ASSERT_TRUE(GravaImagem(Pagina(l), DirCaptura + nome, EFormatoImagem::TIFF, 8, 220, EModoGravacao::Novo).Ok());
        ArquivosDiretorio.push_back(nome);
    }
    TVisualizadorImagem viewer;
    TFaixaMiniaturas faixa;
    QLineEdit campo;
    MostraPagina(3, &viewer, &campo, &faixa, true);
    EXPECT_EQ(viewer.Imagem().Imagem().width(), 103);
    EXPECT_EQ(faixa.Quantidade(), 3);
    EXPECT_EQ(campo.text(), QStringLiteral("Página: 3 de 3"));
    MostraPagina(1, &viewer, &campo, &faixa, true);
    EXPECT_EQ(viewer.Imagem().Imagem().width(), 101);
    EXPECT_EQ(faixa.Quantidade(), 1);

    ArquivosDiretorio.clear();
    MostraPagina(1, &viewer, &campo, &faixa, true);
    EXPECT_FALSE(viewer.TemImagem());
    EXPECT_EQ(campo.text(), QStringLiteral("Página: 1 de 0"));
}

TEST_F(PaginasTeste, MoveDialog) {
    Digitaliza({101, 102, 103});
    PaginaAtual = 1;
    TfrmMoverPagina dialogo;
    dialogo.show();
    struct {
        const char* texto;
        bool fecha;
        int pagina;
        const char* mensagem;
    } casos[] = {{"abc", false, 1, "Página inválida"}, {"9", false, 1, nullptr}, {" 3 ", true, 3, nullptr}};
    for (const auto& c : casos) {
        avisos.mensagens.clear();
        dialogo.setResult(0);
        dialogo.EditNrPagina->setText(QString::fromUtf8(c.texto));
        dialogo.ButtonOk->click();
        EXPECT_EQ(dialogo.result(), c.fecha ? 1 : 0) << c.texto;
        EXPECT_EQ(PaginaAtual, c.pagina) << c.texto;
        EXPECT_EQ(avisos.mensagens, c.mensagem ? std::vector<std::string>{c.mensagem} : std::vector<std::string>{});
    }
    EXPECT_EQ(LargurasNoDisco(), (std::vector<int>{102, 103, 101}));
}
