#include "ProtocoloTestSupport.h"
#include "protocolo/UPdfTabela.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// A table of empty cells, every row `altura` points tall.
TabelaPdf Grade(std::vector<double> larguras, int linhas, double altura, bool grade = true) {
    TabelaPdf tabela(std::move(larguras), grade);
    for (int l = 0; l < linhas; ++l)
        for (CelulaPdf& celula : tabela.NovaLinha())
            celula.Margens.Topo = altura;
    return tabela;
}

} // namespace

// Blocks stand at (18, 18); the three rows of the first one span y 18-68-118-168, its columns x 18-118-218.
TEST(PdfTabela, SidesFollowTheCellBelowOrRightThenTheOtherCellThenTheTableRule) {
    TempDir dir;
    DocumentoPdf doc;
    TabelaPdf grade = Grade({100, 100}, 3, 50);
    auto& c = grade.Linhas;
    c[0][0].Base = LadoPdf::Nenhum;     // below unset: the cell above removes the line
    c[0][1].Base = LadoPdf::Nenhum;     // ...but a cell below that sets its top wins
    c[1][1].Topo = LadoPdf::Fino;       //
    c[1][0].Direita = LadoPdf::Fino;    // the cell to the right wins
    c[1][1].Esquerda = LadoPdf::Nenhum; //
    c[2][0].Direita = LadoPdf::Nenhum;  // right unset: the cell to the left removes the line
    c[2][1].Base = LadoPdf::Nenhum;
    doc.Blocos.push_back(grade);
    doc.Blocos.push_back(Grade({100}, 1, 20, false)); // y 168-188, no lines
    TabelaPdf sem = Grade({100}, 1, 50, false);       // y 188-238, only its top side
    sem.Linhas[0][0].Topo = LadoPdf::Fino;
    sem.Linhas[0][0].Texto = std::string(40, 'M'); // far wider than its cell
    sem.Linhas[0][0].Fonte = {"Helvetica", 10};
    sem.Linhas[0][0].Alinhamento = AlinhamentoPdf::Centro;
    sem.Linhas[0][0].Margens.Topo = 0;
    sem.Linhas[0][0].Margens.Base = 50 - 9.25;
    doc.Blocos.push_back(sem);
    const rResultado gravado = GravaDocumentoPdf(doc, dir.path() + "bordas.pdf");
    ASSERT_TRUE(gravado.Ok()) << gravado.Mensagem;
    TempDir png;
    const PaginaCinza p = RenderizaPagina(dir.path() + "bordas.pdf", png.path());
    ASSERT_GT(p.Largura, 0);

    ConfereLinhas(p, 0, 0,
                  {
                      {68, 18, true, "top edge"},
                      {18, 43, true, "left edge"},
                      {118, 43, true, "separator by the table rule"},
                      {68, 68, false, "removed by the cell above"},
                      {168, 68, true, "set by the cell below"},
                      {118, 93, false, "removed by the cell to the right"},
                      {118, 143, false, "removed by the cell to the left"},
                      {68, 168, true, "bottom edge by the rule"},
                      {168, 168, false, "bottom edge removed"},
                      {218, 143, true, "right edge"},
                      {68, 188, true, "side set in a table without grid"},
                      {18, 213, false, "no grid"},
                      {68, 238, false, "no grid at the bottom"},
                      {150, 195, false, "text kept inside its cell"},
                      {300, 256, true, "page frame 18 points below the last block"},
                      {300, 248, false, "nothing between the block and the frame line"},
                  });
}

TEST(PdfTabela, BlocksThatDoNotFitMoveWholeToTheNextPage) {
    TempDir dir;
    DocumentoPdf doc;
    for (int i = 1; i <= 10; ++i) {
        TabelaPdf bloco({555});
        CelulaPdf& celula = bloco.NovaLinha()[0];
        celula.Texto = "Bloco" + std::to_string(i);
        celula.Margens.Base = 95;
        doc.Blocos.push_back(bloco);
    }
    const std::string arquivo = dir.path() + "fluxo.pdf";
    const rResultado gravado = GravaDocumentoPdf(doc, arquivo);
    ASSERT_TRUE(gravado.Ok()) << gravado.Mensagem;
    EXPECT_EQ(PaginasPdf(arquivo), 2);
    const std::vector<PalavraPdf> palavras = PalavrasPdf(arquivo);
    ASSERT_EQ(palavras.size(), 10u);
    int primeiroDaSegunda = 0;
    for (size_t i = 0; i < palavras.size(); ++i) {
        EXPECT_EQ(palavras[i].Texto, "Bloco" + std::to_string(i + 1));
        // Each block is about 104 points tall: its text's top and the block's bottom stay in the content area.
        EXPECT_GE(palavras[i].YMin, 17.9);
        EXPECT_LE(palavras[i].YMin + 104, 841 - 18) << palavras[i].Texto;
        if (palavras[i].Pagina == 2 && primeiroDaSegunda == 0)
            primeiroDaSegunda = static_cast<int>(i);
    }
    ASSERT_GT(primeiroDaSegunda, 0);
    EXPECT_NEAR(palavras[static_cast<size_t>(primeiroDaSegunda)].YMin, 18, 1);
}

