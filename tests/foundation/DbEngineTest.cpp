/*
 * Tests the database layer the program runs over SQLite. Query collects SQL text with Add, binds
 * named parameters with Bind, and runs with ExecSQL or with Open followed by Next and the typed
 * field readers. Transaction wraps work that is undone unless committed, and Database holds the
 * connection built from parameters that SplitCommaText parses. Each test builds a TestStation with
 * its own database and schema. The concurrency tests open a second Database on the same parameters
 * or run the sqlite3 shell as a second process. Executa runs one statement, Conta counts rows, and
 * Espera polls for the marker files the background shell touches.
 */
#include "foundation/UDbEngine.h"
#include "foundation/UTextos.h"
#include "support/TestStation.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

using namespace std::chrono;

namespace {

void Executa(Database& banco, const std::string& sql) {
    Query q(banco);
    q.Add(sql);
    q.ExecSQL();
}

// Reads count(*) through the alias Total, so the row count is taken by the field's alias.
int64_t Conta(Database& banco, const std::string& tabela) {
    Query q(banco);
    q.Add("select count(*) as Total from " + tabela);
    q.Open();
    q.Next();
    return q.Int64("Total");
}

// Runs a script in the sqlite3 shell, a second process, in the background; it touches `pronto` once it
// holds what the script takes, and `fim` when it ends.
void ShellEmSegundoPlano(const std::string& banco, const std::string& script, const std::string& pronto,
                         const std::string& fim) {
    // The script ends by touching pronto, sleeping 3 seconds with its transaction still open, then
    // committing. The caller therefore has about three seconds while the other process holds the
    // write lock.
    WriteFileBytes(banco + ".script", script + "\n.shell touch " + pronto + "\n.shell sleep 3\ncommit;\n");
    // The trailing & backgrounds the shell so system returns at once; fim is touched after the
    // shell exits, whatever its result.
    const std::string cmd = "(sqlite3 " + banco + " < " + banco + ".script; touch " + fim + ") >/dev/null 2>&1 &";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
}

// Polls every 20 ms until the file appears, and returns false if limite passes first.
bool Espera(const std::string& arquivo, seconds limite = seconds(10)) {
    const auto fim = steady_clock::now() + limite;
    while (!FileExists(arquivo)) {
        if (steady_clock::now() > fim)
            return false;
        std::this_thread::sleep_for(milliseconds(20));
    }
    return true;
}

// Adds a BUSY TIMEOUT item to the station's connection parameters; the timing tests below treat it
// as milliseconds.
TestStationOptions ComBusyTimeout(int ms) {
    TestStationOptions opcoes;
    opcoes.confDbExtra = "\"BUSY TIMEOUT=" + std::to_string(ms) + "\"";
    return opcoes;
}

} // namespace

