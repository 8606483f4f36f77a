#include "foundation/ScopedEnv.h"
#include "platform/UInstancias.h"
#include "support/CoreTestApp.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The markers live in the user's one folder, shared with every other program of the user: each run of these
// tests uses titles of its own, which its children receive from it.
std::string Titulo() {
    static const std::string titulo = std::getenv("INSTANCIA_TITULO")
                                          ? std::string(std::getenv("INSTANCIA_TITULO"))
                                          : "Captura Eletrônica de Documentos - teste " + std::to_string(getpid());
    return titulo;
}
const std::string kTitulo = Titulo();

QCoreApplication& App() {
    return CoreTestApp();
}

class Instancias : public ::testing::Test {
  protected:
    void SetUp() override { App(); }
    bool Aguarda(const std::function<bool()>& condicao) {
        QElapsedTimer t;
        t.start();
        while (!condicao() && t.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return condicao();
    }
    // Starts this test program again as a second process running one of the child tests below.
    QProcess* Filho(const char* teste, const std::string& arquivo = {},
                    QProcessEnvironment env = QProcessEnvironment::systemEnvironment()) {
        auto* p = new QProcess;
        env.insert(QStringLiteral("INSTANCIA_FILHO"), QStringLiteral("1"));
        env.insert(QStringLiteral("INSTANCIA_ARQUIVO"), QString::fromStdString(arquivo));
        env.insert(QStringLiteral("INSTANCIA_TITULO"), QString::fromStdString(kTitulo));
        p->setProcessEnvironment(env);
        p->start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--gtest_filter=InstanciaFilho.") + QString::fromLatin1(teste)});
        return p;
    }
};

TEST_F(Instancias, MarcadorUnicoELiberado) {
    MarcadorInstancia a, b;
    EXPECT_FALSE(MarcadorExiste(kTitulo));
    ASSERT_TRUE(a.Assume(kTitulo));
    EXPECT_TRUE(MarcadorExiste(kTitulo));
    EXPECT_FALSE(b.Assume(kTitulo));
    a.Libera();
    EXPECT_FALSE(MarcadorExiste(kTitulo));
    EXPECT_TRUE(b.Assume(kTitulo));
    struct stat st {};
    ASSERT_EQ(stat(PastaInstancias().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(Instancias, EntregaEntreProcessos) {
    MarcadorInstancia marcador;
    ASSERT_TRUE(marcador.Assume(kTitulo));
    QSignalSpy arquivos(&marcador, &MarcadorInstancia::ArquivoRecebido);
    QSignalSpy fechamentos(&marcador, &MarcadorInstancia::FechamentoPedido);

    std::unique_ptr<QProcess> filho(Filho("Envia", "/home/op/Relatório anual.pdf"));
    ASSERT_TRUE(Aguarda([&] { return arquivos.count() == 1 && fechamentos.count() == 1; }));
    EXPECT_EQ(arquivos.at(0).at(0).toString(), QStringLiteral("/home/op/Relatório anual.pdf"));
    // The child may have ended while the events above were processed.
    ASSERT_TRUE(filho->state() == QProcess::NotRunning || filho->waitForFinished(5000));
    EXPECT_EQ(filho->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(filho->exitCode(), 0) << filho->readAll().toStdString();
}

// A file handed over with "/d" arrives marked so; a plain one does not.
TEST_F(Instancias, ArquivoComApagaOrigemChegaMarcado) {
    MarcadorInstancia marcador;
    ASSERT_TRUE(marcador.Assume(kTitulo));
    QSignalSpy arquivos(&marcador, &MarcadorInstancia::ArquivoRecebido);
    ASSERT_TRUE(EnviaMensagem(kTitulo, TipoMensagem::ArquivoApagar, "/home/op/a.pdf"));
    ASSERT_TRUE(EnviaMensagem(kTitulo, TipoMensagem::Arquivo, "/home/op/b.pdf"));
    ASSERT_TRUE(Aguarda([&] { return arquivos.count() == 2; }));
    EXPECT_EQ(arquivos.at(0).at(0).toString(), QStringLiteral("/home/op/a.pdf"));
    EXPECT_TRUE(arquivos.at(0).at(1).toBool());
    EXPECT_FALSE(arquivos.at(1).at(1).toBool());
}

TEST_F(Instancias, MarcadorAbandonadoPorQuedaERemovido) {
    std::unique_ptr<QProcess> filho(Filho("SegueMarcador"));
    ASSERT_TRUE(Aguarda([&] { return MarcadorExiste(kTitulo); }));
    kill(static_cast<pid_t>(filho->processId()), SIGKILL);
    filho->waitForFinished(5000);
    EXPECT_FALSE(MarcadorExiste(kTitulo));
    MarcadorInstancia novo;
    EXPECT_TRUE(novo.Assume(kTitulo));
    EXPECT_TRUE(EsperaMarcadorSumir("outro título", 100));
    EXPECT_FALSE(EsperaMarcadorSumir(kTitulo, 200));
}

// The tests' own folder: a program of the user that holds a title in the user's folder is not seen there.
TEST_F(Instancias, PastaPropriaNaoVeOsProgramasDoUsuario) {
    const std::string propria = PastaInstancias();
    ASSERT_FALSE(propria.empty());
    MarcadorInstancia doUsuario;
    {
        ScopedEnv usuario(VariavelPastaInstancias, "");
        ASSERT_NE(PastaInstancias(), propria);
        ASSERT_TRUE(doUsuario.Assume(kTitulo));
        ASSERT_TRUE(MarcadorExiste(kTitulo));
    }
    EXPECT_EQ(PastaInstancias(), propria);
    EXPECT_FALSE(MarcadorExiste(kTitulo));
    MarcadorInstancia doTeste;
    EXPECT_TRUE(doTeste.Assume(kTitulo));

    ScopedEnv relativa(VariavelPastaInstancias, "marcadores");
    std::string erro;
    EXPECT_EQ(PastaInstancias(&erro), "");
    EXPECT_NE(erro.find("não é um caminho absoluto"), std::string::npos) << erro;
}

// A run started from a desktop session and one started by cron or ssh (no XDG_RUNTIME_DIR, another HOME) see
// each other's markers: they share one folder under the account's home.
TEST_F(Instancias, MesmaPastaEmQualquerAmbiente) {
    ScopedEnv usuario(VariavelPastaInstancias, "");
    TempDir runtime, casa;
    chmod(runtime.path().c_str(), 0700);
    ScopedEnv xdg("XDG_RUNTIME_DIR", runtime.path().c_str());
    ScopedEnv home("HOME", casa.path().c_str());
    MarcadorInstancia marcador;
    ASSERT_TRUE(marcador.Assume(kTitulo));
    EXPECT_EQ(PastaInstancias().rfind(runtime.path(), 0), std::string::npos);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    env.remove(QStringLiteral("HOME"));
    std::unique_ptr<QProcess> filho(Filho("VeMarcador", {}, env));
    ASSERT_TRUE(filho->waitForFinished(10000));
    EXPECT_EQ(filho->exitCode(), 0) << filho->readAll().toStdString();
}

// Another local user can neither make the folder first nor replace it, and the old fallback folder under /tmp
// that such a user could make no longer matters.
TEST_F(Instancias, OutroUsuarioNaoCriaNemSubstituiAPasta) {
    ScopedEnv usuario(VariavelPastaInstancias, "");
    std::string motivo;
    const auto outro = SegundoUsuario(motivo);
    if (!outro)
        GTEST_SKIP() << motivo;
    const std::string antiga = "/tmp/ordalis-" + std::to_string(getuid());
    const bool antigaExistia = FileExists(antiga);
    const std::string pasta = PastaInstancias();
    ASSERT_FALSE(pasta.empty());
    MarcadorInstancia marcador;
    ASSERT_TRUE(marcador.Assume(kTitulo));
    const int feitos =
        ComoUsuario(*outro, "DISABLED_InstanciaOutroUsuario.TentaTomarAPasta",
                    {"CAPTURE_PASTA_ANTIGA=" + antiga, "CAPTURE_PASTA=" + pasta, "INSTANCIA_TITULO=" + kTitulo});
    EXPECT_EQ(feitos, 0);
    marcador.Libera();
    EXPECT_TRUE(marcador.Assume(kTitulo));
    EXPECT_EQ(PastaInstancias(), pasta);
    EXPECT_NE(pasta.rfind("/tmp/", 0), 0u);
    struct stat st {};
    if (!antigaExistia && stat(antiga.c_str(), &st) == 0 && st.st_uid == outro->uid)
        rmdir(antiga.c_str());
}

// The other user's half of OutroUsuarioNaoCriaNemSubstituiAPasta: a bit for each thing it managed.
TEST(DISABLED_InstanciaOutroUsuario, TentaTomarAPasta) {
    AssumeOutroUsuario();
    App();
    const std::string antiga = VariavelFilho("CAPTURE_PASTA_ANTIGA"), pasta = VariavelFilho("CAPTURE_PASTA");
    const std::string pai = pasta.substr(0, pasta.rfind('/'));
    mkdir(antiga.c_str(), 0777);
    int conseguiu = 0;
    conseguiu |= rename(pasta.c_str(), (pasta + ".x").c_str()) == 0 ? 1 : 0;
    conseguiu |= rename(pai.c_str(), (pai + ".x").c_str()) == 0 ? 2 : 0;
    conseguiu |= mkdir((pasta + "/outra").c_str(), 0777) == 0 ? 4 : 0;
    conseguiu |= EnviaMensagem(kTitulo, TipoMensagem::Fechar) ? 8 : 0;
    TerminaFilho(conseguiu);
}

// The child halves of the tests above; they do nothing unless started by them.
TEST(InstanciaFilho, VeMarcador) {
    if (!std::getenv("INSTANCIA_FILHO"))
        GTEST_SKIP();
    App();
    ASSERT_TRUE(MarcadorExiste(kTitulo));
}

TEST(InstanciaFilho, Envia) {
    if (!std::getenv("INSTANCIA_FILHO"))
        GTEST_SKIP();
    App();
    ASSERT_TRUE(EnviaMensagem(kTitulo, TipoMensagem::Arquivo, std::getenv("INSTANCIA_ARQUIVO")));
    ASSERT_TRUE(EnviaMensagem(kTitulo, TipoMensagem::Fechar));
}

TEST(InstanciaFilho, SegueMarcador) {
    if (!std::getenv("INSTANCIA_FILHO"))
        GTEST_SKIP();
    App();
    MarcadorInstancia m;
    ASSERT_TRUE(m.Assume(kTitulo));
    for (;;)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
}

} // namespace
