#pragma once
#include "foundation/UDbDatas.h"

#include <string>

struct TEstacao;

// The export run: the unattended work of the program started as "Muldrane". One run at a time: the start
// routine holds the export marker ("Exportação de Processos") of the instance bus for the whole run.

// Runs once for the station the program started with, in order: trace rotation, stored user (which becomes the
// session's), connection test, the four clean-ups, receipt permission, status poll, batch creation (up to 100),
// re-queue, image upload, receipt permission again. Shows no dialog and asks nothing: the run's context has
// nobody to show a box (a file that resists deletion is kept, traced). Returns 0 when the run did its work;
// otherwise 1, with the reason on standard error and in the trace (forced): a rotation failure, no stored user,
// no connection, a failed clean-up (which ends the run before any transmission pass), a pass that could not do
// its work, a server that stopped answering.
int ExecutaExportacao(TEstacao& estacao);

// Renames the trace file above 1000000 bytes to "trace yyyy-mm-dd.log" (the date hoje) in its folder, never
// replacing a file of that name. false only when the rotation raised.
bool RotacionaTrace(const std::string& arquivoTrace, DbDate hoje);
