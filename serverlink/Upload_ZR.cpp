/*
 * Takes captured processes to the capture web service in stages that share one rRodadaExportacao
 * (database, station, credentials, clock, the batch numbers seen twice in the run and the
 * ServidorInacessivel flag). CriaBatchs asks the server for a batch number for each process in
 * AguardandoLote and records it under a claimed slot. EnviaImagensLotes uploads each zip package
 * under its batch and queues the batch. ReenfileiraLotes retries failed queueing,
 * VerificaStatusLotes follows queued batches, and VerificaConfirmacaoProtocolos follows processes
 * awaiting permission. Every stage returns true at once when ServidorInacessivel is already set.
 */
#include "serverlink/Upload_ZR.h"

#include "capture/UStatusProcesso.h"
#include "foundation/UArquivos.h"
#include "foundation/UEstacao.h"
#include "foundation/UTrace.h"
#include "serverlink/UEnvioWS.h"
#include "serverlink/UReservaProcesso.h"
#include "serverlink/funcs.h"
#include "serverlink/zrwscapture.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <utility>

rResultado TestaConexao(const rFonteCaptura& config) {
    // The step reached so far, so a failure reports where it stopped: a throw while building the
    // client gives "Carregando Definição de WebService\rFalha ao comunicar com o servidor - Erro:
    // ...".
    std::string passo;
    try {
        passo = "Criando Instância de Comunicação";
        SoapEndpoint endereco = StationEndpoint(config.URL, config);
        passo = "Carregando Definição de WebService";
        ZRWSCaptureSoap servico(std::move(endereco), false);
        passo = "Executando Conexão";
        const std::string eco = servico.ConnectivityTest("Teste");
        // Success only when the server echoes the exact text sent; any other echo is a Servidor
        // failure that carries the echo as its detail.
        if (eco == "Teste")
            return Sucesso();
        return Falha(ECodigoResultado::Servidor, passo, "resposta: \"" + eco + "\"");
    } catch (const std::exception& e) {
        return Falha(ECodigoResultado::Servidor, passo + "\r" + "Falha ao comunicar com o servidor - Erro: " + e.what(),
                     e.what());
    }
}

namespace {

namespace fs = std::filesystem;

std::string Decimal(std::int64_t numero) {
    return std::to_string(numero);
}

bool ExisteArquivo(const std::string& caminho) {
    std::error_code erro;
    // The error_code overload makes a missing or unreadable path give false instead of throwing; a
    // directory is false too.
    return fs::is_regular_file(caminho, erro);
}

} // namespace

// ---- Batch creation ----

