/*
 * Turns a layout and a list of processes into a DocumentoPdf of nested tables and hands it to
 * GravaDocumentoPdf. Each page is a header block marked NovaPagina (title with logo and number
 * box, information row, optional company table, column headings), one block per process row or
 * empty filler row, and a footer block (operator box, date and signature boxes, page number and
 * firm logo). Every block is 555 wide and shows only its side edges between blocks: the header is
 * open at the bottom, rows are open at both ends and the footer is open at the top, so a page
 * reads as one framed sheet. rProtocoloPdf holds the layout, configuration, fonts, logos and the
 * document under construction. MontaEGravaProtocolo creates it, runs a builder lambda over it,
 * writes the file and traces failures.
 */
#include "protocolo/UProtocoloPdf.h"

#include "foundation/UTrace.h"
#include "foundation/UUtils.h"

#include <QImage>
#include <QString>

#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>

namespace {

// Width of every block; most nested tables sit 5 in, so a 545-wide one leaves 5 on each side.
constexpr double LarguraBloco = 555;
// Filler-row margins in Esquerda, Topo, Direita, Base order; the first cell, or every one under
// VaziaMargemSete, gets the 7-point top.
const MargensPdf MargensVaziaPrimeira{0, 7, 0, 6};
const MargensPdf MargensVazia{0, 6, 0, 6};

// Returns the cell so the caller can go on to set its sides.
CelulaPdf& Texto(CelulaPdf& celula, const std::string& texto, const FontePdf& fonte, AlinhamentoPdf alinhamento,
                 MargensPdf margens) {
    celula.Texto = texto;
    celula.Fonte = fonte;
    celula.Alinhamento = alinhamento;
    celula.Margens = margens;
    return celula;
}

CelulaPdf& Aninha(CelulaPdf& celula, TabelaPdf tabela, double x, double y) {
    // The cell shares the table through a pointer to const; DeslocX and DeslocY are also the
    // image's offset, so a cell carries one offset only.
    celula.Tabela = std::make_shared<const TabelaPdf>(std::move(tabela));
    celula.DeslocX = x;
    celula.DeslocY = y;
    return celula;
}

void Imagem(CelulaPdf& celula, const std::shared_ptr<const ImagemPdf>& imagem, double largura, double altura, double x,
            double y) {
    // A logo that failed to load leaves the cell empty, and the rest of the layout still draws.
    if (!imagem)
        return;
    celula.Imagem = imagem;
    celula.ImagemLargura = largura;
    celula.ImagemAltura = altura;
    celula.DeslocX = x;
    celula.DeslocY = y;
}

// A block of one column 555 wide, each row holding a nested table at its offset. Only the left and right edges
// show, plus the top edge unless abertoNoTopo and the bottom edge when fechaEmbaixo.
TabelaPdf Bloco(std::vector<std::pair<TabelaPdf, std::pair<double, double>>> conteudos, bool abertoNoTopo,
                bool fechaEmbaixo) {
    // Grade stays on, so the table's rule draws the left and right edges; the loop only removes
    // top and bottom lines.
    TabelaPdf bloco{{LarguraBloco}};
    for (size_t i = 0; i < conteudos.size(); ++i) {
        CelulaPdf& celula = bloco.NovaLinha()[0];
        auto& [tabela, desloc] = conteudos[i];
        Aninha(celula, std::move(tabela), desloc.first, desloc.second);
        // Removes the lines between stacked contents, and the block's own top for row and footer
        // blocks, so consecutive blocks join into one frame.
        if (i > 0 || abertoNoTopo)
            celula.Topo = LadoPdf::Nenhum;
        if (i + 1 < conteudos.size() || !fechaEmbaixo)
            celula.Base = LadoPdf::Nenhum;
    }
    return bloco;
}

std::vector<double> Larguras(const std::vector<rColunaProtocolo>& colunas) {
    std::vector<double> larguras;
    for (const rColunaProtocolo& coluna : colunas)
        larguras.push_back(coluna.Largura);
    return larguras;
}

std::string ValorColuna(const rColunaProtocolo& coluna, int sequencia, const rDadoProtocolo& processo) {
    switch (coluna.Campo) {
    case ECampoProtocolo::Sequencia:
        return ZeroPad(sequencia, 3);
    case ECampoProtocolo::DataCaptura:
        return processo.DataCaptura;
    case ECampoProtocolo::NomeClasse:
        return processo.NomeClasse;
    case ECampoProtocolo::LoteId:
        return std::to_string(processo.LoteId);
    case ECampoProtocolo::Valores: {
        std::string texto;
        // Positions outside the process's values are skipped, so a missing value leaves the cell
        // empty; listed values are joined with no separator, so {0, 1} over "AB" and "CD" gives
        // "ABCD".
        for (int i : coluna.Valores)
            if (i >= 0 && static_cast<size_t>(i) < processo.Valores.size())
                texto += processo.Valores[static_cast<size_t>(i)];
        return texto;
    }
    case ECampoProtocolo::Vazio:
        break;
    }
    // Vazio gives an empty text, as does any value the switch does not list.
    return {};
}

std::string ValorInformacao(EInfoProtocolo valor, const rFonteCaptura& config, const std::string& local,
                            const std::string& emissaoTexto) {
    switch (valor) {
    case EInfoProtocolo::Local:
        return local;
    case EInfoProtocolo::Estacao:
        // For StationId 12 and NomeJob "Lote" this reads "12 - Lote".
        return std::to_string(config.StationId) + " - " + config.NomeJob;
    case EInfoProtocolo::Emissao:
        return emissaoTexto;
    case EInfoProtocolo::Vazio:
        break;
    }
    return {};
}

TabelaPdf TabelaTitulo(const rProtocoloPdf& p, const std::string& numeroTexto) {
    // Three columns of 100/360/100 with no grid: client logo, title centred 15 below the top,
    // number box.
    TabelaPdf titulo{{100, 360, 100}, false};
    std::vector<CelulaPdf>& linha = titulo.NovaLinha();
    Imagem(linha[0], p.LogoCliente, 110, 50, 5, 5);
    Texto(linha[1], p.Layout.Titulo, p.Fontes.Titulo, AlinhamentoPdf::Centro, {0, 15, 0, 0});
    Aninha(linha[2], CriaQuadroNumeroProtocolo(p.Fontes, p.Layout.RotuloNumero, numeroTexto), 0, 5);
    return titulo;
}

TabelaPdf TabelaInformacao(const rProtocoloPdf& p, const std::string& local, const std::string& emissaoTexto) {
    const auto& info = p.Layout.Informacao;
    TabelaPdf tabela;
    for (const rInfoProtocolo& coluna : info)
        tabela.Larguras.push_back(coluna.Largura);
    std::vector<CelulaPdf>& rotulos = tabela.NovaLinha();
    for (size_t c = 0; c < info.size(); ++c)
        Texto(rotulos[c], info[c].Rotulo, p.Fontes.Rotulo, AlinhamentoPdf::Esquerda, {5, 1, 0, 0});
    // One label row, then LinhasValorInformacao value rows; 0 leaves the labels only.
    for (int l = 0; l < p.Layout.LinhasValorInformacao; ++l) {
        std::vector<CelulaPdf>& valores = tabela.NovaLinha();
        for (size_t c = 0; c < info.size(); ++c) {
            CelulaPdf& valor = Texto(valores[c], ValorInformacao(info[c].Valor, p.Config, local, emissaoTexto),
                                     p.Fontes.FonteNumeroProtocolo, AlinhamentoPdf::Esquerda, {20, 2, 0, 5});
            // No line between a label and its values, so each column reads as one box.
            valor.Topo = LadoPdf::Nenhum;
        }
    }
    return tabela;
}

TabelaPdf TabelaEmpresa(const rProtocoloPdf& p, const std::string& empresa) {
    TabelaPdf tabela{{545}};
    CelulaPdf& rotulo =
        Texto(tabela.NovaLinha()[0], p.Layout.RotuloEmpresa, p.Fontes.Rotulo, AlinhamentoPdf::Esquerda, {5, 1, 0, 0});
    // Joins the label to its value: the value cell's Padrao top defers to this Nenhum.
    rotulo.Base = LadoPdf::Nenhum;
    Texto(tabela.NovaLinha()[0], empresa, p.Fontes.FonteNumeroProtocolo, AlinhamentoPdf::Esquerda, {20, 2, 0, 5});
    return tabela;
}

TabelaPdf TabelaTitulosColunas(const rProtocoloPdf& p) {
    const auto& colunas = p.Layout.Colunas;
    TabelaPdf tabela{Larguras(colunas)};
    std::vector<CelulaPdf>& linha = tabela.NovaLinha();
    for (size_t c = 0; c < colunas.size(); ++c)
        Texto(linha[c], colunas[c].TituloNomeColuna ? p.Config.NomeColuna : colunas[c].Titulo, p.Fontes.Cabecalho,
              AlinhamentoPdf::Centro, {0, 5, 0, 5});
    return tabela;
}

TabelaPdf LinhaProcesso(const rLayoutProtocolo& layout, const rFontesProtocolo& fontes, int sequencia,
                        const rDadoProtocolo& processo) {
    const auto& colunas = layout.Colunas;
    TabelaPdf linha{Larguras(colunas)};
    std::vector<CelulaPdf>& celulas = linha.NovaLinha();
    for (size_t c = 0; c < colunas.size(); ++c)
        Texto(celulas[c], ValorColuna(colunas[c], sequencia, processo), fontes.Linha, colunas[c].Alinhamento,
              colunas[c].Margens);
    return linha;
}

// A one-row table of the layout's columns, framed by a block that shows only its sides.
void AcrescentaLinha(rProtocoloPdf& p, TabelaPdf linha) {
    std::vector<std::pair<TabelaPdf, std::pair<double, double>>> conteudo;
    // The 5-point offset keeps a 545 row inside the 555 block; open top and bottom so rows join
    // the header and footer frames.
    conteudo.push_back({std::move(linha), {5, 0}});
    p.Documento.Blocos.push_back(Bloco(std::move(conteudo), true, false));
}

TabelaPdf TabelaOperador(const rProtocoloPdf& p) {
    TabelaPdf tabela{{545}};
    CelulaPdf& titulo =
        Texto(tabela.NovaLinha()[0], "DADOS DO OPERADOR:", p.Fontes.Operador, AlinhamentoPdf::Esquerda, {0, 0, 0, 3});
    // The title stands above the box with no lines around it.
    titulo.Esquerda = titulo.Topo = titulo.Direita = titulo.Base = LadoPdf::Nenhum;
    CelulaPdf& responsavel = Texto(tabela.NovaLinha()[0], p.Layout.RotuloResponsavel, p.Fontes.Rotulo,
                                   AlinhamentoPdf::Esquerda, {5, 1, 0, 15});
    // The box opens with a thin line; the 15-point bottom margin leaves room to write the name.
    responsavel.Topo = LadoPdf::Fino;
    return tabela;
}

// Five rows per label: the date box on the left, the signature line on the right, closed at the bottom.
TabelaPdf TabelaEnvio(const rProtocoloPdf& p) {
    const FontePdf& f = p.Fontes.Rotulo;
    // Date box 190, gap 20, signature 315, gap 20: 545 in all.
    TabelaPdf tabela{{190, 20, 315, 20}};
    for (const std::string& rotulo : p.Layout.RotulosData) {
        // Per label: label row, two spacer rows, the date blank, then ASSINATURA.
        for (int l = 1; l <= 5; ++l) {
            std::vector<CelulaPdf>& c = tabela.NovaLinha();
            if (l == 1)
                Texto(c[0], rotulo, f, AlinhamentoPdf::Esquerda, {5, 1, 0, 0});
            else if (l == 2)
                c[0].Margens = {5, 1, 0, 0};
            else if (l == 3)
                c[0].Margens = {5, 1, 0, 5};
            else if (l == 4)
                Texto(c[0], "________/________/_____________", f, AlinhamentoPdf::Centro, {0, 0, 0, 3});
            else
                Texto(c[2], "ASSINATURA", f, AlinhamentoPdf::Centro, {10, 0, 0, 3});
            if (l > 1)
                for (CelulaPdf& celula : c)
                    celula.Topo = LadoPdf::Nenhum;
            // Rows 1 to 4 lose every inner and bottom line, so only the outer frame, row 1's top
            // and the date box's right edge show.
            if (l < 5) {
                c[0].Base = c[1].Direita = c[1].Base = LadoPdf::Nenhum;
                c[2].Esquerda = c[2].Direita = c[2].Base = LadoPdf::Nenhum;
                c[3].Esquerda = c[3].Base = LadoPdf::Nenhum;
                continue;
            }
            // Last row: a thin line above ASSINATURA to sign on, the date box closed beneath, the
            // bottom closed across and no inner verticals past the date box.
            c[2].Topo = LadoPdf::Fino;
            c[0].Esquerda = c[0].Direita = c[0].Base = LadoPdf::Fino;
            c[1].Esquerda = c[1].Base = LadoPdf::Fino;
            c[2].Base = LadoPdf::Fino;
            c[3].Direita = c[3].Base = LadoPdf::Fino;
            c[1].Direita = c[2].Esquerda = c[3].Esquerda = LadoPdf::Nenhum;
        }
    }
    return tabela;
}

TabelaPdf TabelaPagina(const rProtocoloPdf& p, int pagina) {
    // 495 + 50: the centred page number, and the firm logo at 48 by 15 when one was loaded.
    TabelaPdf tabela{{495, 50}, false};
    std::vector<CelulaPdf>& linha = tabela.NovaLinha();
    Texto(linha[0], "Página: " + std::to_string(pagina), p.Fontes.Linha, AlinhamentoPdf::Centro, {0, 3, 0, 10});
    Imagem(linha[1], p.LogoFirma, 48, 15, 0, 0);
    return tabela;
}

} // namespace

