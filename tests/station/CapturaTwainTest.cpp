/*
 * Tests the station's scanning path: page file names, the settings and controls drawn from a
 * scanner's capabilities, CapturaTwain runs against a scripted fake driver or SANE's test backend
 * through a helper process, and the writing, showing and removing of pages in the open process.
 * Every TEST_F starts from EstacaoCaptura's fresh session and emptied Images/ and Captura/
 * folders, and tests that loop call SetUp again so each case starts from an empty process.
 * Operator actions that must happen while CapturaTwain waits in its own event loop are made by
 * QTimers that poll the top-level windows and click buttons or send keys. Every message shown to
 * the operator lands in avisos and is compared by its text.
 */
#include "imaging/UScannerFake.h"
#include "imaging/UScannerRemoto.h"
#include "station/CapturaTestSupport.h"
#include "station/JanelaCapturaTestSupport.h"
#include "station/UCapturaTwain.h"
#include "support/ControlesJanela.h"
#include "tests/SessaoCapturaTeste.h"

#include "foundation/UProfile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <chrono>
#include <csignal>
#include <cstdlib>

using namespace captura_teste;

namespace {

// A scanner over the fake driver that shares estado with the test: steps pushed onto Passos after
// construction reach the driver, and what the driver records (Configuracoes, PaginasLidas) can be
// read back here.
struct Fake {
    // Declared before scanner because members are initialised in declaration order; swapped,
    // scanner's initializer would hand the driver an estado not yet built.
    std::shared_ptr<rEstadoScannerFake> estado = std::make_shared<rEstadoScannerFake>();
    std::unique_ptr<TScanner> scanner = std::make_unique<TScanner>(std::make_unique<TDriverScannerFake>(estado));
    // Each width becomes one Ok step carrying that page image, so a feeder of N pages is N calls'
    // worth of widths in order.
    void Alimenta(std::vector<int> larguras) {
        for (int l : larguras)
            estado->Passos.push_back({EStatusScanner::Ok, Pagina(l), 0});
    }
};

// SANE's test backend through the scanner helper beside this program, as the windows reach it.
std::unique_ptr<TScanner> ScannerSane(std::vector<rOpcaoDispositivo> opcoes = {}) {
    // opcoes are SANE device options by name and value, such as read-return-value and read-delay
    // in the tests below; an empty list leaves the backend at its configuration.
    rOpcoesScannerRemoto o;
    o.Opcoes = std::move(opcoes);
    return std::make_unique<TScanner>(CriaDriverRemoto(std::move(o)));
}

// The progress window of the scan under way, when it is on screen.
QDialog* DialogoProgresso() {
    // The first visible QDialog titled "Captura de Imagem" is taken; nullptr lets the polling
    // timers simply try again on their next tick.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == QStringLiteral("Captura de Imagem"))
            if (auto* d = qobject_cast<QDialog*>(w))
                return d;
    return nullptr;
}

// A key where the keyboard sends it: to the focused control of the active progress window, or to the window.
void TeclaNoProgresso(QDialog* progresso, Qt::Key tecla, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    // The window is activated and waited for up to a second first, so the key is not lost to
    // another window.
    progresso->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(progresso, 1000));
    QWidget* alvo = QApplication::focusWidget();
    // The key goes to the focused control only when that control belongs to progresso; otherwise
    // it goes to the dialog itself, so no key ever lands outside the progress window.
    QTest::keyClick(alvo && alvo->window() == progresso ? alvo : progresso, tecla, mods);
}

// The expected notice for a scan cut short: reason, a \r, then the count kept;
// Interrompida("Digitalização cancelada.", 1) ends with "mantidas: 1.".
std::string Interrompida(const char* motivo, size_t paginas) {
    return std::string(motivo) + "\rAs páginas recebidas até aqui foram mantidas: " + std::to_string(paginas) + ".";
}

// Adds the SANE configuration and watchdog setting the scanning tests need on top of
// EstacaoCaptura.
class CapturaTwainTeste : public EstacaoCaptura {
  protected:
    // Runs once before the suite, so every SANE scanner built by these tests reads the fixtures'
    // configuration.
    static void SetUpTestSuite() { setenv("SANE_CONFIG_DIR", TEST_FIXTURES "/sane", 1); }
    // Both settings are put back because the stalled-helper test switches SANE_CONFIG_DIR to
    // sane-lento and the watchdog to 2; the default comes from a default-built rFonteCaptura.
    void TearDown() override {
        EstacaoCaptura::TearDown();
        setenv("SANE_CONFIG_DIR", TEST_FIXTURES "/sane", 1);
        estacao.Estacao().Config.TempoSemResposta = rFonteCaptura{}.TempoSemResposta;
    }

