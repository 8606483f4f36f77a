/*
 * Checks the receipt layouts that LayoutProtocolo returns for types 0 to 9 by writing each one to
 * a PDF and reading it back as text, word boxes and an image count. One parameterised test walks
 * the Casos table, and each CasoLayout row holds what its layout must print: the title, header
 * labels and values, the company block, column headings and widths, the first row, date and signer
 * labels, and the logo count. Separate tests cover the range of valid types, the fixed one-sheet
 * manual form, the company name in CriaPdfProtocoloZunder, failure on a path that cannot be
 * written, and the progress lines of TextoPassoProtocolo.
 */
#include "ProtocoloTestSupport.h"
#include "protocolo/UProtLayouts.h"

#include <gtest/gtest.h>

namespace {

using V = std::vector<std::string>;

// One expected outcome per layout type. The tipo field also names the test instance, so each tipo
// must be unique within Casos.
struct CasoLayout {
    int tipo;
    std::string titulo;
    // Labels that must each appear as a phrase in the label font, with their gaps measured in
    // label-font blanks.
    V informacao;
    // The subset of ValoresTodos that the header must print. Any entry of ValoresTodos left out of
    // this list must be absent from the whole text.
    V valoresInformacao;
    // nullptr: no company block; "": an empty one.
    const char* empresa;
    // Column headings, read along the line whose first cell holds "Num".
    V titulos;
    // Column widths in points, starting from x 23. They are used both to sort words into cells and
    // to check that each heading is centred in its column.
    std::vector<double> larguras;
    // Cells of the first data row. The first entry is also the word used to find that row.
    V primeiraLinha;
    // Date labels. Each one must come with one "ASSINATURA" in the text.
    V datas;
    std::string responsavel;
    // The number of images pdfimages lists when both logo files have been written.
    int imagens;
};

const V InfoOrdalis{"Regional:", "Estação:", "DATA/HORA DA EMISSÃO:"};
const V InfoLoja{"NOME DA LOJA:", "Estação:", "DATA/HORA DA EMISSÃO:"};
const V InfoCliente{"NOME DO CLIENTE:", "DATA/HORA DA EMISSÃO:"};
// The header values the test station produces: the location name, a job entry ending in
// config.NomeJob, and the EmissaoDeTeste time formatted as day/month/year hour:minute.
const V ValoresTodos{"Regional Sul", "7 - Balcão 2", "05/03/2024 14:07"};
// The same values without the job entry, for the layouts whose header has no station label.
const V ValoresCliente{"Regional Sul", "05/03/2024 14:07"};
const V UmaData{"DATA DE ENVIO:"};
// Each break between words here is two blanks, so TemFrase expects gaps two label blanks wide.
const V DuasDatas{"DATA  DE  ENVIO:", "DATA  DE  RECEBIMENTO:"};
const std::string Responsavel = "NOME DO RESPONSÁVEL:";
const std::string Eletronico = "Protocolo Eletrônico";

// Lote ids above 32 bits print whole; "Linha Móvel" is the station's NomeColuna.
const CasoLayout Casos[] = {
    {0,
     Eletronico,
     InfoCliente,
     ValoresCliente,
     nullptr,
     {"Num", "Etiqueta"},
     {20, 525},
     {"001", "A1"},
     DuasDatas,
     Responsavel,
     1},
    {1,
     "Protocolo Eletrônico - Loja Própria",
     InfoLoja,
     ValoresTodos,
     "Tessaly",
     {"Num", "Num. do Lote", "Tipo de Processo", "DDD Número/GTV", "Data / Hora", "Observação"},
     {20, 50, 150, 120, 80, 125},
     {"001", "5000000001", "Classe1", "A1B1", "05/03/2024", ""},
     UmaData,
     Responsavel,
     2},
    {2,
     "Protocolo Manual - Dealer",
     {"NOME DA LOJA:", "TELEFONE:", "DATA/HORA DA EMISSÃO:"},
     {},
     "TESSALY",
     {"Num", "Num. do Lote", "Tipo de Processo", "Linha Móvel", "Observação"},
     {20, 60, 160, 160, 145},
     {"1", "", "", "", ""},
     UmaData,
     "NOME DO REPRESENTANTE/GERENTE:",
     2},
    {3,
     Eletronico,
     InfoCliente,
     ValoresCliente,
     nullptr,
     {"Num", "Contrato"},
     {20, 525},
     {"001", ""},
     DuasDatas,
     Responsavel,
     1},
    {4,
     "Protocolo Eletrônico - Dealer",
     InfoLoja,
     ValoresTodos,
     "Tessaly",
     {"Num", "Num. do Lote", "Tipo de Processo", "Linha Móvel", "Data / Hora", "Observação"},
     {20, 50, 150, 120, 80, 125},
     {"001", "5000000001", "Classe1", "A1", "05/03/2024", ""},
     UmaData,
     Responsavel,
     2},
    {5,
     Eletronico,
     InfoOrdalis,
     ValoresTodos,
     "Tessaly",
     {"Num", "Data de Capt.", "Filial de Origem", "CNPJ", "Data da Assinatura", "Tipo do Documento",
      "Nome do Consultor"},
     {20, 50, 70, 70, 70, 100, 170},
     {"001", "05/03/2024", "Classe1", "A1", "B1", "C1", "D1"},
     UmaData,
     Responsavel,
     2},
    {6,
     Eletronico,
     InfoOrdalis,
     ValoresTodos,
     "",
     {"Num", "Data de Capt.", "Tipo", "Num Estoque", "Placa", "Tipo do Documento"},
     {20, 50, 70, 70, 70, 270},
     {"001", "05/03/2024", "Classe1", "A1", "B1", "C1D1"},
     UmaData,
     Responsavel,
     2},
    {7,
     Eletronico,
     {"Localidade:", "Estação:", "DATA/HORA DA EMISSÃO:"},
     ValoresTodos,
     "Tessaly",
     {"Num", "Num. do Lote", "CNPJ", "Número NF", "Data Digitalização", "Observação"},
     {20, 50, 150, 120, 80, 125},
     {"001", "5000000001", "A1", "B1", "05/03/2024", ""},
     UmaData,
     Responsavel,
     1},
    {8,
     Eletronico,
     InfoOrdalis,
     ValoresTodos,
     "Tessaly",
     {"Num", "Data de Capt.", "Lote", "Data de Recebimento", "Série", "Número da Nota", "CNPJ do Emissor"},
     {20, 50, 70, 90, 50, 100, 170},
     {"001", "05/03/2024", "5000000001", "A1", "B1", "C1", "D1"},
     UmaData,
     Responsavel,
     2},
    {9,
     Eletronico,
     {"Estação:", "DATA/HORA DA EMISSÃO:"},
     ValoresTodos,
     "Zunder Cargas Aéreas",
     {"Num", "Data de Capt.", "NR Documento", "Tipo do Documento", "Grupo Empresa"},
     {20, 50, 140, 200, 140},
     {"001", "05/03/2024", "A1", "B1", "C1"},
     UmaData,
     Responsavel,
     2},
};

// An empty fixture; it exists only so that TEST_P can take a CasoLayout parameter.
class ProtLayouts : public testing::TestWithParam<CasoLayout> {};

std::string NomeCaso(const testing::TestParamInfo<CasoLayout>& info) {
    return "Layout" + std::to_string(info.param.tipo);
}

} // namespace