TEST(DbEngine, BindsByNameWithoutCaseAndReadsTypedFields) {
    TestStation estacao;
    Executa(estacao.Db(), "create table T (Id int, Nome char(50), Dia Date, Hora Time, Momento TimeStamp, Valor int)");
    Query ins(estacao.Db());
    ins.Add("insert into T (Id, Nome, Dia, Hora, Momento, Valor)");
    ins.Add("values (:ID, :nome, :Dia, :hora, :MOMENTO, :Valor)");
    // 3000000000 does not fit in 32 bits, so Int on this field throws below while Int64 reads it.
    ins.Bind("id", 3000000000LL);
    ins.Bind("NOME", std::string("João"));
    ins.Bind("dia", DbDate{year{2024} / 3 / 5});
    ins.Bind("Hora", DbTime{hours{14} + minutes{5} + seconds{9}});
    ins.Bind("momento", local_days{year{2024} / 12 / 31} + hours{23} + minutes{59} + seconds{8});
    // Binding nullptr stores NULL, which reads back as 0 and as empty text, with IsNull true.
    ins.Bind("valor", nullptr);
    EXPECT_EQ(ins.ExecSQL(), 1);

    Query q(estacao.Db());
    // Parameter names match without case, both in the SQL and in Bind.
    q.Add("select * from T where Id = :Id and Nome = :NOME");
    q.Bind("iD", int64_t{3000000000LL});
    q.Bind("nome", "João");
    q.Open();
    ASSERT_EQ(q.RecordCount(), 1);
    ASSERT_TRUE(q.Next());
    EXPECT_EQ(q.Int64("ID"), 3000000000LL);
    EXPECT_THROW(q.Int("id"), DbError);
    EXPECT_EQ(q.Text("nome"), "João");
    // Dates, times and timestamps read as text come back in the form yyyy-mm-dd hh:mm:ss.
    EXPECT_EQ(q.Text("Dia"), "2024-03-05");
    EXPECT_EQ(q.Date("dia"), DbDate(year{2024} / 3 / 5));
    EXPECT_EQ(q.Text("Hora"), "14:05:09");
    EXPECT_EQ(q.Time("HORA").to_duration(), hours{14} + minutes{5} + seconds{9});
    EXPECT_EQ(q.Text("Momento"), "2024-12-31 23:59:08");
    EXPECT_EQ(DbTimeText(q.Time("Momento")), "23:59:08");
    EXPECT_EQ(DbDateTimeText(q.DateTime("momento")), "2024-12-31 23:59:08");
    EXPECT_TRUE(q.IsNull("Valor"));
    EXPECT_EQ(q.Int("Valor"), 0);
    EXPECT_EQ(q.Text("Valor"), "");
    EXPECT_THROW(q.Text("Inexistente"), DbError);
    // Int on a text column throws rather than converting.
    EXPECT_THROW(q.Int("Nome"), DbError);
    EXPECT_FALSE(q.Next());
}

TEST(DbEngine, SameParameterWrittenInTwoCasesTakesOneValue) {
    TestStation estacao;
    Query q(estacao.Db());
    // Three spellings of one name are a single parameter, so one Bind fills all three, and C shows
    // it is used as a number (41 + 1).
    q.Add("select :CaptureprocId as A, :CaptureProcId as B, :captureprocid + 1 as C");
    q.Bind("CAPTUREPROCID", 41);
    q.Open();
    ASSERT_TRUE(q.Next());
    EXPECT_EQ(q.Int("a"), 41);
    EXPECT_EQ(q.Int("b"), 41);
    EXPECT_EQ(q.Int("c"), 42);
}

// A query keeps its statement prepared between runs: each run binds the values set last, a failed run leaves the
// statement ready for the next, and values bound before the text grows still apply.
TEST(DbEngine, KeptStatementBindsFreshValuesOnEveryRun) {
    TestStation estacao;
    Executa(estacao.Db(), "create table T (Id int primary key, Nome text)");
    Query ins(estacao.Db());
    ins.Add("insert into T (Id, Nome) values (:Id, :Nome)");
    // A long value first, then shorter ones and a null, so each row must hold only the value bound
    // for its own run.
    const std::pair<int, const char*> linhas[] = {
        {1, "um nome bem mais longo que os que vêm depois dele"}, {2, "dois"}, {3, nullptr}, {4, "quatro"}};
    for (const auto& [id, nome] : linhas) {
        ins.Bind("Id", id);
        ins.Bind("Nome", nome);
        EXPECT_EQ(ins.ExecSQL(), 1);
    }
    ins.Bind("Id", 2);
    ins.Bind("Nome", std::string("repetido"));
    // Id 2 repeats a primary key, so this run throws. The Nome bound for it stays and goes in with
    // Id 5, since the select expects "repetido" for 5.
    EXPECT_THROW(ins.ExecSQL(), DbError);
    ins.Bind("Id", 5);
    EXPECT_EQ(ins.ExecSQL(), 1);

    Query sel(estacao.Db());
    sel.Add("select Nome from T where Id = :Id");
    const std::pair<int, const char*> esperadas[] = {
        {1, "um nome bem mais longo que os que vêm depois dele"}, {2, "dois"}, {4, "quatro"}, {5, "repetido"}};
    for (const auto& [id, nome] : esperadas) {
        sel.Bind("id", id);
        sel.Open();
        ASSERT_TRUE(sel.Next()) << id;
        EXPECT_EQ(sel.Text("Nome"), nome);
    }
    sel.Bind("id", 3);
    sel.Open();
    ASSERT_TRUE(sel.Next());
    EXPECT_TRUE(sel.IsNull("Nome"));
    EXPECT_EQ(Conta(estacao.Db(), "T"), 5);

    // A Bind made before more text is added with Add still applies after it.
    Query q(estacao.Db());
    q.Add("select :A as A");
    q.Bind("a", 7);
    q.Add(", :B as B");
    q.Bind("b", "x");
    q.Open();
    ASSERT_TRUE(q.Next());
    EXPECT_EQ(q.Int("A"), 7);
    EXPECT_EQ(q.Text("B"), "x");
}

