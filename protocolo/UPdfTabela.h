#pragma once
// A small table engine over libharu: a document is a stack of tables ("blocks") of fixed column widths whose
// cells hold one line of text, a nested table or an image; the blocks flow top to bottom onto A4 pages. A text
// wider than its cell shows its start, cut at the cell's edge.
// Sizes are PDF points, measured from the top left corner. Texts are UTF-8 and are written with the standard
// fonts in WinAnsi encoding.
#include <memory>
#include <string>
#include <vector>

#include "foundation/UResultado.h"

// A standard font by its PostScript name ("Helvetica", "Times-Bold", ...) and size.
struct FontePdf {
    std::string Nome = "Helvetica";
    double Tamanho = 10;
};

// Padrao leaves the side to the neighbouring cell and then to the table's rule.
enum class LadoPdf { Padrao, Nenhum, Fino };
enum class AlinhamentoPdf { Esquerda, Centro };

struct MargensPdf {
    double Esquerda = 0;
    double Topo = 0;
    double Direita = 0;
    double Base = 0;
};

// 8-bit RGB pixels, rows top to bottom without padding.
struct ImagemPdf {
    int Largura = 0;
    int Altura = 0;
    std::vector<unsigned char> Rgb;
};

struct TabelaPdf;

struct CelulaPdf {
    std::string Texto;
    FontePdf Fonte;
    AlinhamentoPdf Alinhamento = AlinhamentoPdf::Esquerda;
    MargensPdf Margens;
    LadoPdf Esquerda = LadoPdf::Padrao;
    LadoPdf Topo = LadoPdf::Padrao;
    LadoPdf Direita = LadoPdf::Padrao;
    LadoPdf Base = LadoPdf::Padrao;
    // A nested table or an image, placed at (DeslocX, DeslocY) from the cell's content corner.
    std::shared_ptr<const TabelaPdf> Tabela;
    std::shared_ptr<const ImagemPdf> Imagem;
    double ImagemLargura = 0;
    double ImagemAltura = 0;
    double DeslocX = 0;
    double DeslocY = 0;
};

struct TabelaPdf {
    TabelaPdf() = default;
    explicit TabelaPdf(std::vector<double> larguras, bool grade = true) : Larguras(std::move(larguras)), Grade(grade) {}

    std::vector<double> Larguras;
    // Hairline grid (outer edges and separators) where no cell decides a side; false draws no lines.
    bool Grade = true;
    // Above 0: every row is this tall whatever its cells hold (their text is cut at the row's bottom).
    double AlturaLinha = 0;
    // A block that opens a new page even when it would fit in the rest of the current one.
    bool NovaPagina = false;
    std::vector<std::vector<CelulaPdf>> Linhas;

    // Appends a row of one empty cell per column.
    std::vector<CelulaPdf>& NovaLinha();
    double Largura() const;
};

struct DocumentoPdf {
    double LarguraPagina = 595;
    double AlturaPagina = 841;
    // Space kept free on each side of the blocks.
    double Recuo = 18;
    std::vector<TabelaPdf> Blocos;
};

// The height the table takes on a page.
double AlturaTabelaPdf(const TabelaPdf& tabela);

// Lays the blocks out (a block that does not fit in the rest of a page, or asks for a new page, moves whole to the
// next one) and writes the file, replacing one of that name. Each page is framed by 1-point lines on its outer
// edges and across the page Recuo below its last block. Arquivo with the reason otherwise; a partly written file
// is removed.
rResultado GravaDocumentoPdf(const DocumentoPdf& documento, const std::string& arquivo);
