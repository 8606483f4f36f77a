// The automatic update against the loopback server, with a stand-in updater program that records its arguments.
#include "SoapTestSupport.h"
#include "platform/Cp1252.h"
#include "serverlink/UServerCalls.h"
#include "serverlink/UVerificaUpdate.h"
#include "support/CoreTestApp.h"

#include <QEventLoop>
#include <QTimer>

#include <filesystem>
#include <thread>

namespace {

// Fixture that gives each test an executable updater in its temporary folder; the updater writes
// its argument count and then each argument on its own line to the record file, so a test can see
// exactly how the check started it.
class VerificaUpdateTest : public CaptureServerTest {
  protected:
    // The base setup runs first because dir and estacao, used below, are inherited from
    // CaptureServerTest.
    void SetUp() override {
        CaptureServerTest::SetUp();
        CoreTestApp();
        // The trace goes into the temporary folder so AMissingUpdaterIsNotAnnounced can read it
        // back.
        estacao.ServerCallTraceFile = dir.path() + "trace.log";
        // The script writes to Registro() + ".tmp" and then renames that file, so the record only
        // appears once it is complete; Argumentos relies on this when it reads as soon as the file
        // exists.
        atualizador = dir.path() + "download";
        // One argument per line, after their count.
        WriteFileBytes(atualizador,
                       "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \"" +
                           Registro() + ".tmp\"\nmv \"" + Registro() + ".tmp\" \"" + Registro() + "\"\n");
        // owner_all is read, write and execute for the owner only; without execute permission the
        // updater could not be started.
        std::filesystem::permissions(atualizador, std::filesystem::perms::owner_all);
    }
    std::string Registro() const { return dir.path() + "argumentos"; }
    // What the updater recorded; "" when it did not run within a few seconds.
    std::string Argumentos(int esperaMs = 5000) const {
        // Polls every 20 ms because the record can appear after the call under test has returned;
        // with the default 5000 ms that is at most 250 checks.
        for (int t = 0; t < esperaMs && !std::filesystem::exists(Registro()); t += 20)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // Checked again because the loop also ends on timeout, and in that case "" is returned.
        return std::filesystem::exists(Registro()) ? ReadFileBytes(Registro()) : std::string();
    }
    std::string atualizador;
};

TEST_F(VerificaUpdateTest, AnAnswerStartsTheUpdaterWithItAsOneArgument) {
    // The answer has outer blanks, an inner space, a semicolon, quotes and backticks; the expected
    // record "1\n" + resposta + "\n" shows it arrives untrimmed as one argument, with none of it
    // run by a shell.
    const std::string resposta = " http://srv/setup 3.8.exe; rm -rf \"$HOME\" `id` ";
    server.Script("CaptureVersionCheck", ScriptedReply::Result(resposta));
    EXPECT_TRUE(VerificaAtualizacao(estacao, "3.7.0.31", atualizador));
    EXPECT_EQ(Argumentos(), "1\n" + resposta + "\n");
}

TEST_F(VerificaUpdateTest, NoUpdateStartsNothing) {
    struct Caso {
        const char* nome;
        std::function<void()> prepara;
    };
    const Caso casos[] = {
        {"OK", [this] { server.Script("CaptureVersionCheck", ScriptedReply::Result("OK")); }},
        {"só http", [this] { server.Script("CaptureVersionCheck", ScriptedReply::Result(" http ")); }},
        {"falha SOAP", [this] { server.Script("CaptureVersionCheck", ScriptedReply::SoapFault("indisponível")); }},
        {"sem servidor", [this] { server.Stop(); }},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // Clears the previous case's script so each case sees only its own reply; "sem servidor"
        // is last because it stops the server.
        server.ClearScripts();
        c.prepara();
        EXPECT_FALSE(VerificaAtualizacao(estacao, "3.7.0.31", atualizador));
    }
    // One short wait after all four cases is enough, because any case that started the updater
    // would have left the record.
    EXPECT_EQ(Argumentos(300), "");
}

TEST_F(VerificaUpdateTest, AMissingUpdaterIsNotAnnounced) {
    server.Script("CaptureVersionCheck", ScriptedReply::Result("http://srv/setup"));
    // The parent folder does not exist, so the updater cannot be started; the call must return
    // false and name this path in the trace.
    const std::string ausente = dir.path() + "nao-existe/download";
    EXPECT_FALSE(VerificaAtualizacao(estacao, "3.7.0.31", ausente));
    // The trace is converted from CP-1252 before searching, because the expected text contains "ã"
    // in UTF-8.
    EXPECT_NE(Cp1252ToUtf8(ReadFileBytes(ServerCallTraceFile(estacao))).find("Atualizador não iniciado: " + ausente),
              std::string::npos);
}

// The thread tells its owner through the owner's event loop and is joined when the owner drops it.
TEST_F(VerificaUpdateTest, ThreadSignalsItsOwnerQueued) {
    server.Script("CaptureVersionCheck", ScriptedReply::Result("http://srv/setup"));
    QObject dono;
    // avisos counts AtualizacaoIniciada deliveries, and noDono records whether the slot ran on
    // dono's thread.
    int avisos = 0;
    bool noDono = false;
    QEventLoop laco;
    // The station's check, with the fixture's updater.
    struct Atualizacao : ServicosAtualizacao {
        Atualizacao(const TEstacao& e, const std::string& a) : estacao(e), atualizador(a) {}
        bool VerificaAtualizacao(const std::string& v) override {
            // The leading :: selects the free function, not this override of the same name.
            return ::VerificaAtualizacao(estacao, v, atualizador);
        }
        const TEstacao& estacao;
        const std::string& atualizador;
    } atualizacao{estacao, atualizador};
    auto verificacao = std::make_unique<TVerificaUpdate>(estacao, "3.7.0.31", atualizacao);
    // With dono as the context object, the emission from the worker thread is queued to dono's
    // thread and runs inside laco.exec().
    QObject::connect(verificacao.get(), &TVerificaUpdate::AtualizacaoIniciada, &dono, [&] {
        ++avisos;
        noDono = QThread::currentThread() == dono.thread();
        laco.quit();
    });
    // finished also ends the wait, so a thread that never announces does not hold the test for the
    // full ten seconds.
    QObject::connect(verificacao.get(), &QThread::finished, &dono, [&] { laco.quit(); });
    verificacao->start();
    // A ten-second cap so a thread that neither signals nor finishes fails the test instead of
    // hanging it.
    QTimer::singleShot(10000, &laco, &QEventLoop::quit);
    laco.exec();
    // Delivers what was queued after the loop quit, before the thread object is destroyed.
    QCoreApplication::processEvents();
    verificacao.reset();
    QCoreApplication::processEvents();
    // Exactly one announcement, even though either slot may have quit the loop.
    EXPECT_EQ(avisos, 1);
    EXPECT_TRUE(noDono);
    EXPECT_EQ(Argumentos(), "1\nhttp://srv/setup\n");
}

} // namespace
