/*
 * Loads, checks, writes and rotates scanned pages and photos. TIFF goes through libtiff working on
 * an in-memory copy of the file. JPEG is written and checked through libjpeg. Every other format
 * is read by Qt's image readers. Failures come back as rResultado carrying an EErroImagem subcode.
 * Each file is written through TArquivoSaida, which replaces an existing file only with complete
 * content and removes a new file whose writing failed. TImagem keeps a current image, and
 * TListaMiniaturas keeps scaled first pages of files.
 */
#include "imaging/UImagem.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QSaveFile>
#include <QTransform>

#include <cstdio> // before jpeglib.h, which names FILE

#include <jerror.h>
#include <jpeglib.h>
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// File names are taken as UTF-8.
QString ParaQString(const std::string& texto) {
    return QString::fromUtf8(texto.data(), static_cast<qsizetype>(texto.size()));
}

// Shadows the global Falha inside this namespace, so each failure here carries an EErroImagem
// subcode; ResultadoImagem reaches the global one with ::Falha.
rResultado Falha(EErroImagem codigo, std::string mensagem) {
    return ResultadoImagem(codigo, std::move(mensagem));
}

// The whole file; FalhaLeitura when it cannot be read.
rResultado LeArquivo(const std::string& arquivo, std::vector<char>& dados) {
    QFile f(ParaQString(arquivo));
    QByteArray bytes;
    if (f.open(QIODevice::ReadOnly))
        bytes = f.readAll();
    // isOpen is false when open failed; the error check also catches a failure during readAll.
    if (!f.isOpen() || f.error() != QFileDevice::NoError)
        return Falha(EErroImagem::FalhaLeitura, "Falha ao ler " + arquivo + ": " + f.errorString().toStdString());
    dados.assign(bytes.begin(), bytes.end());
    return {};
}

// The whole file: ArquivoInexistente or FalhaLeitura when it cannot be had.
rResultado LeImagem(const std::string& arquivo, std::vector<char>& dados) {
    if (!QFile::exists(ParaQString(arquivo)))
        return Falha(EErroImagem::ArquivoInexistente, "Arquivo não encontrado: " + arquivo);
    return LeArquivo(arquivo, dados);
}

