/*
 * Tests the imaging layer: JPEG quality from the scale factor, writing and reading JPEG and
 * multi-page TIFF, error codes for refused writes and bad files, rotation, the paint rectangle,
 * and the TImagem list and viewer widgets. Written files are read back by independent readers,
 * Qt's QImageReader for JPEG and libtiff for TIFF directories, so the station's reader does not
 * vouch for its own writer. Small helpers build flat colour images and a black and white pattern
 * in which bit order and polarity show.
 */
#include "imaging/ImagemTestSupport.h"
#include "imaging/UImagem.h"
#include "imaging/UImagemView.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QImageReader>
#include <QScrollBar>

#include <tiffio.h>

namespace {

QImage Preenchida(int w, int h, QRgb cor) {
    // One colour over the whole image; tests tell pages apart by width and colour.
    QImage img(w, h, QImage::Format_RGB888);
    img.fill(cor);
    return img;
}

// A black and white page with a pattern that a wrong bit order or polarity would change.
QImage PaginaPretoBranco() {
    QImage img(37, 23, QImage::Format_Mono);
    // Index 0 is white and index 1 black, so setPixel with 1 paints black; the width of 37 ends
    // each row partway through a byte.
    img.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    img.fill(0);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if ((x * 7 + y * 3) % 5 == 0 || x == y)
                img.setPixel(x, y, 1);
    return img;
}

struct rDiretorioTiff {
    uint16_t Compressao = 0;
    uint16_t Bits = 0;
    uint32_t Largura = 0;
};

// Read with libtiff directly, not through the station's reader.
std::vector<rDiretorioTiff> DiretoriosTiff(const std::string& arquivo) {
    std::vector<rDiretorioTiff> saida;
    TIFF* t = TIFFOpen(arquivo.c_str(), "r");
    // An empty list means libtiff could not open the file.
    if (!t)
        return saida;
    // The first directory is recorded before TIFFReadDirectory moves on, giving one entry per page
    // in file order.
    do {
        rDiretorioTiff d;
        TIFFGetField(t, TIFFTAG_COMPRESSION, &d.Compressao);
        TIFFGetField(t, TIFFTAG_BITSPERSAMPLE, &d.Bits);
        TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &d.Largura);
        saida.push_back(d);
    } while (TIFFReadDirectory(t));
    TIFFClose(t);
    return saida;
}

} // namespace

TEST(QualidadeJpeg, KitScaleFallsFromBestToSmallest) {
    struct {
        int fator;
        int qualidade;
    } casos[] = {{2, 100}, {10, 97}, {220, 15}, {255, 1}, {0, 100}, {1000, 1}};
    for (const auto& c : casos)
        EXPECT_EQ(QualidadeJpeg(c.fator), c.qualidade) << c.fator;
    // From 2 to 255 the quality never rises as the factor grows.
    for (int f = 3; f <= 255; ++f)
        EXPECT_LE(QualidadeJpeg(f), QualidadeJpeg(f - 1)) << f;
}

TEST(QualidadeJpeg, HigherFactorGivesSmallerFile) {
    TempDir dir;
    QImage img(200, 200, QImage::Format_RGB888);
    // A varied pattern makes the file size depend on quality rather than on a flat fill.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            img.setPixel(x, y, qRgb(x, (x * y) % 256, y));
    ASSERT_TRUE(GravaImagem(img, dir.path() + "a.jpg", EFormatoImagem::JPEG, 24, 10, EModoGravacao::Novo).Ok());
    ASSERT_TRUE(GravaImagem(img, dir.path() + "b.jpg", EFormatoImagem::JPEG, 24, 220, EModoGravacao::Novo).Ok());
    EXPECT_GT(ReadFileBytes(dir.path() + "a.jpg").size(), ReadFileBytes(dir.path() + "b.jpg").size());
}