namespace {

bool BancoTravado(const std::exception& e) {
    // True only for a DbError that reports Busy; any other exception, including other DbErrors, is
    // not treated as a locked database.
    const auto* erro = dynamic_cast<const DbError*>(&e);
    return erro && erro->Busy();
}

void AvisaBancoTravado(const std::exception& e) {
    Trace("Banco de dados travado por outro programa - criação de lotes adiada para a próxima exportação - Erro: " +
              std::string(e.what()),
          true);
}

// The other process that holds the batch number, 0 when none does.
int DonoDoLote(Database& db, std::int64_t lote, int CaptureProcId) {
    Query q(db);
    // The caller's own row is excluded, so only a different process counts as the holder; when
    // several hold it, the first row read is returned.
    q.Add("select CaptureProcId from CaptureProcs where LoteId = :LoteId and CaptureProcId <> :CaptureProcId");
    q.Bind("LoteId", lote);
    q.Bind("CaptureProcId", CaptureProcId);
    q.Open();
    return q.Next() ? q.Int("CaptureProcId") : 0;
}

int StatusAtual(Database& db, int CaptureProcId) {
    Query q(db);
    q.Add("select Status from CaptureProcs where CaptureProcId = :CaptureProcId");
    q.Bind("CaptureProcId", CaptureProcId);
    q.Open();
    // A process with no row reads as status 0.
    return q.Next() ? q.Int("Status") : 0;
}

// The process goes back to batch creation with the text (inside the caller's transaction).
void VoltaACriacaoDeLote(Database& db, int CaptureProcId, const std::string& texto, DbDateTime agora) {
    // LoteId 0 together with AguardandoLote is exactly what CriaBatchs selects, so the process is
    // asked for again on the next pass.
    GravaLoteProcesso(db, CaptureProcId, 0);
    GravaStatusProcesso(db, EStatusProcesso::AguardandoLote, CaptureProcId, texto, 0, agora);
}

// The server gave a batch number that another process holds. The index text it keeps under that number may now
// be either process's, so the holder, while its package has not gone out, gets a new batch too.
void TrataLoteRepetido(Database& db, int dono, std::int64_t lote, int CaptureProcId, DbDateTime agora) {
    const std::string outro =
        " - o servidor deu o mesmo lote " + Decimal(lote) + " ao processo " + std::to_string(CaptureProcId);
    // Only a holder still in AguardandoEnvio can be sent back; once its package has gone out, the
    // clash is only traced.
    if (StatusAtual(db, dono) != Numero(EStatusProcesso::AguardandoEnvio)) {
        Trace("Processo " + std::to_string(dono) + " já enviado sob o lote " + Decimal(lote) + outro, true);
        return;
    }
    VoltaACriacaoDeLote(db, dono, "Lote " + Decimal(lote) + " repetido pelo servidor: novo lote", agora);
    Trace("Processo " + std::to_string(dono) + " volta à criação de lotes" + outro, true);
}

// Why the batch number is refused: the server's refusal code (below 1), or a number another process holds (dono)
// or that the server gave twice in this run.
std::string TextoRecusaLote(const TEstacao& estacao, std::int64_t lote, int dono, int ProcId, int CaptureProcId) {
    // A number below 1 is the server's refusal code, whose text MensagemErroLote builds.
    if (lote < 1)
        return MensagemErroLote(estacao, lote, ProcId, CaptureProcId, "NBAObj", estacao.SessionUserName);
    if (dono != 0)
        return "Lote " + Decimal(lote) + " repetido: já é do processo " + std::to_string(dono);
    return "Lote " + Decimal(lote) + " repetido pelo servidor";
}

// Records the server's answer for the claimed process in one transaction: the batch number with its status, or
// the refusal (a number below 1, or one another process holds) in Status 1. Nothing is recorded when the claim
// no longer stands. Throws DbError.
void GravaRespostaLote(rRodadaExportacao& rodada, int CaptureProcId, int ProcId, int vaga, std::int64_t lote,
                       bool imagens, DbDateTime agora) {
    Database& db = rodada.Db;
    Transaction t(db);
    // Checked inside the same transaction as the writes, so a process released or taken by another
    // run meanwhile is left untouched.
    if (!ReservaMantida(db, CaptureProcId, vaga)) {
        Trace("Lote " + Decimal(lote) + " do processo " + std::to_string(CaptureProcId) +
                  " não gravado: o processo mudou enquanto o servidor respondia",
              true);
        return;
    }
    // The holder is only looked up for real numbers; a refusal code never counts as held.
    const int dono = lote < 1 ? 0 : DonoDoLote(db, lote, CaptureProcId);
    // LotesRepetidos also refuses a number that no process holds any more. Example: the server
    // gives 500 to A, then to B; B is refused, A goes back, and 500 is remembered. If C later gets
    // 500, DonoDoLote finds nobody (A and B have LoteId 0), but the set still refuses it.
    if (lote < 1 || dono != 0 || rodada.LotesRepetidos.count(lote)) {
        const std::string recusa = TextoRecusaLote(rodada.Estacao, lote, dono, ProcId, CaptureProcId);
        VoltaACriacaoDeLote(db, CaptureProcId, recusa, agora);
        if (dono != 0) {
            // Remembered before the holder is sent back, so every later answer with this number in
            // the run is refused.
            rodada.LotesRepetidos.insert(lote);
            TrataLoteRepetido(db, dono, lote, CaptureProcId, agora);
        }
        t.Commit();
        // A refusal code is traced with its own text; a repeated number gets the NBAObj prefix
        // with the process id.
        Trace(lote < 1 ? recusa : "Falha em NBAObj - CaptureProcId: " + std::to_string(CaptureProcId) + " - " + recusa,
              true);
        return;
    }
    // The batch number and the status stand or fall together: a number stored without its status would send the
    // process to the server again as a new batch.
    GravaLoteProcesso(db, CaptureProcId, lote);
    // imagens picks StatusEnvioImagens, so the package upload follows; without images the process
    // goes straight to StatusImportado.
    const rMudancaStatus& mudanca = imagens ? StatusEnvioImagens : StatusImportado;
    GravaStatusProcesso(db, mudanca.Status, CaptureProcId, mudanca.Texto, mudanca.IncErro, agora);
    t.Commit();
}

// Values the station cannot send: the process stays in Status 1 with the reason, which the status window shows.
void RecusaValores(Database& db, int CaptureProcId, int vaga, const std::string& motivo, DbDateTime agora) {
    // Traced before the claim is checked, so the reason appears in the trace even when nothing is
    // recorded.
    Trace("Falha em CriaBatch - CaptureProcId: " + std::to_string(CaptureProcId) + " Erro: " + motivo, true);
    Transaction t(db);
    if (!ReservaMantida(db, CaptureProcId, vaga))
        return;
    VoltaACriacaoDeLote(db, CaptureProcId, motivo, agora);
    t.Commit();
}

// Every process that awaits the upload of a package under the batch number: each goes back to batch creation,
// nothing goes out under a number two processes hold. Throws DbError.
void DevolveLoteRepetido(rRodadaExportacao& rodada, std::int64_t lote, DbDateTime agora) {
    Database& db = rodada.Db;
    // Inserted before the transaction opens, so the number stays refused for the rest of the run
    // even if the updates throw.
    rodada.LotesRepetidos.insert(lote);
    Transaction t(db);
    Query q(db);
    // Only processes still awaiting their upload are sent back; those already sent keep the
    // number.
    q.Add("select CaptureProcId from CaptureProcs where LoteId = :LoteId and Status = :Status");
    q.Bind("LoteId", lote);
    q.Bind("Status", Numero(EStatusProcesso::AguardandoEnvio));
    q.Open();
    while (q.Next()) {
        const int processo = q.Int("CaptureProcId");
        VoltaACriacaoDeLote(db, processo, "Lote " + Decimal(lote) + " repetido pelo servidor: novo lote", agora);
        Trace("Processo " + std::to_string(processo) + " volta à criação de lotes: o lote " + Decimal(lote) +
                  " é também de outro processo",
              true);
    }
    t.Commit();
}

// The process still awaits the upload of its package under that batch: another run may have sent it since the
// pass read its rows.
bool AguardaEnvio(Database& db, int CaptureProcId, std::int64_t lote) {
    Query q(db);
    q.Add("select count(*) as Total from CaptureProcs where CaptureProcId = :CaptureProcId and Status = :Status and "
          "LoteId = :LoteId");
    q.Bind("CaptureProcId", CaptureProcId);
    q.Bind("Status", Numero(EStatusProcesso::AguardandoEnvio));
    q.Bind("LoteId", lote);
    q.Open();
    // True only when the row still has both the awaiting status and the same batch number.
    return q.Next() && q.Int("Total") == 1;
}

} // namespace

