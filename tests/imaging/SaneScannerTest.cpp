#include "imaging/ImagemTestSupport.h"
#include "imaging/UImagem.h"
#include "imaging/UScannerRemoto.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <set>
#include <thread>

namespace {

using namespace std::chrono_literals;

// The test backend of SANE is the scanner, reached as the windows reach it: through the helper program beside
// this one. Two devices, a feeder that holds 10 pages.
class SaneTeste : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        setenv("SANE_CONFIG_DIR", TEST_FIXTURES "/sane", 1);
        GaranteAplicacao();
    }

    static std::unique_ptr<TScanner> Scanner(std::vector<rOpcaoDispositivo> opcoes = {},
                                             std::chrono::milliseconds semResposta = 120s,
                                             std::chrono::milliseconds cancelamento = 10s) {
        rOpcoesScannerRemoto o;
        o.Opcoes = std::move(opcoes);
        o.SemResposta = semResposta;
        o.Cancelamento = cancelamento;
        return std::make_unique<TScanner>(CriaDriverRemoto(std::move(o)));
    }

    // About a second a page: the whole feeder would take ten.
    static std::vector<rOpcaoDispositivo> Lento() { return {{"read-delay", "yes"}, {"read-delay-duration", "200000"}}; }

    static rConfiguracaoScan Config(ETipoPixel tipo, int dpi, bool alimentador) {
        rConfiguracaoScan c;
        c.TipoPixel = tipo;
        c.BitsPorPixel = tipo == ETipoPixel::RGB ? 24 : tipo == ETipoPixel::Cinza ? 8 : 1;
        c.Resolucao = dpi;
        c.Alimentador = alimentador;
        // Quarters of inches are whole in the device's fixed-point millimetres.
        c.Quadro = rQuadroScanner{1.25, 1.25, 2.5, 5.0};
        return c;
    }
};

} // namespace

TEST_F(SaneTeste, ListsAndSelectsDevices) {
    auto s = Scanner();
    std::optional<std::vector<rDispositivoScanner>> lista;
    QObject::connect(s.get(), &TScanner::DispositivosListados, s.get(),
                     [&lista](std::vector<rDispositivoScanner> d, rResultado) { lista = d; });
    s->ListaDispositivos();
    ASSERT_TRUE(EsperaAte([&] { return lista.has_value(); }));
    ASSERT_EQ(lista->size(), 2u);
    EXPECT_EQ((*lista)[0].Nome, "test:0");
    EXPECT_EQ((*lista)[1].Nome, "test:1");

    std::optional<rResultado> aberto;
    QObject::connect(s.get(), &TScanner::Aberto, s.get(), [&aberto](rResultado r) { aberto = r; });
    std::optional<rCapacidadesScanner> capacidades;
    QObject::connect(s.get(), &TScanner::CapacidadesConsultadas, s.get(),
                     [&capacidades](rResultado r, rCapacidadesScanner c) {
                         EXPECT_TRUE(r.Ok()) << r.Mensagem << " " << r.Detalhe;
                         capacidades = c;
                     });
    s->SelecionaDispositivo("test:1");
    s->Abre();
    ASSERT_TRUE(EsperaAte([&] { return aberto.has_value(); }));
    EXPECT_TRUE(aberto->Ok()) << aberto->Mensagem << " " << aberto->Detalhe;
    s->ConsultaCapacidades();
    ASSERT_TRUE(EsperaAte([&] { return capacidades.has_value(); }));
    EXPECT_TRUE(capacidades->Alimentador);
    EXPECT_FALSE(capacidades->Duplex);
    EXPECT_EQ(s->DispositivoSelecionado(), "test:1");

    s->SelecionaDispositivo("test:7");
    aberto.reset();
    s->Abre();
    ASSERT_TRUE(EsperaAte([&] { return aberto.has_value(); }));
    EXPECT_EQ(aberto->Mensagem, "Não Foi possivel conectar ao scanner");

    // Without its helper the station cannot reach any scanner.
    rOpcoesScannerRemoto semAuxiliar;
    semAuxiliar.Programa = "/nenhum/scannerordalis";
    TScanner perdido(CriaDriverRemoto(semAuxiliar));
    aberto.reset();
    QObject::connect(&perdido, &TScanner::Aberto, &perdido, [&aberto](rResultado r) { aberto = r; });
    perdido.Abre();
    ASSERT_TRUE(EsperaAte([&] { return aberto.has_value(); }));
    EXPECT_EQ(StatusScanner(*aberto), EStatusScanner::FalhaConexao);
    EXPECT_NE(aberto->Detalhe.find("/nenhum/scannerordalis"), std::string::npos) << aberto->Detalhe;
}

