/*
 * Exercises the station's database start-up: opening or creating the file, creating missing
 * tables, upgrading older layouts by adding columns with their starting values, widening the
 * index-values table by restructuring it, and adding the unique and lookup indexes. Most tests
 * build a TestStation without an open database so they can prepare the file first, then call the
 * start-up steps in the order the station runs them: OpenDatabase, CreateMissingTables,
 * UpgradeTables, VerifyTables, CheckIndexValuesTable. Each result is checked three ways: through
 * the returned rResultado (Ok and Mensagem), through the trace lines the station collected, and
 * through SQL run against the file, including shell dumps and query plans. Several tests repeat a
 * step to show that a second start changes nothing and traces nothing.
 */
#include "foundation/UDbEngine.h"
#include "foundation/UTabelas.h"
#include "foundation/UVerificaTabelas.h"
#include "support/TabelasTeste.h"
#include "support/TestStation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

// Leaves the database unopened, so the test decides whether and how the file exists before
// OpenDatabase runs; geral is passed on as extra general configuration text.
TestStationOptions SemBanco(const std::string& geral = "") {
    TestStationOptions opcoes;
    opcoes.abreBanco = false;
    opcoes.geralExtra = geral;
    return opcoes;
}

// A station whose database file was made by the sqlite3 shell from a fixture script, then opened.
void AbreComScript(TestStation& estacao, const std::string& script) {
    std::string saida;
    // The shell builds the file from the fixture before the station opens it, so OpenDatabase
    // finds an existing file instead of creating the full schema; a nonzero exit stops the test
    // and shows the shell's output.
    ASSERT_EQ(RunCommand("sqlite3 " + estacao.DbFile() + " < " + TEST_FIXTURES + "/db/" + script, &saida), 0) << saida;
    ASSERT_TRUE(OpenDatabase(estacao.Estacao(), estacao.Db(), estacao.PrivateDir(), false).Ok()) << estacao.TraceText();
    // Tables the old layout lacks are created here as at start-up; the column upgrade is left to
    // each test.
    ASSERT_TRUE(CreateMissingTables(estacao.Estacao(), estacao.Db()).Ok()) << estacao.TraceText();
}

std::string Dump(const TestStation& estacao) {
    std::string saida;
    // Whole-file text dump, compared before and after a repeated start; the shell's exit code is
    // ignored.
    RunCommand("sqlite3 " + estacao.DbFile() + " .dump", &saida);
    return saida;
}

std::string Prefixo() {
    // Head of every message the start-up returns for the operator: program version and the station
    // number 7 these test stations carry.
    return std::string("V.") + VERSAO_PROGRAMA + " - Estação: 7";
}

// CaptureProcsIndexValues as an older station has it, its values of that width.
void ValoresComLargura(Database& db, int largura) {
    // Recreating the table puts IndexValue, the fourth column and index 3 in Columns(), at the
    // given char width, with one row whose value must survive any restructure.
    ExecutaSql(db, "drop table CaptureProcsIndexValues");
    ExecutaSql(db,
               "create table CaptureProcsIndexValues (ProcId int, CaptureProcId int, IndexId int, IndexValue char(" +
                   std::to_string(largura) + "), IndexCode char(50))");
    ExecutaSql(db, "insert into CaptureProcsIndexValues values (10, 1, 5, 'Maria', 'NOME')");
}

bool TemColuna(Database& db, const std::string& tabela, const std::string& coluna) {
    // Exact, case-sensitive match: a column named "digitaliza" does not count as "Digitaliza".
    const auto colunas = db.Columns(tabela);
    return std::any_of(colunas.begin(), colunas.end(), [&](const DbColumn& c) { return c.Name == coluna; });
}

} // namespace

