#pragma once
#include "foundation/UResultado.h"

#include <string>

class Database;
struct TEstacao;

// Opens the station's database: applies [DB] ConfDb to db, makes privateDir SQLite's folder for temporary files
// and opens it. A database folder that does not exist refuses the start; a folder without the database file is a
// new station, whose file is created with every table. A failure, traced (forced) with the engine's facts, comes
// back with the operator's text; interactive only chooses the trace line's form.
rResultado OpenDatabase(const TEstacao& estacao, Database& db, const std::string& privateDir, bool interactive);

// The engine's facts for a failure trace: the SQLite version and the database file.
void RegistraDadosBanco(const Database& db);
