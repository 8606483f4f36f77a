// The status window's process lists as texts, the extra sending attempt and their CSV file.
#include "serverlink/UGridsStatus.h"

#include "capture/UProcessoGravado.h"
#include "capture/UStatusProcesso.h"
#include "foundation/UConfig.h"
#include "platform/Cp1252.h"
#include "support/TestStation.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

namespace {

// Runs one statement with no bound values; it is used for fixture rows and for breaking the
// database on purpose.
void Sql(const std::string& sql) {
    Query q;
    q.Add(sql);
    q.ExecSQL();
}

// Class 7 "Contratos" with a date, a CPF, a source, a document, the type field, a "quoted" name and an index
// definition that is no longer active; class 8 holds one process that must never show under class 7.
// A list read whole, row by row.
struct rLinhaStatus {
    // One row copied out of a TListaStatus: the process id, its error count and its cell texts.
    int CaptureProcId = 0;
    int ErrorCount = 0;
    std::vector<std::string> Celulas;
};
// Titles plus every row; building one calls Celulas for each row, so every block the list reads
// lazily is read during Carregada.
struct rGridStatus {
    std::vector<std::string> Titulos;
    std::vector<rLinhaStatus> Linhas;
};

using Carga = rResultado (*)(Database&, int, TListaStatus&);

class GridsStatus : public ::testing::Test {
  protected:
    // Runs a loader for class ProcId against the shared database into a fresh list; a failed load
    // only fails an expectation, and the list is returned as it stands.
    static TListaStatus Lista(Carga carrega, int ProcId) {
        TListaStatus lista;
        const rResultado carregada = carrega(FindDatabase(), ProcId, lista);
        EXPECT_TRUE(carregada.Ok()) << carregada.Mensagem;
        return lista;
    }
    // Copies every row of a loaded list at once, so a test can index rows and cells freely
    // afterwards.
    static rGridStatus Carregada(Carga carrega, int ProcId) {
        TListaStatus lista = Lista(carrega, ProcId);
        rGridStatus grid{lista.Titulos(), {}};
        for (int r = 0; r < lista.Linhas(); ++r)
            grid.Linhas.push_back({lista.CaptureProcId(r), lista.ErrorCount(r), lista.Celulas(r)});
        return grid;
    }
    // ProcDef 7 names TIPO as its type field and class 8 also uses index 1, which lets the tests
    // check that only class 7 rows appear; ProcIndexDef leaves index 7 inactive for class 7.
    void SetUp() override {
        Config.LocationName = "Agência Centro";
        Config.LocationCode = "LOC01";
        Config.NomeJob = "EST01";
        DirRelatorios = estacao.Base() + "Relatorios/";
        std::filesystem::create_directories(DirRelatorios);
        Sql("insert into ProcDef (ProcID, ProcName, Code, Ativo, ProcType, Digitaliza, RequireFoto, Protocolo, "
            "TypeIndexCode) values (7, 'Contratos', 'CON', 1, 'FD', 1, 0, 0, 'TIPO'), "
            "(8, 'Outros', 'OUT', 1, 'FD', 1, 0, 0, '')");
        Sql("insert into IndexDef (IndexID, IndexName, IndexSize, CODE, Type, Ativo) values "
            "(1, 'Nome \"social\"', 40, 'NOME', 'TX', 1), (2, 'Data', 10, 'DATA', 'DT', 1), "
            "(3, 'CPF', 11, 'CPF', 'TX', 1), (4, 'Origem', 10, 'ORIG', 'TX', 1), (5, 'Documento', 10, 'DOC', 'TX', 1), "
            "(6, 'Tipo', 10, 'TIPO', 'TX', 1), (7, 'Antigo', 10, 'ANTIGO', 'TX', 1)");
        Sql("insert into ProcIndexDef (Ativo, ProcId, IndexId, IsRequire, IndexOrder, IsSticky, FormatType) values "
            "(1, 7, 1, 1, 1, 0, ''), (1, 7, 2, 0, 2, 0, ''), (1, 7, 3, 0, 3, 0, 'CPF'), "
            "(1, 7, 4, 0, 4, 0, 'SOURCECODE'), (1, 7, 5, 0, 5, 0, 'DOCTYPE'), (1, 7, 6, 0, 6, 0, ''), "
            "(0, 7, 7, 0, 7, 0, ''), (1, 8, 1, 1, 1, 0, '')");
        Sql("insert into Sources (SourceId, SourceName, SourceCode, Ativo) values (1, 'Loja São João', 'SRC1', 1)");
        Sql("insert into TypeDef (TypeId, TypeName, TypeCode, Ativo) values (1, 'Pessoa Física', 'PF', 1)");
        Sql("insert into DocDef (Ativo, DocId, DocName, CODE) values (1, 1, 'Contrato Social', 'CS')");
    }
    // Config is global, so the location and job values set in SetUp are cleared here before the
    // next test.
    void TearDown() override {
        Config.LocationName.clear();
        Config.LocationCode.clear();
        Config.NomeJob.clear();
    }