    // Doc() uses at() with the current index, which would throw on -1; returning 0 lets the timers
    // poll before the first page has made a document.
    size_t PaginasDoDocumento() const { return DocumentoAtual(sessao) < 0 ? 0 : Doc().Paginas.size(); }
};

} // namespace

// Names are the docId and docType at three digits each, then the process number padded to six
// digits (longer numbers kept whole), then the extension for page 1 or the page minus one as a
// suffix of at least three digits: {123, 12, 345, 1} gives "012" "345" "000123" ".tif", and page
// 1001 gives ".1000".
TEST(NomeArquivoPagina, PositionalNames) {
    TSessaoCaptura sessao;
    struct {
        int processo, docId, docType, pagina;
        const char* extensao;
        const char* nome;
    } casos[] = {
        {123, 1, 1, 1, ".jpg", "001001000123.jpg"},      {123, 1, 1, 2, ".jpg", "001001000123.001"},
        {123, 1, 1, 12, ".tif", "001001000123.011"},     {123, 12, 345, 1, ".tif", "012345000123.tif"},
        {1234567, 1, 1, 1, ".jpg", "0010011234567.jpg"}, {1234567, 2, 7, 3, ".jpg", "0020071234567.002"},
        {5, 1, 1, 1001, ".tif", "001001000005.1000"},
    };
    for (const auto& c : casos)
        EXPECT_EQ(NomeArquivoPagina(c.processo, c.docId, c.docType, c.pagina, c.extensao), c.nome) << c.nome;

    sessao.ExtensaoImagem = ".tif";
    // The production name puts a three-digit counter before the extension instead: 42 becomes
    // "042".
    EXPECT_EQ(NomeArquivoPaginaProducao(sessao, 123, 1, 1, 0), "001001000123000.tif");
    EXPECT_EQ(NomeArquivoPaginaProducao(sessao, 1234567, 1, 1, 42), "0010011234567042.tif");
    sessao.ExtensaoImagem = ".jpg";
}

TEST_F(CapturaTwainTeste, SettingsSentToTheScanner) {
    // papel indexes this list directly: 1 gives Carta's 8.5 × 11 and 2 Cheque's 1.5 × 2.25, while
    // 0 and 3 (past the end) send no frame at all.
    estacao.Estacao().PaperSizes = {{9.0, 12.0, "A4"}, {8.5, 11.0, "Carta"}, {1.5, 2.25, "Cheque"}};
    estacao.Estacao().Config.Resolution = 300;
    struct {
        int bits;
        bool duplex, multiplas;
        int papel;
        ETipoPixel tipo;
        std::optional<rQuadroScanner> quadro;
    } casos[] = {
        {1, false, false, 0, ETipoPixel::PretoBranco, std::nullopt},
        {8, true, false, 2, ETipoPixel::Cinza, rQuadroScanner{0, 0, 1.5, 2.25}},
        {24, false, true, 1, ETipoPixel::RGB, rQuadroScanner{0, 0, 8.5, 11.0}},
        {8, true, true, 3, ETipoPixel::Cinza, std::nullopt},
    };
    for (const auto& c : casos) {
        // A fresh Fake per case keeps Configuracoes at one entry, so index 0 is always this case's
        // settings.
        Fake f;
        sessao.BitsPerPixel = c.bits;
        ConfiguraScanner(estacao.Estacao(), sessao, *f.scanner, c.duplex, c.multiplas, c.papel);
        // The settings are waited for rather than read at once, up to EsperaAte's limit.
        ASSERT_TRUE(EsperaAte([&] { return f.estado->Configuracoes.size() == 1; })) << c.bits;
        const rConfiguracaoScan& e = f.estado->Configuracoes[0];
        EXPECT_EQ(e.BitsPorPixel, c.bits);
        // Pixel type follows the depth: 1 bit black and white, 8 grey, 24 RGB.
        EXPECT_EQ(e.TipoPixel, c.tipo) << c.bits;
        EXPECT_EQ(e.Resolucao, 300);
        EXPECT_EQ(e.Duplex, c.duplex);
        EXPECT_EQ(e.Alimentador, c.multiplas);
        ASSERT_EQ(e.Quadro.has_value(), c.quadro.has_value()) << c.papel;
        if (c.quadro) {
            EXPECT_EQ(e.Quadro->Esquerda, 0);
            EXPECT_EQ(e.Quadro->Topo, 0);
            EXPECT_EQ(e.Quadro->Direita, c.quadro->Direita);
            EXPECT_EQ(e.Quadro->Base, c.quadro->Base);
        }
    }

    QComboBox combo;
    combo.addItem(QStringLiteral("velho"));
    // The combo already holds "velho"; a count of 3 shows the load replaces the old items rather
    // than adding to them, keeps the list order and selects the first.
    CarregaTamanhosPapel(estacao.Estacao().PaperSizes, &combo);
    ASSERT_EQ(combo.count(), 3);
    EXPECT_EQ(combo.itemText(2), QStringLiteral("Cheque"));
    EXPECT_EQ(combo.currentIndex(), 0);
}

