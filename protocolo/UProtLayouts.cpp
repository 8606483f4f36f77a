/*
 * Builds each receipt layout as an rLayoutProtocolo record of columns, header information cells,
 * empty-row rules and trace switches, and keeps them in one static array indexed by layout number.
 * Most layouts start from a base record (Etiquetas, Ondri or LayoutOrdalis) and override a few
 * fields. Nomeia then stamps each record with its number, the builder name shown in traces and the
 * builder function. The public builders for numbers 0, 1, 3, 4, 5, 7, 8 and 9 look their record up
 * and hand it to CriaPdfProtocolo, which draws a header, one row per process and a footer.
 * Contingencia instead draws only a header and a footer of empty rows.
 */
#include "protocolo/UProtLayouts.h"

#include "protocolo/UProtOrdalis.h"

#include <array>

namespace {

using C = ECampoProtocolo;
using I = EInfoProtocolo;

// The 20-wide sequence-number column that opens most layouts.
rColunaProtocolo ColunaNum() {
    return Coluna(20, "Num", C::Sequencia);
}

// 350 + 195 fill the 545 points of the information table; the client-name cell shows the Local
// value.
std::vector<rInfoProtocolo> InfoCliente() {
    return {{350, "NOME DO CLIENTE:", I::Local}, {195, "DATA/HORA DA EMISSÃO:", I::Emissao}};
}

// The same 545 points split 270/180/95; only the first label differs between layouts, and the
// station cell shows StationId and NomeJob.
std::vector<rInfoProtocolo> InfoEstacao(const std::string& rotuloLocal) {
    return {{270, rotuloLocal, I::Local}, {180, "Estação:", I::Estacao}, {95, "DATA/HORA DA EMISSÃO:", I::Emissao}};
}

// Layouts 0 and 3: one wide column, two date-and-signature boxes, no company block and no firm logo.
rLayoutProtocolo Etiquetas(const std::string& tituloColuna) {
    rLayoutProtocolo l;
    l.Informacao = InfoCliente();
    l.BlocoEmpresa = false;
    l.Empresa = "Tessaly";
    // 525 plus the 20 of ColunaNum make 545; the column shows the process's value at position 0,
    // left aligned, 5 in from the left and 3 from top and bottom.
    rColunaProtocolo etiqueta = Coluna(525, tituloColuna, C::Valores, {0});
    etiqueta.Alinhamento = AlinhamentoPdf::Esquerda;
    etiqueta.Margens = {5, 3, 0, 3};
    l.Colunas = {ColunaNum(), etiqueta};
    // Each label becomes a five-row box in the footer, holding a date blank and a signature line.
    l.RotulosData = {"DATA  DE  ENVIO:", "DATA  DE  RECEBIMENTO:"};
    // No footer logo; with BlocoEmpresa false no header draws the company table, so Empresa is
    // never shown.
    l.LogoFirma = false;
    return l;
}

rLayoutProtocolo Pradella() {
    rLayoutProtocolo l = Etiquetas("Etiqueta");
    // Position 0 of the process's values fills the Etiqueta column.
    l.Codigos = {"DDDNUMERO"};
    return l;
}

rLayoutProtocolo Ondri() {
    rLayoutProtocolo l;
    l.Codigos = {"DDDNUMERO", "NUMGTV"};
    l.Titulo = "Protocolo Eletrônico - Loja Própria";
    l.Informacao = InfoEstacao("NOME DA LOJA:");
    l.Empresa = "Tessaly";
    // The fourth column joins values 0 and 1 with nothing between them; widths total 545.
    l.Colunas = {ColunaNum(),
                 Coluna(50, "Num. do Lote", C::LoteId),
                 Coluna(150, "Tipo de Processo", C::NomeClasse),
                 Coluna(120, "DDD Número/GTV", C::Valores, {0, 1}),
                 Coluna(80, "Data / Hora", C::DataCaptura),
                 Coluna(125, "Observação")};
    // Filler rows get margins on the first four columns and a blank text on the first five, which
    // leaves Observação untouched.
    l.VaziaCelulasComMargem = 4;
    l.VaziaCelulasComBranco = 5;
    l.TraceInicio = "Criando Protocolo ONDRI";
    // These switches decide which texts TextoPassoProtocolo returns; TraceFalha also makes a
    // failed write traced.
    l.TracePassos = true;
    l.TraceEntrandoBuilder = true;
    l.TracePdfCriado = true;
    l.TraceFalha = true;
    return l;
}

rLayoutProtocolo Contingencia() {
    rLayoutProtocolo l;
    l.Titulo = "Protocolo Manual - Dealer";
    l.RotuloNumero = "Cód. da Loja";
    // All three values are Vazio, so the header shows labels over empty boxes; two value rows per
    // label leave room to write by hand.
    l.Informacao = {
        {270, "NOME DA LOJA:", I::Vazio}, {80, "TELEFONE:", I::Vazio}, {195, "DATA/HORA DA EMISSÃO:", I::Vazio}};
    l.LinhasValorInformacao = 2;
    l.Empresa = "TESSALY";
    // The fourth heading comes from the configuration's NomeColuna rather than a fixed title.
    l.Colunas = {ColunaNum(), Coluna(60, "Num. do Lote"), Coluna(160, "Tipo de Processo"), ColunaNomeColuna(160),
                 Coluna(145, "Observação")};
    l.VaziaCelulasComMargem = 4;
    l.VaziaCelulasComBranco = 4;
    // Filler rows show their position in the first cell; with VaziaAlturaDoProcesso false their
    // height is not measured from a process row.
    l.VaziaNumerada = true;
    l.VaziaAlturaDoProcesso = false;
    l.RotuloResponsavel = "NOME DO REPRESENTANTE/GERENTE:";
    // With 34, the single page holds positions 1 to 35.
    l.LinhasPorPagina = 34;
    return l;
}

// The driver gives layout 3 no index code: its "Contrato" column stays empty.
rLayoutProtocolo KRT() {
    return Etiquetas("Contrato");
}

rLayoutProtocolo Dealer() {
    // Keeps Ondri's information row, columns and empty-row rules; only the codes, title, fourth
    // column and traces change.
    rLayoutProtocolo l = Ondri();
    l.Codigos = {"DDDNUMERO"};
    l.Titulo = "Protocolo Eletrônico - Dealer";
    // Heading from the configuration's NomeColuna, value 0 only; the widths still total 545.
    l.Colunas[3] = ColunaNomeColuna(120, C::Valores, {0});
    l.TraceInicio.clear();
    // No step traces, and a failed write is not traced either.
    l.TracePassos = l.TraceEntrandoBuilder = l.TracePdfCriado = l.TraceFalha = false;
    return l;
}

rLayoutProtocolo Cabrix() {
    // Inherits the Ordalis information row and its number and builder fields; Nomeia overwrites
    // the latter when the array is built.
    rLayoutProtocolo l = LayoutOrdalis();
    l.Codigos = {"CNPJ", "DATAASS", "TIPODEDOC", "CONSULT"};
    l.Empresa = "Tessaly";
    // Widths total 550; each of the four values gets its own column, by position.
    l.Colunas = {ColunaNum(),
                 Coluna(50, "Data de Capt.", C::DataCaptura),
                 Coluna(70, "Filial de Origem", C::NomeClasse),
                 Coluna(70, "CNPJ", C::Valores, {0}),
                 Coluna(70, "Data da Assinatura", C::Valores, {1}),
                 Coluna(100, "Tipo do Documento", C::Valores, {2}),
                 Coluna(170, "Nome do Consultor", C::Valores, {3})};
    return l;
}

rLayoutProtocolo Brasco() {
    rLayoutProtocolo l;
    l.Codigos = {"CPFCNPJ", "NUMNF"};
    // No client logo is loaded, so the title's left cell stays empty.
    l.LogoCliente = false;
    l.Informacao = InfoEstacao("Localidade:");
    l.Empresa = "Tessaly";
    l.Colunas = {ColunaNum(),
                 Coluna(50, "Num. do Lote", C::LoteId),
                 Coluna(150, "CNPJ", C::Valores, {0}),
                 Coluna(120, "Número NF", C::Valores, {1}),
                 Coluna(80, "Data Digitalização", C::DataCaptura),
                 Coluna(125, "Observação")};
    l.VaziaCelulasComMargem = 4;
    l.TraceInicio = "Criando Protocolo Brasco";
    l.TracePassos = true;
    l.TracePdfCriado = true;
    l.TraceFalha = true;
    return l;
}

rLayoutProtocolo Ravo() {
    // Also starts from Ordalis, so it keeps the Regional/Estação/emission header.
    rLayoutProtocolo l = LayoutOrdalis();
    l.Codigos = {"DATARECEBIMENTO", "SERIE", "NUMNF", "CPFCNPJ"};
    l.Empresa = "Tessaly";
    l.Colunas = {ColunaNum(),
                 Coluna(50, "Data de Capt.", C::DataCaptura),
                 Coluna(70, "Lote", C::LoteId),
                 Coluna(90, "Data de Recebimento", C::Valores, {0}),
                 Coluna(50, "Série", C::Valores, {1}),
                 Coluna(100, "Número da Nota", C::Valores, {2}),
                 Coluna(170, "CNPJ do Emissor", C::Valores, {3})};
    return l;
}

// Zunder's column widths, 550 in all.
constexpr std::array<double, 5> LargurasColunasZunder{20, 50, 140, 200, 140};

rLayoutProtocolo Zunder() {
    rLayoutProtocolo l;
    l.Codigos = {"NUMDOC", "TPDOC_ZUND", "GRUPOCTRC"};
    // An empty label over the location value.
    l.Informacao = InfoEstacao("");
    // The company table keeps its label row, but with no text in it.
    l.RotuloEmpresa.clear();
    l.Empresa = "Zunder Cargas Aéreas";
    // Headers after the first page get an empty company value, so only page 1 shows the name.
    l.EmpresaSoNaPrimeira = true;
    const auto& w = LargurasColunasZunder;
    l.Colunas = {Coluna(w[0], "Num", C::Sequencia), Coluna(w[1], "Data de Capt.", C::DataCaptura),
                 Coluna(w[2], "NR Documento", C::Valores, {0}), Coluna(w[3], "Tipo do Documento", C::Valores, {1}),
                 Coluna(w[4], "Grupo Empresa", C::Valores, {2})};
    // Every margined filler cell takes the 7-point top margin instead of only the first cell.
    l.VaziaMargemSete = true;
    return l;
}

// Tipo must equal the array slot the record goes into, since CriaPdfTipo looks layouts up by slot.
rLayoutProtocolo Nomeia(rLayoutProtocolo l, int tipo, const char* nomeBuilder, CriaPdfProtocoloFn criaPdf) {
    l.Tipo = tipo;
    l.NomeBuilder = nomeBuilder;
    l.CriaPdf = criaPdf;
    return l;
}

const std::array<rLayoutProtocolo, 10>& Layouts() {
    // Built once, on the first call; slot i holds layout i. Slot 6 is LayoutOrdalis as it is,
    // because it already carries Tipo 6 and its own builder.
    static const std::array<rLayoutProtocolo, 10> layouts{
        Nomeia(Pradella(), 0, "CriaPdfProtocoloPradella", CriaPdfProtocoloPradella),
        Nomeia(Ondri(), 1, "CriaPdfProtocoloOndri", CriaPdfProtocoloOndri),
        Nomeia(Contingencia(), 2, "CriaPdfProtocoloContingencia", CriaPdfProtocoloContingencia),
        Nomeia(KRT(), 3, "CriaPdfProtocoloKRT", CriaPdfProtocoloKRT),
        Nomeia(Dealer(), 4, "CriaPdfProtocoloDealer", CriaPdfProtocoloDealer),
        Nomeia(Cabrix(), 5, "CriaPdfProtocoloCabrix", CriaPdfProtocoloCabrix),
        LayoutOrdalis(),
        Nomeia(Brasco(), 7, "CriaPdfProtocoloBrasco", CriaPdfProtocoloBrasco),
        Nomeia(Ravo(), 8, "CriaPdfProtocoloRavo", CriaPdfProtocoloRavo),
        Nomeia(Zunder(), 9, "CriaPdfProtocoloZunder", CriaPdfProtocoloZunder),
    };
    return layouts;
}

bool CriaPdfTipo(int tipo, const rFonteCaptura& config, int numero, const AProcessosProtocolo& processos,
                 const std::tm& emissao, const std::string& arquivo) {
    // No range check here; every caller in this file passes its own fixed number.
    return CriaPdfProtocolo(Layouts()[static_cast<size_t>(tipo)], config, numero, processos, emissao, arquivo);
}

} // namespace