TEST_P(ProtLayouts, DrawsItsHeaderColumnsRowsAndFooter) {
    const CasoLayout& c = GetParam();
    const rLayoutProtocolo* layout = LayoutProtocolo(c.tipo);
    ASSERT_NE(layout, nullptr);
    EstacaoProtocolo e;
    // Writes both logo files, so that the image count in c.imagens can be reached.
    e.GravaLogos();
    // The driver gives each row one value per code of the layout.
    const AProcessosProtocolo processos = ProcessosDeTeste(2, static_cast<int>(layout->Codigos.size()));
    // The number 123 gives Protocolo0000123.pdf in the station's Relatorios folder.
    const std::string arquivo = NomeArquivoProtocolo(e.Relatorios(), 123);
    ASSERT_TRUE(layout->CriaPdf(e.config, 123, processos, EmissaoDeTeste(), arquivo));

    const std::string texto = TextoPdf(arquivo);
    const std::vector<PalavraPdf> palavras = PalavrasPdf(arquivo);
    // The title only needs to occur somewhere in the reading-order text.
    EXPECT_NE(texto.find(c.titulo), std::string::npos) << c.titulo;

    // Headings centred over columns of the given widths; the first row's cells under them.
    const std::vector<CelulaLida> titulos = LeLinha(palavras, "Num", c.larguras);
    EXPECT_EQ(Textos(titulos), c.titulos);
    // Left edge of the first column. Each pass adds the current width, so widths {20, 525} give
    // expected centres of 33 and 305.5.
    double x = 23;
    for (size_t i = 0; i < titulos.size(); x += c.larguras[i++])
        EXPECT_NEAR((titulos[i].XMin + titulos[i].XMax) / 2, x + c.larguras[i] / 2, 0.5) << c.titulos[i];
    EXPECT_EQ(Textos(LeLinha(palavras, c.primeiraLinha[0], c.larguras)), c.primeiraLinha);

    for (const std::string& rotulo : c.informacao)
        EXPECT_TRUE(TemFrase(palavras, rotulo, EspacoRotulo)) << rotulo;
    // Each header value is checked both ways: present when the case lists it, absent otherwise.
    // Case 2 lists no values, so it must print none of the three.
    for (const std::string& valor : ValoresTodos) {
        const bool mostra =
            std::find(c.valoresInformacao.begin(), c.valoresInformacao.end(), valor) != c.valoresInformacao.end();
        EXPECT_EQ(texto.find(valor) != std::string::npos, mostra) << valor;
    }
    const bool rotuloEmpresa = TemFrase(palavras, "EMPRESA RESPONSÁVEL PELA RETIRADA:", EspacoRotulo);
    // The company label shows for every layout handed a company except type 9, which prints the
    // name without the label. Case 6 shows the label with an empty name.
    EXPECT_EQ(rotuloEmpresa, c.empresa != nullptr && c.tipo != 9);
    // Only a non-empty name can be counted, and it must appear exactly once.
    if (c.empresa && *c.empresa) {
        EXPECT_EQ(Conta(texto, c.empresa), 1);
    }
    if (!c.empresa) { // layouts 0 and 3 are handed the company but show no block
        EXPECT_EQ(texto.find("Tessaly"), std::string::npos);
    }

    for (const std::string& data : c.datas)
        EXPECT_TRUE(TemFrase(palavras, data, EspacoRotulo)) << data;
    // Ties signature lines to date labels: one "ASSINATURA" per date, so the two-date layouts
    // carry two signatures.
    EXPECT_EQ(Conta(texto, "ASSINATURA"), static_cast<int>(c.datas.size()));
    EXPECT_TRUE(TemFrase(palavras, c.responsavel, EspacoRotulo)) << c.responsavel;
    EXPECT_NE(texto.find("DADOS DO OPERADOR:"), std::string::npos);
    // Two processes fit on the first page, so only page 1 is checked for.
    EXPECT_NE(texto.find("Página: 1"), std::string::npos);
    // Layouts that draw a single logo report 1 even though both files exist.
    EXPECT_EQ(ImagensPdf(arquivo), c.imagens);
}

