/*
 * Measures the free space of a folder's file system and finds the mount point that holds the
 * folder.
 */
#include "platform/UDisco.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <mntent.h>
#include <sys/statvfs.h>

std::optional<uint64_t> EspacoLivre(const std::string& pasta) {
    struct statvfs st {};
    if (statvfs(pasta.c_str(), &st) != 0)
        return std::nullopt;
    // For example, 1000 available blocks of 4096 bytes give 4096000.
    return static_cast<uint64_t>(st.f_bavail) * static_cast<uint64_t>(st.f_frsize);
}

std::string PontoMontagem(const std::string& pasta) {
    char real[PATH_MAX];
    std::string caminho = realpath(pasta.c_str(), real) ? real : pasta;
    std::string melhor = "/";
    FILE* tabela = setmntent("/proc/self/mounts", "r");
    if (!tabela)
        return melhor;
    while (struct mntent* m = getmntent(tabela)) {
        std::string dir = m->mnt_dir;
        // A mount counts only on a whole path component: "/mnt/a" contains "/mnt/a/x" but not
        // "/mnt/ab". The longest match wins.
        bool contem = caminho == dir || caminho.rfind(dir == "/" ? dir : dir + "/", 0) == 0;
        if (contem && dir.size() > melhor.size())
            melhor = dir;
    }
    endmntent(tabela);
    return melhor;
}