TEST(Tabelas, NewStationFileGetsTheWholeSchemaOnce) {
    TestStation estacao(SemBanco());
    TEstacao& e = estacao.Estacao();
    Database& db = estacao.Db();
    // The file must not exist yet, so OpenDatabase takes its creation path.
    ASSERT_FALSE(FileExists(estacao.DbFile()));
    ASSERT_TRUE(OpenDatabase(e, db, estacao.PrivateDir(), false).Ok());
    EXPECT_TRUE(estacao.Db().CreatedFile());

    // Installation tables first, then the program's tables, in list order, which is the order
    // TableNames is expected to return.
    std::vector<std::string> esperadas;
    for (const auto* lista : {&TabelasInstalacao(), &TabelasDoPrograma()})
        for (const auto& t : *lista)
            esperadas.push_back(t.Nome);
    EXPECT_EQ(estacao.Db().TableNames(), esperadas);
    EXPECT_EQ(estacao.TraceMessages(),
              std::vector<std::string>{"Banco de dados da estação criado com todas as tabelas: " + estacao.DbFile()});

    // The rest of the start-up finds nothing to do and says nothing.
    EXPECT_TRUE(CreateMissingTables(e, db).Ok());
    // On a freshly created file none of these steps may add a trace line; the count staying at 1
    // checks that.
    EXPECT_TRUE(UpgradeTables(e, db).Ok());
    EXPECT_TRUE(VerifyTables(db).Ok());
    EXPECT_TRUE(CheckIndexValuesTable(e, db).Ok());
    EXPECT_EQ(estacao.TraceMessages().size(), 1u);

    ExecutaSql(db, "insert into CaptureProcs (CaptureProcId, ProcId, Status) values (1, 10, 1)");
    // A second row with the same CaptureProcId is refused, so the unique index is part of the
    // fresh schema.
    EXPECT_THROW(ExecutaSql(db, "insert into CaptureProcs (CaptureProcId, ProcId, Status) values (1, 11, 1)"), DbError);

    estacao.Db().Close();
    // Reopening the now existing file must not count as a creation and must not trace again.
    ASSERT_TRUE(OpenDatabase(e, db, estacao.PrivateDir(), false).Ok());
    EXPECT_FALSE(estacao.Db().CreatedFile());
    EXPECT_EQ(estacao.TraceMessages().size(), 1u);
}

TEST(Tabelas, MissingDatabaseFolderRefusesTheStart) {
    // The interactive and the non-interactive start both refuse in the same way.
    for (bool interativo : {false, true}) {
        SCOPED_TRACE(interativo);
        TestStation estacao(SemBanco());
        std::filesystem::remove_all(estacao.DbDir());
        const rResultado aberto = OpenDatabase(estacao.Estacao(), estacao.Db(), estacao.PrivateDir(), interativo);
        EXPECT_FALSE(aberto.Ok());
        // A failed start must not create the missing folder.
        EXPECT_FALSE(FileExists(estacao.DbDir()));
        const auto linhas = estacao.TraceMessages();
        ASSERT_GE(linhas.size(), 2u);
        // The first line is the error; the next ones report the database details and the engine
        // version.
        EXPECT_EQ(linhas[0], NoTrace("Diretorio de Banco de dados não encontrado\r" + estacao.DbDir()));
        EXPECT_EQ(linhas[1], "Dados do Banco de Dados");
        EXPECT_EQ(linhas[2], "Versão SQLite: " + EngineVersion());
        // What the start shows the operator when it has one.
        EXPECT_EQ(aberto.Mensagem, Prefixo() + "\rDiretorio de Banco de dados não encontrado\r" + estacao.DbDir());
    }
}

TEST(Tabelas, UnusableDatabaseFileReportsTheEngineMessage) {
    for (bool interativo : {false, true}) {
        SCOPED_TRACE(interativo);
        TestStation estacao(SemBanco());
        // 8192 bytes of 'x' do not form an SQLite file, so the engine's own "file is not a
        // database" text must reach the message.
        WriteFileBytes(estacao.DbFile(), std::string(8192, 'x'));
        const rResultado aberto = OpenDatabase(estacao.Estacao(), estacao.Db(), estacao.PrivateDir(), interativo);
        EXPECT_FALSE(aberto.Ok());
        const auto linhas = estacao.TraceMessages();
        ASSERT_FALSE(linhas.empty());
        const std::string texto = Prefixo() + "\rFalha ao Abrir Banco de Dados \rErro: file is not a database";
        EXPECT_EQ(aberto.Mensagem, texto);
        // The returned message is the same in both modes; only the trace line differs, the
        // non-interactive one naming the private folder after the prefix instead of a line break.
        if (interativo)
            EXPECT_EQ(linhas[0], NoTrace(texto));
        else
            EXPECT_EQ(linhas[0], NoTrace(Prefixo() + "Dir:" + estacao.PrivateDir() +
                                         " Falha ao Abrir Banco de Dados \rErro: file is not a database"));
        // Whatever else is traced, the last line names the file.
        EXPECT_EQ(linhas.back(), "Arquivo do banco de dados: \"" + estacao.DbFile() + "\"");
    }
}