// Runs that bind their names in another order, spelling or buffer than the run before still put each value in its
// own column: a query remembers where each Bind of the last run went, and must not trust that blindly.
TEST(DbEngine, BindsInChangingOrderAndSpellingReachTheirOwnColumns) {
    TestStation estacao;
    Executa(estacao.Db(), "create table T (A int, B int, C int)");
    Query ins(estacao.Db());
    ins.Add("insert into T (A, B, C) values (:A, :B, :C)");
    // Later runs change the order and case of the names. The fifth run binds no C, so C keeps 400
    // from the run before. The sixth binds A twice, and the last value, 7, wins.
    const std::vector<std::vector<std::pair<const char*, int>>> corridas = {
        {{"A", 1}, {"B", 10}, {"C", 100}},
        {{"A", 2}, {"B", 20}, {"C", 200}},
        {{"B", 30}, {"A", 3}, {"C", 300}},
        {{"c", 400}, {"a", 4}, {"b", 40}},
        {{"A", 5}, {"B", 50}},
        {{"A", 6}, {"A", 7}, {"B", 70}, {"C", 700}},
    };
    // One buffer for every name, as a caller building names would do.
    std::string nome;
    for (const auto& binds : corridas) {
        for (const auto& [n, v] : binds) {
            nome = n;
            // Every Bind is handed the same string object with new contents, so the query cannot
            // tell the names apart by the buffer they arrive in.
            ins.Bind(nome, v);
        }
        EXPECT_EQ(ins.ExecSQL(), 1);
    }
    Query sel(estacao.Db());
    sel.Add("select A, B, C from T order by rowid");
    sel.Open();
    const int esperadas[][3] = {{1, 10, 100}, {2, 20, 200}, {3, 30, 300}, {4, 40, 400}, {5, 50, 400}, {7, 70, 700}};
    for (const auto& linha : esperadas) {
        ASSERT_TRUE(sel.Next());
        EXPECT_EQ((std::array{sel.Int("A"), sel.Int("B"), sel.Int("C")}), (std::array{linha[0], linha[1], linha[2]}));
    }
    EXPECT_FALSE(sel.Next());
}

// A statement a finished query leaves behind serves the next query of the same text: without the old values, and
// with the columns the table has now.
TEST(DbEngine, StatementOfAFinishedQueryServesTheNextWithoutItsValues) {
    TestStation estacao;
    Executa(estacao.Db(), "create table T (Id int, Nome text)");
    const std::string insere = "insert into T (Id, Nome) values (:Id, :Nome)";
    {
        Query q(estacao.Db());
        q.Add(insere);
        q.Bind("Id", 1);
        q.Bind("Nome", "um");
        q.ExecSQL();
    }
    Query semNome(estacao.Db());
    semNome.Add(insere);
    // Only Id is bound. The statement left by the earlier query carries no Nome value, so the run
    // is refused as a parameter without a value and nothing is inserted.
    semNome.Bind("Id", 2);
    EXPECT_THROW(semNome.ExecSQL(), DbError);
    EXPECT_EQ(Conta(estacao.Db(), "T"), 1);

    const auto colunas = [&] {
        Query q(estacao.Db());
        q.Add("select * from T");
        q.Open();
        return q.FieldNames();
    };
    EXPECT_EQ(colunas(), (std::vector<std::string>{"Id", "Nome"}));
    // After a column is added, a fresh select * reports it, so a reused statement does not keep
    // the old column list.
    Executa(estacao.Db(), "alter table T add column Extra int");
    EXPECT_EQ(colunas(), (std::vector<std::string>{"Id", "Nome", "Extra"}));
}