// Creates one instance per Casos row, named by NomeCaso.
INSTANTIATE_TEST_SUITE_P(Todos, ProtLayouts, testing::ValuesIn(Casos), NomeCaso);

// Fetches the layout for each type from 0 to 9 and checks the Tipo it carries. The types just
// outside the range, -1 and 10, must give null.
TEST(ProtLayoutsTipos, OnlyZeroToNineAreLayoutsEachWithItsOwnNumber) {
    for (int tipo = 0; tipo <= 9; ++tipo) {
        ASSERT_NE(LayoutProtocolo(tipo), nullptr) << tipo;
        EXPECT_EQ(LayoutProtocolo(tipo)->Tipo, tipo);
    }
    EXPECT_EQ(LayoutProtocolo(-1), nullptr);
    EXPECT_EQ(LayoutProtocolo(10), nullptr);
}

// However many processes wait, the manual form is one sheet: its 35 numbered blank rows between the header and
// the footer, with the logos that make both as tall as they get.
TEST(ProtLayoutsManual, Layout2IsOneSheetOf35NumberedBlankRows) {
    // Counts from one up to well past the 35 printed rows; none of them may change the sheet.
    for (int processos : {1, 45, 46, 100, 200}) {
        SCOPED_TRACE(std::to_string(processos) + " processes");
        EstacaoProtocolo e;
        e.GravaLogos();
        const std::string arquivo = NomeArquivoProtocolo(e.Relatorios(), 123);
        // The processes carry no values, and the form must not list them anyway.
        ASSERT_TRUE(
            CriaPdfProtocoloContingencia(e.config, 123, ProcessosDeTeste(processos, 0), EmissaoDeTeste(), arquivo));
        EXPECT_EQ(PaginasPdf(arquivo), 1);
        const std::string texto = TextoFolhaPdf(arquivo, 1);
        EXPECT_NE(texto.find("Cód. da Loja"), std::string::npos);
        // Neither the protocol number nor any process class may appear on the form.
        EXPECT_EQ(texto.find("0000123"), std::string::npos);
        EXPECT_EQ(texto.find("Classe1"), std::string::npos);
        EXPECT_EQ(Conta(texto, "Página: 1"), 1);
        EXPECT_EQ(Conta(texto, "DADOS DO OPERADOR:"), 1);
        EXPECT_EQ(Conta(texto, "ASSINATURA"), 1);
        std::vector<std::string> esperadas;
        for (int i = 1; i <= 35; ++i)
            esperadas.push_back(std::to_string(i));
        // Rows are numbered without padding, from 1 to 35, and each must sit between the headings
        // and the page number.
        EXPECT_EQ(LinhasDaFolha(PalavrasPdf(arquivo), 1, "\\d+"), esperadas);
    }
}

