// The demo capture server of the start script keeps its numbering across restarts, so that a demo station's
// batch ids never meet again, also when it is killed the moment it answered.
#include "foundation/UConfig.h"
#include "server/CaptureDemoData.h"
#include "serverlink/zrwscapture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

using namespace std::chrono_literals;

// The demo server as the start script runs it, with its numbering in estado.
class ServidorDemo {
  public:
    // Port 0 lets the server pick a port. It writes that port as the first line of its standard
    // output, which goes to porta.txt; standard error is discarded.
    explicit ServidorDemo(const std::string& pasta, const std::string& estado) : saida_(pasta + "porta.txt") {
        const std::string programa = std::string(TEST_BIN_DIR) + "/capture-test-server";
        std::vector<char*> argv = {
            const_cast<char*>(programa.c_str()), const_cast<char*>("--port"),       const_cast<char*>("0"),
            const_cast<char*>("--estado"),       const_cast<char*>(estado.c_str()), nullptr};
        posix_spawn_file_actions_t acoes;
        posix_spawn_file_actions_init(&acoes);
        posix_spawn_file_actions_addopen(&acoes, 1, saida_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&acoes, 2, "/dev/null", O_WRONLY, 0);
        const int erro = posix_spawn(&pid_, programa.c_str(), &acoes, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&acoes);
        // A failed spawn leaves pid -1, so the wait below and Para are skipped.
        if (erro != 0)
            pid_ = -1;
        // Polls up to 100 times, 50 ms apart (about 5 s), for the port line. A server that never
        // writes it leaves Porta empty, and the test's assertion catches that.
        for (int i = 0; i < 100 && Porta().empty() && pid_ > 0; ++i)
            std::this_thread::sleep_for(50ms);
    }
    ~ServidorDemo() { Para(); }
    ServidorDemo(const ServidorDemo&) = delete;
    ServidorDemo& operator=(const ServidorDemo&) = delete;

    std::string Porta() const {
        const std::string texto = ReadFileBytes(saida_);
        const auto fim = texto.find('\n');
        // Stays empty until a whole line with its newline is there, so a half-written port is
        // never read.
        return fim == std::string::npos ? std::string() : texto.substr(0, fim);
    }
    // Stopped as the start script stops it (SIGTERM) or killed; the exit status, or the signal's number
    // negated.
    int Para(int sinal = SIGTERM) {
        // Never started or already stopped gives -1, so the destructor after an explicit Para does
        // nothing.
        if (pid_ <= 0)
            return -1;
        kill(pid_, sinal);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        // Example: a server killed by SIGKILL (9) gives -9; a clean exit gives its status.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }

  private:
    std::string saida_;
    pid_t pid_ = -1;
};

struct Numeros {
    std::int64_t Lote = 0;
    std::int64_t Protocolo = 0;
};

Numeros PedeNumeros(const std::string& porta) {
    rFonteCaptura config;
    config.URL = "http://127.0.0.1:" + porta + "/ZRWSCapture/ZRWSCapture.asmx";
    ZRWSCaptureSoap servico = GetZRWSCaptureSoap(config);
    // Uses the demo data's first class, so the server knows the class it is asked for.
    const std::int32_t classe = DemoCaptureData().Classes.front().ClassID;
    Numeros n;
    n.Lote = servico.NewBatchAndObject("operador", "senha123", 1, classe, "CPF=52998224725");
    n.Protocolo = servico.NewDeliveryProtocol("operador", "senha123", 1, std::to_string(n.Lote));
    return n;
}

TEST(ServidorDemo, NumeracaoContinuaDepoisDeReiniciar) {
    // SIGKILL gives the server no chance to save on exit, so the numbers must already be in estado
    // once the reply is out.
    for (const int sinal : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(sinal);
        TempDir pasta;
        // Both servers of a case share estado; the inner blocks stop the first before the second
        // starts, and the second truncates porta.txt.
        const std::string estado = pasta.path() + "servidor.estado";
        Numeros primeiro, segundo;
        {
            ServidorDemo servidor(pasta.path(), estado);
            ASSERT_FALSE(servidor.Porta().empty());
            primeiro = PedeNumeros(servidor.Porta());
            EXPECT_EQ(servidor.Para(sinal), sinal == SIGTERM ? 0 : -SIGKILL);
        }
        {
            ServidorDemo servidor(pasta.path(), estado);
            ASSERT_FALSE(servidor.Porta().empty());
            segundo = PedeNumeros(servidor.Porta());
        }
        EXPECT_GT(primeiro.Lote, 0);
        // Each server was asked once, so each number must be exactly one past the first server's.
        EXPECT_EQ(segundo.Lote, primeiro.Lote + 1);
        EXPECT_EQ(segundo.Protocolo, primeiro.Protocolo + 1);
    }
}

} // namespace
