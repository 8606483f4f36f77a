#pragma once
// Rows written and counted straight through a station's database, for tests that prepare tables.
#include "foundation/UDbEngine.h"

#include <string>

inline void ExecutaSql(Database& db, const std::string& sql) {
    Query q(db);
    q.Add(sql);
    q.ExecSQL();
}

// The first column of the first row of the statement.
inline int ContaSql(Database& db, const std::string& sql) {
    Query q(db);
    q.Add(sql);
    q.Open();
    q.Next();
    return q.Int(q.FieldNames().front());
}

// The first column of the first row as text; "<nenhum>" when there is no row.
inline std::string TextoSql(Database& db, const std::string& sql) {
    Query q(db);
    q.Add(sql);
    q.Open();
    return q.Next() ? q.Text(q.FieldNames().at(0)) : "<nenhum>";
}

// One saved index value of a process.
inline void GravaValorIndice(Database& db, int ProcId, int CaptureProcId, int IndexId, const std::string& codigo,
                             const std::string& valor) {
    Query q(db);
    q.Add("insert into CaptureProcsIndexValues (ProcId, CaptureProcId, IndexId, IndexValue, IndexCode) values "
          "(:ProcId, :Id, :IndexId, :Valor, :Code)");
    q.Bind("ProcId", ProcId);
    q.Bind("Id", CaptureProcId);
    q.Bind("IndexId", IndexId);
    q.Bind("Valor", valor);
    q.Bind("Code", codigo);
    q.ExecSQL();
}