// Read back by Qt's own JPEG reader: the page's size, colour form, resolution, comments and pixels survive.
TEST(GravaJpeg, PagesReadBackWithTheirFormResolutionAndPixels) {
    TempDir dir;
    struct Caso {
        const char* nome;
        QImage::Format formato;
        int bits;
        bool cinza;
    } casos[] = {{"grey page", QImage::Format_Grayscale8, 8, true},
                 {"colour page", QImage::Format_RGB888, 24, false},
                 {"black and white page goes out as grey", QImage::Format_RGB888, 1, true}};
    for (const auto& c : casos) {
        QImage img(120, 90, QImage::Format_RGB888);
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                img.setPixel(x, y,
                             c.bits == 1 ? (x < 60 ? qRgb(0, 0, 0) : qRgb(255, 255, 255)) : qRgb(2 * x, 2 * y, 90));
        img = img.convertToFormat(c.formato);
        img.setDotsPerMeterX(7874); // 200 dpi
        img.setDotsPerMeterY(3937); // 100 dpi
        img.setText(QStringLiteral("Description"), QStringLiteral("Página 1"));
        const std::string arquivo = dir.path() + std::to_string(c.bits) + ".jpg";
        // Factor 2 asks for the best quality, so the pixel check below can be tight.
        ASSERT_TRUE(GravaImagem(img, arquivo, EFormatoImagem::JPEG, c.bits, 2, EModoGravacao::Novo).Ok()) << c.nome;

        QImageReader leitor(QString::fromStdString(arquivo));
        const QImage lida = leitor.read();
        ASSERT_FALSE(lida.isNull()) << c.nome << ": " << leitor.errorString().toStdString();
        EXPECT_EQ(lida.size(), img.size()) << c.nome;
        EXPECT_EQ(lida.format() == QImage::Format_Grayscale8, c.cinza) << c.nome;
        // The resolution may round a little on its way through the file's density fields, hence
        // the 20 dots-per-metre tolerance.
        EXPECT_NEAR(lida.dotsPerMeterX(), 7874, 20) << c.nome;
        EXPECT_NEAR(lida.dotsPerMeterY(), 3937, 20) << c.nome;
        EXPECT_EQ(lida.text(QStringLiteral("Description")), QStringLiteral("Página 1")) << c.nome;
        // The expected pixels come from ConverteBits at the depth written, 8 for the 1-bit case
        // since it goes out grey; both sides go to RGB888 so channels compare directly.
        const QImage esperado = ConverteBits(img, c.bits == 1 ? 8 : c.bits).convertToFormat(QImage::Format_RGB888);
        const QImage obtido = lida.convertToFormat(QImage::Format_RGB888);
        int pior = 0;
        for (int y = 0; y < esperado.height(); ++y)
            for (int x = 0; x < esperado.width(); ++x) {
                const QRgb a = esperado.pixel(x, y), b = obtido.pixel(x, y);
                pior = std::max({pior, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                 std::abs(qBlue(a) - qBlue(b))});
            }
        // The worst difference on any channel of any pixel must stay within 24 levels.
        EXPECT_LE(pior, 24) << c.nome;
    }
}

TEST(TiffMultiPagina, ThreeAppendsGiveThreePagesAndEachLoadsByNumber) {
    TempDir dir;
    const std::string arquivo = dir.path() + "001001000042.tif"; // missing: the first append creates it
    const QRgb cores[] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)};
    // Widths 10, 11 and 12 and three colours tell the pages apart.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(GravaImagem(Preenchida(10 + i, 8, cores[i]), arquivo, EFormatoImagem::TIFF, 24, 220,
                                EModoGravacao::Acrescenta)
                        .Ok());
    const auto dirs = DiretoriosTiff(arquivo);
    ASSERT_EQ(dirs.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        // 24-bit pages are written with LZW compression.
        EXPECT_EQ(dirs[i].Compressao, COMPRESSION_LZW);
        EXPECT_EQ(dirs[i].Largura, static_cast<uint32_t>(10 + i));
    }
    int paginas = 0;
    ASSERT_TRUE(ContaPaginas(arquivo, paginas).Ok());
    EXPECT_EQ(paginas, 3);

    QImage segunda;
    // Pages are numbered from 1: page 2 is the 11-wide green one, loaded as RGB888 when 24 bits
    // are asked for.
    ASSERT_TRUE(CarregaImagem(arquivo, 24, 2, segunda).Ok());
    EXPECT_EQ(segunda.width(), 11);
    EXPECT_EQ(segunda.format(), QImage::Format_RGB888);
    EXPECT_EQ(segunda.pixel(3, 3), cores[1]);

    QImage quarta;
    // A page past the last gives PaginaInexistente, and the message names the page asked for.
    const rResultado r = CarregaImagem(arquivo, 24, 4, quarta);
    EXPECT_EQ(ErroImagem(r), EErroImagem::PaginaInexistente);
    EXPECT_NE(r.Mensagem.find("Página 4"), std::string::npos);
}

