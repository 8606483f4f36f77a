/*
 * Tells which named files of a folder some process holds open for writing. Each name is opened
 * read-only and probed with a read lease. Names the lease cannot answer go to a scan of /proc,
 * which matches them by device and inode against the open descriptors of every visible process and
 * reads each descriptor's access mode. Both answers gather in one set and come back in the order
 * of the given names.
 */
#include "platform/UArquivosAbertos.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// Fechado: lease granted, so no writer; Aberto: lease refused because of a writer; Desconhecido:
// leases give no answer here.
enum class EEscrita { Fechado, Aberto, Desconhecido };

using Inode = std::pair<dev_t, ino_t>;

// Closes the descriptor when it goes out of scope; copying is deleted so the descriptor is closed
// only once.
struct Descritor {
    explicit Descritor(int fd) : fd_(fd) {}
    ~Descritor() {
        if (fd_ >= 0)
            close(fd_);
    }
    Descritor(const Descritor&) = delete;
    Descritor& operator=(const Descritor&) = delete;
    int fd_;
};

// A read lease is granted only while nobody holds the file open for writing; it is given back at once. A
// writer that opens the file in between breaks it with a signal whose default is to be ignored, never the
// default SIGIO, which would end this program.
EEscrita PorConcessao(int fd) {
    if (fcntl(fd, F_SETSIG, SIGURG) != 0)
        return EEscrita::Desconhecido;
    if (fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
        fcntl(fd, F_SETLEASE, F_UNLCK);
        return EEscrita::Fechado;
    }
    // Any other failure, such as a file of another user or a file system without leases, is left
    // to the /proc scan.
    return errno == EAGAIN || errno == EBUSY ? EEscrita::Aberto : EEscrita::Desconhecido;
}

bool SoDigitos(const char* texto) {
    // An empty name is not a number; the digit test keeps ".", ".." and "self" out of the walk.
    if (!*texto)
        return false;
    for (; *texto; ++texto)
        if (*texto < '0' || *texto > '9')
            return false;
    return true;
}

// The access mode in /proc/<pid>/fdinfo/<fd> ("flags:" in octal).
bool AbertoParaEscrita(const std::string& fdinfo) {
    std::ifstream entrada(fdinfo);
    std::string linha;
    while (std::getline(entrada, linha)) {
        if (linha.rfind("flags:", 0) != 0)
            continue;
        // For example, "flags:\t0100001" reads as octal 0100001, whose access bits are 01
        // (O_WRONLY), so the file counts as written.
        const long flags = std::strtol(linha.c_str() + 6, nullptr, 8);
        return (flags & O_ACCMODE) != O_RDONLY;
    }
    // No flags line, or an unreadable fdinfo, counts as not written.
    return false;
}

// The inodes among procurados that a process of /proc holds open for writing.
std::vector<Inode> EscritosPorProcessos(const std::map<Inode, std::string>& procurados) {
    std::vector<Inode> escritos;
    DIR* proc = opendir("/proc");
    if (!proc)
        return escritos;
    while (const dirent* processo = readdir(proc)) {
        if (!SoDigitos(processo->d_name))
            continue;
        const std::string base = std::string("/proc/") + processo->d_name;
        // A process whose descriptors this user may not read is skipped.
        DIR* fds = opendir((base + "/fd").c_str());
        if (!fds)
            continue;
        while (const dirent* fd = readdir(fds)) {
            if (!SoDigitos(fd->d_name))
                continue;
            struct stat info {};
            // stat follows the fd link to the file itself, giving the same device and inode that
            // Inodes recorded.
            if (stat((base + "/fd/" + fd->d_name).c_str(), &info) != 0 || !S_ISREG(info.st_mode))
                continue;
            const Inode inode{info.st_dev, info.st_ino};
            if (procurados.count(inode) && AbertoParaEscrita(base + "/fdinfo/" + fd->d_name))
                escritos.push_back(inode);
        }
        closedir(fds);
    }
    closedir(proc);
    return escritos;
}

// Those of nomes found in abertos, in the order of nomes.
std::vector<std::string> NaOrdem(const std::vector<std::string>& nomes, const std::set<std::string>& abertos) {
    std::vector<std::string> ordenados;
    std::copy_if(nomes.begin(), nomes.end(), std::back_inserter(ordenados),
                 [&abertos](const std::string& nome) { return abertos.count(nome) > 0; });
    return ordenados;
}

std::map<Inode, std::string> Inodes(const std::string& pasta, const std::vector<std::string>& nomes) {
    std::map<Inode, std::string> inodes;
    for (const std::string& nome : nomes) {
        struct stat info {};
        // A name that cannot be stat'd is dropped; hard links to one inode keep only the last
        // name.
        if (stat((pasta + nome).c_str(), &info) == 0)
            inodes[{info.st_dev, info.st_ino}] = nome;
    }
    return inodes;
}

} // namespace

std::vector<std::string> ArquivosAbertosParaEscrita(const std::string& pasta, const std::vector<std::string>& nomes) {
    std::set<std::string> abertos;
    std::vector<std::string> semResposta;
    for (const std::string& nome : nomes) {
        const Descritor arquivo(open((pasta + nome).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
        // A name that cannot be opened goes into neither list, so it is never reported.
        if (arquivo.fd_ < 0)
            continue;
        const EEscrita escrita = PorConcessao(arquivo.fd_);
        if (escrita == EEscrita::Aberto)
            abertos.insert(nome);
        else if (escrita == EEscrita::Desconhecido)
            semResposta.push_back(nome);
    }
    // Only the names the lease left undecided go to the /proc walk.
    for (const std::string& nome : ArquivosAbertosPorProcessos(pasta, semResposta))
        abertos.insert(nome);
    return NaOrdem(nomes, abertos);
}

std::vector<std::string> ArquivosAbertosPorProcessos(const std::string& pasta, const std::vector<std::string>& nomes) {
    if (nomes.empty())
        return {};
    const std::map<Inode, std::string> inodes = Inodes(pasta, nomes);
    std::set<std::string> abertos;
    for (const Inode& inode : EscritosPorProcessos(inodes))
        abertos.insert(inodes.at(inode));
    return NaOrdem(nomes, abertos);
}
