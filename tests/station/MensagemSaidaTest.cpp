/*
 * Tests the exit warning at three levels: the four ContaAguardando counters that read CaptureProcs
 * against ProcDef, ConfirmaSaida, and the TfrmMensagemSaida window's labels, colours, buttons and
 * sizing. ConfirmaSaida decides whether to show the window and returns whether the program may
 * close. The fixture seeds three classes and plugs itself in as the ExibicaoAvisoSaida strategy.
 * Once Responde has set an answer, it records what the window shows and clicks a button without
 * running a modal loop. Tests that need the real modal use ConfirmaSaidaRespondendo, where a
 * polling timer answers the window after exec starts.
 */
#include "capture/UStatusProcesso.h"
#include "foundation/UConfig.h"
#include "foundation/UDbEngine.h"
#include "station/UConfirmaSaida.h"
#include "support/ControlesJanela.h"
#include "support/QtTestApp.h"
#include "support/TestStation.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

// In these tests, counts above zero are painted in this red and zero counts in this dark blue,
// read back from the labels' palettes.
const QColor Vermelho(255, 0, 0);
const QColor Azul(0, 0, 128);

// Adds an active class row whose Protocolo and ConfirmaProtocolo flags set when a receipt is due.
void InsereClasse(Database& db, int procId, int protocolo, int confirmaProtocolo) {
    Query q(db);
    q.Add("insert into ProcDef (ProcID, Ativo, Protocolo, ConfirmaProtocolo) values (:p, 1, :pr, :c)");
    q.Bind("p", procId);
    q.Bind("pr", protocolo);
    q.Bind("c", confirmaProtocolo);
    q.ExecSQL();
}

// ProtocoloId defaults to 0, a process with no receipt yet.
void InsereProcesso(Database& db, int captureProcId, int procId, int status, int protocoloId = 0) {
    Query q(db);
    q.Add("insert into CaptureProcs (CaptureProcId, ProcId, Status, ProtocoloId) values (:cp, :p, :s, :pr)");
    q.Bind("cp", captureProcId);
    q.Bind("p", procId);
    q.Bind("s", status);
    q.Bind("pr", protocoloId);
    q.ExecSQL();
}

QColor Cor(const QLabel* label) {
    // The colour is taken from the WindowText role of the label's palette.
    return label->palette().color(QPalette::WindowText);
}

struct MensagemSaida : ::testing::Test {
    MensagemSaida() {
        TestApp();
        // Classes: 10 issues receipts at once, 20 only after import is confirmed, 30 issues none.
        InsereClasse(estacao.Db(), 10, 1, 0);
        InsereClasse(estacao.Db(), 20, 1, 1);
        InsereClasse(estacao.Db(), 30, 0, 0);
    }

    // Answers the warning with the given button and keeps what it showed.
    void Responde(bool encerra) { resposta = encerra; }

    int Exibe(TfrmMensagemSaida& aviso) {
        // Without an answer, the window runs its own modal exec.
        if (!resposta)
            return aviso.exec();
        ++exibicoes;
        // The pointer lets tests compare windows between calls and read labels after the call.
        ultimo = &aviso;
        dados = Controle<QLabel>(aviso, "LabelEnvioDados")->text();
        imagens = Controle<QLabel>(aviso, "LabelEnvioImagens")->text();
        importacao = Controle<QLabel>(aviso, "LabelImportacao")->text();
        protocolo = Controle<QLabel>(aviso, "LabelProtocolo")->text();
        corDados = Cor(Controle<QLabel>(aviso, "LabelEnvioDados"));
        corImagens = Cor(Controle<QLabel>(aviso, "LabelEnvioImagens"));
        corProtocolo = Cor(Controle<QLabel>(aviso, "LabelProtocolo"));
        pendentesVisivel = !Controle<QLabel>(aviso, "LabelOperacoesPendentes")->isHidden();
        protocoloVisivel = !Controle<QLabel>(aviso, "LabelEmissaoProtocolo")->isHidden();
        (*resposta ? Controle<QPushButton>(aviso, "ButtonEncerrar") : Controle<QPushButton>(aviso, "Button1"))->click();
        return aviso.result();
    }

    TestStation estacao;
    // How the warning is shown: exec() until Responde answers it.
    struct Exibicao : ExibicaoAvisoSaida {
        explicit Exibicao(MensagemSaida& t) : t_(t) {}
        int Exibe(TfrmMensagemSaida& aviso) override { return t_.Exibe(aviso); }
        MensagemSaida& t_;
    } exibicao{*this};
    // An optional, so that "not answered yet" differs from a false (Cancelar) answer.
    std::optional<bool> resposta;
    int exibicoes = 0;
    TfrmMensagemSaida* ultimo = nullptr;
    QString dados, imagens, importacao, protocolo;
    QColor corDados, corImagens, corProtocolo;
    bool pendentesVisivel = false, protocoloVisivel = false;
};