TEST(TiffMultiPagina, NewModeReplacesTheWholeFile) {
    TempDir dir;
    const std::string arquivo = dir.path() + "p.tif";
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(GravaImagem(Preenchida(4, 4, qRgb(9, 9, 9)), arquivo, EFormatoImagem::TIFF, 8, 220,
                                EModoGravacao::Acrescenta)
                        .Ok());
    // Novo discards both appended pages and leaves one 6-wide page at 8 bits.
    ASSERT_TRUE(
        GravaImagem(Preenchida(6, 4, qRgb(9, 9, 9)), arquivo, EFormatoImagem::TIFF, 8, 220, EModoGravacao::Novo).Ok());
    const auto dirs = DiretoriosTiff(arquivo);
    ASSERT_EQ(dirs.size(), 1u);
    EXPECT_EQ(dirs[0].Largura, 6u);
    EXPECT_EQ(dirs[0].Bits, 8);
}

TEST(TiffMultiPagina, BlackAndWhitePagesAreG4AndComeBackBitForBit) {
    TempDir dir;
    const std::string arquivo = dir.path() + "pb.tif";
    const QImage original = PaginaPretoBranco();
    ASSERT_TRUE(GravaImagem(original, arquivo, EFormatoImagem::TIFF, 1, 220, EModoGravacao::Novo).Ok());
    ASSERT_TRUE(GravaImagem(original, arquivo, EFormatoImagem::TIFF, 1, 220, EModoGravacao::Acrescenta).Ok());
    const auto dirs = DiretoriosTiff(arquivo);
    ASSERT_EQ(dirs.size(), 2u);
    // 1-bit pages are stored with G4 compression at one bit per sample.
    EXPECT_EQ(dirs[1].Compressao, COMPRESSION_CCITTFAX4);
    EXPECT_EQ(dirs[1].Bits, 1);

    QImage lida;
    ASSERT_TRUE(CarregaImagem(arquivo, 1, 2, lida).Ok());
    ASSERT_EQ(lida.size(), original.size());
    ASSERT_EQ(lida.depth(), 1);
    // Pixels are compared as dark or light through a qGray threshold of 128, so swapped polarity
    // fails on every pixel.
    for (int y = 0; y < original.height(); ++y)
        for (int x = 0; x < original.width(); ++x)
            ASSERT_EQ(qGray(lida.pixel(x, y)) < 128, qGray(original.pixel(x, y)) < 128) << x << "," << y;
}

TEST(GravaImagem, JpegPageFilesAreFoundByContentWhateverTheirSuffix) {
    TempDir dir;
    // Pages after the first carry ".001", ".002" in place of an image extension.
    const std::string arquivo = dir.path() + "001001000042.001";
    QImage img = Preenchida(40, 30, qRgb(200, 200, 200));
    ASSERT_TRUE(GravaImagem(img, arquivo, EFormatoImagem::JPEG, 8, 220, EModoGravacao::Acrescenta).Ok());
    // The file's first two bytes are checked, so its content, not its suffix, marks it as JPEG.
    EXPECT_EQ(ReadFileBytes(arquivo).substr(0, 2), std::string("\xFF\xD8"));
    QImage lida;
    ASSERT_TRUE(CarregaImagem(arquivo, 24, 3, lida).Ok()); // a single image shows whatever page is asked
    EXPECT_EQ(lida.size(), QSize(40, 30));
    EXPECT_EQ(lida.format(), QImage::Format_RGB888);
    int paginas = 0;
    ASSERT_TRUE(ContaPaginas(arquivo, paginas).Ok());
    // A single image file counts as one page.
    EXPECT_EQ(paginas, 1);
}