// A unidirectional query steps its rows as they are asked for: a row the engine cannot produce fails at its Next, not
// at Open. Left half read, it gives its statement back reset: the next query of that text reads from the first row,
// and no snapshot is left behind to keep the connection from writing after another connection wrote.
TEST(DbEngine, UniDirectionalQueryStepsItsRowsAndLeavesNothingHeld) {
    TestStation estacao;
    Database outra;
    outra.SetParams(estacao.Db().Params());
    Executa(estacao.Db(), "create table T (Id int)");
    Executa(estacao.Db(), "insert into T values (1), (2), (3)");
    // Without an order, rows come from the table as they are stepped.
    const std::string estoura = "select case when Id = 3 then abs(-9223372036854775807 - 1) else Id end as V from T";
    Query inteira(estacao.Db());
    inteira.Add(estoura);
    // The default query already fails at Open, because it reaches row 3 there. The unidirectional
    // one cannot give a RecordCount, reads rows 1 and 2, and fails only at the third Next.
    EXPECT_THROW(inteira.Open(), DbError);
    Query passo(estacao.Db());
    passo.SetUniDirectional(true);
    passo.Add(estoura);
    passo.Open();
    EXPECT_THROW(passo.RecordCount(), DbError);
    for (int v : {1, 2}) {
        ASSERT_TRUE(passo.Next());
        EXPECT_EQ(passo.Int("V"), v);
    }
    EXPECT_THROW(passo.Next(), DbError);

    const std::string todas = "select Id from T order by Id";
    auto le = [&] {
        Query q(estacao.Db());
        q.SetUniDirectional(true);
        q.Add(todas);
        q.Open();
        std::vector<int> ids;
        while (q.Next())
            ids.push_back(q.Int("Id"));
        return ids;
    };
    {
        // Left after one row: when it goes out of scope its statement must be reset, or a read
        // snapshot would stay open on estacao's connection.
        Query metade(estacao.Db());
        metade.SetUniDirectional(true);
        metade.Add(todas);
        metade.Open();
        ASSERT_TRUE(metade.Next());
        EXPECT_EQ(metade.Int("Id"), 1);
    }
    // outra writes first, then estacao must still commit a write of its own, which a snapshot left
    // over from the half-read query would prevent.
    Executa(outra, "insert into T values (4)");
    {
        Transaction t(estacao.Db());
        Executa(estacao.Db(), "insert into T values (5)");
        t.Commit();
    }
    EXPECT_EQ(le(), (std::vector<int>{1, 2, 3, 4, 5}));

    // Closed early, the same query object opens again from the first row; a bind while it steps starts it over.
    Query q(estacao.Db());
    q.SetUniDirectional(true);
    q.Add("select Id from T where Id >= :De order by Id");
    q.Bind("De", 2);
    q.Open();
    ASSERT_TRUE(q.Next());
    // After Close, Next returns false rather than throwing.
    q.Close();
    EXPECT_FALSE(q.Next());
    q.Bind("De", 4);
    q.Open();
    ASSERT_TRUE(q.Next());
    EXPECT_EQ(q.Int("Id"), 4);
    // A Bind while the query steps drops the current row: reading a field throws until Open runs
    // again.
    q.Bind("De", 5);
    EXPECT_THROW(q.Int("Id"), DbError);
    q.Open();
    ASSERT_TRUE(q.Next());
    EXPECT_EQ(q.Int("Id"), 5);
    EXPECT_FALSE(q.Next());
    // Writes from both connections after the partly read queries must all be seen by a fresh read,
    // seven rows in all.
    Executa(outra, "insert into T values (6)");
    Executa(estacao.Db(), "insert into T values (7)");
    EXPECT_EQ(le().size(), 7u);
}