TEST_F(CapturaTwainTeste, ControlsFollowWhatTheScannerCanDo) {
    struct {
        const char* nome;
        std::string tipoFonte;
        EStatusScanner abertura, consulta;
        bool duplex, alimentador;
        int enabledColor, bits;
        bool duplexHabilitado, multiHabilitado, multiMarcado, corHabilitada, corMarcada, papelHabilitado;
        const char* mensagem;
    } casos[] = {
        {"duplex feeder in colour", "TWAIN", EStatusScanner::Ok, EStatusScanner::Ok, true, true, 1, 24, true, true,
         true, true, true, true, ""},
        {"flatbed, grey", "TWAIN", EStatusScanner::Ok, EStatusScanner::Ok, false, false, 1, 8, false, false, false,
         true, false, true, ""},
        {"colour switched off", "TWAIN", EStatusScanner::Ok, EStatusScanner::Ok, true, true, 0, 24, true, true, true,
         false, false, true, ""},
        {"unreachable", "TWAIN", EStatusScanner::FalhaConexao, EStatusScanner::Ok, true, true, 0, 24, false, false,
         false, false, false, false, "Não Foi possivel conectar ao scanner"},
        {"opens but cannot tell what it can do", "TWAIN", EStatusScanner::Ok, EStatusScanner::ErroComunicacao, true,
         true, 0, 24, false, false, false, false, false, false,
         "Falha na comunicação com o SCANNER - 4\rErro: Erro de comunicação com o scanner"},
        {"scanner that stopped answering", "TWAIN", EStatusScanner::Ok, EStatusScanner::SemResposta, true, true, 0, 24,
         false, false, false, false, false, false,
         "Falha na comunicação com o SCANNER - 15\rErro: O scanner parou de responder"},
        {"folder station", "DIRETORIO", EStatusScanner::Ok, EStatusScanner::Ok, true, true, 1, 24, false, false, false,
         false, false, false, ""},
    };
    // Every control starts disabled and the colour box checked, so each expectation shows what
    // ConectaScanner itself set.
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        Fake f;
        f.estado->Capacidades = {c.duplex, c.alimentador};
        f.estado->StatusAbertura = c.abertura;
        f.estado->StatusCapacidades = c.consulta;
        estacao.Estacao().Config.TipoFonte = c.tipoFonte;
        // The colour box ends checked only in the first case, where EnabledColor is 1 and the
        // depth is 24; grey scanning or EnabledColor 0 leave it unchecked.
        estacao.Estacao().Config.EnabledColor = c.enabledColor;
        sessao.BitsPerPixel = c.bits;
        QCheckBox duplex, multi, cor;
        QLabel rotulo;
        QComboBox papel;
        for (QWidget* w : std::initializer_list<QWidget*>{&duplex, &multi, &cor, &rotulo, &papel})
            w->setEnabled(false);
        cor.setChecked(true);
        avisos.mensagens.clear();
        // A failed opening or capability query leaves every control disabled and gives exactly one
        // notice; a folder station (DIRETORIO) disables them without any notice.
        ConectaScanner(estacao.Estacao(), sessao, *f.scanner, &duplex, &multi, &cor, &rotulo, &papel);
        EXPECT_EQ(duplex.isEnabled(), c.duplexHabilitado);
        EXPECT_EQ(multi.isEnabled(), c.multiHabilitado);
        EXPECT_EQ(multi.isChecked(), c.multiMarcado);
        EXPECT_EQ(cor.isEnabled(), c.corHabilitada);
        // The folder case states only that the colour box is disabled, so its check mark is
        // compared for TWAIN sources alone.
        if (c.tipoFonte == "TWAIN") {
            EXPECT_EQ(cor.isChecked(), c.corMarcada);
        }
        EXPECT_EQ(papel.isEnabled(), c.papelHabilitado);
        EXPECT_EQ(rotulo.isEnabled(), c.papelHabilitado);
        // An empty mensagem in the table means no notice at all.
        EXPECT_EQ(avisos.mensagens,
                  std::string(c.mensagem).empty() ? std::vector<std::string>{} : std::vector<std::string>{c.mensagem});
    }
    // The last case leaves DIRETORIO in the station's configuration; it is set back to TWAIN.
    estacao.Estacao().Config.TipoFonte = "TWAIN";
}