    // Fields follow Status: a lot number from status 2 (9000000000 + id, so id 32 gives
    // 9000000032), send date and time from 2 (NULL below), ErrorDesc "Importado" from 3, and
    // ProtocoloId 42 from 4; then seven index values are stored, one per IndexDef row including
    // the inactive one, each with its code looked up by subquery.
    static void Processo(int id, int ProcId, int Status, int ErrorCount, const std::string& nome, int OnSave = 0) {
        Query q;
        q.Add("insert into CaptureProcs (CaptureProcId, ProcId, Status, LoteId, DataHora, Hora, ProtocoloId, "
              "ErrorCount, ErrorDesc, OnSave, DataUEnvio, HoraUEnvio) values (:Id, :ProcId, :Status, :Lote, "
              "'2024-03-05 14:07:09', '14:07:09', :Protocolo, :Erros, :Desc, :OnSave, :Envio, :HoraEnvio)");
        q.Bind("Id", id);
        q.Bind("ProcId", ProcId);
        q.Bind("Status", Status);
        // 9000000000LL makes the conditional long long, so the lot number is not narrowed to int
        // even though the other branch is 0.
        q.Bind("Lote", Status >= 2 ? 9000000000LL + id : 0);
        q.Bind("Protocolo", Status >= 4 ? 42 : 0);
        q.Bind("Erros", ErrorCount);
        q.Bind("Desc", Status >= 3 ? "Importado" : "Envio Dados");
        q.Bind("OnSave", OnSave);
        if (Status >= 2) {
            q.Bind("Envio", "2024-03-06");
            q.Bind("HoraEnvio", "08:00:01");
        } else {
            q.Bind("Envio", nullptr);
            q.Bind("HoraEnvio", nullptr);
        }
        q.ExecSQL();
        const std::vector<std::pair<int, std::string>> valores = {
            {1, nome}, {2, "2024-02-29"}, {3, "12345678909"}, {4, "SRC1"}, {5, "CS"}, {6, "PF"}, {7, "velho"}};
        for (const auto& [indice, valor] : valores) {
            Query v;
            v.Add("insert into CaptureProcsIndexValues (ProcId, CaptureProcId, IndexId, IndexValue, IndexCode) "
                  "values (:ProcId, :Id, :Indice, :Valor, (select CODE from IndexDef where IndexID = :Indice))");
            v.Bind("ProcId", ProcId);
            v.Bind("Id", id);
            v.Bind("Indice", indice);
            v.Bind("Valor", valor);
            v.ExecSQL();
        }
    }