TEST(DbEngine, StatementFormsOfTheSystem) {
    TestStation estacao;
    for (const char* sql :
         {"insert into ProcDef (ProcID, ProcName, Ativo, Protocolo, ConfirmaProtocolo) values (10, 'A', 1, 1, 0)",
          "insert into ProcDef (ProcID, ProcName, Ativo, Protocolo, ConfirmaProtocolo) values (11, 'B', 1, 0, 0)",
          "insert into CaptureProcs (CaptureProcId, ProcId, Status, ProtocoloId) values (1, 10, 2, 0)",
          "insert into CaptureProcs (CaptureProcId, ProcId, Status, ProtocoloId) values (2, 10, 4, 7)",
          "insert into CaptureProcs (CaptureProcId, ProcId, Status, ProtocoloId) values (3, 11, 1, 0)",
          "insert into Protocolos (ProtocoloId, Data) values (7, '2024-01-02')",
          "insert into Protocolos (ProtocoloId, Data) values (8, '2024-01-03')"})
        Executa(estacao.Db(), sql);

    struct Caso {
        const char* sql;
        const char* campo;
        std::string esperado;
    } casos[] = {
        {"select count(*) as NrTotal from CaptureProcs, ProcDef where Protocolo = 1 and ProcDef.ProcId = "
         "CaptureProcs.ProcId and ((Status > 1 and ConfirmaProtocolo = 0) or (Status = 4 and ConfirmaProtocolo = 1)) "
         "and ProtocoloId = 0",
         "NrTotal", "1"},
        {"select Max(CaptureProcId) as Ultimo from CaptureProcs ", "Ultimo", "3"},
        {"select count(*) as N from (select distinct ProcDef.* from CaptureProcs, ProcDef where "
         "CaptureProcs.ProcId = ProcDef.ProcId)",
         "N", "2"},
        {" select ProtocoloId from Protocolos where ProtocoloId not in (select ProtocoloId from CaptureProcs) "
         "order by ProtocoloId desc",
         "ProtocoloId", "8"},
        {"select CaptureProcId from CaptureProcs where not ProtocoloId in ( select ProtocoloId from Protocolos) "
         "and ProcId in (select ProcID from ProcDef where Ativo = 1) order by CaptureProcId desc",
         "CaptureProcId", "3"},
        {"select LoteId, CaptureProcId, ProcDef.ProcId from CaptureProcs, ProcDef where CaptureProcs.ProcId = "
         "ProcDef.ProcId and LoteId is null order by ProcDef.ProcId desc, CaptureProcId",
         "procid", "11"},
    };
    // Each form must give at least one row, and the named field of its first row is compared as
    // text.
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.sql);
        Query q(estacao.Db());
        q.Add(caso.sql);
        q.Open();
        ASSERT_TRUE(q.Next());
        EXPECT_EQ(q.Text(caso.campo), caso.esperado);
    }

    Executa(estacao.Db(), "alter table Protocolos add Extra int");
    // Only CaptureProcId 2 has Status 4, so one row reaches Lotes.
    Executa(estacao.Db(), "insert into Lotes select LoteId from CaptureProcs where Status = 4");
    EXPECT_EQ(Conta(estacao.Db(), "Lotes"), 1);
    // In a join of "select *", the first of two equal column names is the one read.
    Query q(estacao.Db());
    q.Add("select * from CaptureProcs, ProcDef where CaptureProcs.ProcId = ProcDef.ProcID and CaptureProcId = 3");
    q.Open();
    ASSERT_TRUE(q.Next());
    EXPECT_EQ(q.Text("Version"), "");
    EXPECT_EQ(q.Int("ProcId"), 11);
}

