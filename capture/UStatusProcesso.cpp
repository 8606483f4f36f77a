/*
 * Writes and reads the Status of CaptureProcs rows: status changes with their text, error count
 * and time, batch and receipt numbers, resends, cancellation of invalid rows, the pending counts
 * and the deletion of a process. GravaStatusProcesso, GravaLoteProcesso, MarcaProtocoloProcesso
 * and ApagaRegistros throw and leave the transaction to the caller. The Atualiza, Reenvia, Cancel,
 * Conta and Apaga routines catch instead, trace and answer false or 0.
 */
#include "capture/UStatusProcesso.h"

#include "capture/UPacote.h"
#include "foundation/UDbDatas.h"
#include "foundation/UTrace.h"
#include "foundation/UUtils.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>

namespace {

// liga binds the parameters of sql before Open. A failed query gives 0 with an unforced trace,
// unlike the forced traces of the writers.
int ContaProcessos(Database& db, const std::string& sql, const std::function<void(Query&)>& liga) {
    try {
        Query q(db);
        q.Add(sql);
        liga(q);
        q.Open();
        return q.Next() ? q.Int("NrTotal") : 0;
    } catch (const std::exception& e) {
        Trace(std::string("Falha ao contar processos pendentes: ") + e.what());
        return 0;
    }
}

int ContaComStatus(Database& db, EStatusProcesso status) {
    return ContaProcessos(db, "select count(*) as NrTotal from CaptureProcs where Status = :Status",
                          [status](Query& q) { q.Bind("Status", Numero(status)); });
}

} // namespace

DbDateTime RelogioLocal::Agora() const {
    return LocalNow();
}

void GravaStatusProcesso(Database& db, EStatusProcesso Status, int CaptureProcId, const std::string& texto, int incErro,
                         DbDateTime agora) {
    Query q(db);
    // ErrorCount is raised in the statement itself, so incErro 0 leaves it unchanged and 1 adds
    // one to whatever the row holds.
    q.Add("update CaptureProcs set Status = :Status, ErrorDesc = :ErrorDesc, ErrorCount = ErrorCount + :IncErro,  "
          "DataUEnvio = :DataUEnvio, HoraUEnvio = :HoraUEnvio where CaptureProcId = :CaptureProcId ");
    q.Bind("CaptureProcId", CaptureProcId);
    // A server's status text may hold line breaks; the status window shows one line.
    q.Bind("ErrorDesc", PrimeirosCaracteres(EmUmaLinha(texto), 50));
    // Date and time go into separate columns, both taken from the one moment agora passed in.
    q.Bind("DataUEnvio", DateOf(agora));
    q.Bind("HoraUEnvio", TimeOf(agora));
    q.Bind("Status", Numero(Status));
    q.Bind("IncErro", incErro);
    q.ExecSQL();
}

bool AtualizaStatusProcesso(Database& db, EStatusProcesso Status, int CaptureProcId, const std::string& texto,
                            int incErro, DbDateTime agora) {
    try {
        GravaStatusProcesso(db, Status, CaptureProcId, texto, incErro, agora);
        return true;
    } catch (const std::exception& e) {
        Trace(std::string("Erro ao gravar status do Processo: ") + e.what(), true);
        return false;
    }
}

bool AtualizaStatusProcesso(Database& db, const rMudancaStatus& mudanca, int CaptureProcId, DbDateTime agora) {
    return AtualizaStatusProcesso(db, mudanca.Status, CaptureProcId, mudanca.Texto, mudanca.IncErro, agora);
}

void GravaLoteProcesso(Database& db, int CaptureProcId, std::int64_t LoteId) {
    Query q(db);
    // A nonzero LoteId leaves the status alone; 0 both clears the batch and puts the process back
    // at AguardandoLote.
    if (LoteId != 0) {
        q.Add(" update CaptureProcs set LoteId = :LoteId where CaptureProcId = :CaptureProcId");
        q.Bind("LoteId", LoteId);
    } else {
        q.Add("update CaptureProcs set LoteId = 0, Status = :Status where CaptureProcId = :CaptureProcId");
        q.Bind("Status", Numero(EStatusProcesso::AguardandoLote));
    }
    q.Bind("CaptureProcId", CaptureProcId);
    q.ExecSQL();
}

bool ReenviaProcesso(Database& db, int CaptureProcId) {
    try {
        Query q(db);
        q.Add("Update CaptureProcs set ErrorCount = :ErrorCount, ErrorDesc = 'Aguardando Envio' where CaptureProcId "
              "= :CaptureProcId ");
        q.Bind("ErrorCount", TentativasReenvio);
        q.Bind("CaptureProcId", CaptureProcId);
        // True only when exactly one row was updated, so an unknown CaptureProcId gives false
        // without a trace.
        return q.ExecSQL() == 1;
    } catch (const std::exception& e) {
        Trace("Falha ao liberar novo envio do processo " + std::to_string(CaptureProcId) + ": " + e.what(), true);
        return false;
    }
}

