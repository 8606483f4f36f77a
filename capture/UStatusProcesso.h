#pragma once
// The life of a process on the station: the Status of its CaptureProcs row, the one writer of a status change,
// the counts of the exit warning and the deletion of a process. No SQL elsewhere names a status number.
#include "foundation/UDbEngine.h"

struct TEstacao;

#include <cstdint>
#include <string>

enum class EStatusProcesso : int {
    AguardandoLote = 1,      // concluded, awaiting batch creation
    AguardandoEnvio = 2,     // batch created, package awaiting upload
    NaFila = 3,              // package uploaded and batch queued, awaiting import
    Importado = 4,           // imported by the server (final)
    AguardandoFila = 5,      // package uploaded, the queueing call failed; retried
    NaoUsado = 6,            // never set
    AguardandoPermissao = 7, // imported, awaiting the server's permission to issue a receipt
    Cancelado = 8,           // cancelled, by the server or by the station for an invalid row (final)
};

constexpr int Numero(EStatusProcesso status) {
    return static_cast<int>(status);
}

// From this status on the server has the process; below it a process still awaits transmission and may be
// edited or deleted.
inline constexpr EStatusProcesso StatusEnviado = EStatusProcesso::NaFila;

// Sending attempts of one process (CaptureProcs.ErrorCount): from the limit on the export run gives up; one
// more attempt sets the count one below it.
inline constexpr int LimiteTentativasEnvio = 269;
inline constexpr int TentativasReenvio = LimiteTentativasEnvio - 1;

// A status change with its ErrorDesc text and what it adds to ErrorCount.
struct rMudancaStatus {
    EStatusProcesso Status;
    const char* Texto;
    int IncErro = 0;
};

// The changes whose text is fixed.
inline constexpr rMudancaStatus StatusEnvioDados{EStatusProcesso::AguardandoLote, "Envio Dados", 0};
inline constexpr rMudancaStatus StatusEnvioImagens{EStatusProcesso::AguardandoEnvio, "Envio Imagens", 0};
inline constexpr rMudancaStatus StatusImportado{EStatusProcesso::Importado, "Importado", 0};
inline constexpr rMudancaStatus StatusZipNaoEncontrado{EStatusProcesso::AguardandoEnvio, "Arquivo zip não encontrado",
                                                       1};
inline constexpr rMudancaStatus StatusFalhaEnvio{EStatusProcesso::NaFila, "Falha no envio do arquivo", 0};
inline constexpr rMudancaStatus StatusNaFila{EStatusProcesso::NaFila, "Na Fila", 0};
inline constexpr rMudancaStatus StatusErroQueueBatch{EStatusProcesso::AguardandoEnvio, "Erro: no QueueBatch ", 1};
inline constexpr rMudancaStatus StatusAguardandoFila{EStatusProcesso::AguardandoFila,
                                                     "Dados Enviados - Aguardando Fila", 0};
inline constexpr rMudancaStatus StatusReenvioImagens{EStatusProcesso::AguardandoEnvio, "Envio de Imagens", 0};
inline constexpr rMudancaStatus StatusAguardandoPermissao{EStatusProcesso::AguardandoPermissao,
                                                          "Importado - Aguardando Permissão de Protocolo", 0};
inline constexpr rMudancaStatus StatusEmitirProtocolo{EStatusProcesso::Importado, "Importado - Emitir Protocolo", 0};
inline constexpr rMudancaStatus StatusCanceladoRemotamente{EStatusProcesso::Cancelado, "Cancelado Remotamente", 0};

// Where the export run and its clean-ups read the time: the station's local clock, a fixed moment in a test.
class TRelogio {
  public:
    virtual ~TRelogio() = default;
    virtual DbDateTime Agora() const = 0;
};

// The station's: LocalNow.
class RelogioLocal final : public TRelogio {
  public:
    DbDateTime Agora() const override;
};

// The status change of a process: Status, ErrorDesc (its first 50 characters, line breaks written " | "), ErrorCount +
// incErro and the moment agora (DataUEnvio, HoraUEnvio). Throws DbError; callers that must write more in the same
// transaction use this one inside their Transaction.
void GravaStatusProcesso(Database& db, EStatusProcesso Status, int CaptureProcId, const std::string& texto, int incErro,
                         DbDateTime agora);
// The same, never throwing: a failure is traced (forced) and the row keeps its old values. False then.
bool AtualizaStatusProcesso(Database& db, EStatusProcesso Status, int CaptureProcId, const std::string& texto,
                            int incErro, DbDateTime agora);
bool AtualizaStatusProcesso(Database& db, const rMudancaStatus& mudanca, int CaptureProcId, DbDateTime agora);

// The batch number of a process; 0 also sends the process back to batch creation (Status 1). Throws DbError.
void GravaLoteProcesso(Database& db, int CaptureProcId, std::int64_t LoteId);

// One more sending attempt: ErrorCount one below the limit and the status text "Aguardando Envio"; the status
// itself stays. False (traced) when the row could not be written.
bool ReenviaProcesso(Database& db, int CaptureProcId);

// The receipt number of a process that has none yet (inside the caller's transaction). Throws DbError.
void MarcaProtocoloProcesso(Database& db, int CaptureProcId, std::int32_t ProtocoloId);

// The condition on CaptureProcs (with ProcDef joined) under which a process of a class that issues receipts is
// due one: imported, or, unless naImportacao, past batch creation when its class asks no confirmation of the
// import. LigaStatusProtocolo binds its parameters.
const char* CondicaoStatusProtocolo(bool naImportacao);
void LigaStatusProtocolo(Query& q, bool naImportacao);

// Status 8 for the rows whose ProcId or CaptureProcId is not positive. A failure is traced (forced).
void CancelInvalidProcesses(Database& db);

// Processes that have not reached the server or still wait for a receipt (the exit warning). Each count
// answers 0 when its query fails, so a broken database never blocks the exit.
int ContaAguardandoDados(Database& db);
int ContaAguardandoImagens(Database& db);
int ContaAguardandoImportacao(Database& db);
int ContaAguardandoProtocolo(Database& db);

// Deletes the process's rows of the five process tables (inside the caller's transaction). Throws DbError.
void ApagaRegistros(Database& db, int CaptureProcId);
// Removes the process's rows of the five process tables in one transaction, then its package. A failure is
// traced and the package kept. Used by the conclusion, the status window and the clean-ups.
bool ApagaProcesso(const TEstacao& estacao, Database& db, int CaptureProcId);
