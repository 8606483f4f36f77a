// The demo station folder of scripts/start: its settings are made once and then belong to the operator.
#include "platform/Cp1252.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

const std::string Raiz = std::string(TEST_FIXTURES) + "/../..";

// The user's desktop folders of the test: installing the programs puts the Send To entry there.
std::string Desktop(const TempDir& pasta) {
    return "XDG_DATA_HOME='" + pasta.path() + "dados' XDG_DATA_DIRS='" + pasta.path() + "sistema' XDG_CONFIG_HOME='" +
           pasta.path() + "config' ";
}

int PastaDemo(const TempDir& pasta, const std::string& argumentos, std::string* saida = nullptr) {
    return RunCommand(Desktop(pasta) + "bash '" + Raiz + "/scripts/demo-folder' " + argumentos + " 2>&1", saida);
}

TEST(PastaDemo, ConfiguracoesFeitasUmaVezEReiniciaveis) {
    TempDir pasta;
    const std::string demo = pasta.path() + "demo";
    const std::string build = std::string(TEST_BIN_DIR) + "/..";
    ASSERT_EQ(PastaDemo(pasta, "prepara '" + build + "' '" + demo + "'"), 0);
    std::string caminho;
    ASSERT_EQ(PastaDemo(pasta, "ini '" + demo + "' 41001", &caminho), 0);
    const std::string ini = demo + "/executaveis/estacao-demo.ini";
    ASSERT_EQ(caminho, ini + "\n");
    EXPECT_TRUE(FileExists(demo + "/executaveis/captureordalis"));
    EXPECT_EQ(std::filesystem::status(ini).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // What the operator changed and the credentials the capture window stored stay; only the demo server's
    // address follows a new port. An address pointed elsewhere stays too.
    std::string texto = Cp1252ToUtf8(ReadFileBytes(ini));
    ASSERT_NE(texto.find("URL=http://127.0.0.1:41001/ZRWSCapture/ZRWSCapture.asmx\r\n"), std::string::npos);
    texto += "[Geral]\r\nDisplayName=Balcão 3\r\n[WebService]\r\nSec1=QUJD\r\n";
    const std::string sane = demo + "/sane/test.conf";
    WriteFileBytes(ini, Utf8ToCp1252(texto));
    WriteFileBytes(sane, "number_of_devices 1\n");
    ASSERT_EQ(PastaDemo(pasta, "prepara '" + build + "' '" + demo + "'"), 0);
    ASSERT_EQ(PastaDemo(pasta, "ini '" + demo + "' 41002"), 0);
    std::string esperado = texto;
    for (const char* servico : {"ZRWSCapture/ZRWSCapture", "ZRFileUploadWS/ZRFileUploadWS"}) {
        const std::string antes = std::string("127.0.0.1:41001/") + servico;
        for (size_t p = esperado.find(antes); p != std::string::npos; p = esperado.find(antes, p))
            esperado.replace(p + 10, 5, "41002");
    }
    EXPECT_EQ(Cp1252ToUtf8(ReadFileBytes(ini)), esperado);
    EXPECT_EQ(ReadFileBytes(sane), "number_of_devices 1\n");

    ASSERT_EQ(PastaDemo(pasta, "reset '" + demo + "'"), 0);
    EXPECT_FALSE(FileExists(ini));
    ASSERT_EQ(PastaDemo(pasta, "prepara '" + build + "' '" + demo + "'"), 0);
    EXPECT_NE(ReadFileBytes(sane), "number_of_devices 1\n");
}

// The Send To entry is offered for every file but never becomes a file type's default opener: a receipt
// opened from the status window must reach the PDF reader, not come back to the station.
TEST(PastaDemo, EnviarParaNaoViraOAbridorPadrao) {
    TempDir pasta;
    const std::string demo = pasta.path() + "demo";
    ASSERT_EQ(PastaDemo(pasta, "prepara '" + std::string(TEST_BIN_DIR) + "/..' '" + demo + "'"), 0);
    const std::string entrada = ReadFileBytes(pasta.path() + "dados/applications/ordalis-enviar.desktop");
    EXPECT_NE(entrada.find("Exec=\"" + demo + "/executaveis/captureordalis\" /SENDTO %F"), std::string::npos);
    for (const char* tipo : {"application/pdf", "image/tiff", "image/jpeg", "text/plain"}) {
        std::string padrao;
        RunCommand(Desktop(pasta) + "xdg-mime query default " + tipo + " 2>/dev/null", &padrao);
        EXPECT_EQ(padrao.find("ordalis"), std::string::npos) << tipo;
    }
}

// The Send To entry is optional: a folder for it that cannot be made leaves it out with a warning, and the
// programs are installed all the same.
TEST(PastaDemo, EntradaEnviarParaQueNaoSePoeSoAvisa) {
    TempDir pasta;
    const std::string demo = pasta.path() + "demo";
    WriteFileBytes(pasta.path() + "dados", "um arquivo onde a pasta de aplicativos estaria");
    std::string saida;
    ASSERT_EQ(PastaDemo(pasta, "prepara '" + std::string(TEST_BIN_DIR) + "/..' '" + demo + "'", &saida), 0) << saida;
    EXPECT_NE(saida.find("não foi posta entre os aplicativos"), std::string::npos) << saida;
    EXPECT_TRUE(FileExists(demo + "/executaveis/captureordalis"));
    EXPECT_TRUE(FileExists(demo + "/executaveis/ordalis-enviar.desktop"));
}

// Send To from the file manager reads the bare-named "rizividuzur.ini": the demo links it to its own INI where
// none is, and leaves alone a file a real station put there.
TEST(PastaDemo, EnviarParaLeAConfiguracaoDaDemoSemTomarADeOutraEstacao) {
    TempDir pasta;
    const std::string demo = pasta.path() + "demo";
    const std::string ini = demo + "/executaveis/estacao-demo.ini";
    const std::string nome = pasta.path() + "config/ordalis/rizividuzur.ini";
    std::string saida;
    ASSERT_EQ(PastaDemo(pasta, "enviar-para '" + demo + "'", &saida), 0) << saida;
    EXPECT_EQ(std::filesystem::read_symlink(nome), ini);
    EXPECT_NE(saida.find(nome), std::string::npos) << saida;
    ASSERT_EQ(PastaDemo(pasta, "enviar-para '" + demo + "'", &saida), 0);
    EXPECT_EQ(saida, "");
    EXPECT_EQ(std::filesystem::read_symlink(nome), ini);

    // $SYSTEMROOT comes first, as in the programs; a station's own file there stays as it is.
    std::filesystem::create_directories(pasta.path() + "windows");
    const std::string real = pasta.path() + "windows/rizividuzur.ini";
    WriteFileBytes(real, "[Geral]\r\nDiretorio=/srv/estacao1/\r\n");
    ASSERT_EQ(RunCommand("SYSTEMROOT='" + pasta.path() + "windows' " + Desktop(pasta) + "bash '" + Raiz +
                             "/scripts/demo-folder' enviar-para '" + demo + "' 2>&1",
                         &saida),
              0);
    EXPECT_FALSE(std::filesystem::is_symlink(real));
    EXPECT_EQ(ReadFileBytes(real), "[Geral]\r\nDiretorio=/srv/estacao1/\r\n");
    EXPECT_NE(saida.find(real + " já existe e não foi alterado"), std::string::npos) << saida;
    EXPECT_NE(saida.find("'" + ini + "' /SENDTO"), std::string::npos) << saida;
}

// Stand-ins for schedulers: copies of sleep under the scheduler's file name, killed when the test ends.
struct Programas {
    ~Programas() {
        for (pid_t pid : pids) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    pid_t Inicia(const std::string& programa) {
        std::filesystem::create_directories(std::filesystem::path(programa).parent_path());
        std::filesystem::copy_file("/bin/sleep", programa);
        char* argumentos[] = {const_cast<char*>("StartMuldrane"), const_cast<char*>("300"), nullptr};
        pid_t pid = 0;
        // posix_spawn returns once the program runs, so its program file is already in place.
        if (posix_spawn(&pid, programa.c_str(), nullptr, nullptr, argumentos, environ) != 0)
            return 0;
        pids.push_back(pid);
        return pid;
    }
    // How the program ended; -1 while it still runs after a few seconds.
    int Termino(pid_t pid) {
        for (int i = 0; i < 250; ++i) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                std::erase(pids, pid);
                return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
            }
            usleep(20000);
        }
        return -1;
    }
    std::vector<pid_t> pids;
};

// When the demo ends, its export scheduler ends with it; a scheduler of another station of the user goes on.
TEST(PastaDemo, ParaOAgendadorDaDemoESoEle) {
    TempDir pasta;
    Programas programas;
    const pid_t demo = programas.Inicia(pasta.path() + "demo/executaveis/StartMuldrane");
    const pid_t real = programas.Inicia(pasta.path() + "real/executaveis/StartMuldrane");
    ASSERT_GT(demo, 0);
    ASSERT_GT(real, 0);
    ASSERT_EQ(PastaDemo(pasta, "para-agendador '" + pasta.path() + "demo'"), 0);
    EXPECT_EQ(programas.Termino(demo), SIGTERM);
    int status = 0;
    EXPECT_EQ(waitpid(real, &status, WNOHANG), 0) << "the other station's scheduler was stopped";
}

} // namespace