TEST_F(SaneTeste, PixelTypesAndFrameGiveTheImage) {
    struct {
        const char* nome;
        ETipoPixel tipo;
        int dpi;
        QImage::Format formato;
        QSize tamanho;
    } casos[] = {
        {"grey", ETipoPixel::Cinza, 200, QImage::Format_Grayscale8, {250, 750}},
        {"colour", ETipoPixel::RGB, 100, QImage::Format_RGB888, {125, 375}},
        {"black and white at depth 1", ETipoPixel::PretoBranco, 200, QImage::Format_Mono, {250, 750}},
    };
    auto s = Scanner();
    for (const auto& c : casos) {
        const rColetaScan r = Digitaliza(*s, Config(c.tipo, c.dpi, false));
        ASSERT_TRUE(r.Fim) << c.nome;
        ASSERT_TRUE(r.Fim->Ok()) << c.nome << ": " << r.Fim->Mensagem << " " << r.Fim->Detalhe;
        ASSERT_EQ(r.Paginas.size(), 1u) << c.nome;
        const QImage& p = r.Paginas[0];
        EXPECT_EQ(p.format(), c.formato) << c.nome;
        EXPECT_EQ(p.size(), c.tamanho) << c.nome;
        EXPECT_NEAR(p.dotsPerMeterX() * 0.0254, c.dpi, 0.5) << c.nome;
        EXPECT_FALSE(r.Efetiva->Alimentador) << c.nome;
    }
}

TEST_F(SaneTeste, GridLinesArriveBlackOnWhite) {
    auto s = Scanner();
    rConfiguracaoScan c = Config(ETipoPixel::PretoBranco, 100, false);
    c.Quadro = rQuadroScanner{0, 0, 2.5, 2.5};
    const rColetaScan r = Digitaliza(*s, c);
    ASSERT_TRUE(r.Fim && r.Fim->Ok());
    const QImage& p = r.Paginas.at(0);
    int pretos = 0;
    for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x)
            pretos += qGray(p.pixel(x, y)) < 128;
    // The test picture is a chequered grid of 10 mm squares: about half of it black.
    EXPECT_GT(pretos, p.width() * p.height() / 3);
    EXPECT_LT(pretos, p.width() * p.height() * 2 / 3);
}

TEST_F(SaneTeste, WholeFeederGivesItsTenPagesTwice) {
    auto s = Scanner();
    for (int lote = 0; lote < 2; ++lote) {
        const rColetaScan r = Digitaliza(*s, Config(ETipoPixel::Cinza, 100, true));
        ASSERT_TRUE(r.Fim);
        EXPECT_TRUE(r.Fim->Ok()) << r.Fim->Mensagem;
        EXPECT_TRUE(r.Efetiva->Alimentador);
        EXPECT_EQ(r.PaginasNoFim, 10);
        ASSERT_EQ(r.Paginas.size(), 10u);
        EXPECT_EQ(r.Numeros.back(), 10);
        EXPECT_EQ(r.Paginas[9].size(), QSize(125, 375));
    }
}

