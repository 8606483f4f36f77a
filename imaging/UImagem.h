#pragma once
// Page images of the station: load, save, rotate, page counts, the viewer's
// image list and the thumbnail list. Nothing here needs a widget.

#include "foundation/UResultado.h"

#include <QImage>
#include <QRect>
#include <QSize>

#include <string>
#include <vector>

// Codes kept from the station's settings (FormatoImagem).
enum class EFormatoImagem { JPEG = 10, TIFF = 3 };

enum class EModoGravacao { Novo = 0, Acrescenta = 1 };

// Paint-size modes of the page view.
enum class EModoPintura { Normal = 0, Ajustado = 3 };

enum class EErroImagem {
    Nenhum,
    ArquivoInexistente,
    FormatoDesconhecido,
    PaginaInexistente,
    FalhaLeitura,
    FalhaGravacao,
    SemImagem,
    ParametroInvalido,
};

// Arquivo for a file that is missing or cannot be read or written, Falha for anything else; the image error in
// Subcodigo.
rResultado ResultadoImagem(EErroImagem erro, std::string mensagem);
// The image error a result carries: Nenhum for a success.
EErroImagem ErroImagem(const rResultado& resultado);

// Kit quality factor (2 best .. 255 smallest file) to JPEG quality 1..100.
int QualidadeJpeg(int fatorQualidade);

// 1: black and white, 8: grey, anything else: 24-bit colour.
QImage ConverteBits(const QImage& imagem, int bitsPorPixel);

// Page n (from 1) of a TIFF, or the image of a single-image file whatever n is.
// The format is taken from the file's content, not its name: page files end in ".001".
rResultado CarregaImagem(const std::string& arquivo, int bitsPorPixel, int pagina, QImage& saida);

// Number of pages: the directories of a TIFF, 1 for other readable images.
rResultado ContaPaginas(const std::string& arquivo, int& paginas);

// Decodes every page of the file to its end: a TIFF strip or tile that cannot be read whole, a JPEG cut short or
// with damaged data, any other image that does not read, fails (FalhaLeitura, or FormatoDesconhecido for no image
// at all). What passes shows as it was written.
rResultado VerificaImagem(const std::string& arquivo);

// TIFF pages are CCITT G4 at 1 bit, LZW otherwise. Novo replaces the file only once the
// new one is complete; Acrescenta adds a TIFF page (a missing file is created) and refuses
// to touch an existing JPEG, which holds one image only.
rResultado GravaImagem(const QImage& imagem, const std::string& arquivo, EFormatoImagem formato, int bitsPorPixel,
                       int fatorQualidade, EModoGravacao modo);

// Angle in hundredths of a degree, positive clockwise, taken modulo a whole turn
// (45000 is a quarter turn clockwise). With redimensiona the result holds the whole
// turned image; without it keeps the original size. Uncovered area takes preenchimento.
QImage RotacionaImagem(const QImage& imagem, int centesimosDeGrau, bool redimensiona, QRgb preenchimento);

// Where an image of tamanho is painted in an area: at its own size from the top left, or
// fitted inside the area keeping its proportions and centred.
QRect RetanguloPintura(QSize tamanho, QSize area, EModoPintura modo);

// Viewer contents: one current image and the list that fills while pages arrive.
class TImagem {
  public:
    // Empties the current image and the list.
    void Limpa();
    bool TemImagem() const { return !atual_.isNull(); }
    const QImage& Imagem() const { return atual_; }
    void DefineImagem(const QImage& imagem) { atual_ = imagem; }

    // A failed load leaves the viewer without an image.
    rResultado Carrega(const std::string& arquivo, int bitsPorPixel, int pagina);
    rResultado Salva(const std::string& arquivo, EFormatoImagem formato, int bitsPorPixel, int fatorQualidade,
                     EModoGravacao modo) const;
    void Rotaciona(int centesimosDeGrau, bool redimensiona, QRgb preenchimento);

    int QuantidadeLista() const { return static_cast<int>(lista_.size()); }
    const QImage& ItemLista(int i) const { return lista_.at(static_cast<size_t>(i)); }
    // Makes item i the current image; false when there is no such item.
    bool SelecionaItem(int i);
    void InsereNoFim(const QImage& imagem) { lista_.push_back(imagem); }

  private:
    QImage atual_;
    std::vector<QImage> lista_;
};

// Thumbnails of page files, in the order they were added.
class TListaMiniaturas {
  public:
    explicit TListaMiniaturas(QSize tamanhoMaximo = QSize(96, 128)) : maximo_(tamanhoMaximo) {}
    rResultado Adiciona(const std::string& arquivo, int bitsPorPixel);
    // Keeps the place of a file that is no readable image: an empty thumbnail.
    void AdicionaSemImagem(const std::string& arquivo) { itens_.push_back({arquivo, QImage()}); }
    int Quantidade() const { return static_cast<int>(itens_.size()); }
    // False when there is no item i.
    bool Remove(int i);
    const QImage& Miniatura(int i) const { return itens_.at(static_cast<size_t>(i)).Miniatura; }
    const std::string& Arquivo(int i) const { return itens_.at(static_cast<size_t>(i)).Arquivo; }
    QSize TamanhoMaximo() const { return maximo_; }

  private:
    struct rItem {
        std::string Arquivo;
        QImage Miniatura;
    };
    QSize maximo_;
    std::vector<rItem> itens_;
};
