#pragma once
#include "foundation/UDbDatas.h"
#include "foundation/UResultado.h"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3_stmt;

// The station's SQLite layer. Every program and library of a station works on one database file,
// "<PATH of [DB] ConfDb>/station.db", in WAL mode: readers never wait for a writer, writers wait for each other
// up to the busy timeout and then fail with the engine's message. Query objects live for one statement and
// are freed at once; writes that stand or fall together run inside a Transaction.

// A failure of the engine (its own message, e.g. "database is locked") or a misuse of this layer. It stays
// inside units: a public routine of the capture core or the receipts that runs queries catches it and returns
// a result (FalhaExcecao), never lets it reach another subsystem.
class DbError : public std::runtime_error {
  public:
    explicit DbError(const std::string& message, int code = 1);
    // SQLite's primary result code (SQLITE_BUSY, SQLITE_CORRUPT, ...); 1 for this layer's own errors.
    int Code() const { return code_; }
    // "database is locked": another connection kept the lock past the busy timeout.
    bool Busy() const { return code_ == 5 || code_ == 6; }

  private:
    int code_;
};

// The result for a caught exception: BancoDeDados with SQLite's words and code for a DbError, otherwise codigo
// with the exception's text; the operator's text is mensagem either way.
rResultado FalhaExcecao(const std::exception& e, ECodigoResultado codigo, std::string mensagem);

// The SQLite library's version, e.g. "3.40.1".
std::string EngineVersion();

// One column of a table as declared: width is the number in "char(255)", "varchar(50)"; 0 when none.
struct DbColumn {
    std::string Name;
    std::string Type;
    int Width = 0;
};

// Outcome of verifying one table: Code is the engine's result code of the check itself (0 when it ran),
// ErrorLevel the number of problems it found (0 for a sound table), Problems their texts.
struct DbVerifyResult {
    int Code = 0;
    int ErrorLevel = 0;
    std::string Message;
    std::vector<std::string> Problems;
};

// Outcome of rebuilding a damaged table.
struct DbRebuildResult {
    int64_t RowsKept = 0;
    // Rows whose pages could not be read; they survive only in the backup.
    bool RowsLost = false;
    // The file was compacted afterwards, freeing the damaged pages; when false, CompactError says why.
    bool Compacted = false;
    std::string CompactError;
};

class DbConnection;

// A database connection. Its parameters are the items of [DB] ConfDb: PATH (the database folder) and BUSY TIMEOUT
// (milliseconds, default 10000); others are kept and ignored. The connection opens on demand and may be closed at any
// time: statements already running keep their own hold on it.
class Database {
  public:
    static constexpr const char* FileName = "station.db";
    static constexpr int DefaultBusyTimeout = 10000;

    Database();
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Replaces the parameter list; an open connection is closed so that the next use opens with them.
    void SetParams(const std::vector<std::string>& items);
    const std::vector<std::string>& Params() const { return params_; }
    // Value of "KEY=value" (key without regard to case); "" when absent.
    std::string Param(const std::string& key) const;
    // SQLite's folder for temporary files; applied when the connection opens.
    void SetPrivateDir(const std::string& dir);
    const std::string& PrivateDir() const { return privateDir_; }

    // Opens (creating the file in an existing folder). Throws DbError.
    void Open();
    void Close();
    bool Connected() const { return conn_ != nullptr; }
    // True when the last Open created the file.
    bool CreatedFile() const { return createdFile_; }

    // The PATH folder, ending in "/"; FilePath is that folder + "station.db".
    std::string Directory() const;
    std::string FilePath() const;
    int BusyTimeout() const;

    // Table names without SQLite's own tables, in creation order.
    std::vector<std::string> TableNames();
    bool HasTable(const std::string& table);
    // Throws DbError "no such table: X" when the table does not exist.
    std::vector<DbColumn> Columns(const std::string& table);
    bool InTransaction();

    // PRAGMA integrity_check of one table and its indexes; an empty name checks the whole file.
    DbVerifyResult Verify(const std::string& table = "");
    // Copies the whole file, damaged pages included, into a new file at path (which must not exist).
    void BackupTo(const std::string& path);
    // Replaces a damaged table by a fresh one of the same definition (columns, indexes, triggers) holding
    // every row that can still be read, rowids kept; all in one transaction under the write lock.
    DbRebuildResult RebuildTable(const std::string& table);

    // The open connection, opening it when needed.
    std::shared_ptr<DbConnection> Connection();

  private:
    std::vector<std::string> params_;
    std::string privateDir_;
    std::shared_ptr<DbConnection> conn_;
    bool createdFile_ = false;
};