TEST(Tabelas, UpgradeOfTheOldestLayoutAddsEveryColumnWithItsStartingValue) {
    TestStation estacao(SemBanco());
    AbreComScript(estacao, "layout-antigo.sql");
    TEstacao& e = estacao.Estacao();
    Database& db = estacao.Db();
    ASSERT_TRUE(UpgradeTables(e, db).Ok());

    // Migration, and the value every existing row holds afterwards ("NULL": none).
    const std::vector<std::string> esperado = {"NULL",        "NULL",     "1",    "0",    "0", "0", "0",
                                               "Envio Dados", "00:00:00", "NULL", "NULL", "0", "0", "",
                                               "1",           "0",        "0",    "0",    ""};
    // esperado is indexed in the same order as Migracoes(), so each new migration needs its
    // starting value added here at the same position.
    ASSERT_EQ(Migracoes().size(), esperado.size());
    std::vector<std::string> criados;
    for (size_t i = 0; i < esperado.size(); ++i) {
        const rMigracao& m = Migracoes()[i];
        SCOPED_TRACE(m.Tabela + "." + m.Campo);
        ASSERT_TRUE(TemColuna(db, m.Tabela, m.Campo));
        const std::string total = TextoSql(db, "select count(*) from " + m.Tabela);
        // Each table must hold rows, or the count comparison below would pass with nothing to
        // check.
        EXPECT_NE(total, "0");
        // "NULL" means no starting value, tested with is null; any other entry, the empty string
        // included, is compared as text.
        const std::string condicao =
            esperado[i] == "NULL" ? m.Campo + " is null" : m.Campo + " = '" + esperado[i] + "'";
        EXPECT_EQ(TextoSql(db, "select count(*) from " + m.Tabela + " where " + condicao), total);
        // One trace line per migration, in migration order, with no space between "campo" and the
        // field name.
        criados.push_back("Criado campo" + m.Campo + " na Tabela " + m.Tabela);
    }
    Query q(db);
    q.Add("select Hora, DataUEnvio from CaptureProcs where CaptureProcId = 2");
    q.Open();
    ASSERT_TRUE(q.Next());
    // An existing row gets Hora 00:00:00 while DataUEnvio stays null.
    EXPECT_EQ(q.Time("Hora").to_duration(), std::chrono::seconds{0});
    EXPECT_TRUE(q.IsNull("DataUEnvio"));
    EXPECT_EQ(estacao.TraceMessages(), criados);
    EXPECT_TRUE(estacao.Db().HasTable("Protocolos"));
    // The upgrade also creates Protocolos and the unique process index.
    EXPECT_EQ(
        TextoSql(db, std::string("select count(*) from sqlite_master where name = '") + IndiceUnicoProcessos + "'"),
        "1");

    // A second start changes nothing and says nothing.
    const std::string antes = Dump(estacao);
    EXPECT_TRUE(CreateMissingTables(e, db).Ok());
    EXPECT_TRUE(UpgradeTables(e, db).Ok());
    // Identical dumps show that no row, column or index changed on the repeated start.
    EXPECT_EQ(Dump(estacao), antes);
    EXPECT_EQ(estacao.TraceMessages().size(), criados.size());
}

