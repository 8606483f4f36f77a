/*
 * Builds and upgrades the station's SQLite database from fixed lists of tables, column migrations
 * and lookup indexes. A new, empty database gets everything in one transaction through
 * CriaTabelasEstacao. An existing one goes through CreateMissingTables, UpgradeTables (migrations
 * in list order, then the unique and lookup indexes) and CheckIndexValuesTable. The create and add
 * routines check once outside a transaction and again inside one, so a start with nothing to do
 * takes no write lock, and two programs starting together never both create the same thing.
 * Failures are traced or reported through AvisaFalha and become false, except in
 * CriaTabelasEstacao, which lets its exceptions out.
 */
#include "foundation/UTabelas.h"

#include "foundation/UConfig.h"
#include "foundation/UDbEngine.h"
#include "foundation/UNotificador.h"
#include "foundation/UTrace.h"
#include "foundation/Udb.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>

namespace {

// Line separator inside trace and operator messages.
const std::string CR = "\r";

// Throws whatever the query layer throws; callers either catch it or run it inside EmTransacao so
// the exception rolls the work back.
void Executa(const std::string& sql) {
    Query q;
    q.Add(sql);
    q.ExecSQL();
}

// Case-sensitive, unlike the column match in NeedsRestructure, so a column whose name differs only
// in letter case counts as missing here.
bool TemCampoExato(const std::vector<DbColumn>& columns, const std::string& column) {
    return std::any_of(columns.begin(), columns.end(), [&](const DbColumn& c) { return c.Name == column; });
}

// Local time with every field zero-padded, always 19 characters, so the 32-byte buffer always
// holds it and the name it builds sorts by time.
std::string Carimbo() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y_%m_%d_%H_%M_%S", &tm);
    return buf;
}

// Runs work inside one transaction; the engine's message on failure, "" on success. The transaction is over
// (rolled back) before the caller reports, so no message box ever waits while the write lock is held.
template <typename Work> std::string EmTransacao(Work work) {
    // The Transaction lives only inside the try, so when work throws, its destructor runs before
    // the catch. Only std::exception is caught; anything else passes through.
    try {
        Transaction t;
        work();
        t.Commit();
        return "";
    } catch (const std::exception& e) {
        // This text is the only trace of the failure that reaches the caller.
        return e.what();
    }
}

// The unique index is a safety net: a database whose rows already break it keeps working without it.
void CriaIndiceUnicoProcessos() {
    Database& db = FindDatabase();
    try {
        Query q;
        // Looked up by name and case-insensitively, so an index made under the same name in other
        // letter case counts as present.
        q.Add("select 1 from sqlite_master where type = 'index' and name = :Nome collate nocase");
        q.Bind("Nome", std::string(IndiceUnicoProcessos));
        q.Open();
        // Returning when the index exists comes first, so a normal start only reads. With no
        // CaptureProcs table there is nothing to index yet.
        if (q.Next() || !db.HasTable("CaptureProcs"))
            return;
        // Fails when existing rows already share a CaptureProcId. That failure lands in the catch,
        // so such a database keeps working without the index.
        Executa(std::string("create unique index if not exists ") + IndiceUnicoProcessos +
                " on CaptureProcs (CaptureProcId)");
    } catch (const std::exception& e) {
        // The trailing true forces the trace, so an index that could not be made is always
        // recorded.
        Trace(std::string("Índice único ") + IndiceUnicoProcessos + " não criado" + CR + "Erro: " + e.what(), true);
    }
}

// "name on table (columns)"
std::string DefinicaoIndice(const rIndiceBusca& indice) {
    // Example: {"CaptureProcs_LoteId", "CaptureProcs", "LoteId"} gives "CaptureProcs_LoteId on
    // CaptureProcs (LoteId)".
    return indice.Nome + " on " + indice.Tabela + " (" + indice.Colunas + ")";
}

// Made in one transaction when any is missing; a start that finds them all takes no write lock.
void CriaIndicesBusca() {
    Database& db = FindDatabase();
    try {
        // Pointers into the list that IndicesBusca returns. That list is a function-local static,
        // so they stay valid.
        std::vector<const rIndiceBusca*> faltam;
        for (const rIndiceBusca& indice : IndicesBusca()) {
            Query q;
            q.Add("select 1 from sqlite_master where type = 'index' and name = :Nome collate nocase");
            q.Bind("Nome", indice.Nome);
            q.Open();
            // An index whose table does not exist is skipped rather than failing the batch.
            if (!q.Next() && db.HasTable(indice.Tabela))
                faltam.push_back(&indice);
        }
        if (faltam.empty())
            return;
        // Taken only after the read-only scan found work. "if not exists" below covers another
        // program making one of them in the meantime.
        Transaction t;
        for (const rIndiceBusca* indice : faltam)
            Executa("create index if not exists " + DefinicaoIndice(*indice));
        // If any create throws, none of the batch is committed and the catch only traces; the
        // start goes on without these indexes.
        t.Commit();
    } catch (const std::exception& e) {
        Trace(std::string("Índices de busca não criados") + CR + "Erro: " + e.what(), true);
    }
}