// An image of a format other than TIFF, through Qt's readers.
rResultado LeComQt(const std::vector<char>& dados, const std::string& arquivo, QImage& img) {
    QByteArray bytes(dados.data(), static_cast<qsizetype>(dados.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader leitor(&buffer);
    // An empty format means no Qt reader recognises the bytes (FormatoDesconhecido), as distinct
    // from a recognised file that fails to decode (FalhaLeitura).
    if (leitor.format().isEmpty())
        return Falha(EErroImagem::FormatoDesconhecido, "Arquivo de imagem inválido: " + arquivo);
    if (!leitor.read(&img))
        return Falha(EErroImagem::FalhaLeitura, "Falha ao ler " + arquivo + ": " + leitor.errorString().toStdString());
    return {};
}

// "II" marks little-endian and "MM" big-endian, followed by the version 42 (classic TIFF) or 43
// (BigTIFF) in that byte order.
bool EhTiff(const std::vector<char>& d) {
    if (d.size() < 4)
        return false;
    const bool ii = d[0] == 'I' && d[1] == 'I' && (d[2] == 42 || d[2] == 43) && d[3] == 0;
    const bool mm = d[0] == 'M' && d[1] == 'M' && d[2] == 0 && (d[3] == 42 || d[3] == 43);
    return ii || mm;
}

// libtiff works on a memory copy of the file, so that a page is appended or a file
// replaced only when the whole new content is ready.
struct rTiffMemoria {
    std::vector<char> Dados;
    // Current read/write offset into Dados, moved by the callbacks below.
    toff_t Posicao = 0;
    // Last error libtiff reported for this file, filled in by TiffGuardaErro.
    std::string Erro;
};

// Reads stop at the end of Dados. For example, with 100 bytes, Posicao 90 and n 20, only 10 bytes
// are copied; at or past the end the result is 0.
tmsize_t TiffLe(thandle_t h, void* buf, tmsize_t n) {
    auto* m = static_cast<rTiffMemoria*>(h);
    if (n <= 0 || m->Posicao >= m->Dados.size())
        return 0;
    const auto cont = std::min<toff_t>(static_cast<toff_t>(n), m->Dados.size() - m->Posicao);
    std::memcpy(buf, m->Dados.data() + m->Posicao, cont);
    m->Posicao += cont;
    return static_cast<tmsize_t>(cont);
}

// Writing past the end grows Dados; resize fills any gap left by an earlier seek with zeros.
tmsize_t TiffEscreve(thandle_t h, void* buf, tmsize_t n) {
    auto* m = static_cast<rTiffMemoria*>(h);
    if (n <= 0)
        return 0;
    const toff_t fim = m->Posicao + static_cast<toff_t>(n);
    if (fim > m->Dados.size())
        m->Dados.resize(fim);
    std::memcpy(m->Dados.data() + m->Posicao, buf, static_cast<size_t>(n));
    m->Posicao = fim;
    return n;
}

// A target below zero returns (toff_t)-1 and leaves Posicao unchanged. A target past the end is
// allowed, and the next write fills the gap.
toff_t TiffPosiciona(thandle_t h, toff_t deslocamento, int origem) {
    auto* m = static_cast<rTiffMemoria*>(h);
    const auto d = static_cast<int64_t>(deslocamento);
    int64_t nova = d;
    if (origem == SEEK_CUR)
        nova = static_cast<int64_t>(m->Posicao) + d;
    else if (origem == SEEK_END)
        nova = static_cast<int64_t>(m->Dados.size()) + d;
    if (nova < 0)
        return static_cast<toff_t>(-1);
    m->Posicao = static_cast<toff_t>(nova);
    return m->Posicao;
}

// Nothing to release: the bytes belong to the rTiffMemoria of the caller.
int TiffFecha(thandle_t) {
    return 0;
}
toff_t TiffTamanho(thandle_t h) {
    return static_cast<rTiffMemoria*>(h)->Dados.size();
}
// Returning 0 tells libtiff there is no mapping, so every read goes through TiffLe.
int TiffMapeia(thandle_t, void**, toff_t*) {
    return 0;
}
void TiffDesmapeia(thandle_t, void*, toff_t) {}

// Keeps only the latest error, cut to 511 characters and prefixed with the module name when there
// is one.
int TiffGuardaErro(TIFF*, void* dados, const char* modulo, const char* fmt, va_list ap) {
    char texto[512];
    std::vsnprintf(texto, sizeof texto, fmt, ap);
    auto* m = static_cast<rTiffMemoria*>(dados);
    m->Erro = std::string(modulo ? modulo : "") + (modulo ? ": " : "") + texto;
    return 1;
}

int TiffIgnoraAviso(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

struct FechaTiff {
    void operator()(TIFF* t) const { TIFFClose(t); }
};
using TiffPtr = std::unique_ptr<TIFF, FechaTiff>;

// The error handler is bound to m, so messages of this file land in m.Erro; m must outlive the
// returned TIFF. The callers pass "rm" (read, no mapping), "w" or "a".
TiffPtr AbreTiff(rTiffMemoria& m, const char* modo) {
    TIFFOpenOptions* opcoes = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(opcoes, TiffGuardaErro, &m);
    TIFFOpenOptionsSetWarningHandlerExtR(opcoes, TiffIgnoraAviso, nullptr);
    TIFF* t = TIFFClientOpenExt("memoria", modo, &m, TiffLe, TiffEscreve, TiffPosiciona, TiffFecha, TiffTamanho,
                                TiffMapeia, TiffDesmapeia, opcoes);
    TIFFOpenOptionsFree(opcoes);
    return TiffPtr(t);
}

constexpr double kPolegadasPorMetro = 39.3700787;

// Without a resolution unit the tag defaults to inch. Centimetres are scaled by 100, and any other
// unit is taken as inches. For example, 300 dpi gives lround(11811.02) = 11811 dots per metre.
void LeResolucao(TIFF* t, QImage& img) {
    float x = 0, y = 0;
    uint16_t unidade = RESUNIT_INCH;
    TIFFGetFieldDefaulted(t, TIFFTAG_RESOLUTIONUNIT, &unidade);
    if (!TIFFGetField(t, TIFFTAG_XRESOLUTION, &x) || !TIFFGetField(t, TIFFTAG_YRESOLUTION, &y) || x <= 0 || y <= 0)
        return;
    const double fator = unidade == RESUNIT_CENTIMETER ? 100.0 : kPolegadasPorMetro;
    img.setDotsPerMeterX(static_cast<int>(std::lround(x * fator)));
    img.setDotsPerMeterY(static_cast<int>(std::lround(y * fator)));
}

rResultado CarregaTiff(std::vector<char> dados, const std::string& arquivo, int pagina, QImage& saida) {
    rTiffMemoria m;
    m.Dados = std::move(dados);
    TiffPtr t = AbreTiff(m, "rm");
    if (!t)
        return Falha(EErroImagem::FalhaLeitura, "Falha ao ler " + arquivo + ": " + m.Erro);
    // pagina counts from 1, libtiff directories from 0.
    if (!TIFFSetDirectory(t.get(), static_cast<tdir_t>(pagina - 1)))
        return Falha(EErroImagem::PaginaInexistente, "Página " + std::to_string(pagina) + " não existe em " + arquivo);
    uint32_t w = 0, h = 0;
    TIFFGetField(t.get(), TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(t.get(), TIFFTAG_IMAGELENGTH, &h);
    // Far above any scanned page; keeps a damaged header from asking for gigabytes.
    constexpr uint64_t kMaximoPixels = 400'000'000;
    // The product is taken in 64 bits so that it cannot wrap. For example, 20000 x 20000 is
    // exactly the limit and passes, while 20001 x 20000 fails.
    if (w == 0 || h == 0 || uint64_t{w} * h > kMaximoPixels)
        return Falha(EErroImagem::FalhaLeitura, "Dimensões inválidas da imagem em " + arquivo);
    std::vector<uint32_t> raster(size_t{w} * h);
    // libtiff turns any photometric and bit depth into 8-bit RGBA with the first row at the top;
    // the alpha byte is dropped below.
    if (!TIFFReadRGBAImageOriented(t.get(), w, h, raster.data(), ORIENTATION_TOPLEFT, 0))
        return Falha(EErroImagem::FalhaLeitura, "Falha ao ler " + arquivo + ": " + m.Erro);
    QImage img(static_cast<int>(w), static_cast<int>(h), QImage::Format_RGB888);
    for (uint32_t y = 0; y < h; ++y) {
        uchar* linha = img.scanLine(static_cast<int>(y));
        const uint32_t* origem = raster.data() + size_t{y} * w;
        for (uint32_t x = 0; x < w; ++x) {
            linha[3 * x] = static_cast<uchar>(TIFFGetR(origem[x]));
            linha[3 * x + 1] = static_cast<uchar>(TIFFGetG(origem[x]));
            linha[3 * x + 2] = static_cast<uchar>(TIFFGetB(origem[x]));
        }
    }
    LeResolucao(t.get(), img);
    saida = img;
    return {};
}

// Rows of a 1-bit image with 1 for black, as CCITT readers expect with min-is-white.
std::vector<uchar> LinhasPretoBranco(const QImage& mono) {
    const int bytesLinha = (mono.width() + 7) / 8;
    // When palette entry 1 is darker than entry 0, the bits already mean black and are copied;
    // otherwise they are inverted. A mono image with fewer than two colours is taken as 1 for
    // dark.
    const bool umEhEscuro = mono.colorCount() < 2 || qGray(mono.color(1)) < qGray(mono.color(0));
    std::vector<uchar> saida(static_cast<size_t>(bytesLinha) * static_cast<size_t>(mono.height()));
    for (int y = 0; y < mono.height(); ++y) {
        const uchar* origem = mono.constScanLine(y);
        uchar* destino = saida.data() + static_cast<size_t>(y) * static_cast<size_t>(bytesLinha);
        for (int i = 0; i < bytesLinha; ++i)
            destino[i] = umEhEscuro ? origem[i] : static_cast<uchar>(~origem[i]);
    }
    return saida;
}

// Writes img as one new page and closes its directory. img must already be in the layout the
// writer expects: Format_Mono for 1 bit, Format_Grayscale8 for 8, and RGB888 for any other value,
// as ConverteBits gives. Dots per metre are turned back into dots per inch.
bool EscrevePaginaTiff(TIFF* t, const QImage& img, int bitsPorPixel) {
    const auto w = static_cast<uint32_t>(img.width());
    const auto h = static_cast<uint32_t>(img.height());
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(t, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(t, TIFFTAG_XRESOLUTION, static_cast<float>(img.dotsPerMeterX() / kPolegadasPorMetro));
    TIFFSetField(t, TIFFTAG_YRESOLUTION, static_cast<float>(img.dotsPerMeterY() / kPolegadasPorMetro));
    if (bitsPorPixel == 1) {
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        TIFFSetField(t, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
        // A 1-bit page is one CCITT Group 4 strip covering the whole height.
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, h);
        std::vector<uchar> linhas = LinhasPretoBranco(img);
        // Only the packed bytes of each row are taken; LinhasPretoBranco has already dropped Qt's
        // row padding.
        const size_t bytesLinha = (w + 7) / 8;
        for (uint32_t y = 0; y < h; ++y)
            if (TIFFWriteScanline(t, linhas.data() + y * bytesLinha, y, 0) < 0)
                return false;
        return TIFFWriteDirectory(t) == 1;
    }
    // Any bitsPorPixel other than 1 or 8 is written as 8-bit RGB, LZW-compressed.
    const bool cor = bitsPorPixel != 8;
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, cor ? 3 : 1);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, cor ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0));
    std::vector<uchar> linha(static_cast<size_t>(img.bytesPerLine()));
    for (uint32_t y = 0; y < h; ++y) {
        // libtiff may encode in place, so each row goes through a copy.
        std::memcpy(linha.data(), img.constScanLine(static_cast<int>(y)), linha.size());
        if (TIFFWriteScanline(t, linha.data(), y, 0) < 0)
            return false;
    }
    return TIFFWriteDirectory(t) == 1;
}

// An existing file is replaced only by a complete new one; a new file is written in
// place and removed again when writing fails.
class TArquivoSaida {
  public:
    explicit TArquivoSaida(const std::string& arquivo) : nome_(arquivo) {
        const QString q = ParaQString(arquivo);
        if (QFile::exists(q))
            dispositivo_ = std::make_unique<QSaveFile>(q);
        else
            dispositivo_ = std::make_unique<QFile>(q);
    }
    // Dropping the object after a successful Abre without a successful Confirma discards what was
    // written.
    ~TArquivoSaida() {
        if (aberto_ && !confirmado_)
            Descarta();
    }

    QIODevice* Dispositivo() { return dispositivo_.get(); }

    rResultado Abre() {
        auto* novo = dynamic_cast<QFile*>(dispositivo_.get());
        // aberto_ stays false when open fails, so the destructor never removes a file this object
        // did not create.
        aberto_ = dispositivo_->open(novo ? QIODevice::WriteOnly | QIODevice::NewOnly : QIODevice::WriteOnly);
        return aberto_ ? rResultado{} : Erro();
    }

    rResultado Confirma() {
        bool ok = true;
        if (auto* salvo = dynamic_cast<QSaveFile*>(dispositivo_.get())) {
            ok = salvo->commit();
        } else {
            auto* f = static_cast<QFile*>(dispositivo_.get());
            // Flush and close are checked separately; a failing close still leaves confirmado_
            // false, and the destructor then removes the new file.
            ok = f->flush() && f->error() == QFileDevice::NoError;
            f->close();
            ok = ok && f->error() == QFileDevice::NoError;
        }
        confirmado_ = ok;
        return ok ? rResultado{} : Erro();
    }

    // Uses the device's own error text, so it describes the step that failed last.
    rResultado Erro() const {
        return Falha(EErroImagem::FalhaGravacao,
                     "Falha ao gravar " + nome_ + ": " + dispositivo_->errorString().toStdString());
    }

  private:
    void Descarta() {
        if (auto* salvo = dynamic_cast<QSaveFile*>(dispositivo_.get())) {
            salvo->cancelWriting();
            return;
        }
        auto* f = static_cast<QFile*>(dispositivo_.get());
        f->close();
        f->remove();
    }

    std::string nome_;
    std::unique_ptr<QFileDevice> dispositivo_;
    bool aberto_ = false;
    bool confirmado_ = false;
};

// Writes the whole block in a single call. A short write returns without Confirma, and the
// destructor discards the file.
rResultado GravaBytes(const std::string& arquivo, const char* dados, qint64 tamanho) {
    TArquivoSaida saida(arquivo);
    rResultado r = saida.Abre();
    if (!r.Ok())
        return r;
    if (saida.Dispositivo()->write(dados, tamanho) != tamanho)
        return saida.Erro();
    return saida.Confirma();
}

// With Acrescenta and an existing non-empty TIFF, the whole file is read and libtiff appends a
// directory in memory. An existing empty file is treated as new, and a non-TIFF file is refused.
// Any other mode starts from an empty buffer. In every case the finished bytes then replace the
// file through GravaBytes.
rResultado GravaTiff(const QImage& img, const std::string& arquivo, int bitsPorPixel, EModoGravacao modo) {
    rTiffMemoria m;
    const char* modoTiff = "w";
    if (modo == EModoGravacao::Acrescenta && QFile::exists(ParaQString(arquivo))) {
        if (rResultado r = LeArquivo(arquivo, m.Dados); !r.Ok())
            return r;
        if (!m.Dados.empty() && !EhTiff(m.Dados))
            return Falha(EErroImagem::FormatoDesconhecido, "O arquivo " + arquivo + " não é TIFF");
        if (!m.Dados.empty())
            modoTiff = "a";
    }
    TiffPtr t = AbreTiff(m, modoTiff);
    if (!t)
        return Falha(EErroImagem::FalhaGravacao, "Falha ao gravar " + arquivo + ": " + m.Erro);
    if (!EscrevePaginaTiff(t.get(), img, bitsPorPixel))
        return Falha(EErroImagem::FalhaGravacao, "Falha ao gravar " + arquivo + ": " + m.Erro);
    // Closing makes libtiff write out what it still holds, and errors raised while closing land in
    // m.Erro, so m.Erro is checked only after the reset.
    t.reset();
    if (!m.Erro.empty())
        return Falha(EErroImagem::FalhaGravacao, "Falha ao gravar " + arquivo + ": " + m.Erro);
    return GravaBytes(arquivo, m.Dados.data(), static_cast<qint64>(m.Dados.size()));
}

// libjpeg ends a failed compression by calling error_exit, which must not return: it jumps back to the
// routine that started the compression.
struct rErroJpeg {
    jpeg_error_mgr Padrao{};
    std::jmp_buf Retorno{};
    char Mensagem[JMSG_LENGTH_MAX] = {};
};

// Formats the message before jumping, since libjpeg's state is destroyed right after setjmp
// returns.
void SaiJpeg(j_common_ptr c) {
    auto* erro = reinterpret_cast<rErroJpeg*>(c->err);
    erro->Padrao.format_message(c, erro->Mensagem);
    std::longjmp(erro->Retorno, 1);
}

// The compressed bytes, grown in memory and written to the file at once.
struct rSaidaJpeg {
    jpeg_destination_mgr Gerente{};
    JOCTET* Dados = nullptr;
    size_t Capacidade = 0;
    ~rSaidaJpeg() { std::free(Dados); }
};

rSaidaJpeg& SaidaDe(j_compress_ptr c) {
    return *static_cast<rSaidaJpeg*>(c->client_data);
}

// The whole buffer is offered at the start of the compression.
void SaidaInicia(j_compress_ptr c) {
    rSaidaJpeg& s = SaidaDe(c);
    s.Gerente.next_output_byte = s.Dados;
    s.Gerente.free_in_buffer = s.Capacidade;
}

// Called when the whole buffer is full.
boolean SaidaCheia(j_compress_ptr c) {
    rSaidaJpeg& s = SaidaDe(c);
    const size_t usados = s.Capacidade;
    auto* maior = static_cast<JOCTET*>(std::realloc(s.Dados, usados * 2));
    if (!maior) {
        c->err->msg_code = JERR_OUT_OF_MEMORY;
        c->err->error_exit(reinterpret_cast<j_common_ptr>(c));
    }
    s.Dados = maior;
    s.Capacidade = usados * 2;
    s.Gerente.next_output_byte = s.Dados + usados;
    s.Gerente.free_in_buffer = s.Capacidade - usados;
    return TRUE;
}

// Nothing to finish: the caller reads the size from free_in_buffer.
void SaidaTermina(j_compress_ptr) {}

// What one compression needs, prepared outside it: the routine below is left by longjmp on an error, so its
// frame holds no object with a destructor.
struct rEntradaJpeg {
    int Largura = 0;
    int Altura = 0;
    bool Cinza = false;
    int Qualidade = 75;
    UINT16 DensidadeX = 0;
    UINT16 DensidadeY = 0;
    // Row pointers into an image that stays alive for the whole compression; Comentarios and
    // PerfilIcc are dereferenced and must not be null.
    JSAMPARRAY Linhas = nullptr;
    const std::vector<QByteArray>* Comentarios = nullptr;
    const QByteArray* PerfilIcc = nullptr;
};

bool ComprimeJpeg(const rEntradaJpeg& e, rSaidaJpeg& saida, rErroJpeg& erro) {
    jpeg_compress_struct c{};
    c.err = jpeg_std_error(&erro.Padrao);
    erro.Padrao.error_exit = SaiJpeg;
    // setjmp comes before the first libjpeg call that can fail, so every error lands here and the
    // struct is destroyed before returning false.
    if (setjmp(erro.Retorno)) {
        jpeg_destroy_compress(&c);
        return false;
    }
    jpeg_create_compress(&c);
    c.client_data = &saida;
    saida.Gerente.init_destination = SaidaInicia;
    saida.Gerente.empty_output_buffer = SaidaCheia;
    saida.Gerente.term_destination = SaidaTermina;
    c.dest = &saida.Gerente;
    c.image_width = static_cast<JDIMENSION>(e.Largura);
    c.image_height = static_cast<JDIMENSION>(e.Altura);
    c.input_components = e.Cinza ? 1 : 3;
    c.in_color_space = e.Cinza ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&c);
    c.density_unit = 1; // dots per inch
    c.X_density = e.DensidadeX;
    c.Y_density = e.DensidadeY;
    // TRUE keeps every quantisation value within baseline JPEG.
    jpeg_set_quality(&c, e.Qualidade, TRUE);
    jpeg_start_compress(&c, TRUE);
    // Markers must be written after jpeg_start_compress and before the first scanline.
    for (const QByteArray& comentario : *e.Comentarios)
        jpeg_write_marker(&c, JPEG_COM, reinterpret_cast<const JOCTET*>(comentario.constData()),
                          static_cast<unsigned>(comentario.size()));
    if (!e.PerfilIcc->isEmpty())
        jpeg_write_icc_profile(&c, reinterpret_cast<const JOCTET*>(e.PerfilIcc->constData()),
                               static_cast<unsigned>(e.PerfilIcc->size()));
    // Each call may take fewer rows than offered, so the loop resumes at next_scanline.
    while (c.next_scanline < c.image_height)
        jpeg_write_scanlines(&c, e.Linhas + c.next_scanline, c.image_height - c.next_scanline);
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    return true;
}

// Dots per metre times 0.0254 gives dots per inch, rounded and clamped to the 16 bits a JFIF
// density holds. For example, 11811 gives 300.
UINT16 Densidade(int pontosPorMetro) {
    return static_cast<UINT16>(std::clamp<long>(std::lround(pontosPorMetro * 0.0254), 0, 65535));
}

// Compressed straight from the image's own lines: no copy of a line, no image plugin to load.
rResultado GravaJpeg(const QImage& img, const std::string& arquivo, int fatorQualidade, EModoGravacao modo) {
    // Acrescenta on a file that does not exist yet simply writes a new one.
    if (modo == EModoGravacao::Acrescenta && QFile::exists(ParaQString(arquivo)))
        return Falha(EErroImagem::ParametroInvalido, "Um arquivo JPEG guarda uma só página: " + arquivo);
    // JPEG has no 1-bit form: black and white pages go out as grey.
    const bool cinza = img.depth() == 1 || img.format() == QImage::Format_Grayscale8;
    const QImage::Format formato = cinza ? QImage::Format_Grayscale8 : QImage::Format_RGB888;
    const QImage fonte = img.format() == formato ? img : img.convertToFormat(formato);
    std::vector<JSAMPROW> linhas(static_cast<size_t>(fonte.height()));
    for (int y = 0; y < fonte.height(); ++y)
        linhas[static_cast<size_t>(y)] = const_cast<JSAMPROW>(fonte.constScanLine(y));
    std::vector<QByteArray> comentarios;
    for (const QString& chave : fonte.textKeys()) {
        QByteArray comentario = chave.toUtf8() + ": " + fonte.text(chave).toUtf8();
        // Keeps each comment within the 16-bit length of a JPEG marker.
        comentario.truncate(65530);
        comentarios.push_back(comentario);
    }
    // Grey output carries no colour profile.
    const QByteArray perfil = cinza ? QByteArray() : fonte.colorSpace().iccProfile();
    rEntradaJpeg entrada{fonte.width(),
                         fonte.height(),
                         cinza,
                         QualidadeJpeg(fatorQualidade),
                         Densidade(fonte.dotsPerMeterX()),
                         Densidade(fonte.dotsPerMeterY()),
                         linhas.data(),
                         &comentarios,
                         &perfil};
    rSaidaJpeg saida;
    // A page compresses to far less than its pixels; the buffer doubles when it does not.
    saida.Capacidade = static_cast<size_t>(fonte.sizeInBytes()) / 4 + 4096;
    saida.Dados = static_cast<JOCTET*>(std::malloc(saida.Capacidade));
    if (!saida.Dados)
        return Falha(EErroImagem::FalhaGravacao, "Falha ao gravar " + arquivo + ": memória insuficiente");
    rErroJpeg erro;
    if (!ComprimeJpeg(entrada, saida, erro))
        return Falha(EErroImagem::FalhaGravacao, "Falha ao gravar " + arquivo + ": " + erro.Mensagem);
    // The bytes written are the capacity minus what is still free.
    const size_t tamanho = saida.Capacidade - saida.Gerente.free_in_buffer;
    return GravaBytes(arquivo, reinterpret_cast<const char*>(saida.Dados), static_cast<qint64>(tamanho));
}

// Every strip or tile of every page read whole: a file cut short or damaged fails here, where the viewer's
// colour conversion would paint the missing part grey.
rResultado VerificaTiff(std::vector<char> dados, const std::string& arquivo) {
    rTiffMemoria m;
    m.Dados = std::move(dados);
    TiffPtr t = AbreTiff(m, "rm");
    if (!t)
        return Falha(EErroImagem::FalhaLeitura, "Falha ao ler " + arquivo + ": " + m.Erro);
    int pagina = 0;
    do {
        ++pagina;
        const bool ladrilhos = TIFFIsTiled(t.get()) != 0;
        const uint32_t partes = ladrilhos ? TIFFNumberOfTiles(t.get()) : TIFFNumberOfStrips(t.get());
        const tmsize_t tamanho = ladrilhos ? TIFFTileSize(t.get()) : TIFFStripSize(t.get());
        // Far above any scanned page's strip; keeps a damaged header from asking for gigabytes.
        if (partes == 0 || tamanho <= 0 || tamanho > tmsize_t{512} * 1024 * 1024)
            return Falha(EErroImagem::FalhaLeitura, "Página " + std::to_string(pagina) + " inválida em " + arquivo);
        // One buffer of a single part's size is reused for every strip or tile of the page.
        std::vector<char> buffer(static_cast<size_t>(tamanho));
        for (uint32_t i = 0; i < partes; ++i) {
            const tmsize_t lidos = ladrilhos ? TIFFReadEncodedTile(t.get(), i, buffer.data(), tamanho)
                                             : TIFFReadEncodedStrip(t.get(), i, buffer.data(), tamanho);
            if (lidos < 0)
                return Falha(EErroImagem::FalhaLeitura,
                             "Falha ao ler a página " + std::to_string(pagina) + " de " + arquivo + ": " + m.Erro);
        }
    } while (TIFFReadDirectory(t.get()));
    if (!m.Erro.empty())
        return Falha(EErroImagem::FalhaLeitura, "Falha ao ler " + arquivo + ": " + m.Erro);
    return {};
}

// libjpeg's warnings that mean the compressed data is cut short or damaged; it would go on and paint grey.
bool AvisoDeDadosDanificados(int codigo) {
    switch (codigo) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
    case JWRN_BOGUS_PROGRESSION:
    case JWRN_EXTRANEOUS_DATA:
    case JWRN_TOO_MUCH_DATA:
        return true;
    default:
        return false;
    }
}