// One SQL statement on the database it is given. Lines added with Add are joined by line
// breaks. Parameters are written :Name and bound by name without regard to letter case; every parameter needs a value.
// Open reads all rows at once (the statement holds no lock afterwards and may be rerun), or, made unidirectional,
// one row at a time as Next steps to it; fields are read by name without regard to letter case, the first of equal
// names winning. Failures throw DbError.
class Query {
  public:
    explicit Query(Database& database);
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    void Add(const std::string& line);
    // Forgets the text, the parameter values and the rows.
    void Clear();
    const std::string& SQL() const { return sql_; }

    // Throws when the statement has no parameter of that name.
    template <std::integral T> void Bind(std::string_view name, T value) {
        BindInteger(name, static_cast<int64_t>(value));
    }
    void Bind(std::string_view name, double value);
    void Bind(std::string_view name, const std::string& value);
    void Bind(std::string_view name, const char* value);
    void Bind(std::string_view name, std::nullptr_t);
    void Bind(std::string_view name, DbDate value);
    void Bind(std::string_view name, DbTime value);
    void Bind(std::string_view name, DbDateTime value);

    // Before Open: the rows are read as Next steps to them and none is kept, so a long result costs no memory and a
    // loop that stops early reads no further. Until its last row (or until Close, a new Open or the end of the query)
    // the statement holds its snapshot of the database: a loop that writes on the same database meanwhile reads its
    // rows whole instead (the default), or its writes could meet rows it changed and could not commit after another
    // program's.
    void SetUniDirectional(bool uniDirectional);
    // Runs the statement; the cursor stands before the first row. Keeps every row unless unidirectional.
    void Open();
    // Moves to the next row; false when there is none.
    bool Next();
    // Ends the reading of an open unidirectional result early; its rows are gone.
    void Close();
    // Throws for a unidirectional query, which does not know its rows ahead.
    int RecordCount() const;
    // Runs the statement; the number of rows it changed.
    int ExecSQL();

    std::vector<std::string> FieldNames() const { return columns_; }
    bool IsNull(const std::string& field) const;
    // A null reads as 0, "", or a default date/time (check IsNull where null matters).
    int Int(const std::string& field) const;
    int64_t Int64(const std::string& field) const;
    double Double(const std::string& field) const;
    std::string Text(const std::string& field) const;
    DbDate Date(const std::string& field) const;
    DbTime Time(const std::string& field) const;
    DbDateTime DateTime(const std::string& field) const;

    struct Value {
        enum Kind { Null, Integer, Real, Text } kind = Null;
        int64_t i = 0;
        double d = 0;
        std::string s;
    };

  private:
    void BindInteger(std::string_view name, int64_t value);
    void Prepare();
    sqlite3_stmt* NewStatement(const DbConnection& conn) const;
    void Finalize();
    // The value of a parameter, shared by the positions whose names differ only in letter case.
    Value& Slot(std::string_view name);
    void BindAll();
    void Release();
    // Steps once: the row is read into rows_ (added, or in place of the one row of a unidirectional query); false
    // at the end. A failure resets the statement and throws.
    bool StepRow();
    const Value& Field(const std::string& field) const;

    Database& banco_;
    std::string sql_;
    std::shared_ptr<DbConnection> conn_;
    sqlite3_stmt* stmt_ = nullptr;
    std::vector<std::pair<std::string, Value>> values_;
    // One per position of the prepared statement: its folded name and the index of its value (-1: none yet).
    struct Parametro {
        std::string key;
        int valor = -1;
    };
    std::vector<Parametro> params_;
    size_t proximo_ = 0;
    // The position each Bind of a run found and the name as it was given, in the order of the calls: a loop binds
    // its rows alike, so each name is compared once, byte for byte, instead of searched for without regard to case.
    struct BindFeito {
        size_t posicao;
        std::string nome;
    };
    std::vector<BindFeito> ordemBinds_;
    size_t bindDaRodada_ = 0;
    std::vector<std::string> columns_;
    // Every row, or for a unidirectional query the current one alone.
    std::vector<std::vector<Value>> rows_;
    std::ptrdiff_t current_ = -1;
    bool uniDirectional_ = false;
    // The statement is reset: nothing of a run is under way in it.
    bool reiniciado_ = false;
    // A unidirectional result is being stepped: the statement is not reset yet.
    bool stepping_ = false;
    // The first row of a unidirectional result, read by Open, is waiting for the first Next.
    bool firstPending_ = false;
};

// BEGIN IMMEDIATE on the database it is given (a savepoint when one is already active): the write lock is taken at
// once, waiting up to the busy timeout. Rolls back in its destructor unless committed.
class Transaction {
  public:
    explicit Transaction(Database& database);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void Commit();

  private:
    std::shared_ptr<DbConnection> conn_;
    int level_ = 0;
    bool savepoint_ = false;
    bool done_ = false;
};
