// The export run against the loopback server: whole runs, each server operation failing in each way, the
// passes' chunks, unattended behaviour and the trace rotation.
#include "serverlink/ExportacaoTestSupport.h"
#include "serverlink/UExportacao.h"
#include "serverlink/ULimpeza.h"

#include "foundation/UArquivos.h"

#include <chrono>
#include <functional>
#include <map>
#include <regex>

namespace {

using std::chrono::milliseconds;

// Counts the server's batches per process number, read from the ">|N|" header at the start of each
// batch's index text. For example, ">|10|operador|..." adds one to key 10. Batches without that
// header are left out rather than counted under 0.
std::map<int, int> BatchesPorProcesso(const CaptureData& d) {
    std::map<int, int> contagem;
    // Anchored at the start, so a "|N|" further along the index text is never taken for the
    // process number.
    const std::regex cabecalho(R"(^>\|(\d+)\|)");
    for (const auto& b : d.Batches) {
        std::smatch m;
        if (std::regex_search(b.Indices, m, cabecalho))
            ++contagem[std::stoi(m[1])];
    }
    return contagem;
}

// Every process imported, its package on the server under its batch, queued once.
void ConfereTudoImportado(EstacaoExportacao& e, const std::vector<int>& processos) {
    // One snapshot of the server data is taken before the loop, so every process is checked
    // against the same state.
    const CaptureData d = e.server.DataCopy();
    for (int id : processos) {
        SCOPED_TRACE("processo " + std::to_string(id));
        const rLinhaProcesso l = e.Linha(id);
        ASSERT_TRUE(l.Existe);
        // Status 4 is the state ExportaAteConcluir waits for on every row.
        EXPECT_EQ(l.Status, 4);
        ASSERT_GT(l.LoteId, 0);
        // The package is keyed on the server by batch number. LoteId 5001 gives "5001.zip", and it
        // must equal the station's zip byte for byte.
        const auto pacote = d.UploadedFiles.find(std::to_string(l.LoteId) + ".zip");
        ASSERT_NE(pacote, d.UploadedFiles.end());
        EXPECT_EQ(pacote->second, ReadFileBytes(e.Pacote(id)));
        // The queue mark file holds the batch number followed by CRLF, e.g. "5001\r\n".
        EXPECT_EQ(ReadFileBytes(e.MarcaFila(id)), std::to_string(l.LoteId) + "\r\n");
    }
}

// Repeats whole export runs until no CaptureProcs row is left outside Status 4. It returns how
// many runs that took, counting the last one. After maximo runs without finishing, it records a
// failure with the trace text and returns -1.
int ExportaAteConcluir(EstacaoExportacao& e, int maximo) {
    for (int execucao = 1; execucao <= maximo; ++execucao) {
        e.Exporta();
        if (e.Contagem("select count(*) from CaptureProcs where Status <> 4") == 0)
            return execucao;
    }
    ADD_FAILURE() << "processos pendentes: " << e.station->TraceText();
    return -1;
}

// Checks that 300 processes finish in exactly 3 runs. Each must get one server batch queued once,
// with no upload parts recorded and no error counted on any row.
TEST(ExecutaExportacao, TrezentosProcessosDoInicioAoFim) {
    EstacaoExportacao e;
    std::vector<int> processos;
    for (int id = 1; id <= 300; ++id) {
        e.Processo(id);
        processos.push_back(id);
    }
    const int execucoes = ExportaAteConcluir(e, 6);
    EXPECT_EQ(execucoes, 3);
    ConfereTudoImportado(e, processos);
    const CaptureData d = e.server.DataCopy();
    EXPECT_EQ(d.Batches.size(), 300u);
    for (const auto& [id, lotes] : BatchesPorProcesso(d))
        EXPECT_EQ(lotes, 1) << id;
    for (const auto& b : d.Batches)
        EXPECT_EQ(b.QueueCalls, 1) << b.BatchID;
    EXPECT_TRUE(d.UploadParts.empty());
    EXPECT_EQ(e.Contagem("select sum(ErrorCount) from CaptureProcs"), 0);
    // Tracing is off: only the forced lines, and no failure among them.
    for (const auto& m : e.station->TraceMessages())
        EXPECT_EQ(m.find("Falha"), std::string::npos) << m;
}

// Port 1 on the loopback address. Putting this in URL, SendFile or EndFile makes that call fail
// without reaching the test server.
const std::string kRecusado = "http://127.0.0.1:1/recusado";
// libcurl measures the speed over its last five seconds: a server that goes silent after a request is given
// up about five seconds after [WebService] TimeOut (1 in these tests) would have done it.
constexpr milliseconds kAtraso{9000};
// The most one failing step may take. The checks add 2 or 4 seconds of slack. kAtraso is longer,
// so a delayed reply must be cut off by the station rather than waited out.
constexpr std::chrono::seconds kPrazoChamada{8};

// The five ways a server call is made to fail in these tests.
enum class Falha { Http500, FaltaSoap, Malformada, Atraso, Recusada };

// Label for SCOPED_TRACE. The empty string is reached only for a value outside the enumeration.
const char* NomeFalha(Falha f) {
    switch (f) {
    case Falha::Http500:
        return "HTTP 500";
    case Falha::FaltaSoap:
        return "falta SOAP";
    case Falha::Malformada:
        return "resposta malformada";
    case Falha::Atraso:
        return "atraso além do prazo";
    case Falha::Recusada:
        return "conexão recusada";
    }
    return "";
}

// Maps a failure to the reply the server is scripted with. Atraso and Recusada both fall to the
// delayed reply, but Recusada is never scripted: the test calls the operation's recusa instead.
ScriptedReply Resposta(Falha f) {
    switch (f) {
    case Falha::Http500:
        return ScriptedReply::HttpStatus(500, "<html><body>Erro interno</body></html>");
    case Falha::FaltaSoap:
        return ScriptedReply::SoapFault("Erro interno do servidor");
    case Falha::Malformada:
        return ScriptedReply::MalformedBody();
    default:
        return ScriptedReply::Delayed(kAtraso);
    }
}

// The expected state of the process row after the failing step, and the prefix of the trace line
// it must leave.
struct Resultado {
    int Status;
    const char* ErrorDesc;
    const char* trace; // beginning of the forced failure line; nullptr: the pass traces none
};

// One server operation under test. The process row starts at statusInicial, and passo runs the
// single transmission pass that makes the call.
struct Operacao {
    const char* nome;
    int statusInicial;
    // Points the operation's address at a port nobody listens on.
    std::function<void(EstacaoExportacao&)> recusa;
    std::function<void(EstacaoExportacao&)> passo;
    // The outcome expected for every failure kind, except Recusada when recusada is set.
    Resultado falha;
    // Outcomes that differ for a refused connection (the capture service then fails as a whole).
    std::optional<Resultado> recusada;
};

// Puts batch 5001 on the server as if the station had created it for process 10, with the ">|10|"
// header and NUMCONTR "1". NextBatchId is set to 5002 so any new batch gets a distinct number. The
// status text is "OK" for rows at Status 3 and "OB" otherwise.
void PreparaServidor(EstacaoExportacao& e, const char* status) {
    e.server.EditData([&](CaptureData& d) {
        DemoBatch b;
        b.BatchID = 5001;
        b.StationID = 7;
        b.ClassID = 1;
        b.Indices = ">|10|operador|2024-03-07 10:20:30||CPFCNPJ=1|NOME=Cliente 10";
        b.Status = status;
        b.IndexValues["NUMCONTR"] = "1";
        d.Batches.push_back(b);
        d.NextBatchId = 5002;
    });
}

// For each of the 8 operation entries and each of the 5 failures, a fresh station with TimeOut 1
// is built. Process 10 is put in the entry's starting state and the step runs once against the
// failure, then the row is checked. After that the server is made well and runs repeat until the
// process is imported. QueueBatch appears twice: from Status 2 through EnviaImagensLotes, and from
// Status 5 through ReenfileiraLotes, where no trace line is expected.
TEST(ExecutaExportacao, CadaOperacaoFalhandoDeCadaJeitoNaoPerdeNada) {
    const std::vector<Operacao> operacoes = {
        {"NewBatchAndObject",
         1,
         [](EstacaoExportacao& e) { e.Estacao().Config.URL = kRecusado; },
         [](EstacaoExportacao& e) { CriaBatchs(e.Rodada(), 100); },
         {1, "Envio Dados", "Falha em CriaBatch - CaptureProcId: 10 Erro: "},
         std::nullopt},
        {"Upload",
         2,
         [](EstacaoExportacao& e) { e.Estacao().Config.SendFile = kRecusado; },
         [](EstacaoExportacao& e) { EnviaImagensLotes(e.Rodada(), true); },
         {3, "Falha no envio do arquivo", "Falha Enviando Arquivo - "},
         std::nullopt},
        {"Merge",
         2,
         [](EstacaoExportacao& e) { e.Estacao().Config.EndFile = kRecusado; },
         [](EstacaoExportacao& e) { EnviaImagensLotes(e.Rodada(), true); },
         {3, "Falha no envio do arquivo", "Falha Gerando arquivo no Servidor "},
         std::nullopt},
        {"QueueBatch",
         2,
         [](EstacaoExportacao& e) { e.Estacao().Config.URL = kRecusado; },
         [](EstacaoExportacao& e) { EnviaImagensLotes(e.Rodada(), true); },
         {5, "Dados Enviados - Aguardando Fila", "Falha no QueueBatch: Lote 5001 Erro: "},
         std::nullopt},
        {"StationLogMessage",
         2,
         [](EstacaoExportacao& e) { e.Estacao().Config.URL = kRecusado; },
         [](EstacaoExportacao& e) { EnviaImagensLotes(e.Rodada(), true); },
         {3, "Na Fila", "StationLogMessage - Falha ao executar: "},
         Resultado{5, "Dados Enviados - Aguardando Fila", "StationLogMessage - Falha ao executar: "}},
        {"QueueBatch",
         5,
         [](EstacaoExportacao& e) { e.Estacao().Config.URL = kRecusado; },
         [](EstacaoExportacao& e) { ReenfileiraLotes(e.Rodada()); },
         {5, "Dados Enviados - Aguardando Fila", nullptr},
         std::nullopt},
        {"CheckStatusArray",
         3,
         [](EstacaoExportacao& e) { e.Estacao().Config.URL = kRecusado; },
         [](EstacaoExportacao& e) { VerificaStatusLotes(e.Rodada()); },
         {3, "Na Fila", "Falha "},
         std::nullopt},
        {"GetIndexByBatchArray",
         7,
         [](EstacaoExportacao& e) { e.Estacao().Config.URL = kRecusado; },
         [](EstacaoExportacao& e) { VerificaConfirmacaoProtocolos(e.Rodada()); },
         {7, "Importado - Aguardando Permissão de Protocolo",
          "Falha verificando Confirmação de Protocolo Lotes - Erro: "},
         std::nullopt},
    };
    // The ErrorDesc written for each starting Status, so the expected ErrorDesc shows whether the
    // step rewrote the row. at() throws for a Status missing here; every entry's statusInicial has
    // one.
    const std::map<int, const char*> textoInicial = {{1, "Envio Dados"},
                                                     {2, "Envio Imagens"},
                                                     {3, "Na Fila"},
                                                     {5, "Dados Enviados - Aguardando Fila"},
                                                     {7, "Importado - Aguardando Permissão de Protocolo"}};
    for (const Operacao& op : operacoes) {
        for (Falha f : {Falha::Http500, Falha::FaltaSoap, Falha::Malformada, Falha::Atraso, Falha::Recusada}) {
            SCOPED_TRACE(std::string(op.nome) + " (Status " + std::to_string(op.statusInicial) + "), " + NomeFalha(f));
            OpcoesExportacao opcoes;
            opcoes.timeOut = 1;
            EstacaoExportacao e(opcoes);
            // A Status 1 row has no batch yet (LoteId 0). Every later state already points at
            // batch 5001.
            e.Processo(10, 1, op.statusInicial, op.statusInicial == 1 ? 0 : 5001);
            e.Executa(std::string("update CaptureProcs set ErrorDesc = '") + textoInicial.at(op.statusInicial) + "'");
            // Gives every class the CPIndexCode NUMCONTR, matching the index value PreparaServidor
            // stores on batch 5001.
            e.Executa("update ProcDef set CPIndexCode = 'NUMCONTR'");
            if (op.statusInicial > 1)
                PreparaServidor(e, op.statusInicial == 3 ? "OK" : "OB");
            // Past the upload: the package is on the server and the queue mark at the station.
            if (op.statusInicial >= 3) {
                e.server.EditData([&e](CaptureData& d) { d.UploadedFiles["5001.zip"] = e.ConteudoPacote(10); });
                // The same mark ConfereTudoImportado expects once the process is imported.
                WriteFileBytes(e.MarcaFila(10), "5001\r\n");
            }

            // A refusal changes only the station's in-memory configuration. Every other failure
            // scripts the server's reply under the operation's name.
            if (f == Falha::Recusada)
                op.recusa(e);
            else
                e.server.Script(op.nome, Resposta(f));
            // Timed around the single step, so a 9-second delayed reply must still return within
            // kPrazoChamada plus 2 seconds.
            const auto inicio = std::chrono::steady_clock::now();
            op.passo(e);
            EXPECT_LT(std::chrono::steady_clock::now() - inicio, kPrazoChamada + std::chrono::seconds(2));

            // Only StationLogMessage has a separate outcome for a refused connection.
            const Resultado esperado = f == Falha::Recusada && op.recusada ? *op.recusada : op.falha;
            const rLinhaProcesso l = e.Linha(10);
            EXPECT_EQ(l.Status, esperado.Status);
            EXPECT_EQ(l.ErrorDesc, esperado.ErrorDesc);
            // No server failure may count as a process error.
            EXPECT_EQ(l.ErrorCount, 0);
            if (esperado.trace) {
                EXPECT_FALSE(e.TraceComecando(esperado.trace).empty()) << e.station->TraceText();
            }
            // A row left waiting for the queue must keep its mark naming batch 5001.
            if (l.Status == 5) {
                EXPECT_EQ(ReadFileBytes(e.MarcaFila(10)), "5001\r\n");
            }
            // The step must leave the temp folder empty whether or not its call failed.
            EXPECT_TRUE(std::filesystem::is_empty(e.Estacao().DirTemp));

            // Nothing lost: with the server well again the process reaches the server whole.
            e.server.ClearScripts();
            // Reloading the station file undoes the address that recusa changed in memory.
            ASSERT_TRUE(LoadConfig(e.station->Ini(), e.Estacao()).Ok());
            EXPECT_GE(ExportaAteConcluir(e, 4), 1);
            ConfereTudoImportado(e, {10});
            // Only a batch the server created after the station gave up waiting can lead to a second one.
            const int lotes = BatchesPorProcesso(e.server.DataCopy())[10];
            // With a delayed NewBatchAndObject, the server may have created a batch the station
            // never heard of, so two are allowed. Every other case must end with exactly one.
            if (std::string(op.nome) == "NewBatchAndObject" && f == Falha::Atraso) {
                EXPECT_LE(lotes, 2);
            } else {
                EXPECT_EQ(lotes, 1);
            }
        }
    }
}

// With QueueBatch delayed past the timeout, the first run gives up after one process. That process
// ends at Status 5 and the other five stay at Status 2, with one "Servidor inacessível" line and
// exit code 1. A later healthy run must still import all six.
TEST(ExecutaExportacao, ServidorQueParaNoMeioEncerraORapidoETudoFicaParaDepois) {
    OpcoesExportacao opcoes;
    opcoes.timeOut = 1;
    EstacaoExportacao e(opcoes);
    for (int id = 1; id <= 6; ++id)
        e.Processo(id);
    e.server.Script("QueueBatch", ScriptedReply::Delayed(kAtraso));
    const auto inicio = std::chrono::steady_clock::now();
    EXPECT_EQ(e.Exporta(), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, kPrazoChamada + std::chrono::seconds(4));
    EXPECT_EQ(e.Contagem("select count(*) from CaptureProcs where Status = 5"), 1);
    EXPECT_EQ(e.Contagem("select count(*) from CaptureProcs where Status = 2"), 5);
    EXPECT_EQ(e.TraceComecando("Servidor inacessível - os processos restantes ficam para a próxima exportação").size(),
              1u);
    e.server.ClearScripts();
    ExportaAteConcluir(e, 4);
    ConfereTudoImportado(e, {1, 2, 3, 4, 5, 6});
}

// With the address refused, the connectivity test fails before any request reaches the server. The
// Status 1 and Status 2 rows stay as they were, and the failure is traced once.
TEST(ExecutaExportacao, ServidorDesligadoNaoMudaNada) {
    EstacaoExportacao e;
    e.Processo(1);
    e.Processo(2, 1, 2, 5001);
    e.Estacao().Config.URL = kRecusado;
    EXPECT_EQ(e.Exporta(), 1);
    EXPECT_EQ(e.Linha(1).Status, 1);
    EXPECT_EQ(e.Linha(2).Status, 2);
    EXPECT_TRUE(e.server.Requests().empty());
    const auto falha = e.TraceComecando("ConnectivityTest - Falha no teste de Conexão - Erro: Executando Conexão | "
                                        "Falha ao comunicar com o servidor - Erro: ");
    EXPECT_EQ(falha.size(), 1u) << e.station->TraceText();
}

// The run names the station file the program started with.
TEST(ExecutaExportacao, LinhasDoTraceNaOrdem) {
    {
        EstacaoExportacao e;
        e.Estacao().Config.TraceEnabled = 1;
        e.Estacao().Config.Caption = "Agência 1";
        e.Estacao().Config.URL = kRecusado;
        e.Exporta();
        const auto linhas = e.station->TraceMessages();
        ASSERT_EQ(linhas.size(), 8u) << e.station->TraceText();
        EXPECT_EQ(linhas[0], "Arquivo INI " + e.station->Ini() + " Caption Agência 1");
        EXPECT_EQ(linhas[1], "TraceEnabled1");
        EXPECT_EQ(linhas[2], "Muldrane Iniciado");
        EXPECT_EQ(linhas[3], "Envio de arquivos atráves de WS");
        EXPECT_EQ(linhas[4], "Ultimo Usuário - operador");
        EXPECT_EQ(linhas[5].rfind("ConnectivityTest - Falha no teste de Conexão - Erro: ", 0), 0u);
        EXPECT_EQ(linhas[6], "Exportação incompleta: sem conexão com o servidor");
        EXPECT_EQ(linhas[7], "Muldrane Encerrado");
    }
}

// With Sec2 cleared, the run stops before any request. With tracing off, only three forced lines
// appear, the last naming the missing user.
TEST(ExecutaExportacao, SemUsuarioGuardadoNadaEEnviado) {
    EstacaoExportacao e;
    e.Processo(1);
    e.Estacao().Config.Sec2.clear();
    EXPECT_EQ(e.Exporta(), 1);
    EXPECT_TRUE(e.server.Requests().empty());
    const auto linhas = e.station->TraceMessages();
    ASSERT_EQ(linhas.size(), 3u);
    EXPECT_EQ(linhas[0], "TraceEnabled0");
    EXPECT_EQ(linhas[1], "Envio de arquivos atráves de WS");
    EXPECT_EQ(linhas[2], "Não existe usuário configurado para executar o Muldrane");
}

// A run that did not do its work ends non-zero and says why, on standard error and in the trace; a clean-up that
// fails ends it before any transmission pass.
TEST(ExecutaExportacao, ExecucaoQueNaoFezSeuTrabalhoTerminaComFalhaEDizPorque) {
    // transmitiu says whether NewBatchAndObject must have been requested and whether the closing
    // trace line must appear.
    struct Caso {
        const char* nome;
        std::function<void(EstacaoExportacao&)> prepara;
        const char* motivo; // the reason line begins so
        bool transmitiu;
    };
    // The first two cases rename a table the clean-up reads, so the run ends before transmission.
    // The third scripts a SOAP fault on CheckStatusArray, so transmission starts but a pass fails.
    // The fourth clears Sec2.
    const Caso casos[] = {
        {"limpeza que falha", [](EstacaoExportacao& e) { e.Executa("alter table ProcDef rename to ProcDefAusente"); },
         "Falha no muldrane - Erro: Falha em LimpaProcessosSemProtocolo - Erro: ", false},
        {"banco sem a tabela dos processos",
         [](EstacaoExportacao& e) { e.Executa("alter table CaptureProcs rename to Outra"); },
         "Falha no muldrane - Erro: Falha em LimpaProtocolosAntigos - Erro: ", false},
        {"passo que falha",
         [](EstacaoExportacao& e) { e.server.Script("CheckStatusArray", ScriptedReply::SoapFault("falha")); },
         "Exportação incompleta: VerificaStatusLotes", true},
        {"sem usuário guardado", [](EstacaoExportacao& e) { e.Estacao().Config.Sec2.clear(); },
         "Não existe usuário configurado para executar o Muldrane", false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        EstacaoExportacao e;
        e.Estacao().Config.TraceEnabled = 1;
        e.Processo(1);
        // Process 1 needs a new batch and process 2 has one queued, so both NewBatchAndObject and
        // CheckStatusArray have work to do.
        e.Processo(2, 1, 3, 5001);
        c.prepara(e);
        // The reason line must begin the captured standard error text.
        testing::internal::CaptureStderr();
        EXPECT_EQ(e.Exporta(), 1);
        const std::string erro = testing::internal::GetCapturedStderr();
        EXPECT_EQ(erro.rfind(c.motivo, 0), 0u) << erro;
        EXPECT_EQ(e.TraceComecando(c.motivo).size(), 1u) << e.station->TraceText();
        EXPECT_EQ(e.server.Requests("NewBatchAndObject").empty(), !c.transmitiu);
        // The closing line is written only when the transmission passes ran.
        EXPECT_EQ(e.TraceComecando("Muldrane Encerrado").size(), c.transmitiu ? 1u : 0u);
    }
}

TEST(ExecutaExportacao, EnvioDeImagensDesligadoMarcaImportadoComTraceForcado) {
    // Fields in order geral, secoes, timeOut, confDbExtra, so only "EnviarImagens=0" is added to
    // [Geral].
    EstacaoExportacao e({"EnviarImagens=0\r\n", "", 5, ""});
    e.Processo(1);
    e.Processo(2);
    std::filesystem::remove(e.Pacote(2));
    e.Exporta();
    EXPECT_EQ(e.Linha(1).Status, 4);
    EXPECT_EQ(e.Linha(1).ErrorDesc, "Importado");
    const rLinhaProcesso semPacote = e.Linha(2);
    // Process 2, its zip removed, stays at Status 2 with one error counted.
    EXPECT_EQ(semPacote.Status, 2);
    EXPECT_EQ(semPacote.ErrorDesc, "Arquivo zip não encontrado");
    EXPECT_EQ(semPacote.ErrorCount, 1);
    EXPECT_TRUE(e.server.Requests("Upload").empty());
    EXPECT_TRUE(e.server.Requests("QueueBatch").empty());
    EXPECT_EQ(e.TraceComecando("Envio de imagens desligado ([Geral] EnviarImagens): Lote 5001 - CaptureProcId 1 "
                               "marcado Importado sem envio do arquivo " +
                               e.Pacote(1))
                  .size(),
              1u);
    EXPECT_EQ(e.TraceComecando("Não foi encontrado o arquivo " + e.Pacote(2)).size(), 1u);
}

// Each pair is a NumCheckStatus value and the ids expected in each CheckStatusArray request for
// 250 batches. 100 gives 100, 100 and 50; 0, a negative value and 250 each give one request of
// 250. Batch numbers above 2^32 check that 64-bit ids are used whole.
TEST(VerificaStatusLotes, LotesDe64BitsEmBlocosDeNumCheckStatus) {
    for (const auto& [num, chamadas] : std::vector<std::pair<int, std::vector<size_t>>>{
             {100, {100, 100, 50}}, {0, {250}}, {-3, {250}}, {250, {250}}}) {
        SCOPED_TRACE("NumCheckStatus " + std::to_string(num));
        EstacaoExportacao e;
        e.Estacao().Config.NumCheckStatus = num;
        e.server.EditData([](CaptureData& d) {
            for (std::int64_t id = 1; id <= 250; ++id)
                d.Batches.push_back({4294967296LL + id, 7, 1, "", id % 2 ? "OK" : "IM", {}, 0});
            // The low 32 bits of batch 4294967297 would name this one.
            d.Batches.push_back({1, 7, 1, "", "ER - outro", {}, 0});
        });
        for (int id = 1; id <= 250; ++id)
            e.Processo(id, 1, 3, 4294967296LL + id);
        // Process 999 sits on batch 1 and is moved to Status 4, so it is not checked. ErrorCount 0
        // shows batch 1's error status was never applied to it.
        e.Processo(999, 1, 3, 1);
        e.Executa("update CaptureProcs set Status = 4 where CaptureProcId = 999");
        VerificaStatusLotes(e.Rodada());
        const auto pedidos = e.server.Requests("CheckStatusArray");
        ASSERT_EQ(pedidos.size(), chamadas.size());
        for (size_t i = 0; i < pedidos.size(); ++i) {
            size_t itens = 0;
            // Counting "<long>" elements gives the number of ids in each request.
            for (size_t p = pedidos[i].Body.find("<long>"); p != std::string::npos;
                 p = pedidos[i].Body.find("<long>", p + 1))
                ++itens;
            EXPECT_EQ(itens, chamadas[i]);
            EXPECT_EQ(pedidos[i].Header("Content-Type"), "text/xml; charset=\"utf-8\"");
        }
        EXPECT_EQ(e.Contagem("select count(*) from CaptureProcs where Status = 4"), 126);
        EXPECT_EQ(e.Contagem("select count(*) from CaptureProcs where Status = 3"), 125);
        EXPECT_EQ(e.Linha(1).Status, 4);
        EXPECT_EQ(e.Linha(999).ErrorCount, 0);
    }
}

// Only class 1 gets CPIndexCode, so its 250 processes are asked in blocks of 101: 101, 101 and 48.
// NUMCONTR "1" moves a process to Status 4 with "Importado - Emitir Protocolo". "2" gives
// "Cancelado Remotamente". "0" leaves the row unchanged and traces "Sem alteracao".
TEST(VerificaConfirmacaoProtocolos, BlocosDe101ERespostas) {
    EstacaoExportacao e;
    e.Executa("update ProcDef set CPIndexCode = 'NUMCONTR' where ProcID = 1");
    e.server.EditData([](CaptureData& d) {
        for (std::int64_t id = 1; id <= 250; ++id) {
            DemoBatch b{4294967296LL + id, 7, 1, "", "OK", {}, 0};
            b.IndexValues["NUMCONTR"] = id == 1 ? "1" : id == 2 ? "2" : "0";
            d.Batches.push_back(b);
        }
    });
    for (int id = 1; id <= 250; ++id)
        e.Processo(id, 1, id == 2 ? 8 : 7, 4294967296LL + id);
    e.Processo(300, 3, 7, 4294967296LL + 300); // a class without CPIndexCode is not asked
    VerificaConfirmacaoProtocolos(e.Rodada());
    const auto pedidos = e.server.Requests("GetIndexByBatchArray");
    ASSERT_EQ(pedidos.size(), 3u);
    const size_t esperados[] = {101, 101, 48};
    for (size_t i = 0; i < 3; ++i) {
        size_t itens = 0;
        for (size_t p = pedidos[i].Body.find("<long>"); p != std::string::npos;
             p = pedidos[i].Body.find("<long>", p + 1))
            ++itens;
        EXPECT_EQ(itens, esperados[i]);
    }
    EXPECT_EQ(e.Linha(1).Status, 4);
    EXPECT_EQ(e.Linha(1).ErrorDesc, "Importado - Emitir Protocolo");
    EXPECT_EQ(e.Linha(2).Status, 8);
    EXPECT_EQ(e.Linha(2).ErrorDesc, "Cancelado Remotamente");
    EXPECT_EQ(e.Linha(3).Status, 7);
    EXPECT_EQ(e.Linha(300).Status, 7);
    EXPECT_EQ(e.TraceComecando("BatchId: 4294967297 CaptureProcId : 1 Status: 1 Importado - Emitir Protocolo").size(),
              1u);
    EXPECT_EQ(e.TraceComecando("BatchId: 4294967299 CaptureProcId : 3 Status: 0 Sem alteracao").size(), 1u);
}

// A file that not even root can delete while the attribute is set.
class ArquivoImutavel {
  public:
    // Writes the file, then tries to set the immutable attribute with chattr, hiding its errors.
    // ativo_ records success, so the destructor clears only an attribute this object set.
    explicit ArquivoImutavel(std::string caminho) : caminho_(std::move(caminho)) {
        WriteFileBytes(caminho_, "preso");
        ativo_ = RunCommand("chattr +i '" + caminho_ + "' 2>/dev/null") == 0;
    }
    ~ArquivoImutavel() {
        if (ativo_)
            RunCommand("chattr -i '" + caminho_ + "'");
    }
    // Copying is deleted so only one object ever clears the attribute.
    ArquivoImutavel(const ArquivoImutavel&) = delete;
    ArquivoImutavel& operator=(const ArquivoImutavel&) = delete;
    bool Ativo() const { return ativo_; }

  private:
    std::string caminho_;
    bool ativo_ = false;
};

// PerguntaApagar is replaced by one that counts calls and would always retry, and a notifier
// collects messages. A run that meets an undeletable temp file and an undeletable Lotes row must
// still ask nothing, show nothing and end with 0. Both failures go to the trace, and process 1
// still reaches "Na Fila".
TEST(ExecutaExportacao, NenhumaPerguntaNemCaixaDeMensagem) {
    EstacaoExportacao e;
    NotificadorDeTeste notificador(e.Estacao());
    struct PerguntaContada : PerguntaApagarArquivo {
        bool TentaNovamente(const std::string&) override {
            ++perguntas;
            return true;
        }
        int perguntas = 0;
    } pergunta;
    e.Estacao().PerguntaApagar = &pergunta;
    ArquivoImutavel preso(e.Estacao().DirTemp + "resto.tmp");
    if (!preso.Ativo())
        GTEST_SKIP() << "o sistema de arquivos não aceita o atributo imutável";
    e.Processo(1);
    // A cancelled process past the limit whose Lotes row cannot be deleted.
    e.Processo(2, 1, 8, 77);
    // An old DataUEnvio puts the cancelled process past the clean-up limit.
    e.Executa("update CaptureProcs set DataUEnvio = '2000-01-01' where CaptureProcId = 2");
    // Aborts every delete on Lotes with the text the trace check looks for.
    e.Executa("create trigger lote_preso before delete on Lotes "
              "begin select raise(abort, 'tabela Lotes bloqueada'); end");
    e.Executa("insert into Lotes (LoteId) values (77)");

    EXPECT_EQ(e.Exporta(), 0);
    EXPECT_EQ(pergunta.perguntas, 0);
    EXPECT_TRUE(notificador.mensagens.empty());
    // The CaptureProcs row goes even though deleting its Lotes row failed.
    EXPECT_FALSE(e.Linha(2).Existe);
    EXPECT_EQ(e.TraceComecando("Falha ao Apagar Processo | Erro: tabela Lotes bloqueada").size(), 1u);
    EXPECT_EQ(e.TraceComecando(NoTrace(MensagemArquivoNaoApagado("resto.tmp"))).size(), 1u);
    EXPECT_EQ(e.Linha(1).Status, 3);
    EXPECT_EQ(e.Linha(1).ErrorDesc, "Na Fila");
    // pergunta is destroyed before e, so the station must not keep pointing at it.
    e.Estacao().PerguntaApagar = nullptr;
}

// A trace of exactly 1000000 bytes is kept. At 1000001 bytes it is renamed to the file named after
// the given day. When that file already exists, a larger trace stays in place and the rotated file
// keeps its content. A missing trace still returns true.
TEST(RotacionaTrace, AcimaDeUmMilhaoDeBytesSemSubstituirORotacionado) {
    EstacaoExportacao e;
    const DbDate hoje = std::chrono::year{2011} / 3 / 7;
    const std::string pasta = e.station->Base() + "executaveis/";
    const std::string trace = pasta + "trace.log";
    const std::string rotacionado = pasta + "trace 2011-03-07.log";
    WriteFileBytes(trace, std::string(1000000, 'a'));
    EXPECT_TRUE(RotacionaTrace(trace, hoje));
    EXPECT_TRUE(FileExists(trace));
    EXPECT_FALSE(FileExists(rotacionado));

    WriteFileBytes(trace, std::string(1000001, 'b'));
    EXPECT_TRUE(RotacionaTrace(trace, hoje));
    EXPECT_FALSE(FileExists(trace));
    EXPECT_EQ(ReadFileBytes(rotacionado).size(), 1000001u);

    WriteFileBytes(trace, std::string(1000002, 'c'));
    EXPECT_TRUE(RotacionaTrace(trace, hoje));
    EXPECT_EQ(ReadFileBytes(trace).size(), 1000002u);
    EXPECT_EQ(ReadFileBytes(rotacionado), std::string(1000001, 'b'));
    EXPECT_TRUE(RotacionaTrace(pasta + "ausente.log", hoje));
}

} // namespace
