/*
 * Tests the capture main window TFrmMainTrivela through the JanelaCaptura fixture. Each test
 * adjusts the station configuration, the database or fixture flags, and opens the window with
 * Abre, AbreAtiva or FormShow directly. It then checks controls found by object name, the counters
 * and lists the fixture fills, and the station trace. FormShow and button clicks can block in
 * modal loops, so a test that must act during them first arms QTimer callbacks that find the
 * active modal widget and answer it or send a close request. Tests that open more than once
 * rebuild janela, so each opening runs its start-up again.
 */
#include "JanelaCapturaTestSupport.h"
#include "capture/UClasses.h"
#include "foundation/UConfig.h"
#include "foundation/encrypt.h"
#include "platform/UInstancias.h"
#include "server/CaptureTestServer.h"
#include "station/Quorvane.h"
#include "station/TfrmSincronize.h"
#include "station/UInicio.h"
#include "support/ControlesJanela.h"
#include "support/TestStation.h"

#include <QComboBox>
#include <QFrame>
#include <QMessageBox>
#include <QMimeData>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Each case sets an AtualizaNaEntrada mode and a remembered user, then counts the refreshes run on
// opening. Modes 0 and 3 refresh nothing here and mode 1 refreshes once. In mode 2, "ana" gives
// none and "bia" gives one, so in that mode the remembered user decides.
TEST_F(JanelaCaptura, AtualizacaoNaEntrada) {
    struct Caso {
        int modo;
        std::string usuarioGuardado;
        int atualizacoes;
    } casos[] = {{0, "", 0}, {1, "ana", 1}, {2, "ana", 0}, {2, "bia", 1}, {3, "bia", 0}};
    for (const auto& c : casos) {
        SCOPED_TRACE(c.modo);
        estacao.Estacao().Config.AtualizaNaEntrada = c.modo;
        // Sec1 keeps the user encrypted with the station ini; the empty case writes an empty
        // string instead of encrypting one.
        estacao.Estacao().Config.Sec1 = c.usuarioGuardado.empty() ? "" : EncryptText(c.usuarioGuardado, estacao.Ini());
        // The counter lives in the fixture across loop passes, so it is zeroed before each
        // opening.
        atualizacoes = 0;
        Abre();
        EXPECT_TRUE(aberta);
        EXPECT_EQ(atualizacoes, c.atualizacoes);
    }
}

// A failing refresh in mode 1 makes the opening fail. The retry question is recorded exactly once
// and carries the server error text, and the window ends hidden with SairDoSistema set rather than
// staying open.
TEST_F(JanelaCaptura, FalhaNaAtualizacaoComNaoFechaOPrograma) {
    estacao.Estacao().Config.AtualizaNaEntrada = 1;
    atualizacaoFalha = true;
    Abre();
    EXPECT_FALSE(aberta);
    EXPECT_TRUE(janela->SairDoSistema());
    EXPECT_FALSE(janela->isVisible());
    ASSERT_EQ(perguntas.size(), 1u);
    EXPECT_EQ(perguntas[0], "Houve uma falha ao atualizar as definições de Processos \rservidor fora\r"
                            "Deseja tentar novamente?");
}

// With the server unreachable the opening still succeeds; the message band shows the error code
// and text instead of stopping the program.
TEST_F(JanelaCaptura, ServidorInacessivelMostraAFaixaEContinua) {
    conectado = false;
    TFrmMainTrivela& j = Abre();
    EXPECT_TRUE(aberta);
    EXPECT_FALSE(Controle<QFrame>(j, "PanelMensagem")->isHidden());
    EXPECT_EQ(Controle<QLabel>(j, "LabelMensagem")->text(),
              QStringLiteral("Houve um problema ao acessar o servidor\nErro: 01 - teste"));
}

