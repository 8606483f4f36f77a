/*
 * Tests the scanner's pure helpers, then TScanner driven by a fake driver, then the frame channel
 * to the helper. Each FakeScanner shares one rEstadoScannerFake with its driver, so a test scripts
 * the steps (status, page, delay) before acquiring and reads the counters the driver left
 * afterwards. Digitaliza and EsperaAte run the event loop until AquisicaoTerminada or another
 * awaited signal arrives, so every TScanner test needs the application that FakeScanner ensures
 * exists. The protocol test builds its own socket pair and reads each frame on a separate thread.
 */
#include "imaging/ImagemTestSupport.h"
#include "imaging/USaneOpcoes.h"
#include "imaging/UScanner.h"
#include "imaging/UScannerFake.h"
#include "imaging/UScannerProtocolo.h"

#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

// DefineBitsPorPixel gives 24 bits for colour and 8 otherwise. TipoPixelPorBits maps 1 to black
// and white and 24 to RGB, and any other depth, such as 4, 0 or 32, to grey.
TEST(ScannerAuxiliares, BitsAndPixelTypes) {
    EXPECT_EQ(DefineBitsPorPixel(true), 24);
    EXPECT_EQ(DefineBitsPorPixel(false), 8);
    struct {
        int bits;
        ETipoPixel tipo;
    } casos[] = {{1, ETipoPixel::PretoBranco}, {8, ETipoPixel::Cinza}, {24, ETipoPixel::RGB},
                 {4, ETipoPixel::Cinza},       {0, ETipoPixel::Cinza}, {32, ETipoPixel::Cinza}};
    for (const auto& c : casos)
        EXPECT_EQ(TipoPixelPorBits(c.bits), c.tipo) << c.bits;
}

// Values are 16.16 fixed point: 1.5 * 65536 = 98304, and 215.9 * 65536 = 14149222.4, which gives
// 14149222 with whole part 215 and fraction 14149222 - 215 * 65536 = 58982. A value of -1.0 keeps
// fraction 0, and 1/131072, half a step, rounds up to 1.
TEST(ScannerAuxiliares, FixedPointWholePartAndFraction) {
    struct {
        double valor;
        int32_t fixo;
        int inteira;
        int fracao;
    } casos[] = {
        {1.5, 98304, 1, 32768},        {0.0, 0, 0, 0},        {8.5, 557056, 8, 32768},
        {215.9, 14149222, 215, 58982}, {-1.0, -65536, -1, 0}, {1.0 / 131072, 1, 0, 1}, // half a step rounds up
    };
    for (const auto& c : casos) {
        const int32_t f = ValorFixo(c.valor);
        EXPECT_EQ(f, c.fixo) << c.valor;
        EXPECT_EQ(ParteInteiraFixo(f), c.inteira) << c.valor;
        EXPECT_EQ(FracaoFixo(f), c.fracao) << c.valor;
        // Converting back is exact only to within one step, 1/65536.
        EXPECT_NEAR(DeValorFixo(f), c.valor, 1.0 / 65536) << c.valor;
    }
}

// Millimetres are inches times 25.4 (8.5 gives 215.9), and pixels are inches times the resolution
// (11 * 300 = 3300). A unit of another kind gets the inches unchanged.
TEST(ScannerAuxiliares, InchesToDeviceUnitsWithinItsRange) {
    struct {
        double polegadas;
        EUnidadeOpcao unidade;
        double dpi;
        double esperado;
    } unidades[] = {{8.5, EUnidadeOpcao::Milimetro, 0, 215.9},
                    {11.0, EUnidadeOpcao::Pixel, 300, 3300},
                    {2.0, EUnidadeOpcao::Pixel, 200, 400},
                    {1.25, EUnidadeOpcao::Outra, 300, 1.25}};
    for (const auto& c : unidades)
        EXPECT_DOUBLE_EQ(PolegadasParaUnidade(c.polegadas, c.unidade, c.dpi), c.esperado);

    struct {
        double valor, minimo, maximo, passo, esperado;
    } faixas[] = {{215.9, 0, 210, 0, 210}, {-3, 0, 210, 0, 0},   {215.9, 0, 297, 1, 216}, {6, 1, 20, 4, 5},
                  {7, 1, 20, 4, 9},        {19.9, 1, 20, 4, 17}, {100, 75, 600, 0, 100}};
    // AjustaFaixa clamps to the range, and with a nonzero step it snaps to minimum plus a whole
    // number of steps. For 1..20 by 4 the grid is 1, 5, 9, 13, 17: 6 gives 5, 7 gives 9, and 19.9
    // gives 17 because 21 is past the maximum. A step of 0 only clamps.
    for (const auto& c : faixas)
        EXPECT_DOUBLE_EQ(AjustaFaixa(c.valor, c.minimo, c.maximo, c.passo), c.esperado) << c.valor;

    // 250 is 50 from 300 and 100 from 150, and 200 is 50 from 150 and 100 from 300. An empty list
    // returns the value asked.
    EXPECT_DOUBLE_EQ(MaisProximo(250, {75, 150, 300, 600}), 300);
    EXPECT_DOUBLE_EQ(MaisProximo(200, {75, 150, 300, 600}), 150);
    EXPECT_DOUBLE_EQ(MaisProximo(200, {}), 200);
}