// False stops the caller: no export slot, a locked database, or a process whose CriaBatch returned
// false. A server that becomes unreachable ends the pass with true.
bool CriaBatchs(rRodadaExportacao& rodada, int maximo) {
    Database& db = rodada.Db;
    if (rodada.ServidorInacessivel)
        return true;
    try {
        int vaga = 0;
        // The slot obtained here is what every claim and release of this pass is made under.
        if (const rResultado r = VagaExportacao(db, vaga); !r.Ok()) {
            Trace("Criação de lotes adiada: " + r.Mensagem, true);
            return false;
        }
        LiberaReservasAbandonadas(db, vaga);
        // One client, built once, serves every process of the pass.
        ZRWSCaptureSoap servico = GetZRWSCaptureSoap(rodada.Estacao.Config, true);
        // Rows with a non-zero OnSave are left out along with those that already have a batch.
        const std::string aguardando = "from CaptureProcs where Status = :Status and LoteId = 0 and (OnSave = 0 or "
                                       "OnSave is null)";
        // The count is for the trace alone; the pass reads no more rows than it may take.
        if (rodada.Estacao.Config.TraceEnabled == 1) {
            Query total(rodada.Db);
            total.Add("select count(*) as Total " + aguardando);
            total.Bind("Status", Numero(EStatusProcesso::AguardandoLote));
            total.Open();
            Trace("Processos Status 1 = " + std::to_string(total.Next() ? total.Int("Total") : 0));
        }
        Query q(db);
        q.Add("select CaptureProcId, ProcId " + aguardando + " order by CaptureProcId limit :Maximo");
        q.Bind("Status", Numero(EStatusProcesso::AguardandoLote));
        // A negative maximo becomes limit 0: no rows are read and the pass returns true.
        q.Bind("Maximo", std::max(maximo, 0));
        q.Open();
        // Checked before each row, so a server failure during one process stops the pass without
        // trying the rest.
        while (q.Next() && !rodada.ServidorInacessivel) {
            if (!CriaBatch(rodada, servico, q.Int("CaptureProcId"), q.Int("ProcId"), vaga))
                return false;
        }
        return true;
    } catch (const std::exception& e) {
        if (BancoTravado(e))
            AvisaBancoTravado(e);
        else
            Trace(std::string("Falha em CriaBatchs ") + e.what(), true);
        return false;
    }
}

