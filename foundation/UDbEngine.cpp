#include "foundation/UDbEngine.h"

#include "foundation/UConfig.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using Value = Query::Value;

DbError::DbError(const std::string& message, int code) : std::runtime_error(message), code_(code) {}

class DbConnection {
  public:
    explicit DbConnection(sqlite3* h) : handle(h) {}
    ~DbConnection() { sqlite3_close_v2(handle); }
    DbConnection(const DbConnection&) = delete;
    DbConnection& operator=(const DbConnection&) = delete;

    [[noreturn]] void Fail(int rc) const { throw DbError(sqlite3_errmsg(handle), rc & 0xff); }

    void Exec(const std::string& sql) const {
        const int rc = sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            Fail(rc);
    }

    sqlite3* handle;
    // Transactions open on this connection (the outer BEGIN and the savepoints inside it).
    int depth = 0;
};

namespace {

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

std::string Folded(const std::string& s) {
    std::string out = s;
    std::transform(out.begin(), out.end(), out.begin(), Lower);
    return out;
}

bool SameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

std::string Trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return "";
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

std::string QuotedId(const std::string& name) {
    std::string out = "\"";
    for (char c : name)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

std::string QuotedText(const std::string& text) {
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

// A prepared statement owned for one internal use.
class Stmt {
  public:
    Stmt(const DbConnection& conn, const std::string& sql) : conn_(conn) {
        const int rc = sqlite3_prepare_v2(conn.handle, sql.c_str(), -1, &stmt_, nullptr);
        if (rc != SQLITE_OK)
            conn.Fail(rc);
    }
    ~Stmt() { sqlite3_finalize(stmt_); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    Stmt& Text(int index, const std::string& text) {
        sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Stmt& Int(int index, int64_t value) {
        sqlite3_bind_int64(stmt_, index, value);
        return *this;
    }
    // True for a row, false when done; throws on failure.
    bool Step() {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        conn_.Fail(rc);
    }
    std::string Column(int i) const {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
        return text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt_, i))) : std::string();
    }
    sqlite3_stmt* get() const { return stmt_; }

  private:
    const DbConnection& conn_;
    sqlite3_stmt* stmt_ = nullptr;
};

Value ReadColumn(sqlite3_stmt* stmt, int i) {
    Value v;
    switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER:
        v.kind = Value::Integer;
        v.i = sqlite3_column_int64(stmt, i);
        break;
    case SQLITE_FLOAT:
        v.kind = Value::Real;
        v.d = sqlite3_column_double(stmt, i);
        break;
    case SQLITE_NULL:
        break;
    default: {
        v.kind = Value::Text;
        const auto* text = static_cast<const char*>(sqlite3_column_blob(stmt, i));
        v.s.assign(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(stmt, i)));
    }
    }
    return v;
}

void BindValue(sqlite3_stmt* stmt, int index, const Value& v) {
    switch (v.kind) {
    case Value::Null:
        sqlite3_bind_null(stmt, index);
        break;
    case Value::Integer:
        sqlite3_bind_int64(stmt, index, v.i);
        break;
    case Value::Real:
        sqlite3_bind_double(stmt, index, v.d);
        break;
    case Value::Text:
        sqlite3_bind_text(stmt, index, v.s.data(), static_cast<int>(v.s.size()), SQLITE_TRANSIENT);
        break;
    }
}

// Parameter name without its ":", "@" or "$", folded.
std::string ParamKey(const char* raw) {
    return Folded(raw && *raw ? std::string(raw + 1) : std::string());
}

int Digits(const std::string& s, size_t pos, size_t count, bool& ok) {
    int n = 0;
    if (pos + count > s.size()) {
        ok = false;
        return 0;
    }
    for (size_t k = pos; k < pos + count; ++k) {
        if (s[k] < '0' || s[k] > '9') {
            ok = false;
            return 0;
        }
        n = n * 10 + (s[k] - '0');
    }
    return n;
}

bool ParseDate(const std::string& s, DbDate& date) {
    bool ok = s.size() >= 10 && s[4] == '-' && s[7] == '-';
    const int y = Digits(s, 0, 4, ok), m = Digits(s, 5, 2, ok), d = Digits(s, 8, 2, ok);
    if (!ok)
        return false;
    date = std::chrono::year{y} / m / d;
    return date.ok();
}

