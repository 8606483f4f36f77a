#include "foundation/UDbConexao.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

DbError::DbError(const std::string& message, int code) : std::runtime_error(message), code_(code) {}

rResultado FalhaExcecao(const std::exception& e, ECodigoResultado codigo, std::string mensagem) {
    if (const auto* banco = dynamic_cast<const DbError*>(&e))
        return Falha(ECodigoResultado::BancoDeDados, std::move(mensagem), banco->what(), banco->Code());
    return Falha(codigo, std::move(mensagem), e.what());
}

namespace dbinterno {

namespace {

// The database holds the users' password digests and the customers' index values: its files are the station
// user's alone. A missing file is created so (SQLite gives its -wal and -shm files the database file's mode);
// one this user owns that others may read loses those rights, with its -wal and -shm. An existing file is never
// opened here: closing that descriptor would drop the locks of every connection this program holds on it, and
// another program ending its connection would then delete the write-ahead log they still write to.
void MakePrivate(const std::string& path) {
    struct stat existing {};
    if (stat(path.c_str(), &existing) != 0) {
        const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0)
            close(fd);
    }
    for (const std::string& file : {path, path + "-wal", path + "-shm"}) {
        struct stat st {};
        if (stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077))
            chmod(file.c_str(), st.st_mode & 0700);
    }
}

} // namespace

bool Damaged(int rc) {
    return (rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB;
}

std::shared_ptr<DbConnection> OpenFile(const std::string& path, int flags, int busyTimeout) {
    if (flags & SQLITE_OPEN_CREATE)
        MakePrivate(path);
    sqlite3* h = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &h, flags, nullptr);
    if (rc != SQLITE_OK) {
        const std::string message = h ? sqlite3_errmsg(h) : sqlite3_errstr(rc);
        sqlite3_close_v2(h);
        throw DbError(message, rc & 0xff);
    }
    auto conn = std::make_shared<DbConnection>(h);
    sqlite3_busy_timeout(h, busyTimeout);
    return conn;
}

} // namespace dbinterno