// True lets the pass go on; false, which only a locked database gives, stops it. Any other failure
// is traced and the process skipped.
bool CriaBatch(rRodadaExportacao& rodada, ZRWSCaptureSoap& servico, int CaptureProcId, int ProcId, int vaga) {
    Database& db = rodada.Db;
    const TRelogio& relogio = rodada.Relogio;
    const std::string falha = "Falha em CriaBatch - CaptureProcId: " + std::to_string(CaptureProcId) + " Erro: ";
    try {
        // Claimed before the server is asked: a batch the station could not record would be left on the server,
        // and another run would ask for a second batch of the same process.
        if (!ReservaProcesso(db, CaptureProcId, vaga))
            return true;
    } catch (const std::exception& e) {
        if (BancoTravado(e)) {
            AvisaBancoTravado(e);
            return false;
        }
        Trace(falha + e.what(), true);
        return true;
    }
    try {
        std::string indices;
        try {
            // invalid_argument marks values the station cannot send and leaves the process in
            // Status 1 with the reason; any other exception falls to the outer handler.
            MontaIndicesLote(rodada.Estacao, db, ProcId, CaptureProcId, indices, relogio.Agora());
        } catch (const std::invalid_argument& e) {
            RecusaValores(db, CaptureProcId, vaga, e.what(), relogio.Agora());
            return true;
        }
        // Read before the server call, so no database access is needed between the answer and its
        // recording.
        const bool imagens = ClasseDigitaliza(db, ProcId);
        // No transaction is open while the server works: the capture window goes on storing processes.
        const std::int64_t lote = ExecutaNewBatchAndObject(servico, rodada.Usuario, rodada.Senha, indices, ProcId,
                                                           rodada.Estacao.Config.StationId);
        // A refusal code is not traced here; GravaRespostaLote records and traces it.
        if (lote >= 1)
            Trace("Executado NewBatchAndObject - " + std::to_string(CaptureProcId) + " BatchId = " + Decimal(lote));
        // A program that keeps the database a while longer is waited out: the batch exists on the server now.
        for (int tentativa = 1;; ++tentativa) {
            try {
                GravaRespostaLote(rodada, CaptureProcId, ProcId, vaga, lote, imagens, relogio.Agora());
                return true;
            } catch (const DbError& e) {
                if (!e.Busy() || tentativa == 3)
                    throw;
            }
        }
    } catch (const std::exception& e) {
        Trace(falha + e.what(), true);
        // The failure is passed to AnotaFalhaServidor and the claim is given back, so a later pass
        // can take the process again.
        AnotaFalhaServidor(rodada, e);
        DevolveReserva(db, CaptureProcId, vaga);
        // Only a locked database stops the pass; other errors skip this process alone.
        return !BancoTravado(e);
    }
}

std::int64_t ExecutaNewBatchAndObject(ZRWSCaptureSoap& servico, const std::string& usuario, const std::string& senha,
                                      const std::string& indices, int ProcId, std::int64_t estacao) {
    // The service takes the station before the class, unlike this function's arguments.
    return servico.NewBatchAndObject(usuario, senha, estacao, ProcId, indices);
}

bool ClasseDigitaliza(Database& db, int ProcId) {
    try {
        Query q(db);
        // A class the server no longer sends still decides for the processes captured under it.
        q.Add("select Digitaliza from ProcDef where ProcId = :ProcId order by Ativo desc");
        q.Bind("ProcId", ProcId);
        q.Open();
        // False only when a row has a non-null Digitaliza other than 1; no row, a null value or a
        // query error all mean images are sent. Example: Digitaliza 0 gives false, 1 gives true.
        return !(q.Next() && !q.IsNull("Digitaliza") && q.Int("Digitaliza") != 1);
    } catch (const std::exception& e) {
        Trace(std::string("Erro: ") + e.what(), true);
        return true;
    }
}

// ---- Image pass, queueing, status follow-up ----