// "HH:MM", "HH:MM:SS", optionally followed by a fraction, which is dropped.
bool ParseTime(const std::string& s, DbTime& time) {
    bool ok = s.size() >= 5 && s[2] == ':';
    const int h = Digits(s, 0, 2, ok), m = Digits(s, 3, 2, ok);
    int sec = 0;
    if (ok && s.size() > 5) {
        ok = s[5] == ':';
        sec = Digits(s, 6, 2, ok);
        ok = ok && (s.size() == 8 || s[8] == '.');
    }
    if (!ok || h > 23 || m > 59 || sec > 59)
        return false;
    time = DbTime{std::chrono::hours{h} + std::chrono::minutes{m} + std::chrono::seconds{sec}};
    return true;
}

// The time part of "YYYY-MM-DD HH:MM:SS" (or "...THH..."); "" for a bare date.
std::string TimePart(const std::string& s) {
    return s.size() > 11 ? s.substr(11) : std::string();
}

std::string Two(long n) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%02ld", n);
    return buf;
}

void ApplyTempDir(const std::string& dir) {
    if (dir.empty() || (sqlite3_temp_directory && dir == sqlite3_temp_directory))
        return;
    char* old = sqlite3_temp_directory;
    sqlite3_temp_directory = sqlite3_mprintf("%s", dir.c_str());
    sqlite3_free(old);
}

std::vector<Database*>& Registry() {
    static std::vector<Database*> registry;
    return registry;
}

// The database holds the users' password digests and the customers' index values: its files are the station
// user's alone. A missing file is created so (SQLite gives its -wal and -shm files the database file's mode);
// one this user owns that others may read loses those rights, with its -wal and -shm.
void MakePrivate(const std::string& path) {
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0)
        close(fd);
    for (const std::string& file : {path, path + "-wal", path + "-shm"}) {
        struct stat st {};
        if (stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077))
            chmod(file.c_str(), st.st_mode & 0700);
    }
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

// One row kept by a rebuild: its rowid and its values as the engine read them.
struct SavedRow {
    int64_t rowid = 0;
    std::vector<sqlite3_value*> values;
    SavedRow() = default;
    SavedRow(SavedRow&& other) noexcept : rowid(other.rowid), values(std::move(other.values)) {}
    SavedRow(const SavedRow&) = delete;
    ~SavedRow() {
        for (auto* v : values)
            sqlite3_value_free(v);
    }
};

