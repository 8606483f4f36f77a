/*
 * Tests the electronic receipt written by CriaPdfProtocoloOrdalis, whose rows come 45 to a receipt
 * page, each page with its own header, numbered rows and footer. The tests read the PDFs back
 * through the support helpers. They check the file name, the split of 100 processes over three
 * pages, the padding of short pages with empty rows of equal height, and the cell values. They
 * also check the footer's drawn lines by sampling a rendered image, and that an unreadable logo is
 * left blank and traced.
 */
#include "ProtocoloTestSupport.h"
#include "foundation/UUtils.h"
#include "protocolo/UProtOrdalis.h"

#include <gtest/gtest.h>

namespace {

// Widths in points of the six columns, starting from x 23: number, capture date, class, value A,
// value B, then values C and D joined. Layout 6 in the layout table uses the same widths.
const std::vector<double> ColunasOrdalis{20, 50, 70, 70, 70, 270};

// Where the whole word first stands in the text; npos when it does not.
size_t Posicao(const std::string& texto, const std::string& palavra, size_t depois = 0) {
    // palavra is placed into the pattern unchanged, so it must hold no characters that have a
    // special meaning in a regular expression.
    const std::regex exata("(^|\\s)" + palavra + "(\\s|$)");
    std::smatch m;
    // Searching a suffix lets the caller step past earlier hits. A depois value past the end
    // leaves an empty suffix, which gives npos.
    const std::string resto = texto.substr(std::min(depois, texto.size()));
    // The match may begin with the blank before the word, so that blank's length is added. In "a
    // 001 b", for example, the match starts at 1 and the word at 2.
    return std::regex_search(resto, m, exata) ? depois + static_cast<size_t>(m.position(0) + m[1].length())
                                              : std::string::npos;
}

} // namespace

TEST(ProtOrdalis, FileNameCarriesTheNumberInSevenDigits) {
    // Short numbers are padded to seven digits.
    EXPECT_EQ(NomeArquivoProtocolo("/base/Relatorios/", 123), "/base/Relatorios/Protocolo0000123.pdf");
    // Longer numbers keep all their digits.
    EXPECT_EQ(NomeArquivoProtocolo("/base/Relatorios/", 12345678), "/base/Relatorios/Protocolo12345678.pdf");
}

TEST(ProtOrdalis, HundredProcessesRunOverThreeReceiptPagesOf45Rows) {
    EstacaoProtocolo e;
    const std::string arquivo = NomeArquivoProtocolo(e.Relatorios(), 123);
    ASSERT_TRUE(CriaPdfProtocoloOrdalis(e.config, 123, ProcessosDeTeste(100), EmissaoDeTeste(), arquivo));

    const std::string texto = TextoPdf(arquivo, true);
    // 100 rows at 45 per page give pages of 45, 45 and 10 rows, hence three headings, three
    // numbers and three page labels.
    EXPECT_EQ(Conta(texto, "N. do Protocolo"), 3);
    EXPECT_EQ(Conta(texto, "0000123"), 3);
    EXPECT_EQ(Conta(texto, "Página:"), 3);
    // Each receipt page closes after its 45th row with its footer; the next opens with a header.
    size_t pos = 0;
    // The markers must appear in this order, because pos moves one past each hit. Whole-word
    // matching keeps "001" from matching inside "0000123".
    for (const char* marco : {"001", "045", "Página: 1", "Protocolo Eletrônico", "046", "090", "Página: 2",
                              "Protocolo Eletrônico", "091", "100", "Página: 3"}) {
        const size_t achado = Posicao(texto, marco, pos);
        ASSERT_NE(achado, std::string::npos) << marco << " after " << pos;
        pos = achado + 1;
    }

    // The sequence runs on across receipt pages, and the blocks stay inside each physical page's content area.
    const std::vector<PalavraPdf> palavras = PalavrasPdf(arquivo);
    std::vector<std::string> sequencia;
    for (const PalavraPdf& p : palavras) {
        // Every word must lie inside 18-point margins on a page 841 points tall, with 0.1 point of
        // slack at the top.
        EXPECT_GE(p.YMin, 17.9) << p.Texto << " page " << p.Pagina;
        EXPECT_LE(p.YMax, 841 - 18) << p.Texto << " page " << p.Pagina;
        // Row numbers are the three-digit words lying wholly within the first column, x 23 to 43.
        if (p.XMin >= 23 && p.XMax <= 43 && std::regex_match(p.Texto, std::regex("\\d{3}")))
            sequencia.push_back(p.Texto);
    }
    ASSERT_EQ(sequencia.size(), 100u);
    for (int i = 1; i <= 100; ++i)
        EXPECT_EQ(sequencia[static_cast<size_t>(i - 1)], ZeroPad(i, 3));
    // The last word lies on the last page, so no blank sheet trails the receipt.
    EXPECT_EQ(PaginasPdf(arquivo), palavras.back().Pagina);
    EXPECT_EQ(PaginasPdf(arquivo), 3);
}