TEST(Tabelas, UpgradeKeepsTheValuesOfColumnsAlreadyThere) {
    TestStation estacao(SemBanco());
    // This layout already has some of the migrated columns with their own values, which the
    // upgrade must leave untouched.
    AbreComScript(estacao, "layout-intermediario.sql");
    Database& db = estacao.Db();
    ASSERT_TRUE(UpgradeTables(estacao.Estacao(), db).Ok());
    Query q(db);
    q.Add("select * from CaptureProcs, ProcDef, users where CaptureProcId = 5");
    q.Open();
    ASSERT_TRUE(q.Next());
    EXPECT_EQ(q.Text("ErrorDesc"), "Falha no envio");
    EXPECT_EQ(q.Int("ErrorCount"), 2);
    EXPECT_EQ(q.Int("ProtocoloId"), 12);
    EXPECT_EQ(q.Text("Hora"), "00:00:00");
    EXPECT_EQ(q.Int("Digitaliza"), 0);
    EXPECT_EQ(q.Int("RequireFoto"), 1);
    EXPECT_EQ(q.Text("Protocolo"), "0");
    EXPECT_EQ(q.Text("CPIndexCode"), "");
    EXPECT_EQ(q.Text("Ativo"), "1"); // ProcDef's, the first of that name
    EXPECT_EQ(TextoSql(db, "select Ativo from users"), "0");
    // Fixes how many trace lines the open and the upgrade of this layout produce together.
    EXPECT_EQ(estacao.TraceMessages().size(), 10u);
}

TEST(Tabelas, FailedMigrationLeavesNoHalfAddedColumn) {
    TestStation estacao(SemBanco());
    AbreComScript(estacao, "layout-antigo.sql");
    TEstacao& e = estacao.Estacao();
    Database& db = estacao.Db();
    // The trigger aborts every update of ProcDef, so the starting-value step of the first ProcDef
    // migration fails.
    ExecutaSql(db,
               "create trigger Recusa before update on ProcDef begin select raise(abort, 'atualização recusada'); end");
    const rResultado migrado = UpgradeTables(e, db);
    EXPECT_FALSE(migrado.Ok());
    // Migrations ordered before the failing one keep their columns.
    EXPECT_TRUE(TemColuna(db, "CaptureProcsFiles", "DocCode"));
    // The failing migration's column is gone as well, so adding the column and setting its value
    // succeed or fail together.
    EXPECT_FALSE(TemColuna(db, "ProcDef", "Digitaliza"));
    const std::string texto = Prefixo() + "\rFalha ao setar valores de campos tabela: ProcDef\r"
                                          "SQL: update ProcDef set Digitaliza = 1\rErro: atualização recusada";
    EXPECT_EQ(migrado.Mensagem, texto);
    EXPECT_EQ(estacao.TraceMessages().back(), NoTrace(texto));

    // The next start completes the migration, starting value included.
    ExecutaSql(db, "drop trigger Recusa");
    EXPECT_TRUE(UpgradeTables(e, db).Ok());
    // Rerunning adds the column and gives both ProcDef rows the starting value 1.
    EXPECT_EQ(TextoSql(db, "select count(*) from ProcDef where Digitaliza = 1"), "2");
}

TEST(Tabelas, AddColumnFailuresAndTheirMessages) {
    TestStation estacao;
    Database& db = estacao.Db();
    // The lower-case "digitaliza" sets up the letter-case case below.
    ExecutaSql(db, "create table Extra (Id int, digitaliza int)");
    struct Caso {
        const char* tabela;
        const char* campo;
        const char* alter;
        const char* valor;
        std::string rastro;
        std::string mensagem;
    } casos[] = {
        {"Nada", "X", "alter table Nada add X int", "",
         "Falha ao abrir tabela: Nada para criacao do campo X\rErro: no such table: Nada",
         Prefixo() + "\rFalha ao abrir tabela: Nada para criacao do campo X\rErro: no such table: Nada"},
        // A column under another letter case counts as missing; adding it then fails.
        {"Extra", "Digitaliza", "alter table Extra add Digitaliza int", "update Extra set Digitaliza = 1",
         Prefixo() + "\rFalha ao Criar Campo, tabela: Extra para criacao de campo\rSQL: alter table Extra add "
                     "Digitaliza int\rErro: duplicate column name: Digitaliza",
         ""},
        {"Extra", "Novo", "alter table Extra add Novo int", "update Extra set Novo = Inexistente",
         Prefixo() + "\rFalha ao setar valores de campos tabela: Extra\rSQL: update Extra set Novo = Inexistente\r"
                     "Erro: no such column: Inexistente",
         ""},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.campo);
        const rResultado criado =
            AddColumnIfMissing(estacao.Estacao(), db, caso.tabela, caso.campo, caso.alter, caso.valor);
        EXPECT_FALSE(criado.Ok());
        EXPECT_EQ(estacao.TraceMessages().back(), NoTrace(caso.rastro));
        // An empty mensagem means the returned message equals the trace text; the missing-table
        // case traces without the prefix but returns it with the prefix.
        EXPECT_EQ(criado.Mensagem, caso.mensagem.empty() ? caso.rastro : caso.mensagem);
    }
    // Novo failed at its update, so its column must not remain.
    EXPECT_FALSE(TemColuna(db, "Extra", "Novo"));
}