rColunaProtocolo Coluna(double largura, const std::string& titulo, ECampoProtocolo campo, std::vector<int> valores) {
    // Fields not passed keep rColunaProtocolo's defaults.
    rColunaProtocolo coluna;
    coluna.Largura = largura;
    coluna.Titulo = titulo;
    coluna.Campo = campo;
    coluna.Valores = std::move(valores);
    return coluna;
}

rColunaProtocolo ColunaNomeColuna(double largura, ECampoProtocolo campo, std::vector<int> valores) {
    // The empty title is never drawn: the heading comes from Config.NomeColuna.
    rColunaProtocolo coluna = Coluna(largura, {}, campo, std::move(valores));
    coluna.TituloNomeColuna = true;
    return coluna;
}

std::string TextoPassoProtocolo(const rLayoutProtocolo& layout, EPassoProtocolo passo, int numero) {
    // Each step returns an empty text when the layout's switch for it is off; Inicio is empty
    // whenever TraceInicio is.
    switch (passo) {
    case EPassoProtocolo::Inicio:
        return layout.TraceInicio;
    case EPassoProtocolo::DadosIndices:
        return layout.TracePassos ? "Entrando em PegaDadosIndices" : "";
    case EPassoProtocolo::PopulaDados:
        return layout.TracePassos ? "Entrando em PopulaDadosProcessosProtocolo" : "";
    case EPassoProtocolo::CriaPdf:
        return layout.TraceEntrandoBuilder ? "Entrando em " + layout.NomeBuilder : "";
    case EPassoProtocolo::PdfCriado:
        return layout.TracePdfCriado ? "PDF - Protocolo: " + std::to_string(numero) + " Criado" : "";
    }
    return {};
}

