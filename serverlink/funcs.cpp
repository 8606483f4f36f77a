/*
 * Builds the texts the batch transmission sends or reports: the message for a refusal code of a
 * batch call, and a process's index line. The index line combines the process's saved index values
 * with the capture user and moment read from CaptureProcs. MontaIndicesLote loads the saved values
 * first, then the capture data, then joins them with the station's Origem through
 * MontaLinhaIndices.
 */
#include "serverlink/funcs.h"

#include "capture/UPacote.h"
#include "capture/URecuperaIndices.h"
#include "foundation/UEstacao.h"
#include "foundation/UTrace.h"

std::string MensagemErroLote(const TEstacao& estacao, std::int64_t codigo, int ProcId, int CaptureProcId,
                             const std::string& operacao, const std::string& usuario) {
    // Each message begins with op. For example, codigo -3, ProcId 12 and operacao
    // "NewBatchAndObject" give "Falha em NewBatchAndObject Classe Inválida - Erro -3 Classe:12".
    const std::string op = "Falha em " + operacao;
    const std::string code = std::to_string(codigo);
    const std::string classe = std::to_string(ProcId);
    const std::string numero = std::to_string(estacao.Config.StationId);
    // Codes -1 and -2 name the station's session user, while -5 and -8 to -10 name the usuario
    // argument; the two names may differ.
    switch (codigo) {
    case -1:
        return op + "Usuário inválido: " + estacao.SessionUserName + " Erro " + code + " Classe:" + classe;
    case -2:
        return op + " Senha inválida user: " + estacao.SessionUserName + " Erro " + code + " Classe:" + classe;
    case -3:
        return op + " Classe Inválida - Erro " + code + " Classe:" + classe;
    case -4:
        return op + " Indices nulo - Processo:" + std::to_string(CaptureProcId);
    case -5:
        return op + " Erro de login Usuário: " + usuario + " Erro " + code;
    case -6:
        return op + " StationId inválido: " + numero + " Erro " + code;
    case -7:
        return op + " LocationId inválido: " + numero + " - Erro " + code;
    case -8:
        return op + " Classe Inválida - Classe: " + classe + " Usuário: " + usuario + " Erro " + code;
    case -9:
        return op + " Origem Inválida -  Usuário: " + usuario + " Erro " + code;
    case -10:
        return op + " Tipo Inválido - Usuário: " + usuario + " Erro " + code;
    // The default takes 0, every positive code and any code below -10.
    default:
        return op + " ProcId: " + classe + " CaptureProcId: " + std::to_string(CaptureProcId) +
               " Erro Indefinido - Erro " + code;
    }
}

bool PegaDadosCaptura(Database& db, int CaptureProcId, std::string& usuario, std::string& dataHora, DbDateTime agora) {
    try {
        Query q(db);
        q.Add("select UserName, DataHora, hora from CaptureProcs where CaptureProcId = :CaptureProcId ");
        q.Bind("CaptureProcId", CaptureProcId);
        q.Open();
        // Without a row, usuario and dataHora are left as they were and the function still answers
        // true.
        if (q.Next()) {
            if (!q.IsNull("UserName"))
                usuario = q.Text("UserName");
            // Date and time are taken separately. A process with a saved date but a null hora gets
            // that date joined to agora's time.
            const DbDate data = q.IsNull("DataHora") ? DateOf(agora) : q.Date("DataHora");
            const DbTime hora = q.IsNull("hora") ? TimeOf(agora) : q.Time("hora");
            dataHora = DbDateText(data) + " " + DbTimeText(hora);
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void MontaIndicesLote(const TEstacao& estacao, Database& db, int ProcId, int CaptureProcId, std::string& indices,
                      DbDateTime agora) {
    aIndices gravados;
    CarregaIndicesGravados(estacao, db, ProcId, CaptureProcId, gravados);
    std::string usuario;
    std::string dataHora;
    // The answer is ignored. On a failed query or a missing row, usuario and dataHora stay empty
    // and the line is built with them empty.
    PegaDadosCaptura(db, CaptureProcId, usuario, dataHora, agora);
    indices = MontaLinhaIndices(CaptureProcId, gravados, usuario, dataHora, estacao.Config.Origem);
}