// The three lists name sources in different ways: full names with a duplex entry, the single
// feeder entry the test backend uses, and a sheet-fed device with no flatbed.
TEST(ScannerAuxiliares, SourceEntryForDuplexAndFeeder) {
    const std::vector<std::string> completo{"Flatbed", "ADF Front", "ADF Duplex"};
    const std::vector<std::string> teste{"Flatbed", "Automatic Document Feeder"};
    const std::vector<std::string> soAlimentador{"ADF Front", "ADF Back", "ADF Duplex"};
    struct {
        const char* nome;
        std::vector<std::string> fontes;
        bool duplex, alimentador;
        std::string fonte;
        bool efetivoDuplex, efetivoAlimentador;
    } casos[] = {
        {"flatbed", completo, false, false, "Flatbed", false, false},
        {"feeder", completo, false, true, "ADF Front", false, true},
        {"duplex feeder", completo, true, true, "ADF Duplex", true, true},
        {"one duplex sheet", completo, true, false, "ADF Duplex", true, false},
        {"no duplex source", teste, true, true, "Automatic Document Feeder", false, true},
        {"no feeder at all", std::vector<std::string>{"Flatbed"}, true, true, "Flatbed", false, false},
        {"sheet-fed, one page", soAlimentador, false, false, "ADF Front", false, false},
    };
    // The effective flags report what the chosen source can give. A duplex request with no duplex
    // source falls back to the feeder, and a feeder request with no feeder falls back to the
    // flatbed. Without a flatbed, a single page still comes from the front feeder, with the feeder
    // flag false.
    for (const auto& c : casos) {
        const auto f = EscolheFonte(c.fontes, c.duplex, c.alimentador);
        ASSERT_TRUE(f) << c.nome;
        EXPECT_EQ(f->Fonte, c.fonte) << c.nome;
        EXPECT_EQ(f->Duplex, c.efetivoDuplex) << c.nome;
        EXPECT_EQ(f->Alimentador, c.efetivoAlimentador) << c.nome;
    }
    // An empty source list gives no choice at all.
    EXPECT_FALSE(EscolheFonte({}, true, true));
    const rCapacidadesScanner cap = CapacidadesDasFontes(teste);
    EXPECT_TRUE(cap.Alimentador);
    EXPECT_FALSE(cap.Duplex);
    EXPECT_TRUE(CapacidadesDasFontes(completo).Duplex);
}

// Black and white prefers a lineart mode. Without one it takes grey at depth 1, and without depth
// 1 it takes grey at 8 with conversion to mono. Depth 0 stands for a device that lists no depths.
// Unfamiliar mode names are still matched, and a grey-only device asked for colour gets an empty
// mode.
TEST(ScannerAuxiliares, ModeAndDepthForPixelType) {
    const std::vector<std::string> padrao{"Lineart", "Gray", "Color"};
    const std::vector<std::string> teste{"Gray", "Color"};
    const std::vector<std::string> outros{"Black & White", "True Gray", "24bit Color"};
    struct {
        const char* nome;
        std::vector<std::string> modos;
        std::vector<int> profundidades;
        ETipoPixel tipo;
        std::string modo;
        int profundidade;
        bool converte;
    } casos[] = {
        {"lineart mode", padrao, {}, ETipoPixel::PretoBranco, "Lineart", 0, false},
        {"grey depth 1", teste, {1, 8, 16}, ETipoPixel::PretoBranco, "Gray", 1, false},
        {"no 1-bit form", teste, {8, 16}, ETipoPixel::PretoBranco, "Gray", 8, true},
        {"grey", teste, {1, 8, 16}, ETipoPixel::Cinza, "Gray", 8, false},
        {"colour", teste, {1, 8, 16}, ETipoPixel::RGB, "Color", 8, false},
        {"other names: bw", outros, {}, ETipoPixel::PretoBranco, "Black & White", 0, false},
        {"other names: grey", outros, {}, ETipoPixel::Cinza, "True Gray", 0, false},
        {"other names: colour", outros, {}, ETipoPixel::RGB, "24bit Color", 0, false},
        {"grey-only device asked colour", std::vector<std::string>{"Gray"}, {8}, ETipoPixel::RGB, "", 8, false},
    };
    for (const auto& c : casos) {
        const rModoEscolhido m = EscolheModo(c.modos, c.profundidades, c.tipo);
        EXPECT_EQ(m.Modo, c.modo) << c.nome;
        EXPECT_EQ(m.Profundidade, c.profundidade) << c.nome;
        EXPECT_EQ(m.ConverteParaMono, c.converte) << c.nome;
    }
}

