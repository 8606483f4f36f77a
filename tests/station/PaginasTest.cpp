/*
 * Exercises the page operations of an open capture document through the fixture's helpers.
 * Digitaliza adds scanned pages and Fotografa adds a photo page, and each page is told apart by
 * the pixel width it is made with, so LargurasNoDisco reads the page order back from the files.
 * MovePagina, RemovePagina, RotacionaPagina and RemoveImagensDocumento are each checked against
 * three things at once: the files in DirImages, the page records of Doc() and the session's photo.
 * MostraPagina and IrParaPagina drive a viewer and the page field through paginaAtual, and the
 * last test works the move dialog by its named controls. Warnings are collected in avisos, so each
 * test can require them or their absence.
 */
#include "station/CapturaTestSupport.h"
#include "station/UCapturaTwain.h"
#include "station/UPaginas.h"
#include "support/ControlesJanela.h"

#include <QLineEdit>
#include <QPushButton>

using namespace captura_teste;

namespace {

// Adds the page number that MostraPagina, IrParaPagina, RotacionaPagina and the move dialog read
// and write by reference; it starts at 0, before any page is shown.
class PaginasTeste : public EstacaoCaptura {
  protected:
    // The window's page shown.
    int paginaAtual = 0;
};

} // namespace

TEST(SoNumeros, DigitsOnly) {
    // Only the ASCII digits 0 to 9 pass, and an empty text is accepted; a trailing space, a minus
    // sign, a decimal point and the superscript two are all refused.
    struct {
        const char* texto;
        bool numeros;
    } casos[] = {{"0123456789", true}, {"2", true},   {"", true},     {"x2", false},
                 {"2 ", false},        {"-1", false}, {"1.5", false}, {"²", false}};
    for (const auto& c : casos)
        EXPECT_EQ(SoNumeros(c.texto), c.numeros) << c.texto;
}

// Each case starts from pages 101 and 102 with the photo 150 as page 3. The expected widths are
// that order with one page lifted out and put back: for 1 -> 3, 101 is taken out of {101, 102,
// 150} and appended, giving {102, 150, 101}, with the photo now second.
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
        // SetUp runs again for every case because each expected order assumes the same fresh start
        // of two scans and one photo.
        SetUp();
        Digitaliza({101, 102});
        Fotografa(150);
        ASSERT_TRUE(MovePagina(estacao.Estacao(), sessao, sessao, c.de, c.para));
        EXPECT_EQ(LargurasNoDisco(), c.larguras);
        // Record names stay positional after the move: position n is named Nome(n), so the pages'
        // files were renamed rather than the records reordered.
        EXPECT_EQ(NomesRegistros(), (std::vector<std::string>{Nome(1), Nome(2), Nome(3)}));
        // The folder holds the same three positional names and nothing else, so no file is left
        // over under an old name.
        EXPECT_EQ(ArquivosEm(estacao.Estacao().DirImages), (std::vector<std::string>{Nome(2), Nome(3), Nome(1)}));
        for (int n = 1; n <= 3; ++n) {
            // The photo flag moves with the photo, and PageNum is renumbered to the position, so
            // page n has PageNum n.
            EXPECT_EQ(Doc().Paginas[static_cast<size_t>(n - 1)].IsFoto, n == c.foto ? 1 : 0) << n;
            EXPECT_EQ(Doc().Paginas[static_cast<size_t>(n - 1)].PageNum, n);
        }
        // The session's photo record follows the photo to its new positional name.
        EXPECT_EQ(sessao.ProcessoAtual.Foto.Arquivo, Nome(c.foto));
    }

    // Refused: nothing moves.
    for (auto [de, para] : {std::pair{1, 0}, {1, 4}, {2, 2}, {0, 2}}) {
        // Refused moves are a move to 0, a move past the last of three pages, a move onto the same
        // page and a move from page 0. The order left by the last case, {101, 150, 102}, must stay
        // as it is.
        EXPECT_FALSE(MovePagina(estacao.Estacao(), sessao, sessao, de, para)) << de << " -> " << para;
        EXPECT_EQ(LargurasNoDisco(), (std::vector<int>{101, 150, 102}));
    }
    // Refusals of out-of-range moves show no warning.
    EXPECT_TRUE(avisos.mensagens.empty());
}