// The SANE test backend as the scanner: its flatbed gives one page, its feeder ten.
TEST_F(CapturaTwainTeste, SaneScansIntoTheOpenProcess) {
    // paginas counts page records and arquivos files in Images/; a multi-page TIFF has ten records
    // but a single file.
    struct {
        const char* nome;
        const char* extensao;
        int bits, multiPagina;
        bool multiplas;
        const char* retorno; // the backend's read status, or none
        bool resultado;
        int paginas;
        int arquivos;
        const char* mensagem;
    } casos[] = {
        {"one page, JPEG", ".jpg", 8, 0, false, nullptr, true, 1, 1, nullptr},
        {"whole feeder, one TIFF per page", ".tif", 1, 0, true, nullptr, true, 10, 10, nullptr},
        {"whole feeder, one multi-page TIFF", ".tif", 1, 1, true, nullptr, true, 10, 1, nullptr},
        {"empty feeder", ".jpg", 8, 0, true, "SANE_STATUS_NO_DOCS", false, 0, 0, "Scanner sem papel"},
        {"jam", ".jpg", 8, 0, true, "SANE_STATUS_JAMMED", false, 0, 0,
         "Status do Scanner inválido Erro: Papel atolado no scanner"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        // Called again so each case starts with an empty process and empty folders.
        SetUp();
        Formato(c.extensao, c.bits, c.multiPagina);
        estacao.Estacao().Config.Resolution = 100;
        std::vector<rOpcaoDispositivo> opcoes;
        // Naming a read status makes the backend's reads end with it, which gives the empty feeder
        // and the jam.
        if (c.retorno)
            opcoes.push_back({"read-return-value", c.retorno});
        auto scanner = ScannerSane(opcoes);
        TVisualizadorImagem viewer;
        EXPECT_EQ(CapturaTwain(estacao.Estacao(), sessao, sessao, &viewer, *scanner, false, 0, c.multiplas, nullptr),
                  c.resultado);
        EXPECT_EQ(sessao.ImagensDigitalizadas, c.paginas > 0);
        EXPECT_EQ(avisos.mensagens, c.mensagem ? std::vector<std::string>{c.mensagem} : std::vector<std::string>{});
        // A failed scan without any page leaves no document and no file behind.
        if (c.paginas == 0) {
            EXPECT_TRUE(sessao.ProcessoAtual.Documentos.empty());
            EXPECT_TRUE(ArquivosEm(estacao.Estacao().DirImages).empty());
            continue;
        }
        ASSERT_EQ(Doc().Paginas.size(), static_cast<size_t>(c.paginas));
        EXPECT_EQ(ArquivosEm(estacao.Estacao().DirImages).size(), static_cast<size_t>(c.arquivos));
        for (int n = 1; n <= c.paginas; ++n) {
            const rPagina& p = Doc().Paginas[static_cast<size_t>(n - 1)];
            EXPECT_EQ(p.PageNum, n);
            EXPECT_EQ(p.IsFoto, 0);
            // With OutPutFileMultiPage 1 every record names the first page's file; otherwise page
            // n has its own name.
            EXPECT_EQ(p.ImageFileName, Nome(c.multiPagina == 1 ? 1 : n));
            const std::string caminho = estacao.Estacao().DirImages + p.ImageFileName;
            // The format is checked by the file's first bytes, not by its name.
            EXPECT_TRUE(sessao.ExtensaoImagem == ".jpg" ? EhJpeg(caminho) : EhTiff(caminho)) << p.ImageFileName;
        }
        if (c.multiPagina == 1) {
            EXPECT_EQ(PaginasDe(estacao.Estacao().DirImages + Nome(1)), 10);
        }
        if (sessao.ExtensaoImagem == ".tif") {
            // Both TIFF cases scan at 1 bit, so the file holds one sample per pixel.
            EXPECT_EQ(AmostrasTiff(estacao.Estacao().DirImages + Nome(1)), 1);
        }
        EXPECT_FALSE(viewer.TemImagem());
    }
}

TEST_F(CapturaTwainTeste, PagesBeforeADeviceFailureAreKept) {
    Fake f;
    f.Alimenta({101, 102});
    // A jam between the second and third sheets: the scan stops there, so width 103 is never read
    // and the pages already written stay.
    f.estado->Passos.push_back({EStatusScanner::Atolado, {}, 0});
    f.Alimenta({103});
    EXPECT_FALSE(CapturaTwain(estacao.Estacao(), sessao, sessao, nullptr, *f.scanner, false, 0, true, nullptr));
    EXPECT_EQ(avisos.mensagens, std::vector<std::string>{"Status do Scanner inválido Erro: Papel atolado no scanner"});
    EXPECT_EQ(LargurasNoDisco(), (std::vector<int>{101, 102}));
    EXPECT_TRUE(sessao.ImagensDigitalizadas);

    // The next scan goes on after them; an empty feeder after pages is its normal end.
    avisos.mensagens.clear();
    // Only 104 remains queued; after it the fake feeder is empty, which ends this scan with true.
    f.estado->Passos.clear();
    f.Alimenta({104});
    EXPECT_TRUE(CapturaTwain(estacao.Estacao(), sessao, sessao, nullptr, *f.scanner, false, 0, true, nullptr));
    EXPECT_TRUE(avisos.mensagens.empty());
    EXPECT_EQ(LargurasNoDisco(), (std::vector<int>{101, 102, 104}));
    // The new page is numbered after the two kept ones, so its name is the third page's.
    EXPECT_EQ(NomesRegistros(), (std::vector<std::string>{Nome(1), Nome(2), Nome(3)}));
}

TEST_F(CapturaTwainTeste, OperatorStopsTheFeederAndKeepsWhatArrived) {
    Fake f;
    f.Alimenta({101});
    for (int l : {102, 103, 104})
        f.estado->Passos.push_back({EStatusScanner::Ok, Pagina(l), 3000});
    QTimer relogio;
    // Waits until the first page has made a document, then clicks Cancelar in the progress window.
    QObject::connect(&relogio, &QTimer::timeout, &relogio, [&] {
        if (DocumentoAtual(sessao) < 0)
            return;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowTitle() == QStringLiteral("Captura de Imagem"))
                for (QPushButton* b : w->findChildren<QPushButton*>())
                    if (b->text() == QStringLiteral("&Cancelar")) {
                        // Stopped before the click so later ticks do not click again while the
                        // window closes.
                        relogio.stop();
                        b->click();
                    }
    });
    relogio.start(10);
    const auto inicio = std::chrono::steady_clock::now();
    EXPECT_TRUE(CapturaTwain(estacao.Estacao(), sessao, sessao, nullptr, *f.scanner, false, 0, true, nullptr));
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::milliseconds(2500));
    EXPECT_EQ(LargurasNoDisco(), std::vector<int>{101});
    EXPECT_EQ(avisos.mensagens, std::vector<std::string>{Interrompida("Digitalização cancelada.", 1)});
    EXPECT_TRUE(sessao.ImagensDigitalizadas);
}