bool Damaged(int rc) {
    return (rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB;
}

// Reads every row of a damaged table that the engine can still read, in rowid order. A read that meets a
// damaged page stops; the next readable rowid is then found by seeking: seeks into the damaged range fail and
// seeks past it succeed, so a doubling probe followed by a bisection finds where reading can resume.
class Salvage {
  public:
    Salvage(const DbConnection& conn, const std::string& table)
        : conn_(conn), scan_(conn, "select rowid, * from " + QuotedId(table) + " where rowid >= ?1 order by rowid"),
          probe_(conn, "select rowid from " + QuotedId(table) + " where rowid >= ?1 order by rowid limit 1") {}

    std::vector<SavedRow> rows;
    bool lost = false;

    void Run() {
        int64_t start = std::numeric_limits<int64_t>::min();
        for (;;) {
            int64_t last = 0;
            bool any = false;
            if (Scan(start, last, any))
                return;
            lost = true;
            if (any && last == std::numeric_limits<int64_t>::max())
                return;
            const int64_t from = any ? last + 1 : start;
            int64_t found = 0;
            const int rc = Probe(from, found);
            if (rc == SQLITE_DONE)
                return;
            if (rc == SQLITE_ROW) {
                // The row itself cannot be read (its payload is damaged): skip it.
                if (found == std::numeric_limits<int64_t>::max())
                    return;
                start = found + 1;
                continue;
            }
            if (!Resume(from, start))
                return;
        }
    }

  private:
    // True when the scan reached the end; false when it met damage.
    bool Scan(int64_t start, int64_t& last, bool& any) {
        sqlite3_stmt* s = scan_.get();
        sqlite3_reset(s);
        sqlite3_bind_int64(s, 1, start);
        const int n = sqlite3_column_count(s);
        for (;;) {
            const int rc = sqlite3_step(s);
            if (rc == SQLITE_DONE) {
                sqlite3_reset(s);
                return true;
            }
            if (rc != SQLITE_ROW) {
                sqlite3_reset(s);
                if (!Damaged(rc))
                    conn_.Fail(rc);
                return false;
            }
            SavedRow row;
            row.rowid = sqlite3_column_int64(s, 0);
            for (int i = 1; i < n; ++i)
                row.values.push_back(sqlite3_value_dup(sqlite3_column_value(s, i)));
            last = row.rowid;
            any = true;
            rows.push_back(std::move(row));
        }
    }

    // SQLITE_ROW with the first rowid >= from, SQLITE_DONE when none, SQLITE_CORRUPT when the seek fails.
    int Probe(int64_t from, int64_t& found) {
        sqlite3_stmt* s = probe_.get();
        sqlite3_reset(s);
        sqlite3_bind_int64(s, 1, from);
        const int rc = sqlite3_step(s);
        if (rc == SQLITE_ROW)
            found = sqlite3_column_int64(s, 0);
        sqlite3_reset(s);
        if (rc == SQLITE_ROW || rc == SQLITE_DONE)
            return rc;
        if (!Damaged(rc))
            conn_.Fail(rc);
        return SQLITE_CORRUPT;
    }

    // From a failing seek at bad, the smallest rowid whose seek succeeds; false when none does.
    bool Resume(int64_t bad, int64_t& next) {
        const int64_t max = std::numeric_limits<int64_t>::max();
        int64_t found = 0;
        int64_t good = 0;
        bool haveGood = false;
        for (uint64_t step = 1;; step *= 2) {
            const int64_t x = static_cast<uint64_t>(max - bad) <= step ? max : bad + static_cast<int64_t>(step);
            const int rc = Probe(x, found);
            if (rc != SQLITE_CORRUPT) {
                good = x;
                haveGood = true;
                break;
            }
            bad = x;
            if (x == max)
                break;
        }
        if (!haveGood)
            return false;
        while (good - bad > 1) {
            const int64_t mid = bad + (good - bad) / 2;
            if (Probe(mid, found) == SQLITE_CORRUPT)
                bad = mid;
            else
                good = mid;
        }
        next = good;
        return true;
    }

    const DbConnection& conn_;
    Stmt scan_;
    Stmt probe_;
};

} // namespace

// ---- calendar values ----

std::string DbDateText(DbDate date) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()));
    return buf;
}

std::string DbTimeText(DbTime time) {
    return Two(time.hours().count()) + ":" + Two(time.minutes().count()) + ":" + Two(time.seconds().count());
}

std::string DbDateTimeText(DbDateTime moment) {
    return DbDateText(DateOf(moment)) + " " + DbTimeText(TimeOf(moment));
}

DbDateTime LocalNow() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    const DbDate date = std::chrono::year{tm.tm_year + 1900} / (tm.tm_mon + 1) / tm.tm_mday;
    return std::chrono::local_days{date} + std::chrono::hours{tm.tm_hour} + std::chrono::minutes{tm.tm_min} +
           std::chrono::seconds{tm.tm_sec};
}

DbDate DateOf(DbDateTime moment) {
    return DbDate{std::chrono::floor<std::chrono::days>(moment)};
}

DbTime TimeOf(DbDateTime moment) {
    return DbTime{moment - std::chrono::floor<std::chrono::days>(moment)};
}

std::string EngineVersion() {
    return sqlite3_libversion();
}

std::vector<std::string> SplitCommaText(const std::string& text) {
    std::vector<std::string> items;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
            ++i;
        std::string item;
        if (i < text.size() && text[i] == '"') {
            for (++i; i < text.size(); ++i) {
                if (text[i] != '"') {
                    item += text[i];
                } else if (i + 1 < text.size() && text[i + 1] == '"') {
                    item += '"';
                    ++i;
                } else {
                    ++i;
                    break;
                }
            }
            while (i < text.size() && text[i] != ',')
                ++i;
        } else {
            const size_t comma = text.find(',', i);
            item = Trimmed(text.substr(i, comma == std::string::npos ? std::string::npos : comma - i));
            i = comma == std::string::npos ? text.size() : comma;
        }
        if (!item.empty())
            items.push_back(item);
        ++i;
    }
    return items;
}

