// The reference of the database benchmarks: a bulk insert through the plain SQLite C API, on a connection of
// its own, one prepared statement per table with numbered parameters, in one transaction.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace bench {

using Valor = std::variant<std::nullptr_t, std::int64_t, std::string>;

struct LinhasTabela {
    std::string nome;
    std::vector<std::string> colunas;
    std::vector<std::vector<Valor>> linhas;
};

inline void Verifica(sqlite3* db, int rc, int esperado = SQLITE_OK) {
    if (rc != esperado)
        throw std::runtime_error(sqlite3_errmsg(db));
}

inline void Liga(sqlite3_stmt* s, int i, const Valor& v) {
    if (const auto* n = std::get_if<std::int64_t>(&v))
        sqlite3_bind_int64(s, i, *n);
    else if (const auto* t = std::get_if<std::string>(&v))
        sqlite3_bind_text(s, i, t->data(), static_cast<int>(t->size()), SQLITE_STATIC);
    else
        sqlite3_bind_null(s, i);
}

inline void Executa(sqlite3* db, const std::string& sql) {
    Verifica(db, sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr));
}

// Every measured run starts from an empty write-ahead log, so that no side pays for a checkpoint the other left.
inline void EsvaziaWal(sqlite3* db) {
    Executa(db, "pragma wal_checkpoint(truncate)");
}

// A connection of the reference's own, opened before the clock starts.
class ConexaoCApi {
  public:
    explicit ConexaoCApi(const std::string& arquivo) {
        if (sqlite3_open_v2(arquivo.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            sqlite3_close(db_);
            throw std::runtime_error("o banco " + arquivo + " não abriu");
        }
        sqlite3_busy_timeout(db_, 10000);
    }
    ~ConexaoCApi() { sqlite3_close(db_); }
    ConexaoCApi(const ConexaoCApi&) = delete;
    ConexaoCApi& operator=(const ConexaoCApi&) = delete;
    sqlite3* get() const { return db_; }

  private:
    sqlite3* db_ = nullptr;
};

inline void InsereCApi(sqlite3* db, const std::vector<LinhasTabela>& tabelas) {
    try {
        Executa(db, "begin immediate");
        for (const LinhasTabela& t : tabelas) {
            std::string colunas, parametros;
            for (size_t i = 0; i < t.colunas.size(); ++i) {
                colunas += (i ? ", " : "") + t.colunas[i];
                parametros += (i ? ", ?" : "?") + std::to_string(i + 1);
            }
            const std::string sql = "insert into " + t.nome + " (" + colunas + ") values (" + parametros + ")";
            sqlite3_stmt* s = nullptr;
            Verifica(db, sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr));
            for (const auto& linha : t.linhas) {
                for (size_t i = 0; i < linha.size(); ++i)
                    Liga(s, static_cast<int>(i) + 1, linha[i]);
                const int rc = sqlite3_step(s);
                sqlite3_reset(s);
                if (rc != SQLITE_DONE) {
                    sqlite3_finalize(s);
                    Verifica(db, rc, SQLITE_DONE);
                }
            }
            sqlite3_finalize(s);
        }
        Executa(db, "commit");
    } catch (...) {
        sqlite3_exec(db, "rollback", nullptr, nullptr, nullptr);
        throw;
    }
}

} // namespace bench