namespace {

// The width tells pages apart, so the tests can check their order and which ones arrived.
QImage Pagina(int largura) {
    QImage img(largura, 10, QImage::Format_Grayscale8);
    img.fill(128);
    return img;
}

// The state is shared, not owned by the driver, so the test can keep scripting it and reading it
// after the TScanner takes the driver.
struct FakeScanner {
    std::shared_ptr<rEstadoScannerFake> estado = std::make_shared<rEstadoScannerFake>();
    std::unique_ptr<TScanner> scanner;
    FakeScanner() {
        // The application must exist before TScanner, because results arrive as signals handled by
        // the event loop.
        GaranteAplicacao();
        scanner = std::make_unique<TScanner>(std::make_unique<TDriverScannerFake>(estado));
    }
    // Page i is 100 + i pixels wide, with no delay.
    void Alimenta(int paginas) {
        for (int i = 0; i < paginas; ++i)
            estado->Passos.push_back({EStatusScanner::Ok, Pagina(100 + i), 0});
    }
};

// Only the source flags are set; every other setting keeps its default.
rConfiguracaoScan Config(bool duplex, bool alimentador) {
    rConfiguracaoScan c;
    c.Duplex = duplex;
    c.Alimentador = alimentador;
    return c;
}

} // namespace

TEST(TScanner, PagesPerAcquisitionFollowDuplexAndFeeder) {
    struct {
        const char* nome;
        bool temAlimentador;
        bool duplex, alimentador;
        int naBandeja;
        int paginas;
    } casos[] = {
        {"one page", true, false, false, 5, 1},
        {"one duplex sheet", true, true, false, 5, 2},
        {"whole feeder", true, false, true, 5, 5},
        {"duplex feeder", true, true, true, 4, 4},
        {"feeder asked of a flatbed", false, false, true, 5, 1},
    };
    // Each case gets a new fake, so counters and leftover steps never carry over from one case to
    // the next.
    for (const auto& c : casos) {
        FakeScanner f;
        f.estado->Capacidades = {c.temAlimentador, c.temAlimentador};
        // Five pages are scripted but a single or duplex sheet takes only one or two, so the count
        // checks that the acquisition stops by itself.
        f.Alimenta(c.naBandeja);
        const rColetaScan r = Digitaliza(*f.scanner, Config(c.duplex, c.alimentador));
        ASSERT_TRUE(r.Fim) << c.nome;
        EXPECT_TRUE(r.Fim->Ok()) << c.nome << ": " << r.Fim->Mensagem;
        EXPECT_EQ(r.PaginasNoFim, c.paginas) << c.nome;
        ASSERT_EQ(r.Paginas.size(), static_cast<size_t>(c.paginas)) << c.nome;
        for (int i = 0; i < c.paginas; ++i) {
            EXPECT_EQ(r.Numeros[static_cast<size_t>(i)], i + 1) << c.nome;
            EXPECT_EQ(r.Paginas[static_cast<size_t>(i)].width(), 100 + i) << c.nome;
        }
        // The driver's end of acquisition is called exactly once, whatever the page count.
        EXPECT_EQ(f.estado->Terminos, 1) << c.nome;
    }
}