TEST_F(CapturaTwainTeste, UnreachableScannerAsksTheOperator) {
    for (bool tentaDeNovo : {false, true}) {
        SCOPED_TRACE(tentaDeNovo);
        // Reset per pass so the retry and cancel passes each begin with no document.
        SetUp();
        Fake f;
        f.estado->StatusAbertura = EStatusScanner::FalhaConexao;
        // The selected name is what the dialog must show in LabelNome.
        f.scanner->SelecionaDispositivo("fake:0");
        f.Alimenta({120});
        std::string textoErro, nomeMostrado;
        QuandoAparecer<TFrmComunicaScanner>([&](TFrmComunicaScanner* d) {
            textoErro = Controle<QLabel>(*d, "LabelMsgErro")->text().toStdString();
            nomeMostrado = Controle<QLabel>(*d, "LabelNome")->text().toStdString();
            // Opening is made to succeed before the click, so a retry reaches the scanner and
            // scans the one queued page.
            f.estado->StatusAbertura = EStatusScanner::Ok;
            (tentaDeNovo ? Controle<QPushButton>(*d, "ButtonOk") : Controle<QPushButton>(*d, "ButtonCancelar"))
                ->click();
        });
        // Ok (retry) returns true with one document; Cancelar returns false with none; neither
        // leaves a notice.
        EXPECT_EQ(CapturaTwain(estacao.Estacao(), sessao, sessao, nullptr, *f.scanner, false, 0, false, nullptr),
                  tentaDeNovo);
        // rfind at position 0 checks the error text only as a prefix.
        EXPECT_EQ(textoErro.rfind("Não Foi possivel conectar ao scanner", 0), 0u) << textoErro;
        EXPECT_EQ(nomeMostrado, "fake:0");
        EXPECT_EQ(sessao.ProcessoAtual.Documentos.size(), tentaDeNovo ? 1u : 0u);
        EXPECT_TRUE(avisos.mensagens.empty());
    }
}

TEST_F(CapturaTwainTeste, FailedWriteDropsThePageAndStopsTheFeeder) {
    Fake f;
    for (int l : {101, 102, 103, 104})
        f.estado->Passos.push_back({EStatusScanner::Ok, Pagina(l), 100});
    // A folder that does not exist, so every page write fails.
    estacao.Estacao().DirImages = estacao.Base() + "semPasta/";
    EXPECT_FALSE(CapturaTwain(estacao.Estacao(), sessao, sessao, nullptr, *f.scanner, false, 0, true, nullptr));
    // One notice for the whole run, and no document is created for pages that were never written.
    EXPECT_EQ(avisos.mensagens, std::vector<std::string>{"V.3.7.0.31 - Estação: 7\rFalha ao gravar imagem"});
    EXPECT_TRUE(sessao.ProcessoAtual.Documentos.empty());
    EXPECT_FALSE(sessao.ImagensDigitalizadas);
    // The feeder stopped at the failure: the last sheets were never drawn in.
    EXPECT_LT(f.estado->PaginasLidas, 4);

    avisos.mensagens.clear();
    TVisualizadorImagem viewer;
    viewer.InsereNoFim(Pagina(90));
    viewer.InsereNoFim(Pagina(91));
    // Outside a scan, each failed page gives its own notice: two pages, two notices, and 0 pages
    // written.
    EXPECT_EQ(GravaPaginas(estacao.Estacao(), sessao, sessao, &viewer, false), 0);
    EXPECT_EQ(avisos.mensagens.size(), 2u);
    EXPECT_TRUE(sessao.ProcessoAtual.Documentos.empty());
}

