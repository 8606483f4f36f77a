// Statements of a benchmark's own on the station's database, outside the code it measures.
#pragma once

#include "foundation/Udb.h"

#include <string>

namespace bench {

inline void Executa(const std::string& sql) {
    Query q;
    q.Add(sql);
    q.ExecSQL();
}

// The first field of the first row: a count.
inline int Contagem(const std::string& sql) {
    Query q;
    q.Add(sql);
    q.Open();
    q.Next();
    return q.Int(q.FieldNames().front());
}

} // namespace bench