// Each receipt page stands on a sheet of its own with its number, its rows and its footer: what is signed names
// the receipt. The client's logo makes the header as tall as it gets.
TEST(ProtOrdalis, EachReceiptPageStandsOnASheetOfItsOwn) {
    struct Caso {
        int processos;
        // The first and last process row of each sheet.
        std::vector<std::pair<int, int>> folhas;
    };
    // Cases around the 45-row break: 45 rows fill one sheet, and 46 push a single row onto a
    // second sheet.
    for (const Caso& c : {Caso{1, {{1, 1}}}, Caso{44, {{1, 44}}}, Caso{45, {{1, 45}}}, Caso{46, {{1, 45}, {46, 46}}},
                          Caso{100, {{1, 45}, {46, 90}, {91, 100}}}}) {
        SCOPED_TRACE(std::to_string(c.processos) + " processes");
        EstacaoProtocolo e;
        e.GravaLogos();
        const std::string arquivo = e.Relatorios() + "p.pdf";
        ASSERT_TRUE(CriaPdfProtocoloOrdalis(e.config, 123, ProcessosDeTeste(c.processos), EmissaoDeTeste(), arquivo));
        // One sheet per receipt page, so a receipt page never shares a sheet or spans two.
        ASSERT_EQ(PaginasPdf(arquivo), static_cast<int>(c.folhas.size()));
        const std::vector<PalavraPdf> palavras = PalavrasPdf(arquivo);
        for (int folha = 1; folha <= static_cast<int>(c.folhas.size()); ++folha) {
            const std::string texto = TextoFolhaPdf(arquivo, folha);
            EXPECT_EQ(Conta(texto, "N. do Protocolo"), 1) << folha;
            EXPECT_EQ(Conta(texto, "0000123"), 1) << folha;
            EXPECT_EQ(Conta(texto, "Página:"), 1) << folha;
            // Page numbers count sheets, starting from 1.
            EXPECT_EQ(Conta(texto, "Página: " + std::to_string(folha)), 1) << folha;
            EXPECT_EQ(Conta(texto, "DADOS DO OPERADOR:"), 1) << folha;
            EXPECT_EQ(Conta(texto, "ASSINATURA"), 1) << folha;
            std::vector<std::string> esperadas;
            for (int i = c.folhas[static_cast<size_t>(folha - 1)].first;
                 i <= c.folhas[static_cast<size_t>(folha - 1)].second; ++i)
                esperadas.push_back(ZeroPad(i, 3));
            EXPECT_EQ(LinhasDaFolha(palavras, folha, "\\d{3}"), esperadas) << folha;
        }
    }
}