TEST(DbEngine, MisuseIsRefusedWithAClearError) {
    TestStation estacao;
    struct Caso {
        const char* nome;
        std::function<void()> passo;
    } casos[] = {
        {"parâmetro sem valor",
         [&] {
             Query q(estacao.Db());
             q.Add("select * from ProcDef where ProcId = :ProcId");
             q.Open();
         }},
        {"parâmetro que não existe",
         [&] {
             Query q(estacao.Db());
             q.Add("select * from ProcDef where ProcId = :ProcId");
             q.Bind("ClassId", 1);
         }},
        {"dois comandos",
         [&] {
             Query q(estacao.Db());
             q.Add("delete from Lotes; delete from ProcDef");
             q.ExecSQL();
         }},
        {"erro de sintaxe",
         [&] {
             Query q(estacao.Db());
             q.Add("selec * from ProcDef");
             q.Open();
         }},
        {"tabela inexistente",
         [&] {
             Query q(estacao.Db());
             q.Add("select * from NaoExiste");
             q.Open();
         }},
        {"campo sem registro corrente",
         [&] {
             Query q(estacao.Db());
             q.Add("select 1 as A");
             q.Open();
             q.Int("A");
         }},
    };
    // Each misuse must throw DbError rather than run or fail silently.
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        EXPECT_THROW(caso.passo(), DbError);
    }
    try {
        Query q(estacao.Db());
        q.Add("select * from NaoExiste");
        q.Open();
        FAIL();
    } catch (const DbError& e) {
        // The error text is SQLite's own message, passed through as it is.
        EXPECT_STREQ(e.what(), "no such table: NaoExiste");
    }
}

TEST(DbEngine, TransactionsCommitRollBackAndNest) {
    TestStation estacao;
    {
        // A transaction left without Commit is rolled back at the end of its scope.
        Transaction t(estacao.Db());
        Executa(estacao.Db(), "insert into Lotes values (1)");
    }
    EXPECT_EQ(Conta(estacao.Db(), "Lotes"), 0);
    {
        Transaction t(estacao.Db());
        Executa(estacao.Db(), "insert into Lotes values (1)");
        {
            // An inner transaction left uncommitted undoes only its own insert (2). The committed
            // inner one (3) survives with the outer commit, so the result is 1,3.
            Transaction interna(estacao.Db());
            Executa(estacao.Db(), "insert into Lotes values (2)");
        }
        {
            Transaction interna(estacao.Db());
            Executa(estacao.Db(), "insert into Lotes values (3)");
            interna.Commit();
        }
        t.Commit();
    }
    Query q(estacao.Db());
    q.Add("select group_concat(LoteId) as L from (select LoteId from Lotes order by LoteId)");
    q.Open();
    q.Next();
    EXPECT_EQ(q.Text("L"), "1,3");
    // After the outer commit no transaction is left open.
    EXPECT_FALSE(estacao.Db().InTransaction());
}

// A routine handed its database works on that one, never on another station's.
TEST(DbEngine, QueryAndTransactionOnTheDatabaseTheyAreGiven) {
    TestStation estacao;
    TestStation outra;
    Database& primeira = estacao.Db();
    {
        Transaction t(primeira);
        Query q(primeira);
        q.Add("insert into Lotes values (:Lote)");
        q.Bind("Lote", 5);
        q.ExecSQL();
        t.Commit();
    }
    // The other station's database stays empty, so the insert went only to the database it was
    // given.
    EXPECT_EQ(Conta(outra.Db(), "Lotes"), 0);
    Query q(primeira);
    q.Add("select count(*) as Total from Lotes");
    q.Open();
    q.Next();
    EXPECT_EQ(q.Int("Total"), 1);
    {
        // The delete is never committed, so leaving the scope undoes it and the count is still 1.
        Transaction desfeita(primeira);
        Query apaga(primeira);
        apaga.Add("delete from Lotes");
        apaga.ExecSQL();
    }
    q.Open();
    q.Next();
    EXPECT_EQ(q.Int("Total"), 1);
}

TEST(DbEngine, TablesAndColumnsWithDeclaredWidths) {
    TestStation estacao;
    const auto tabelas = estacao.Db().TableNames();
    // The station schema has 19 tables. HasTable matches names without case and does not accept a
    // .db suffix.
    EXPECT_EQ(tabelas.size(), 19u);
    EXPECT_TRUE(estacao.Db().HasTable("USERS"));
    EXPECT_TRUE(estacao.Db().HasTable("captureprocs"));
    EXPECT_FALSE(estacao.Db().HasTable("CaptureProcs.db"));
    const auto colunas = estacao.Db().Columns("captureprocsindexvalues");
    ASSERT_EQ(colunas.size(), 5u);
    EXPECT_EQ(colunas[3].Name, "IndexValue");
    // Width is the declared character length (255, 50); the first column, with no declared length,
    // reports 0.
    EXPECT_EQ(colunas[3].Width, 255);
    EXPECT_EQ(colunas[4].Width, 50);
    EXPECT_EQ(colunas[0].Width, 0);
    EXPECT_THROW(estacao.Db().Columns("Nada"), DbError);
}