TEST_F(PaginasTeste, MoveThatCannotRenameLeavesEveryFileInPlace) {
    // Page 2's file is deleted before moving page 1 to 3, and that move needs every one of the
    // three files renamed.
    Digitaliza({101, 102, 103});
    std::filesystem::remove(estacao.Estacao().DirImages + Nome(2));
    EXPECT_FALSE(MovePagina(estacao.Estacao(), sessao, sessao, 1, 3));
    EXPECT_EQ(avisos.mensagens, std::vector<std::string>{"Não foi possível renomear os arquivos das páginas"});
    // The failed rename leaves every file as it was. -1 stands for the missing file in
    // LargurasNoDisco's result, and pages 1 and 3 keep their widths under their old names.
    EXPECT_EQ(LargurasNoDisco(), (std::vector<int>{101, -1, 103}));
    EXPECT_EQ(ArquivosEm(estacao.Estacao().DirImages), (std::vector<std::string>{Nome(3), Nome(1)}));
}

TEST_F(PaginasTeste, RemovingPagesMovesTheLaterOnesUp) {
    Digitaliza({101, 102, 103});
    // Removing page 2 of three renames page 3's file to Nome(2), so the folder and the records
    // stay without gaps: widths go from {101, 102, 103} to {101, 103}.
    RemovePagina(estacao.Estacao(), sessao, sessao, 2);
    EXPECT_EQ(ArquivosEm(estacao.Estacao().DirImages), (std::vector<std::string>{Nome(2), Nome(1)}));
    EXPECT_EQ(NomesRegistros(), (std::vector<std::string>{Nome(1), Nome(2)}));
    EXPECT_EQ(LargurasNoDisco(), (std::vector<int>{101, 103}));

    RemovePagina(estacao.Estacao(), sessao, sessao, 1);
    EXPECT_EQ(NomesRegistros(), std::vector<std::string>{Nome(1)});
    EXPECT_EQ(LargurasNoDisco(), std::vector<int>{103});
    EXPECT_EQ(ArquivosEm(estacao.Estacao().DirImages), std::vector<std::string>{Nome(1)});

    // Page numbers 5 and 0 lie outside the one page left, and both are ignored.
    RemovePagina(estacao.Estacao(), sessao, sessao, 5);
    RemovePagina(estacao.Estacao(), sessao, sessao, 0);
    EXPECT_EQ(Doc().Paginas.size(), 1u);

    // Removing the last page drops the whole document and its count. A further removal with no
    // document left does nothing and warns of nothing.
    RemovePagina(estacao.Estacao(), sessao, sessao, 1);
    EXPECT_TRUE(sessao.ProcessoAtual.Documentos.empty());
    EXPECT_EQ(sessao.ProcessoAtual.NumDocumentos, 0);
    EXPECT_TRUE(ArquivosEm(estacao.Estacao().DirImages).empty());
    RemovePagina(estacao.Estacao(), sessao, sessao, 1);
    EXPECT_TRUE(avisos.mensagens.empty());
}

TEST_F(PaginasTeste, RemovingThePhotoForgetsIt) {
    Digitaliza({101});
    Fotografa(150);
    Digitaliza({102});
    // FotoCapturada is set by hand so the test can see it cleared when the photo page goes.
    sessao.FotoCapturada = true;
    // The pages are 101, photo 150 and 102. Removing page 1 shifts the photo to position 1, and
    // its file name and flag follow it.
    RemovePagina(estacao.Estacao(), sessao, sessao, 1);
    EXPECT_EQ(sessao.ProcessoAtual.Foto.Arquivo, Nome(1));
    EXPECT_EQ(Doc().Paginas[0].IsFoto, 1);
    // The second removal deletes the photo itself, which clears both the process's photo record
    // and the session's FotoCapturada.
    RemovePagina(estacao.Estacao(), sessao, sessao, 1);
    EXPECT_FALSE(sessao.ProcessoAtual.Foto.Capturada);
    EXPECT_TRUE(sessao.ProcessoAtual.Foto.Arquivo.empty());
    EXPECT_FALSE(sessao.FotoCapturada);
    EXPECT_EQ(LargurasNoDisco(), std::vector<int>{102});
    EXPECT_EQ(Doc().Paginas[0].IsFoto, 0);
}