std::string NomeArquivoProtocolo(const std::string& dirRelatorios, int numero) {
    // dirRelatorios is prefixed as it is, so it must end with a separator.
    return dirRelatorios + "Protocolo" + ZeroPad(numero, 7) + ".pdf";
}

std::string TextoEmissaoProtocolo(const std::tm& emissao) {
    char texto[40];
    // tm_mon counts from 0 and tm_year from 1900, hence the +1 and +1900; the text is dd/mm/yyyy
    // hh:mm.
    std::snprintf(texto, sizeof texto, "%02d/%02d/%04d %02d:%02d", emissao.tm_mday, emissao.tm_mon + 1,
                  emissao.tm_year + 1900, emissao.tm_hour, emissao.tm_min);
    return texto;
}

std::shared_ptr<const ImagemPdf> CarregaLogoProtocolo(const std::string& arquivo) {
    std::error_code ec;
    // A missing file gives a silent blank; the error_code overload reports failure as not existing
    // instead of throwing.
    if (!std::filesystem::exists(arquivo, ec))
        return nullptr;
    QImage imagem;
    // An unreadable file is traced and also left blank.
    if (!imagem.load(QString::fromStdString(arquivo)) || imagem.isNull()) {
        Trace("Logotipo do protocolo não pôde ser lido, deixado em branco: " + arquivo, true);
        return nullptr;
    }
    const QImage rgb = imagem.convertToFormat(QImage::Format_RGB888);
    auto logo = std::make_shared<ImagemPdf>();
    logo->Largura = rgb.width();
    logo->Altura = rgb.height();
    const size_t bytesLinha = static_cast<size_t>(rgb.width()) * 3;
    logo->Rgb.resize(bytesLinha * static_cast<size_t>(rgb.height()));
    // Copied row by row because QImage pads each scanline to 4 bytes while ImagemPdf has no
    // padding; a 50-pixel row is 150 bytes here but 152 in QImage.
    for (int y = 0; y < rgb.height(); ++y)
        std::memcpy(logo->Rgb.data() + bytesLinha * static_cast<size_t>(y), rgb.constScanLine(y), bytesLinha);
    return logo;
}