TEST_F(CapturaTwainTeste, PhotoKeepsItsOwnFileInAMultiPageDocument) {
    // TIFF at 1 bit with multi-page output, so scanned pages are appended to the document's first
    // file.
    Formato(".tif", 1, 1);
    Digitaliza({101, 102});
    Fotografa(150);
    Digitaliza({103});
    // The photo takes its own file named after its page number 3, and page 4 goes back into the
    // shared file, whose third image it becomes.
    EXPECT_EQ(NomesRegistros(), (std::vector<std::string>{Nome(1), Nome(1), Nome(3), Nome(1)}));
    EXPECT_EQ(PaginasDe(estacao.Estacao().DirImages + Nome(1)), 3);
    EXPECT_EQ(LarguraDe(estacao.Estacao().DirImages + Nome(1), 3), 103);
    EXPECT_EQ(AmostrasTiff(estacao.Estacao().DirImages + Nome(1)), 1);
    // The shared file keeps the 1-bit scan's single sample while the photo's file is colour, with
    // three.
    EXPECT_EQ(AmostrasTiff(estacao.Estacao().DirImages + Nome(3)), 3);
    EXPECT_EQ(Doc().Paginas[2].IsFoto, 1);
    EXPECT_TRUE(sessao.ProcessoAtual.Foto.Capturada);
    EXPECT_EQ(sessao.ProcessoAtual.Foto.Arquivo, Nome(3));

    // Page 4 is the third page of the shared file.
    TVisualizadorImagem viewer;
    QLineEdit campo;
    int pagina = 0;
    // Page 4 is read as image 3 of the shared file, and the field shows the position out of all
    // four records.
    MostraPagina(estacao.Estacao(), sessao, sessao, pagina, 4, &viewer, &campo, nullptr, false);
    EXPECT_EQ(viewer.Imagem().Imagem().width(), 103);
    EXPECT_EQ(campo.text(), QStringLiteral("Página: 4 de 4"));
    MostraPagina(estacao.Estacao(), sessao, sessao, pagina, 3, &viewer, &campo, nullptr, false);
    EXPECT_EQ(viewer.Imagem().Imagem().width(), 150);
}

TEST_F(CapturaTwainTeste, NewDocumentAfterRemovalsTakesAnUnusedDocId) {
    // An attached file document (IsFile) takes DocId 1 before the scan, so the scan's document
    // gets 2.
    rDocs anexo;
    anexo.DocId = 1;
    anexo.IsFile = true;
    anexo.Paginas.push_back({1, "anexo.pdf", 0, false});
    sessao.ProcessoAtual.Documentos.push_back(anexo);
    Digitaliza({101});
    anexo.DocId = 3;
    sessao.ProcessoAtual.Documentos.push_back(anexo);
    ASSERT_EQ(Doc().DocId, 2);

    // Removing the only page of document 2 removes the document and leaves no current document.
    RemovePagina(estacao.Estacao(), sessao, sessao, 1);
    ASSERT_EQ(sessao.ProcessoAtual.Documentos.size(), 2u);
    EXPECT_EQ(sessao.ProcessoAtual.Documentos[0].DocId, 1);
    EXPECT_EQ(sessao.ProcessoAtual.Documentos[1].DocId, 3);
    EXPECT_EQ(sessao.ProcessoAtual.NumDocumentos, 2);
    EXPECT_EQ(DocumentoAtual(sessao), -1);

    Digitaliza({102});
    // The next document takes 4, one above the highest DocId present (3), not the freed 2.
    EXPECT_EQ(Doc().DocId, 4);
    EXPECT_EQ(Doc().DocName, "Documento");
    EXPECT_EQ(NomesRegistros(), std::vector<std::string>{Nome(1, 4)});
    EXPECT_EQ(sessao.ProcessoAtual.NumDocumentos, 3);
}