TEST(Tabelas, CreateTableIfMissingIgnoresCaseAndReportsFailures) {
    TestStation estacao;
    TEstacao& e = estacao.Estacao();
    Database& db = estacao.Db();
    ExecutaSql(db, "drop table Protocolos");
    // The table name is given in upper case and still matches the existing table.
    EXPECT_TRUE(CreateTableIfMissing(e, db, "PROTOCOLOS", "create table Protocolos (ProtocoloId int, Data Date)").Ok());
    EXPECT_TRUE(estacao.Db().HasTable("Protocolos"));
    // The table already exists under another case, so this SQL is never run; running it would
    // fail.
    EXPECT_TRUE(CreateTableIfMissing(e, db, "protocolos", "isto nem é SQL").Ok());

    // Truncated SQL fails with the engine's "incomplete input".
    const rResultado criada = CreateTableIfMissing(e, db, "Nova", "create table Nova (");
    EXPECT_FALSE(criada.Ok());
    const std::string texto = Prefixo() + "\rErro ao executar SQL para criacao de tabela: Nova\rcreate table Nova (\r"
                                          " Erro:incomplete input";
    EXPECT_EQ(criada.Mensagem, texto);
    EXPECT_EQ(estacao.TraceMessages().back(), NoTrace(texto));
}

TEST(Tabelas, IndexValuesRestructureAtItsWidths) {
    struct Caso {
        int largura;
        int reestruturar;
        bool reestrutura;
    } casos[] = {{100, 0, false}, {100, 1, true}, {255, 1, false}, {300, 1, false}};
    for (const auto& caso : casos) {
        SCOPED_TRACE(std::to_string(caso.largura) + "/" + std::to_string(caso.reestruturar));
        TestStationOptions opcoes;
        opcoes.geralExtra = "ReestruturarTabelas=" + std::to_string(caso.reestruturar) + "\r\n";
        TestStation estacao(opcoes);
        ValoresComLargura(estacao.Db(), caso.largura);
        // A 90-character value fits width 100 and must come through a restructure unchanged.
        ExecutaSql(estacao.Db(),
                   "insert into CaptureProcsIndexValues values (10, 2, 5, '" + std::string(90, 'z') + "', 'NOME')");

        EXPECT_TRUE(CheckIndexValuesTable(estacao.Estacao(), estacao.Db()).Ok());
        EXPECT_EQ(estacao.Db().Columns("CaptureProcsIndexValues")[3].Width, caso.reestrutura ? 255 : caso.largura);
        EXPECT_EQ(TextoSql(estacao.Db(), "select group_concat(IndexValue, '|') from CaptureProcsIndexValues"),
                  "Maria|" + std::string(90, 'z'));
        const auto tabelas = estacao.Db().TableNames();
        // The saved old table is named CaptureProcsIndexValues_ followed by a suffix ending in
        // _old.
        const auto salva = std::find_if(tabelas.begin(), tabelas.end(), [](const std::string& t) {
            return t.rfind("CaptureProcsIndexValues_", 0) == 0 && t.size() > 4 && t.substr(t.size() - 4) == "_old";
        });
        EXPECT_EQ(salva != tabelas.end(), caso.reestrutura);
        if (caso.reestrutura) {
            // Only the length of the saved table's name is compared with this sample.
            EXPECT_EQ(salva->size(), std::string("CaptureProcsIndexValues_2024_01_02_03_04_05_old").size());
            // The saved table keeps both rows.
            EXPECT_EQ(TextoSql(estacao.Db(), "select count(*) from " + *salva), "2");
            EXPECT_EQ(estacao.TraceMessages(),
                      std::vector<std::string>{"Tabela CaptureProcsIndexValues Reestruturada"});
        } else {
            EXPECT_TRUE(estacao.TraceMessages().empty());
        }
    }
}