// Erro comes first so that libjpeg's err pointer can be cast back to this struct. Danificado turns
// true at the first warning about damaged data.
struct rVerificacaoJpeg {
    rErroJpeg Erro;
    bool Danificado = false;
};

// A negative level marks a warning; trace messages are ignored. Only the first damaging warning's
// text is kept.
void AvisoJpeg(j_common_ptr c, int nivel) {
    auto* verificacao = reinterpret_cast<rVerificacaoJpeg*>(c->err);
    if (nivel < 0 && AvisoDeDadosDanificados(c->err->msg_code) && !verificacao->Danificado) {
        verificacao->Danificado = true;
        c->err->format_message(c, verificacao->Erro.Mensagem);
    }
}

// Reads every scan's coefficients to the end of the image, without the colour work of a full decode. Left by
// longjmp on an error, so its frame holds no object with a destructor.
bool LeCoeficientesJpeg(const std::vector<char>& dados, rVerificacaoJpeg& verificacao) {
    jpeg_decompress_struct d{};
    d.err = jpeg_std_error(&verificacao.Erro.Padrao);
    verificacao.Erro.Padrao.error_exit = SaiJpeg;
    verificacao.Erro.Padrao.emit_message = AvisoJpeg;
    if (setjmp(verificacao.Erro.Retorno)) {
        jpeg_destroy_decompress(&d);
        return false;
    }
    jpeg_create_decompress(&d);
    // The source reads straight from dados, which the caller keeps alive.
    jpeg_mem_src(&d, reinterpret_cast<const unsigned char*>(dados.data()), static_cast<unsigned long>(dados.size()));
    jpeg_read_header(&d, TRUE);
    jpeg_read_coefficients(&d);
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    // Even without an error exit, a damaging warning makes the check fail.
    return !verificacao.Danificado;
}

