#pragma once
#include "capture/UStatusProcesso.h"
#include "serverlink/UEnvioFtp.h"
#include "serverlink/UEnvioWS.h"
#include "serverlink/URodadaExportacao.h"

#include <cstdint>
#include <string>
#include <vector>

struct rFonteCaptura;

// Connection test against the capture service on the station's way (config): success exactly when the server
// echoes "Teste". A failure (Servidor) tells the step reached and, after a CR, the error; Detalhe holds the lower
// layer's words or the reply that was not the echo. Never throws.
rResultado TestaConexao(const rFonteCaptura& config);

// ---- Batch transmission: batch creation, package upload (UEnvioWS, UEnvioFtp), queueing and status follow-up. ----
// Status changes go through AtualizaStatusProcesso (UStatusProcesso); a batch number is stored with its status in one
// transaction and kept whole (64 bits). Every pass works for one export run (rRodadaExportacao): its station,
// database, clock and user, and what the run learnt of the server.

class ZRWSCaptureSoap;

// Status-1 pass: creates the batch of at most maximo concluded processes (OnSave 0 or null, not claimed by
// another export run), oldest first, after giving back the claims of runs that ended without recording them
// (UReservaProcesso). False when the pass could not do its work: a database another program keeps locked (which
// ends the pass), no export slot, or a failure of the pass itself (each traced, forced).
bool CriaBatchs(rRodadaExportacao& rodada, int maximo);
// The batch of one process, for the run's slot vaga. The process is claimed in a short transaction first (not
// claimed: nothing to do), the server is asked with no transaction open, and its answer is recorded in a second
// short transaction while the claim stands: Status 2 "Envio Imagens" (or 4 "Importado" for a class without
// images) with the LoteId; a refusal (a number below 1, or one that another process holds) leaves Status 1 with
// its text; values that cannot go into the index text leave Status 1 with the reason, the server not asked.
// False, the server not asked, when another program keeps the database locked (traced, forced). Never throws.
bool CriaBatch(rRodadaExportacao& rodada, ZRWSCaptureSoap& servico, int CaptureProcId, int ProcId, int vaga);
// NewBatchAndObject; the whole 64-bit batch number, or the refusal code (below 1). Throws.
std::int64_t ExecutaNewBatchAndObject(ZRWSCaptureSoap& servico, const std::string& usuario, const std::string& senha,
                                      const std::string& indices, int ProcId, std::int64_t estacao);
// True unless the class (its active row before others) says Digitaliza other than 1; a null or a missing class
// sends images.
bool ClasseDigitaliza(Database& db, int ProcId);

// ---- Image pass, queueing, status follow-up, receipt permission ----

// The passes below answer false when the pass could not do its work (a failure of the pass itself, not the
// server's refusal of one process); the export run then ends non-zero.

// Status-2 pass: uploads each package and queues its batch; after each package creates up to 5 new batches.
// Each package is held while it is sent (UReservaProcesso) and its row read again first: a package another run
// sends, or a process that changed, is left alone; processes that share their batch number all go back to batch
// creation. With enviaImagens false every process with its package becomes 4 "Importado" without any upload
// (traced, forced).
bool EnviaImagensLotes(rRodadaExportacao& rodada, bool enviaImagens);
// QueueBatch with the run's user: the reply in retorno, or a failure (Servidor) with the call's error as its text.
rResultado ExecutaQueueBatch(rRodadaExportacao& rodada, std::int64_t lote, std::string& retorno);
// "OK": queue mark and 3 "Na Fila"; "BK": queue mark and 4 "Importado"; else 2 "Erro: no QueueBatch " + 1 error.
void TrataRetornoQueueBatch(rRodadaExportacao& rodada, int CaptureProcId, std::int64_t lote,
                            const std::string& retorno);
// The queue mark (package folder) + CaptureProcId + ".inc" holding the batch number.
void GravaArquivoInc(const TEstacao& estacao, std::int64_t lote, int CaptureProcId);
// Status-5 pass: queues again the batches whose queueing call failed.
bool ReenfileiraLotes(rRodadaExportacao& rodada);
// Status-3 pass: asks the server for the status of every queued batch, NumCheckStatus batches per call.
bool VerificaStatusLotes(rRodadaExportacao& rodada);
// The one process holding the batch; false for batch 0 (every process without a batch), when no process or
// several hold it, or when the query failed.
bool PegaCaptureProcIdDoLote(Database& db, std::int64_t lote, int& CaptureProcId);
// The process a reply item of the operation is about: only a batch the call asked about, held by exactly one
// process. Any other item is traced (forced) and ignored.
bool ProcessoDaResposta(Database& db, const std::string& operacao, const std::vector<std::int64_t>& consultados,
                        std::int64_t lote, int& CaptureProcId);
// Applies one server status to the process (see the status table of the transmission).
void TrataStatusLote(rRodadaExportacao& rodada, const std::string& status, int CaptureProcId);
// 1 when the process's class needs a receipt permission, 0 when not, -1 without a class row; a failed query
// is traced and taken as 1.
int PegaConfirmaProtocolo(Database& db, int CaptureProcId);
// Receipt permission pass over the processes in Status 7 or 8, 101 batches per call.
bool VerificaConfirmacaoProtocolos(rRodadaExportacao& rodada);
// GetIndexByBatchArray for the batches; "1" gives 4 "Importado - Emitir Protocolo", "2" 8 "Cancelado Remotamente".
bool VerificaPermissaoProtocolo(rRodadaExportacao& rodada, const std::vector<std::string>& codigos,
                                const std::vector<std::int64_t>& lotes);