// The check runs once per opening when EnableAutoUpdate is 1; only a started updater is announced.
TEST_F(JanelaCaptura, VerificacaoDeAtualizacao) {
    struct Caso {
        int habilitada;
        bool iniciado;
        size_t verificacoes;
        bool aviso;
    } casos[] = {{0, true, 0, false}, {1, false, 1, false}, {1, true, 1, true}};
    for (const auto& c : casos) {
        // The trace names the setting and whether the updater started, so a failing pass can be
        // told apart.
        SCOPED_TRACE(std::to_string(c.habilitada) + (c.iniciado ? " iniciado" : ""));
        estacao.Estacao().Config.EnableAutoUpdate = c.habilitada;
        atualizadorIniciado = c.iniciado;
        versoesVerificadas.clear();
        TFrmMainTrivela& j = Abre();
        ASSERT_TRUE(aberta);
        // The window gets the news from its own event loop, after the check ended.
        QTest::qWait(200);
        QCoreApplication::processEvents();
        ASSERT_EQ(versoesVerificadas.size(), c.verificacoes);
        if (c.verificacoes) {
            // The version sent to the check is the program version the station holds.
            EXPECT_EQ(versoesVerificadas[0], estacao.Estacao().VersaoPrograma);
        }
        // The band is visible only in the case where the updater started; isHidden is negated to
        // compare it with aviso.
        EXPECT_EQ(!Controle<QFrame>(j, "PanelMensagem")->isHidden(), c.aviso);
        if (c.aviso) {
            EXPECT_EQ(Controle<QLabel>(j, "LabelMensagem")->text(),
                      QStringLiteral("Detectada uma nova versão do sistema\nAtualização Automática Iniciada\n"
                                     "OBS: Esta mensagem é apenas Informativa e não requer qualquer ação do usuário"));
        }
    }
}

// The options picture opens the tools window, unless a process is open.
TEST_F(JanelaCaptura, OpcoesAbreAsFerramentas) {
    TFrmMainTrivela& j = AbreAtiva();
    ASSERT_TRUE(Controle<TImagemFerramenta>(j, "ImageOpcoes")->isEnabled());
    QStringList titulos;
    // Clica blocks while the tools dialog runs modally, so the closer is armed first. After 100 ms
    // it records the modal's title and rejects it, which lets the click return.
    auto fechaFerramentas = [&titulos] {
        QTimer::singleShot(100, [&titulos] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                titulos << modal->windowTitle();
                qobject_cast<QDialog*>(modal)->reject();
            }
        });
    };
    fechaFerramentas();
    Clica(Controle<TImagemFerramenta>(j, "ImageOpcoes"));
    EXPECT_EQ(titulos, QStringList{QStringLiteral("Ferramentas")});
    // The sources are loaded again: with two of them the class list waits for a source.
    ASSERT_EQ(j.Definicoes().ListaSources.size(), 2u);
    EXPECT_FALSE(Controle<QFrame>(j, "PanelSources")->isHidden());
    EXPECT_FALSE(Controle<QFrame>(j, "PanelProcessos")->isEnabled());

    // Ativa then AbreCadastro put a process in edit, and a second click on the options picture
    // must then open nothing.
    Ativa();
    AbreCadastro();
    ASSERT_TRUE(j.Processo().EditandoProcesso);
    fechaFerramentas();
    Clica(Controle<TImagemFerramenta>(j, "ImageOpcoes"));
    // Waiting 200 ms outlasts the 100 ms closer; had a tools window opened, it would have been
    // recorded and titulos would reach 2.
    QTest::qWait(200);
    EXPECT_EQ(titulos.size(), 1);
}

TEST_F(JanelaCaptura, BoasVindasNaPastaDoPrograma) {
    estacao.Estacao().Config.UrlWellcomeMessage = "%DirExe%ajuda\\boas-vindas.html";
    Abre();
    // %DirExe% expands to the program folder with a trailing separator, and backslashes become
    // slashes, so "%DirExe%ajuda\\boas-vindas.html" becomes the application dir plus
    // "/ajuda/boas-vindas.html".
    const std::string esperado = QCoreApplication::applicationDirPath().toStdString() + "/ajuda/boas-vindas.html";
    EXPECT_EQ(boasVindas, std::vector<std::string>{esperado});
    // The configuration stays as the file has it.
    EXPECT_EQ(estacao.Estacao().Config.UrlWellcomeMessage, "%DirExe%ajuda\\boas-vindas.html");
}

TEST_F(JanelaCaptura, UmaOrigemEscondeAListaDeOrigens) {
    // Of the fixture's two sources, disabling source 2 leaves one, so the source list hides and
    // the class panel is enabled and filled at once.
    ExecutaSql(estacao.Db(), "update Sources set Ativo = 0 where SourceId = 2");
    TFrmMainTrivela& j = Abre();
    EXPECT_TRUE(Controle<QFrame>(j, "PanelSources")->isHidden());
    EXPECT_TRUE(Controle<QFrame>(j, "PanelProcessos")->isEnabled());
    EXPECT_GT(Controle<QComboBox>(j, "ComboBoxProcessos")->count(), 0);
}