TEST_F(CapturaTwainTeste, ProductionPagesNeverJoinAnEarlierFile) {
    Formato(".tif", 8, 1);
    const std::string antigo = estacao.Estacao().DirCaptura + "001001000123000.tif";
    // A one-page TIFF already stands under counter 000.
    ASSERT_TRUE(GravaImagem(Pagina(80), antigo, EFormatoImagem::TIFF, 8, 220, EModoGravacao::Novo).Ok());
    TVisualizadorImagem viewer;
    viewer.Imagem().DefineImagem(Pagina(101));
    int usado = -1;
    // The next free counter (1) is used and written as a new file even with multi-page output on;
    // the old file keeps one page.
    EXPECT_TRUE(GravaPaginaProducao(estacao.Estacao(), sessao, sessao, &viewer, 0, usado).Ok());
    EXPECT_EQ(usado, 1);
    EXPECT_EQ(PaginasDe(antigo), 1);
    EXPECT_EQ(LarguraDe(estacao.Estacao().DirCaptura + "001001000123001.tif"), 101);
    EXPECT_FALSE(viewer.TemImagem());

    // The production dialog counts on from the name it used.
    Fake f;
    f.Alimenta({102, 103});
    // The dialog is given two sheets; with CheckBoxMultiAquire checked, one click of Button1
    // writes both.
    TfrmCapturaTwain dialogo(estacao.Estacao(), sessao, sessao, *f.scanner);
    Controle<QCheckBox>(dialogo, "CheckBoxMultiAquire")->setChecked(true);
    Controle<QPushButton>(dialogo, "Button1")->click();
    // The counter continues from the file written above: pages at 002 and 003, and 4 is next.
    EXPECT_EQ(dialogo.Contador(), 4);
    EXPECT_EQ(LarguraDe(estacao.Estacao().DirCaptura + "001001000123000.tif"), 80);
    EXPECT_EQ(LarguraDe(estacao.Estacao().DirCaptura + "001001000123002.tif"), 102);
    EXPECT_EQ(LarguraDe(estacao.Estacao().DirCaptura + "001001000123003.tif"), 103);
    // Production pages go to Captura/ only and add no document to the process.
    EXPECT_TRUE(sessao.ProcessoAtual.Documentos.empty());
}

TEST_F(CapturaTwainTeste, ChosenScannerIsKeptInTheStationFile) {
    Fake f;
    // The choice is written to the station's ini under [TWAIN] Scanner and selected on the scanner
    // given.
    EXPECT_TRUE(GuardaScannerSelecionado(estacao.Estacao(), *f.scanner, "fake:0"));
    EXPECT_EQ(ProfileFile::Load(estacao.Estacao().IniFileName).ReadString("TWAIN", "Scanner", ""), "fake:0");
    EXPECT_EQ(f.scanner->DispositivoSelecionado(), "fake:0");
    auto sane = CriaScanner(estacao.Estacao());
    // A scanner built afterwards from the station starts with that device.
    EXPECT_EQ(sane->DispositivoSelecionado(), "fake:0");
}

// Space, Enter and Escape typed while a real feeder of ten pages comes in leave the scan alone; Alt+C, the
// key of "Cancelar", stops it, and the operator is told how many pages were kept.
TEST_F(CapturaTwainTeste, OnlyItsOwnKeyStopsTheFeeder) {
    estacao.Estacao().Config.Resolution = 100;
    // The read-delay options slow every page, leaving time for keys between arrivals.
    auto scanner = ScannerSane({{"read-delay", "yes"}, {"read-delay-duration", "100000"}});
    size_t vistas = 0;
    int teclas = 0;
    QTimer operador;
    // Each time a new page appears in the document, four keys are sent to the progress window.
    QObject::connect(&operador, &QTimer::timeout, &operador, [&] {
        QDialog* progresso = DialogoProgresso();
        if (!progresso || PaginasDoDocumento() == vistas)
            return;
        vistas = PaginasDoDocumento();
        for (Qt::Key tecla : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
            TeclaNoProgresso(progresso, tecla);
            ++teclas;
        }
    });
    operador.start(10);
    EXPECT_TRUE(CapturaTwain(estacao.Estacao(), sessao, sessao, nullptr, *scanner, false, 0, true, nullptr));
    operador.stop();
    // At least 20 keys means at least five pages arrived with keys sent, and still all ten came in
    // without any notice.
    EXPECT_GE(teclas, 4 * 5);
    EXPECT_EQ(PaginasDoDocumento(), 10u);
    EXPECT_TRUE(avisos.mensagens.empty());

    // Empties the process and folders for the second run.
    SetUp();
    // The first lambda is removed, or both would run on every tick.
    QObject::disconnect(&operador, &QTimer::timeout, nullptr, nullptr);
    QObject::connect(&operador, &QTimer::timeout, &operador, [&] {
        QDialog* progresso = DialogoProgresso();
        if (!progresso || PaginasDoDocumento() < 2)
            return;
        operador.stop();
        // Alt+C is sent once, after at least two pages, so between 2 and 9 pages are kept and each
        // has its file.
        TeclaNoProgresso(progresso, Qt::Key_C, Qt::AltModifier);
    });
    operador.start(10);
    EXPECT_TRUE(CapturaTwain(estacao.Estacao(), sessao, sessao, nullptr, *scanner, false, 0, true, nullptr));
    const size_t mantidas = PaginasDoDocumento();
    EXPECT_GE(mantidas, 2u);
    EXPECT_LT(mantidas, 10u);
    EXPECT_EQ(ArquivosEm(estacao.Estacao().DirImages).size(), mantidas);
    EXPECT_EQ(avisos.mensagens, std::vector<std::string>{Interrompida("Digitalização cancelada.", mantidas)});
}

