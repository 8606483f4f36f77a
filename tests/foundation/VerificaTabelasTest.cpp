/*
 * Exercises VerifyTables on a station database whose CaptureProcs table holds 3000 rows and then
 * has one page overwritten, with the page found through the dbstat virtual table. Helpers fill the
 * table in one transaction, pick a mid-tree leaf or the first overflow page, garble it in the
 * closed file and check that each surviving row still has its original name. The cases are a sound
 * database, a repair that rebuilds the readable rows and keeps a backup, a repair blocked by
 * another process's write lock, and a missing table. Trace messages are compared word for word.
 */
#include "foundation/UDbEngine.h"
#include "foundation/UTabelas.h"
#include "foundation/UVerificaTabelas.h"
#include "support/TestStation.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

void Executa(Database& db, const std::string& sql) {
    Query q(db);
    q.Add(sql);
    q.ExecSQL();
}

// Returns the first column of the first row, or -1 when the query yields no row.
int64_t Numero(Database& db, const std::string& sql) {
    Query q(db);
    q.Add(sql);
    q.Open();
    return q.Next() ? q.Int64(q.FieldNames().at(0)) : -1;
}

std::string NomeUsuario(int id) {
    // Row 1500 gets a 20000-character name, long enough to give the table the overflow chain the
    // overflow case damages; every other id maps to its own short text.
    return id == 1500 ? std::string(20000, 'x') : "usuario " + std::to_string(id * 7);
}

const int TotalProcessos = 3000;

void PreencheProcessos(Database& db) {
    // All rows go in under one transaction through a single query rebound for each id; Lotes gets
    // its one row, 55, which later checks count.
    Transaction t(db);
    Query q(db);
    q.Add("insert into CaptureProcs (CaptureProcId, ProcId, Status, LoteId, UserName, ErrorDesc)");
    q.Add("values (:Id, 10, 1, 0, :Nome, 'Envio Dados')");
    for (int id = 1; id <= TotalProcessos; ++id) {
        q.Bind("Id", id);
        q.Bind("Nome", NomeUsuario(id));
        q.ExecSQL();
    }
    Executa(db, "insert into Lotes values (55)");
    t.Commit();
}

struct Pagina {
    int64_t numero = 0;
    int64_t linhas = 0;
};

// A page of the table found through the dbstat virtual table: a leaf from the middle of the tree, or the first
// page of the long value's overflow chain (whose link to the next page every read needs).
Pagina AchaPagina(Database& db, const std::string& tabela, const std::string& tipo) {
    Query q(db);
    q.Add("select pageno, ncell from dbstat where name = :Tabela and pagetype = :Tipo order by path");
    q.Bind("Tabela", tabela);
    q.Bind("Tipo", tipo);
    q.Open();
    // For leaves the rows, in path order, are walked to the middle one, so the chosen page is
    // neither the first nor the last leaf; for overflow the first row is taken. The loop calls
    // Next one time more than the index, which lands on that row.
    const int posicao = tipo == "leaf" ? q.RecordCount() / 2 : 0;
    for (int i = 0; i <= posicao; ++i)
        q.Next();
    return {q.Int64("pageno"), q.Int64("ncell")};
}

// Overwrites one page of the closed database file with garbage.
void EstragaPagina(TestStation& estacao, int64_t pagina) {
    // The page size is read while the database is still open, since it is closed on the next line.
    const int64_t tamanho = Numero(estacao.Db(), "pragma page_size");
    estacao.Db().Close();
    // With no -wal file left, the main file holds every page, so no WAL copy can stand in for the
    // garbled one.
    ASSERT_FALSE(FileExists(estacao.DbFile() + "-wal"));
    std::fstream f(estacao.DbFile(), std::ios::in | std::ios::out | std::ios::binary);
    // Pages are numbered from 1: page 3 at a page size of 4096 starts at byte 8192.
    f.seekp((pagina - 1) * tamanho);
    const std::string lixo(static_cast<size_t>(tamanho), '\xAB');
    f.write(lixo.data(), static_cast<std::streamsize>(lixo.size()));
    ASSERT_TRUE(f.good());
}

bool TemDbstat(Database& db) {
    // dbstat only exists when SQLite was built with it; the tests that need it skip otherwise.
    return Numero(db, "select sqlite_compileoption_used('ENABLE_DBSTAT_VTAB')") == 1;
}