rFontesProtocolo CriaFontesProtocolo() {
    // Positional: the order must follow rFontesProtocolo's members.
    return {
        {"Times-Bold", 15},    // title
        {"Times-Bold", 7},     // receipt number and values
        {"Helvetica-Bold", 7}, // operator
        {"Helvetica", 5},      // rows
        {"Helvetica", 3},      // labels
        {"Helvetica-Bold", 5}, // column headings
    };
}

rProtocoloPdf::rProtocoloPdf(const rLayoutProtocolo& layout, const rFonteCaptura& config)
    : Layout(layout), Config(config), Fontes(CriaFontesProtocolo()) {
    // Both logos come from executaveis/ under the base folder, and only when the layout asks for
    // them.
    const std::string executaveis = config.Diretorio + "executaveis/";
    if (layout.LogoCliente)
        LogoCliente = CarregaLogoProtocolo(executaveis + "Logo-Cli-Protocolo.bmp");
    if (layout.LogoFirma)
        LogoFirma = CarregaLogoProtocolo(executaveis + "Logo-TS.bmp");
    // Every process row shows its sequence number, so any row measures the height of all of them.
    if (layout.VaziaAlturaDoProcesso)
        AlturaVazia = AlturaTabelaPdf(LinhaProcesso(layout, Fontes, 1, {}));
}