TEST(DbEngine, CommaTextItems) {
    struct Caso {
        const char* texto;
        std::vector<std::string> itens;
    } casos[] = {
        {"PATH=/a/db,\"DEFAULT DRIVER=PARADOX\",ENABLE BCD=TRUE",
         {"PATH=/a/db", "DEFAULT DRIVER=PARADOX", "ENABLE BCD=TRUE"}},
        {"\"PATH=/home/o, b/db\" , \"BUSY TIMEOUT=300\"", {"PATH=/home/o, b/db", "BUSY TIMEOUT=300"}},
        {"\"A=\"\"x\"\"\",,B=1", {"A=\"x\"", "B=1"}},
        {"", {}},
    };
    // Inside quotes, commas and spaces stay, and a doubled quote becomes one quote. An empty item
    // between commas is dropped, and spaces around a quoted item are trimmed.
    for (const auto& caso : casos)
        EXPECT_EQ(SplitCommaText(caso.texto), caso.itens) << caso.texto;

    Database db;
    // Keys match without case. PATH gains a trailing slash, and the database file is station.db
    // inside it.
    db.SetParams(SplitCommaText("path=/x/db,\"Busy Timeout=250\""));
    EXPECT_EQ(db.Directory(), "/x/db/");
    EXPECT_EQ(db.FilePath(), "/x/db/station.db");
    EXPECT_EQ(db.BusyTimeout(), 250);
    // A busy timeout that is not a number falls back to Database::DefaultBusyTimeout.
    db.SetParams({"PATH=/x", "BUSY TIMEOUT=muito"});
    EXPECT_EQ(db.BusyTimeout(), Database::DefaultBusyTimeout);
}

TEST(DbEngine, WriterOfAnotherConnectionWaitsForTheBusyTimeoutThenFails) {
    TestStation estacao(ComBusyTimeout(400));
    Database outra;
    outra.SetParams(estacao.Db().Params());
    Executa(estacao.Db(), "insert into Lotes values (1)");

    // estacao keeps a write transaction open, so outra's insert waits out the 400 ms busy timeout
    // and then fails with SQLITE_BUSY, code 5.
    Transaction t(estacao.Db());
    Executa(estacao.Db(), "insert into Lotes values (2)");
    const auto inicio = steady_clock::now();
    try {
        Executa(outra, "insert into Lotes values (3)");
        FAIL() << "a escrita concorrente deveria falhar";
    } catch (const DbError& e) {
        EXPECT_STREQ(e.what(), "database is locked");
        EXPECT_EQ(e.Code(), 5);
    }
    // The lower bound checks that the failure came only after waiting close to the whole timeout.
    EXPECT_GE(steady_clock::now() - inicio, milliseconds(350));
    // The reader sees the last committed state at once.
    const auto leitura = steady_clock::now();
    // Reading from outra is not held up by estacao's open write, and it sees only the committed
    // row.
    EXPECT_EQ(Conta(outra, "Lotes"), 1);
    EXPECT_LT(steady_clock::now() - leitura, milliseconds(300));
    t.Commit();
    EXPECT_EQ(Conta(outra, "Lotes"), 2);
    // Once estacao has committed, outra can write again.
    Executa(outra, "insert into Lotes values (3)");
}

