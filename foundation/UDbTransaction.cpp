/*
 * Nests transactions on one shared connection: the outermost takes the write lock with "begin
 * immediate", while inner ones, or any opened while the engine already has a transaction, use
 * savepoints named "tx" plus their level. The connection's depth counts the open levels; Commit
 * ends only the innermost, and the destructor rolls back any level left uncommitted.
 */
#include "foundation/UDbConexao.h"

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
    // Autocommit being back on means the engine already ended the whole transaction, so no level
    // is left and depth resets to zero.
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
