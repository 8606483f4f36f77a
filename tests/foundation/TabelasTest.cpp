#include "foundation/UDbEngine.h"
#include "foundation/UTabelas.h"
#include "foundation/UVerificaTabelas.h"
#include "support/TabelasTeste.h"
#include "support/TestStation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

TestStationOptions SemBanco(const std::string& geral = "") {
    TestStationOptions opcoes;
    opcoes.abreBanco = false;
    opcoes.geralExtra = geral;
    return opcoes;
}

// A station whose database file was made by the sqlite3 shell from a fixture script, then opened.
void AbreComScript(TestStation& estacao, const std::string& script) {
    std::string saida;
    ASSERT_EQ(RunCommand("sqlite3 " + estacao.DbFile() + " < " + TEST_FIXTURES + "/db/" + script, &saida), 0) << saida;
    ASSERT_TRUE(OpenDatabase(estacao.PrivateDir(), false)) << estacao.TraceText();
    ASSERT_TRUE(CreateMissingTables(false)) << estacao.TraceText();
}

std::string Dump(const TestStation& estacao) {
    std::string saida;
    RunCommand("sqlite3 " + estacao.DbFile() + " .dump", &saida);
    return saida;
}

std::string Prefixo() {
    return "V." + VersaoPrograma + " - Estação: 7";
}

// CaptureProcsIndexValues as an older station has it, its values of that width.
void ValoresComLargura(int largura) {
    ExecutaSql("drop table CaptureProcsIndexValues");
    ExecutaSql("create table CaptureProcsIndexValues (ProcId int, CaptureProcId int, IndexId int, IndexValue char(" +
               std::to_string(largura) + "), IndexCode char(50))");
    ExecutaSql("insert into CaptureProcsIndexValues values (10, 1, 5, 'Maria', 'NOME')");
}

bool TemColuna(const std::string& tabela, const std::string& coluna) {
    const auto colunas = FindDatabase().Columns(tabela);
    return std::any_of(colunas.begin(), colunas.end(), [&](const DbColumn& c) { return c.Name == coluna; });
}

} // namespace

TEST(Tabelas, NewStationFileGetsTheWholeSchemaOnce) {
    TestStation estacao(SemBanco());
    ASSERT_FALSE(FileExists(estacao.DbFile()));
    ASSERT_TRUE(OpenDatabase(estacao.PrivateDir(), false));
    EXPECT_TRUE(estacao.Db().CreatedFile());

    std::vector<std::string> esperadas;
    for (const auto* lista : {&TabelasInstalacao(), &TabelasDoPrograma()})
        for (const auto& t : *lista)
            esperadas.push_back(t.Nome);
    EXPECT_EQ(estacao.Db().TableNames(), esperadas);
    EXPECT_EQ(estacao.TraceMessages(),
              std::vector<std::string>{"Banco de dados da estação criado com todas as tabelas: " + estacao.DbFile()});

    // The rest of the start-up finds nothing to do and says nothing.
    EXPECT_TRUE(CreateMissingTables(false));
    EXPECT_TRUE(UpgradeTables(false));
    EXPECT_TRUE(VerifyTables(false));
    EXPECT_TRUE(CheckIndexValuesTable(false));
    EXPECT_EQ(estacao.TraceMessages().size(), 1u);

    ExecutaSql("insert into CaptureProcs (CaptureProcId, ProcId, Status) values (1, 10, 1)");
    EXPECT_THROW(ExecutaSql("insert into CaptureProcs (CaptureProcId, ProcId, Status) values (1, 11, 1)"), DbError);

    estacao.Db().Close();
    ASSERT_TRUE(OpenDatabase(estacao.PrivateDir(), false));
    EXPECT_FALSE(estacao.Db().CreatedFile());
    EXPECT_EQ(estacao.TraceMessages().size(), 1u);
}

TEST(Tabelas, MissingDatabaseFolderRefusesTheStart) {
    for (bool interativo : {false, true}) {
        SCOPED_TRACE(interativo);
        TestStation estacao(SemBanco());
        std::filesystem::remove_all(estacao.DbDir());
        NotificadorDeTeste notificador;
        EXPECT_FALSE(OpenDatabase(estacao.PrivateDir(), interativo));
        EXPECT_FALSE(FileExists(estacao.DbDir()));
        const auto linhas = estacao.TraceMessages();
        ASSERT_GE(linhas.size(), 2u);
        EXPECT_EQ(linhas[0], NoTrace("Diretorio de Banco de dados não encontrado\r" + estacao.DbDir()));
        EXPECT_EQ(linhas[1], "Dados do Banco de Dados");
        EXPECT_EQ(linhas[2], "Versão SQLite: " + EngineVersion());
        if (interativo)
            EXPECT_EQ(notificador.mensagens,
                      std::vector<std::string>{Prefixo() + "\rDiretorio de Banco de dados não encontrado\r" +
                                               estacao.DbDir()});
        else
            EXPECT_TRUE(notificador.mensagens.empty());
    }
}