TEST(DbEngine, AnotherProcessHoldingTheWriteLock) {
    TestStation estacao(ComBusyTimeout(500));
    Executa(estacao.Db(), "insert into Lotes values (1)");
    estacao.Db().Close();
    const std::string pronto = estacao.Base() + "pronto", fim = estacao.Base() + "fim";
    // The shell takes the write lock with begin immediate and holds it for about three seconds
    // before committing row 2.
    ShellEmSegundoPlano(estacao.DbFile(), "begin immediate;\ninsert into Lotes values (2);", pronto, fim);
    ASSERT_TRUE(Espera(pronto));

    // A WAL reader is not blocked by the other process's writer.
    auto inicio = steady_clock::now();
    EXPECT_EQ(Conta(estacao.Db(), "Lotes"), 1);
    EXPECT_LT(steady_clock::now() - inicio, milliseconds(300));

    inicio = steady_clock::now();
    // Opening a Transaction also asks for the write lock, so it must fail after the 500 ms
    // timeout; the upper bound shows it did not wait for the shell to finish.
    try {
        Transaction t(estacao.Db());
        FAIL() << "BEGIN IMMEDIATE deveria esperar e falhar";
    } catch (const DbError& e) {
        EXPECT_STREQ(e.what(), "database is locked");
    }
    const auto espera = steady_clock::now() - inicio;
    EXPECT_GE(espera, milliseconds(450));
    EXPECT_LT(espera, milliseconds(1800));

    // Once the shell has committed row 2, estacao can write again, which gives three rows.
    ASSERT_TRUE(Espera(fim));
    Executa(estacao.Db(), "insert into Lotes values (3)");
    EXPECT_EQ(Conta(estacao.Db(), "Lotes"), 3);
}

TEST(DbEngine, WriterWaitingWithinTheTimeoutSucceeds) {
    // An 8000 ms timeout outlasts the shell's three-second hold, so the insert waits and then
    // succeeds. The count of 2 is rows 2 and 3, as nothing else was inserted.
    TestStation estacao(ComBusyTimeout(8000));
    estacao.Db().Close();
    const std::string pronto = estacao.Base() + "pronto", fim = estacao.Base() + "fim";
    ShellEmSegundoPlano(estacao.DbFile(), "begin immediate;\ninsert into Lotes values (2);", pronto, fim);
    ASSERT_TRUE(Espera(pronto));
    Executa(estacao.Db(), "insert into Lotes values (3)");
    EXPECT_EQ(Conta(estacao.Db(), "Lotes"), 2);
    ASSERT_TRUE(Espera(fim));
}

// A second connection of the program (as the receipt library opens its own) must leave the locks of the first
// in place: without them another program that ends its connection takes the write-ahead log for its own and
// deletes it, and what the first connection writes afterwards is lost.
TEST(DbEngine, SecondConnectionOfTheProgramKeepsTheFirstOnesLog) {
    TestStation estacao;
    Executa(estacao.Db(), "insert into Lotes values (1)");
    {
        Database outra;
        outra.SetParams(estacao.Db().Params());
        EXPECT_EQ(Conta(outra, "Lotes"), 1);
    }
    const std::string conta = "sqlite3 " + estacao.DbFile() + " 'select count(*) from Lotes'";
    std::string saida;
    // The sqlite3 shell opening and closing the file plays the other program that could take the
    // log over.
    ASSERT_EQ(RunCommand(conta, &saida), 0) << saida;
    Executa(estacao.Db(), "insert into Lotes values (2)");
    ASSERT_EQ(RunCommand(conta, &saida), 0);
    EXPECT_EQ(saida, "2\n");
    // The -wal file still exists after the shell has come and gone, so the shell's close did not
    // remove it.
    EXPECT_TRUE(FileExists(estacao.DbFile() + "-wal"));
}

TEST(DbEngine, ClosedConnectionReopensOnDemandAndPrivateDirIsTheTempFolder) {
    TestStation estacao;
    // Close drops the connection, and the next query reconnects by itself.
    estacao.Db().Close();
    EXPECT_FALSE(estacao.Db().Connected());
    EXPECT_EQ(Conta(estacao.Db(), "Lotes"), 0);
    EXPECT_TRUE(estacao.Db().Connected());
    // The private directory is the station's temporary folder.
    EXPECT_EQ(estacao.Db().PrivateDir(), estacao.PrivateDir());
    Query q(estacao.Db());
    q.Add("pragma journal_mode");
    q.Open();
    q.Next();
    // The connection runs in WAL journal mode, which the reader and writer tests above depend on.
    EXPECT_EQ(q.Text("journal_mode"), "wal");
}
