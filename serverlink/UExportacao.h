#pragma once
#include "foundation/UDbDatas.h"

#include <string>
#include <vector>

// The export run: the unattended work of the program started as "Muldrane". One run at a time: the start
// routine holds the export marker ("Exportação de Processos") of the instance bus for the whole run.

// Runs once, in order: trace rotation, stored user, connection test, the four clean-ups, receipt permission,
// status poll, batch creation (up to 100), re-queue, image upload, receipt permission again. Shows no dialog:
// every operator text of the run goes to the trace, forced, and a question to retry a deletion is answered
// "Cancelar". argumentos are the program's arguments after its name (the first one may name the station
// file). Returns 0 when the run did its work; otherwise 1, with the reason on standard error and in the trace
// (forced): a rotation failure, no stored user, no connection, a failed clean-up (which ends the run before any
// transmission pass), a pass that could not do its work, a server that stopped answering.
int ExecutaExportacao(const std::vector<std::string>& argumentos);
// The same with the arguments of the running core application (none without one).
int ExecutaExportacao();

// Renames the trace file above 1000000 bytes to "trace yyyy-mm-dd.log" (the date hoje) in its folder, never
// replacing a file of that name. false only when the rotation raised.
bool RotacionaTrace(const std::string& arquivoTrace, DbDate hoje);
// The trace file "trace.log" in the folder of the running program's executable, dated today.
bool RotacionaTrace();
