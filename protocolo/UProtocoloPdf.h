#pragma once
// The receipt document shared by every layout: a header (client logo, title, number box, information table,
// company block, column headings), 45 rows per receipt page (processes, then empty rows) and a footer
// (operator, dispatch date and signature, page number, the firm's logo), as blocks of the table engine. Each
// receipt page stands on a sheet of its own, so that the signed sheet carries its number and its list.
// A layout is data (rLayoutProtocolo); the routines below draw any of them.
#include "foundation/UConfig.h"
#include "protocolo/UFuncsProtocolo.h"
#include "protocolo/UPdfTabela.h"

#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// What a value cell of the information table shows.
enum class EInfoProtocolo { Local, Estacao, Emissao, Vazio };

struct rInfoProtocolo {
    double Largura = 0;
    std::string Rotulo;
    EInfoProtocolo Valor = EInfoProtocolo::Vazio;
};

// What a row prints in a column.
enum class ECampoProtocolo { Sequencia, DataCaptura, NomeClasse, LoteId, Valores, Vazio };

struct rColunaProtocolo {
    double Largura = 0;
    std::string Titulo;
    // The heading is [Protocolo] NomeColuna instead of Titulo.
    bool TituloNomeColuna = false;
    ECampoProtocolo Campo = ECampoProtocolo::Vazio;
    // For Valores: positions in rDadoProtocolo::Valores, printed run together; a missing one prints nothing.
    std::vector<int> Valores;
    AlinhamentoPdf Alinhamento = AlinhamentoPdf::Centro;
    MargensPdf Margens{0, 3, 0, 3};
};

rColunaProtocolo Coluna(double largura, const std::string& titulo, ECampoProtocolo campo = ECampoProtocolo::Vazio,
                        std::vector<int> valores = {});
// A column headed by [Protocolo] NomeColuna.
rColunaProtocolo ColunaNomeColuna(double largura, ECampoProtocolo campo = ECampoProtocolo::Vazio,
                                  std::vector<int> valores = {});

using CriaPdfProtocoloFn = bool (*)(const rFonteCaptura& config, int numero, const AProcessosProtocolo& processos,
                                    const std::tm& emissao, const std::string& arquivo);

// The steps of an issue around which layouts 1 and 7 trace their progress.
enum class EPassoProtocolo { Inicio, DadosIndices, PopulaDados, CriaPdf, PdfCriado };

struct rLayoutProtocolo {
    int Tipo = 6;
    // The builder's name and the builder itself.
    std::string NomeBuilder;
    CriaPdfProtocoloFn CriaPdf = nullptr;
    // Index codes whose values the rows print, in column order; none: the driver looks up no definitions.
    std::vector<std::string> Codigos;

    std::string Titulo = "Protocolo Eletrônico";
    std::string RotuloNumero = "N. do Protocolo";
    bool LogoCliente = true;
    std::vector<rInfoProtocolo> Informacao;
    int LinhasValorInformacao = 1;
    bool BlocoEmpresa = true;
    std::string RotuloEmpresa = "EMPRESA RESPONSÁVEL PELA RETIRADA:";
    std::string Empresa;
    bool EmpresaSoNaPrimeira = false;
    std::vector<rColunaProtocolo> Colunas;

    // Empty rows: how many leading cells get margins (the first 0, 7, 0, 6, the others 0, 6, 0, 6, or all
    // 0, 7, 0, 6) and how many hold a blank; numbered rows show their position in the first cell instead.
    int VaziaCelulasComMargem = 99;
    int VaziaCelulasComBranco = 99;
    bool VaziaMargemSete = false;
    bool VaziaNumerada = false;
    // Empty rows no taller than a process row, so that a receipt page of 45 rows and its footer fit one sheet.
    // The manual form, which has no process rows, keeps its taller rows to write in.
    bool VaziaAlturaDoProcesso = true;

    std::string RotuloResponsavel = "NOME DO RESPONSÁVEL:";
    // One date-and-signature box per label.
    std::vector<std::string> RotulosData = {"DATA DE ENVIO:"};
    bool LogoFirma = true;
    // A receipt page holds LinhasPorPagina + 1 rows.
    int LinhasPorPagina = 44;

    // The driver's progress lines of this layout.
    std::string TraceInicio;
    bool TracePassos = false;
    bool TraceEntrandoBuilder = false;
    bool TracePdfCriado = false;
    // A failed drawing is traced ("Falha ao criar PDF do protocolo - Erro: ...") rather than silent.
    bool TraceFalha = false;
};

// The driver's progress line of the layout before (or, PdfCriado, after) a step; "" when it has none.
std::string TextoPassoProtocolo(const rLayoutProtocolo& layout, EPassoProtocolo passo, int numero);

// dirRelatorios + "Protocolo" + the number in seven digits + ".pdf".
std::string NomeArquivoProtocolo(const std::string& dirRelatorios, int numero);
// "dd/mm/yyyy hh:nn".
std::string TextoEmissaoProtocolo(const std::tm& emissao);
// The logo as RGB pixels; nullptr when the file is missing, or (traced) when it cannot be read.
std::shared_ptr<const ImagemPdf> CarregaLogoProtocolo(const std::string& arquivo);

struct rFontesProtocolo {
    FontePdf Titulo;
    // The receipt number and the header's values.
    FontePdf FonteNumeroProtocolo;
    FontePdf Operador;
    FontePdf Linha;
    FontePdf Rotulo;
    FontePdf Cabecalho;
};
rFontesProtocolo CriaFontesProtocolo();

// One receipt being built.
struct rProtocoloPdf {
    rProtocoloPdf(const rLayoutProtocolo& layout, const rFonteCaptura& config);

    const rLayoutProtocolo& Layout;
    const rFonteCaptura& Config;
    rFontesProtocolo Fontes;
    std::shared_ptr<const ImagemPdf> LogoCliente;
    std::shared_ptr<const ImagemPdf> LogoFirma;
    // The height of the layout's empty rows; 0 where they keep their own.
    double AlturaVazia = 0;
    DocumentoPdf Documento;
};

TabelaPdf CriaQuadroNumeroProtocolo(const rFontesProtocolo& fontes, const std::string& rotulo,
                                    const std::string& numeroTexto);
void CriaCabecalhoProtocolo(rProtocoloPdf& protocolo, const std::string& local, const std::string& empresa,
                            const std::string& emissaoTexto, const std::string& numeroTexto);
void EscreveLinhaProtocolo(rProtocoloPdf& protocolo, int sequencia, const rDadoProtocolo& processo);
// posicao: the row's place on its receipt page, shown by numbered layouts.
void CriaLinhaVaziaProtocolo(rProtocoloPdf& protocolo, int posicao);
void CompletaPaginaProtocolo(rProtocoloPdf& protocolo, int linhasNaPagina);
void CriaRodapeProtocolo(rProtocoloPdf& protocolo, int pagina, int linhasNaPagina);

// Draws the processes in the layout, 45 to a receipt page, and writes the file arquivo (replacing it).
// False when the file could not be written; no partly written file is left.
bool CriaPdfProtocolo(const rLayoutProtocolo& layout, const rFonteCaptura& config, int numero,
                      const AProcessosProtocolo& processos, const std::tm& emissao, const std::string& arquivo);
// Builds a receipt with monta and writes it to arquivo; any failure gives false, traced when the layout says so.
bool MontaEGravaProtocolo(const rLayoutProtocolo& layout, const rFonteCaptura& config, const std::string& arquivo,
                          const std::function<void(rProtocoloPdf&)>& monta);
