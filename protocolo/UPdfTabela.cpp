/*
 * Lays out and writes PDF documents with libharu. A document is a list of table blocks stacked
 * down the page from Recuo; each cell holds one line of text, a nested table or an RGB image.
 * DesenhoPdf measures row heights and draws cells and borders, caching fonts and images for one
 * document. Coordinates run from the page's top and are flipped to libharu's bottom-up space at
 * each draw. GravaDocumentoPdf paginates and frames the pages; libharu errors are gathered through
 * a callback into EstadoHpdf.
 */
#include "protocolo/UPdfTabela.h"

#include "foundation/UArquivos.h"
#include "platform/Cp1252.h"

#include <hpdf.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <new>
#include <numeric>
#include <type_traits>

std::vector<CelulaPdf>& TabelaPdf::NovaLinha() {
    // The new row has one default cell per column. The returned reference is invalidated by the
    // next NovaLinha when Linhas reallocates.
    Linhas.emplace_back(Larguras.size());
    return Linhas.back();
}

double TabelaPdf::Largura() const {
    // Example: widths 100 and 200 give 300.
    return std::accumulate(Larguras.begin(), Larguras.end(), 0.0);
}

namespace {

// Layouts measure in double; libharu takes its points as float, which holds a page's sizes exactly enough.
HPDF_REAL Pt(double pontos) {
    return static_cast<HPDF_REAL>(pontos);
}

// libharu reports through a C callback; the first failure is kept and the drawing stops at the next check.
struct EstadoHpdf {
    // Set once by the first error; GravaDocumentoPdf checks it after each block.
    bool Falhou = false;
    HPDF_STATUS Codigo = 0;
    HPDF_STATUS Detalhe = 0;

    std::string Mensagem() const {
        char texto[80];
        std::snprintf(texto, sizeof texto, "erro da biblioteca PDF 0x%04X, detalhe %u", static_cast<unsigned>(Codigo),
                      static_cast<unsigned>(Detalhe));
        return texto;
    }
};

void HPDF_STDCALL AnotaErroHpdf(HPDF_STATUS codigo, HPDF_STATUS detalhe, void* dados) {
    auto* estado = static_cast<EstadoHpdf*>(dados);
    // Later errors are often consequences of the first one, so only the first is kept for the
    // message.
    if (estado->Falhou)
        return;
    estado->Falhou = true;
    estado->Codigo = codigo;
    estado->Detalhe = detalhe;
}

using DocHpdf = std::unique_ptr<std::remove_pointer_t<HPDF_Doc>, decltype(&HPDF_Free)>;

bool ImagemCompleta(const ImagemPdf& imagem) {
    return imagem.Largura > 0 && imagem.Altura > 0 &&
           imagem.Rgb.size() == static_cast<size_t>(imagem.Largura) * static_cast<size_t>(imagem.Altura) * 3;
}

bool Visivel(LadoPdf lado, bool grade) {
    // Padrao follows the table's Grade flag; Fino is always drawn; any other side is hidden.
    return lado == LadoPdf::Padrao ? grade : lado == LadoPdf::Fino;
}

// On a shared side the cell below or to the right decides first.
LadoPdf Decide(LadoPdf primeiro, LadoPdf segundo) {
    return primeiro != LadoPdf::Padrao ? primeiro : segundo;
}

// Draws into one libharu document. Page height flips top-based y values; the font and image caches
// live as long as the object.
class DesenhoPdf {
  public:
    DesenhoPdf(HPDF_Doc pdf, double alturaPagina) : pdf_(pdf), alturaPagina_(alturaPagina) {}

    // Measures without drawing; GravaDocumentoPdf uses it to decide page breaks.
    double AlturaTabela(const TabelaPdf& tabela) {
        const std::vector<double> alturas = AlturasLinhas(tabela);
        return std::accumulate(alturas.begin(), alturas.end(), 0.0);
    }

    // (x, y): the table's top left corner, y from the top of the page.
    void DesenhaTabela(HPDF_Page pagina, const TabelaPdf& tabela, double x, double y) {
        const std::vector<double> alturas = AlturasLinhas(tabela);
        // xs and ys hold one more entry than columns and rows. Example: x 20 with widths 100 and
        // 50 gives 20, 120, 170.
        std::vector<double> xs{x};
        for (double largura : tabela.Larguras)
            xs.push_back(xs.back() + largura);
        std::vector<double> ys{y};
        for (double altura : alturas)
            ys.push_back(ys.back() + altura);
        // Cells beyond the number of widths are not drawn.
        for (size_t l = 0; l < tabela.Linhas.size(); ++l)
            for (size_t c = 0; c < tabela.Linhas[l].size() && c < tabela.Larguras.size(); ++c)
                DesenhaCelula(pagina, tabela.Linhas[l][c], xs[c], ys[l], tabela.Larguras[c], alturas[l]);
        // Borders come after the cells, so the lines lie over the content.
        DesenhaBordas(pagina, tabela, xs, ys);
    }