TEST(GravaImagem, RefusalsLeaveFilesUntouched) {
    TempDir dir;
    const std::string jpeg = dir.path() + "a.jpg";
    ASSERT_TRUE(
        GravaImagem(Preenchida(8, 8, qRgb(1, 2, 3)), jpeg, EFormatoImagem::JPEG, 24, 220, EModoGravacao::Novo).Ok());
    // The untouched bytes of the reference file, compared after every refusal.
    const std::string antes = ReadFileBytes(jpeg);

    struct {
        const char* nome;
        std::string arquivo;
        EFormatoImagem formato;
        QImage imagem;
        EErroImagem codigo;
    } casos[] = {
        {"second JPEG page", jpeg, EFormatoImagem::JPEG, Preenchida(8, 8, 0), EErroImagem::ParametroInvalido},
        {"TIFF page onto a JPEG", jpeg, EFormatoImagem::TIFF, Preenchida(8, 8, 0), EErroImagem::FormatoDesconhecido},
        {"no image", jpeg, EFormatoImagem::JPEG, QImage(), EErroImagem::SemImagem},
        {"missing folder", dir.path() + "nada/x.jpg", EFormatoImagem::JPEG, Preenchida(8, 8, 0),
         EErroImagem::FalhaGravacao},
    };
    // Each case appends to a file: a second page onto a JPEG, a TIFF page onto a JPEG, a null
    // image, and a path in a folder that does not exist. Each must fail with its own code and a
    // message.
    for (const auto& c : casos) {
        const rResultado r = GravaImagem(c.imagem, c.arquivo, c.formato, 24, 220, EModoGravacao::Acrescenta);
        EXPECT_EQ(ErroImagem(r), c.codigo) << c.nome;
        EXPECT_FALSE(r.Mensagem.empty()) << c.nome;
    }
    // None of the refusals changed the existing JPEG.
    EXPECT_EQ(ReadFileBytes(jpeg), antes);
}

TEST(CarregaImagem, ReportsMissingAndInvalidFiles) {
    TempDir dir;
    // 20000 bytes of 'x' named .jpg match no known format.
    WriteFileBytes(dir.path() + "lixo.jpg", std::string(20000, 'x'));
    // Eight fixed header bytes followed by eight 0xFF bytes, expected to fail as a read error
    // rather than as an unknown format.
    WriteFileBytes(dir.path() + "quebrado.tif", std::string("II*\0\x08\0\0\0", 8) + std::string(8, '\xFF'));
    struct {
        std::string arquivo;
        int pagina;
        EErroImagem codigo;
    } casos[] = {
        {dir.path() + "nao.jpg", 1, EErroImagem::ArquivoInexistente},
        {dir.path() + "lixo.jpg", 1, EErroImagem::FormatoDesconhecido},
        {dir.path() + "quebrado.tif", 1, EErroImagem::FalhaLeitura},
        {dir.path() + "lixo.jpg", 0, EErroImagem::ParametroInvalido},
    };
    // Page 0 on the garbage file gives ParametroInvalido, so a bad page number outranks bad
    // content.
    for (const auto& c : casos) {
        QImage img;
        EXPECT_EQ(ErroImagem(CarregaImagem(c.arquivo, 24, c.pagina, img)), c.codigo) << c.arquivo;
    }
    TImagem viewer;
    viewer.DefineImagem(Preenchida(2, 2, 0));
    // A failed load also drops the image that was set before it.
    EXPECT_FALSE(viewer.Carrega(dir.path() + "lixo.jpg", 24, 1).Ok());
    EXPECT_FALSE(viewer.TemImagem());
}