const rLayoutProtocolo* LayoutProtocolo(int tipo) {
    // Points into the static array, so the pointer stays valid for the whole run.
    return tipo >= 0 && static_cast<size_t>(tipo) < Layouts().size() ? &Layouts()[static_cast<size_t>(tipo)] : nullptr;
}

bool CriaPdfProtocoloPradella(const rFonteCaptura& config, int numero, const AProcessosProtocolo& processos,
                              const std::tm& emissao, const std::string& arquivo) {
    return CriaPdfTipo(0, config, numero, processos, emissao, arquivo);
}

bool CriaPdfProtocoloOndri(const rFonteCaptura& config, int numero, const AProcessosProtocolo& processos,
                           const std::tm& emissao, const std::string& arquivo) {
    return CriaPdfTipo(1, config, numero, processos, emissao, arquivo);
}

bool CriaPdfProtocoloContingencia(const rFonteCaptura& config, int, const AProcessosProtocolo&, const std::tm&,
                                  const std::string& arquivo) {
    const rLayoutProtocolo& layout = Layouts()[2];
    // numero, processos and emissao are ignored: the header gets only the company name, with empty
    // place, time and number, and the page-1 footer with zero rows written fills the page with
    // numbered filler rows.
    return MontaEGravaProtocolo(layout, config, arquivo, [&](rProtocoloPdf& p) {
        CriaCabecalhoProtocolo(p, {}, layout.Empresa, {}, {});
        CriaRodapeProtocolo(p, 1, 0);
    });
}