TabelaPdf CriaQuadroNumeroProtocolo(const rFontesProtocolo& fontes, const std::string& rotulo,
                                    const std::string& numeroTexto) {
    // A 90-wide two-row box, label over number, framed with thin lines and no line between the
    // two.
    TabelaPdf quadro{{90}, false};
    CelulaPdf& alto =
        Texto(quadro.NovaLinha()[0], rotulo, fontes.FonteNumeroProtocolo, AlinhamentoPdf::Centro, {0, 10, 0, 5});
    alto.Esquerda = alto.Topo = alto.Direita = LadoPdf::Fino;
    alto.Base = LadoPdf::Nenhum;
    CelulaPdf& baixo =
        Texto(quadro.NovaLinha()[0], numeroTexto, fontes.FonteNumeroProtocolo, AlinhamentoPdf::Centro, {0, 5, 0, 10});
    baixo.Esquerda = baixo.Direita = baixo.Base = LadoPdf::Fino;
    baixo.Topo = LadoPdf::Nenhum;
    return quadro;
}

void CriaCabecalhoProtocolo(rProtocoloPdf& p, const std::string& local, const std::string& empresa,
                            const std::string& emissaoTexto, const std::string& numeroTexto) {
    std::vector<std::pair<TabelaPdf, std::pair<double, double>>> linhas;
    // The title sits at the block corner; the other tables are 5 in, and the information and
    // headings tables also 5 down.
    linhas.push_back({TabelaTitulo(p, numeroTexto), {0, 0}});
    linhas.push_back({TabelaInformacao(p, local, emissaoTexto), {5, 5}});
    if (p.Layout.BlocoEmpresa)
        linhas.push_back({TabelaEmpresa(p, empresa), {5, 0}});
    linhas.push_back({TabelaTitulosColunas(p), {5, 5}});
    TabelaPdf cabecalho = Bloco(std::move(linhas), false, false);
    // Makes each page the builder starts open a new PDF page, even when the previous one has room
    // left.
    cabecalho.NovaPagina = true;
    p.Documento.Blocos.push_back(std::move(cabecalho));
}

void EscreveLinhaProtocolo(rProtocoloPdf& p, int sequencia, const rDadoProtocolo& processo) {
    AcrescentaLinha(p, LinhaProcesso(p.Layout, p.Fontes, sequencia, processo));
}

void CriaLinhaVaziaProtocolo(rProtocoloPdf& p, int posicao) {
    const rLayoutProtocolo& layout = p.Layout;
    TabelaPdf linha{Larguras(layout.Colunas)};
    std::vector<CelulaPdf>& celulas = linha.NovaLinha();
    for (size_t c = 0; c < celulas.size(); ++c) {
        const int n = static_cast<int>(c);
        // The first VaziaCelulasComMargem cells get margins and the first VaziaCelulasComBranco a
        // blank or numbered text in the label font, centred.
        if (n < layout.VaziaCelulasComMargem)
            celulas[c].Margens = c == 0 || layout.VaziaMargemSete ? MargensVaziaPrimeira : MargensVazia;
        if (n < layout.VaziaCelulasComBranco) {
            // With VaziaNumerada the first cell shows the row's position on the page.
            celulas[c].Texto = c == 0 && layout.VaziaNumerada ? std::to_string(posicao) : " ";
            celulas[c].Fonte = p.Fontes.Rotulo;
            celulas[c].Alinhamento = AlinhamentoPdf::Centro;
        }
    }
    // A fixed height makes filler rows match process rows; 0 lets the row take its cells' height.
    linha.AlturaLinha = p.AlturaVazia;
    AcrescentaLinha(p, std::move(linha));
}