TEST(RotacionaImagem, QuarterTurnsMovePixelsClockwise) {
    const QRgb vermelho = qRgb(255, 0, 0), azul = qRgb(0, 0, 255);
    QImage img(2, 1, QImage::Format_RGB888);
    img.setPixel(0, 0, vermelho);
    img.setPixel(1, 0, azul);
    struct {
        int angulo;
        QSize tamanho;
        QPoint ondeVermelho;
    } casos[] = {
        {45000, {1, 2}, {0, 0}}, // 450 degrees is a quarter turn: left end goes to the top
        {9000, {1, 2}, {0, 0}},  {-27000, {1, 2}, {0, 0}}, {18000, {2, 1}, {1, 0}},
        {27000, {1, 2}, {0, 1}}, {36000, {2, 1}, {0, 0}},
    };
    // Angles are in hundredths of a degree: 9000, -27000 and 45000 all give the same clockwise
    // quarter turn, 18000 reverses the row, 27000 puts red at the bottom and 36000 changes
    // nothing.
    for (const auto& c : casos) {
        const QImage r = RotacionaImagem(img, c.angulo, true, qRgb(255, 255, 255));
        ASSERT_EQ(r.size(), c.tamanho) << c.angulo;
        EXPECT_EQ(r.format(), QImage::Format_RGB888) << c.angulo;
        EXPECT_EQ(r.pixel(c.ondeVermelho), vermelho) << c.angulo;
    }
}