bool EhJpeg(const std::vector<char>& d) {
    // A JPEG starts with the FF D8 start-of-image marker, and the next marker begins with FF.
    return d.size() >= 3 && static_cast<unsigned char>(d[0]) == 0xFF && static_cast<unsigned char>(d[1]) == 0xD8 &&
           static_cast<unsigned char>(d[2]) == 0xFF;
}

// Any value other than 1 or 8, such as 24 or 32, means RGB888.
QImage::Format FormatoDeBits(int bitsPorPixel) {
    if (bitsPorPixel == 1)
        return QImage::Format_Mono;
    if (bitsPorPixel == 8)
        return QImage::Format_Grayscale8;
    return QImage::Format_RGB888;
}

} // namespace

// Nenhum becomes success. Missing files and failures to read or write are classed as Arquivo, and
// every other code as Falha. The code itself goes into the subcode, so ErroImagem can recover it.
rResultado ResultadoImagem(EErroImagem erro, std::string mensagem) {
    if (erro == EErroImagem::Nenhum)
        return Sucesso();
    const bool doArquivo = erro == EErroImagem::ArquivoInexistente || erro == EErroImagem::FalhaLeitura ||
                           erro == EErroImagem::FalhaGravacao;
    return ::Falha(doArquivo ? ECodigoResultado::Arquivo : ECodigoResultado::Falha, std::move(mensagem), {},
                   static_cast<int>(erro));
}