bool EnviaImagensLotes(rRodadaExportacao& rodada, bool enviaImagens) {
    const TEstacao& estacao = rodada.Estacao;
    Database& db = rodada.Db;
    const TRelogio& relogio = rodada.Relogio;
    if (rodada.ServidorInacessivel)
        return true;
    // The step under way, which a failure's trace repeats.
    std::string passoEnvio;
    bool feito = true;
    // Uploads each package in AguardandoEnvio, then queues its batch. feito turns false when any
    // CriaBatchs pass run between uploads fails; the per-row errors do not change it.
    try {
        Query q(db);
        q.Add(" select CaptureProcId, ProcId, LoteId from CaptureProcs where Status = :Status ");
        q.Bind("Status", Numero(EStatusProcesso::AguardandoEnvio));
        q.Open();
        // With no rows the pass ends before the Temp folder is cleared or the server is contacted.
        const int total = q.RecordCount();
        if (total == 0)
            return true;
        Trace("Processos Status 2 = " + std::to_string(total));
        LimpaDiretorioTemp(estacao, estacao.Config.Diretorio + "Temp/");
        ZRWSCaptureSoap servico = GetZRWSCaptureSoap(estacao.Config, true);
        passoEnvio = "Usuario Exportação: " + rodada.Usuario;
        Trace(passoEnvio);
        try {
            const std::string resposta = servico.StationLogMessage(estacao.Config.StationId, 1, std::to_string(total));
            // A reply starting with "ER" is only traced; it does not stop the uploads.
            if (resposta.compare(0, 2, "ER") == 0)
                Trace("Erro : " + resposta, true);
        } catch (const std::exception& e) {
            // The uploads go on: the count of processes is only a notice to the server.
            Trace(std::string("StationLogMessage - Falha ao executar: ") + e.what(), true);
        }

        // With enviaImagens false, classeEnvia stays false for every row, so every package is
        // marked Importado without being sent.
        bool classeEnvia = enviaImagens;
        int ultimaClasse = 0;
        while (!rodada.ServidorInacessivel && q.Next()) {
            const std::string passo = "#0001";
            try {
                const int ProcId = q.Int("ProcId");
                // The class is looked up again only when ProcId differs from the previous row; the
                // rows are not ordered by class, so a class may be looked up more than once.
                if (ProcId != ultimaClasse && enviaImagens) {
                    classeEnvia = ClasseDigitaliza(db, ProcId);
                    ultimaClasse = ProcId;
                }
                const std::int64_t lote = q.Int64("LoteId");
                const int CaptureProcId = q.Int("CaptureProcId");
                const std::string nome = std::to_string(CaptureProcId) + ".zip";
                passoEnvio = "Upload " + nome;
                Trace(passoEnvio);
                passoEnvio = "Id do Processo:" + Decimal(lote);
                Trace(passoEnvio);
                const std::string caminho = estacao.DirZip + nome;
                // A missing package sets StatusZipNaoEncontrado and the row is skipped.
                if (!ExisteArquivo(caminho)) {
                    Trace("Não foi encontrado o arquivo " + caminho, true);
                    AtualizaStatusProcesso(db, StatusZipNaoEncontrado, CaptureProcId, relogio.Agora());
                    continue;
                }
                // Held until its status is written: no other run sends it meanwhile.
                const TPacoteReservado reserva(caminho);
                if (reserva.Ocupado()) {
                    Trace("Pacote " + caminho + " em envio por outra exportação", true);
                    continue;
                }
                // Read again after the package is held: another run may have sent it, or given its
                // batch away, since the query ran.
                if (!AguardaEnvio(db, CaptureProcId, lote))
                    continue;
                // When another process holds the same number, every process awaiting upload under
                // it, this one included, goes back to batch creation.
                if (DonoDoLote(db, lote, CaptureProcId) != 0) {
                    DevolveLoteRepetido(rodada, lote, relogio.Agora());
                    continue;
                }
                if (!classeEnvia) {
                    if (!enviaImagens) {
                        Trace("Envio de imagens desligado ([Geral] EnviarImagens): Lote " + Decimal(lote) +
                                  " - CaptureProcId " + std::to_string(CaptureProcId) +
                                  " marcado Importado sem envio do arquivo " + caminho,
                              true);
                    }
                    AtualizaStatusProcesso(db, StatusImportado, CaptureProcId, relogio.Agora());
                    continue;
                }
                // Only TipoUpload "WS" sends through the web service; any other value uploads by
                // FTP.
                const rResultado enviado = estacao.Config.TipoUpload == "WS"
                                               ? EnviaArquivoWS(rodada, caminho, Decimal(lote))
                                               : EnviaArquivoFTP(estacao, caminho, Decimal(lote));
                if (!enviado.Ok()) {
                    passoEnvio = StatusFalhaEnvio.Texto;
                    AtualizaStatusProcesso(db, StatusFalhaEnvio, CaptureProcId, relogio.Agora());
                    continue;
                }
                std::string resposta;
                // A failed queue call leaves StatusAguardandoFila and writes the .inc file, so
                // ReenfileiraLotes queues the batch later without a new upload.
                if (const rResultado fila = ExecutaQueueBatch(rodada, lote, resposta); !fila.Ok()) {
                    AtualizaStatusProcesso(db, StatusAguardandoFila, CaptureProcId, relogio.Agora());
                    GravaArquivoInc(estacao, lote, CaptureProcId);
                    Trace("Falha no QueueBatch: Lote " + Decimal(lote) + " Erro: " + fila.Mensagem, true);
                    continue;
                }
                // The server's reply decides the next status: in the queue, imported, or a queue
                // error.
                TrataRetornoQueueBatch(rodada, CaptureProcId, lote, resposta);
            } catch (const std::exception& e) {
                // passoEnvio holds the last step reached, so the trace tells how far this row got.
                Trace("Falha " + passo + " " + passoEnvio + " " + e.what(), true);
                AnotaFalhaServidor(rodada, e);
            }
            // Up to five more batches are created after each row, whether it succeeded or not; a
            // failing pass only turns the result false, and the uploads go on.
            feito = CriaBatchs(rodada, 5) && feito;
        }
        passoEnvio = "Registros = " + std::to_string(total);
        Trace(passoEnvio);
        return feito;
    } catch (const std::exception& e) {
        Trace("Falha " + passoEnvio + " " + e.what(), true);
        return false;
    }
}

