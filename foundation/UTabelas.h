#pragma once
#include <string>
#include <vector>

// The station's nineteen tables and the upkeep that brings an older database to the current layout.
// Every routine reports its failures through AvisaFalha (trace, and a message when interactive).

// One column migration: the column is added when missing and, in the same transaction, given its starting
// value (Valor empty: none), so a failure never leaves the column without it.
struct rMigracao {
    std::string Tabela;
    std::string Campo;
    std::string Alter;
    std::string Valor;
};
// The migrations of UpgradeTables, in their order.
const std::vector<rMigracao>& Migracoes();

struct rTabela {
    std::string Nome;
    std::string Create;
};
// The thirteen tables that come with an installation, in their current layout.
const std::vector<rTabela>& TabelasInstalacao();
// The six tables that CreateMissingTables creates when missing, in its order.
const std::vector<rTabela>& TabelasDoPrograma();

// An index on the columns the station finds rows by. It changes no result, only what a lookup, an update or a
// delete by process, status, batch or receipt costs at a station that keeps many processes.
struct rIndiceBusca {
    std::string Nome;
    std::string Tabela;
    std::string Colunas;
};
const std::vector<rIndiceBusca>& IndicesBusca();

// A database without any table is a new station: creates all nineteen tables, the unique index of
// CaptureProcs.CaptureProcId and the lookup indexes in one transaction. True when it created them. Throws DbError.
bool CriaTabelasEstacao();

bool CreateTableIfMissing(const std::string& table, const std::string& createStatement, bool interactive);
bool CreateMissingTables(bool interactive);
bool AddColumnIfMissing(const std::string& table, const std::string& column, const std::string& alterStatement,
                        const std::string& startStatement, bool interactive);
// The migrations in order, stopping at the first failure; then the unique index of CaptureProcId and the lookup
// indexes a database lacks. An index that cannot be made is traced (forced) and never stops the start.
bool UpgradeTables(bool interactive);
// True when [Geral] ReestruturarTabelas is 1 and the column is declared narrower than width.
bool NeedsRestructure(const std::string& table, const std::string& column, int width);
// Renames the table to table_<YYYY_mm_dd_hh_nn_ss>_old, creates it anew with the table's indexes and copies every
// row, in one transaction: afterwards the table is the new one, or on failure still the old one. The renamed old
// table stays, without indexes. False on failure.
bool RestructureTable(const std::string& table, const std::string& createStatement, bool interactive);
// Widens CaptureProcsIndexValues.IndexValue to 255 when needed; always true.
bool CheckIndexValuesTable(bool interactive);

// The unique index that keeps two process rows from sharing a CaptureProcId.
inline constexpr const char* IndiceUnicoProcessos = "CaptureProcs_CaptureProcId";