  private:
    HPDF_Font Fonte(const FontePdf& fonte) {
        auto achada = fontes_.find(fonte.Nome);
        if (achada != fontes_.end())
            return achada->second;
        // WinAnsiEncoding matches the Cp1252 bytes that DesenhaTexto sends.
        HPDF_Font criada = HPDF_GetFont(pdf_, fonte.Nome.c_str(), "WinAnsiEncoding");
        fontes_.emplace(fonte.Nome, criada);
        return criada;
    }

    // Font metrics are in thousandths of the font size. Example: ascent 800 at size 10 gives 8
    // points.
    double Ascendente(const FontePdf& fonte) { return HPDF_Font_GetAscent(Fonte(fonte)) * fonte.Tamanho / 1000.0; }

    double AlturaTexto(const FontePdf& fonte) {
        HPDF_Font f = Fonte(fonte);
        return (HPDF_Font_GetAscent(f) - HPDF_Font_GetDescent(f)) * fonte.Tamanho / 1000.0;
    }

    // Content is the tallest of the text, the nested table and the image, the latter two shifted
    // by DeslocY, plus the top and bottom margins. Example: text 10 and image 30 at DeslocY 5 with
    // margins 2 and 2 give 39.
    double AlturaCelula(const CelulaPdf& celula) {
        double conteudo = celula.Texto.empty() ? 0 : AlturaTexto(celula.Fonte);
        if (celula.Tabela)
            conteudo = std::max(conteudo, celula.DeslocY + AlturaTabela(*celula.Tabela));
        if (celula.Imagem)
            conteudo = std::max(conteudo, celula.DeslocY + celula.ImagemAltura);
        return celula.Margens.Topo + conteudo + celula.Margens.Base;
    }

    std::vector<double> AlturasLinhas(const TabelaPdf& tabela) {
        std::vector<double> alturas;
        for (const auto& linha : tabela.Linhas) {
            // A positive AlturaLinha fixes every row's height, even below its tallest cell.
            double altura = tabela.AlturaLinha;
            if (altura <= 0)
                for (const CelulaPdf& celula : linha)
                    altura = std::max(altura, AlturaCelula(celula));
            alturas.push_back(altura);
        }
        return alturas;
    }

    void DesenhaCelula(HPDF_Page pagina, const CelulaPdf& celula, double x, double y, double largura, double altura) {
        const double cx = x + celula.Margens.Esquerda;
        // The content corner inside the margins. The text instead takes the whole cell so it can
        // clip to it.
        const double cy = y + celula.Margens.Topo;
        if (!celula.Texto.empty())
            DesenhaTexto(pagina, celula, x, y, largura, altura);
        if (celula.Tabela)
            DesenhaTabela(pagina, *celula.Tabela, cx + celula.DeslocX, cy + celula.DeslocY);
        if (celula.Imagem && ImagemCompleta(*celula.Imagem)) {
            const double topo = cy + celula.DeslocY;
            // libharu places an image by its bottom-left corner, measured from the page's bottom:
            // the page height minus the top minus the image height.
            HPDF_Page_DrawImage(pagina, Imagem(*celula.Imagem), Pt(cx + celula.DeslocX),
                                Pt(alturaPagina_ - topo - celula.ImagemAltura), Pt(celula.ImagemLargura),
                                Pt(celula.ImagemAltura));
        }
    }