TEST(RotacionaImagem, BlackAndWhiteStaysOneBitAndFreeAnglesFillTheCorners) {
    QImage mono = PaginaPretoBranco();
    // A quarter turn of a 1-bit page keeps it at 1 bit per pixel.
    const QImage girada = RotacionaImagem(mono, 9000, true, qRgb(255, 255, 255));
    ASSERT_EQ(girada.size(), QSize(mono.height(), mono.width()));
    EXPECT_EQ(girada.depth(), 1);
    for (int y = 0; y < mono.height(); ++y)
        for (int x = 0; x < mono.width(); ++x)
            ASSERT_EQ(qGray(girada.pixel(mono.height() - 1 - y, x)) < 128, qGray(mono.pixel(x, y)) < 128);

    const QImage preta = Preenchida(40, 40, qRgb(0, 0, 0));
    // With false, a 45-degree turn keeps the 40x40 size, the corners it uncovers get the fill
    // colour and the centre stays black.
    const QImage mesmoTamanho = RotacionaImagem(preta, 4500, false, qRgb(255, 255, 255));
    EXPECT_EQ(mesmoTamanho.size(), QSize(40, 40));
    EXPECT_EQ(mesmoTamanho.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(mesmoTamanho.pixel(20, 20), qRgb(0, 0, 0));
    // With true, the canvas grows to hold the turned square: 40 times the square root of 2 is
    // about 56.6, hence 57 plus or minus 1.
    const QImage maior = RotacionaImagem(preta, 4500, true, qRgb(255, 255, 255));
    EXPECT_NEAR(maior.width(), 57, 1);
    EXPECT_EQ(maior.pixel(0, 0), qRgb(255, 255, 255));
}

TEST(RetanguloPintura, ActualSizeOrFittedAndCentred) {
    struct {
        QSize imagem, area;
        EModoPintura modo;
        QRect esperado;
    } casos[] = {
        {{100, 200}, {50, 50}, EModoPintura::Normal, {0, 0, 100, 200}},
        {{100, 200}, {100, 100}, EModoPintura::Ajustado, {25, 0, 50, 100}},
        {{200, 100}, {100, 100}, EModoPintura::Ajustado, {0, 25, 100, 50}},
        {{10, 10}, {100, 50}, EModoPintura::Ajustado, {25, 0, 50, 50}},
        {{0, 0}, {100, 50}, EModoPintura::Ajustado, {}},
    };
    // Normal keeps the actual size at the origin, even when larger than the area; Ajustado scales
    // to the largest fit that keeps the proportions, scaling up if needed, and centres it: 100x200
    // in 100x100 gives 50x100 at x 25. An empty image gives an empty rectangle.
    for (const auto& c : casos)
        EXPECT_EQ(RetanguloPintura(c.imagem, c.area, c.modo), c.esperado);
}

TEST(TImagem, ListSelectionAndSaveOfTheCurrentImage) {
    TempDir dir;
    TImagem v;
    EXPECT_FALSE(v.TemImagem());
    v.InsereNoFim(Preenchida(3, 3, qRgb(10, 10, 10)));
    v.InsereNoFim(Preenchida(5, 3, qRgb(20, 20, 20)));
    EXPECT_EQ(v.QuantidadeLista(), 2);
    // Items count from 0: with two items, index 2 is out of range, and index 1 selects the 5-wide
    // image that Salva then writes.
    EXPECT_FALSE(v.SelecionaItem(2));
    ASSERT_TRUE(v.SelecionaItem(1));
    ASSERT_TRUE(v.Salva(dir.path() + "x.tif", EFormatoImagem::TIFF, 24, 220, EModoGravacao::Novo).Ok());
    EXPECT_EQ(DiretoriosTiff(dir.path() + "x.tif").at(0).Largura, 5u);
    v.Limpa();
    EXPECT_FALSE(v.TemImagem());
    EXPECT_EQ(v.QuantidadeLista(), 0);
    // After Limpa there is no current image, so saving gives SemImagem.
    EXPECT_EQ(ErroImagem(v.Salva(dir.path() + "y.tif", EFormatoImagem::TIFF, 24, 220, EModoGravacao::Novo)),
              EErroImagem::SemImagem);
}

TEST(ImagemWidgets, ViewerSwitchesModesAndStripFollowsFiles) {
    if (!GaranteAplicacao())
        GTEST_SKIP() << "a non-widget application object already exists";
    TempDir dir;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(GravaImagem(Preenchida(300, 400, qRgb(50 * i, 0, 0)), dir.path() + std::to_string(i) + ".jpg",
                                EFormatoImagem::JPEG, 24, 10, EModoGravacao::Novo)
                        .Ok());
    TVisualizadorImagem viewer;
    viewer.resize(200, 200);
    viewer.show();
    ASSERT_TRUE(viewer.Carrega(dir.path() + "1.jpg", 24, 1).Ok());
    // A fresh viewer fits the image, so a 300x400 page in a 200x200 viewer needs no horizontal
    // scroll bar.
    EXPECT_EQ(viewer.ModoPintura(), EModoPintura::Ajustado);
    EXPECT_FALSE(viewer.horizontalScrollBar()->isVisible());
    viewer.DefineModoPintura(EModoPintura::Normal);
    // Pending events are processed so the mode change has taken effect before the widget's size is
    // read.
    QCoreApplication::processEvents();
    EXPECT_EQ(viewer.widget()->size(), QSize(300, 400));
    viewer.MostraJanelaPan(QPoint(100, 100));
    EXPECT_TRUE(viewer.JanelaPanVisivel());
    viewer.OcultaJanelaPan();
    EXPECT_FALSE(viewer.JanelaPanVisivel());
    // 45000 is a quarter turn, so the image becomes 400x300 and the widget in Normal mode follows
    // it.
    viewer.Rotaciona(45000, true, qRgb(255, 255, 255));
    EXPECT_EQ(viewer.Imagem().Imagem().size(), QSize(400, 300));
    EXPECT_EQ(viewer.widget()->size(), QSize(400, 300));
    viewer.Limpa();
    EXPECT_FALSE(viewer.TemImagem());

    TFaixaMiniaturas faixa;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(faixa.Adiciona(dir.path() + std::to_string(i) + ".jpg", 24).Ok());
    // A missing file fails and adds nothing, so both counts stay at 3.
    EXPECT_FALSE(faixa.Adiciona(dir.path() + "nada.jpg", 24).Ok());
    EXPECT_EQ(faixa.Quantidade(), 3);
    EXPECT_EQ(faixa.count(), 3);
    // Thumbnails are at most 128 pixels high.
    EXPECT_LE(faixa.Lista().Miniatura(0).height(), 128);
    // Index 2 exists only once: after it is removed, it lies past the end and a second Remove
    // fails, while entry 1 is still 1.jpg.
    EXPECT_TRUE(faixa.Remove(2));
    EXPECT_FALSE(faixa.Remove(2));
    EXPECT_EQ(faixa.count(), 2);
    EXPECT_EQ(faixa.Lista().Arquivo(1), dir.path() + "1.jpg");
}
