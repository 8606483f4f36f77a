#pragma once
#include <functional>
#include <optional>
#include <string>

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

// A second local user ("nobody") to act as another person on the machine: only root can become it. Empty when
// none can be had, with motivo telling why (for GTEST_SKIP).
struct OutroUsuario {
    unsigned uid = 0;
    unsigned gid = 0;
};
std::optional<OutroUsuario> SegundoUsuario(std::string& motivo);
// Runs trabalho in a child process as that user and returns its exit code (-1 when it did not exit normally).
int ComoUsuario(const OutroUsuario& usuario, const std::function<int()>& trabalho);
