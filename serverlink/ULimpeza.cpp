#include "serverlink/ULimpeza.h"

#include "capture/UStatusProcesso.h"
#include "foundation/UEstacao.h"
#include "foundation/UTrace.h"
#include "platform/Cp1252.h"
#include "serverlink/funcs.h"

#include <cerrno>
#include <cstdio>
#include <functional>
#include <sys/stat.h>

namespace {

// "yyyy-mm-dd hh-nn-nn": the minutes appear twice, as in the reports the stations already keep.
std::string MomentoRelatorio(DbDateTime momento) {
    const DbTime hora = TimeOf(momento);
    char texto[16];
    std::snprintf(texto, sizeof texto, " %02d-%02d-%02d", static_cast<int>(hora.hours().count()),
                  static_cast<int>(hora.minutes().count()), static_cast<int>(hora.minutes().count()));
    return DbDateText(DateOf(momento)) + texto;
}

bool PrecisaAspas(const std::string& campo) {
    for (char caractere : campo) {
        const auto c = static_cast<unsigned char>(caractere);
        if (c <= ' ' || c == ',' || c == '"')
            return true;
    }
    return false;
}

struct rLimpeza {
    std::string Prefixo;
    int Limite;
    // LimpaProcessosComProtocolo alone names the missing package and queue mark.
    bool AvisaAusente;
    bool ApagaLote;
    bool ApagaProtocolo;
};

// The package or queue mark of a process: false when it exists and cannot be deleted.
bool ApagaArquivoProcesso(const std::string& caminho, bool avisaAusente) {
    struct stat info;
    if (lstat(caminho.c_str(), &info) != 0) {
        if (avisaAusente)
            Trace("Não encontrado arquivo " + caminho, true);
        return true;
    }
    if (std::remove(caminho.c_str()) != 0) {
        Trace("Falha ao apagar " + caminho, true);
        return false;
    }
    return true;
}

// What the per-process steps read of a candidate.
const std::string ColunasCandidato = " select CaptureProcs.ProcId, CaptureProcs.CaptureProcId, CaptureProcs.LoteId, "
                                     "CaptureProcs.ProtocoloId";

// The candidates of a clean-up: its statement without the order, whether the order is by class and then process or
// by process alone, and the values it binds.
struct rCandidatos {
    std::vector<std::string> Linhas;
    bool PorClasse;
    std::function<void(Query&)> Liga;
};

void ContaLinhas(const std::string& texto, int linhas, DbDateTime limite) {
    if (linhas > 0)
        Trace("Apagando " + std::to_string(linhas) + texto + MomentoRelatorio(limite), true);
}

// One row of the candidates, as the per-process steps use it.
struct rCandidato {
    int ProcId;
    int CaptureProcId;
    std::int64_t LoteId;
    std::int64_t ProtocoloId;
    bool ClasseNula;
};

// Every candidate, for the trace: counted off the index, without reading their rows.
int ContaCandidatos(Database& db, const rCandidatos& candidatos) {
    Query q(db);
    q.Add("select count(*) as Total from (");
    for (const std::string& linha : candidatos.Linhas)
        q.Add(linha);
    q.Add(")");
    candidatos.Liga(q);
    q.Open();
    return q.Next() ? q.Int("Total") : 0;
}

// The next page of at most `tamanho` candidates in their order: the rows after `ultimo`, or from the first. A page is
// read to its end before the steps write.
std::vector<rCandidato> PaginaCandidatos(Database& db, const rCandidatos& candidatos, int tamanho,
                                         const rCandidato* ultimo) {
    Query q(db);
    q.SetUniDirectional(true);
    for (const std::string& linha : candidatos.Linhas)
        q.Add(linha);
    if (ultimo)
        q.Add(candidatos.PorClasse ? " and (CaptureProcs.ProcId, CaptureProcs.CaptureProcId) > (:Classe, :Processo) "
                                   : " and CaptureProcs.CaptureProcId > :Processo ");
    q.Add(candidatos.PorClasse ? " order by CaptureProcs.ProcId, CaptureProcs.CaptureProcId"
                               : " order by CaptureProcs.CaptureProcId");
    q.Add(" limit :Tamanho");
    candidatos.Liga(q);
    if (ultimo) {
        if (candidatos.PorClasse)
            q.Bind("Classe", ultimo->ProcId);
        q.Bind("Processo", ultimo->CaptureProcId);
    }
    q.Bind("Tamanho", tamanho);
    q.Open();
    std::vector<rCandidato> pagina;
    while (q.Next())
        pagina.push_back(
            {q.Int("ProcId"), q.Int("CaptureProcId"), q.Int64("LoteId"), q.Int64("ProtocoloId"), q.IsNull("ProcId")});
    return pagina;
}

// The per-process steps over the candidates in their order, a page at a time, until the clean-up's limit of deleted
// processes: the package and the queue mark go first, then the report line, then the rows. A process whose files
// resist or whose line could not be written keeps its rows (and gets no line) for a later run.
void ApagaProcessos(const TEstacao& estacao, Database& db, const rCandidatos& candidatos, const rLimpeza& limpeza,
                    DbDateTime agora) {
    const std::string relatorio = NomeRelatorio(estacao, limpeza.Prefixo, agora);
    int apagados = 0;
    bool temClasse = false;
    int ultimaClasse = 0;
    std::vector<rCandidato> pagina = PaginaCandidatos(db, candidatos, limpeza.Limite, nullptr);
    while (!pagina.empty()) {
        for (const rCandidato& c : pagina) {
            if (apagados == limpeza.Limite)
                return;
            if (!temClasse || c.ProcId != ultimaClasse) {
                if (!AdicionaLoteRelatorio(db, c.ProcId, relatorio)) {
                    Trace("Falha ao gravar o relatório " + relatorio + " - Processo " +
                              std::to_string(c.CaptureProcId) + " mantido",
                          true);
                    continue;
                }
                temClasse = true;
                ultimaClasse = c.ProcId;
            }
            const std::string base = estacao.DirZip + std::to_string(c.CaptureProcId);
            if (!ApagaArquivoProcesso(base + ".zip", limpeza.AvisaAusente) ||
                !ApagaArquivoProcesso(base + ".inc", limpeza.AvisaAusente))
                continue;
            if (!AdicionaIndicesRelatorio(db, c.LoteId, c.CaptureProcId, relatorio)) {
                Trace("Falha ao gravar o relatório " + relatorio + " - Processo " + std::to_string(c.CaptureProcId) +
                          " mantido",
                      true);
                continue;
            }
            // A failure is traced by ApagaProcesso; the batch and receipt rows go all the same and the process
            // counts.
            ApagaProcesso(estacao, db, c.CaptureProcId);
            if (limpeza.ApagaLote)
                ApagaLote(db, c.LoteId);
            if (limpeza.ApagaProtocolo)
                ApagaProtocolo(db, c.ProtocoloId);
            ++apagados;
        }
        // A short page was the last; after a class without a number no row can be told to follow.
        if (static_cast<int>(pagina.size()) < limpeza.Limite || (candidatos.PorClasse && pagina.back().ClasseNula))
            return;
        const rCandidato ultimo = pagina.back();
        pagina = PaginaCandidatos(db, candidatos, limpeza.Limite, &ultimo);
    }
}

} // namespace