TEST_F(JanelaCaptura, SourceCodePreSelecionaEBloqueia) {
    // The SourceCode parameter picks the source by its code. Its name Matriz shows in both the
    // combo and the label, and the combo is disabled so it cannot change, while the panel stays
    // shown.
    parametros = SeparaParametros({"SourceCode=SRC2"});
    TFrmMainTrivela& j = Abre();
    EXPECT_FALSE(Controle<QFrame>(j, "PanelSources")->isHidden());
    EXPECT_EQ(Controle<QComboBox>(j, "ComboBoxSources")->currentText(), QStringLiteral("Matriz"));
    EXPECT_FALSE(Controle<QComboBox>(j, "ComboBoxSources")->isEnabled());
    EXPECT_EQ(Controle<QLabel>(j, "LabelNomeOrigem")->text(), QStringLiteral("Matriz"));
}

TEST_F(JanelaCaptura, FecharPelaBarraMinimizaESairPergunta) {
    TFrmMainTrivela& j = Abre();
    // A title-bar close keeps the window visible and does not mark the program as leaving.
    j.close();
    EXPECT_TRUE(j.isVisible());
    EXPECT_FALSE(janela->SairDoSistema());

    emit Controle<TImagemFerramenta>(j, "ImageSair")->Click();
    // saidaConfirmada is still false here, so the single confirmation is declined and the window
    // stays; only the second click, after it is set, exits.
    EXPECT_EQ(confirmacoesSaida, 1);
    EXPECT_TRUE(j.isVisible());
    saidaConfirmada = true;
    emit Controle<TImagemFerramenta>(j, "ImageSair")->Click();
    EXPECT_TRUE(janela->SairDoSistema());
    EXPECT_FALSE(j.isVisible());
}

TEST_F(JanelaCaptura, PedidoDeFechamentoFecha) {
    TFrmMainTrivela& j = AbreAtiva();
    AbreCadastro();
    Captura({300});
    const int processo = Processo().ProcessoAtual.CaptureProcId;
    // A close request with a process open and one page captured closes without a question. The
    // trace names the unfinished process, and the page stays on disk.
    emit TituloAplicacao().FechamentoPedido();
    EXPECT_TRUE(janela->SairDoSistema());
    EXPECT_FALSE(j.isVisible());
    // Nobody is asked, and nothing is lost: the page waits for the next start.
    EXPECT_NE(estacao.TraceText().find("o processo " + std::to_string(processo) +
                                       " aberto na janela não foi concluído; O processo " + std::to_string(processo) +
                                       " (Cadastro) está aberto e não foi concluído: 1 página digitalizada."),
              std::string::npos)
        << estacao.TraceText();
    EXPECT_EQ(PaginasNoDisco(), 1);
}

// ENCERRAR, a start with parameters or SIGTERM while the window's start waits on a box: the box goes, the
// window closes and the program ends (FormShow false, Encerrada), whoever answers the box.
TEST_F(JanelaCaptura, PedidoDeFechamentoComCaixaAbertaEncerraOPrograma) {
    for (const bool sinal : {false, true}) {
        SCOPED_TRACE(sinal ? "SIGTERM" : "outra execução");
        // A scanner connection failure makes FormShow stop on the box that the timer below waits
        // for.
        scanner->StatusAbertura = EStatusScanner::FalhaConexao;
        // A real notifier makes FormShow show real modal boxes that activeModalWidget can find.
        NotificadorQt caixas(estacao.Estacao());
        estacao.Estacao().Caixas = &caixas;
        janela = std::make_unique<TFrmMainTrivela>(estacao.Estacao(), servicos);
        bool pedido = false, encerrada = false;
        QObject::connect(janela.get(), &TFrmMainTrivela::Encerrada, janela.get(), [&] { encerrada = true; });
        QTimer relogio;
        QObject::connect(&relogio, &QTimer::timeout, &relogio, [&] {
            auto* caixa = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // pedido keeps the request to a single send, even if the box stays up across later
            // ticks.
            if (pedido || !caixa || caixa->text() != QStringLiteral("Não Foi possivel conectar ao scanner"))
                return;
            pedido = true;
            if (sinal)
                janela->WMEndSession();
            else
                emit TituloAplicacao().FechamentoPedido();
        });
        relogio.start(10);
        // Nobody answers the box; should it stay, the test gives up on it after a while.
        bool ficou = false;
        // The fallback answers any leftover modal after 5 s so that FormShow returns; ficou then
        // marks the failure instead of leaving a hung test.
        QTimer::singleShot(5000, &relogio, [&ficou] {
            if (auto* caixa = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                ficou = true;
                caixa->done(0);
            }
        });
        janela->show();
        aberta = janela->FormShow();
        relogio.stop();
        // Caixas points at the local notifier, which is destroyed at the end of this pass, so the
        // pointer is cleared first.
        estacao.Estacao().Caixas = nullptr;
        EXPECT_TRUE(pedido);
        EXPECT_FALSE(ficou);
        EXPECT_FALSE(aberta);
        EXPECT_TRUE(encerrada);
        EXPECT_TRUE(janela->SairDoSistema());
        EXPECT_FALSE(janela->isVisible());
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        // The window is destroyed inside the pass, before the notifier it used goes away and
        // before the next pass builds its own.
        janela.reset();
    }
}