void CompletaPaginaProtocolo(rProtocoloPdf& p, int linhasNaPagina) {
    // Adds positions linhasNaPagina+1 to LinhasPorPagina+1, so every page ends with
    // LinhasPorPagina+1 rows; with 34 and 20 rows written it adds 21 to 35, and a full page gets
    // none.
    for (int posicao = linhasNaPagina + 1; posicao <= p.Layout.LinhasPorPagina + 1; ++posicao)
        CriaLinhaVaziaProtocolo(p, posicao);
}

void CriaRodapeProtocolo(rProtocoloPdf& p, int pagina, int linhasNaPagina) {
    // Fills the page first, so the footer block comes right after its last row.
    CompletaPaginaProtocolo(p, linhasNaPagina);
    std::vector<std::pair<TabelaPdf, std::pair<double, double>>> linhas;
    linhas.push_back({TabelaOperador(p), {5, 5}});
    linhas.push_back({TabelaEnvio(p), {5, 0}});
    linhas.push_back({TabelaPagina(p, pagina), {5, 5}});
    p.Documento.Blocos.push_back(Bloco(std::move(linhas), true, true));
}

bool MontaEGravaProtocolo(const rLayoutProtocolo& layout, const rFonteCaptura& config, const std::string& arquivo,
                          const std::function<void(rProtocoloPdf&)>& monta) {
    std::string erro;
    // Any std::exception from building or writing becomes false, and the document built so far is
    // dropped.
    try {
        rProtocoloPdf protocolo(layout, config);
        monta(protocolo);
        const rResultado gravado = GravaDocumentoPdf(protocolo.Documento, arquivo);
        if (gravado.Ok())
            return true;
        erro = gravado.Mensagem;
    } catch (const std::exception& e) {
        erro = e.what();
    }
    // Failures are traced only for layouts with TraceFalha.
    if (layout.TraceFalha)
        Trace("Falha ao criar PDF do protocolo - Erro: " + erro, true);
    return false;
}

bool CriaPdfProtocolo(const rLayoutProtocolo& layout, const rFonteCaptura& config, int numero,
                      const AProcessosProtocolo& processos, const std::tm& emissao, const std::string& arquivo) {
    return MontaEGravaProtocolo(layout, config, arquivo, [&](rProtocoloPdf& p) {
        // Formatted once, so every page's header repeats the same number and time.
        const std::string numeroTexto = ZeroPad(numero, 7);
        const std::string emissaoTexto = TextoEmissaoProtocolo(emissao);
        CriaCabecalhoProtocolo(p, config.LocationName, layout.Empresa, emissaoTexto, numeroTexto);
        // Continuation headers get an empty company value under EmpresaSoNaPrimeira.
        const std::string empresaSeguintes = layout.EmpresaSoNaPrimeira ? std::string() : layout.Empresa;
        int pagina = 1;
        int linhasNaPagina = 0;
        int sequencia = 0;
        for (const rDadoProtocolo& processo : processos) {
            // The break comes before a row is written, once the page holds LinhasPorPagina+1 rows,
            // so a last page filled exactly gets no extra empty page; with no processes one page
            // of filler rows is drawn.
            if (linhasNaPagina == layout.LinhasPorPagina + 1) {
                CriaRodapeProtocolo(p, pagina, linhasNaPagina);
                ++pagina;
                CriaCabecalhoProtocolo(p, config.LocationName, empresaSeguintes, emissaoTexto, numeroTexto);
                linhasNaPagina = 0;
            }
            // The sequence runs on across pages, so page 2 starts at LinhasPorPagina+2.
            EscreveLinhaProtocolo(p, ++sequencia, processo);
            ++linhasNaPagina;
        }
        // Closes the last page and fills its remaining rows.
        CriaRodapeProtocolo(p, pagina, linhasNaPagina);
    });
}