TEST_F(PaginasTeste, RemoveAllImagesOfTheCurrentDocumentOnly) {
    // A document marked IsFile stands for an attached file, and it must survive
    // RemoveImagensDocumento.
    rDocs anexo;
    anexo.DocId = 1;
    anexo.IsFile = true;
    anexo.Paginas.push_back({1, "anexo.pdf", 0, false});
    sessao.ProcessoAtual.Documentos.push_back(anexo);
    sessao.ProcessoAtual.NumDocumentos = 1;
    WriteFileBytes(estacao.Estacao().DirImages + "anexo.pdf", "%PDF");

    TVisualizadorImagem foto;
    // With only the attachment present, removal leaves the document list unchanged.
    RemoveImagensDocumento(estacao.Estacao(), sessao, &foto);
    EXPECT_EQ(sessao.ProcessoAtual.Documentos.size(), 1u);

    Formato(".tif", 1, 1);
    Digitaliza({101, 102});
    Fotografa(150);
    // The viewer is given the photo image so that its clearing can be checked.
    foto.Imagem().DefineImagem(Pagina(150));
    anexo.DocId = 3;
    sessao.ProcessoAtual.Documentos.push_back(anexo);
    // The scanned document goes, along with its files and the photo. Both attached documents stay
    // in their order, and NumDocumentos counts only them.
    RemoveImagensDocumento(estacao.Estacao(), sessao, &foto);
    ASSERT_EQ(sessao.ProcessoAtual.Documentos.size(), 2u);
    EXPECT_EQ(sessao.ProcessoAtual.Documentos[0].DocId, 1);
    EXPECT_EQ(sessao.ProcessoAtual.Documentos[1].DocId, 3);
    EXPECT_EQ(sessao.ProcessoAtual.NumDocumentos, 2);
    EXPECT_EQ(ArquivosEm(estacao.Estacao().DirImages), std::vector<std::string>{"anexo.pdf"});
    EXPECT_FALSE(foto.TemImagem());
    EXPECT_FALSE(sessao.ProcessoAtual.Foto.Capturada);
    EXPECT_TRUE(sessao.ProcessoAtual.Foto.Arquivo.empty());
}

TEST_F(PaginasTeste, PagesSharingAMultiPageFileAreNotChangedOneByOne) {
    Formato(".tif", 8, 1);
    Digitaliza({101, 102});
    Fotografa(150);
    // With this format the two scans share the file Nome(1). Its bytes are read here and compared
    // afterwards to show that nothing rewrote it.
    const std::string antes = ReadFileBytes(estacao.Estacao().DirImages + Nome(1));
    TVisualizadorImagem viewer;
    MostraPagina(estacao.Estacao(), sessao, sessao, paginaAtual, 2, &viewer, nullptr, nullptr, false);
    ASSERT_EQ(viewer.Imagem().Imagem().width(), 102);

    const std::string recusa =
        "Esta página está gravada junto com outras em um arquivo de várias páginas e não pode ser alterada sozinha";
    // Moving page 3 onto 1, removing page 1 and rotating page 2 each touch a page of the shared
    // file. Each is refused with the same warning, leaving the file, the records and the viewer as
    // they were.
    EXPECT_FALSE(MovePagina(estacao.Estacao(), sessao, sessao, 3, 1));
    RemovePagina(estacao.Estacao(), sessao, sessao, 1);
    RotacionaPagina(estacao.Estacao(), sessao, sessao, paginaAtual, &viewer);
    EXPECT_EQ(avisos.mensagens, (std::vector<std::string>{recusa, recusa, recusa}));
    EXPECT_EQ(ReadFileBytes(estacao.Estacao().DirImages + Nome(1)), antes);
    EXPECT_EQ(Doc().Paginas.size(), 3u);
    EXPECT_EQ(viewer.Imagem().Imagem().width(), 102);

    // The photo has a file of its own.
    MostraPagina(estacao.Estacao(), sessao, sessao, paginaAtual, 3, &viewer, nullptr, nullptr, false);
    // The photo page is not part of the shared file, so rotating it succeeds with no new warning.
    RotacionaPagina(estacao.Estacao(), sessao, sessao, paginaAtual, &viewer);
    EXPECT_EQ(avisos.mensagens.size(), 3u);
    EXPECT_EQ(LarguraDe(estacao.Estacao().DirImages + Nome(3)), 120);
}