EErroImagem ErroImagem(const rResultado& resultado) {
    // Any failure is read as an EErroImagem taken from Subcodigo.
    return resultado.Ok() ? EErroImagem::Nenhum : static_cast<EErroImagem>(resultado.Subcodigo);
}

int QualidadeJpeg(int fatorQualidade) {
    // Linear and falling: factor 2 gives quality 100, 255 gives 1; the page default 220
    // gives 15 and the photo's 10 gives 97.
    const int f = std::clamp(fatorQualidade, 2, 255);
    return 100 - static_cast<int>(std::lround((f - 2) * 99.0 / 253.0));
}

QImage ConverteBits(const QImage& imagem, int bitsPorPixel) {
    const QImage::Format formato = FormatoDeBits(bitsPorPixel);
    // A null image, or one already in the target format, is returned unchanged.
    if (imagem.isNull() || imagem.format() == formato)
        return imagem;
    if (formato == QImage::Format_Mono) {
        // Going through grey, each pixel is compared with a fixed threshold instead of being
        // dithered, which keeps text strokes solid.
        QImage mono = imagem.convertToFormat(QImage::Format_Grayscale8)
                          .convertToFormat(QImage::Format_Mono, Qt::MonoOnly | Qt::ThresholdDither);
        return mono;
    }
    return imagem.convertToFormat(formato);
}

