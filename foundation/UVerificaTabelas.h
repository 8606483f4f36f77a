#pragma once
#include "foundation/UResultado.h"

#include <string>
#include <vector>

class Database;

// Verification and repair of the station's tables at start-up.

// The tables verified, in order (StatusUpdate is not among them).
inline const std::vector<std::string> SystemTableList = {"CaptureProcs.db",
                                                         "CaptureProcsImages.db",
                                                         "CaptureProcsIndexValues.db",
                                                         "CaptureProcsChecks.db",
                                                         "CaptureProcsFiles.db",
                                                         "DocDef.db",
                                                         "IndexDef.db",
                                                         "Listas.db",
                                                         "Lotes.db",
                                                         "ProcCheckItens.db",
                                                         "ProcDef.db",
                                                         "ProcDocDef.db",
                                                         "ProcIndexDef.db",
                                                         "Protocolos.db",
                                                         "Sources.db",
                                                         "SourcesProcsTypes.db",
                                                         "TypeDef.db",
                                                         "users.db"};

// Success when every listed table is sound or was rebuilt; a failure with the operator's text (the start is
// refused) when one could not be verified or rebuilt. The outcome of every table goes to the trace, forced.
rResultado VerifyTables(Database& db);

// Rebuilds the table of tablePath (the database folder + a list entry such as "CaptureProcs.db"): first a
// copy of the whole database, damaged pages included, into tablePath + "-BACKUP.DB" (or "-BACKUP-2.DB" and
// so on when that file exists), then the table replaced by the rows that can still be read. 0 on success,
// otherwise the engine's result code. backupFile receives the backup's path when one was written.
int RebuildTable(Database& db, const std::string& tablePath, std::string* backupFile = nullptr);