bool CriaPdfProtocoloKRT(const rFonteCaptura& config, int numero, const AProcessosProtocolo& processos,
                         const std::tm& emissao, const std::string& arquivo) {
    return CriaPdfTipo(3, config, numero, processos, emissao, arquivo);
}

bool CriaPdfProtocoloDealer(const rFonteCaptura& config, int numero, const AProcessosProtocolo& processos,
                            const std::tm& emissao, const std::string& arquivo) {
    return CriaPdfTipo(4, config, numero, processos, emissao, arquivo);
}

bool CriaPdfProtocoloCabrix(const rFonteCaptura& config, int numero, const AProcessosProtocolo& processos,
                            const std::tm& emissao, const std::string& arquivo) {
    return CriaPdfTipo(5, config, numero, processos, emissao, arquivo);
}

bool CriaPdfProtocoloBrasco(const rFonteCaptura& config, int numero, const AProcessosProtocolo& processos,
                            const std::tm& emissao, const std::string& arquivo) {
    return CriaPdfTipo(7, config, numero, processos, emissao, arquivo);
}

bool CriaPdfProtocoloRavo(const rFonteCaptura& config, int numero, const AProcessosProtocolo& processos,
                          const std::tm& emissao, const std::string& arquivo) {
    return CriaPdfTipo(8, config, numero, processos, emissao, arquivo);
}

bool CriaPdfProtocoloZunder(const rFonteCaptura& config, int numero, const AProcessosProtocolo& processos,
                            const std::tm& emissao, const std::string& arquivo) {
    return CriaPdfTipo(9, config, numero, processos, emissao, arquivo);
}
