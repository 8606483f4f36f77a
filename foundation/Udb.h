#pragma once
#include "foundation/UDbEngine.h"

#include <string>

// The program's database module: it holds the connection "DB", which every query naming "db" uses.
class TDataModule1 {
  public:
    // The module created last is the program's (DataModule).
    TDataModule1();
    ~TDataModule1();
    TDataModule1(const TDataModule1&) = delete;
    TDataModule1& operator=(const TDataModule1&) = delete;

    Database DB{"DB"};
};

// The program's database module, created when the program has none yet.
TDataModule1& DataModule();

// Applies [DB] ConfDb to DB, makes privateDir SQLite's folder for temporary files and opens the database.
// A database folder that does not exist refuses the start; a folder without the database file is a new
// station, whose file is created with every table. False when the database cannot be used.
bool OpenDatabase(const std::string& privateDir, bool interactive);

// "V." + VersaoPrograma + " - Estação: " + [WorkStation] Id: the first line of the upkeep's failure messages.
std::string PrefixoVersao();
// A failure of the database upkeep: traced (forced) and, when interactive, shown to the operator.
void AvisaFalha(const std::string& texto, bool interactive);
// The engine's facts for a failure trace: the SQLite version and the database file.
void RegistraDadosBanco();