TEST(TScanner, EmptyFeederAndDeviceFailures) {
    struct {
        const char* nome;
        int antes;
        EStatusScanner falha;
        EStatusScanner status;
        const char* mensagem;
    } casos[] = {
        {"empty at the first page", 0, EStatusScanner::SemPapel, EStatusScanner::SemPapel, "Scanner sem papel"},
        {"empty after pages", 3, EStatusScanner::SemPapel, EStatusScanner::Ok, ""},
        {"jam after pages", 2, EStatusScanner::Atolado, EStatusScanner::Atolado, "Papel atolado no scanner"},
        {"cover open", 0, EStatusScanner::TampaAberta, EStatusScanner::TampaAberta, "Tampa do scanner aberta"},
        {"I/O error", 1, EStatusScanner::ErroComunicacao, EStatusScanner::ErroComunicacao,
         "Erro de comunicação com o scanner"},
    };
    // An empty feeder is an error only at the first page. After pages it ends the batch as Ok with
    // an empty message, while a jam or an I/O error keeps the pages already read but reports the
    // failure.
    for (const auto& c : casos) {
        FakeScanner f;
        f.Alimenta(c.antes);
        f.estado->Passos.push_back({c.falha, {}, 0});
        f.Alimenta(2); // never read: the failure ends the batch
        const rColetaScan r = Digitaliza(*f.scanner, Config(false, true));
        ASSERT_TRUE(r.Fim) << c.nome;
        EXPECT_EQ(StatusScanner(*r.Fim), c.status) << c.nome;
        EXPECT_EQ(r.Fim->Mensagem, c.mensagem) << c.nome;
        EXPECT_EQ(r.PaginasNoFim, c.antes) << c.nome;
        EXPECT_EQ(r.Paginas.size(), static_cast<size_t>(c.antes)) << c.nome;
    }
}

// The first page comes at once and each later step waits 2000. The cancel issued at page 1 must
// cut that wait short: the whole run takes under 1500 ms.
TEST(TScanner, CancelStopsTheFeederAndKeepsPagesAlreadyOut) {
    FakeScanner f;
    f.Alimenta(1);
    for (int i = 0; i < 5; ++i)
        f.estado->Passos.push_back({EStatusScanner::Ok, Pagina(10), 2000});
    const auto inicio = std::chrono::steady_clock::now();
    const rColetaScan r = Digitaliza(*f.scanner, Config(false, true), [](TScanner& s, int) { s.Cancela(); });
    ASSERT_TRUE(r.Fim);
    EXPECT_EQ(StatusScanner(*r.Fim), EStatusScanner::Cancelado);
    EXPECT_EQ(r.Fim->Mensagem, "Digitalização cancelada");
    EXPECT_EQ(r.PaginasNoFim, 1);
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::milliseconds(1500));
    // A cancelled acquisition still ends the driver's acquisition once.
    EXPECT_EQ(f.estado->Terminos, 1);

    // The next acquisition starts afresh.
    f.estado->Passos.clear();
    // Three pages are fed, but without the feeder only one is taken, which shows the cancelled run
    // left no state behind.
    f.Alimenta(3);
    const rColetaScan depois = Digitaliza(*f.scanner, Config(false, false));
    ASSERT_TRUE(depois.Fim);
    EXPECT_TRUE(depois.Fim->Ok());
    EXPECT_EQ(depois.PaginasNoFim, 1);
}