// Each case holds one process. Status 1 awaits data, 2 images, 3 import and 4 only the receipt. A
// receipt also counts when the class issues it at once (class 10, statuses 2 to 4) or after
// confirmation (class 20, status 4 here). It does not count once ProtocoloId is set (55), nor for
// class 30. Unknown class 99 in status 2 still awaits images.
TEST_F(MensagemSaida, ContagensPorStatusEClasse) {
    struct Contagens {
        int Dados, Imagens, Importacao, Protocolo;
    };
    struct Caso {
        const char* nome;
        int procId, status, protocoloId;
        Contagens esperado;
    } casos[] = {
        {"status 1", 10, 1, 0, {1, 0, 0, 0}},
        {"status 2 com protocolo imediato conta duas vezes", 10, 2, 0, {0, 1, 0, 1}},
        {"status 3 com protocolo imediato", 10, 3, 0, {0, 0, 1, 1}},
        {"status 4 com protocolo imediato", 10, 4, 0, {0, 0, 0, 1}},
        {"status 4 com protocolo já emitido", 10, 4, 55, {0, 0, 0, 0}},
        {"status 2 com protocolo após confirmação", 20, 2, 0, {0, 1, 0, 0}},
        {"status 4 com protocolo após confirmação", 20, 4, 0, {0, 0, 0, 1}},
        {"status 7 com protocolo após confirmação", 20, 7, 0, {0, 0, 0, 0}},
        {"classe sem protocolo", 30, 4, 0, {0, 0, 0, 0}},
        {"classe desconhecida", 99, 2, 0, {0, 1, 0, 0}},
    };
    for (const auto& c : casos) {
        Query limpa(estacao.Db());
        // Clearing first keeps each count to the single row of its case.
        limpa.Add("delete from CaptureProcs");
        limpa.ExecSQL();
        InsereProcesso(estacao.Db(), 1, c.procId, c.status, c.protocoloId);
        EXPECT_EQ(ContaAguardandoDados(estacao.Db()), c.esperado.Dados) << c.nome;
        EXPECT_EQ(ContaAguardandoImagens(estacao.Db()), c.esperado.Imagens) << c.nome;
        EXPECT_EQ(ContaAguardandoImportacao(estacao.Db()), c.esperado.Importacao) << c.nome;
        EXPECT_EQ(ContaAguardandoProtocolo(estacao.Db()), c.esperado.Protocolo) << c.nome;
    }
}

TEST_F(MensagemSaida, ConsultaQueFalhaContaZeroENaoImpedeASaida) {
    InsereProcesso(estacao.Db(), 1, 10, 1);
    InsereProcesso(estacao.Db(), 2, 10, 2);
    Query q(estacao.Db());
    // Dropping the table makes every count query fail.
    q.Add("drop table CaptureProcs");
    q.ExecSQL();
    // Cancelar is armed, so a shown warning would make ConfirmaSaida return false and fail the
    // check.
    Responde(false);
    EXPECT_EQ(ContaAguardandoDados(estacao.Db()), 0);
    EXPECT_EQ(ContaAguardandoImagens(estacao.Db()), 0);
    EXPECT_EQ(ContaAguardandoImportacao(estacao.Db()), 0);
    EXPECT_EQ(ContaAguardandoProtocolo(estacao.Db()), 0);
    EXPECT_TRUE(ConfirmaSaida(estacao.Estacao().Config, estacao.Db(), {}, exibicao));
    EXPECT_EQ(exibicoes, 0);
}

TEST_F(MensagemSaida, SemShowExitMessageFechaSemPerguntar) {
    InsereProcesso(estacao.Db(), 1, 10, 1);
    // With data pending but ShowExitMessage 0, the program closes without a warning.
    estacao.Estacao().Config.ShowExitMessage = 0;
    Responde(false);
    EXPECT_TRUE(ConfirmaSaida(estacao.Estacao().Config, estacao.Db(), {}, exibicao));
    EXPECT_EQ(exibicoes, 0);
}

