/*
 * Gives the tests temporary folders, whole-file reads and writes, shell commands with captured
 * output, and child tests that are fresh starts of this same test program. A child's result
 * travels as its exit code offset by kBaseResultado: the child ends through TerminaFilho, and the
 * parent decodes the wait status with ResultadoFilho, usually through EsperaTesteFilho or
 * RodaTesteFilho. ComoUsuario hands a uid and gid to the child in its environment, and the child
 * must call AssumeOutroUsuario before anything else. EscritorLento runs a shell that writes part
 * of a file, blocks reading a pipe, and writes the rest when Termina sends it a line.
 */
#include "support/TestSupport.h"

#include "platform/UInstancias.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <pwd.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

// The process environment, copied into each child test's environment and handed unchanged to the
// slow writer's shell.
extern char** environ;

namespace {

// Every test program, and every program it starts, keeps its program markers in a folder of its own, so that no
// test meets the user's running programs (a station's export scheduler, say) or another test run beside it. A
// child test shares its parent's folder; a test that sets the variable empty has its children use the user's.
class PastaMarcadoresDoTeste {
  public:
    // Only the process that made the folder keeps its path in pasta_, so a child that inherited
    // the variable never removes its parent's folder when it ends.
    PastaMarcadoresDoTeste() {
        if (std::getenv(VariavelPastaInstancias))
            return;
        // mkdtemp replaces the trailing XXXXXX in place, which needs the writable buffer that
        // data() gives.
        std::string pasta = (std::filesystem::temp_directory_path() / "capture-marcadores-XXXXXX").string();
        if (!mkdtemp(pasta.data()))
            throw std::runtime_error("mkdtemp failed");
        setenv(VariavelPastaInstancias, pasta.c_str(), 1);
        pasta_ = pasta;
    }
    ~PastaMarcadoresDoTeste() {
        std::error_code ec;
        if (!pasta_.empty())
            std::filesystem::remove_all(pasta_, ec);
    }
    PastaMarcadoresDoTeste(const PastaMarcadoresDoTeste&) = delete;
    PastaMarcadoresDoTeste& operator=(const PastaMarcadoresDoTeste&) = delete;

  private:
    std::string pasta_;
};

// A namespace-scope object, so the variable is set during static initialization, before the tests
// run, and the folder goes when static objects are destroyed at exit.
const PastaMarcadoresDoTeste pastaMarcadores;

} // namespace

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "capture-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    // The trailing slash lets callers append a file name directly, as EscritorLento does with
    // "conteudo".
    path_ = pattern + "/";
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing when the folder is already gone.
    std::filesystem::remove_all(path_, ec);
}

std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    // A file that cannot be opened inserts no characters, so the result is an empty string rather
    // than an exception.
    out << in.rdbuf();
    return out.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

bool FileExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

int RunCommand(const std::string& command, std::string* output) {
    // Standard error is merged into standard output so the caller gets both in one text.
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return -1;
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        text.append(buffer, n);
    int status = pclose(pipe);
    if (output)
        *output = text;
    // pclose gives a wait status; a command ended by a signal, or a failed pclose, comes back as
    // -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::optional<OutroUsuario> SegundoUsuario(std::string& motivo) {
    if (geteuid() != 0) {
        motivo = "sem um segundo usuário: só o root pode agir como outro usuário nestes testes";
        return std::nullopt;
    }
    const passwd* conta = getpwnam("nobody");
    // An account named nobody that maps to uid 0 would be root again, not a second user, so it
    // counts as missing.
    if (!conta || conta->pw_uid == 0) {
        motivo = "sem um segundo usuário: a conta nobody não existe";
        return std::nullopt;
    }
    return OutroUsuario{conta->pw_uid, conta->pw_gid};
}

pid_t IniciaTesteFilho(const std::string& teste, const std::vector<std::string>& ambiente,
                       const Descritores& descritores) {
    // Reading the link of the running executable (a Linux path) restarts exactly this test binary.
    std::string programa = std::filesystem::read_symlink("/proc/self/exe").string();
    // Child tests are DISABLED_, so a normal pass never runs them; this flag lets the child run
    // one, and the filter limits it to that one.
    std::vector<std::string> argumentos = {programa, "--gtest_also_run_disabled_tests", "--gtest_filter=" + teste};
    std::vector<std::string> variaveis = ambiente;
    for (char** v = environ; *v; ++v)
        variaveis.emplace_back(*v);
    // The pointers aim into argumentos and variaveis, which must stay alive until posix_spawn has
    // returned.
    auto ponteiros = [](std::vector<std::string>& textos) {
        std::vector<char*> lista;
        for (auto& t : textos)
            lista.push_back(t.data());
        lista.push_back(nullptr);
        return lista;
    };
    std::vector<char*> argv = ponteiros(argumentos);
    std::vector<char*> envp = ponteiros(variaveis);
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    // File actions run in order: standard output goes to /dev/null first, and any mapping onto
    // descriptor 1 that follows replaces it.
    posix_spawn_file_actions_addopen(&acoes, 1, "/dev/null", O_WRONLY, 0);
    for (const auto& [pai, filho] : descritores)
        posix_spawn_file_actions_adddup2(&acoes, pai, filho);
    pid_t pid = -1;
    const int erro = posix_spawn(&pid, programa.c_str(), &acoes, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&acoes);
    if (erro != 0)
        throw std::runtime_error("o teste filho " + teste + " não iniciou");
    return pid;
}

