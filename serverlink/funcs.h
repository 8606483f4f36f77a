#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "capture/UStatusProcesso.h"
#include "foundation/UDbEngine.h"
#include "foundation/UUtils.h"

struct TEstacao;

// General routines of the transmission: the batch refusal texts and the batch's index text. The process
// status writer is the capture core's (UStatusProcesso).

// The text of a batch refusal of NewBatchAndObject (codes -1 to -10, any other "Erro Indefinido").
std::string MensagemErroLote(const TEstacao& estacao, std::int64_t codigo, int ProcId, int CaptureProcId,
                             const std::string& operacao, const std::string& usuario);

// The batch's index text: the package header line of the process's saved index values (restored from its
// package when the table holds none), its capture user and moment.
void MontaIndicesLote(const TEstacao& estacao, Database& db, int ProcId, int CaptureProcId, std::string& indices,
                      DbDateTime agora);
// The capture user (unchanged when null) and "yyyy-mm-dd hh:nn:ss" (the date / time of agora for a null
// part) of the process. False only when the query failed.
bool PegaDadosCaptura(Database& db, int CaptureProcId, std::string& usuario, std::string& dataHora, DbDateTime agora);