// Every row left must be one of the originals, intact.
void ConfereProcessos(Database& db, int64_t esperados) {
    Query q(db);
    q.Add("select CaptureProcId, UserName from CaptureProcs order by CaptureProcId");
    q.Open();
    EXPECT_EQ(q.RecordCount(), esperados);
    while (q.Next())
        ASSERT_EQ(q.Text("UserName"), NomeUsuario(q.Int("CaptureProcId")));
}

std::vector<std::string> Danificadas(Database& db) {
    std::vector<std::string> lista;
    for (const auto& T : SystemTableList) {
        // Each entry loses its last three characters to give the table name; the messages show
        // names such as CaptureProcs.db.
        const std::string tabela = T.substr(0, T.size() - 3);
        if (db.Verify(tabela).ErrorLevel != 0)
            lista.push_back(tabela);
    }
    return lista;
}

} // namespace

TEST(VerificaTabelas, SoundTablesPassSilentlyAndLeaveNoFile) {
    TestStation estacao;
    Database& db = estacao.Db();
    PreencheProcessos(db);
    const rResultado verificado = VerifyTables(db);
    EXPECT_TRUE(verificado.Ok());
    EXPECT_TRUE(estacao.TraceMessages().empty());
    EXPECT_TRUE(verificado.Mensagem.empty());
    // Each file left in the directory must start with station.db (rfind at position 0 is a prefix
    // test), so a sound check leaves no backup behind.
    for (const auto& entrada : std::filesystem::directory_iterator(estacao.DbDir()))
        EXPECT_EQ(entrada.path().filename().string().rfind("station.db", 0), 0u) << entrada.path();
}

TEST(VerificaTabelas, DamagedPageIsFoundInItsTableAndTheReadableRowsAreRebuilt) {
    struct Caso {
        const char* tipo;
        // Rows lost: those of the damaged page (a leaf), or the one row whose long value it held.
        bool umaLinha;
    } casos[] = {{"leaf", false}, {"overflow", true}};
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.tipo);
        TestStation estacao;
        Database& db = estacao.Db();
        if (!TemDbstat(db))
            GTEST_SKIP() << "SQLite sem dbstat";
        PreencheProcessos(db);
        const Pagina pagina = AchaPagina(db, "CaptureProcs", caso.tipo);
        // Page 1 is ruled out, so the damage falls inside the table's own pages.
        ASSERT_GT(pagina.numero, 1);
        // A damaged leaf loses all ncell rows it held, while a damaged overflow page loses only
        // row 1500.
        const int64_t perdidas = caso.umaLinha ? 1 : pagina.linhas;
        EstragaPagina(estacao, pagina.numero);

        ASSERT_EQ(Danificadas(db), std::vector<std::string>{"CaptureProcs"});
        // The level is read before the repair because both expected messages quote it.
        const int nivel = db.Verify("CaptureProcs").ErrorLevel;

        const rResultado verificado = VerifyTables(db);
        EXPECT_TRUE(verificado.Ok());
        EXPECT_EQ(estacao.TraceMessages(),
                  (std::vector<std::string>{"Tabela CaptureProcs.db está corrompida e tentando Recuperar, Erro: " +
                                                std::to_string(nivel),
                                            "Tabela CaptureProcs.db reparada"}));
        EXPECT_TRUE(verificado.Mensagem.empty());
        ConfereProcessos(db, TotalProcessos - perdidas);
        EXPECT_EQ(Numero(db, "select count(*) from Lotes"), 1);

        // Whole again: the file checks sound, the unique index stands, the backup keeps the damaged original.
        const DbVerifyResult tudo = db.Verify();
        EXPECT_EQ(tudo.ErrorLevel, 0) << (tudo.Problems.empty() ? "" : tudo.Problems[0]);
        EXPECT_THROW(Executa(db, "insert into CaptureProcs (CaptureProcId) values (2999)"), DbError);
        const std::string backup = estacao.DbDir() + "CaptureProcs.db-BACKUP.DB";
        ASSERT_TRUE(FileExists(backup));
        std::string saida;
        // The sqlite3 command-line tool checks the backup on its own; any answer but "ok" shows
        // that the backup kept the damaged page.
        RunCommand("sqlite3 " + backup + " 'pragma integrity_check(CaptureProcs)'", &saida);
        EXPECT_NE(saida, "ok\n");

        // The start goes on, and the next one finds nothing to report.
        EXPECT_TRUE(UpgradeTables(estacao.Estacao(), db).Ok());
        EXPECT_TRUE(VerifyTables(db).Ok());
        // The second verification adds nothing to the two messages from the repair.
        EXPECT_EQ(estacao.TraceMessages().size(), 2u);
    }
}

