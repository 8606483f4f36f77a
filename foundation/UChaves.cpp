#include "foundation/UChaves.h"

#include "foundation/UProfile.h"
#include "foundation/UTrace.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Why the key file at fd may not be used; "" when it is the station user's alone.
std::string MotivoRecusa(int fd, const std::string& caminho) {
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0)
        return {};
    return "Arquivo de chaves recusado: " + caminho +
           " pode ser lido ou alterado por outros usuários (deve ser do usuário da estação, modo 0600)";
}

// The key file's bytes; "" when it is missing or when another user could read or change it: secrets such a
// file holds are no longer secret, and values another user wrote are not the installation's.
std::string LeArquivoChaves(const std::string& iniFileName) {
    const std::string caminho = KeyFilePath(iniFileName);
    const int fd = open(caminho.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    if (const std::string motivo = MotivoRecusa(fd, caminho); !motivo.empty()) {
        close(fd);
        Trace(motivo + "; valem as chaves padrão", true);
        return {};
    }
    std::string bytes;
    char bloco[4096];
    ssize_t lidos;
    while ((lidos = read(fd, bloco, sizeof bloco)) > 0 || (lidos < 0 && errno == EINTR))
        bytes.append(bloco, static_cast<size_t>(lidos > 0 ? lidos : 0));
    close(fd);
    return bytes;
}

std::string ReadKey(const std::string& iniFileName, const char* key, const char* def) {
    const std::string value = ProfileFile::FromBytes(LeArquivoChaves(iniFileName)).ReadString("Chaves", key, "");
    // An empty setting would be an all-zero key or an open package: the default stands in.
    return value.empty() ? def : value;
}

} // namespace

std::string KeyFilePath(const std::string& iniFileName) {
    const std::string ini = ResolveProfilePath(iniFileName);
    const size_t slash = ini.rfind('/');
    return slash == std::string::npos ? "ordalis.key" : ini.substr(0, slash + 1) + "ordalis.key";
}

std::string RecusaArquivoChaves(const std::string& iniFileName) {
    const std::string caminho = KeyFilePath(iniFileName);
    const int fd = open(caminho.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    std::string motivo = MotivoRecusa(fd, caminho);
    close(fd);
    return motivo;
}

std::string PassPhrase(const std::string& iniFileName) {
    return ReadKey(iniFileName, "PassPhrase", "MarblePonyQuartz");
}

std::string SenhaPacote(const std::string& iniFileName) {
    return ReadKey(iniFileName, "SenhaPacote", "pebblemorrow");
}