TEST_F(SaneTeste, DeviceStatusesBecomeOperatorMessages) {
    struct {
        const char* retorno;
        EStatusScanner status;
        const char* mensagem;
    } casos[] = {
        {"SANE_STATUS_NO_DOCS", EStatusScanner::SemPapel, "Scanner sem papel"},
        {"SANE_STATUS_JAMMED", EStatusScanner::Atolado, "Papel atolado no scanner"},
        {"SANE_STATUS_IO_ERROR", EStatusScanner::ErroComunicacao, "Erro de comunicação com o scanner"},
        {"SANE_STATUS_COVER_OPEN", EStatusScanner::TampaAberta, "Tampa do scanner aberta"},
    };
    for (const auto& c : casos) {
        auto s = Scanner({{"read-return-value", c.retorno}});
        const rColetaScan r = Digitaliza(*s, Config(ETipoPixel::Cinza, 100, true));
        ASSERT_TRUE(r.Fim) << c.retorno;
        EXPECT_EQ(StatusScanner(*r.Fim), c.status) << c.retorno;
        EXPECT_EQ(r.Fim->Mensagem, c.mensagem) << c.retorno;
        EXPECT_EQ(r.PaginasNoFim, 0) << c.retorno;
    }
}

TEST_F(SaneTeste, CancelDuringTheFeeder) {
    auto s = Scanner(Lento());
    const auto inicio = std::chrono::steady_clock::now();
    const rColetaScan r = Digitaliza(*s, Config(ETipoPixel::Cinza, 100, true), [](TScanner& sc, int) { sc.Cancela(); });
    ASSERT_TRUE(r.Fim);
    EXPECT_EQ(StatusScanner(*r.Fim), EStatusScanner::Cancelado);
    EXPECT_EQ(r.PaginasNoFim, 1);
    EXPECT_EQ(r.Paginas.size(), 1u);
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(4));

    // The device is usable again.
    s.reset();
    auto s2 = Scanner();
    const rColetaScan depois = Digitaliza(*s2, Config(ETipoPixel::Cinza, 100, false));
    ASSERT_TRUE(depois.Fim);
    EXPECT_TRUE(depois.Fim->Ok()) << depois.Fim->Mensagem;
}

// A page read in small, slow pieces arrives with its progress in rising steps of 5, some before the page is whole
// and the last at 100: the progress bar moves while the page is read, however seldom the helper reports.
TEST_F(SaneTeste, SlowPageReportsRisingProgressUpTo100) {
    auto s = Scanner(
        {{"read-limit", "yes"}, {"read-limit-size", "1000"}, {"read-delay", "yes"}, {"read-delay-duration", "100000"}});
    std::vector<int> passos;
    QObject::connect(s.get(), &TScanner::Progresso, s.get(), [&passos](int pagina, int percentual) {
        if (pagina == 1)
            passos.push_back(percentual);
    });
    const rColetaScan r = Digitaliza(*s, Config(ETipoPixel::Cinza, 100, false));
    ASSERT_TRUE(r.Fim);
    ASSERT_TRUE(r.Fim->Ok()) << r.Fim->Mensagem;
    ASSERT_EQ(r.Paginas.size(), 1u);
    ASSERT_GE(passos.size(), 2u);
    EXPECT_LT(passos.front(), 100);
    EXPECT_EQ(passos.back(), 100);
    EXPECT_TRUE(std::is_sorted(passos.begin(), passos.end())) << ::testing::PrintToString(passos);
    EXPECT_TRUE(std::all_of(passos.begin(), passos.end(), [](int p) { return p % 5 == 0; }));
}