TEST_F(PaginasTeste, RotationTurnsTheFileAndThePhotoKeepsItsColour) {
    Formato(".tif", 1, 0);
    Digitaliza({101});
    Fotografa(150);
    TVisualizadorImagem viewer;
    // Each page is shown before it is rotated, which makes it the current page, since
    // RotacionaPagina acts on paginaAtual.
    for (int n : {1, 2}) {
        MostraPagina(estacao.Estacao(), sessao, sessao, paginaAtual, n, &viewer, nullptr, nullptr, false);
        RotacionaPagina(estacao.Estacao(), sessao, sessao, paginaAtual, &viewer);
    }
    // A quarter turn swaps width and height, so both files end 120 wide, and the viewer, which
    // shows the rotated photo last, is 150 high.
    EXPECT_EQ(LarguraDe(estacao.Estacao().DirImages + Nome(1)), 120);
    EXPECT_EQ(LarguraDe(estacao.Estacao().DirImages + Nome(2)), 120);
    // The scanned page keeps one sample per pixel, while the photo keeps its three colour samples
    // after being rotated and rewritten.
    EXPECT_EQ(AmostrasTiff(estacao.Estacao().DirImages + Nome(1)), 1);
    EXPECT_EQ(AmostrasTiff(estacao.Estacao().DirImages + Nome(2)), 3);
    EXPECT_EQ(viewer.Imagem().Imagem().height(), 150);
    EXPECT_TRUE(avisos.mensagens.empty());
}

TEST_F(PaginasTeste, ViewerAndPageField) {
    Digitaliza({101, 102, 103});
    TVisualizadorImagem viewer;
    QLineEdit campo;
    MostraPagina(estacao.Estacao(), sessao, sessao, paginaAtual, 3, &viewer, &campo, nullptr, false);
    EXPECT_EQ(campo.text(), QStringLiteral("Página: 3 de 3"));
    // Asking for page 4 of 3 keeps page 3 shown and leaves paginaAtual unchanged.
    MostraPagina(estacao.Estacao(), sessao, sessao, paginaAtual, 4, &viewer, &campo, nullptr, false);
    EXPECT_EQ(paginaAtual, 3);
    EXPECT_EQ(viewer.Imagem().Imagem().width(), 103);
    EXPECT_EQ(campo.text(), QStringLiteral("Página: 3 de 3"));

    // Text that is not a plain number, empty text and a number too large for an int all leave page
    // 2 shown. The cases run in sequence, so "x2" is checked against the page that "2" chose.
    struct {
        const char* digitado;
        int pagina;
        int largura;
    } casos[] = {{"2", 2, 102}, {"x2", 2, 102}, {"", 2, 102}, {"99999999999999", 2, 102}, {"1", 1, 101}};
    for (const auto& c : casos) {
        campo.setText(QString::fromUtf8(c.digitado));
        IrParaPagina(estacao.Estacao(), sessao, sessao, paginaAtual, &viewer, &campo, nullptr);
        EXPECT_EQ(paginaAtual, c.pagina) << c.digitado;
        EXPECT_EQ(viewer.Imagem().Imagem().width(), c.largura) << c.digitado;
        // After each attempt the whole field text is selected, ready to be typed over.
        EXPECT_EQ(campo.selectedText(), campo.text()) << c.digitado;
    }
    EXPECT_EQ(campo.text(), QStringLiteral("Página: 1 de 3"));
    EXPECT_EQ(QuantidadePaginas(sessao, false), 3);
    sessao.ProcessoAtual.Documentos.clear();
    // With no documents the count is -1, not 0.
    EXPECT_EQ(QuantidadePaginas(sessao, false), -1);
}