TEST(Tabelas, FailedRestructureLeavesTheOldTable) {
    TestStationOptions opcoes;
    opcoes.geralExtra = "ReestruturarTabelas=1\r\n";
    TestStation estacao(opcoes);
    ValoresComLargura(estacao.Db(), 100);
    NotificadorDeTeste notificador{estacao.Estacao()};
    // The copy into a table of another shape fails after the rename and the create.
    const rResultado refeita =
        RestructureTable(estacao.Db(), "CaptureProcsIndexValues",
                         "create table CaptureProcsIndexValues (ProcId int, IndexValue char(255))");
    EXPECT_FALSE(refeita.Ok());
    const std::string texto = "Falha ao Reestruturar tabela: CaptureProcsIndexValues\r"
                              "Erro: table CaptureProcsIndexValues has 2 columns but 5 values were supplied";
    EXPECT_EQ(refeita.Mensagem, texto);
    EXPECT_EQ(estacao.TraceMessages(), std::vector<std::string>{NoTrace(texto)});
    // After the failure the table still has its old five columns, width 100 and its row.
    EXPECT_EQ(estacao.Db().Columns("CaptureProcsIndexValues").size(), 5u);
    EXPECT_EQ(estacao.Db().Columns("CaptureProcsIndexValues")[3].Width, 100);
    EXPECT_EQ(TextoSql(estacao.Db(), "select IndexValue from CaptureProcsIndexValues"), "Maria");
    // No extra table is left, neither the renamed copy nor a half-built one.
    EXPECT_EQ(estacao.Db().TableNames().size(), 19u);
}

TEST(Tabelas, UniqueProcessIndexIsASafetyNetThatNeverStopsTheStart) {
    TestStation estacao(SemBanco());
    AbreComScript(estacao, "layout-antigo.sql");
    TEstacao& e = estacao.Estacao();
    Database& db = estacao.Db();
    // A second CaptureProcId 1 under ProcId 11 makes creating the unique process index fail.
    ExecutaSql(db, "insert into CaptureProcs values (1, 11, '', 1, 0, 'rui', '2023-05-04 08:00:00')");
    // The failure is only traced; the upgrade still succeeds and the start goes on.
    EXPECT_TRUE(UpgradeTables(e, db).Ok());
    EXPECT_EQ(estacao.TraceMessages().back(),
              NoTrace(std::string("Índice único ") + IndiceUnicoProcessos +
                      " não criado\rErro: UNIQUE constraint failed: CaptureProcs.CaptureProcId"));
    ExecutaSql(db, "delete from CaptureProcs where ProcId = 11");
    // With the duplicate removed the next upgrade creates the index, so CaptureProcId 2, already
    // in the fixture, is refused.
    EXPECT_TRUE(UpgradeTables(e, db).Ok());
    EXPECT_THROW(ExecutaSql(db, "insert into CaptureProcs (CaptureProcId) values (2)"), DbError);
}

namespace {

// The plan's lines for a statement, joined.
std::string Plano(Database& db, const std::string& sql) {
    // Collects the detail column of every plan row, one per line, for the tests to search for
    // "INDEX" followed by an index name.
    Query q(db);
    q.Add("explain query plan " + sql);
    q.Open();
    std::string plano;
    while (q.Next())
        plano += q.Text("detail") + "\n";
    return plano;
}

} // namespace

