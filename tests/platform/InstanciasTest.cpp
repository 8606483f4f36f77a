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

const std::string kTitulo = "Captura Eletrônica de Documentos - Ordalis";

QCoreApplication& App() {
    return CoreTestApp();
}

// Every test works in its own runtime folder, so running programs of the user never interfere.
class Instancias : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        setenv("XDG_RUNTIME_DIR", pasta_.path().c_str(), 1);
        chmod(pasta_.path().c_str(), 0700);
    }
    bool Aguarda(const std::function<bool()>& condicao) {
        QElapsedTimer t;
        t.start();
        while (!condicao() && t.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return condicao();
    }
    // Starts this test program again as a second process running one of the child tests below.
    QProcess* Filho(const char* teste, const std::string& arquivo = {}) {
        auto* p = new QProcess;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("INSTANCIA_FILHO"), QStringLiteral("1"));
        env.insert(QStringLiteral("INSTANCIA_ARQUIVO"), QString::fromStdString(arquivo));
        p->setProcessEnvironment(env);
        p->start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--gtest_filter=InstanciaFilho.") + QString::fromLatin1(teste)});
        return p;
    }
    TempDir pasta_;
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
    ASSERT_TRUE(filho->waitForFinished(5000));
    EXPECT_EQ(filho->exitCode(), 0) << filho->readAll().toStdString();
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

// The child halves of the tests above; they do nothing unless started by them.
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
