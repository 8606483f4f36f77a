// The synchronisation's progress window and the definition check's notice, offscreen, against the loopback
// capture server.
#include "imaging/ImagemTestSupport.h"
#include "server/CaptureTestServer.h"
#include "station/TfrmCheckDefinition.h"
#include "station/TfrmSincronize.h"
#include "support/ControlesJanela.h"
#include "support/TestStation.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>

#include <set>

namespace {

using namespace std::chrono_literals;

// Returns the first top-level widget that is a T and is currently shown, or null. The code under
// test opens these windows by itself, so the timer and single-shot callbacks find them here rather
// than through a pointer.
template <class T> T* JanelaVisivel() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* janela = qobject_cast<T*>(w); janela && janela->isVisible())
            return janela;
    }
    return nullptr;
}

// Unlike JanelaVisivel, hidden windows count too. So a false result after a run means the window
// was destroyed, not merely hidden.
template <class T> bool ExisteJanela() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<T*>(w))
            return true;
    }
    return false;
}

// Each test gets a loopback server started in SetUp and stopped in TearDown. The station's context
// is pointed at that server's URL with no proxy and a session user, so its calls meet the scripted
// replies.
class SincronizeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The test stops here when GaranteAplicacao yields no application, before any window is
        // made.
        ASSERT_NE(GaranteAplicacao(), nullptr);
        ASSERT_TRUE(server.Start());
        estacao.Estacao().Config.URL = server.Url();
        estacao.Estacao().Config.ProxyNeed = 0;
        estacao.Estacao().SessionUserName = "operador";
        estacao.Estacao().SessionPassword = "senha123";
    }
    void TearDown() override { server.Stop(); }

    TestStation estacao;
    CaptureTestServer server;
};

// What a timer of another window saw while the run went on.
struct Observacao {
    int ticks = 0;
    std::set<std::string> titulos;
    std::set<std::string> status;
    // Stays -1 until a tick finds the progress window, so a value of 1 or more shows the bar moved
    // during the run.
    int maiorPosicao = -1;
    // Set by the first tick that sees an active modal widget and never cleared afterwards.
    bool modal = false;
};