// retorno is set only when the call returns; on a throw it is left as the caller gave it.
rResultado ExecutaQueueBatch(rRodadaExportacao& rodada, std::int64_t lote, std::string& retorno) {
    try {
        ZRWSCaptureSoap servico = GetZRWSCaptureSoap(rodada.Estacao.Config, true);
        retorno = servico.QueueBatch(rodada.Usuario, rodada.Senha, lote);
        return Sucesso();
    } catch (const std::exception& e) {
        AnotaFalhaServidor(rodada, e);
        return Falha(ECodigoResultado::Servidor, e.what(), e.what());
    }
}

void TrataRetornoQueueBatch(rRodadaExportacao& rodada, int CaptureProcId, std::int64_t lote,
                            const std::string& retorno) {
    Database& db = rodada.Db;
    const TRelogio& relogio = rodada.Relogio;
    // "OK" and "BK" both write the .inc file; "OK" leaves the process in the queue (StatusNaFila),
    // "BK" marks it imported. Any other reply, empty included, gives StatusErroQueueBatch without
    // a .inc file.
    if (retorno == "OK") {
        GravaArquivoInc(rodada.Estacao, lote, CaptureProcId);
        AtualizaStatusProcesso(db, StatusNaFila, CaptureProcId, relogio.Agora());
    } else if (retorno == "BK") {
        GravaArquivoInc(rodada.Estacao, lote, CaptureProcId);
        AtualizaStatusProcesso(db, StatusImportado, CaptureProcId, relogio.Agora());
    } else {
        Trace("Falha no QueueBatch: Lote " + Decimal(lote) + " Erro: " + retorno, true);
        AtualizaStatusProcesso(db, StatusErroQueueBatch, CaptureProcId, relogio.Agora());
    }
}

void GravaArquivoInc(const TEstacao& estacao, std::int64_t lote, int CaptureProcId) {
    const std::string nome = std::to_string(CaptureProcId) + ".inc";
    // Written beside the zip in DirZip, named after the process. Example: process 42 with batch
    // 9001 gives 42.inc holding "9001\r\n". A failed write is only traced.
    if (!GravaArquivoPrivado(estacao.DirZip + nome, Decimal(lote) + "\r\n"))
        Trace("Falha ao criar arquivo \"" + nome, true);
}

