#include "support/TestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <pwd.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "capture-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern + "/";
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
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
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::optional<OutroUsuario> SegundoUsuario(std::string& motivo) {
    if (geteuid() != 0) {
        motivo = "sem um segundo usuário: só o root pode agir como outro usuário nestes testes";
        return std::nullopt;
    }
    const passwd* conta = getpwnam("nobody");
    if (!conta || conta->pw_uid == 0) {
        motivo = "sem um segundo usuário: a conta nobody não existe";
        return std::nullopt;
    }
    return OutroUsuario{conta->pw_uid, conta->pw_gid};
}

int ComoUsuario(const OutroUsuario& usuario, const std::function<int()>& trabalho) {
    const pid_t filho = fork();
    if (filho < 0)
        return -1;
    if (filho == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(usuario.gid) != 0 || setuid(usuario.uid) != 0)
            _exit(125);
        _exit(trabalho());
    }
    int status = 0;
    waitpid(filho, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
