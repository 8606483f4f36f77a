#pragma once
// What the database layer's units share among themselves: the connection object behind Database, a statement
// owned for one internal use and the name helpers. Not for use outside foundation's database units.
#include "foundation/UDbEngine.h"

#include <sqlite3.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class DbConnection {
  public:
    explicit DbConnection(sqlite3* h) : handle(h) {}
    ~DbConnection() {
        for (auto& [sql, stmt] : kept_)
            sqlite3_finalize(stmt);
        sqlite3_close_v2(handle);
    }
    DbConnection(const DbConnection&) = delete;
    DbConnection& operator=(const DbConnection&) = delete;

    // A statement of that text a finished query left behind, or null: the station runs the same few statements
    // over and over, and preparing one costs more than running it.
    sqlite3_stmt* TakeStatement(const std::string& sql) {
        const std::lock_guard trava(keptMutex_);
        const auto it = std::find_if(kept_.rbegin(), kept_.rend(), [&](const auto& k) { return k.first == sql; });
        if (it == kept_.rend())
            return nullptr;
        sqlite3_stmt* stmt = it->second;
        kept_.erase(std::next(it).base());
        return stmt;
    }
    // Keeps a statement, reset and without bindings, for the next query of its text; the oldest kept one goes
    // when there are too many.
    void KeepStatement(const std::string& sql, sqlite3_stmt* stmt) {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        const std::lock_guard trava(keptMutex_);
        if (kept_.size() >= MaxKept) {
            sqlite3_finalize(kept_.front().second);
            kept_.erase(kept_.begin());
        }
        kept_.emplace_back(sql, stmt);
    }

    [[noreturn]] void Fail(int rc) const { throw DbError(sqlite3_errmsg(handle), rc & 0xff); }

    void Exec(const std::string& sql) const {
        const int rc = sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            Fail(rc);
    }

    sqlite3* handle;
    // Transactions open on this connection (the outer BEGIN and the savepoints inside it).
    int depth = 0;

  private:
    static constexpr size_t MaxKept = 64;
    std::mutex keptMutex_;
    std::vector<std::pair<std::string, sqlite3_stmt*>> kept_;
};

namespace dbinterno {

inline char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

inline std::string Folded(const std::string& s) {
    std::string out = s;
    std::transform(out.begin(), out.end(), out.begin(), Lower);
    return out;
}

inline bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

inline std::string Trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return "";
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

inline std::string QuotedId(const std::string& name) {
    std::string out = "\"";
    for (char c : name)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

inline std::string QuotedText(const std::string& text) {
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

// SQLITE_CORRUPT or SQLITE_NOTADB: the file's pages are damaged.
bool Damaged(int rc);

// Opens a connection to the file at path with the busy timeout; with SQLITE_OPEN_CREATE a new file is the
// station user's alone. Throws DbError.
std::shared_ptr<DbConnection> OpenFile(const std::string& path, int flags, int busyTimeout);

} // namespace dbinterno