// Retries the queue call for every process left in AguardandoFila; a failing row is passed to
// AnotaFalhaServidor and skipped. False only when the client or the query fails.
bool ReenfileiraLotes(rRodadaExportacao& rodada) {
    if (rodada.ServidorInacessivel)
        return true;
    try {
        ZRWSCaptureSoap servico = GetZRWSCaptureSoap(rodada.Estacao.Config, true);
        Query q(rodada.Db);
        q.Add("select CaptureProcId, LoteId from CaptureProcs where Status = :Status ");
        q.Bind("Status", Numero(EStatusProcesso::AguardandoFila));
        q.Open();
        while (!rodada.ServidorInacessivel && q.Next()) {
            try {
                const std::int64_t lote = q.Int64("LoteId");
                const std::string resposta = servico.QueueBatch(rodada.Usuario, rodada.Senha, lote);
                TrataRetornoQueueBatch(rodada, q.Int("CaptureProcId"), lote, resposta);
            } catch (const std::exception& e) {
                AnotaFalhaServidor(rodada, e);
            }
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Asks the server for the state of queued batches in groups of NumCheckStatus; a value of 0 or
// less sends them all in one call. Example: seven rows with NumCheckStatus 3 give calls with 3, 3
// and 1 numbers.
bool VerificaStatusLotes(rRodadaExportacao& rodada) {
    const rFonteCaptura& config = rodada.Estacao.Config;
    if (rodada.ServidorInacessivel)
        return true;
    try {
        Query q(rodada.Db);
        q.Add("select LoteId from CaptureProcs where Status = :Status and LoteId > 0 order by CaptureProcId");
        q.Bind("Status", Numero(EStatusProcesso::NaFila));
        q.Open();
        Trace("Processos Status 3 = " + std::to_string(q.RecordCount()));
        ZRWSCaptureSoap servico = GetZRWSCaptureSoap(config, true);
        std::vector<std::int64_t> lotes;
        auto consulta = [&] {
            const std::vector<ZRWSBatchStatus> estados = servico.CheckStatusArray(rodada.Usuario, rodada.Senha, lotes);
            for (const ZRWSBatchStatus& estado : estados) {
                int CaptureProcId = 0;
                // Each answer must name a number sent in this call and map to a single process, or
                // it is ignored.
                if (ProcessoDaResposta(rodada.Db, "CheckStatusArray", lotes, estado.BatchID, CaptureProcId))
                    TrataStatusLote(rodada, estado.Status, CaptureProcId);
            }
            // Cleared after every call, so each group is asked about once.
            lotes.clear();
        };
        while (q.Next()) {
            lotes.push_back(q.Int64("LoteId"));
            if (config.NumCheckStatus > 0 && lotes.size() == static_cast<size_t>(config.NumCheckStatus))
                consulta();
        }
        if (!lotes.empty())
            consulta();
        return true;
    } catch (const std::exception& e) {
        Trace("Falha  " + std::string(e.what()), true);
        AnotaFalhaServidor(rodada, e);
        return false;
    }
}

bool PegaCaptureProcIdDoLote(Database& db, std::int64_t lote, int& CaptureProcId) {
    // LoteId 0 is every process without a batch yet.
    if (lote < 1)
        return false;
    try {
        Query q(db);
        q.Add("select CaptureProcId from CaptureProcs where loteId = :LoteId");
        q.Bind("LoteId", lote);
        q.Open();
        // Exactly one holder is required: a number held by two processes gives false, as does a
        // query error.
        if (q.RecordCount() != 1 || !q.Next())
            return false;
        CaptureProcId = q.Int("CaptureProcId");
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool ProcessoDaResposta(Database& db, const std::string& operacao, const std::vector<std::int64_t>& consultados,
                        std::int64_t lote, int& CaptureProcId) {
    // Guards against answers for numbers that were not asked about, and against ids 0 or below.
    const bool consultado = lote > 0 && std::find(consultados.begin(), consultados.end(), lote) != consultados.end();
    if (consultado && PegaCaptureProcIdDoLote(db, lote, CaptureProcId))
        return true;
    if (consultado)
        Trace("Capture ProcId não encontrado: LoteId " + Decimal(lote), true);
    else
        Trace("Resposta de " + operacao + " ignorada: LoteId " + Decimal(lote) + " não foi consultado", true);
    return false;
}

// Each server code maps to at most one branch; an unknown code leaves the status as it is.
void TrataStatusLote(rRodadaExportacao& rodada, const std::string& status, int CaptureProcId) {
    Database& db = rodada.Db;
    const TRelogio& relogio = rodada.Relogio;
    // The server no longer knows the batch: the process goes back to batch creation in one
    // transaction; a failed write is only traced.
    if (status == "BATCHNOTFOUND") {
        try {
            Transaction t(db);
            GravaLoteProcesso(db, CaptureProcId, 0);
            GravaStatusProcesso(db, EStatusProcesso::AguardandoLote, CaptureProcId, "Envio de Dados", 0,
                                relogio.Agora());
            t.Commit();
        } catch (const std::exception& e) {
            Trace(std::string("Erro ao gravar status do Processo: ") + e.what(), true);
        }
    }
    if (status == "OB")
        AtualizaStatusProcesso(db, StatusReenvioImagens, CaptureProcId, relogio.Agora());
    if (status == "OK" || status == "WB") {
        // -1, no active class for the process, leaves the status unchanged.
        const int confirma = PegaConfirmaProtocolo(db, CaptureProcId);
        if (confirma == 1)
            AtualizaStatusProcesso(db, StatusAguardandoPermissao, CaptureProcId, relogio.Agora());
        else if (confirma == 0)
            AtualizaStatusProcesso(db, StatusImportado, CaptureProcId, relogio.Agora());
    }
    if (status == "GI" || status == "IM")
        AtualizaStatusProcesso(db, StatusNaFila, CaptureProcId, relogio.Agora());
    // Any code starting with "ER" returns the process to AguardandoEnvio with the code in its
    // text, so the package is uploaded again.
    if (status.compare(0, 2, "ER") == 0)
        AtualizaStatusProcesso(db, EStatusProcesso::AguardandoEnvio, CaptureProcId, "Erro na Importação - " + status, 1,
                               relogio.Agora());
}

// 1 when the active class asks for protocol confirmation, 0 when it does not, -1 when no active
// class row matches. A query error counts as 1.
int PegaConfirmaProtocolo(Database& db, int CaptureProcId) {
    try {
        Query q(db);
        q.Add(" select ConfirmaProtocolo from ProcDef PD, CaptureProcs CP where CP.ProcId = PD.ProcId and PD.Ativo = 1 "
              "and CaptureProcId = :CaptureProcId ");
        q.Bind("CaptureProcId", CaptureProcId);
        q.Open();
        if (!q.Next())
            return -1;
        return q.Int("ConfirmaProtocolo") == 1 ? 1 : 0;
    } catch (const std::exception&) {
        Trace("Falha ao Tentar verificar se necessita de Confirmação de Protocolo - CaptureProcId: " +
                  std::to_string(CaptureProcId) + " assumido SIM ",
              true);
        return 1;
    }
}

// Gathers processes awaiting permission or cancelled that have an index code, and asks about them
// in groups. The check is > 100, so each full group holds 101 numbers; rows with a null
// CPIndexCode are skipped.
bool VerificaConfirmacaoProtocolos(rRodadaExportacao& rodada) {
    if (rodada.ServidorInacessivel)
        return true;
    try {
        Query q(rodada.Db);
        q.Add("select LoteId, CaptureProcId, CPIndexCode from CaptureProcs CP, ProcDef PD where PD.ProcId = CP.ProcId  "
              "and PD.Ativo = 1 and  (Status = :AguardandoPermissao or Status = :Cancelado) order by LoteId");
        q.Bind("AguardandoPermissao", Numero(EStatusProcesso::AguardandoPermissao));
        q.Bind("Cancelado", Numero(EStatusProcesso::Cancelado));
        q.Open();
        std::vector<std::string> codigos;
        std::vector<std::int64_t> lotes;
        bool feito = true;
        auto pesquisa = [&] {
            Trace("Nova Pesquisa de Protocolos");
            // Evaluated first, so every group is asked about even after an earlier one failed.
            feito = VerificaPermissaoProtocolo(rodada, codigos, lotes) && feito;
            codigos.clear();
            lotes.clear();
        };
        while (q.Next()) {
            if (q.IsNull("CPIndexCode"))
                continue;
            codigos.push_back(q.Text("CPIndexCode"));
            lotes.push_back(q.Int64("LoteId"));
            if (lotes.size() > 100)
                pesquisa();
        }
        if (!lotes.empty())
            pesquisa();
        return feito;
    } catch (const std::exception& e) {
        Trace(std::string("Falha verificando Confirmação de Protocolo de Processos - Erro: ") + e.what(), true);
        return false;
    }
}

// codigos and lotes go out as parallel lists. An answer of "1" sets StatusEmitirProtocolo and "2"
// StatusCanceladoRemotamente; any other value leaves the process unchanged but is traced.
bool VerificaPermissaoProtocolo(rRodadaExportacao& rodada, const std::vector<std::string>& codigos,
                                const std::vector<std::int64_t>& lotes) {
    Database& db = rodada.Db;
    const TRelogio& relogio = rodada.Relogio;
    if (rodada.ServidorInacessivel)
        return true;
    try {
        ZRWSCaptureSoap servico = GetZRWSCaptureSoap(rodada.Estacao.Config, true);
        const std::vector<ZRBatchIndex> respostas =
            servico.GetIndexByBatchArray(rodada.Usuario, rodada.Senha, codigos, lotes);
        for (const ZRBatchIndex& resposta : respostas) {
            int CaptureProcId = 0;
            // Answers for numbers not sent, or with no single matching process, are skipped.
            if (!ProcessoDaResposta(db, "GetIndexByBatchArray", lotes, resposta.BatchID, CaptureProcId))
                continue;
            std::string resultado = " Sem alteracao";
            if (resposta.IndexValue == "1") {
                resultado = " Importado - Emitir Protocolo";
                AtualizaStatusProcesso(db, StatusEmitirProtocolo, CaptureProcId, relogio.Agora());
            } else if (resposta.IndexValue == "2") {
                resultado = " Cancelado Remotamente";
                AtualizaStatusProcesso(db, StatusCanceladoRemotamente, CaptureProcId, relogio.Agora());
            }
            Trace("BatchId: " + Decimal(resposta.BatchID) + " CaptureProcId : " + std::to_string(CaptureProcId) +
                      " Status: " + resposta.IndexValue + resultado,
                  true);
        }
        return true;
    } catch (const std::exception& e) {
        Trace(std::string("Falha verificando Confirmação de Protocolo Lotes - Erro: ") + e.what(), true);
        AnotaFalhaServidor(rodada, e);
        return false;
    }
}