// ---- Database ----

Database::Database(std::string name) : name_(std::move(name)) {
    Registry().push_back(this);
}

Database::~Database() {
    auto& r = Registry();
    r.erase(std::remove(r.begin(), r.end(), this), r.end());
}

void Database::SetParams(const std::vector<std::string>& items) {
    params_ = items;
    conn_.reset();
}

std::string Database::Param(const std::string& key) const {
    for (const auto& item : params_) {
        const auto eq = item.find('=');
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
    if (text.empty() || *end != '\0' || errno != 0 || ms < 0 || ms > INT_MAX)
        return DefaultBusyTimeout;
    return static_cast<int>(ms);
}

void Database::Open() {
    conn_.reset();
    createdFile_ = false;
    const std::string dir = Directory();
    if (dir.empty())
        throw DbError("ConfDb sem PATH: pasta do banco de dados não definida");
    std::error_code ec;
    if (!fs::is_directory(dir, ec))
        throw DbError("unable to open database file: " + dir, SQLITE_CANTOPEN);
    const std::string path = FilePath();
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

DbVerifyResult Database::Verify(const std::string& table) {
    DbVerifyResult result;
    try {
        auto conn = Connection();
        Stmt s(*conn, table.empty() ? std::string("pragma integrity_check")
                                    : "pragma integrity_check(" + QuotedText(table) + ")");
        while (s.Step())
            result.Problems.push_back(s.Column(0));
    } catch (const DbError& e) {
        // A check that stops on a damaged page has still found damage.
        if (!Damaged(e.Code())) {
            result.Code = e.Code();
            result.Message = e.what();
            return result;
        }
        result.Problems.push_back(e.what());
    }
    if (result.Problems.size() == 1 && result.Problems[0] == "ok")
        result.Problems.clear();
    result.ErrorLevel = static_cast<int>(result.Problems.size());
    return result;
}

void Database::BackupTo(const std::string& path) {
    std::error_code ec;
    if (fs::exists(path, ec))
        throw DbError("o arquivo já existe: " + path);
    auto source = Connection();
    auto target = OpenFile(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, BusyTimeout());
    sqlite3_backup* backup = sqlite3_backup_init(target->handle, "main", source->handle, "main");
    if (!backup) {
        const DbError error(sqlite3_errmsg(target->handle), sqlite3_errcode(target->handle));
        target.reset();
        fs::remove(path, ec);
        throw error;
    }
    const int rc = sqlite3_backup_step(backup, -1);
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) {
        const DbError error(sqlite3_errstr(rc), rc & 0xff);
        target.reset();
        fs::remove(path, ec);
        throw error;
    }
}

DbRebuildResult Database::RebuildTable(const std::string& table) {
    auto conn = Connection();
    if (!sqlite3_get_autocommit(conn->handle))
        throw DbError("o banco de dados tem uma transação em andamento");
    DbRebuildResult result;
    // The write lock is held from before the rows are read until the new table stands, so no other program
    // writes into the table in between.
    conn->Exec("begin immediate");
    try {
        std::string name, create;
        std::vector<std::string> dependents;
        {
            Stmt s(*conn, "select type, name, sql from sqlite_master where tbl_name = ?1 collate nocase "
                          "and sql is not null order by type <> 'table', rowid");
            s.Text(1, table);
            while (s.Step()) {
                if (s.Column(0) == "table") {
                    name = s.Column(1);
                    create = s.Column(2);
                } else {
                    dependents.push_back(s.Column(2));
                }
            }
        }
        if (create.empty())
            throw DbError("no such table: " + table, SQLITE_ERROR);
        std::vector<DbColumn> columns;
        std::vector<SavedRow> rows;
        {
            // Reads go through a connection of their own: a damaged page met inside the writing
            // transaction would make the engine refuse the writes that follow.
            auto reader = OpenFile(FilePath(), SQLITE_OPEN_READONLY, BusyTimeout());
            Salvage salvage(*reader, name);
            salvage.Run();
            rows = std::move(salvage.rows);
            result.RowsLost = salvage.lost;
        }
        columns = Columns(name);
        // The damaged tree cannot be dropped (dropping walks its pages), so its entries leave the schema and
        // its pages are reclaimed by the compaction below.
        conn->Exec("pragma writable_schema = on");
        {
            Stmt s(*conn, "delete from sqlite_master where tbl_name = ?1 collate nocase");
            s.Text(1, name);
            s.Step();
        }
        conn->Exec("pragma writable_schema = reset");
        conn->Exec(create);
        std::string insert = "insert into " + QuotedId(name) + " (rowid";
        for (const auto& c : columns)
            insert += ", " + QuotedId(c.Name);
        insert += ") values (?1";
        for (size_t i = 0; i < columns.size(); ++i)
            insert += ", ?" + std::to_string(i + 2);
        insert += ")";
        Stmt ins(*conn, insert);
        for (const auto& row : rows) {
            sqlite3_reset(ins.get());
            ins.Int(1, row.rowid);
            for (size_t i = 0; i < row.values.size() && i < columns.size(); ++i)
                sqlite3_bind_value(ins.get(), static_cast<int>(i + 2), row.values[i]);
            ins.Step();
        }
        for (const auto& sql : dependents)
            conn->Exec(sql);
        conn->Exec("commit");
        result.RowsKept = static_cast<int64_t>(rows.size());
    } catch (...) {
        sqlite3_exec(conn->handle, "rollback", nullptr, nullptr, nullptr);
        sqlite3_exec(conn->handle, "pragma writable_schema = reset", nullptr, nullptr, nullptr);
        throw;
    }
    try {
        conn->Exec("vacuum");
        result.Compacted = true;
    } catch (const DbError& e) {
        result.CompactError = e.what();
    }
    return result;
}

Database& FindDatabase(const std::string& name) {
    static Database* implicit = nullptr;
    const auto& r = Registry();
    for (auto it = r.rbegin(); it != r.rend(); ++it) {
        if (!SameName((*it)->Name(), name))
            continue;
        if (*it == implicit) {
            const auto items = SplitCommaText(Config.ConfDb);
            if (items != implicit->Params())
                implicit->SetParams(items);
        }
        return **it;
    }
    if (!SameName(name, "db"))
        throw DbError("banco de dados não definido: " + name);
    static Database fallback("db");
    implicit = &fallback;
    fallback.SetParams(SplitCommaText(Config.ConfDb));
    return fallback;
}

// ---- Query ----

Query::Query(const std::string& database) : database_(database) {}

Query::Query(Database& database) : database_(database.Name()), banco_(&database) {}

Query::~Query() {
    Finalize();
}

void Query::Finalize() {
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
    conn_.reset();
}

void Query::Add(const std::string& line) {
    if (!sql_.empty())
        sql_ += "\n";
    sql_ += line;
    Finalize();
}

void Query::Clear() {
    Finalize();
    sql_.clear();
    values_.clear();
    columns_.clear();
    rows_.clear();
    current_ = -1;
}

void Query::Prepare() {
    if (stmt_)
        return;
    auto conn = (banco_ ? *banco_ : FindDatabase(database_)).Connection();
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(conn->handle, sql_.c_str(), static_cast<int>(sql_.size()), &stmt_, &tail);
    if (rc != SQLITE_OK)
        conn->Fail(rc);
    if (!stmt_)
        throw DbError("comando SQL vazio");
    // One statement per query: what follows it may only be blanks, ";" and comments.
    sqlite3_stmt* extra = nullptr;
    rc = sqlite3_prepare_v2(conn->handle, tail, -1, &extra, nullptr);
    sqlite3_finalize(extra);
    if (rc != SQLITE_OK || extra) {
        Finalize();
        throw DbError("mais de um comando SQL em uma consulta: " + sql_);
    }
    conn_ = std::move(conn);
}

void Query::SetValue(const std::string& name, Value value) {
    Prepare();
    const std::string key = Folded(name);
    bool found = false;
    for (int i = 1; i <= sqlite3_bind_parameter_count(stmt_) && !found; ++i)
        found = ParamKey(sqlite3_bind_parameter_name(stmt_, i)) == key;
    if (!found)
        throw DbError("parâmetro não encontrado: " + name);
    for (auto& [k, v] : values_) {
        if (k == key) {
            v = std::move(value);
            return;
        }
    }
    values_.emplace_back(key, std::move(value));
}

void Query::BindInteger(const std::string& name, int64_t value) {
    Value v;
    v.kind = Value::Integer;
    v.i = value;
    SetValue(name, std::move(v));
}

void Query::Bind(const std::string& name, double value) {
    Value v;
    v.kind = Value::Real;
    v.d = value;
    SetValue(name, std::move(v));
}

void Query::Bind(const std::string& name, const std::string& value) {
    Value v;
    v.kind = Value::Text;
    v.s = value;
    SetValue(name, std::move(v));
}

void Query::Bind(const std::string& name, const char* value) {
    if (!value)
        return Bind(name, nullptr);
    Bind(name, std::string(value));
}

void Query::Bind(const std::string& name, std::nullptr_t) {
    SetValue(name, Value{});
}

void Query::Bind(const std::string& name, DbDate value) {
    Bind(name, DbDateText(value));
}

void Query::Bind(const std::string& name, DbTime value) {
    Bind(name, DbTimeText(value));
}

void Query::Bind(const std::string& name, DbDateTime value) {
    Bind(name, DbDateTimeText(value));
}

void Query::BindAll() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    for (int i = 1; i <= sqlite3_bind_parameter_count(stmt_); ++i) {
        const char* raw = sqlite3_bind_parameter_name(stmt_, i);
        if (!raw)
            throw DbError("parâmetro sem nome em: " + sql_);
        const std::string key = ParamKey(raw);
        const auto it = std::find_if(values_.begin(), values_.end(), [&](const auto& p) { return p.first == key; });
        if (it == values_.end())
            throw DbError(std::string("parâmetro sem valor: ") + (raw + 1));
        BindValue(stmt_, i, it->second);
    }
}