TEST_F(PaginasTeste, FolderModeShowsCaptureFilesAndTheirThumbnails) {
    // In folder mode the pages are the files named in ArquivosDiretorio under DirCaptura, not the
    // document's records.
    for (int l : {101, 102, 103}) {
        const std::string nome = "p" + std::to_string(l) + ".tif";
        ASSERT_TRUE(GravaImagem(Pagina(l), estacao.Estacao().DirCaptura + nome, EFormatoImagem::TIFF, 8, 220,
                                EModoGravacao::Novo)
                        .Ok());
        sessao.ArquivosDiretorio.push_back(nome);
    }
    TVisualizadorImagem viewer;
    TFaixaMiniaturas faixa;
    QLineEdit campo;
    MostraPagina(estacao.Estacao(), sessao, sessao, paginaAtual, 3, &viewer, &campo, &faixa, true);
    EXPECT_EQ(viewer.Imagem().Imagem().width(), 103);
    EXPECT_EQ(faixa.Quantidade(), 3);
    EXPECT_EQ(campo.text(), QStringLiteral("Página: 3 de 3"));
    MostraPagina(estacao.Estacao(), sessao, sessao, paginaAtual, 1, &viewer, &campo, &faixa, true);
    EXPECT_EQ(viewer.Imagem().Imagem().width(), 101);
    EXPECT_EQ(faixa.Quantidade(), 1);

    // With an empty folder list the viewer is cleared and the field shows a total of 0.
    sessao.ArquivosDiretorio.clear();
    MostraPagina(estacao.Estacao(), sessao, sessao, paginaAtual, 1, &viewer, &campo, &faixa, true);
    EXPECT_FALSE(viewer.TemImagem());
    EXPECT_EQ(campo.text(), QStringLiteral("Página: 1 de 0"));
}

TEST_F(PaginasTeste, MoveDialog) {
    Digitaliza({101, 102, 103});
    // The dialog edits paginaAtual, which starts at page 1 here.
    paginaAtual = 1;
    TfrmMoverPagina dialogo(estacao.Estacao(), sessao, sessao, paginaAtual);
    dialogo.show();
    // Non-numeric text warns and keeps the dialog open. Page 9, beyond the three pages, keeps it
    // open without a warning. " 3 " is accepted despite its spaces, closes the dialog and moves
    // page 1 to 3.
    struct {
        const char* texto;
        bool fecha;
        int pagina;
        const char* mensagem;
    } casos[] = {{"abc", false, 1, "Página inválida"}, {"9", false, 1, nullptr}, {" 3 ", true, 3, nullptr}};
    for (const auto& c : casos) {
        avisos.mensagens.clear();
        // The result is reset before each click so that an earlier accept cannot carry over.
        dialogo.setResult(0);
        Controle<QLineEdit>(dialogo, "EditNrPagina")->setText(QString::fromUtf8(c.texto));
        Controle<QPushButton>(dialogo, "ButtonOk")->click();
        EXPECT_EQ(dialogo.result(), c.fecha ? 1 : 0) << c.texto;
        EXPECT_EQ(paginaAtual, c.pagina) << c.texto;
        EXPECT_EQ(avisos.mensagens, c.mensagem ? std::vector<std::string>{c.mensagem} : std::vector<std::string>{});
    }
    // Only the accepted case moved anything: page 101 went from first to last.
    EXPECT_EQ(LargurasNoDisco(), (std::vector<int>{102, 103, 101}));
}