// An index as sqlite_master records it: its name and the statement that creates it.
struct rIndiceTabela {
    std::string Nome;
    std::string Sql;
};

// The indexes declared on a table (not the ones the engine makes for its own constraints).
std::vector<rIndiceTabela> IndicesDaTabela(const std::string& table) {
    Query q;
    // "sql is not null" leaves out the automatic indexes the engine keeps for constraints, which
    // have no statement and cannot be dropped or recreated.
    q.Add("select name, sql from sqlite_master where type = 'index' and tbl_name = :Tabela collate nocase and "
          "sql is not null");
    q.Bind("Tabela", table);
    q.Open();
    std::vector<rIndiceTabela> indices;
    while (q.Next())
        indices.push_back({q.Text("name"), q.Text("sql")});
    return indices;
}

// Quotes an identifier for SQL and doubles any quote inside it. Example: a"b becomes "a""b".
std::string NomeSql(const std::string& nome) {
    std::string texto = "\"";
    for (char c : nome)
        texto += c == '"' ? std::string("\"\"") : std::string(1, c);
    return texto + "\"";
}

} // namespace

const std::vector<rIndiceBusca>& IndicesBusca() {
    // Built once on first call. CriaTabelasEstacao creates all thirteen; CriaIndicesBusca creates
    // only those whose name is missing. Changing a column list of an existing name therefore does
    // not reach databases that already have that index.
    static const std::vector<rIndiceBusca> lista = {
        {"CaptureProcsIndexValues_CaptureProcId", "CaptureProcsIndexValues", "CaptureProcId"},
        {"CaptureProcsImages_CaptureProcId", "CaptureProcsImages", "CaptureProcId"},
        {"CaptureProcsChecks_CaptureProcId", "CaptureProcsChecks", "CaptureProcId"},
        {"CaptureProcsFiles_CaptureProcId", "CaptureProcsFiles", "CaptureProcId"},
        // Holds what the clean-ups count and page by, so that counting tens of thousands of candidates reads no row
        // and a page of them comes in their order without sorting them all.
        {"CaptureProcs_Status", "CaptureProcs", "Status, ProcId, CaptureProcId, DataUEnvio, ProtocoloId"},
        {"CaptureProcs_LoteId", "CaptureProcs", "LoteId"},
        {"CaptureProcs_ProtocoloId", "CaptureProcs", "ProtocoloId"},
        {"CaptureProcs_ProcId", "CaptureProcs", "ProcId, ProtocoloId"},
        // The status lists: a class's processes in their order, with what the lists filter and show, read off the
        // index alone.
        {"CaptureProcs_ProcId_CaptureProcId", "CaptureProcs", "ProcId, CaptureProcId, Status, OnSave, ErrorCount"},
        {"Protocolos_ProtocoloId", "Protocolos", "ProtocoloId"},
        {"ProcDef_ProcId", "ProcDef", "ProcID"},
        {"ProcIndexDef_ProcId", "ProcIndexDef", "ProcId, IndexId"},
        {"IndexDef_IndexId", "IndexDef", "IndexID"},
    };
    return lista;
}