TEST_F(MensagemSaida, SoStatus3NaoAvisa) {
    // Two processes waiting only for import do not trigger a warning.
    InsereProcesso(estacao.Db(), 1, 30, 3);
    InsereProcesso(estacao.Db(), 2, 30, 3);
    Responde(false);
    EXPECT_TRUE(ConfirmaSaida(estacao.Estacao().Config, estacao.Db(), {}, exibicao));
    EXPECT_EQ(exibicoes, 0);
}

TEST_F(MensagemSaida, UmStatus1MostraUmEmVermelhoEAImportacao) {
    // One class 30 process waits for data and two for import. Data shows 1 in red and import shows
    // 2. Receipts show 0 in blue with their line hidden, since class 30 issues none.
    InsereProcesso(estacao.Db(), 1, 30, 1);
    InsereProcesso(estacao.Db(), 2, 30, 3);
    InsereProcesso(estacao.Db(), 3, 30, 3);

    Responde(true);
    EXPECT_TRUE(ConfirmaSaida(estacao.Estacao().Config, estacao.Db(), {}, exibicao));
    ASSERT_EQ(exibicoes, 1);
    EXPECT_EQ(dados, QStringLiteral("1"));
    EXPECT_EQ(corDados, Vermelho);
    EXPECT_EQ(imagens, QStringLiteral("0"));
    EXPECT_EQ(corImagens, Azul);
    EXPECT_EQ(protocolo, QStringLiteral("0"));
    EXPECT_EQ(corProtocolo, Azul);
    EXPECT_EQ(importacao, QStringLiteral("2"));
    EXPECT_TRUE(pendentesVisivel);
    EXPECT_FALSE(protocoloVisivel);
    EXPECT_EQ(Controle<QLabel>(*ultimo, "Label1")->text(), QStringLiteral("Aguardando Envio de Dados:"));
    EXPECT_EQ(Controle<QLabel>(*ultimo, "Label3")->text(), QStringLiteral("Confirmação de Importação:"));

    // Cancelar keeps the program open; the same window serves every warning.
    TfrmMensagemSaida* primeiro = ultimo;
    Responde(false);
    EXPECT_FALSE(ConfirmaSaida(estacao.Estacao().Config, estacao.Db(), {}, exibicao));
    EXPECT_EQ(ultimo, primeiro);
}

TEST_F(MensagemSaida, ClasseComProtocoloEmStatus2AvisaImagensEProtocolo) {
    // Class 10 in status 2 counts one image send and one receipt, both in red, while data stays 0
    // in blue.
    InsereProcesso(estacao.Db(), 1, 10, 2);
    Responde(true);
    EXPECT_TRUE(ConfirmaSaida(estacao.Estacao().Config, estacao.Db(), {}, exibicao));
    ASSERT_EQ(exibicoes, 1);
    EXPECT_EQ(imagens, QStringLiteral("1"));
    EXPECT_EQ(corImagens, Vermelho);
    EXPECT_EQ(protocolo, QStringLiteral("1"));
    EXPECT_EQ(corProtocolo, Vermelho);
    EXPECT_EQ(dados, QStringLiteral("0"));
    EXPECT_EQ(corDados, Azul);
    EXPECT_TRUE(pendentesVisivel);
    EXPECT_TRUE(protocoloVisivel);

    // A later warning with only a receipt pending hides the line on unsent processes again.
    Query q(estacao.Db());
    // Status 4 leaves only the receipt pending, which class 10 still counts.
    q.Add("update CaptureProcs set Status = 4");
    q.ExecSQL();
    EXPECT_TRUE(ConfirmaSaida(estacao.Estacao().Config, estacao.Db(), {}, exibicao));
    EXPECT_FALSE(pendentesVisivel);
    EXPECT_TRUE(protocoloVisivel);
    EXPECT_EQ(imagens, QStringLiteral("0"));
    EXPECT_EQ(corImagens, Azul);
}

// ConfirmaSaida with its real modal window, answered by responde once the window is on screen.
bool ConfirmaSaidaRespondendo(TestStation& estacao, const std::function<void(TfrmMensagemSaida*)>& responde,
                              const rProcessoAberto& aberto = {}) {
    // The timer polls every 10 ms because exec blocks this thread; it stops before answering so
    // that responde runs once.
    QTimer espera;
    QObject::connect(&espera, &QTimer::timeout, &espera, [&] {
        auto* aviso = qobject_cast<TfrmMensagemSaida*>(QApplication::activeModalWidget());
        if (!aviso)
            return;
        espera.stop();
        responde(aviso);
    });
    espera.start(10);
    // ExibicaoModalAvisoSaida shows the window with its real modal loop.
    ExibicaoModalAvisoSaida modal;
    return ConfirmaSaida(estacao.Estacao().Config, estacao.Db(), aberto, modal);
}