void Query::Open() {
    Prepare();
    BindAll();
    rows_.clear();
    columns_.clear();
    current_ = -1;
    const int n = sqlite3_column_count(stmt_);
    for (int i = 0; i < n; ++i)
        columns_.push_back(sqlite3_column_name(stmt_, i));
    for (;;) {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW) {
            const DbError error(sqlite3_errmsg(conn_->handle), rc & 0xff);
            sqlite3_reset(stmt_);
            rows_.clear();
            throw error;
        }
        std::vector<Value> row;
        row.reserve(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            row.push_back(ReadColumn(stmt_, i));
        rows_.push_back(std::move(row));
    }
    sqlite3_reset(stmt_);
}

bool Query::Next() {
    if (current_ + 1 < static_cast<std::ptrdiff_t>(rows_.size())) {
        ++current_;
        return true;
    }
    current_ = static_cast<std::ptrdiff_t>(rows_.size());
    return false;
}

int Query::ExecSQL() {
    Prepare();
    BindAll();
    sqlite3* h = conn_->handle;
    const auto before = sqlite3_total_changes64(h);
    int rc;
    while ((rc = sqlite3_step(stmt_)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
        const DbError error(sqlite3_errmsg(h), rc & 0xff);
        sqlite3_reset(stmt_);
        throw error;
    }
    sqlite3_reset(stmt_);
    return sqlite3_total_changes64(h) == before ? 0 : sqlite3_changes(h);
}

bool Query::HasField(const std::string& field) const {
    return std::any_of(columns_.begin(), columns_.end(), [&](const std::string& c) { return SameName(c, field); });
}

const Value& Query::Field(const std::string& field) const {
    if (current_ < 0 || current_ >= static_cast<std::ptrdiff_t>(rows_.size()))
        throw DbError("nenhum registro corrente ao ler o campo " + field);
    for (size_t i = 0; i < columns_.size(); ++i)
        if (SameName(columns_[i], field))
            return rows_[static_cast<size_t>(current_)][i];
    throw DbError("campo não encontrado: " + field);
}

bool Query::IsNull(const std::string& field) const {
    return Field(field).kind == Value::Null;
}

int64_t Query::Int64(const std::string& field) const {
    const Value& v = Field(field);
    switch (v.kind) {
    case Value::Null:
        return 0;
    case Value::Integer:
        return v.i;
    case Value::Real:
        return std::llround(v.d);
    case Value::Text:
        break;
    }
    const std::string text = Trimmed(v.s);
    char* end = nullptr;
    errno = 0;
    const long long n = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno != 0)
        throw DbError("o campo " + field + " não contém um número inteiro: '" + v.s + "'");
    return n;
}

