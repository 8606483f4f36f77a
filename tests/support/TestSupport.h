#pragma once
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

// A folder under the system temporary folder, removed with everything in it.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    // Always ends in "/".
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);
// Runs a shell command of the test's own making; returns its exit status and fills output.
int RunCommand(const std::string& command, std::string* output = nullptr);

// The child half of a test runs as a fresh start of this test program, never as a bare fork of it: a fork of a
// process with other threads (Qt, the sanitizers) may inherit a lock that no thread of the child will ever free.
// teste names a DISABLED_ test of this program; ambiente adds variables; descritores maps the parent's
// descriptors (first) onto the child's (second). The child's standard output goes to /dev/null unless mapped.
using Descritores = std::vector<std::pair<int, int>>;
pid_t IniciaTesteFilho(const std::string& teste, const std::vector<std::string>& ambiente = {},
                       const Descritores& descritores = {});
// Ends a child test with its result (0 to 127), which EsperaTesteFilho gives back.
[[noreturn]] void TerminaFilho(int resultado);
// The result the child ended with; -1 when it ended otherwise (killed, a failed assertion, a filter that named no
// test).
int ResultadoFilho(int status);
int EsperaTesteFilho(pid_t filho);
int RodaTesteFilho(const std::string& teste, const std::vector<std::string>& ambiente = {});

// A second local user ("nobody") to act as another person on the machine: only root can become it. Empty when
// none can be had, with motivo telling why (for GTEST_SKIP).
struct OutroUsuario {
    unsigned uid = 0;
    unsigned gid = 0;
};
std::optional<OutroUsuario> SegundoUsuario(std::string& motivo);
// Runs the child test as that user: the child calls AssumeOutroUsuario first. Its result, as EsperaTesteFilho.
int ComoUsuario(const OutroUsuario& usuario, const std::string& teste, std::vector<std::string> ambiente = {});
// In the child test: becomes the user ComoUsuario named; ends the child without a result when it cannot.
void AssumeOutroUsuario();
// An environment variable the parent handed to its child test; "" when unset.
std::string VariavelFilho(const char* nome);

// A program of its own that writes a file as a slow device does: the first bytes of conteudo at once, the rest only
// when told, and only then closes the file. Until then the file is open for writing, however long the pause.
class EscritorLento {
  public:
    EscritorLento(const std::string& caminho, const std::string& conteudo, size_t primeiraParte);
    ~EscritorLento();
    EscritorLento(const EscritorLento&) = delete;
    EscritorLento& operator=(const EscritorLento&) = delete;
    // Writes the rest, closes the file and waits for the program to end; true when it wrote it all.
    bool Termina();

  private:
    TempDir fonte_;
    pid_t pid_ = -1;
    int sinal_ = -1;
};
