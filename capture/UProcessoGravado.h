#pragma once
#include <string>
#include <vector>

#include "capture/UTipos.h"
#include "foundation/UResultado.h"

class Database;
struct TEstacao;
struct TProcessoCaptura;

// A stored process taken back while it still awaits transmission: loaded for editing in a capture window, or
// deleted. Window-free: the status window asks, these routines answer with a result and a message.

// The entry of classes with that ProcId, copied into classe; false (classe untouched) when there is none.
bool PegaClasse(const std::vector<rClasse>& classes, int ProcId, rClasse& classe);
// Position of the first entry with that ProcId; -1 when none.
int PosicaoClasse(const std::vector<rClasse>& classes, int ProcId);

// The check answers of a stored process, in stored order. Errors reach the caller.
aChecks CarregaChecksProcessoGravado(Database& db, int CaptureProcId);
// The documents of a stored process in DocType, DocId, PageNum order, one document per (DocType, DocId) pair;
// the name comes from the document definition (its active row before others; "" when none), so a definition the
// server no longer sends still names the documents stored under it. Errors reach the caller.
aDocs CarregaDocsProcessoGravado(Database& db, int CaptureProcId);

// A stored process read into processo: number, class (from classes, empty when not among them), saved index
// values (IndicesGravados, recovered from the package when the rows are lost), check answers and documents.
// A failure with the reason as its message when the row is gone or cannot be read; processo is then untouched.
rResultado CarregaProcessoGravado(const TEstacao& estacao, Database& db, int CaptureProcId,
                                  const std::vector<rClasse>& classes, rProcesso& processo);

// Writes into destino (ending in "/") every file the documents name, taken from the package of the process or
// from its inner archive of attached files. Names that are not bare are refused. A failure with the reason as
// its message (the package is missing, a file is not in it, the package cannot be read); files already written
// are removed.
rResultado ExtraiPaginasProcesso(const TEstacao& estacao, int CaptureProcId, const aDocs& documentos,
                                 const std::string& destino);

// The capture flags of the session's loaded process: scanned pages, attached files, and the photo (the page marked
// IsFoto).
void RestauraEstadoCaptura(TProcessoCaptura& processo);

// Outcome of deleting an awaiting process.
enum class EApagaProcesso { Apagado, NaoEncontrado, JaEnviado, EmUso, Falhou };
// The stored process as it stands now: Apagado when it still awaits transmission and no conclusion of it runs
// (it may go or be stored again), otherwise why not. Errors reach the caller.
EApagaProcesso SituacaoProcessoAguardando(const TEstacao& estacao, Database& db, int CaptureProcId);
// Deletes the process unless, checked inside the deletion's transaction, it is gone, the server already has it,
// another running program holds it open, or a conclusion of it is running now. Deletion failures are traced.
EApagaProcesso ApagaProcessoAguardando(const TEstacao& estacao, Database& db, int CaptureProcId);
// The operator's message for a result other than Apagado.
std::string MensagemApagaProcesso(EApagaProcesso resultado, int CaptureProcId);