// 46 processes make two receipt pages, so the protocol heading appears twice. The company name
// appears only once, before the first page number.
TEST(ProtLayoutsZunder, CompanyOnlyInTheFirstHeader) {
    EstacaoProtocolo e;
    const std::string arquivo = e.Relatorios() + "z.pdf";
    ASSERT_TRUE(CriaPdfProtocoloZunder(e.config, 5, ProcessosDeTeste(46, 3), EmissaoDeTeste(), arquivo));
    const std::string texto = TextoPdf(arquivo, true);
    EXPECT_EQ(Conta(texto, "Zunder Cargas Aéreas"), 1);
    EXPECT_EQ(Conta(texto, "N. do Protocolo"), 2);
    EXPECT_LT(texto.find("Zunder Cargas Aéreas"), texto.find("Página: 1"));
}

// The target sits in a subfolder that is never created, so the write fails for every layout.
TEST(ProtLayoutsFalha, UnwritableReceiptIsFalseTracedOnlyByLayouts1And7) {
    for (int tipo = 0; tipo <= 9; ++tipo) {
        EstacaoProtocolo e;
        const std::string arquivo = e.Relatorios() + "falta/p.pdf";
        EXPECT_FALSE(LayoutProtocolo(tipo)->CriaPdf(e.config, 1, ProcessosDeTeste(1), EmissaoDeTeste(), arquivo));
        // A failed write must not leave a partial file behind.
        EXPECT_FALSE(FileExists(arquivo));
        const std::vector<std::string> trace = e.estacao.TraceMessages();
        // Only layouts 1 and 7 trace the failure; every other layout stays silent.
        if (tipo != 1 && tipo != 7) {
            EXPECT_TRUE(trace.empty()) << tipo;
            continue;
        }
        ASSERT_EQ(trace.size(), 1u) << tipo;
        // rfind from position 0 can only match at the start, so this checks that the message
        // begins with the prefix. The path must appear somewhere in the message.
        EXPECT_EQ(trace[0].rfind("Falha ao criar PDF do protocolo - Erro: ", 0), 0u) << trace[0];
        EXPECT_NE(trace[0].find(arquivo), std::string::npos) << trace[0];
    }
}

// TextoPassoProtocolo gives the trace line a layout writes at each step, and an empty string means
// no line. Layout 7 writes nothing at the CriaPdf step, layouts 4 and 6 write nothing at all, and
// 42 shows where the protocol number enters the last line.
TEST(ProtLayoutsTrace, ProgressLinesOfLayouts1And7) {
    using P = EPassoProtocolo;
    const P passos[] = {P::Inicio, P::DadosIndices, P::PopulaDados, P::CriaPdf, P::PdfCriado};
    const std::pair<int, V> casos[] = {
        {1,
         {"Criando Protocolo ONDRI", "Entrando em PegaDadosIndices", "Entrando em PopulaDadosProcessosProtocolo",
          "Entrando em CriaPdfProtocoloOndri", "PDF - Protocolo: 42 Criado"}},
        {7,
         {"Criando Protocolo Brasco", "Entrando em PegaDadosIndices", "Entrando em PopulaDadosProcessosProtocolo", "",
          "PDF - Protocolo: 42 Criado"}},
        {4, {"", "", "", "", ""}},
        {6, {"", "", "", "", ""}},
    };
    // Checks every listed layout at each of the five steps, with the type and step index in any
    // failure message.
    for (const auto& [tipo, linhas] : casos)
        for (size_t i = 0; i < std::size(passos); ++i)
            EXPECT_EQ(TextoPassoProtocolo(*LayoutProtocolo(tipo), passos[i], 42), linhas[i]) << tipo << "/" << i;
}
