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

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <functional>

#include <gtest/gtest.h>

namespace {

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

void InsereUsuario(const std::string& nome, const std::string& digesto, int ativo) {
    Query q;
    q.Add("insert into Users (UserName, UserPwd, UserId, Ativo) values (:n, :p, 1, :a)");
    q.Bind("n", nome);
    q.Bind("p", digesto);
    q.Bind("a", ativo);
    q.ExecSQL();
}

void ExecutaSqlLogin(const std::string& sql) {
    Query q;
    q.Add(sql);
    q.ExecSQL();
}

struct Login : ::testing::Test {
    Login() { TestApp(); }
    TestStation estacao;
};

TEST_F(Login, SenhaLocal) {
    EXPECT_FALSE(HasUsers());
    EXPECT_FALSE(ValidaSenhaLocal("ana", "abc"));
    InsereUsuario("ana", "90-01-50-98-3C-D2-4F-B0-D6-96-3F-7D-28-E1-7F-72", 1);
    InsereUsuario("bia", "900150983cd24fb0d6963f7d28e17f72", 1);
    InsereUsuario("caio", "900150983CD24FB0D6963F7D28E17F72", 0);
    EXPECT_TRUE(HasUsers());
    EXPECT_TRUE(ValidaSenhaLocal("ana", " abc "));
    EXPECT_EQ(SessionUserName, "ana");
    EXPECT_EQ(SessionPassword, " abc ");
    EXPECT_FALSE(ValidaSenhaLocal("ana", "abd"));
    EXPECT_FALSE(ValidaSenhaLocal("bia", "abc"));
    EXPECT_FALSE(ValidaSenhaLocal("caio", "abc"));
    EXPECT_FALSE(ValidaSenhaLocal("ANA", "abc"));
}

// A start with UserName and PassWord while the users table cannot be read: the operator is told, the trace
// says why, and the start ends; the program does not abort.
TEST_F(Login, ErroDoBancoNoLoginPorParametros) {
    TSessaoCaptura sessao;
    sessao.Parametros = SeparaParametros({"UserName=ana", "PassWord=abc"});
    ExecutaSqlLogin("drop table Users");
    for (const bool producao : {false, true}) {
        SCOPED_TRACE(producao ? "produção" : "captura");
        NotificadorDeTeste notificador;
        bool entrou = true;
        EXPECT_NO_THROW(entrou = producao ? EfetuaLoginProducao(sessao.Parametros, IniFileName)
                                          : EfetuaLogin(sessao.Parametros, IniFileName, true));
        EXPECT_FALSE(entrou);
        EXPECT_EQ(notificador.mensagens, std::vector<std::string>{"Falha ao acessar o Sistema"});
        const auto linhas = estacao.TraceMessages();
        ASSERT_FALSE(linhas.empty());
        EXPECT_EQ(linhas.back().rfind("Falha ao acessar o Sistema: ", 0), 0u) << linhas.back();
    }
    sessao.Parametros = SeparaParametros({});
}

TEST_F(Login, DialogoDaCapturaAvisaEEnterSegueAOrdem) {
    InsereUsuario("ana", "900150983CD24FB0D6963F7D28E17F72", 1);
    NotificadorDeTeste notificador;
    TfrmloginOrdalis dialogo(true);
    ConectaLogin(dialogo);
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

    Controle<QLineEdit>(dialogo, "EditSenha")->setText(QStringLiteral("abc"));
    QTest::keyClick(Controle<QLineEdit>(dialogo, "EditSenha"), Qt::Key_Return);
    EXPECT_EQ(dialogo.result(), QDialog::Accepted);
    EXPECT_EQ(SessionUserName, "ana");
}

TEST_F(Login, DialogoDaProducaoESilencioso) {
    NotificadorDeTeste notificador;
    Tfrmlogin dialogo;
    ConectaLogin(dialogo);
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
    Config.URL = servidor.Url();
    Config.LocationCodeFromUser = 1;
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
        Config.LocationCode = "";
        Config.URL = c.inacessivel ? "http://127.0.0.1:1/ZRWSCapture.asmx" : servidor.Url();
        servidor.Script("ValidateUser", ScriptedReply::Result(c.validacao), 1);
        servidor.Script("GetLocationNameFromUser", ScriptedReply::Result(c.local), 1);
        EXPECT_EQ(VerificaLogin("ana", "abc", false), c.esperado);
        if (c.esperado == ResultadoLogin::Aceito) {
            EXPECT_EQ(Config.LocationCode, c.local);
        }
        servidor.ClearScripts();
    }
}

TEST_F(Login, ServidorInacessivelNaoDizSenhaInvalida) {
    NotificadorDeTeste notificador;
    Config.URL = "http://127.0.0.1:1/ZRWSCapture.asmx";
    TfrmloginOrdalis dialogo(false);
    ConectaLogin(dialogo);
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
    static inline std::string ini, titulo;
    static inline bool registra = true;
    static bool Executa(const char* arquivo) noexcept {
        ini = arquivo;
        titulo = TituloAplicacao().Titulo();
        if (!registra)
            return false;
        return WriteProfileString(ini, "WorkStation", "Id", "9") &&
               WriteProfileString(ini, "WebService", "Sec1", EncryptText("operador")) &&
               WriteProfileString(ini, "WebService", "Sec2", EncryptText(" senha 123"));
    }
};

struct LoginEstacaoNova : ::testing::Test {
    LoginEstacaoNova() {
        TestApp();
        AssistenteFalso::registra = true;
        SessionUserName.clear();
        SessionPassword.clear();
    }
    ~LoginEstacaoNova() override { TituloAplicacao().Libera(); }
    TestStation estacao{[] {
        TestStationOptions o;
        o.stationId = 0;
        return o;
    }()};
};

TEST_F(LoginEstacaoNova, AssistenteRegistraERecarregaAConfiguracao) {
    TSessaoCaptura sessao;
    struct Caso {
        const char* nome;
        std::function<bool()> login;
        std::string titulo;
    } casos[] = {
        {"captura", [&] { return EfetuaLogin(sessao.Parametros, estacao.Ini(), true, AssistenteFalso::Executa); },
         "Registro de Estação - Ordalis"},
        {"produção", [&] { return EfetuaLoginProducao(sessao.Parametros, estacao.Ini(), AssistenteFalso::Executa); },
         "Registro de Estação - Captura de Documentos"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        ASSERT_TRUE(WriteProfileString(estacao.Ini(), "WorkStation", "Id", "0"));
        ASSERT_EQ(LoadConfig(estacao.Ini()), "OK");
        EXPECT_TRUE(c.login());
        EXPECT_EQ(AssistenteFalso::ini, estacao.Ini());
        EXPECT_EQ(AssistenteFalso::titulo, c.titulo);
        EXPECT_EQ(Config.StationId, 9);
        EXPECT_EQ(SessionUserName, "operador");
        EXPECT_EQ(SessionPassword, " senha 123");
    }
}

TEST_F(LoginEstacaoNova, AssistenteCanceladoEncerra) {
    TSessaoCaptura sessao;
    AssistenteFalso::registra = false;
    EXPECT_FALSE(EfetuaLogin(sessao.Parametros, estacao.Ini(), true, AssistenteFalso::Executa));
    EXPECT_EQ(Config.StationId, 0);
    EXPECT_TRUE(SessionUserName.empty());
}

} // namespace