    // One line, just below the top margin, kept inside its cell.
    void DesenhaTexto(HPDF_Page pagina, const CelulaPdf& celula, double x, double y, double largura, double altura) {
        // Converted to Cp1252 before measuring, so the width matches the bytes that are drawn.
        const std::string texto = Utf8ToCp1252(celula.Texto);
        HPDF_Font fonte = Fonte(celula.Fonte);
        const double larguraTexto = HPDF_Font_TextWidth(fonte, reinterpret_cast<const HPDF_BYTE*>(texto.data()),
                                                        static_cast<HPDF_UINT>(texto.size()))
                                        .width *
                                    celula.Fonte.Tamanho / 1000.0;
        double tx = x + celula.Margens.Esquerda;
        const double livre = largura - celula.Margens.Esquerda - celula.Margens.Direita - larguraTexto;
        // A text too wide for its cell keeps its start in view: the clip cuts its end only.
        if (celula.Alinhamento == AlinhamentoPdf::Centro && livre > 0)
            tx += livre / 2;
        // The baseline sits one ascent below the top margin, so the tallest glyphs touch that
        // margin.
        const double linhaBase = y + celula.Margens.Topo + Ascendente(celula.Fonte);
        // GSave and GRestore confine the clip to this text. EndPath consumes the rectangle without
        // painting it.
        HPDF_Page_GSave(pagina);
        HPDF_Page_Rectangle(pagina, Pt(x), Pt(alturaPagina_ - y - altura), Pt(largura), Pt(altura));
        HPDF_Page_Clip(pagina);
        HPDF_Page_EndPath(pagina);
        HPDF_Page_BeginText(pagina);
        HPDF_Page_SetFontAndSize(pagina, fonte, Pt(celula.Fonte.Tamanho));
        HPDF_Page_TextOut(pagina, Pt(tx), Pt(alturaPagina_ - linhaBase), texto.c_str());
        HPDF_Page_EndText(pagina);
        HPDF_Page_GRestore(pagina);
    }

    HPDF_Image Imagem(const ImagemPdf& imagem) {
        // Keyed by the ImagemPdf's address, so an image drawn in many cells is embedded once. The
        // object must stay at that address while the document is drawn.
        auto achada = imagens_.find(&imagem);
        if (achada != imagens_.end())
            return achada->second;
        HPDF_Image criada = HPDF_LoadRawImageFromMem(pdf_, imagem.Rgb.data(), static_cast<HPDF_UINT>(imagem.Largura),
                                                     static_cast<HPDF_UINT>(imagem.Altura), HPDF_CS_DEVICE_RGB, 8);
        imagens_.emplace(&imagem, criada);
        return criada;
    }

    // Only adds to the path; DesenhaBordas strokes everything once.
    void Linha(HPDF_Page pagina, double x1, double y1, double x2, double y2) {
        HPDF_Page_MoveTo(pagina, Pt(x1), Pt(alturaPagina_ - y1));
        HPDF_Page_LineTo(pagina, Pt(x2), Pt(alturaPagina_ - y2));
    }

    void DesenhaBordas(HPDF_Page pagina, const TabelaPdf& tabela, const std::vector<double>& xs,
                       const std::vector<double>& ys) {
        const size_t linhas = tabela.Linhas.size();
        const size_t colunas = tabela.Larguras.size();
        // Stands in for cells missing from short rows, with default sides.
        static const CelulaPdf semCelula;
        auto celula = [&](size_t l, size_t c) -> const CelulaPdf& {
            return c < tabela.Linhas[l].size() ? tabela.Linhas[l][c] : semCelula;
        };
        bool algum = false;
        // Width 0 asks for the thinnest line the output device can draw.
        HPDF_Page_SetLineWidth(pagina, 0);
        // Horizontal edges run from 0 to linhas inclusive: the first row's top, then shared edges,
        // then the last row's bottom. A table without rows draws none.
        for (size_t l = 0; l <= linhas && linhas > 0; ++l)
            for (size_t c = 0; c < colunas; ++c) {
                const LadoPdf lado = l == 0        ? celula(0, c).Topo
                                     : l == linhas ? celula(l - 1, c).Base
                                                   : Decide(celula(l, c).Topo, celula(l - 1, c).Base);
                if (Visivel(lado, tabela.Grade)) {
                    Linha(pagina, xs[c], ys[l], xs[c + 1], ys[l]);
                    algum = true;
                }
            }
        // Vertical edges follow the same scheme, from the first cell's left side to the last
        // cell's right side.
        for (size_t l = 0; l < linhas; ++l)
            for (size_t c = 0; c <= colunas; ++c) {
                const LadoPdf lado = c == 0         ? celula(l, 0).Esquerda
                                     : c == colunas ? celula(l, c - 1).Direita
                                                    : Decide(celula(l, c).Esquerda, celula(l, c - 1).Direita);
                if (Visivel(lado, tabela.Grade)) {
                    Linha(pagina, xs[c], ys[l], xs[c], ys[l + 1]);
                    algum = true;
                }
            }
        // Stroke only when at least one edge was added to the path.
        if (algum)
            HPDF_Page_Stroke(pagina);
    }

