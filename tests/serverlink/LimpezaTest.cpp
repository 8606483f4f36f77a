// Clean-ups of old processes and receipts, on a clock the test sets, with their CSV reports.
#include "serverlink/ExportacaoTestSupport.h"
#include "serverlink/ULimpeza.h"

#include <chrono>

namespace {

using namespace std::chrono;

// A local date and time built from its parts, used as the clean-ups' "now".
DbDateTime Momento(int ano, unsigned mes, unsigned dia, int h, int m, int s) {
    return local_days{year{ano} / month{mes} / day{dia}} + hours{h} + minutes{m} + seconds{s};
}

class Limpeza : public ::testing::Test {
  protected:
    // Both limits are 30 days, class 3 is made a receipt class, and the clock is set for every
    // test.
    void SetUp() override {
        Config.LocationName = "Agência Centro";
        Config.LocationCode = "LOC01";
        Config.NomeJob = "EST01";
        Config.DiasLimpeza = 30;
        Config.DiasLimpezaProtocolo = 30;
        EstacaoExportacao::Executa("update ProcDef set Protocolo = 1 where ProcID = 3");
        Relogio(Momento(2024, 3, 1, 0, 7, 5));
    }

    // Only stores the time; each clean-up receives agora_ as an argument, so no real clock is
    // read.
    void Relogio(DbDateTime agora) { agora_ = agora; }

    // A process with its two index values, package and queue mark, its last step on the given date.
    void Processo(int id, int ProcId, int Status, const std::string& data, std::int64_t LoteId, const char* cpf = "1",
                  const char* nome = "x", int ProtocoloId = 0) {
        // e.Processo creates the process rows, package and lot; the update then sets the date the
        // age limit is measured against and the receipt.
        e.Processo(id, ProcId, Status, LoteId);
        Query q;
        q.Add("update CaptureProcs set DataUEnvio = :Data, ProtocoloId = :Protocolo where CaptureProcId = :Id");
        q.Bind("Data", data);
        q.Bind("Protocolo", ProtocoloId);
        q.Bind("Id", id);
        q.ExecSQL();
        Query v;
        // Index 1 gets the CPF and every other index the name; a null cpf stores NULL.
        v.Add("update CaptureProcsIndexValues set IndexValue = case IndexId when 1 then :Cpf else :Nome end "
              "where CaptureProcId = :Id");
        if (cpf)
            v.Bind("Cpf", std::string(cpf));
        else
            v.Bind("Cpf", nullptr);
        v.Bind("Nome", std::string(nome));
        v.Bind("Id", id);
        v.ExecSQL();
        // The queue mark holds the lot number followed by CRLF.
        WriteFileBytes(e.MarcaFila(id), std::to_string(LoteId) + "\r\n");
    }

    static void Protocolo(int id, const std::string& data) {
        Query q;
        q.Add("insert into Protocolos (ProtocoloId, Data) values (:Id, :Data)");
        q.Bind("Id", id);
        q.Bind("Data", data);
        q.ExecSQL();
    }

    // Receipts first, then processes with receipts, without receipts and cancelled ones, in the
    // order the report test's traces expect.
    void TodasAsLimpezas() const {
        LimpaProtocolosAntigos(FindDatabase(), agora_);
        LimpaProcessosComProtocolo(FindDatabase(), agora_);
        LimpaProcessosSemProtocolo(FindDatabase(), agora_);
        LimpaProcessosCancelados(FindDatabase(), agora_);
    }

    // True while the process's CaptureProcs row remains.
    static bool Existe(int id) { return EstacaoExportacao::Linha(id).Existe; }

    std::string Relatorio(const std::string& nome) const { return e.station->Base() + "Relatorios/" + nome; }