// TIFF is recognised by its first bytes, not by the file name. pagina must be at least 1, and is
// checked against the file only for TIFF.
rResultado CarregaImagem(const std::string& arquivo, int bitsPorPixel, int pagina, QImage& saida) {
    if (pagina < 1)
        return Falha(EErroImagem::ParametroInvalido, "Página inválida: " + std::to_string(pagina));
    std::vector<char> dados;
    if (rResultado r = LeImagem(arquivo, dados); !r.Ok())
        return r;
    QImage img;
    if (EhTiff(dados)) {
        rResultado r = CarregaTiff(std::move(dados), arquivo, pagina, img);
        if (!r.Ok())
            return r;
    } else if (rResultado r = LeComQt(dados, arquivo, img); !r.Ok()) {
        return r;
    }
    saida = ConverteBits(img, bitsPorPixel);
    return {};
}

rResultado ContaPaginas(const std::string& arquivo, int& paginas) {
    // paginas is 0 on every failure.
    paginas = 0;
    std::vector<char> dados;
    if (rResultado lido = LeImagem(arquivo, dados); !lido.Ok())
        return lido;
    if (!EhTiff(dados)) {
        QByteArray bytes(dados.data(), static_cast<qsizetype>(dados.size()));
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        // A file Qt recognises counts as one page without being decoded.
        if (QImageReader(&buffer).format().isEmpty())
            return Falha(EErroImagem::FormatoDesconhecido, "Arquivo de imagem inválido: " + arquivo);
        paginas = 1;
        return {};
    }
    rTiffMemoria m;
    m.Dados = std::move(dados);
    TiffPtr t = AbreTiff(m, "rm");
    if (!t)
        return Falha(EErroImagem::FalhaLeitura, "Falha ao ler " + arquivo + ": " + m.Erro);
    paginas = static_cast<int>(TIFFNumberOfDirectories(t.get()));
    return {};
}