// The definitions refresh at the opening leaves the window working, but neither a second refresh nor a close
// cuts it short: the exit picture does nothing meanwhile and a close request waits for the end of the run.
TEST_F(JanelaCaptura, AtualizacaoNaEntradaSemModalNemFechamentoNoMeio) {
    CaptureTestServer servidor;
    ASSERT_TRUE(servidor.Start());
    estacao.Estacao().Config.URL = servidor.Url();
    estacao.Estacao().Config.AtualizaNaEntrada = 1;
    estacao.Estacao().SessionUserName = "operador";
    estacao.Estacao().SessionPassword = "senha123";
    // The GetIndexDefinition answer is scripted with a 600 ms delay, so the refresh is still
    // running when the timer acts.
    servidor.Script("GetIndexDefinition", ScriptedReply::Delayed(std::chrono::milliseconds(600)), 1);
    servicos.atualizacaoReal = true;
    janela = std::make_unique<TFrmMainTrivela>(estacao.Estacao(), servicos);
    // Each flag starts at the value its check rejects, so a timer that never ran its body cannot
    // pass.
    bool durante = false, modal = true, segunda = true, visivel = false;
    QTimer relogio;
    QObject::connect(&relogio, &QTimer::timeout, &relogio, [&] {
        // A recorded GetIndexDefinition request shows the refresh is under way; durante limits the
        // body to one run.
        if (durante || servidor.Requests("GetIndexDefinition").empty())
            return;
        durante = true;
        modal = QApplication::activeModalWidget() != nullptr;
        saidaConfirmada = true;
        // With exit confirmed, a click on the exit picture would close the window if it acted;
        // confirmacoesSaida staying 0 shows it did nothing.
        Clica(Controle<TImagemFerramenta>(*janela, "ImageSair"));
        segunda = janela->CarregaDefinicoes(false).Ok();
        emit TituloAplicacao().FechamentoPedido();
        visivel = janela->isVisible();
    });
    relogio.start(20);
    janela->show();
    aberta = janela->FormShow();
    relogio.stop();
    ASSERT_TRUE(durante);
    EXPECT_FALSE(modal);
    EXPECT_FALSE(segunda);
    EXPECT_EQ(confirmacoesSaida, 0);
    EXPECT_TRUE(visivel);
    // One request each for GetClass28Definition and GetSourceClassTypeDefinition shows two things:
    // the second CarregaDefinicoes asked the server nothing, and the first ran to its end.
    EXPECT_EQ(servidor.Requests("GetClass28Definition").size(), 1u);
    // The run went to its end, then the request closed the window.
    EXPECT_EQ(servidor.Requests("GetSourceClassTypeDefinition").size(), 1u);
    EXPECT_FALSE(aberta);
    EXPECT_TRUE(janela->SairDoSistema());
    EXPECT_FALSE(janela->isVisible());
    // Its final pass was not cut short: the new set is active and nothing stays staged.
    Query definicoes(estacao.Db());
    definicoes.Add("select sum(Ativo = 1) as Ativas, sum(Ativo <> 1) as Preparadas from ProcDef");
    definicoes.Open();
    ASSERT_TRUE(definicoes.Next());
    EXPECT_GT(definicoes.Int("Ativas"), 0);
    EXPECT_EQ(definicoes.Int("Preparadas"), 0);
}

TEST_F(JanelaCaptura, FimDaSessaoFechaComRegistro) {
    TFrmMainTrivela& j = Abre();
    // The end of session hides the window and writes its own trace line.
    j.WMEndSession();
    EXPECT_FALSE(j.isVisible());
    auto linhas = estacao.TraceMessages();
    EXPECT_NE(std::find(linhas.begin(), linhas.end(), "Fechamento abrupto do sistema - Encerrada Sessão pelo Usuário"),
              linhas.end());
}