// An old database gets the lookup indexes at its next start; the station's statements find their rows through them,
// and read the same rows in the same order as before.
TEST(Tabelas, LookupIndexesComeWithTheUpgradeAndChangeNoResult) {
    TestStation estacao(SemBanco());
    AbreComScript(estacao, "layout-antigo.sql");
    // Row order unlike process order, so that an order the table gives would show a change.
    for (const char* linha :
         {"(9, 10, '', 2, 90, 'ana', '2023-05-05 10:00:00')", "(4, 11, '', 2, 40, 'rui', '2023-05-06 10:00:00')",
          "(7, 10, '', 8, 70, 'ana', '2023-05-07 10:00:00')"})
        ExecutaSql(estacao.Db(), std::string("insert into CaptureProcs values ") + linha);
    // Run before and after the upgrade; the first one's leading and trailing spaces are part of
    // its text.
    const std::vector<std::string> consultas = {
        " select CaptureProcId, ProcId, LoteId from CaptureProcs where Status = 2 ",
        "select CaptureProcId from CaptureProcs where loteId = 70",
        "select IndexValue from CaptureProcsIndexValues where CaptureProcId = 2",
        "select CaptureProcId, ProcId from CaptureProcs where Status = 1 and LoteId = 0 order by CaptureProcId",
    };
    // Every field of every row, in the order read.
    auto resultados = [&] {
        std::vector<std::string> r;
        for (const std::string& sql : consultas) {
            Query q(estacao.Db());
            q.Add(sql);
            q.Open();
            std::string linhas;
            while (q.Next()) {
                // Every column of a row as text ending in |, each row closed by ;, so both values
                // and row order are compared.
                for (const std::string& campo : q.FieldNames())
                    linhas += q.Text(campo) + "|";
                linhas += ";";
            }
            r.push_back(linhas);
        }
        return r;
    };
    const auto antes = resultados();
    ASSERT_TRUE(UpgradeTables(estacao.Estacao(), estacao.Db()).Ok());
    EXPECT_EQ(resultados(), antes);
    // The first row is CaptureProcId 9, the first inserted, not the lowest; this order must
    // survive the new indexes.
    EXPECT_EQ(antes[0].substr(0, 2), "9|");
    // Each lookup index exists and belongs to its table.
    for (const rIndiceBusca& indice : IndicesBusca())
        EXPECT_EQ(TextoSql(estacao.Db(),
                           "select tbl_name from sqlite_master where type = 'index' and name = '" + indice.Nome + "'"),
                  indice.Tabela);
    struct Caso {
        const char* sql;
        const char* indice;
    };
    // Each statement's plan must name its index; names ending in "_" only have to match as a
    // prefix.
    for (const Caso& c :
         {Caso{"delete from CaptureProcsImages where CaptureProcId = 1", "CaptureProcsImages_"},
          Caso{"delete from CaptureProcsFiles where CaptureProcId = 1", "CaptureProcsFiles_"},
          Caso{"delete from CaptureProcsChecks where CaptureProcId = 1", "CaptureProcsChecks_"},
          Caso{"delete from CaptureProcsIndexValues where CaptureProcId = 1", "CaptureProcsIndexValues_"},
          Caso{"select CaptureProcId from CaptureProcs where LoteId = 5", "CaptureProcs_LoteId"},
          Caso{"select * from CaptureProcs where Status = 3", "CaptureProcs_Status"},
          Caso{"select count(*) from CaptureProcs where ProtocoloId = 12", "CaptureProcs_ProtocoloId"},
          Caso{"select * from ProcDef cross join CaptureProcs where CaptureProcs.ProcId = ProcDef.ProcId and "
               "ProtocoloId = 0",
               "CaptureProcs_ProcId"},
          Caso{"select * from CaptureProcs, Protocolos where CaptureProcs.ProtocoloId = Protocolos.ProtocoloId and "
               "Status = 4",
               "Protocolos_ProtocoloId"},
          Caso{"select * from CaptureProcsIndexValues as IV, ProcIndexDef as ID where ID.ProcId = IV.ProcId and "
               "IV.CaptureProcId = 5 and IV.IndexId = ID.IndexId",
               "ProcIndexDef_ProcId"}})
        EXPECT_NE(Plano(estacao.Db(), c.sql).find(std::string("INDEX ") + c.indice), std::string::npos)
            << c.sql << "\n"
            << Plano(estacao.Db(), c.sql);
    // The clean-ups count their candidates without reading a row and take a page of them without sorting them all.
    const std::string conta = "select count(*) from CaptureProcs, Protocolos where DataUEnvio <= '2024-01-01' and "
                              "CaptureProcs.ProtocoloId = Protocolos.ProtocoloId and Status = 4";
    // A covering index lets the count be answered from the index without reading table rows.
    EXPECT_NE(Plano(estacao.Db(), conta).find("COVERING INDEX CaptureProcs_Status"), std::string::npos)
        << Plano(estacao.Db(), conta);
    const std::string pagina =
        "select CaptureProcId from CaptureProcs, ProcDef where DataUEnvio <= '2024-01-01' and "
        "CaptureProcs.ProcId = ProcDef.ProcId and Status = 4 and (CaptureProcs.ProcId, "
        "CaptureProcId) > (1, 5) order by CaptureProcs.ProcId, CaptureProcs.CaptureProcId limit 100";
    // No temporary B-tree means the order by is served by an index instead of a sort.
    EXPECT_EQ(Plano(estacao.Db(), pagina).find("TEMP B-TREE"), std::string::npos) << Plano(estacao.Db(), pagina);
    // The classes without receipts are reached by index, not by walking the processes of the classes before them.
    const std::string semRecibo =
        "select CaptureProcId from CaptureProcs, ProcDef where DataUEnvio <= '2024-01-01' and "
        "CaptureProcs.ProcId = ProcDef.ProcId and ProcDef.Ativo = 1 and Protocolo = 0 and Status = 4 and "
        "CaptureProcs.ProcId in (select ProcID from ProcDef where Ativo = 1 and Protocolo = 0) "
        "order by CaptureProcs.ProcId, CaptureProcs.CaptureProcId limit 101";
    // Both Status and ProcId are matched by equality on CaptureProcs_Status, so each class is
    // reached directly.
    EXPECT_NE(Plano(estacao.Db(), semRecibo).find("CaptureProcs_Status (Status=? AND ProcId=?)"), std::string::npos)
        << Plano(estacao.Db(), semRecibo);
    EXPECT_EQ(Plano(estacao.Db(), semRecibo).find("TEMP B-TREE"), std::string::npos) << Plano(estacao.Db(), semRecibo);
    // The status lists read a class's processes in their order off one index.
    for (const std::string& lista :
         {std::string("select CaptureProcId, ErrorCount from CaptureProcs where ProcId = 1 and "
                      "Status < 3 order by CaptureProcId"),
          std::string("select CaptureProcId, ErrorCount from CaptureProcs where ProcId = 1 and "
                      "Status >= 3 and OnSave = 0 order by CaptureProcId desc")})
        EXPECT_NE(Plano(estacao.Db(), lista).find("COVERING INDEX CaptureProcs_ProcId_CaptureProcId"),
                  std::string::npos)
            << Plano(estacao.Db(), lista);
    // As many trace lines as migrations: creating the lookup indexes traces nothing.
    EXPECT_EQ(estacao.TraceMessages().size(), Migracoes().size());
}