TEST(PdfTabela, ImagesAreDrawnAndIncompleteOnesSkipped) {
    TempDir dir;
    auto imagem = std::make_shared<ImagemPdf>();
    imagem->Largura = 4;
    imagem->Altura = 2;
    imagem->Rgb.assign(4 * 2 * 3, 0x80);
    auto curta = std::make_shared<ImagemPdf>(*imagem);
    curta->Rgb.resize(5);
    DocumentoPdf doc;
    TabelaPdf bloco({100, 100});
    auto& linha = bloco.NovaLinha();
    linha[0].Imagem = imagem;
    linha[1].Imagem = curta;
    for (CelulaPdf& celula : linha) {
        celula.ImagemLargura = 40;
        celula.ImagemAltura = 20;
    }
    doc.Blocos.push_back(bloco);
    const std::string arquivo = dir.path() + "imagens.pdf";
    const rResultado gravado = GravaDocumentoPdf(doc, arquivo);
    ASSERT_TRUE(gravado.Ok()) << gravado.Mensagem;
    EXPECT_EQ(ImagensPdf(arquivo), 1);
}

// A receipt names the station's clients: it is the station user's alone, also over an older file of another mode.
TEST(PdfTabela, TheFileIsTheStationUsersAlone) {
    TempDir dir;
    DocumentoPdf doc;
    doc.Blocos.push_back(Grade({100}, 1, 10));
    const std::string arquivo = dir.path() + "Protocolo0000001.pdf";
    for (const bool existia : {false, true}) {
        if (existia) {
            WriteFileBytes(arquivo, "antigo");
            chmod(arquivo.c_str(), 0644);
        }
        const rResultado gravado = GravaDocumentoPdf(doc, arquivo);
        ASSERT_TRUE(gravado.Ok()) << gravado.Mensagem;
        struct stat st {};
        ASSERT_EQ(stat(arquivo.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << existia;
        EXPECT_EQ(ReadFileBytes(arquivo).substr(0, 5), "%PDF-");
    }
}

TEST(PdfTabela, AFileThatCannotBeWrittenIsAFailureWithItsName) {
    TempDir dir;
    DocumentoPdf doc;
    doc.Blocos.push_back(Grade({100}, 1, 10));
    const std::string arquivo = dir.path() + "falta/protocolo.pdf";
    const rResultado gravado = GravaDocumentoPdf(doc, arquivo);
    EXPECT_FALSE(gravado.Ok());
    EXPECT_NE(gravado.Mensagem.find(arquivo), std::string::npos) << gravado.Mensagem;
    EXPECT_FALSE(FileExists(arquivo));
}

// A text wider than its cell, centred or not, starts at the cell's left margin: its start shows and the cell's
// edge cuts its end. A text that fits is still centred.
TEST(PdfTabela, ATextWiderThanItsCellKeepsItsStartAndLosesItsEnd) {
    TempDir dir;
    DocumentoPdf doc;
    TabelaPdf bloco({60, 60, 60});
    std::vector<CelulaPdf>& linha = bloco.NovaLinha();
    const std::string textos[] = {"Largo" + std::string(30, 'M'), "Centro" + std::string(30, 'M'), "Curto"};
    for (size_t c = 0; c < 3; ++c) {
        linha[c].Texto = textos[c];
        linha[c].Fonte = {"Helvetica", 10};
        linha[c].Margens = {2, 2, 2, 2};
        linha[c].Alinhamento = c == 0 ? AlinhamentoPdf::Esquerda : AlinhamentoPdf::Centro;
    }
    doc.Blocos.push_back(bloco);
    const std::string arquivo = dir.path() + "largo.pdf";
    const rResultado gravado = GravaDocumentoPdf(doc, arquivo);
    ASSERT_TRUE(gravado.Ok()) << gravado.Mensagem;

    const std::vector<PalavraPdf> palavras = PalavrasPdf(arquivo);
    ASSERT_EQ(palavras.size(), 3u);
    EXPECT_NEAR(palavras[0].XMin, 18 + 2, 0.2);
    EXPECT_NEAR(palavras[1].XMin, 78 + 2, 0.2);
    EXPECT_NEAR((palavras[2].XMin + palavras[2].XMax) / 2, 138 + 30, 0.5);
    TempDir png;
    const PaginaCinza p = RenderizaPagina(arquivo, png.path());
    // The first letters show at the start of each wide cell; past the first cell's end only the second cell's
    // own text shows, none of the first's.
    EXPECT_TRUE(p.MaisEscuro(21, 25) < 128 || p.MaisEscuro(22, 22) < 128) << "start of the first cell";
    EXPECT_TRUE(p.MaisEscuro(81, 25) < 128 || p.MaisEscuro(82, 22) < 128) << "start of the second cell";
}