DbDateTime DataLimite(const rFonteCaptura& config, int dias, DbDateTime agora) {
    if (config.DiasLimpeza == 0)
        return agora;
    return agora + std::chrono::days{1 - dias};
}

std::string LinhaCsv(const std::vector<std::string>& campos) {
    std::string linha;
    for (size_t i = 0; i < campos.size(); ++i) {
        if (i > 0)
            linha += ',';
        if (!PrecisaAspas(campos[i])) {
            linha += campos[i];
            continue;
        }
        linha += '"';
        for (char c : campos[i]) {
            if (c == '"')
                linha += '"';
            linha += c;
        }
        linha += '"';
    }
    return linha;
}

std::string NomeRelatorio(const TEstacao& estacao, const std::string& prefixo, DbDateTime agora) {
    return estacao.DirRelatorios + prefixo + MomentoRelatorio(agora) + ".csv";
}

bool AdicionaLinhaRelatorio(const std::string& relatorio, const std::string& linha) {
    try {
        struct stat antes;
        const off_t inicio = stat(relatorio.c_str(), &antes) == 0 ? antes.st_size : 0;
        const off_t bytes = static_cast<off_t>(Utf8ToCp1252(linha).size() + 2);
        AppendTraceLine(relatorio, linha);
        // The report has one writer, the running export: the line is there when the file grew by it.
        struct stat depois;
        return stat(relatorio.c_str(), &depois) == 0 && S_ISREG(depois.st_mode) && depois.st_size >= inicio + bytes;
    } catch (const std::exception&) {
        return false;
    }
}