namespace {
// Results are told apart from the exit codes of a test program that ended by itself (0, 1).
constexpr int kBaseResultado = 64;
} // namespace

void TerminaFilho(int resultado) {
    std::fflush(nullptr);
    // _Exit skips static destructors and the stdio flush, so the flush above keeps buffered
    // output; a result of 2 exits with 64 + 2 = 66.
    std::_Exit(kBaseResultado + resultado);
}

int ResultadoFilho(int status) {
    // A gtest failure exits with 1, below the base, so it reads as -1; an exit code of 66 reads as
    // 2.
    if (!WIFEXITED(status) || WEXITSTATUS(status) < kBaseResultado)
        return -1;
    return WEXITSTATUS(status) - kBaseResultado;
}

int EsperaTesteFilho(pid_t filho) {
    int status = 0;
    if (waitpid(filho, &status, 0) != filho)
        return -1;
    return ResultadoFilho(status);
}

int RodaTesteFilho(const std::string& teste, const std::vector<std::string>& ambiente) {
    return EsperaTesteFilho(IniciaTesteFilho(teste, ambiente));
}

int ComoUsuario(const OutroUsuario& usuario, const std::string& teste, std::vector<std::string> ambiente) {
    ambiente.push_back("CAPTURE_TESTE_UID=" + std::to_string(usuario.uid));
    ambiente.push_back("CAPTURE_TESTE_GID=" + std::to_string(usuario.gid));
    return RodaTesteFilho(teste, ambiente);
}

void AssumeOutroUsuario() {
    // The other person's programs keep their markers where that user's always are.
    unsetenv(VariavelPastaInstancias);
    const std::string uid = VariavelFilho("CAPTURE_TESTE_UID"), gid = VariavelFilho("CAPTURE_TESTE_GID");
    // Groups go first, then the group id, then the user id: once setuid drops root, the process
    // can no longer change either. Any failure ends the child with exit code 1, which
    // ResultadoFilho reads as -1.
    if (uid.empty() || gid.empty() || setgroups(0, nullptr) != 0 || setgid(static_cast<gid_t>(std::stoul(gid))) != 0 ||
        setuid(static_cast<uid_t>(std::stoul(uid))) != 0)
        std::_Exit(1);
}

std::string VariavelFilho(const char* nome) {
    const char* valor = std::getenv(nome);
    return valor ? valor : "";
}

EscritorLento::EscritorLento(const std::string& caminho, const std::string& conteudo, size_t primeiraParte) {
    // fonte_ is built before this body runs, so the content copy sits in a folder that this object
    // removes when destroyed.
    const std::string fonte = fonte_.path() + "conteudo";
    WriteFileBytes(fonte, conteudo);
    int canal[2];
    if (pipe(canal) != 0)
        throw std::runtime_error("sem canal para o escritor");
    // The shell keeps descriptor 3 open for writing from the first part to the last.
    const std::string script = "exec 3>\"$1\"; head -c \"$2\" \"$3\" >&3; read pronto; tail -c +\"$4\" \"$3\" >&3; "
                               "exec 3>&-";
    // After "sh" as $0, $1 is the file, $2 the byte count for head, $3 the source copy and $4 the
    // start for tail, which counts from 1: with primeiraParte 100, head writes bytes 1 to 100 and
    // tail +101 writes the rest.
    std::vector<std::string> argumentos = {"/bin/sh", "-c",
                                           script,    "sh",
                                           caminho,   std::to_string(primeiraParte),
                                           fonte,     std::to_string(primeiraParte + 1)};
    std::vector<char*> argv;
    for (std::string& a : argumentos)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    // The pipe's read end becomes the shell's standard input, where read pronto waits; closing the
    // write end in the child lets that read see end of file once the parent closes its own copy.
    posix_spawn_file_actions_adddup2(&acoes, canal[0], 0);
    posix_spawn_file_actions_addclose(&acoes, canal[1]);
    const int erro = posix_spawn(&pid_, "/bin/sh", &acoes, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&acoes);
    close(canal[0]);
    sinal_ = canal[1];
    if (erro != 0)
        throw std::runtime_error("o escritor não iniciou");
    // Waits at most 500 rounds of 10 ms, five seconds, for the first part to reach the file, and
    // goes on without an error if it never does.
    for (int i = 0; i < 500 && !(FileExists(caminho) && std::filesystem::file_size(caminho) >= primeiraParte); ++i)
        usleep(10000);
}

EscritorLento::~EscritorLento() {
    Termina();
}

bool EscritorLento::Termina() {
    // After the first call pid_ is -1, so the destructor's call after an explicit Termina does
    // nothing and returns false.
    if (pid_ < 0)
        return false;
    const bool escrito = write(sinal_, "\n", 1) == 1;
    // Closed even when the write failed, so the shell's read returns and the script goes on.
    close(sinal_);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    // True only when the newline was sent and the shell exited with status 0.
    return escrito && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
