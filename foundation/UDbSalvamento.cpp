// Checking, copying and rebuilding a damaged database: the station's stand-in for the old table repair tool.
#include "foundation/UDbConexao.h"

#include <filesystem>
#include <limits>

namespace fs = std::filesystem;
using namespace dbinterno;

namespace {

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