// A restructured table keeps its indexes; the saved old table keeps the rows alone.
TEST(Tabelas, RestructureKeepsTheTablesIndexes) {
    TestStationOptions opcoes;
    opcoes.geralExtra = "ReestruturarTabelas=1\r\n";
    TestStation estacao(opcoes);
    ValoresComLargura(estacao.Db(), 100);
    // An index created before the restructure, which must move to the new table.
    ExecutaSql(estacao.Db(),
               "create index CaptureProcsIndexValues_CaptureProcId on CaptureProcsIndexValues (CaptureProcId)");
    ASSERT_TRUE(CheckIndexValuesTable(estacao.Estacao(), estacao.Db()).Ok());
    EXPECT_EQ(estacao.Db().Columns("CaptureProcsIndexValues")[3].Width, 255);
    EXPECT_EQ(TextoSql(estacao.Db(), "select group_concat(tbl_name) from sqlite_master where type = 'index' and "
                                     "name = 'CaptureProcsIndexValues_CaptureProcId'"),
              "CaptureProcsIndexValues");
    // The saved old table keeps no index.
    EXPECT_EQ(
        TextoSql(estacao.Db(), "select count(*) from sqlite_master where type = 'index' and tbl_name like '%_old'"),
        "0");
    // The row stays reachable by CaptureProcId after the restructure.
    EXPECT_EQ(TextoSql(estacao.Db(), "select IndexValue from CaptureProcsIndexValues where CaptureProcId = 1"),
              "Maria");
}