std::string PegaNomeClasseAtiva(Database& db, int ProcId) {
    Query q(db);
    q.Add("select ProcName from ProcDef where ProcId = :ProcId and Ativo = 1");
    q.Bind("ProcId", ProcId);
    q.Open();
    return q.Next() ? q.Text("ProcName") : std::string();
}

std::vector<std::string> PegaNomesIndices(Database& db, int ProcId) {
    Query q(db);
    q.Add("select IndexName, IndexOrder from ProcIndexDef, IndexDef where IndexDef.IndexId = ProcIndexDef.IndexId and "
          "ProcId = :ProcId and ProcIndexDef.Ativo = 1 and IndexDef.Ativo = 1 order by IndexOrder");
    q.Bind("ProcId", ProcId);
    q.Open();
    std::vector<std::string> nomes;
    while (q.Next())
        nomes.push_back(q.Text("IndexName"));
    return nomes;
}

bool AdicionaLoteRelatorio(Database& db, int ProcId, const std::string& relatorio) {
    std::vector<std::string> titulos = {"Lote"};
    for (std::string& nome : PegaNomesIndices(db, ProcId))
        titulos.push_back(std::move(nome));
    return AdicionaLinhaRelatorio(relatorio, PegaNomeClasseAtiva(db, ProcId)) &&
           AdicionaLinhaRelatorio(relatorio, LinhaCsv(titulos));
}

bool AdicionaIndicesRelatorio(Database& db, std::int64_t LoteId, int CaptureProcId, const std::string& relatorio) {
    Query q(db);
    q.Add(" select CaptureProcsIndexValues.IndexValue, IndexOrder  ");
    q.Add(" from ");
    q.Add(" CaptureProcsIndexValues, ProcIndexDef ");
    q.Add(" where ");
    q.Add(" CaptureProcsIndexValues.ProcId = ProcIndexDef.ProcId and Ativo = 1");
    q.Add(" and ");
    q.Add(" CaptureProcsIndexValues.CaptureProcId = :CaptureProcId ");
    q.Add(" and ");
    q.Add(" CaptureProcsIndexValues.IndexId = ProcIndexDef.IndexId");
    q.Add(" order by IndexOrder ");
    q.Bind("CaptureProcId", CaptureProcId);
    q.Open();
    std::vector<std::string> campos = {std::to_string(LoteId)};
    while (q.Next())
        campos.push_back(q.Text("IndexValue"));
    return AdicionaLinhaRelatorio(relatorio, LinhaCsv(campos));
}

void ApagaLote(Database& db, std::int64_t LoteId) {
    try {
        Query q(db);
        q.Add("delete from Lotes where LoteId = :LoteId ");
        q.Bind("LoteId", LoteId);
        q.ExecSQL();
    } catch (const std::exception& e) {
        // Nobody is there to close a box: the run would wait for ever.
        Trace(std::string("Falha ao Apagar Processo\rErro: ") + e.what(), true);
    }
}

void ApagaProtocolo(Database& db, std::int64_t ProtocoloId) {
    try {
        Query conta(db);
        conta.Add("select Count(*) as NumTotal from CaptureProcs where ProtocoloId = :ProtocoloId");
        conta.Bind("ProtocoloId", ProtocoloId);
        conta.Open();
        if (conta.Next() && conta.Int64("NumTotal") != 0)
            return;
        Query apaga(db);
        apaga.Add("delete from Protocolos where ProtocoloId = :ProtocoloId ");
        apaga.Bind("ProtocoloId", ProtocoloId);
        apaga.ExecSQL();
    } catch (const std::exception& e) {
        Trace(std::string("Falha ao apagar registros de Protocolo: Erro: ") + e.what(), true);
    }
}

void LimpaProtocolosAntigos(const TEstacao& estacao, Database& db, DbDateTime agora) {
    const DbDateTime limite = DataLimite(estacao.Config, estacao.Config.DiasLimpezaProtocolo, agora);
    Query q(db);
    q.Add(" select * from Protocolos where ProtocoloId not in (select ProtocoloId from CaptureProcs) and ");
    q.Add(" Data < :DataUEnvio order by ProtocoloId");
    q.Bind("DataUEnvio", DateOf(limite));
    q.Open();
    ContaLinhas(" Protocolos antigos - Data Limite: ", q.RecordCount(), limite);
    while (q.Next()) {
        const std::int64_t protocolo = q.Int64("ProtocoloId");
        Trace("Apagando Protocolo " + std::to_string(protocolo), true);
        ApagaProtocolo(db, protocolo);
    }
}