TEST(VerificaTabelas, DamagedTableThatCannotBeRebuiltRefusesTheStart) {
    TestStationOptions opcoes;
    // A short busy timeout makes the blocked repair give up rather than wait for the other
    // process.
    opcoes.confDbExtra = "\"BUSY TIMEOUT=300\"";
    TestStation estacao(opcoes);
    Database& db = estacao.Db();
    if (!TemDbstat(db))
        GTEST_SKIP() << "SQLite sem dbstat";
    PreencheProcessos(db);
    EstragaPagina(estacao, AchaPagina(db, "CaptureProcs", "leaf").numero);
    const int nivel = db.Verify("CaptureProcs").ErrorLevel;
    estacao.Db().Close();

    // Another program of the station holds the write lock for the whole verification.
    const std::string pronto = estacao.Base() + "pronto", fim = estacao.Base() + "fim";
    // The script takes the write lock with begin immediate, touches pronto once it holds the lock,
    // sleeps 3 seconds and only then commits its row 56.
    WriteFileBytes(estacao.Base() + "outro.sql", "begin immediate;\ninsert into Lotes values (56);\n.shell touch " +
                                                     pronto + "\n.shell sleep 3\ncommit;\n");
    // The shell runs sqlite3 in the background and touches fim after it exits, so system returns 0
    // at once while the lock is still held.
    ASSERT_EQ(std::system(("(sqlite3 " + estacao.DbFile() + " < " + estacao.Base() + "outro.sql; touch " + fim +
                           ") >/dev/null 2>&1 &")
                              .c_str()),
              0);
    // Waits at most 500 rounds of 20 ms, ten seconds, for the other program to hold the lock.
    for (int i = 0; i < 500 && !FileExists(pronto); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(FileExists(pronto));

    const rResultado verificado = VerifyTables(db);
    EXPECT_FALSE(verificado.Ok());
    const std::string recusa = "Foi encontrado um problema nas Tabelas do sistema\rO Sistema não pôde ser iniciado";
    const std::string n = std::to_string(nivel);
    // Expected order: the attempt, the failure, the backup being created, then the refusal to
    // start.
    EXPECT_EQ(estacao.TraceMessages(),
              (std::vector<std::string>{
                  "Tabela CaptureProcs.db está corrompida e tentando Recuperar, Erro: " + n,
                  "Tabela CaptureProcs.db está corrompida não foi possível Recuperar, Erro: " + n,
                  "Tabela CaptureProcs.db + backupdb.db com os dados da tabela CaptureProcs.db foi criada",
                  NoTrace(recusa)}));
    EXPECT_EQ(verificado.Mensagem, recusa);
    EXPECT_TRUE(FileExists(estacao.DbDir() + "CaptureProcs.db-BACKUP.DB"));
    // The refused repair leaves the table as damaged as before.
    EXPECT_GT(db.Verify("CaptureProcs").ErrorLevel, 0);

    // Once the other program is done, the next start repairs it, keeping the first backup.
    for (int i = 0; i < 500 && !FileExists(fim); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(VerifyTables(db).Ok());
    // Because the first backup still exists, the second repair writes its own -BACKUP-2 file next
    // to it.
    EXPECT_TRUE(FileExists(estacao.DbDir() + "CaptureProcs.db-BACKUP-2.DB"));
    // Both 55 and the other program's committed 56 are there, so the repair kept the row added
    // while it was blocked.
    EXPECT_EQ(Numero(db, "select count(*) from Lotes"), 2);
}

TEST(VerificaTabelas, TableThatCannotBeVerifiedStopsTheLoopWithoutClaimingABackup) {
    TestStation estacao;
    Database& db = estacao.Db();
    // Dropping Lotes makes one of the system tables impossible to verify at all.
    Executa(db, "drop table Lotes");
    EXPECT_FALSE(VerifyTables(db).Ok());
    EXPECT_EQ(estacao.TraceMessages(),
              (std::vector<std::string>{"Tabela Lotes.db não pode ser verificada, Erro: 0 Retorno: 1",
                                        "Tabela Lotes.db está corrompida não foi possível Recuperar, Erro: 0",
                                        NoTrace("Foi encontrado um problema nas Tabelas do sistema\r"
                                                "O Sistema não pôde ser iniciado")}));
    // No backup file is created for a table that could not be verified.
    EXPECT_FALSE(FileExists(estacao.DbDir() + "Lotes.db-BACKUP.DB"));
}