// The window's own scanner with its watchdog at 2 s: a helper stopped in the middle of the feeder is ended, the
// operator is told and keeps the pages that came, and the next scan works with a fresh helper.
TEST_F(CapturaTwainTeste, ScannerThatStopsAnsweringKeepsThePagesAndTheNextScanWorks) {
    // Sets a slower SANE configuration and a 2-second watchdog on the scanner CriaScanner builds
    // from the station.
    setenv("SANE_CONFIG_DIR", TEST_FIXTURES "/sane-lento", 1);
    estacao.Estacao().Config.Resolution = 100;
    estacao.Estacao().Config.TempoSemResposta = 2;
    auto scanner = CriaScanner(estacao.Estacao());
    pid_t parado = -1;
    QTimer operador;
    // Once the first page arrives, the helper process is frozen with SIGSTOP so it stops answering
    // in mid-feeder.
    QObject::connect(&operador, &QTimer::timeout, &operador, [&] {
        if (PaginasDoDocumento() == 0)
            return;
        operador.stop();
        parado = AuxiliarScanner();
        kill(parado, SIGSTOP);
    });
    operador.start(10);
    const auto inicio = std::chrono::steady_clock::now();
    EXPECT_FALSE(CapturaTwain(estacao.Estacao(), sessao, sessao, nullptr, *scanner, false, 0, true, nullptr));
    // The run must end within 10 s, well after the 2-second watchdog.
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(10));
    ASSERT_GT(parado, 0);
    EXPECT_EQ(EstadoProcesso(parado), 0);
    const size_t mantidas = PaginasDoDocumento();
    EXPECT_GE(mantidas, 1u);
    EXPECT_LT(mantidas, 10u);
    EXPECT_EQ(avisos.mensagens, std::vector<std::string>{Interrompida(
                                    "O scanner parou de responder e a digitalização foi interrompida.", mantidas)});
    // Every file kept must be a JPEG, and there must be one per kept page.
    for (const std::string& nome : ArquivosEm(estacao.Estacao().DirImages))
        EXPECT_TRUE(EhJpeg(estacao.Estacao().DirImages + nome)) << nome;
    EXPECT_EQ(ArquivosEm(estacao.Estacao().DirImages).size(), mantidas);
    EXPECT_TRUE(sessao.ImagensDigitalizadas);

    avisos.mensagens.clear();
    // A single-page scan afterwards works and adds one page, through a helper with a new process
    // id.
    EXPECT_TRUE(CapturaTwain(estacao.Estacao(), sessao, sessao, nullptr, *scanner, false, 0, false, nullptr));
    EXPECT_TRUE(avisos.mensagens.empty());
    EXPECT_EQ(PaginasDoDocumento(), mantidas + 1);
    EXPECT_NE(AuxiliarScanner(), parado);
}

// "Capturar" of the capture window scans the feeder through the helper: the pages are the process's, and no
// SANE library is in the window's process.
TEST_F(JanelaCaptura, CapturarDigitalizaPeloAuxiliarSemSaneNoProcesso) {
    // The capture window with a real scanner: the feeder box is checked by default, and Capturar
    // stores ten pages in records and on disk.
    setenv("SANE_CONFIG_DIR", TEST_FIXTURES "/sane", 1);
    estacao.Estacao().Config.Resolution = 100;
    servicos.scannerReal = true;
    janela = std::make_unique<TFrmMainTrivela>(estacao.Estacao(), servicos);
    janela->show();
    aberta = janela->FormShow();
    Ativa();
    AbreCadastro();
    EXPECT_TRUE(Controle<QCheckBox>(*janela, "CheckBoxMultiAquire")->isChecked());
    Clica(Controle<QPushButton>(*janela, "ButtonCapturar"));
    Ativa();
    EXPECT_EQ(PaginasDoProcesso(), 10);
    EXPECT_EQ(PaginasNoDisco(), 10);
    // No SANE library may be mapped in this process; the scan went through the helper.
    EXPECT_EQ(SaneMapeado(), std::vector<std::string>{});
    EXPECT_GT(AuxiliarScanner(), 0);
}