int Query::Int(const std::string& field) const {
    const int64_t n = Int64(field);
    if (n < INT_MIN || n > INT_MAX)
        throw DbError("o valor do campo " + field + " excede um inteiro de 32 bits");
    return static_cast<int>(n);
}

double Query::Double(const std::string& field) const {
    const Value& v = Field(field);
    switch (v.kind) {
    case Value::Null:
        return 0;
    case Value::Integer:
        return static_cast<double>(v.i);
    case Value::Real:
        return v.d;
    case Value::Text:
        break;
    }
    const std::string text = Trimmed(v.s);
    char* end = nullptr;
    const double d = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0')
        throw DbError("o campo " + field + " não contém um número: '" + v.s + "'");
    return d;
}

std::string Query::Text(const std::string& field) const {
    const Value& v = Field(field);
    switch (v.kind) {
    case Value::Null:
        return "";
    case Value::Integer:
        return std::to_string(v.i);
    case Value::Real: {
        char buf[40];
        std::snprintf(buf, sizeof buf, "%.15g", v.d);
        return buf;
    }
    case Value::Text:
        break;
    }
    return v.s;
}

DbDate Query::Date(const std::string& field) const {
    const Value& v = Field(field);
    if (v.kind == Value::Null)
        return DbDate{};
    DbDate date;
    if (v.kind != Value::Text || !ParseDate(v.s, date))
        throw DbError("o campo " + field + " não contém uma data: '" + Text(field) + "'");
    return date;
}