const std::vector<rMigracao>& Migracoes() {
    // Applied in this order by UpgradeTables, which stops at the first failure, so a failing entry
    // blocks every later one. An entry with an empty fourth field adds the column with no starting
    // value.
    static const std::vector<rMigracao> lista = {
        {"CaptureProcsImages", "DocCode", "alter table CaptureProcsImages add DocCode varchar(50)", ""},
        {"CaptureProcsFiles", "DocCode", "alter table CaptureProcsFiles add DocCode varchar(50)", ""},
        {"ProcDef", "Digitaliza", "alter table ProcDef add Digitaliza int", "update ProcDef set Digitaliza = 1"},
        {"ProcDef", "RequireFoto", "alter table ProcDef add RequireFoto int", "update ProcDef set RequireFoto = 0"},
        {"CaptureProcs", "ProtocoloId", "alter table CaptureProcs add ProtocoloId int",
         "update CaptureProcs set ProtocoloId = 0"},
        {"CaptureProcs", "ErrorCount", "alter table CaptureProcs add ErrorCount int",
         "update CaptureProcs set ErrorCount = 0"},
        {"CaptureProcs", "OnSave", "alter table CaptureProcs add OnSave int", "update CaptureProcs set OnSave = 0"},
        {"CaptureProcs", "ErrorDesc", "alter table CaptureProcs add ErrorDesc varchar(50)",
         "update CaptureProcs set ErrorDesc = 'Envio Dados'"},
        {"CaptureProcs", "Hora", "alter table CaptureProcs add Hora Time", "update CaptureProcs set Hora = '00:00:00'"},
        {"CaptureProcs", "DataUEnvio", "alter table CaptureProcs add DataUEnvio Date", ""},
        {"CaptureProcs", "HoraUEnvio", "alter table CaptureProcs add HoraUEnvio Time", ""},
        {"ProcDef", "Protocolo", "alter table ProcDef add Protocolo int", "update ProcDef set Protocolo = 0"},
        {"ProcDef", "ConfirmaProtocolo", "alter table ProcDef add ConfirmaProtocolo int",
         "update ProcDef set ConfirmaProtocolo = 0"},
        {"ProcDef", "CPIndexCode", "alter table ProcDef add CPIndexCode varchar(50)",
         "update ProcDef set CPIndexCode = ''"},
        {"Users", "Ativo", "alter table Users add Ativo int", "update Users set Ativo = 1"},
        {"CaptureProcsImages", "IsFoto", "alter table CaptureProcsImages add IsFoto int",
         "update CaptureProcsImages set IsFoto = 0"},
        {"CaptureProcsImages", "IsFile", "alter table CaptureProcsImages add IsFile int",
         "update CaptureProcsImages set IsFile = 0"},
        {"ProcIndexDef", "ListBoxId", "alter table ProcIndexDef add ListBoxId int",
         "update ProcIndexDef set ListBoxId = 0"},
        {"ProcDef", "TypeIndexCode", "alter table ProcDef add TypeIndexCode varchar(50)",
         "update ProcDef set TypeIndexCode = ''"},
    };
    return lista;
}

const std::vector<rTabela>& TabelasInstalacao() {
    // Used whole only by CriaTabelasEstacao. No routine here creates these tables one by one when
    // they are missing.
    static const std::vector<rTabela> lista = {
        {"CaptureProcs", "create table CaptureProcs (CaptureProcId int, ProcId int, Version char(20), Status int, "
                         "LoteId int, UserName char(50), DataHora TimeStamp, ProtocoloId int, ErrorCount int, "
                         "ErrorDesc varchar(50), Hora Time, OnSave int, DataUEnvio Date, HoraUEnvio Time)"},
        {"CaptureProcsImages", "create table CaptureProcsImages (ProcId int, CaptureProcId int, DocId int, "
                               "PageNum int, ImageFileName char(255), DocType int, DocCode varchar(50), "
                               "IsFoto int, IsFile int)"},
        {"CaptureProcsIndexValues", "create table CaptureProcsIndexValues (ProcId int, CaptureProcId int, "
                                    "IndexId int, IndexValue char(255), IndexCode char(50))"},
        {"CaptureProcsChecks", "create table CaptureProcsChecks (ProcId int, CaptureProcId int, "
                               "CheckItemCode char(50), Response char(255), Checked char(1))"},
        {"CaptureProcsFiles", "create table CaptureProcsFiles (CaptureProcId int, DocCode varchar(50))"},
        {"ProcDef", "create table ProcDef (ProcID int, ProcName char(255), Version char(20), Code char(50), "
                    "Ativo int, ProcType char(2), Digitaliza int, RequireFoto int, Protocolo int, "
                    "ConfirmaProtocolo int, CPIndexCode varchar(50), TypeIndexCode varchar(50))"},
        {"IndexDef", "create table IndexDef (IndexID int, IndexName char(255), IndexSize int, CODE char(50), "
                     "Type char(2), Ativo int)"},
        {"ProcIndexDef", "create table ProcIndexDef (Ativo int, ProcId int, IndexId int, IsRequire int, "
                         "IndexOrder int, IsSticky int, FormatType char(255), ListBoxId int)"},
        {"DocDef", "create table DocDef (Ativo int, DocId int, DocName char(255), CODE char(50))"},
        {"ProcDocDef", "create table ProcDocDef (Ativo int, ProcId int, DocId int, IsRequire int, "
                       "IsOverriable int, DocOrder int)"},
        {"ProcCheckItens", "create table ProcCheckItens (Ativo int, ProcId int, CheckItemID int, "
                           "CheckItemName char(255), Code char(50), CheckItemOrder int, isrequired int, "
                           "IsOverridable int)"},
        {"users", "create table users (UserId int, UserPwd char(50), UserName char(50), Ativo int)"},
        {"Lotes", "create table Lotes (LoteId int)"},
    };
    return lista;
}