TEST_F(JanelaCaptura, SemAnexosArquivosSoltosSaoIgnorados) {
    TempDir origem;
    WriteFileBytes(origem.path() + "a.pdf", "%PDF-1.4 a");
    AbreAtiva();
    ASSERT_TRUE(aberta);
    EXPECT_FALSE(janela->acceptDrops());
    // A process open with the page area enabled: a file the window took would be attached to it.
    AbreCadastro();
    Controle<QTabWidget>(*janela, "PageControl")->setEnabled(true);
    // WMDropFiles is called directly, past acceptDrops, so ignoring the file is the window's own
    // doing.
    janela->WMDropFiles({origem.path() + "a.pdf"});
    // The file list and the process pages are added together, so an attachment landing in either
    // place shows as a nonzero sum.
    const int anexados = Controle<QListWidget>(*janela, "ListBoxArquivos")->count() + PaginasDoProcesso();
    EXPECT_EQ(anexados, 0);
    // The first tab stays visible and the files tab stays hidden.
    EXPECT_TRUE(Controle<QTabWidget>(*janela, "PageControl")->isTabVisible(0));
    EXPECT_FALSE(
        Controle<QTabWidget>(*janela, "PageControl")
            ->isTabVisible(
                Controle<QTabWidget>(*janela, "PageControl")->indexOf(Controle<QWidget>(*janela, "TabSheetFiles"))));
}

TEST_F(JanelaCaptura, EnterNaListaDeClassesAplicaAClasse) {
    ExecutaSql(estacao.Db(), "update Sources set Ativo = 0 where SourceId = 2");
    TFrmMainTrivela& j = Abre();
    j.activateWindow();
    // Focus and key clicks reach the combo only in an active window, so the test waits for
    // activation first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&j));
    Controle<QComboBox>(j, "ComboBoxProcessos")->setFocus();
    Controle<QComboBox>(j, "ComboBoxProcessos")
        ->setCurrentIndex(Controle<QComboBox>(j, "ComboBoxProcessos")->findText(QStringLiteral("Cadastro")));
    QTest::keyClick(Controle<QComboBox>(j, "ComboBoxProcessos"), Qt::Key_Return);
    QCoreApplication::processEvents();
    // Return on the combo applies "Cadastro", class 10. Its fields are built, focus moves to the
    // first one, and the page area is enabled.
    EXPECT_EQ(Processo().ProcessoAtual.Classe.ProcId, 10);
    ASSERT_FALSE(Painel().Campos().empty());
    EXPECT_EQ(j.focusWidget(), PrimeiroCampo(Processo(), Painel()));
    EXPECT_TRUE(Controle<QTabWidget>(j, "PageControl")->isEnabled());
}

TEST_F(JanelaCaptura, AoAbrirIniciaOAgendadorComOArquivoIni) {
    // The scheduler is looked for in the station's executables folder.
    const std::string agendador = estacao.Base() + "executaveis/StartMuldrane";
    auto& iniciados = programasIniciados;
    // Each opening builds a fresh window, so its start-up runs again.
    auto abre = [&] {
        janela = std::make_unique<TFrmMainTrivela>(estacao.Estacao(), servicos);
        janela->show();
        EXPECT_TRUE(janela->FormShow());
    };

    abre();
    EXPECT_TRUE(iniciados.empty());
    auto linhas = estacao.TraceMessages();
    // Without the file nothing starts, and the trace records the missing path.
    EXPECT_NE(std::find(linhas.begin(), linhas.end(), "StartMuldrane não encontrado:" + agendador), linhas.end());

    // An empty file is enough to count as present; the scheduler is then started with the ini file
    // name as its only argument.
    WriteFileBytes(agendador, "");
    abre();
    using Inicio = std::pair<std::string, std::vector<std::string>>;
    EXPECT_EQ(iniciados, (std::vector<Inicio>{{agendador, {estacao.Estacao().IniFileName}}}));

    iniciados.clear();
    MarcadorInstancia outroAgendador;
    // Holding the "Exportação de Captura" instance marker makes the opening skip the scheduler.
    ASSERT_TRUE(outroAgendador.Assume("Exportação de Captura"));
    abre();
    EXPECT_TRUE(iniciados.empty());
}

} // namespace