void MarcaProtocoloProcesso(Database& db, int CaptureProcId, std::int32_t ProtocoloId) {
    Query marca(db);
    // The ProtocoloId = 0 condition keeps a receipt already set, so a second call with another
    // number changes nothing.
    marca.Add("update CaptureProcs set ProtocoloId = :ProtocoloId where ProtocoloId = 0 and "
              "CaptureProcId = :CaptureProcId");
    marca.Bind("ProtocoloId", ProtocoloId);
    marca.Bind("CaptureProcId", CaptureProcId);
    marca.ExecSQL();
}

const char* CondicaoStatusProtocolo(bool naImportacao) {
    if (naImportacao)
        return " Status = :Importado ";
    // Bind with LigaStatusProtocolo and the same flag: with naImportacao only :Importado appears,
    // so AguardandoLote is not bound then. Example: ConfirmaProtocolo 0 with Status 2 qualifies,
    // while ConfirmaProtocolo 1 needs Status 4.
    return " ( ( Status > :AguardandoLote and ConfirmaProtocolo = 0 ) or ( Status = :Importado and "
           "ConfirmaProtocolo = 1 ) ) ";
}

void LigaStatusProtocolo(Query& q, bool naImportacao) {
    q.Bind("Importado", Numero(EStatusProcesso::Importado));
    if (!naImportacao)
        q.Bind("AguardandoLote", Numero(EStatusProcesso::AguardandoLote));
}

void CancelInvalidProcesses(Database& db) {
    try {
        Query q(db);
        // Rows with either id zero or negative become Cancelado; a failure is traced without the
        // exception text.
        q.Add("update CaptureProcs set Status = :Status where ProcId <= 0 or CaptureProcId <= 0");
        q.Bind("Status", Numero(EStatusProcesso::Cancelado));
        q.ExecSQL();
    } catch (const std::exception&) {
        Trace("Falha ao corrigir processos", true);
    }
}

int ContaAguardandoDados(Database& db) {
    return ContaComStatus(db, EStatusProcesso::AguardandoLote);
}

int ContaAguardandoImagens(Database& db) {
    return ContaComStatus(db, EStatusProcesso::AguardandoEnvio);
}

int ContaAguardandoImportacao(Database& db) {
    return ContaComStatus(db, EStatusProcesso::NaFila);
}

int ContaAguardandoProtocolo(Database& db) {
    // Each process is joined to its class; only active classes that issue receipts and processes
    // without a receipt number count, under the status condition above.
    return ContaProcessos(
        db,
        std::string("select count(*) as NrTotal from ProcDef cross join CaptureProcs where Protocolo = 1 and "
                    "ProcDef.ProcId = CaptureProcs.ProcId and ProtocoloId = 0 and "
                    "ProcDef.Ativo = 1 and ") +
            CondicaoStatusProtocolo(false),
        [](Query& q) { LigaStatusProtocolo(q, false); });
}

void ApagaRegistros(Database& db, int CaptureProcId) {
    // The five deletes run one after another; an exception stops the rest and goes to the caller.
    for (const char* sql : {" delete from CaptureProcs where CaptureProcId = :CaptureProcId ",
                            " delete from CaptureProcsImages where CaptureProcId = :CaptureProcId ",
                            " delete from CaptureProcsFiles where CaptureProcId = :CaptureProcId ",
                            " delete from CaptureProcsChecks where CaptureProcId = :CaptureProcId ",
                            " delete from CaptureProcsIndexValues where CaptureProcId = :CaptureProcId "}) {
        Query q(db);
        q.Add(sql);
        q.Bind("CaptureProcId", CaptureProcId);
        q.ExecSQL();
    }
}

bool ApagaProcesso(const TEstacao& estacao, Database& db, int CaptureProcId) {
    try {
        Transaction t(db);
        ApagaRegistros(db, CaptureProcId);
        // The rows are committed before the package is touched, so a package that cannot be
        // removed leaves the rows deleted and the call answers false.
        t.Commit();
        const std::string pacote = CaminhoPacote(estacao, CaptureProcId);
        // std::remove sets errno on failure, and its text goes into the message. exists without an
        // error code may also throw, and both cases land in the catch.
        if (std::filesystem::exists(pacote) && std::remove(pacote.c_str()) != 0)
            throw std::runtime_error(pacote + ": " + std::strerror(errno));
        return true;
    } catch (const std::exception& e) {
        Trace("Falha ao Apagar processo: " + std::to_string(CaptureProcId) + " Erro: " + e.what(), true);
        return false;
    }
}
