// The main program as the scheduler and the operator's tools start it: a start that cannot work says why,
// the password of a start parameter leaves the command line, and a user without a usable folder for the
// markers is told so.
#include "foundation/encrypt.h"
#include "server/CaptureTestServer.h"
#include "support/TestStation.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

const std::string kMuldrane = std::string(TEST_BIN_DIR) + "/Muldrane";

// Starts the program with its standard error in a file; the child's pid.
pid_t Inicia(const std::vector<std::string>& argumentos, const std::string& saidaErro) {
    std::vector<std::string> copia = argumentos;
    std::vector<char*> argv;
    for (auto& a : copia)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    posix_spawn_file_actions_addopen(&acoes, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&acoes, 2, saidaErro.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    const int erro = posix_spawn(&pid, argv[0], &acoes, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&acoes);
    if (erro != 0)
        throw std::runtime_error("o programa não iniciou: " + argumentos[0]);
    return pid;
}

int Espera(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A configuration without [Geral] Diretorio leaves no trace to write to: the reason goes to standard error.
TEST(Programa, ExportacaoSemDiretorioDizPorqueNoErroPadrao) {
    TempDir dir;
    const std::string ini = dir.path() + "estacao.ini";
    WriteFileBytes(ini, "[Geral]\r\nTraceEnabled=1\r\n");
    EXPECT_EQ(Espera(Inicia({kMuldrane, ini}, dir.path() + "erro.txt")), 1);
    const std::string erro = ReadFileBytes(dir.path() + "erro.txt");
    EXPECT_NE(erro.find("Falha na Inicialização do Sistema | Não encontrado " + ini), std::string::npos) << erro;
}

// While the export run waits for the server, its command line no longer shows the password it was given.
TEST(Programa, SenhaDoParametroNaoFicaNaLinhaDeComando) {
    CaptureTestServer servidor;
    ASSERT_TRUE(servidor.Start());
    servidor.Script("ConnectivityTest", ScriptedReply::Delayed(std::chrono::seconds(3)), 1);
    TestStation estacao;
    WriteFileBytes(estacao.Ini(), ReadFileBytes(estacao.Ini()) + "[WebService]\r\nURL=" + servidor.Url() +
                                      "\r\nSec1=" + EncryptText("operador", estacao.Ini()) +
                                      "\r\nSec2=" + EncryptText("senha123", estacao.Ini()) + "\r\nTimeOut=10\r\n");
    const pid_t pid = Inicia({kMuldrane, estacao.Ini(), "|UserName=ana|PassWord=segredo123|ClassCode=7|"},
                             estacao.Base() + "erro.txt");
    for (int i = 0; i < 400 && servidor.Requests("ConnectivityTest").empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_FALSE(servidor.Requests("ConnectivityTest").empty()) << ReadFileBytes(estacao.Base() + "erro.txt");
    const std::string linha = ReadFileBytes("/proc/" + std::to_string(pid) + "/cmdline");
    Espera(pid);
    EXPECT_EQ(linha.find("segredo123"), std::string::npos) << linha;
    EXPECT_NE(linha.find("|UserName=ana|PassWord=|ClassCode=7|"), std::string::npos) << linha;
}

// The first folder above the program that others may not pass through, or "" when none: a build inside a
// private folder cannot be run by the second user.
std::string PastaFechadaAosOutros(const std::filesystem::path& programa) {
    for (auto pasta = std::filesystem::canonical(programa).parent_path(); pasta != pasta.root_path();
         pasta = pasta.parent_path()) {
        struct stat st {};
        if (stat(pasta.c_str(), &st) != 0 || !(st.st_mode & S_IXOTH))
            return pasta.string();
    }
    return "";
}

// A user whose home folder cannot hold the markers: the program says so on standard error and in the trace.
TEST(Programa, PastaDosMarcadoresInutilizavelDizPorque) {
    std::string motivo;
    const auto outro = SegundoUsuario(motivo);
    if (!outro)
        GTEST_SKIP() << motivo;
    if (const std::string fechada = PastaFechadaAosOutros(kMuldrane); !fechada.empty())
        GTEST_SKIP() << "o segundo usuário não alcança o programa: " << fechada << " é fechada aos outros";
    const passwd* conta = getpwuid(outro->uid);
    struct stat st {};
    if (conta && conta->pw_dir && stat(conta->pw_dir, &st) == 0)
        GTEST_SKIP() << "a conta do segundo usuário tem uma pasta pessoal: " << conta->pw_dir;
    TestStation estacao;
    // An installation that the second user may read and trace into.
    chmod(estacao.Base().c_str(), 0755);
    chmod((estacao.Base() + "executaveis").c_str(), 0777);
    chmod(estacao.Ini().c_str(), 0644);
    const std::string saidaErro = estacao.Base() + "executaveis/erro.txt";
    const int codigo = ComoUsuario(*outro, "DISABLED_ProgramaFilho.ExportacaoComoOutroUsuario",
                                   {"CAPTURE_SAIDA_ERRO=" + saidaErro, "CAPTURE_INI=" + estacao.Ini()});
    EXPECT_EQ(codigo, 1);
    const std::string texto = "A pasta dos marcadores dos programas não pode ser usada: ";
    EXPECT_NE(ReadFileBytes(saidaErro).find(texto), std::string::npos) << ReadFileBytes(saidaErro);
    EXPECT_NE(estacao.TraceText().find(texto), std::string::npos) << estacao.TraceText();
}

// The child half: the export run as the other user, its standard error into the file.
TEST(DISABLED_ProgramaFilho, ExportacaoComoOutroUsuario) {
    AssumeOutroUsuario();
    TerminaFilho(Espera(Inicia({kMuldrane, VariavelFilho("CAPTURE_INI")}, VariavelFilho("CAPTURE_SAIDA_ERRO"))));
}

} // namespace