TEST_F(SaneTeste, FramesOfEveryShapeGiveTheSamePicture) {
    rConfiguracaoScan cor = Config(ETipoPixel::RGB, 100, false);
    auto referencia = Scanner({{"test-picture", "Color pattern"}});
    const rColetaScan base = Digitaliza(*referencia, cor);
    ASSERT_TRUE(base.Fim && base.Fim->Ok());
    const QImage esperada = base.Paginas.at(0);
    referencia.reset();

    struct {
        const char* nome;
        std::vector<rOpcaoDispositivo> opcoes;
    } casos[] = {
        {"three frames, red green blue", {{"test-picture", "Color pattern"}, {"three-pass", "yes"}}},
        {"16 bits a sample", {{"test-picture", "Color pattern"}, {"depth", "16"}}},
        {"small reads", {{"test-picture", "Color pattern"}, {"read-limit", "yes"}, {"read-limit-size", "1000"}}},
    };
    for (const auto& c : casos) {
        auto s = Scanner(c.opcoes);
        rConfiguracaoScan config = cor;
        const rColetaScan r = Digitaliza(*s, config);
        ASSERT_TRUE(r.Fim) << c.nome;
        ASSERT_TRUE(r.Fim->Ok()) << c.nome << ": " << r.Fim->Mensagem << " " << r.Fim->Detalhe;
        const QImage& p = r.Paginas.at(0);
        EXPECT_EQ(p.format(), QImage::Format_RGB888) << c.nome;
        ASSERT_EQ(p.size(), esperada.size()) << c.nome;
        EXPECT_EQ(p, esperada) << c.nome;
    }
}

TEST_F(SaneTeste, HandScannerOfUnknownLengthAndPaddedLines) {
    struct {
        const char* nome;
        std::vector<rOpcaoDispositivo> opcoes;
        QSize tamanho;
    } casos[] = {
        // A hand scanner is 11 cm wide and tells its length only at the end (scanimage reads the same).
        {"length unknown", {{"hand-scanner", "yes"}}, {433, 669}},
        // 7 of the 125 pixels of each line are padding.
        {"pixels lost at the line ends", {{"ppl-loss", "7"}}, {118, 375}},
    };
    for (const auto& c : casos) {
        auto s = Scanner(c.opcoes);
        const rColetaScan r = Digitaliza(*s, Config(ETipoPixel::Cinza, 100, false));
        ASSERT_TRUE(r.Fim) << c.nome;
        ASSERT_TRUE(r.Fim->Ok()) << c.nome << ": " << r.Fim->Mensagem << " " << r.Fim->Detalhe;
        const QImage& p = r.Paginas.at(0);
        EXPECT_EQ(p.format(), QImage::Format_Grayscale8) << c.nome;
        EXPECT_EQ(p.size(), c.tamanho) << c.nome;
    }
}

// Lines of 125 bytes stay in the scanner's buffer: the page files must still hold the page as it arrived.
TEST_F(SaneTeste, PageOfOddLineLengthIsWrittenAsItArrived) {
    auto s = Scanner();
    const rColetaScan r = Digitaliza(*s, Config(ETipoPixel::Cinza, 100, false));
    ASSERT_TRUE(r.Fim && r.Fim->Ok());
    const QImage& pagina = r.Paginas.at(0);
    ASSERT_EQ(pagina.width(), 125);
    TempDir dir;
    struct {
        EFormatoImagem formato;
        const char* nome;
        int tolerancia;
    } casos[] = {{EFormatoImagem::TIFF, "p.tif", 0}, {EFormatoImagem::JPEG, "p.jpg", 40}};
    for (const auto& c : casos) {
        const std::string arquivo = dir.path() + c.nome;
        ASSERT_TRUE(GravaImagem(pagina, arquivo, c.formato, 8, 2, EModoGravacao::Novo).Ok()) << c.nome;
        QImage lida;
        ASSERT_TRUE(CarregaImagem(arquivo, 8, 1, lida).Ok()) << c.nome;
        ASSERT_EQ(lida.size(), pagina.size()) << c.nome;
        long diferentes = 0;
        for (int y = 0; y < lida.height(); ++y)
            for (int x = 0; x < lida.width(); ++x)
                diferentes += std::abs(qGray(lida.pixel(x, y)) - qGray(pagina.pixel(x, y))) > c.tolerancia;
        EXPECT_EQ(diferentes, 0) << c.nome;
    }
}