// The window is not modal: the program's other windows keep handling their events during the run.
TEST_F(SincronizeTest, ProgressWindowStaysResponsiveAndLeavesTheOtherWindowsWorking) {
    // The one GetIndexDefinition reply is held back 400 ms. This keeps the run open long enough
    // for the 10 ms timer to fire the 15 or more times expected below, which only happens if
    // events keep being processed during the call.
    server.Script("GetIndexDefinition", ScriptedReply::Delayed(400ms), 1);
    Observacao visto;
    QTimer relogio;
    // Every field of visto is updated on each tick, so the sets gather every title and status
    // shown, not just the last.
    QObject::connect(&relogio, &QTimer::timeout, &relogio, [&] {
        ++visto.ticks;
        visto.modal = visto.modal || QApplication::activeModalWidget() != nullptr;
        auto* janela = JanelaVisivel<TfrmSincronize>();
        if (!janela)
            return;
        visto.titulos.insert(janela->windowTitle().toStdString());
        visto.status.insert(Controle<QLabel>(*janela, "Panel1")->text().toStdString());
        visto.maiorPosicao = std::max(visto.maiorPosicao, Controle<QProgressBar>(*janela, "ProgressBar1")->value());
    });
    relogio.start(10);
    // AtualizaProcessos returns only when the run is over. Any tick counted meanwhile was
    // delivered by an event loop that ran inside it.
    const rResultado atualizacao = AtualizaProcessos(estacao.Estacao());
    relogio.stop();

    EXPECT_TRUE(atualizacao.Ok()) << atualizacao.Mensagem;
    EXPECT_EQ(atualizacao.Mensagem, "");
    EXPECT_GE(visto.ticks, 15);
    EXPECT_FALSE(visto.modal);
    EXPECT_EQ(visto.titulos, std::set<std::string>{"Atualização de Processos"});
    EXPECT_TRUE(visto.status.count("Carregando Indices"));
    // A timer samples the bar, so the last step may come and go between two ticks.
    EXPECT_GE(visto.maiorPosicao, 1);
    // Once the call returns, the progress window is gone and no override cursor is left behind.
    EXPECT_FALSE(ExisteJanela<TfrmSincronize>());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// A SOAP fault on GetUsersDefinition makes the run's message "Erro: " followed by the fault text.
// The window and the cursor are cleaned up as on success.
TEST_F(SincronizeTest, FailedRunReportsTheReasonAndClosesTheWindow) {
    server.Script("GetUsersDefinition", ScriptedReply::SoapFault("Sem permissão"));
    const rResultado atualizacao = AtualizaProcessos(estacao.Estacao());
    EXPECT_FALSE(atualizacao.Ok());
    EXPECT_EQ(atualizacao.Mensagem, "Erro: Sem permissão");
    EXPECT_FALSE(ExisteJanela<TfrmSincronize>());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// Checks the fixed sizes and the missing close button, then that the setters reach the bar and the
// status label.
TEST_F(SincronizeTest, ProgressWindowLayout) {
    TfrmSincronize janela;
    EXPECT_EQ(janela.size(), QSize(371, 93));
    EXPECT_EQ(Controle<QLabel>(janela, "Label1")->text(), QStringLiteral("Progresso"));
    EXPECT_EQ(Controle<QProgressBar>(janela, "ProgressBar1")->size(), QSize(353, 41));
    EXPECT_FALSE(janela.windowFlags() & Qt::WindowCloseButtonHint);
    janela.DefineMaximo(10);
    janela.DefinePosicao(4);
    janela.DefineStatus("Carregando Definição de Tipos");
    EXPECT_EQ(Controle<QProgressBar>(janela, "ProgressBar1")->value(), 4);
    EXPECT_EQ(Controle<QLabel>(janela, "Panel1")->text(), QStringLiteral("Carregando Definição de Tipos"));
}

// Three cases: the notice asked for with the server up, no notice with the server up, and the
// notice asked for with port 1 on loopback, where no server listens. The check returns Ok in every
// case.
TEST_F(SincronizeTest, CheckNoticeShowsOnlyWhileTheCheckRuns) {
    InterfaceVerificacaoQt ui;
    estacao.Estacao().Config.AtualizaNaEntrada = 2;
    // The server reports definition 5, the same id passed to VerificaDefinicoes below.
    server.EditData([](CaptureData& d) { d.DefinitionId = 5; });
    struct Case {
        bool janela;
        bool servidorNoAr;
    };
    for (const Case& c : {Case{true, true}, Case{false, true}, Case{true, false}}) {
        SCOPED_TRACE(std::to_string(c.janela) + "/" + std::to_string(c.servidorNoAr));
        estacao.Estacao().Config.URL = c.servidorNoAr ? server.Url() : std::string("http://127.0.0.1:1/ZRWSCapture");
        TfrmCheckDefinition* vista = nullptr;
        bool habilitada = true;
        QSize tamanho;
        QString titulo, aguarde;
        // A fresh context each pass. If the single shot has not fired by the end of the pass,
        // destroying contexto drops it, so it never writes into the next pass's variables.
        QObject contexto;
        QTimer::singleShot(0, &contexto, [&] {
            vista = JanelaVisivel<TfrmCheckDefinition>();
            if (!vista)
                return;
            habilitada = vista->isEnabled();
            tamanho = vista->size();
            titulo = Controle<QLabel>(*vista, "Label1")->text();
            aguarde = Controle<QLabel>(*vista, "Label2")->text();
        });
        int id = 5;
        EXPECT_TRUE(VerificaDefinicoes(estacao.Estacao(), id, &ui, c.janela).Ok());
        // Delivers the single shot if the check did not already do so. In the no-window case it
        // then runs, finds nothing and leaves vista null.
        QCoreApplication::processEvents();
        EXPECT_EQ(vista != nullptr, c.janela);
        if (c.janela) {
            EXPECT_FALSE(habilitada);
            EXPECT_EQ(tamanho, QSize(539, 69));
            EXPECT_EQ(titulo, QStringLiteral("Verificando Atualização de Processos"));
            EXPECT_EQ(aguarde, QStringLiteral("Por favor aguarde"));
        }
        // After the call the interface holds no window, and no TfrmCheckDefinition exists, even
        // hidden.
        EXPECT_EQ(ui.Janela(), nullptr);
        EXPECT_FALSE(ExisteJanela<TfrmCheckDefinition>());
    }
}

} // namespace
