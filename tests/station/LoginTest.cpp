/*
 * Tests the station's login: the digest a password is stored under, checking a name and password
 * against the local Users table, the capture and production dialogs wired through ConectaLogin,
 * validation against a scripted web service, and the registration wizard that runs when the
 * station has no id. Each fixture builds a fresh TestStation. NotificadorDeTeste collects the
 * messages shown to the operator, and TraceMessages gives the trace lines. The wizard is replaced
 * by AssistenteFalso, whose static fields carry what it saw back to the test.
 */
#include "capture/UClasses.h"
#include "capture/USessaoCaptura.h"
#include "foundation/UConfig.h"
#include "foundation/UDbEngine.h"
#include "foundation/UProfile.h"
#include "foundation/encrypt.h"
#include "platform/UInstancias.h"
#include "server/CaptureTestServer.h"
#include "station/UInicio.h"
#include "station/ULogin.h"
#include "station/ULoginForms.h"
#include "support/ControlesJanela.h"
#include "support/QtTestApp.h"
#include "support/TestStation.h"
#include "tests/SessaoCapturaTeste.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <functional>

#include <gtest/gtest.h>

namespace {

// Each case pairs a raw password with the uppercase hex digest CalculaHashSenha must return. The
// third and fourth cases show trimming: surrounding spaces, tabs, line ends and control bytes are
// dropped, so both hash like plain abc. The inner space of senha 1 stays, and ção checks that
// accented text is hashed through its Windows-1252 bytes, as the test name says.
TEST(CalculaHashSenha, DigestoDosBytesWindows1252Aparados) {
    struct Caso {
        std::string senha, digesto;
    } casos[] = {
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        {"abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"  abc\t\r\n", "900150983CD24FB0D6963F7D28E17F72"},
        {std::string("\x01") + "abc" + "\x1f", "900150983CD24FB0D6963F7D28E17F72"},
        {"senha 1", "B0BF2028B5621ECEA4914D6A8254ECDE"},
        {"ção", "C2777DA38ABF00713D9A1D08F6340A6A"},
    };
    for (const auto& c : casos)
        EXPECT_EQ(CalculaHashSenha(c.senha), c.digesto) << c.senha;
}

// Adds one Users row with the given stored digest and Ativo flag. UserId is 1 for every row, so
// the tests tell users apart only by name.
void InsereUsuario(Database& db, const std::string& nome, const std::string& digesto, int ativo) {
    Query q(db);
    q.Add("insert into Users (UserName, UserPwd, UserId, Ativo) values (:n, :p, 1, :a)");
    q.Bind("n", nome);
    q.Bind("p", digesto);
    q.Bind("a", ativo);
    q.ExecSQL();
}

void ExecutaSqlLogin(Database& db, const std::string& sql) {
    Query q(db);
    q.Add(sql);
    q.ExecSQL();
}

struct Login : ::testing::Test {
    Login() { TestApp(); }
    TestStation estacao;
};

TEST_F(Login, SenhaLocal) {
    // With an empty Users table, HasUsers is false and no name validates.
    EXPECT_FALSE(HasUsers(estacao.Db()));
    EXPECT_FALSE(ValidaSenhaLocal(estacao.Estacao(), "ana", "abc"));
    // The same digest is stored three ways: dash-separated uppercase for ana, lowercase for bia,
    // and plain uppercase but inactive for caio. Only ana validates below, so the check accepts
    // the dashed form, does not fold hex case and skips rows with Ativo 0.
    InsereUsuario(estacao.Db(), "ana", "90-01-50-98-3C-D2-4F-B0-D6-96-3F-7D-28-E1-7F-72", 1);
    InsereUsuario(estacao.Db(), "bia", "900150983cd24fb0d6963f7d28e17f72", 1);
    InsereUsuario(estacao.Db(), "caio", "900150983CD24FB0D6963F7D28E17F72", 0);
    EXPECT_TRUE(HasUsers(estacao.Db()));
    // The typed password is trimmed only for hashing, and the session keeps it exactly as typed,
    // spaces included. The user name match is case-sensitive, as the ANA check shows.
    EXPECT_TRUE(ValidaSenhaLocal(estacao.Estacao(), "ana", " abc "));
    EXPECT_EQ(estacao.Estacao().SessionUserName, "ana");
    EXPECT_EQ(estacao.Estacao().SessionPassword, " abc ");
    EXPECT_FALSE(ValidaSenhaLocal(estacao.Estacao(), "ana", "abd"));
    EXPECT_FALSE(ValidaSenhaLocal(estacao.Estacao(), "bia", "abc"));
    EXPECT_FALSE(ValidaSenhaLocal(estacao.Estacao(), "caio", "abc"));
    EXPECT_FALSE(ValidaSenhaLocal(estacao.Estacao(), "ANA", "abc"));
}

// A start with UserName and PassWord while the users table cannot be read: the operator is told, the trace
// says why, and the start ends; the program does not abort.
TEST_F(Login, ErroDoBancoNoLoginPorParametros) {
    TSessaoCaptura sessao;
    sessao.Parametros = SeparaParametros({"UserName=ana", "PassWord=abc"});
    ExecutaSqlLogin(estacao.Db(), "drop table Users");
    // The capture path runs first, then the production path. A new notifier each pass keeps the
    // two passes' messages apart, and entrou starts true so a false result must really come from
    // the call.
    for (const bool producao : {false, true}) {
        SCOPED_TRACE(producao ? "produção" : "captura");
        NotificadorDeTeste notificador{estacao.Estacao()};
        bool entrou = true;
        EXPECT_NO_THROW(
            entrou = producao ? EfetuaLoginProducao(estacao.Estacao(), sessao.Parametros, estacao.Estacao().IniFileName)
                              : EfetuaLogin(estacao.Estacao(), sessao.Parametros, estacao.Estacao().IniFileName, true));
        EXPECT_FALSE(entrou);
        EXPECT_EQ(notificador.mensagens, std::vector<std::string>{"Falha ao acessar o Sistema"});
        const auto linhas = estacao.TraceMessages();
        ASSERT_FALSE(linhas.empty());
        // rfind at position 0 matches only at the start, so this is a prefix check: the rest of
        // the line is the cause.
        EXPECT_EQ(linhas.back().rfind("Falha ao acessar o Sistema: ", 0), 0u) << linhas.back();
    }
    sessao.Parametros = SeparaParametros({});
}

// In the capture dialog, Enter in the name field moves focus to the password. A wrong password
// keeps the dialog open, shows one invalid-login message and sends focus back to the name. The
// password matching the row inserted above then accepts the dialog and records the user in the
// session.
TEST_F(Login, DialogoDaCapturaAvisaEEnterSegueAOrdem) {
    InsereUsuario(estacao.Db(), "ana", "900150983CD24FB0D6963F7D28E17F72", 1);
    NotificadorDeTeste notificador{estacao.Estacao()};
    TfrmloginOrdalis dialogo(estacao.Estacao(), true);
    ConectaLogin(estacao.Estacao(), dialogo);
    dialogo.show();
    Controle<QLineEdit>(dialogo, "EditNome")->setFocus();
    QTest::keyClicks(Controle<QLineEdit>(dialogo, "EditNome"), QStringLiteral("ana"));
    QTest::keyClick(Controle<QLineEdit>(dialogo, "EditNome"), Qt::Key_Return);
    EXPECT_EQ(dialogo.focusWidget(), Controle<QLineEdit>(dialogo, "EditSenha"));
    QTest::keyClicks(Controle<QLineEdit>(dialogo, "EditSenha"), QStringLiteral("errada"));
    QTest::keyClick(Controle<QLineEdit>(dialogo, "EditSenha"), Qt::Key_Return);
    EXPECT_TRUE(dialogo.isVisible());
    EXPECT_EQ(notificador.mensagens, std::vector<std::string>{"Usuário ou Senha Inválidos"});
    EXPECT_EQ(dialogo.focusWidget(), Controle<QLineEdit>(dialogo, "EditNome"));

    // setText replaces the wrong password typed before, instead of appending to it as keyClicks
    // would.
    Controle<QLineEdit>(dialogo, "EditSenha")->setText(QStringLiteral("abc"));
    QTest::keyClick(Controle<QLineEdit>(dialogo, "EditSenha"), Qt::Key_Return);
    EXPECT_EQ(dialogo.result(), QDialog::Accepted);
    EXPECT_EQ(estacao.Estacao().SessionUserName, "ana");
}

// In the production dialog, over an empty Users table, Enter with a name and password neither
// closes the dialog nor shows the operator anything.
TEST_F(Login, DialogoDaProducaoESilencioso) {
    NotificadorDeTeste notificador{estacao.Estacao()};
    Tfrmlogin dialogo(estacao.Estacao());
    ConectaLogin(estacao.Estacao(), dialogo);
    dialogo.show();
    Controle<QLineEdit>(dialogo, "EditNome")->setText(QStringLiteral("ana"));
    Controle<QLineEdit>(dialogo, "EditSenha")->setText(QStringLiteral("abc"));
    QTest::keyClick(Controle<QLineEdit>(dialogo, "EditSenha"), Qt::Key_Return);
    EXPECT_TRUE(dialogo.isVisible());
    EXPECT_TRUE(notificador.mensagens.empty());
}

TEST_F(Login, LoginNoServidor) {
    CaptureTestServer servidor;
    ASSERT_TRUE(servidor.Start());
    estacao.Estacao().Config.URL = servidor.Url();
    // With this setting on, an accepted login takes its LocationCode from the
    // GetLocationNameFromUser reply, as the first case checks.
    estacao.Estacao().Config.LocationCodeFromUser = 1;
    // Each case holds the ValidateUser reply, the location reply, whether the URL points at a
    // closed port, and the expected result. The reply OK must match exactly, and a location reply
    // starting with ER refuses the login.
    struct Caso {
        const char* nome;
        std::string validacao, local;
        bool inacessivel;
        ResultadoLogin esperado;
    } casos[] = {
        {"aceito", "OK", "AG-042", false, ResultadoLogin::Aceito},
        {"ok minusculo recusado", "ok", "AG-042", false, ResultadoLogin::Recusado},
        {"local recusado", "OK", "ER - usuário sem localidade", false, ResultadoLogin::Recusado},
        {"inacessivel", "OK", "AG-042", true, ResultadoLogin::FalhaServidor},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        // LocationCode is cleared each pass, so the value checked for an accepted case can only
        // come from that pass's reply.
        estacao.Estacao().Config.LocationCode = "";
        // Nothing listens on port 1 of the loopback address, so the call cannot connect and the
        // result is FalhaServidor rather than Recusado.
        estacao.Estacao().Config.URL = c.inacessivel ? "http://127.0.0.1:1/ZRWSCapture.asmx" : servidor.Url();
        servidor.Script("ValidateUser", ScriptedReply::Result(c.validacao), 1);
        servidor.Script("GetLocationNameFromUser", ScriptedReply::Result(c.local), 1);
        EXPECT_EQ(VerificaLogin(estacao.Estacao(), "ana", "abc", false), c.esperado);
        if (c.esperado == ResultadoLogin::Aceito) {
            EXPECT_EQ(estacao.Estacao().Config.LocationCode, c.local);
        }
        // A refused or unreachable case may leave its location reply unused. Clearing the scripts
        // keeps that reply from answering the next case.
        servidor.ClearScripts();
    }
}

// An unreachable server must not be reported as a wrong password: the single message starts with
// the validation-failure text instead.
TEST_F(Login, ServidorInacessivelNaoDizSenhaInvalida) {
    NotificadorDeTeste notificador{estacao.Estacao()};
    estacao.Estacao().Config.URL = "http://127.0.0.1:1/ZRWSCapture.asmx";
    TfrmloginOrdalis dialogo(estacao.Estacao(), false);
    ConectaLogin(estacao.Estacao(), dialogo);
    dialogo.show();
    Controle<QLineEdit>(dialogo, "EditNome")->setText(QStringLiteral("ana"));
    Controle<QLineEdit>(dialogo, "EditSenha")->setText(QStringLiteral("abc"));
    QTest::keyClick(Controle<QLineEdit>(dialogo, "EditSenha"), Qt::Key_Return);
    EXPECT_TRUE(dialogo.isVisible());
    ASSERT_EQ(notificador.mensagens.size(), 1u);
    EXPECT_EQ(notificador.mensagens[0].rfind("Falha ao validar usuário", 0), 0u);
}

// What the fake wizard saw and does: it stands in for the library, which writes the station's settings and the
// stored credentials into the file it was given.
struct AssistenteFalso {
    // These are static because Executa is passed as a plain function pointer and can reach the
    // test only through class state. registra survives from test to test, so the fixture sets it
    // back each time.
    static inline std::string ini, titulo;
    static inline bool registra = true;
    // Records the file and the application title current at the call. Unless registra is false, it
    // then writes station id 9 and the user and password encrypted against the same file name. It
    // reports success only if all three writes succeed, and returning false stands for a cancelled
    // wizard.
    static bool Executa(const char* arquivo) noexcept {
        ini = arquivo;
        titulo = TituloAplicacao().Titulo();
        if (!registra)
            return false;
        return WriteProfileString(ini, "WorkStation", "Id", "9").Ok() &&
               WriteProfileString(ini, "WebService", "Sec1", EncryptText("operador", ini)).Ok() &&
               WriteProfileString(ini, "WebService", "Sec2", EncryptText(" senha 123", ini)).Ok();
    }
};

struct LoginEstacaoNova : ::testing::Test {
    // Sets the wizard back to registering and empties the session credentials, so whatever the
    // tests find there was put by the wizard.
    LoginEstacaoNova() {
        TestApp();
        AssistenteFalso::registra = true;
        estacao.Estacao().SessionUserName.clear();
        estacao.Estacao().SessionPassword.clear();
    }
    ~LoginEstacaoNova() override { TituloAplicacao().Libera(); }
    TestStation estacao{[] {
        TestStationOptions o;
        // Station id 0 is the unregistered station, which makes both login paths run the wizard.
        o.stationId = 0;
        return o;
    }()};
};

// Each case runs one login path with the fake wizard. It expects the wizard to see the station's
// ini file and a title naming that path. It then expects id 9 and the decrypted credentials loaded
// into the station, with the password's leading space kept.
TEST_F(LoginEstacaoNova, AssistenteRegistraERecarregaAConfiguracao) {
    TSessaoCaptura sessao;
    struct Caso {
        const char* nome;
        std::function<bool()> login;
        std::string titulo;
    } casos[] = {
        {"captura",
         [&] {
             return EfetuaLogin(estacao.Estacao(), sessao.Parametros, estacao.Ini(), true, AssistenteFalso::Executa);
         },
         "Registro de Estação - Ordalis"},
        {"produção",
         [&] {
             return EfetuaLoginProducao(estacao.Estacao(), sessao.Parametros, estacao.Ini(), AssistenteFalso::Executa);
         },
         "Registro de Estação - Captura de Documentos"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        // The first case's wizard wrote id 9. Writing 0 back and reloading the configuration makes
        // the second case start unregistered too.
        ASSERT_TRUE(WriteProfileString(estacao.Ini(), "WorkStation", "Id", "0").Ok());
        ASSERT_TRUE(LoadConfig(estacao.Ini(), estacao.Estacao()).Ok());
        EXPECT_TRUE(c.login());
        EXPECT_EQ(AssistenteFalso::ini, estacao.Ini());
        EXPECT_EQ(AssistenteFalso::titulo, c.titulo);
        EXPECT_EQ(estacao.Estacao().Config.StationId, 9);
        EXPECT_EQ(estacao.Estacao().SessionUserName, "operador");
        EXPECT_EQ(estacao.Estacao().SessionPassword, " senha 123");
    }
}

// A wizard that returns false ends the login: the station stays at id 0 and no user enters the
// session.
TEST_F(LoginEstacaoNova, AssistenteCanceladoEncerra) {
    TSessaoCaptura sessao;
    AssistenteFalso::registra = false;
    EXPECT_FALSE(EfetuaLogin(estacao.Estacao(), sessao.Parametros, estacao.Ini(), true, AssistenteFalso::Executa));
    EXPECT_EQ(estacao.Estacao().Config.StationId, 0);
    EXPECT_TRUE(estacao.Estacao().SessionUserName.empty());
}

} // namespace