// TIFF and JPEG are decoded to the last byte; other formats are checked by a full read through Qt.
rResultado VerificaImagem(const std::string& arquivo) {
    std::vector<char> dados;
    if (rResultado lido = LeImagem(arquivo, dados); !lido.Ok())
        return lido;
    if (EhTiff(dados))
        return VerificaTiff(std::move(dados), arquivo);
    if (EhJpeg(dados)) {
        rVerificacaoJpeg verificacao;
        if (!LeCoeficientesJpeg(dados, verificacao))
            return Falha(EErroImagem::FalhaLeitura, "Falha ao ler " + arquivo + ": " + verificacao.Erro.Mensagem);
        return {};
    }
    QImage img;
    return LeComQt(dados, arquivo, img);
}

rResultado GravaImagem(const QImage& imagem, const std::string& arquivo, EFormatoImagem formato, int bitsPorPixel,
                       int fatorQualidade, EModoGravacao modo) {
    if (imagem.isNull())
        return Falha(EErroImagem::SemImagem, "Não há imagem para gravar em " + arquivo);
    // The conversion gives the writers the exact layout they expect for bitsPorPixel.
    const QImage img = ConverteBits(imagem, bitsPorPixel);
    if (formato == EFormatoImagem::TIFF)
        return GravaTiff(img, arquivo, bitsPorPixel, modo);
    // Any formato other than TIFF is written as JPEG.
    return GravaJpeg(img, arquivo, fatorQualidade, modo);
}