TEST_F(MensagemSaida, JanelaModalRespondeAosBotoes) {
    InsereProcesso(estacao.Db(), 1, 30, 1);
    struct Caso {
        bool encerra;
        bool esperado;
    } casos[] = {{true, true}, {false, false}};
    for (const auto& c : casos) {
        bool clicou = false;
        EXPECT_EQ(ConfirmaSaidaRespondendo(estacao,
                                           [&](TfrmMensagemSaida* aviso) {
                                               clicou = true;
                                               (c.encerra ? Controle<QPushButton>(*aviso, "ButtonEncerrar")
                                                          : Controle<QPushButton>(*aviso, "Button1"))
                                                   ->click();
                                           }),
                  c.esperado)
            << c.encerra;
        // clicou shows the window really appeared and was answered, not skipped.
        EXPECT_TRUE(clicou) << c.encerra;
    }
}

// Enter on the window closes the program, except over a process open on the capture window: there Enter is
// "Cancelar". The open process is named and counted even with [Geral] ShowExitMessage 0.
TEST_F(MensagemSaida, EnterSobreUmProcessoAbertoCancela) {
    InsereProcesso(estacao.Db(), 1, 30, 1);
    rProcessoAberto aberto;
    aberto.CaptureProcId = 42;
    aberto.Classe = "Cadastro";
    aberto.Paginas = 3;
    aberto.ValoresDigitados = true;
    for (const bool comProcesso : {false, true}) {
        SCOPED_TRACE(comProcesso ? "com processo aberto" : "sem processo aberto");
        // ShowExitMessage is 0 exactly when a process is open, so the open process alone makes the
        // warning appear.
        estacao.Estacao().Config.ShowExitMessage = comProcesso ? 0 : 1;
        QString texto;
        EXPECT_EQ(ConfirmaSaidaRespondendo(
                      estacao,
                      [&](TfrmMensagemSaida* aviso) {
                          // The label is read only if shown; otherwise an empty text is expected.
                          texto = Controle<QLabel>(*aviso, "LabelProcessoAberto")->isHidden()
                                      ? QString()
                                      : Controle<QLabel>(*aviso, "LabelProcessoAberto")->text();
                          QTest::keyClick(aviso, Qt::Key_Return);
                      },
                      comProcesso ? aberto : rProcessoAberto{}),
                  !comProcesso);
        // The text names process 42 and class Cadastro and counts its 3 pages. It also says the
        // pages are kept while typed values are lost.
        EXPECT_EQ(texto, comProcesso ? QStringLiteral("O processo 42 (Cadastro) está aberto e não foi concluído: 3 "
                                                      "páginas digitalizadas e valores digitados.\nAs páginas ficam "
                                                      "guardadas e serão oferecidas de volta no próximo início.\nOs "
                                                      "valores digitados serão perdidos.")
                                     : QString());
    }
}

// With both warnings the window grows beyond its 388 x 223 rather than squeeze its lines: every text is shown
// at its full height, descenders included.
TEST_F(MensagemSaida, TextosInteirosComOsDoisAvisos) {
    // The class 10 process in status 2 brings the image and receipt warnings; the class 30 process
    // in status 1 brings the data one.
    InsereProcesso(estacao.Db(), 1, 10, 2);
    InsereProcesso(estacao.Db(), 2, 30, 1);
    std::vector<std::string> cortados;
    bool mostrou = false;
    EXPECT_TRUE(ConfirmaSaidaRespondendo(estacao, [&](TfrmMensagemSaida* aviso) {
        mostrou = true;
        EXPECT_GE(aviso->width(), 388);
        EXPECT_GE(aviso->height(), 223);
        for (QLabel* rotulo : aviso->findChildren<QLabel*>()) {
            if (rotulo->isHidden())
                continue;
            // A wrapping label needs heightForWidth at its current width and any other label its
            // sizeHint height; a label shorter than that is cut.
            const int altura =
                rotulo->wordWrap() ? rotulo->heightForWidth(rotulo->width()) : rotulo->sizeHint().height();
            if (rotulo->height() < altura)
                cortados.push_back(rotulo->text().toStdString());
        }
        Controle<QPushButton>(*aviso, "ButtonEncerrar")->click();
    }));
    EXPECT_TRUE(mostrou);
    // front() is evaluated only when the check fails, that is, only when cortados is not empty.
    EXPECT_TRUE(cortados.empty()) << cortados.front();
}

} // namespace