TEST(Tabelas, UnusableDatabaseFileReportsTheEngineMessage) {
    for (bool interativo : {false, true}) {
        SCOPED_TRACE(interativo);
        TestStation estacao(SemBanco());
        WriteFileBytes(estacao.DbFile(), std::string(8192, 'x'));
        NotificadorDeTeste notificador;
        EXPECT_FALSE(OpenDatabase(estacao.PrivateDir(), interativo));
        const auto linhas = estacao.TraceMessages();
        ASSERT_FALSE(linhas.empty());
        if (interativo) {
            const std::string texto = Prefixo() + "\rFalha ao Abrir Banco de Dados \rErro: file is not a database";
            EXPECT_EQ(linhas[0], NoTrace(texto));
            EXPECT_EQ(notificador.mensagens, std::vector<std::string>{texto});
        } else {
            EXPECT_EQ(linhas[0], NoTrace(Prefixo() + "Dir:" + estacao.PrivateDir() +
                                         " Falha ao Abrir Banco de Dados \rErro: file is not a database"));
            EXPECT_TRUE(notificador.mensagens.empty());
        }
        EXPECT_EQ(linhas.back(), "Arquivo do banco de dados: \"" + estacao.DbFile() + "\"");
    }
}

TEST(Tabelas, UpgradeOfTheOldestLayoutAddsEveryColumnWithItsStartingValue) {
    TestStation estacao(SemBanco());
    AbreComScript(estacao, "layout-antigo.sql");
    ASSERT_TRUE(UpgradeTables(false));

    // Migration, and the value every existing row holds afterwards ("NULL": none).
    const std::vector<std::string> esperado = {"NULL",        "NULL",     "1",    "0",    "0", "0", "0",
                                               "Envio Dados", "00:00:00", "NULL", "NULL", "0", "0", "",
                                               "1",           "0",        "0",    "0",    ""};
    ASSERT_EQ(Migracoes().size(), esperado.size());
    std::vector<std::string> criados;
    for (size_t i = 0; i < esperado.size(); ++i) {
        const rMigracao& m = Migracoes()[i];
        SCOPED_TRACE(m.Tabela + "." + m.Campo);
        ASSERT_TRUE(TemColuna(m.Tabela, m.Campo));
        const std::string total = TextoSql("select count(*) from " + m.Tabela);
        EXPECT_NE(total, "0");
        const std::string condicao =
            esperado[i] == "NULL" ? m.Campo + " is null" : m.Campo + " = '" + esperado[i] + "'";
        EXPECT_EQ(TextoSql("select count(*) from " + m.Tabela + " where " + condicao), total);
        criados.push_back("Criado campo" + m.Campo + " na Tabela " + m.Tabela);
    }
    Query q;
    q.Add("select Hora, DataUEnvio from CaptureProcs where CaptureProcId = 2");
    q.Open();
    ASSERT_TRUE(q.Next());
    EXPECT_EQ(q.Time("Hora").to_duration(), std::chrono::seconds{0});
    EXPECT_TRUE(q.IsNull("DataUEnvio"));
    EXPECT_EQ(estacao.TraceMessages(), criados);
    EXPECT_TRUE(estacao.Db().HasTable("Protocolos"));
    EXPECT_EQ(TextoSql(std::string("select count(*) from sqlite_master where name = '") + IndiceUnicoProcessos + "'"),
              "1");

    // A second start changes nothing and says nothing.
    const std::string antes = Dump(estacao);
    EXPECT_TRUE(CreateMissingTables(false));
    EXPECT_TRUE(UpgradeTables(false));
    EXPECT_EQ(Dump(estacao), antes);
    EXPECT_EQ(estacao.TraceMessages().size(), criados.size());
}

TEST(Tabelas, UpgradeKeepsTheValuesOfColumnsAlreadyThere) {
    TestStation estacao(SemBanco());
    AbreComScript(estacao, "layout-intermediario.sql");
    ASSERT_TRUE(UpgradeTables(false));
    Query q;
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
    EXPECT_EQ(TextoSql("select Ativo from users"), "0");
    EXPECT_EQ(estacao.TraceMessages().size(), 10u);
}