void LimpaProcessosComProtocolo(const TEstacao& estacao, Database& db, DbDateTime agora) {
    const DbDateTime limite = DataLimite(estacao.Config, estacao.Config.DiasLimpeza, agora);
    const rLimpeza limpeza{"L", 100, true, true, false};
    rCandidatos candidatos{{ColunasCandidato + " from CaptureProcs, Protocolos where ", " DataUEnvio <= :DataUEnvio ",
                            " and ", " Data <= :DataProtocolo ", " and ",
                            " CaptureProcs.ProtocoloId = Protocolos.ProtocoloId and Status = :Status "},
                           true,
                           [limite](Query& q) {
                               q.Bind("Status", Numero(EStatusProcesso::Importado));
                               q.Bind("DataUEnvio", limite);
                               q.Bind("DataProtocolo", limite);
                           }};
    int total = ContaCandidatos(db, candidatos);
    if (total == 0) {
        candidatos = {{ColunasCandidato + " from CaptureProcs where not ProtocoloId in ( ",
                       " select ProtocoloId from Protocolos) and ProtocoloId > 0 and DataUEnvio <= :DataUEnvio and "
                       "Status = :Status"},
                      false,
                      [limite](Query& q) {
                          q.Bind("Status", Numero(EStatusProcesso::Importado));
                          q.Bind("DataUEnvio", limite);
                      }};
        total = ContaCandidatos(db, candidatos);
    }
    ContaLinhas(" Processos com protocolo - Data Limite: ", total, limite);
    ApagaProcessos(estacao, db, candidatos, limpeza, agora);
}

// A clean-up of one statement: its candidates counted for the trace, then deleted up to its limit.
void LimpaCandidatos(const TEstacao& estacao, Database& db, const rCandidatos& candidatos, const rLimpeza& limpeza,
                     const std::string& texto, DbDateTime limite, DbDateTime agora) {
    ContaLinhas(texto, ContaCandidatos(db, candidatos), limite);
    ApagaProcessos(estacao, db, candidatos, limpeza, agora);
}

void LimpaProcessosSemProtocolo(const TEstacao& estacao, Database& db, DbDateTime agora) {
    const DbDateTime limite = agora + std::chrono::days{1 - estacao.Config.DiasLimpeza};
    // The classes without receipts named again as a list, so that their processes are reached by index in their
    // order: the join alone walks every process of the classes with receipts that come before them.
    const rCandidatos candidatos{{ColunasCandidato + " from CaptureProcs, ProcDef where ", " DataUEnvio <= :Data ",
                                  " and ", " CaptureProcs.ProcId = ProcDef.ProcId and ProcDef.Ativo = 1 ", " and ",
                                  " Protocolo = 0 and Status = :Status ",
                                  " and CaptureProcs.ProcId in (select ProcID from ProcDef where Ativo = 1 and "
                                  "Protocolo = 0) "},
                                 true,
                                 [limite](Query& q) {
                                     q.Bind("Status", Numero(EStatusProcesso::Importado));
                                     q.Bind("Data", DateOf(limite));
                                 }};
    LimpaCandidatos(estacao, db, candidatos, {"L", 101, false, false, false},
                    " Processos sem protocolo - Data Limite: ", limite, agora);
}

void LimpaProcessosCancelados(const TEstacao& estacao, Database& db, DbDateTime agora) {
    const DbDateTime limite = DataLimite(estacao.Config, estacao.Config.DiasLimpeza, agora);
    const rCandidatos candidatos{
        {ColunasCandidato + " from CaptureProcs where ", " DataUEnvio <= :DataUEnvio ", " and Status = :Status"},
        false,
        [limite](Query& q) {
            q.Bind("Status", Numero(EStatusProcesso::Cancelado));
            q.Bind("DataUEnvio", DateOf(limite));
        }};
    LimpaCandidatos(estacao, db, candidatos, {"C", 101, false, true, true},
                    " Processos Cancelados - Data Limite: ", limite, agora);
}