// The fake lists one device of its own, "fake:0", plus the one pushed here. With nothing selected,
// Abre opens the first device.
TEST(TScanner, OpenListSelectAndClose) {
    FakeScanner f;
    f.estado->Dispositivos.push_back({"fake:1", "Ordalis", "Segundo", "sheetfed scanner"});
    std::optional<std::vector<rDispositivoScanner>> lista;
    QObject::connect(f.scanner.get(), &TScanner::DispositivosListados, f.scanner.get(),
                     [&lista](std::vector<rDispositivoScanner> d, rResultado) { lista = d; });
    f.scanner->ListaDispositivos();
    ASSERT_TRUE(EsperaAte([&] { return lista.has_value(); }));
    ASSERT_EQ(lista->size(), 2u);

    std::optional<rResultado> aberto;
    QObject::connect(f.scanner.get(), &TScanner::Aberto, f.scanner.get(), [&aberto](rResultado r) { aberto = r; });
    f.scanner->Abre();
    ASSERT_TRUE(EsperaAte([&] { return aberto.has_value(); }));
    EXPECT_TRUE(aberto->Ok());
    EXPECT_EQ(f.scanner->DispositivoSelecionado(), "fake:0");

    f.scanner->SelecionaDispositivo("fake:1");
    EXPECT_EQ(f.scanner->DispositivoSelecionado(), "fake:1");
    aberto.reset();
    f.scanner->Abre();
    ASSERT_TRUE(EsperaAte([&] { return aberto.has_value(); }));
    EXPECT_EQ(f.estado->NomeAberto, "fake:1");

    // A name that is not listed fails as a connection failure with the operator's message.
    f.scanner->SelecionaDispositivo("fake:9");
    aberto.reset();
    f.scanner->Abre();
    ASSERT_TRUE(EsperaAte([&] { return aberto.has_value(); }));
    EXPECT_EQ(StatusScanner(*aberto), EStatusScanner::FalhaConexao);
    EXPECT_EQ(aberto->Mensagem, "Não Foi possivel conectar ao scanner");

    bool fechado = false;
    QObject::connect(f.scanner.get(), &TScanner::Fechado, f.scanner.get(), [&fechado] { fechado = true; });
    f.scanner->Fecha();
    EXPECT_TRUE(EsperaAte([&] { return fechado; }));

    // With no devices and an empty selection, acquiring without configuring reports that no
    // scanner was found.
    f.estado->Dispositivos.clear();
    f.scanner->SelecionaDispositivo("");
    const rColetaScan r = Digitaliza(*f.scanner, std::nullopt);
    ASSERT_TRUE(r.Fim);
    EXPECT_EQ(StatusScanner(*r.Fim), EStatusScanner::SemDispositivo);
    EXPECT_EQ(r.Fim->Mensagem, "Nenhum scanner encontrado");
}

// Frames between the window and the scanner helper, over the channel the station opens: bodies up to the largest a
// frame holds arrive whole, each in a thread of its own as the helper's and the window's readers are; a longer
// packet is no frame, whether it fits the receiver's buffer or not.
TEST(ProtocoloScanner, FramesArriveWholeUpToTheLargestBody) {
    // Index 0 sends and index 1 receives.
    int par[2];
    ASSERT_TRUE(AbreCanalScanner(par));
    // kMaior is the largest body a frame accepts.
    constexpr size_t kMaior = 256 * 1024;
    std::string maior(kMaior, '\0');
    for (size_t i = 0; i < maior.size(); ++i)
        maior[i] = static_cast<char>(i * 7 + i / 4096);
    const std::string corpos[] = {"", "abc", maior, "depois do maior"};
    for (const std::string& corpo : corpos) {
        ASSERT_TRUE(EnviaFrame(par[0], EMensagemScanner::Progresso, corpo, -1, true)) << corpo.size();
        // An ASSERT here leaves only the lambda, so the thread still reaches join.
        std::thread([&] {
            rFrameScanner f;
            ASSERT_EQ(RecebeFrame(par[1], f), ERecepcaoScanner::Frame) << corpo.size();
            EXPECT_EQ(f.Tipo, EMensagemScanner::Progresso);
            EXPECT_TRUE(f.Corpo == corpo) << corpo.size();
            // The received Fd is -1 because no descriptor was sent.
            EXPECT_EQ(f.Fd, -1);
        }).join();
    }
    // A body one byte over the limit is refused before anything is sent.
    EXPECT_FALSE(EnviaFrame(par[0], EMensagemScanner::Progresso, maior + "x", -1, true));
    rFrameScanner f;
    for (const size_t corpo : {kMaior + 1, kMaior + 4096}) {
        std::string longo(8 + corpo, '\0');
        // The header is written by hand, as two 32-bit words for type and length, so that
        // oversized frames reach the receiver at all. Both one byte over and a page over must be
        // rejected.
        const uint32_t cabecalho[2] = {static_cast<uint32_t>(EMensagemScanner::Progresso),
                                       static_cast<uint32_t>(corpo)};
        std::memcpy(longo.data(), cabecalho, sizeof cabecalho);
        ASSERT_EQ(send(par[0], longo.data(), longo.size(), 0), static_cast<ssize_t>(longo.size()));
        EXPECT_EQ(RecebeFrame(par[1], f), ERecepcaoScanner::Erro) << corpo;
    }
    // After the sending end is closed, the receiver reports the end of the channel instead of an
    // error.
    close(par[0]);
    EXPECT_EQ(RecebeFrame(par[1], f), ERecepcaoScanner::Fim);
    close(par[1]);
}