TEST(Tabelas, FailedMigrationLeavesNoHalfAddedColumn) {
    TestStation estacao(SemBanco());
    AbreComScript(estacao, "layout-antigo.sql");
    ExecutaSql("create trigger Recusa before update on ProcDef begin select raise(abort, 'atualização recusada'); end");
    NotificadorDeTeste notificador;
    EXPECT_FALSE(UpgradeTables(true));
    EXPECT_TRUE(TemColuna("CaptureProcsFiles", "DocCode"));
    EXPECT_FALSE(TemColuna("ProcDef", "Digitaliza"));
    const std::string texto = Prefixo() + "\rFalha ao setar valores de campos tabela: ProcDef\r"
                                          "SQL: update ProcDef set Digitaliza = 1\rErro: atualização recusada";
    EXPECT_EQ(notificador.mensagens, std::vector<std::string>{texto});
    EXPECT_EQ(estacao.TraceMessages().back(), NoTrace(texto));

    // The next start completes the migration, starting value included.
    ExecutaSql("drop trigger Recusa");
    EXPECT_TRUE(UpgradeTables(false));
    EXPECT_EQ(TextoSql("select count(*) from ProcDef where Digitaliza = 1"), "2");
}

TEST(Tabelas, AddColumnFailuresAndTheirMessages) {
    TestStation estacao;
    ExecutaSql("create table Extra (Id int, digitaliza int)");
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
        NotificadorDeTeste notificador;
        EXPECT_FALSE(AddColumnIfMissing(caso.tabela, caso.campo, caso.alter, caso.valor, true));
        EXPECT_EQ(estacao.TraceMessages().back(), NoTrace(caso.rastro));
        EXPECT_EQ(notificador.mensagens, std::vector<std::string>{caso.mensagem.empty() ? caso.rastro : caso.mensagem});
    }
    EXPECT_FALSE(TemColuna("Extra", "Novo"));
}