    HPDF_Doc pdf_;
    double alturaPagina_;
    std::map<std::string, HPDF_Font> fontes_;
    std::map<const ImagemPdf*, HPDF_Image> imagens_;
};

HPDF_Page NovaPagina(HPDF_Doc pdf, const DocumentoPdf& documento) {
    HPDF_Page pagina = HPDF_AddPage(pdf);
    HPDF_Page_SetWidth(pagina, Pt(documento.LarguraPagina));
    HPDF_Page_SetHeight(pagina, Pt(documento.AlturaPagina));
    return pagina;
}

// The outer edges of the page and a line across it Recuo below the page's last block.
void Moldura(HPDF_Page pagina, const DocumentoPdf& documento, double fimDosBlocos) {
    // Flipped to libharu's space. Example: page height 842, blocks ending at 500 and Recuo 20 give
    // y 322.
    const double y = documento.AlturaPagina - fimDosBlocos - documento.Recuo;
    HPDF_Page_SetLineWidth(pagina, 1);
    HPDF_Page_Rectangle(pagina, 0, 0, Pt(documento.LarguraPagina), Pt(documento.AlturaPagina));
    HPDF_Page_MoveTo(pagina, 0, Pt(y));
    HPDF_Page_LineTo(pagina, Pt(documento.LarguraPagina), Pt(y));
    HPDF_Page_Stroke(pagina);
}

} // namespace

double AlturaTabelaPdf(const TabelaPdf& tabela) {
    EstadoHpdf estado;
    DocHpdf pdf(HPDF_New(AnotaErroHpdf, &estado), HPDF_Free);
    if (!pdf)
        throw std::bad_alloc();
    // Page height 0 is harmless because the document is only used to measure.
    return DesenhoPdf(pdf.get(), 0).AlturaTabela(tabela);
}

rResultado GravaDocumentoPdf(const DocumentoPdf& documento, const std::string& arquivo) {
    EstadoHpdf estado;
    DocHpdf pdf(HPDF_New(AnotaErroHpdf, &estado), HPDF_Free);
    if (!pdf)
        return Falha(ECodigoResultado::Arquivo, "não foi possível criar o documento PDF");
    // HPDF_COMP_ALL compresses every kind of content in the document.
    HPDF_SetCompressionMode(pdf.get(), HPDF_COMP_ALL);
    DesenhoPdf desenho(pdf.get(), documento.AlturaPagina);
    HPDF_Page pagina = nullptr;
    double y = documento.Recuo;
    for (const TabelaPdf& bloco : documento.Blocos) {
        const double altura = desenho.AlturaTabela(bloco);
        // A block fits when its bottom stays above the lower margin. Example: page 842, Recuo 20,
        // y 700 and a height of 200 reach 900, which is past 822, so it does not fit.
        const bool cabe = y + altura <= documento.AlturaPagina - documento.Recuo;
        // The first block opens a page. A later block opens one when it asks for it or does not
        // fit, but never while the current page is still empty, so a block taller than the page
        // gets a page of its own.
        if (!pagina || ((bloco.NovaPagina || !cabe) && y > documento.Recuo)) {
            // The page being left is framed at its own end y.
            if (pagina)
                Moldura(pagina, documento, y);
            pagina = NovaPagina(pdf.get(), documento);
            y = documento.Recuo;
        }
        desenho.DesenhaTabela(pagina, bloco, documento.Recuo, y);
        y += altura;
        // Drawing stops after the first library error.
        if (estado.Falhou)
            break;
    }
    // A document without blocks still gets one framed page.
    if (!pagina)
        pagina = NovaPagina(pdf.get(), documento);
    Moldura(pagina, documento, y);
    if (estado.Falhou)
        return Falha(ECodigoResultado::Arquivo, estado.Mensagem(), estado.Mensagem());
    // Created for the station's user alone; the writer then keeps the file's mode.
    if (!GravaArquivoPrivado(arquivo, "") || HPDF_SaveToFile(pdf.get(), arquivo.c_str()) != HPDF_OK) {
        std::error_code ec;
        // The error_code form keeps a file that was never created from raising an error while the
        // partial file is removed.
        std::filesystem::remove(arquivo, ec);
        return Falha(ECodigoResultado::Arquivo, "não foi possível gravar " + arquivo + " (" + estado.Mensagem() + ")",
                     estado.Mensagem());
    }
    return Sucesso();
}
