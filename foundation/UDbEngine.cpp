/*
 * Manages the lazily opened connection to the database file and answers schema questions about it.
 * Param reads the "KEY=value" items, and Directory and BusyTimeout build on it. Open checks the
 * folder, sets SQLite's temporary folder, opens or creates the file and insists on WAL mode before
 * storing the connection. SetParams and Close drop the stored pointer, while holders of the shared
 * pointer keep the old connection.
 */
#include "foundation/UDbConexao.h"

#include "foundation/UTextos.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;
using namespace dbinterno;

namespace {

void ApplyTempDir(const std::string& dir) {
    // sqlite3_temp_directory is a process-wide SQLite global. It is replaced only when the folder
    // differs, with an sqlite3_mprintf copy, and the old copy is freed after the swap.
    if (dir.empty() || (sqlite3_temp_directory && dir == sqlite3_temp_directory))
        return;
    char* old = sqlite3_temp_directory;
    sqlite3_temp_directory = sqlite3_mprintf("%s", dir.c_str());
    sqlite3_free(old);
}

} // namespace

std::string EngineVersion() {
    return sqlite3_libversion();
}

Database::Database() = default;

Database::~Database() = default;

void Database::SetParams(const std::vector<std::string>& items) {
    params_ = items;
    conn_.reset();
}

std::string Database::Param(const std::string& key) const {
    for (const auto& item : params_) {
        const auto eq = item.find('=');
        // Items without '=' are skipped and the first matching key wins: "PATH = /data " yields
        // "/data".
        if (eq != std::string::npos && SameName(Trimmed(item.substr(0, eq)), key))
            return Trimmed(item.substr(eq + 1));
    }
    return "";
}

void Database::SetPrivateDir(const std::string& dir) {
    privateDir_ = dir;
}

std::string Database::Directory() const {
    std::string dir = Param("PATH");
    if (!dir.empty() && dir.back() != '/')
        dir += '/';
    return dir;
}

std::string Database::FilePath() const {
    return Directory() + FileName;
}

int Database::BusyTimeout() const {
    const std::string text = Param("BUSY TIMEOUT");
    char* end = nullptr;
    errno = 0;
    const long ms = std::strtol(text.c_str(), &end, 10);
    // Anything but a whole non-negative number that fits an int falls back to 10000, so "5000ms"
    // or "-1" give the default.
    if (text.empty() || *end != '\0' || errno != 0 || ms < 0 || ms > INT_MAX)
        return DefaultBusyTimeout;
    return static_cast<int>(ms);
}

void Database::Open() {
    // The old connection is dropped first and the new one stored only after the WAL check, so a
    // failed Open leaves the object disconnected and CreatedFile false.
    conn_.reset();
    createdFile_ = false;
    const std::string dir = Directory();
    if (dir.empty())
        throw DbError("ConfDb sem PATH: pasta do banco de dados não definida");
    std::error_code ec;
    if (!fs::is_directory(dir, ec))
        throw DbError("unable to open database file: " + dir, SQLITE_CANTOPEN);
    const std::string path = FilePath();
    // This is checked before opening, since SQLITE_OPEN_CREATE makes the file exist afterwards.
    const bool existed = fs::exists(path, ec);
    ApplyTempDir(privateDir_);
    auto conn = OpenFile(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, BusyTimeout());
    Stmt wal(*conn, "pragma journal_mode = wal");
    if (!wal.Step() || !SameName(wal.Column(0), "wal"))
        throw DbError("o banco de dados não aceitou o modo WAL: " + path);
    conn_ = std::move(conn);
    createdFile_ = !existed;
}

void Database::Close() {
    if (conn_ && conn_->depth > 0)
        throw DbError("o banco de dados tem uma transação em andamento");
    conn_.reset();
}

std::shared_ptr<DbConnection> Database::Connection() {
    if (!conn_)
        Open();
    return conn_;
}

std::vector<std::string> Database::TableNames() {
    auto conn = Connection();
    // The underscore is escaped because in LIKE a bare '_' matches any character and would hide
    // user tables whose names only resemble "sqlite_".
    Stmt s(*conn, "select name from sqlite_master where type = 'table' and name not like 'sqlite\\_%' escape '\\' "
                  "order by rowid");
    std::vector<std::string> names;
    while (s.Step())
        names.push_back(s.Column(0));
    return names;
}

bool Database::HasTable(const std::string& table) {
    auto conn = Connection();
    Stmt s(*conn, "select 1 from sqlite_master where type = 'table' and name = ?1 collate nocase");
    s.Text(1, table);
    return s.Step();
}

std::vector<DbColumn> Database::Columns(const std::string& table) {
    auto conn = Connection();
    std::vector<DbColumn> columns;
    {
        Stmt s(*conn, "select name, type from pragma_table_info(?1)");
        s.Text(1, table);
        while (s.Step()) {
            DbColumn c{s.Column(0), s.Column(1), 0};
            const auto open = c.Type.find('(');
            if (open != std::string::npos)
                c.Width = std::atoi(c.Type.c_str() + open + 1);
            columns.push_back(c);
        }
    }
    if (columns.empty())
        throw DbError("no such table: " + table, SQLITE_ERROR);
    return columns;
}

bool Database::InTransaction() {
    return conn_ && !sqlite3_get_autocommit(conn_->handle);
}