TEST(Tabelas, CreateTableIfMissingIgnoresCaseAndReportsFailures) {
    TestStation estacao;
    ExecutaSql("drop table Protocolos");
    EXPECT_TRUE(CreateTableIfMissing("PROTOCOLOS", "create table Protocolos (ProtocoloId int, Data Date)", false));
    EXPECT_TRUE(estacao.Db().HasTable("Protocolos"));
    EXPECT_TRUE(CreateTableIfMissing("protocolos", "isto nem é SQL", false));

    NotificadorDeTeste notificador;
    EXPECT_FALSE(CreateTableIfMissing("Nova", "create table Nova (", true));
    const std::string texto = Prefixo() + "\rErro ao executar SQL para criacao de tabela: Nova\rcreate table Nova (\r"
                                          " Erro:incomplete input";
    EXPECT_EQ(notificador.mensagens, std::vector<std::string>{texto});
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
        ValoresComLargura(caso.largura);
        ExecutaSql("insert into CaptureProcsIndexValues values (10, 2, 5, '" + std::string(90, 'z') + "', 'NOME')");

        EXPECT_TRUE(CheckIndexValuesTable(false));
        EXPECT_EQ(estacao.Db().Columns("CaptureProcsIndexValues")[3].Width, caso.reestrutura ? 255 : caso.largura);
        EXPECT_EQ(TextoSql("select group_concat(IndexValue, '|') from CaptureProcsIndexValues"),
                  "Maria|" + std::string(90, 'z'));
        const auto tabelas = estacao.Db().TableNames();
        const auto salva = std::find_if(tabelas.begin(), tabelas.end(), [](const std::string& t) {
            return t.rfind("CaptureProcsIndexValues_", 0) == 0 && t.size() > 4 && t.substr(t.size() - 4) == "_old";
        });
        EXPECT_EQ(salva != tabelas.end(), caso.reestrutura);
        if (caso.reestrutura) {
            EXPECT_EQ(salva->size(), std::string("CaptureProcsIndexValues_2024_01_02_03_04_05_old").size());
            EXPECT_EQ(TextoSql("select count(*) from " + *salva), "2");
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
    ValoresComLargura(100);
    NotificadorDeTeste notificador;
    // The copy into a table of another shape fails after the rename and the create.
    EXPECT_FALSE(RestructureTable("CaptureProcsIndexValues",
                                  "create table CaptureProcsIndexValues (ProcId int, IndexValue char(255))", true));
    const std::string texto = "Falha ao Reestruturar tabela: CaptureProcsIndexValues\r"
                              "Erro: table CaptureProcsIndexValues has 2 columns but 5 values were supplied";
    EXPECT_EQ(notificador.mensagens, std::vector<std::string>{texto});
    EXPECT_EQ(estacao.TraceMessages(), std::vector<std::string>{NoTrace(texto)});
    EXPECT_EQ(estacao.Db().Columns("CaptureProcsIndexValues").size(), 5u);
    EXPECT_EQ(estacao.Db().Columns("CaptureProcsIndexValues")[3].Width, 100);
    EXPECT_EQ(TextoSql("select IndexValue from CaptureProcsIndexValues"), "Maria");
    EXPECT_EQ(estacao.Db().TableNames().size(), 19u);
}

TEST(Tabelas, UniqueProcessIndexIsASafetyNetThatNeverStopsTheStart) {
    TestStation estacao(SemBanco());
    AbreComScript(estacao, "layout-antigo.sql");
    ExecutaSql("insert into CaptureProcs values (1, 11, '', 1, 0, 'rui', '2023-05-04 08:00:00')");
    EXPECT_TRUE(UpgradeTables(false));
    EXPECT_EQ(estacao.TraceMessages().back(),
              NoTrace(std::string("Índice único ") + IndiceUnicoProcessos +
                      " não criado\rErro: UNIQUE constraint failed: CaptureProcs.CaptureProcId"));
    ExecutaSql("delete from CaptureProcs where ProcId = 11");
    EXPECT_TRUE(UpgradeTables(false));
    EXPECT_THROW(ExecutaSql("insert into CaptureProcs (CaptureProcId) values (2)"), DbError);
}

namespace {

// The plan's lines for a statement, joined.
std::string Plano(const std::string& sql) {
    Query q;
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
        ExecutaSql(std::string("insert into CaptureProcs values ") + linha);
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
            Query q;
            q.Add(sql);
            q.Open();
            std::string linhas;
            while (q.Next()) {
                for (const std::string& campo : q.FieldNames())
                    linhas += q.Text(campo) + "|";
                linhas += ";";
            }
            r.push_back(linhas);
        }
        return r;
    };
    const auto antes = resultados();
    ASSERT_TRUE(UpgradeTables(false));
    EXPECT_EQ(resultados(), antes);
    EXPECT_EQ(antes[0].substr(0, 2), "9|");
    for (const rIndiceBusca& indice : IndicesBusca())
        EXPECT_EQ(TextoSql("select tbl_name from sqlite_master where type = 'index' and name = '" + indice.Nome + "'"),
                  indice.Tabela);
    struct Caso {
        const char* sql;
        const char* indice;
    };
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
        EXPECT_NE(Plano(c.sql).find(std::string("INDEX ") + c.indice), std::string::npos) << c.sql << "\n"
                                                                                          << Plano(c.sql);
    // The clean-ups count their candidates without reading a row and take a page of them without sorting them all.
    const std::string conta = "select count(*) from CaptureProcs, Protocolos where DataUEnvio <= '2024-01-01' and "
                              "CaptureProcs.ProtocoloId = Protocolos.ProtocoloId and Status = 4";
    EXPECT_NE(Plano(conta).find("COVERING INDEX CaptureProcs_Status"), std::string::npos) << Plano(conta);
    const std::string pagina =
        "select CaptureProcId from CaptureProcs, ProcDef where DataUEnvio <= '2024-01-01' and "
        "CaptureProcs.ProcId = ProcDef.ProcId and Status = 4 and (CaptureProcs.ProcId, "
        "CaptureProcId) > (1, 5) order by CaptureProcs.ProcId, CaptureProcs.CaptureProcId limit 100";
    EXPECT_EQ(Plano(pagina).find("TEMP B-TREE"), std::string::npos) << Plano(pagina);
    // The status lists read a class's processes in their order off one index.
    for (const std::string& lista :
         {std::string("select CaptureProcId, ErrorCount from CaptureProcs where ProcId = 1 and "
                      "Status < 3 order by CaptureProcId"),
          std::string("select CaptureProcId, ErrorCount from CaptureProcs where ProcId = 1 and "
                      "Status >= 3 and OnSave = 0 order by CaptureProcId desc")})
        EXPECT_NE(Plano(lista).find("COVERING INDEX CaptureProcs_ProcId_CaptureProcId"), std::string::npos)
            << Plano(lista);
    EXPECT_EQ(estacao.TraceMessages().size(), Migracoes().size());
}

// A restructured table keeps its indexes; the saved old table keeps the rows alone.
TEST(Tabelas, RestructureKeepsTheTablesIndexes) {
    TestStationOptions opcoes;
    opcoes.geralExtra = "ReestruturarTabelas=1\r\n";
    TestStation estacao(opcoes);
    ValoresComLargura(100);
    ExecutaSql("create index CaptureProcsIndexValues_CaptureProcId on CaptureProcsIndexValues (CaptureProcId)");
    ASSERT_TRUE(CheckIndexValuesTable(false));
    EXPECT_EQ(estacao.Db().Columns("CaptureProcsIndexValues")[3].Width, 255);
    EXPECT_EQ(TextoSql("select group_concat(tbl_name) from sqlite_master where type = 'index' and "
                       "name = 'CaptureProcsIndexValues_CaptureProcId'"),
              "CaptureProcsIndexValues");
    EXPECT_EQ(TextoSql("select count(*) from sqlite_master where type = 'index' and tbl_name like '%_old'"), "0");
    EXPECT_EQ(TextoSql("select IndexValue from CaptureProcsIndexValues where CaptureProcId = 1"), "Maria");
}