// Empty rows are no taller than process rows, so 45 rows of either kind take the same room.
TEST(ProtOrdalis, EmptyRowsAreAsTallAsProcessRows) {
    EstacaoProtocolo e;
    const std::string cheio = e.Relatorios() + "cheio.pdf", vazio = e.Relatorios() + "vazio.pdf";
    // 45 processes fill a page with real rows.
    ASSERT_TRUE(CriaPdfProtocoloOrdalis(e.config, 1, ProcessosDeTeste(45), EmissaoDeTeste(), cheio));
    // One process leaves 44 rows to be filled with empty ones.
    ASSERT_TRUE(CriaPdfProtocoloOrdalis(e.config, 1, ProcessosDeTeste(1), EmissaoDeTeste(), vazio));
    // Returns the top of the "Página:" word, or 0 when the word is missing; the first expectation
    // below catches that case.
    const auto rodape = [](const std::string& arquivo) {
        for (const PalavraPdf& p : PalavrasPdf(arquivo))
            if (p.Texto == "Página:")
                return p.YMin;
        return 0.0;
    };
    EXPECT_GT(rodape(cheio), 0);
    // A footer at the same height, within 0.01 point, means the 44 empty rows took as much room as
    // 44 process rows.
    EXPECT_NEAR(rodape(vazio), rodape(cheio), 0.01);
}

TEST(ProtOrdalis, EmptyRowsCompleteAReceiptPageTo45) {
    EstacaoProtocolo e;
    // A page is padded up to 45 rows from the given count. From 45 on, 46 included, nothing is
    // added.
    for (const auto& [linhas, vazias] : {std::pair{0, 45}, {1, 44}, {44, 1}, {45, 0}, {46, 0}}) {
        // A fresh document on each pass, so Blocos holds only what CompletaPaginaProtocolo adds.
        rProtocoloPdf p(LayoutOrdalis(), e.config);
        CompletaPaginaProtocolo(p, linhas);
        EXPECT_EQ(p.Documento.Blocos.size(), static_cast<size_t>(vazias)) << linhas;
    }
}

TEST(ProtOrdalis, HeaderAndRowsShowTheirValues) {
    EstacaoProtocolo e;
    AProcessosProtocolo processos = ProcessosDeTeste(3);
    processos[1].Valores[2].clear(); // only DOCSOBRIGAPJ
    processos[2].Valores.resize(2);  // fewer values than columns
    const std::string arquivo = e.Relatorios() + "p.pdf";
    ASSERT_TRUE(CriaPdfProtocoloOrdalis(e.config, 123, processos, EmissaoDeTeste(), arquivo));
    const std::string texto = TextoPdf(arquivo);
    // Header values come from the station config and EmissaoDeTeste, and the protocol number is
    // padded to seven digits.
    for (const char* esperado : {"Regional Sul", "7 - Balcão 2", "05/03/2024 14:07", "0000123"})
        EXPECT_NE(texto.find(esperado), std::string::npos) << esperado;
    const std::vector<PalavraPdf> palavras = PalavrasPdf(arquivo);
    using V = std::vector<std::string>;
    // The last column joins the third and fourth values with no blank, so row 1 reads "C1D1". With
    // the third value cleared, row 2 shows only "D2", and row 3, which has two values, leaves the
    // column empty.
    EXPECT_EQ(Textos(LeLinha(palavras, "001", ColunasOrdalis)),
              (V{"001", "05/03/2024", "Classe1", "A1", "B1", "C1D1"}));
    EXPECT_EQ(Textos(LeLinha(palavras, "002", ColunasOrdalis)), (V{"002", "05/03/2024", "Classe2", "A2", "B2", "D2"}));
    EXPECT_EQ(Textos(LeLinha(palavras, "003", ColunasOrdalis)), (V{"003", "05/03/2024", "Classe3", "A3", "B3", ""}));
}