// The station's process never loads SANE: the helper does, and goes with its scanner.
TEST_F(SaneTeste, ScanningLoadsNoSaneIntoThisProcess) {
    auto s = Scanner();
    const rColetaScan r = Digitaliza(*s, Config(ETipoPixel::Cinza, 100, true));
    ASSERT_TRUE(r.Fim && r.Fim->Ok());
    EXPECT_EQ(r.Paginas.size(), 10u);
    EXPECT_EQ(SaneMapeado(), std::vector<std::string>{});
    const pid_t auxiliar = AuxiliarScanner();
    EXPECT_GT(auxiliar, 0);
    s.reset();
    EXPECT_EQ(EstadoProcesso(auxiliar), 0);
}

// A helper that stops answering, or dies, in the middle of the feeder ends the acquisition within the watchdog's
// time with the pages it gave, and is reaped; the next acquisition starts a fresh one.
TEST_F(SaneTeste, HelperThatStopsOrDiesEndsTheScanAndTheNextWorks) {
    struct {
        const char* nome;
        int sinal;
    } casos[] = {{"stopped", SIGSTOP}, {"killed", SIGKILL}};
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        auto s = Scanner(Lento(), 2s);
        pid_t auxiliar = -1;
        const auto inicio = std::chrono::steady_clock::now();
        const rColetaScan r = Digitaliza(*s, Config(ETipoPixel::Cinza, 100, true), [&](TScanner&, int n) {
            if (n != 1)
                return;
            auxiliar = AuxiliarScanner();
            kill(auxiliar, c.sinal);
        });
        ASSERT_TRUE(r.Fim);
        EXPECT_EQ(StatusScanner(*r.Fim), EStatusScanner::SemResposta);
        EXPECT_EQ(r.Fim->Mensagem, "O scanner parou de responder");
        EXPECT_EQ(r.PaginasNoFim, 1);
        ASSERT_EQ(r.Paginas.size(), 1u);
        EXPECT_EQ(r.Paginas[0].size(), QSize(125, 375));
        EXPECT_LT(std::chrono::steady_clock::now() - inicio, 8s);
        ASSERT_GT(auxiliar, 0);
        EXPECT_EQ(EstadoProcesso(auxiliar), 0);

        const rColetaScan depois = Digitaliza(*s, Config(ETipoPixel::Cinza, 100, false));
        ASSERT_TRUE(depois.Fim);
        EXPECT_TRUE(depois.Fim->Ok()) << depois.Fim->Mensagem << " " << depois.Fim->Detalhe;
        EXPECT_EQ(depois.Paginas.size(), 1u);
        EXPECT_GT(AuxiliarScanner(), 0);
        EXPECT_NE(AuxiliarScanner(), auxiliar);
    }
}

// A cancel the helper leaves unanswered ends it long before the watchdog would.
TEST_F(SaneTeste, UnansweredCancelEndsTheHelper) {
    auto s = Scanner(Lento(), 60s, 1s);
    const auto inicio = std::chrono::steady_clock::now();
    const rColetaScan r = Digitaliza(*s, Config(ETipoPixel::Cinza, 100, true), [](TScanner& sc, int n) {
        if (n != 1)
            return;
        kill(AuxiliarScanner(), SIGSTOP);
        sc.Cancela();
    });
    ASSERT_TRUE(r.Fim);
    EXPECT_EQ(StatusScanner(*r.Fim), EStatusScanner::SemResposta);
    EXPECT_NE(r.Fim->Detalhe.find("cancelamento"), std::string::npos) << r.Fim->Detalhe;
    EXPECT_EQ(r.PaginasNoFim, 1);
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, 10s);

    const rColetaScan depois = Digitaliza(*s, Config(ETipoPixel::Cinza, 100, false));
    ASSERT_TRUE(depois.Fim);
    EXPECT_TRUE(depois.Fim->Ok()) << depois.Fim->Mensagem << " " << depois.Fim->Detalhe;
}