QImage RotacionaImagem(const QImage& imagem, int centesimosDeGrau, bool redimensiona, QRgb preenchimento) {
    // The angle is brought into 0..35999: -9000 becomes 27000 and 45000 becomes 9000.
    const int angulo = ((centesimosDeGrau % 36000) + 36000) % 36000;
    if (imagem.isNull() || angulo == 0)
        return imagem;
    QTransform giro;
    giro.rotate(angulo / 100.0);
    const bool quarto = angulo % 9000 == 0;
    // A quarter turn without redimensiona keeps the original size, so only 180 degrees can take
    // this exact path; 90 and 270 then go through the painter and are cropped to the old size.
    if (quarto && (redimensiona || angulo == 18000)) {
        // Whole quarter turns move pixels exactly, with no resampling.
        const QImage::Format original = imagem.format();
        // 1-bit pages are turned as grey and thresholded back to 1 bit afterwards.
        const QImage fonte = imagem.depth() == 1 ? imagem.convertToFormat(QImage::Format_Grayscale8) : imagem;
        QImage girada = fonte.transformed(giro, Qt::FastTransformation);
        // A turn of 90 or 270 degrees swaps width and height, so the horizontal and vertical
        // resolutions swap too.
        const bool deitada = angulo != 18000;
        girada.setDotsPerMeterX(deitada ? imagem.dotsPerMeterY() : imagem.dotsPerMeterX());
        girada.setDotsPerMeterY(deitada ? imagem.dotsPerMeterX() : imagem.dotsPerMeterY());
        return original == QImage::Format_Mono || original == QImage::Format_MonoLSB ? ConverteBits(girada, 1)
                                                                                     : girada.convertToFormat(original);
    }
    // With redimensiona the canvas is the bounding box of the turned page. For example, 100x50 at
    // 45 degrees gives (100 + 50) * 0.7071 = 106.07, hence 106x106.
    const QSize tamanho = redimensiona ? giro.mapRect(QRectF(imagem.rect())).size().toSize() : imagem.size();
    QImage tela(tamanho, QImage::Format_RGB32);
    tela.setDotsPerMeterX(imagem.dotsPerMeterX());
    tela.setDotsPerMeterY(imagem.dotsPerMeterY());
    // Corners not covered by the turned page keep preenchimento.
    tela.fill(preenchimento);
    {
        QPainter p(&tela);
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        // The page's centre is placed at the canvas centre before turning, so the page turns about
        // its own middle.
        p.translate(tamanho.width() / 2.0, tamanho.height() / 2.0);
        p.rotate(angulo / 100.0);
        p.translate(-imagem.width() / 2.0, -imagem.height() / 2.0);
        p.drawImage(0, 0, imagem);
    }
    // Mono, grey and RGB888 go back to their own format; any other format comes back as RGB32.
    switch (imagem.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
        return ConverteBits(tela, 1);
    case QImage::Format_Grayscale8:
    case QImage::Format_RGB888:
        return tela.convertToFormat(imagem.format());
    default:
        return tela;
    }
}

QRect RetanguloPintura(QSize tamanho, QSize area, EModoPintura modo) {
    // An empty image size gives an empty rectangle.
    if (tamanho.isEmpty())
        return {};
    if (modo == EModoPintura::Normal || area.isEmpty())
        return {QPoint(0, 0), tamanho};
    // Any mode other than Normal fits the image into the area, keeping its proportions, and
    // centres it. For example, 200x100 in 100x100 becomes 100x50 at (0, 25).
    const QSize ajustado = tamanho.scaled(area, Qt::KeepAspectRatio);
    return {QPoint((area.width() - ajustado.width()) / 2, (area.height() - ajustado.height()) / 2), ajustado};
}

void TImagem::Limpa() {
    // Clears both the current image and the list.
    atual_ = QImage();
    lista_.clear();
}

rResultado TImagem::Carrega(const std::string& arquivo, int bitsPorPixel, int pagina) {
    QImage img;
    rResultado r = CarregaImagem(arquivo, bitsPorPixel, pagina, img);
    // A failed load clears the current image, so the old one never remains after an error.
    atual_ = r.Ok() ? img : QImage();
    return r;
}

rResultado TImagem::Salva(const std::string& arquivo, EFormatoImagem formato, int bitsPorPixel, int fatorQualidade,
                          EModoGravacao modo) const {
    // A null current image fails with SemImagem.
    return GravaImagem(atual_, arquivo, formato, bitsPorPixel, fatorQualidade, modo);
}

void TImagem::Rotaciona(int centesimosDeGrau, bool redimensiona, QRgb preenchimento) {
    // Replaces the current image with the turned one; see RotacionaImagem for how size and format
    // are kept.
    atual_ = RotacionaImagem(atual_, centesimosDeGrau, redimensiona, preenchimento);
}

bool TImagem::SelecionaItem(int i) {
    // An index out of range leaves the current image unchanged.
    if (i < 0 || i >= QuantidadeLista())
        return false;
    atual_ = lista_[static_cast<size_t>(i)];
    return true;
}

rResultado TListaMiniaturas::Adiciona(const std::string& arquivo, int bitsPorPixel) {
    QImage img;
    // Only the first page of a file is shown; a file that fails to load adds nothing to the list.
    rResultado r = CarregaImagem(arquivo, bitsPorPixel, 1, img);
    if (!r.Ok())
        return r;
    // Grey scales smoothly where 1-bit pages would lose their thin strokes.
    if (img.depth() == 1)
        img = img.convertToFormat(QImage::Format_Grayscale8);
    // The thumbnail is scaled up or down to fit within maximo_, keeping its proportions.
    itens_.push_back({arquivo, img.scaled(maximo_, Qt::KeepAspectRatio, Qt::SmoothTransformation)});
    return {};
}

bool TListaMiniaturas::Remove(int i) {
    // An index out of range leaves the list unchanged.
    if (i < 0 || i >= Quantidade())
        return false;
    itens_.erase(itens_.begin() + i);
    return true;
}