TEST(ProtOrdalis, FooterDrawsTheDispatchBoxAndTheSignatureLineOnly) {
    EstacaoProtocolo e;
    const std::string arquivo = e.Relatorios() + "p.pdf";
    // 45 rows fill the page exactly, so the footer lands on the only sheet.
    ASSERT_TRUE(CriaPdfProtocoloOrdalis(e.config, 1, ProcessosDeTeste(45), EmissaoDeTeste(), arquivo));
    ASSERT_EQ(PaginasPdf(arquivo), 1);
    const std::vector<PalavraPdf> palavras = PalavrasPdf(arquivo);
    const auto data = std::find_if(palavras.begin(), palavras.end(), [](const PalavraPdf& p) {
        return p.Texto == "DATA" && p.XMin < 30; // "DATA DE ENVIO:", 1 point below the dispatch table's top
    });
    ASSERT_NE(data, palavras.end());
    TempDir png;
    // The page is rendered at two pixels per point. The probes are offsets in points from the
    // table's top-left corner, which lies at x 23 and 1 point above the date label. The row
    // heights add up to 22.325 at the bottom edge, and the first four add up to 16.55 at the
    // signature line.
    const PaginaCinza pagina = RenderizaPagina(arquivo, png.path());
    // The table: x 23 to 568, rows 3.775, 1, 6, 5.775 and 5.775 points tall.
    ConfereLinhas(pagina, 23, data->YMin - 1,
                  {
                      {300, 0, true, "top edge"},
                      {0, 8, true, "left edge"},
                      {545, 8, true, "right edge"},
                      {300, 22.3, true, "bottom edge"},
                      {190, 8, true, "line at 190 points"},
                      {210, 8, false, "no line at 210 points"},
                      {525, 8, false, "no line at 525 points"},
                      {160, 4.3, false, "no row lines in the date box"},
                      {160, 10.8, false, "no row lines in the date box"},
                      {300, 16.55, true, "signature line"},
                      {200, 16.55, false, "signature line starts at 210"},
                      {535, 16.55, false, "signature line ends at 525"},
                  });
}

TEST(ProtOrdalis, ALogoThatCannotBeReadLeavesItsCellEmptyAndIsTraced) {
    enum class Logo { Bom, Falta, Ruim };
    struct Caso {
        Logo logo;
        int imagens;
        bool traca;
    };
    // Good logos give two images and no trace, and missing files give no images and no trace.
    // Files that exist but are not bitmaps give no images and one trace message per file.
    for (const Caso& c : {Caso{Logo::Bom, 2, false}, Caso{Logo::Falta, 0, false}, Caso{Logo::Ruim, 0, true}}) {
        EstacaoProtocolo e;
        if (c.logo == Logo::Bom)
            e.GravaLogos();
        if (c.logo == Logo::Ruim)
            for (const char* nome : {"Logo-Cli-Protocolo.bmp", "Logo-TS.bmp"})
                WriteFileBytes(e.Logo(nome), "BM not a bitmap");
        const std::string arquivo = e.Relatorios() + "p.pdf";
        ASSERT_TRUE(CriaPdfProtocoloOrdalis(e.config, 1, ProcessosDeTeste(1), EmissaoDeTeste(), arquivo));
        EXPECT_EQ(ImagensPdf(arquivo), c.imagens);
        const std::vector<std::string> trace = e.estacao.TraceMessages();
        if (!c.traca) {
            // gtest streams the message only when the expectation fails, so front() is read only
            // when the trace has entries.
            EXPECT_TRUE(trace.empty()) << trace.front();
            continue;
        }
        ASSERT_EQ(trace.size(), 2u);
        // The client logo is traced first, and each message names the full path of its file.
        EXPECT_EQ(trace[0],
                  "Logotipo do protocolo não pôde ser lido, deixado em branco: " + e.Logo("Logo-Cli-Protocolo.bmp"));
        EXPECT_EQ(trace[1], "Logotipo do protocolo não pôde ser lido, deixado em branco: " + e.Logo("Logo-TS.bmp"));
        // The receipt is still written completely, footer included, after both logos fail.
        EXPECT_NE(TextoPdf(arquivo).find("Página: 1"), std::string::npos);
    }
}
