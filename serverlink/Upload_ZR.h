#pragma once
#include "capture/UStatusProcesso.h"
#include "serverlink/UEnvioFtp.h"

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

// Connection test against the capture service: success exactly when the server echoes "Teste". A failure
// (Servidor) tells the step reached and, after a CR, the error; Detalhe holds the lower layer's words or the
// reply that was not the echo. Never throws.
rResultado TestaConexao();

// ---- Batch transmission: batch creation, package upload, queueing and status follow-up. ----
// Status changes go through AtualizaStatusProcesso (UStatusProcesso); a batch number is stored with its status in one
// transaction and kept whole (64 bits).

class ZRWSCaptureSoap;

// Set when a call of this run could not reach a server (connection refused, time-out, connection dropped):
// the passes then leave their remaining rows, all still retryable, for the next run instead of waiting on
// each. The export run clears it when it starts, with the batch numbers the server repeated in the last run.
bool ServidorInacessivel();
void ReiniciaServidorInacessivel();
// Notes a failure of a call; only connection failures set ServidorInacessivel (traced once, forced).
void AnotaFalhaServidor(const std::exception& falha);

// Status-1 pass: creates the batch of at most maximo concluded processes (OnSave 0 or null, not claimed by
// another export run), oldest first, after giving back the claims of runs that ended without recording them
// (UReservaProcesso). False when the pass could not do its work: a database another program keeps locked (which
// ends the pass), no export slot, or a failure of the pass itself (each traced, forced).
bool CriaBatchs(const std::string& usuario, const std::string& senha, int maximo, Database& db,
                const TRelogio& relogio);
// The batch of one process, for the run's slot vaga. The process is claimed in a short transaction first (not
// claimed: nothing to do), the server is asked with no transaction open, and its answer is recorded in a second
// short transaction while the claim stands: Status 2 "Envio Imagens" (or 4 "Importado" for a class without
// images) with the LoteId; a refusal (a number below 1, or one that another process holds) leaves Status 1 with
// its text; values that cannot go into the index text leave Status 1 with the reason, the server not asked.
// False, the server not asked, when another program keeps the database locked (traced, forced). Never throws.
bool CriaBatch(ZRWSCaptureSoap& servico, const std::string& usuario, const std::string& senha, int CaptureProcId,
               int ProcId, int vaga, Database& db, const TRelogio& relogio);
// NewBatchAndObject; the whole 64-bit batch number, or the refusal code (below 1). Throws.
std::int64_t ExecutaNewBatchAndObject(ZRWSCaptureSoap& servico, const std::string& usuario, const std::string& senha,
                                      const std::string& indices, int ProcId, std::int64_t estacao);
// True unless the class (its active row before others) says Digitaliza other than 1; a null or a missing class
// sends images.
bool ClasseDigitaliza(int ProcId);

// ---- Package upload ----

// [Geral] Diretorio + "Temp/", or DirZip when that folder does not exist.
std::string PastaPartes();
// [Geral] TamanhoEnvioArquivo KiB in bytes, raised to 10 KiB in the configuration record when below.
std::int64_t TamanhoParteEnvio();
// Sends the package in parts through the upload service (one connection for every part and the Merge) under
// the name lote + ".zip". Success when every part was accepted and Merge was called; a failure tells the step
// under way (Arquivo for a missing or unreadable package, Servidor for the service) with the reason in Detalhe.
// Never throws.
rResultado EnviaArquivoWS(const std::string& arquivo, const std::string& lote);
// Cuts origem into nomeBase + "._1", "._2", ...: every part tamanhoParte bytes but the last (an empty source
// gives one empty part). Existing parts of those names are replaced. Throws.
std::vector<std::string> DivideArquivo(const std::string& origem, const std::string& nomeBase,
                                       std::int64_t tamanhoParte);
// The file's bytes. Throws std::runtime_error.
std::string LeArquivoBytes(const std::string& caminho);
// Deletes every file of the folder (never of the package folder DirZip). A file that resists is traced.
void LimpaDiretorioTemp(const std::string& pasta);

// ---- Image pass, queueing, status follow-up, receipt permission ----

// The passes below answer false when the pass could not do its work (a failure of the pass itself, not the
// server's refusal of one process); the export run then ends non-zero.

// Status-2 pass: uploads each package and queues its batch; after each package creates up to 5 new batches.
// Each package is held while it is sent (UReservaProcesso) and its row read again first: a package another run
// sends, or a process that changed, is left alone; processes that share their batch number all go back to batch
// creation. With enviaImagens false every process with its package becomes 4 "Importado" without any upload
// (traced, forced).
bool EnviaImagensLotes(const std::string& usuario, const std::string& senha, bool enviaImagens, Database& db,
                       const TRelogio& relogio);
// QueueBatch with the session's user: the reply in retorno, or a failure (Servidor) with the call's error as
// its text.
rResultado ExecutaQueueBatch(std::int64_t lote, std::string& retorno);
// "OK": queue mark and 3 "Na Fila"; "BK": queue mark and 4 "Importado"; else 2 "Erro: no QueueBatch " + 1 error.
void TrataRetornoQueueBatch(int CaptureProcId, std::int64_t lote, const std::string& retorno, Database& db,
                            const TRelogio& relogio);
// The queue mark DirZip + CaptureProcId + ".inc" holding the batch number.
void GravaArquivoInc(std::int64_t lote, int CaptureProcId);
// Status-5 pass: queues again the batches whose queueing call failed.
bool ReenfileiraLotes(Database& db, const TRelogio& relogio);
// Status-3 pass: asks the server for the status of every queued batch, NumCheckStatus batches per call.
bool VerificaStatusLotes(const std::string& usuario, const std::string& senha, Database& db, const TRelogio& relogio);
// The one process holding the batch; false for batch 0 (every process without a batch), when no process or
// several hold it, or when the query failed.
bool PegaCaptureProcIdDoLote(std::int64_t lote, int& CaptureProcId);
// The process a reply item of the operation is about: only a batch the call asked about, held by exactly one
// process. Any other item is traced (forced) and ignored.
bool ProcessoDaResposta(const std::string& operacao, const std::vector<std::int64_t>& consultados, std::int64_t lote,
                        int& CaptureProcId);
// Applies one server status to the process (see the status table of the transmission).
void TrataStatusLote(const std::string& status, int CaptureProcId, Database& db, const TRelogio& relogio);
// 1 when the process's class needs a receipt permission, 0 when not, -1 without a class row; a failed query
// is traced and taken as 1.
int PegaConfirmaProtocolo(int CaptureProcId);
// Receipt permission pass over the processes in Status 7 or 8, 101 batches per call.
bool VerificaConfirmacaoProtocolos(Database& db, const TRelogio& relogio);
// GetIndexByBatchArray for the batches; "1" gives 4 "Importado - Emitir Protocolo", "2" 8 "Cancelado Remotamente".
bool VerificaPermissaoProtocolo(const std::vector<std::string>& codigos, const std::vector<std::int64_t>& lotes,
                                Database& db, const TRelogio& relogio);