    TestStation estacao;
};

// At or below 268 errors the text is the next attempt out of 269 (0 gives "Nenhuma", 1 gives "2 de
// 269", 268 gives "269 de 269"); from 269 on, the text reports the limit as exceeded and a resend
// is offered.
TEST(TentativasEnvio, TextAndOfferAroundTheLimit) {
    struct Caso {
        int erros;
        const char* texto;
        bool oferece;
    };
    for (const Caso& c : {Caso{0, "Nenhuma", false}, Caso{1, "2 de 269", false}, Caso{268, "269 de 269", false},
                          Caso{269, "Excedidas as 269 tentativas de Envio", true},
                          Caso{270, "Excedidas as 269 tentativas de Envio", true}}) {
        EXPECT_EQ(TextoTentativas(c.erros), c.texto) << c.erros;
        EXPECT_EQ(OfereceReenvio(c.erros), c.oferece) << c.erros;
    }
}

// The awaiting list holds class 7's status 1 and 2 processes in id order, including 33, which has
// OnSave set; the sent list holds status 3 and 4, with 35 ahead of 34; class 8's process 36 is in
// neither.
TEST_F(GridsStatus, AwaitingAndSentListsWithTheirTexts) {
    Processo(31, 7, 1, 0, "Ana");
    Processo(32, 7, 2, 269, "Bia");
    Processo(33, 7, 1, 0, "Gravando", 1);
    Processo(34, 7, 4, 3, "Caio");
    Processo(35, 7, 3, 0, "Duda");
    Processo(36, 8, 1, 0, "Outra classe");

    const rGridStatus aguardando = Carregada(CarregaGridAguardando, 7);
    // Seven fixed columns, then the names of the class's active indices in IndexOrder; "Antigo" is
    // absent because its ProcIndexDef row is inactive.
    const std::vector<std::string> titulos = {
        "Processo",        "Lote", "Status", "Protocolo", "Data Captura", "Último Envio", "Tentativas de Envio",
        "Nome \"social\"", "Data", "CPF",    "Origem",    "Documento",    "Tipo"};
    EXPECT_EQ(aguardando.Titulos, titulos);
    ASSERT_EQ(aguardando.Linhas.size(), 3u);
    // Fourteen cells against thirteen titles, the last one empty; status 1 leaves the lot,
    // protocol and last-send cells empty, dates become day/month/year, the CPF is formatted, and
    // source, document and type codes become their names.
    const std::vector<std::string> ana = {"31",
                                          "",
                                          "Envio Dados",
                                          "",
                                          "05/03/2024 14:07:09",
                                          "",
                                          "Nenhuma",
                                          "Ana",
                                          "29/02/2024",
                                          "123.456.789-09",
                                          "Loja São João",
                                          "Contrato Social",
                                          "Pessoa Física",
                                          ""};
    EXPECT_EQ(aguardando.Linhas[0].Celulas, ana);
    EXPECT_EQ(aguardando.Linhas[1].CaptureProcId, 32);
    EXPECT_EQ(aguardando.Linhas[1].ErrorCount, 269);
    EXPECT_EQ(aguardando.Linhas[1].Celulas[1], "9000000032");
    EXPECT_EQ(aguardando.Linhas[1].Celulas[5], "06/03/2024 08:00:01");
    // Status 2 shows the lot and send time, and 269 errors give the exceeded text.
    EXPECT_EQ(aguardando.Linhas[1].Celulas[6], "Excedidas as 269 tentativas de Envio");
    // A process being stored shows, without its values.
    EXPECT_EQ(aguardando.Linhas[2].CaptureProcId, 33);
    EXPECT_EQ(aguardando.Linhas[2].Celulas[7], "");

    const rGridStatus enviados = Carregada(CarregaGridEnviados, 7);
    ASSERT_EQ(enviados.Linhas.size(), 2u);
    EXPECT_EQ(enviados.Linhas[0].CaptureProcId, 35);
    EXPECT_EQ(enviados.Linhas[1].CaptureProcId, 34);
    EXPECT_EQ(enviados.Linhas[1].Celulas[3], "42");
    // ErrorCount 3 shows as the fourth attempt.
    EXPECT_EQ(enviados.Linhas[1].Celulas[6], "4 de 269");
    EXPECT_EQ(enviados.Linhas[1].Celulas[7], "Caio");
}

// A list longer than a block reads each row's own texts, in the last short block too and back at the first after
// the rest; a process gone since the load shows its number alone.
TEST_F(GridsStatus, RowsAreReadABlockAtATime) {
    // Two full blocks plus 5 rows, so the third block is a short one.
    const int total = 2 * TListaStatus::LinhasPorBloco + 5;
    for (int id = 1; id <= total; ++id)
        Processo(1000 + id, 7, 1, 0, "Cliente " + std::to_string(id));
    TListaStatus lista = Lista(CarregaGridAguardando, 7);
    ASSERT_EQ(lista.Linhas(), total);
    // Row 69 belongs to process 1070 because the ids start at 1001; it is deleted after the load,
    // so its row is still counted but no values can be read for it.
    Sql("delete from CaptureProcs where CaptureProcId = 1070");
    // Visits the first row, the last, the start of the second block, row 69 and the first row
    // again, forcing blocks to be read out of order.
    for (int linha : {0, total - 1, TListaStatus::LinhasPorBloco, 69, 0}) {
        const std::vector<std::string>& celulas = lista.Celulas(linha);
        ASSERT_EQ(celulas.size(), 14u) << linha;
        EXPECT_EQ(celulas[0], std::to_string(1001 + linha));
        // For row 69 the id cell still shows while the name and status cells are empty.
        EXPECT_EQ(celulas[7], linha == 69 ? "" : "Cliente " + std::to_string(linha + 1)) << linha;
        EXPECT_EQ(celulas[2], linha == 69 ? "" : "Envio Dados") << linha;
    }
}

TEST_F(GridsStatus, OneMoreAttemptAfterTheLimit) {
    Processo(32, 7, 2, 269, "Bia");
    // Resending process 32 puts it back to awaiting, and its attempts text becomes the one
    // TextoTentativas gives for 268 errors, so no further resend is offered; an id with no process
    // returns false.
    ASSERT_TRUE(ReenviaProcesso(FindDatabase(), 32));
    const rLinhaStatus linha = Carregada(CarregaGridAguardando, 7).Linhas.at(0);
    EXPECT_EQ(linha.Celulas[2], "Aguardando Envio");
    EXPECT_EQ(linha.Celulas[6], "269 de 269");
    EXPECT_FALSE(OfereceReenvio(linha.ErrorCount));
    EXPECT_FALSE(ReenviaProcesso(FindDatabase(), 99));
}

// A definition the server no longer sends still names the values stored under it; where a code has an active and
// a deactivated row, the active one names it.
TEST_F(GridsStatus, LookupsByCodeNameValuesOfDeactivatedDefinitionsToo) {
    // SRC2 exists only as an inactive row; SRC1 now has an inactive row "Nome antigo" beside its
    // active one, and the active name must win.
    Sql("insert into Sources (SourceId, SourceName, SourceCode, Ativo) values (2, 'Inativa', 'SRC2', 0), "
        "(3, 'Nome antigo', 'SRC1', 0)");
    Sql("insert into TypeDef (TypeId, TypeName, TypeCode, Ativo) values (2, 'Pessoa Jurídica', 'PJ', 0)");
    Sql("insert into DocDef (Ativo, DocId, DocName, CODE) values (0, 2, 'Procuração', 'PR')");
    // The code-to-name maps are read once here; TextoValorIndice only looks values up in them.
    const rNomesCodigos nomes = CarregaNomesCodigos(FindDatabase());
    struct Caso {
        const char* valor;
        const char* Type;
        const char* formato;
        bool campoTipo;
        const char* texto;
    };
    // An unknown source code gives an empty text; a type code is mapped only when campoTipo is
    // set; CPF format leaves a 10-digit value as is; CPFCNPJ formats 14 digits as a CNPJ;
    // CPF|DUPLDIG leaves 11 digits plain; a DT value changes to day/month/year.
    for (const Caso& c :
         {Caso{"SRC2", "TX", "SOURCECODE", false, "Inativa"}, Caso{"SRC1", "TX", "SOURCECODE", false, "Loja São João"},
          Caso{"XX", "TX", "SOURCECODE", false, ""}, Caso{"PJ", "TX", "", true, "Pessoa Jurídica"},
          Caso{"PR", "TX", "DOCTYPE", false, "Procuração"}, Caso{"CS", "TX", "DOCTYPE", false, "Contrato Social"},
          Caso{"1234567890", "TX", "CPF", false, "1234567890"},
          Caso{"12345678000195", "TX", "CPFCNPJ", false, "12.345.678/0001-95"},
          Caso{"12345678909", "TX", "CPF|DUPLDIG", false, "12345678909"}, Caso{"PF", "TX", "", true, "Pessoa Física"},
          Caso{"PF", "TX", "", false, "PF"}, Caso{"2024-12-31", "DT", "", false, "31/12/2024"}})
        EXPECT_EQ(TextoValorIndice(c.valor, c.Type, c.formato, c.campoTipo, nomes), c.texto)
            << c.valor << " " << c.formato;
}

TEST_F(GridsStatus, ADatabaseFailureIsReportedAndKeepsTheListShown) {
    Processo(31, 7, 1, 0, "Ana");
    TListaStatus lista = Lista(CarregaGridAguardando, 7);
    // Dropping the table makes the next load fail inside the database.
    Sql("drop table CaptureProcs");
    const rResultado falha = CarregaGridEnviados(FindDatabase(), 7, lista);
    EXPECT_EQ(falha.Codigo, ECodigoResultado::BancoDeDados);
    EXPECT_NE(falha.Mensagem.find("CaptureProcs"), std::string::npos) << falha.Mensagem;
    // The failed load leaves the list passed in with the one row it already held.
    EXPECT_EQ(lista.Linhas(), 1);
}

TEST_F(GridsStatus, CsvFileMatchesTheGoldenFile) {
    // A name containing quotes and a comma makes the file show how such a field is quoted.
    Processo(31, 7, 1, 0, "Ana \"Nina\", filha");
    Processo(34, 7, 4, 3, "Caio");
    const std::string arquivo =
        NomeArquivoCSV("Contratos", std::chrono::local_days{std::chrono::year{2024} / 3 / 5} + std::chrono::hours{14} +
                                        std::chrono::minutes{7} + std::chrono::seconds{9});
    EXPECT_EQ(arquivo, DirRelatorios + "Contratos 2024-03-05 14-07-09.csv");
    TListaStatus listaAguardando = Lista(CarregaGridAguardando, 7);
    // Both lists go into the same file: awaiting first with true, then sent with false; the whole
    // file is then compared byte for byte with the fixture.
    const rResultado aguardando = GravaGridsCSV(arquivo, listaAguardando, true);
    ASSERT_TRUE(aguardando.Ok()) << aguardando.Mensagem;
    TListaStatus listaEnviados = Lista(CarregaGridEnviados, 7);
    const rResultado enviados = GravaGridsCSV(arquivo, listaEnviados, false);
    ASSERT_TRUE(enviados.Ok()) << enviados.Mensagem;
    EXPECT_EQ(ReadFileBytes(arquivo), ReadFileBytes(std::string(TEST_FIXTURES) + "/status/Contratos.csv"));
}

TEST_F(GridsStatus, CsvNameStaysInTheReportsFolderAndAFailedWriteIsReported) {
    const auto momento = std::chrono::local_days{std::chrono::year{2024} / 1 / 2};
    // Slashes, backslashes and the newline in the class name each become an underscore, so the
    // name stays inside the reports folder; the dots are kept as they are.
    EXPECT_EQ(NomeArquivoCSV("../../etc/x\\y\n", momento), DirRelatorios + ".._.._etc_x_y_ 2024-01-02 00-00-00.csv");
    const std::string pasta = DirRelatorios + "ocupado.csv";
    // A directory under the file's name makes the write fail; the result must carry code Arquivo
    // and name the file.
    std::filesystem::create_directories(pasta);
    TListaStatus lista = Lista(CarregaGridAguardando, 7);
    const rResultado falha = GravaGridsCSV(pasta, lista, true);
    EXPECT_EQ(falha.Codigo, ECodigoResultado::Arquivo);
    EXPECT_NE(falha.Mensagem.find("ocupado.csv"), std::string::npos);
}

} // namespace