// The helper never outlives the thread of the station that started it, and so never its program.
TEST_F(SaneTeste, HelperEndsWithTheThreadThatStartedIt) {
    auto driver = CriaDriverRemoto();
    pid_t auxiliar = -1;
    std::thread([&] {
        std::vector<rDispositivoScanner> lista;
        EXPECT_TRUE(driver->Lista(lista).Ok());
        auxiliar = AuxiliarScanner();
    }).join();
    ASSERT_GT(auxiliar, 0);
    EXPECT_TRUE(EsperaAte([&] { return EstadoProcesso(auxiliar) == 'Z'; }, 5000)) << EstadoProcesso(auxiliar);
    driver.reset();
    EXPECT_EQ(EstadoProcesso(auxiliar), 0);
}

// Pages travel in the helper's memory files, kept mapped and used again once the station lets a page go: a page
// the station still holds is never written over, and a feeder does not take fresh memory for every page.
TEST_F(SaneTeste, PageMemoryIsUsedAgainOnlyOnceLetGo) {
    auto s = Scanner();
    s->Configura(Config(ETipoPixel::Cinza, 100, true));
    QImage primeira;
    std::vector<const uchar*> enderecos;
    std::optional<rResultado> fim;
    QObject contexto;
    QObject::connect(s.get(), &TScanner::PaginaRecebida, &contexto, [&](QImage p, int n) {
        enderecos.push_back(p.constBits());
        if (n == 1 && primeira.isNull())
            primeira = p;
    });
    QObject::connect(s.get(), &TScanner::AquisicaoTerminada, &contexto, [&](rResultado r, int) { fim = r; });
    for (int lote = 0; lote < 2; ++lote) {
        fim.reset();
        s->Adquire();
        ASSERT_TRUE(EsperaAte([&] { return fim.has_value(); }));
        ASSERT_TRUE(fim->Ok()) << fim->Mensagem << " " << fim->Detalhe;
    }
    ASSERT_EQ(enderecos.size(), 20u);
    // However far the station falls behind, the second batch finds the first one's files given back (but the
    // first page's): eleven at most, not twenty.
    const std::set<const uchar*> distintos(enderecos.begin(), enderecos.end());
    EXPECT_LE(distintos.size(), 11u);
    EXPECT_EQ(std::count(enderecos.begin(), enderecos.end(), primeira.constBits()), 1);
    EXPECT_EQ(primeira.size(), QSize(125, 375));
}

// A helper that died or hung between two scans is replaced when the next one starts, with the settings asked:
// the feeder still gives all its pages.
TEST_F(SaneTeste, HelperLostBetweenScansIsReplacedWithTheSettingsAsked) {
    struct {
        const char* nome;
        int sinal;
    } casos[] = {{"killed", SIGKILL}, {"stopped", SIGSTOP}};
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        auto s = Scanner({}, 2s);
        const rColetaScan antes = Digitaliza(*s, Config(ETipoPixel::Cinza, 100, false));
        ASSERT_TRUE(antes.Fim && antes.Fim->Ok());
        const pid_t perdido = AuxiliarScanner();
        ASSERT_GT(perdido, 0);
        kill(perdido, c.sinal);
        const rColetaScan depois = Digitaliza(*s, Config(ETipoPixel::Cinza, 100, true));
        ASSERT_TRUE(depois.Fim);
        EXPECT_TRUE(depois.Fim->Ok()) << depois.Fim->Mensagem << " " << depois.Fim->Detalhe;
        EXPECT_EQ(depois.Paginas.size(), 10u);
        EXPECT_EQ(EstadoProcesso(perdido), 0);
    }
}