const std::vector<rTabela>& TabelasDoPrograma() {
    // The tables CreateMissingTables adds to an existing database, in this order;
    // CriaTabelasEstacao also creates them for a new one.
    static const std::vector<rTabela> lista = {
        {"Protocolos", "create table Protocolos (ProtocoloId int, Data Date)"},
        {"StatusUpdate", "create table StatusUpdate (App char(50))"},
        {"Listas", "create table Listas (ListId int, ListValue char(255), ListOrder int, Ativo int)"},
        {"Sources", "create table Sources (SourceId int, SourceName char(255), SourceCode char(255), Ativo int)"},
        {"TypeDef", "create table TypeDef (TypeId int, TypeName char(255), TypeCode char(255), Ativo int)"},
        {"SourcesProcsTypes", "create table SourcesProcsTypes (SourceId int, ProcId int, TypeId int, Ativo int)"},
    };
    return lista;
}

bool CriaTabelasEstacao() {
    Database& db = FindDatabase();
    // This first check runs outside any transaction, so a station that already has tables never
    // takes the write lock.
    if (!db.TableNames().empty())
        return false;
    Transaction t;
    // Another program of the station may have created them while this one waited for the lock.
    if (!db.TableNames().empty())
        return false;
    // Every table of both lists, thirteen plus six.
    for (const auto* lista : {&TabelasInstalacao(), &TabelasDoPrograma()})
        for (const auto& tabela : *lista)
            Executa(tabela.Create);
    // No "if not exists" here or below: the database was empty under the lock, so none of these
    // names can exist yet. An exception leaves the transaction uncommitted, so the database stays
    // without tables.
    Executa(std::string("create unique index ") + IndiceUnicoProcessos + " on CaptureProcs (CaptureProcId)");
    for (const rIndiceBusca& indice : IndicesBusca())
        Executa("create index " + DefinicaoIndice(indice));
    t.Commit();
    return true;
}

bool CreateTableIfMissing(const std::string& table, const std::string& createStatement, bool interactive) {
    Database& db = FindDatabase();
    try {
        // A present table returns here without taking the write lock.
        if (db.HasTable(table))
            return true;
    } catch (const std::exception& e) {
        // Here the table could not even be looked up, so there is no statement to show.
        AvisaFalha(PrefixoVersao() + CR + "Erro ao criar tabela: " + table + CR + "Erro: " + e.what(), interactive);
        return false;
    }
    const std::string erro = EmTransacao([&] {
        // Rechecked under the lock, so a table another program created meanwhile is not created
        // twice.
        if (!db.HasTable(table))
            Executa(createStatement);
    });
    if (erro.empty())
        return true;
    AvisaFalha(PrefixoVersao() + CR + "Erro ao executar SQL para criacao de tabela: " + table + CR + createStatement +
                   CR + " Erro:" + erro,
               interactive);
    return false;
}

bool CreateMissingTables(bool interactive) {
    // Stops at the first table that fails, so later tables are not tried on this start.
    for (const auto& tabela : TabelasDoPrograma())
        if (!CreateTableIfMissing(tabela.Nome, tabela.Create, interactive))
            return false;
    return true;
}