    EstacaoExportacao e;
    DbDateTime agora_;
};

TEST_F(Limpeza, RelatoriosComoOsArquivosDeReferencia) {
    Processo(101, 1, 4, "2024-02-01", 5101, "123.456.789-09", "Maria da Silva");
    Processo(102, 1, 4, "2024-02-02", 5102);
    Processo(103, 1, 4, "2024-01-15", 5103, nullptr, "Ana \"Nina\", Souza");
    Processo(201, 3, 4, "2024-01-20", 4294967297LL, "987.654.321-00", "João Pereira", 55);
    // Removing 201's queue mark produces the "Não encontrado arquivo" trace, yet 201 is still
    // deleted.
    std::filesystem::remove(e.MarcaFila(201));
    Protocolo(55, "2024-01-25");
    Processo(301, 1, 8, "2024-02-01", 5301, "111.222.333-44", "Zé");
    Processo(302, 3, 8, "2024-01-01", 5302, "555.666.777-88", "Empresa\tLtda", 80);
    Processo(303, 1, 8, "2024-01-02", 5303, "999.888.777-66", "Beto");
    Processo(304, 1, 8, "2024-02-02", 5304);
    Protocolo(80, "2024-01-01");
    Protocolo(70, "2024-01-31");
    Protocolo(71, "2024-02-01");
    Processo(401, 1, 2, "2024-02-20", 5401, "1", "x", 72);
    Protocolo(72, "2023-01-01");
    // 4294967297 is above the 32-bit range, so the lot column and the report must carry it whole;
    // after the run only 5102 remains, because its process 102 survives.
    EstacaoExportacao::Executa("insert into Lotes (LoteId) values (4294967297), (5301), (5102)");

    TodasAsLimpezas();

    const std::string nomeL = "L2024-03-01 00-07-07.csv";
    const std::string nomeC = "C2024-03-01 00-07-07.csv";
    EXPECT_EQ(ReadFileBytes(Relatorio(nomeL)), ReadFileBytes(std::string(TEST_FIXTURES) + "/limpeza/" + nomeL));
    EXPECT_EQ(ReadFileBytes(Relatorio(nomeC)), ReadFileBytes(std::string(TEST_FIXTURES) + "/limpeza/" + nomeC));
    for (int id : {101, 103, 201, 301, 302, 303}) {
        EXPECT_FALSE(Existe(id)) << id;
        EXPECT_FALSE(FileExists(e.Pacote(id))) << id;
        EXPECT_FALSE(FileExists(e.MarcaFila(id))) << id;
        EXPECT_EQ(EstacaoExportacao::Contagem("select count(*) from CaptureProcsIndexValues where CaptureProcId = " +
                                              std::to_string(id)),
                  0);
    }
    for (int id : {102, 304, 401})
        EXPECT_TRUE(Existe(id)) << id;
    EXPECT_EQ(EstacaoExportacao::Contagem("select count(*) from Lotes"), 1);
    Query p;
    p.Add("select group_concat(ProtocoloId, ',') as Ids from (select ProtocoloId from Protocolos order by 1)");
    p.Open();
    p.Next();
    // 70 is past the limit and named by no process; 72 is older still but named by process 401; 71
    // falls on the limit day; 80 is gone too, although the old-receipt pass deletes only 70.
    EXPECT_EQ(p.Text("Ids"), "55,71,72");

    const auto traces = e.station->TraceMessages();
    const std::vector<std::string> esperadas = {
        "Apagando 1 Protocolos antigos - Data Limite: 2024-02-01 00-07-07",
        "Apagando Protocolo 70",
        "Apagando 1 Processos com protocolo - Data Limite: 2024-02-01 00-07-07",
        "Não encontrado arquivo " + e.MarcaFila(201),
        "Apagando 2 Processos sem protocolo - Data Limite: 2024-02-01 00-07-07",
        "Apagando 3 Processos Cancelados - Data Limite: 2024-02-01 00-07-07",
    };
    EXPECT_EQ(traces, esperadas);
}

struct CasoDia {
    DbDateTime agora;
    const char* data;
    int dias;
    bool apagado;
};

// The limit must come out the same at the first and the last second of the clock's day, for all
// three process clean-ups; with 1 day even a same-day record goes, and with 0 days a future date
// survives.
TEST_F(Limpeza, LimitesNaVoltaDoDia) {
    const CasoDia casos[] = {
        {Momento(2024, 3, 1, 0, 0, 0), "2024-02-01", 30, true},
        {Momento(2024, 3, 1, 0, 0, 0), "2024-02-02", 30, false},
        {Momento(2024, 3, 1, 23, 59, 59), "2024-02-01", 30, true},
        {Momento(2024, 3, 1, 23, 59, 59), "2024-02-02", 30, false},
        {Momento(2024, 3, 1, 23, 59, 59), "2024-03-01", 1, true},
        {Momento(2024, 3, 2, 0, 0, 0), "2024-03-01", 1, true},
        {Momento(2024, 3, 1, 12, 0, 0), "2024-03-01", 0, true},
        {Momento(2024, 3, 1, 12, 0, 0), "2024-03-03", 0, false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(DbDateTimeText(c.agora) + " " + c.data + " dias " + std::to_string(c.dias));
        Relogio(c.agora);
        Config.DiasLimpeza = c.dias;
        // Each case starts from empty tables, so rows left by an earlier case cannot change the
        // result.
        EstacaoExportacao::Executa("delete from CaptureProcs");
        EstacaoExportacao::Executa("delete from CaptureProcsIndexValues");
        EstacaoExportacao::Executa("delete from Protocolos");
        Processo(1, 1, 4, c.data, 1);              // without receipt
        Processo(2, 3, 4, c.data, 2, "1", "x", 9); // with receipt
        Protocolo(9, c.data);
        Processo(3, 1, 8, c.data, 3); // cancelled
        LimpaProcessosComProtocolo(FindDatabase(), agora_);
        LimpaProcessosSemProtocolo(FindDatabase(), agora_);
        LimpaProcessosCancelados(FindDatabase(), agora_);
        EXPECT_EQ(Existe(1), !c.apagado);
        EXPECT_EQ(Existe(2), !c.apagado);
        EXPECT_EQ(Existe(3), !c.apagado);
    }
}

// Receipt 1 is past the limit, 2 is on the limit day and 3 is ancient but named by process 10; a
// direct ApagaProtocolo(3) also refuses because of that reference.
TEST_F(Limpeza, ProtocolosAntigosSoSemProcessoQueOsNomeie) {
    Protocolo(1, "2024-01-31");
    Protocolo(2, "2024-02-01");
    Protocolo(3, "2020-01-01");
    Processo(10, 1, 2, "2024-02-28", 10, "1", "x", 3);
    LimpaProtocolosAntigos(FindDatabase(), agora_);
    EXPECT_EQ(EstacaoExportacao::Contagem("select count(*) from Protocolos where ProtocoloId = 1"), 0);
    EXPECT_EQ(EstacaoExportacao::Contagem("select count(*) from Protocolos"), 2);
    ApagaProtocolo(3);
    EXPECT_EQ(EstacaoExportacao::Contagem("select count(*) from Protocolos where ProtocoloId = 3"), 1);
}

// Receipts 56 and 57 are never inserted; the older process still goes and the recent one stays.
TEST_F(Limpeza, ProcessoCujoReciboSumiuUsaAConsultaAlternativa) {
    Processo(10, 3, 4, "2024-01-10", 10, "1", "x", 56);
    Processo(11, 3, 4, "2024-02-20", 11, "1", "x", 57);
    LimpaProcessosComProtocolo(FindDatabase(), agora_);
    EXPECT_FALSE(Existe(10));
    EXPECT_TRUE(Existe(11));
}

// A run takes 101 candidates, so ids 1 to 101 go first and 49 remain for the second run.
TEST_F(Limpeza, CentoECinquentaCanceladosEmDuasExecucoes) {
    for (int id = 1; id <= 150; ++id)
        Processo(id, 1, 8, "2024-01-01", id);
    LimpaProcessosCancelados(FindDatabase(), agora_);
    EXPECT_EQ(EstacaoExportacao::Contagem("select count(*) from CaptureProcs"), 49);
    EXPECT_TRUE(Existe(102));
    EXPECT_FALSE(Existe(101));
    LimpaProcessosCancelados(FindDatabase(), agora_);
    EXPECT_EQ(EstacaoExportacao::Contagem("select count(*) from CaptureProcs"), 0);
    // Both runs started in the same minute: one report, with one class header per run.
    const std::string texto = ReadFileBytes(Relatorio("C2024-03-01 00-07-07.csv"));
    size_t cabecalhos = 0;
    for (size_t p = texto.find("Cadastro de Cliente\r\n"); p != std::string::npos;
         p = texto.find("Cadastro de Cliente\r\n", p + 1))
        ++cabecalhos;
    EXPECT_EQ(cabecalhos, 2u);
}

// The candidates are read a page at a time in class and process order: a package that resists in the first page
// makes the clean-up read on after the page's last row in that order, never back to a row it already took.
TEST_F(Limpeza, PaginaSeguinteContinuaNaOrdemDeClasseEProcesso) {
    Protocolo(7, "2024-01-01");
    for (int id = 1; id <= 101; ++id)
        Processo(id, 3, 4, "2024-01-10", id, "1", "x", 7);
    for (int id : {200, 201})
        Processo(id, 1, 4, "2024-01-10", id, "1", "x", 7);
    std::filesystem::remove(e.Pacote(200));
    // A directory with a file inside stands where the package was, so deleting it fails.
    std::filesystem::create_directories(e.Pacote(200) + "/dentro");
    LimpaProcessosComProtocolo(FindDatabase(), agora_);
    std::vector<int> restantes;
    for (int id = 1; id <= 201; ++id)
        if (Existe(id))
            restantes.push_back(id);
    // Class 1 is read before class 3: 200 fails, then 201 and 1 to 99 go, which makes 101 taken
    // and leaves 100 and 101 for a later run.
    EXPECT_EQ(restantes, (std::vector<int>{100, 101, 200}));
    EXPECT_EQ(e.TraceComecando("Falha ao apagar " + e.Pacote(200)).size(), 1u);
    EXPECT_EQ(e.TraceComecando("Apagando 103 Processos com protocolo").size(), 1u);
}

TEST_F(Limpeza, LinhaDeRelatorioQueNaoSeGravaMantemOProcesso) {
    Processo(10, 1, 8, "2024-01-01", 10);
    // A directory at the report's path means the line cannot be written, so the process, its
    // package and its queue mark are all kept.
    std::filesystem::create_directories(Relatorio("C2024-03-01 00-07-07.csv"));
    LimpaProcessosCancelados(FindDatabase(), agora_);
    EXPECT_TRUE(Existe(10));
    EXPECT_TRUE(FileExists(e.Pacote(10)));
    EXPECT_TRUE(FileExists(e.MarcaFila(10)));
    EXPECT_EQ(e.TraceComecando("Falha ao gravar o relatório ").size(), 1u);

    std::filesystem::remove(Relatorio("C2024-03-01 00-07-07.csv"));
    LimpaProcessosCancelados(FindDatabase(), agora_);
    EXPECT_FALSE(Existe(10));
}

TEST_F(Limpeza, PacoteQueNaoSeApagaMantemOProcesso) {
    Processo(10, 1, 8, "2024-01-01", 10);
    Processo(11, 1, 8, "2024-01-01", 11);
    std::filesystem::remove(e.Pacote(10));
    std::filesystem::create_directories(e.Pacote(10) + "/dentro");
    LimpaProcessosCancelados(FindDatabase(), agora_);
    EXPECT_TRUE(Existe(10));
    EXPECT_FALSE(Existe(11));
    EXPECT_EQ(e.TraceComecando("Falha ao apagar " + e.Pacote(10)).size(), 1u);
}

// Files first, then the report line, then the rows: a package that resists keeps its process without a line,
// run after run; a process whose rows resist still loses its batch row and counts against the limit of 101.
TEST_F(Limpeza, ArquivosAntesDaLinhaELinhaAntesDosRegistros) {
    for (int id = 1; id <= 103; ++id)
        Processo(id, 1, 8, "2024-01-01", 9000 + id);
    // Lots 9002 and 9003 belong to processes 2 and 3; the trigger below blocks deleting process
    // 2's index rows.
    EstacaoExportacao::Executa("insert into Lotes (LoteId) values (9002), (9003)");
    EstacaoExportacao::Executa("create trigger preso before delete on CaptureProcsIndexValues when "
                               "old.CaptureProcId = 2 begin select raise(abort, 'registro preso'); end");
    std::filesystem::remove(e.Pacote(3));
    std::filesystem::create_directories(e.Pacote(3) + "/dentro");

    LimpaProcessosCancelados(FindDatabase(), agora_);
    EXPECT_TRUE(Existe(2));
    EXPECT_TRUE(Existe(3));
    EXPECT_TRUE(Existe(103));
    EXPECT_EQ(EstacaoExportacao::Contagem("select count(*) from CaptureProcs"), 3);
    // Process 2 keeps its row but loses its package and lot 9002; process 3 keeps lot 9003 because
    // its package resisted; 103 falls outside the first 101 taken.
    EXPECT_EQ(EstacaoExportacao::Contagem("select count(*) from Lotes"), 1);
    EXPECT_FALSE(FileExists(e.Pacote(2)));
    EXPECT_FALSE(e.TraceComecando("Falha ao Apagar processo: 2 Erro: ").empty());

    LimpaProcessosCancelados(FindDatabase(), agora_);
    const std::string texto = ReadFileBytes(Relatorio("C2024-03-01 00-07-07.csv"));
    // Process 3 never gets a report line, while 2 and 103 do; the second run fails on 3's package
    // again, which gives two traces.
    EXPECT_EQ(texto.find("\n9003,"), std::string::npos) << texto;
    EXPECT_NE(texto.find("\n9002,"), std::string::npos);
    EXPECT_NE(texto.find("\n9103,"), std::string::npos);
    EXPECT_TRUE(Existe(3));
    EXPECT_EQ(e.TraceComecando("Falha ao apagar " + e.Pacote(3)).size(), 2u);
}

// A field is quoted only when it holds a space, comma, quote, tab or CR, with quotes doubled
// inside; empty and non-ASCII fields stay bare.
TEST(LinhaCsv, AspasSoOndePrecisa) {
    const std::pair<std::vector<std::string>, std::string> casos[] = {
        {{"Lote", "Nome"}, "Lote,Nome"},
        {{"a b"}, "\"a b\""},
        {{"a,b"}, "\"a,b\""},
        {{"a\"b"}, "\"a\"\"b\""},
        {{"a\tb", "c\rd"}, "\"a\tb\",\"c\rd\""},
        {{"", "x", ""}, ",x,"},
        {{"São", "Zé"}, "São,Zé"},
        {{"1"}, "1"},
    };
    for (const auto& [campos, linha] : casos)
        EXPECT_EQ(LinhaCsv(campos), linha);
}

} // namespace
