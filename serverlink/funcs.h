#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "foundation/UDbEngine.h"
#include "foundation/UUtils.h"

// General routines of the transmission: the process status writer, the batch refusal texts and the batch's
// index text.

// The moment the transmission stamps and measures ages with: the local clock, or the one a test set.
DbDateTime Agora();
// nullptr restores the local clock.
void DefineRelogio(std::function<DbDateTime()> relogio);

// The status change of a process: Status, ErrorDesc (its first 50 characters), ErrorCount + incErro and the
// moment (DataUEnvio, HoraUEnvio). Throws DbError; callers that must write more in the same transaction
// use this one inside their Transaction.
void GravaStatusProcesso(int Status, int CaptureProcId, const std::string& texto, int incErro);
// The same, never throwing: a failure is traced (forced) and the row keeps its old values. False then.
bool AtualizaStatusProcesso(int Status, int CaptureProcId, const std::string& texto, int incErro);

// The text of a batch refusal of NewBatchAndObject (codes -1 to -10, any other "Erro Indefinido").
std::string MensagemErroLote(std::int64_t codigo, int ProcId, int CaptureProcId, const std::string& operacao,
                             const std::string& usuario);

// The batch's index text: the package header line of the process's saved index values (restored from its
// package when the table holds none), its capture user and moment.
void MontaIndicesLote(int ProcId, int CaptureProcId, std::string& indices);
// The capture user (unchanged when null) and "yyyy-mm-dd hh:nn:ss" (today / now for a null part) of the
// process. False only when the query failed.
bool PegaDadosCaptura(int CaptureProcId, std::string& usuario, std::string& dataHora);