bool AddColumnIfMissing(const std::string& table, const std::string& column, const std::string& alterStatement,
                        const std::string& startStatement, bool interactive) {
    Database& db = FindDatabase();
    try {
        // Already present: done, with no transaction.
        if (TemCampoExato(db.Columns(table), column))
            return true;
    } catch (const std::exception& e) {
        // An unreadable table is traced (forced) and shown when interactive.
        const std::string texto =
            "Falha ao abrir tabela: " + table + " para criacao do campo " + column + CR + "Erro: " + e.what();
        Trace(texto, true);
        if (interactive)
            MostraMensagem(PrefixoVersao() + CR + texto);
        return false;
    }
    // Tracks how far the work got, so the message after rollback names the failing statement.
    // Inicio remains when the recheck or the transaction start threw; Fim when only the commit
    // failed. The last branch below reports both.
    enum class Passo { Inicio, Alter, Valor, Fim } passo = Passo::Inicio;
    bool criado = false;
    const std::string erro = EmTransacao([&] {
        // Another program of the station may have added it while this one waited for the lock.
        if (TemCampoExato(db.Columns(table), column))
            return;
        passo = Passo::Alter;
        Executa(alterStatement);
        passo = Passo::Valor;
        if (!startStatement.empty())
            Executa(startStatement);
        passo = Passo::Fim;
        // Stays false when the recheck found the column, so nothing is traced as created.
        criado = true;
    });
    if (erro.empty()) {
        if (criado)
            Trace("Criado campo" + column + " na Tabela " + table, true);
        return true;
    }
    const std::string V = PrefixoVersao();
    if (passo == Passo::Alter)
        AvisaFalha(V + CR + "Falha ao Criar Campo, tabela: " + table + " para criacao de campo" + CR +
                       "SQL: " + alterStatement + CR + "Erro: " + erro,
                   interactive);
    else if (passo == Passo::Valor)
        AvisaFalha(V + CR + "Falha ao setar valores de campos tabela: " + table + CR + "SQL: " + startStatement + CR +
                       "Erro: " + erro,
                   interactive);
    else
        AvisaFalha("Falha ao Criar Campo na tabela: " + table + CR + "SQL: " + alterStatement + CR + "Erro: " + erro,
                   interactive);
    return false;
}

bool UpgradeTables(bool interactive) {
    for (const auto& m : Migracoes())
        if (!AddColumnIfMissing(m.Tabela, m.Campo, m.Alter, m.Valor, interactive))
            return false;
    // Neither index step can change the result; each catches and traces its own failures.
    CriaIndiceUnicoProcessos();
    CriaIndicesBusca();
    return true;
}

bool NeedsRestructure(const std::string& table, const std::string& column, int width) {
    try {
        const auto columns = FindDatabase().Columns(table);
        // Unlike TemCampoExato, letter case is ignored here, so "indexvalue" finds IndexValue.
        const auto it = std::find_if(columns.begin(), columns.end(), [&](const DbColumn& c) {
            return c.Name.size() == column.size() &&
                   std::equal(c.Name.begin(), c.Name.end(), column.begin(), [](char a, char b) {
                       return std::tolower(static_cast<unsigned char>(a)) ==
                              std::tolower(static_cast<unsigned char>(b));
                   });
        });
        if (it == columns.end())
            throw DbError("campo não encontrado: " + column);
        // A column declared without a width, or already as wide or wider, is never narrowed.
        return Config.ReestruturarTabelas == 1 && it->Width > 0 && it->Width < width;
    } catch (const std::exception& e) {
        Trace("Falha ao verificar campo " + column + " da tabela: " + table + " para reestruturação " + CR +
                  "Erro: " + e.what(),
              true);
        return false;
    }
}

bool RestructureTable(const std::string& table, const std::string& createStatement, bool interactive) {
    // Example: CaptureProcsIndexValues becomes CaptureProcsIndexValues_<YYYY_mm_dd_HH_MM_SS>_old.
    // Two restructures of one table within the same second would want the same name.
    const std::string salva = table + "_" + Carimbo() + "_old";
    const std::string erro = EmTransacao([&] {
        // The indexes go along with the rename; the new table gets them back under their names.
        const std::vector<rIndiceTabela> indices = IndicesDaTabela(table);
        Executa("alter table " + table + " rename to " + salva);
        for (const rIndiceTabela& indice : indices)
            Executa("drop index " + NomeSql(indice.Nome));
        Executa(createStatement);
        // "select *" copies by position, so the create statement must list the same number of
        // columns in the same order as the old table.
        Executa("insert into " + table + " select * from " + salva);
        for (const rIndiceTabela& indice : indices)
            Executa(indice.Sql);
    });
    if (!erro.empty()) {
        // The rollback leaves the table as it was, so a later start can try again.
        AvisaFalha("Falha ao Reestruturar tabela: " + table + CR + "Erro: " + erro, interactive);
        return false;
    }
    Trace("Tabela " + table + " Reestruturada", true);
    return true;
}

bool CheckIndexValuesTable(bool interactive) {
    // The result of RestructureTable is ignored: it reports its own failure, and the start goes on
    // with the narrower column.
    if (NeedsRestructure("CaptureProcsIndexValues", "IndexValue", 255))
        RestructureTable("CaptureProcsIndexValues",
                         "create table CaptureProcsIndexValues (ProcId int, CaptureProcId int, IndexId int, "
                         "IndexValue char(255), IndexCode char(50))",
                         interactive);
    return true;
}