DbTime Query::Time(const std::string& field) const {
    const Value& v = Field(field);
    if (v.kind == Value::Null)
        return DbTime{};
    DbDate date;
    const bool withDate = v.kind == Value::Text && ParseDate(v.s, date);
    const std::string text = withDate ? TimePart(v.s) : v.s;
    DbTime time;
    if (withDate && text.empty())
        return DbTime{};
    if (v.kind != Value::Text || !ParseTime(text, time))
        throw DbError("o campo " + field + " não contém uma hora: '" + Text(field) + "'");
    return time;
}

DbDateTime Query::DateTime(const std::string& field) const {
    const Value& v = Field(field);
    if (v.kind == Value::Null)
        return DbDateTime{};
    DbDate date;
    DbTime time;
    const std::string rest = v.kind == Value::Text ? TimePart(v.s) : std::string();
    const bool ok = v.kind == Value::Text && ParseDate(v.s, date) &&
                    (rest.empty() || ((v.s[10] == ' ' || v.s[10] == 'T') && ParseTime(rest, time)));
    if (!ok)
        throw DbError("o campo " + field + " não contém data e hora: '" + Text(field) + "'");
    return std::chrono::local_days{date} + time.to_duration();
}

// ---- Transaction ----

Transaction::Transaction(const std::string& database) : Transaction(FindDatabase(database)) {}

Transaction::Transaction(Database& database) : conn_(database.Connection()) {
    level_ = conn_->depth + 1;
    savepoint_ = conn_->depth > 0 || !sqlite3_get_autocommit(conn_->handle);
    conn_->Exec(savepoint_ ? "savepoint tx" + std::to_string(level_) : std::string("begin immediate"));
    conn_->depth = level_;
}

Transaction::~Transaction() {
    if (done_)
        return;
    conn_->depth = level_ - 1;
    if (sqlite3_get_autocommit(conn_->handle)) {
        // The engine already rolled everything back (a failure it cannot recover inside a transaction).
        conn_->depth = 0;
        return;
    }
    const std::string sp = "tx" + std::to_string(level_);
    const std::string sql = savepoint_ ? "rollback to " + sp + "; release " + sp : std::string("rollback");
    sqlite3_exec(conn_->handle, sql.c_str(), nullptr, nullptr, nullptr);
}

void Transaction::Commit() {
    if (done_)
        throw DbError("transação já encerrada");
    if (conn_->depth != level_)
        throw DbError("uma transação interna ainda está aberta");
    if (sqlite3_get_autocommit(conn_->handle))
        throw DbError("a transação foi desfeita pelo banco de dados");
    conn_->Exec(savepoint_ ? "release tx" + std::to_string(level_) : std::string("commit"));
    conn_->depth = level_ - 1;
    done_ = true;
}
