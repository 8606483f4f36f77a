// The export run against a hostile capture server: reply items about batches nobody asked for, texts that try
// to forge trace lines, replies that never end, a batch number given twice, and a database another program keeps
// locked.
#include "serverlink/ExportacaoTestSupport.h"
#include "serverlink/UExportacao.h"
#include "serverlink/ULimpeza.h"

#include <sqlite3.h>

#include <chrono>
#include <set>

namespace {

std::string Envelope(const std::string& operation, const std::string& result) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
           "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><soap:Body><" +
           operation + "Response xmlns=\"urn:ZRWSCapture\"><" + operation + "Result>" + result + "</" + operation +
           "Result></" + operation + "Response></soap:Body></soap:Envelope>";
}

// BatchID 0, missing and nil: each would name every process that has no batch yet.
const std::string kSemLote = "<ZRWSBatchStatus><BatchID>0</BatchID><Status>OK</Status></ZRWSBatchStatus>"
                             "<ZRWSBatchStatus><Status>OK</Status></ZRWSBatchStatus>"
                             "<ZRWSBatchStatus><BatchID xsi:nil=\"true\"/><Status>OK</Status></ZRWSBatchStatus>";

TEST(RespostasHostis, ItensSemLoteOuDeLoteNaoConsultadoSaoIgnorados) {
    EstacaoExportacao e;
    e.Estacao().Config.DiasLimpeza = 0;
    e.Processo(10);             // concluded, no batch yet
    e.Processo(11, 1, 3, 5001); // queued, asked about
    e.Processo(12, 1, 2, 7000); // awaiting upload, never asked about
    e.Processo(13, 1, 3, 6000); // two processes with one batch: no reply item may pick one
    e.Processo(14, 1, 3, 6000);
    e.Processo(20, 1, 7, 8000); // awaiting the receipt permission
    e.Executa("update ProcDef set Protocolo = 1, ConfirmaProtocolo = 1, CPIndexCode = 'NUMCONTR'");
    e.server.Script("CheckStatusArray",
                    ScriptedReply::RawBody(Envelope(
                        "CheckStatusArray",
                        kSemLote + "<ZRWSBatchStatus><BatchID>7000</BatchID><Status>OK</Status></ZRWSBatchStatus>"
                                   "<ZRWSBatchStatus><BatchID>6000</BatchID><Status>OK</Status></ZRWSBatchStatus>"
                                   "<ZRWSBatchStatus><BatchID>5001</BatchID><Status>GI</Status></ZRWSBatchStatus>")));
    e.server.Script("GetIndexByBatchArray",
                    ScriptedReply::RawBody(
                        Envelope("GetIndexByBatchArray",
                                 "<ZRBatchIndex><BatchID>0</BatchID><IndexValue>2</IndexValue></ZRBatchIndex>"
                                 "<ZRBatchIndex><IndexValue>2</IndexValue></ZRBatchIndex>"
                                 "<ZRBatchIndex><BatchID>7000</BatchID><IndexValue>2</IndexValue></ZRBatchIndex>"
                                 "<ZRBatchIndex><BatchID>8000</BatchID><IndexValue>1</IndexValue></ZRBatchIndex>")));

    VerificaConfirmacaoProtocolos(e.Rodada());
    VerificaStatusLotes(e.Rodada());
    LimpaProcessosComProtocolo(e.Estacao(), e.Db(), LocalNow());
    LimpaProcessosSemProtocolo(e.Estacao(), e.Db(), LocalNow());
    LimpaProcessosCancelados(e.Estacao(), e.Db(), LocalNow());

    const struct {
        int id;
        int status;
        const char* texto;
    } esperados[] = {{10, 1, "Envio Dados"}, {11, 3, "Na Fila"},     {12, 2, "Envio Dados"},
                     {13, 3, "Envio Dados"}, {14, 3, "Envio Dados"}, {20, 4, "Importado - Emitir Protocolo"}};
    for (const auto& esperado : esperados) {
        SCOPED_TRACE("processo " + std::to_string(esperado.id));
        const rLinhaProcesso l = e.Linha(esperado.id);
        ASSERT_TRUE(l.Existe);
        EXPECT_EQ(l.Status, esperado.status);
        EXPECT_EQ(l.ErrorDesc, esperado.texto);
        EXPECT_TRUE(FileExists(e.Pacote(esperado.id)));
    }
    EXPECT_EQ(e.TraceComecando("Resposta de CheckStatusArray ignorada: LoteId 0 não foi consultado").size(), 3u);
    EXPECT_EQ(e.TraceComecando("Resposta de CheckStatusArray ignorada: LoteId 7000 não foi consultado").size(), 1u);
    EXPECT_EQ(e.TraceComecando("Capture ProcId não encontrado: LoteId 6000").size(), 1u);
    EXPECT_EQ(e.TraceComecando("Resposta de GetIndexByBatchArray ignorada: LoteId 0 não foi consultado").size(), 2u);
}

// A reply's line feeds cannot start trace lines of their own, and a long reply is cut in its trace line.
TEST(RespostasHostis, TextoDoServidorNaoForjaNemIncharLinhasDoTrace) {
    EstacaoExportacao e;
    e.Processo(10, 1, 5, 5001);
    e.Processo(11, 1, 5, 5002);
    const std::string forjada = "31/12/2024 23:59:08 Muldrane Encerrado";
    e.server.Script("QueueBatch", ScriptedReply::Result("ER\n" + forjada + "\r" + forjada), 1);
    e.server.Script("QueueBatch", ScriptedReply::Result("ER " + std::string(3 << 20, 'x')), 1);
    ReenfileiraLotes(e.Rodada());
    const std::string texto = e.station->TraceText();
    EXPECT_EQ(texto.find("\n" + forjada), std::string::npos) << texto;
    EXPECT_EQ(e.TraceComecando("Falha no QueueBatch: Lote 5001 Erro: ER | " + forjada + " | " + forjada).size(), 1u);
    const auto longa = e.TraceComecando("Falha no QueueBatch: Lote 5002 Erro: ER xxx");
    ASSERT_EQ(longa.size(), 1u);
    EXPECT_LT(longa[0].size(), 2100u);
    EXPECT_NE(longa[0].find("bytes cortados]"), std::string::npos);
}

// A server that drips a byte now and then ends the run within its time-outs, and the next run starts.
TEST(RespostasHostis, ServidorQueGotejaNaoPrendeAExportacao) {
    OpcoesExportacao opcoes;
    opcoes.timeOut = 2;
    EstacaoExportacao e(opcoes);
    e.Processo(10);
    e.server.Script("ConnectivityTest", ScriptedReply::Drip(std::chrono::milliseconds(400)), 1);
    const auto inicio = std::chrono::steady_clock::now();
    EXPECT_EQ(e.Exporta(), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(6));
    EXPECT_EQ(e.TraceComecando("ConnectivityTest - Falha no teste de Conexão").size(), 1u);
    EXPECT_EQ(e.Exporta(), 0);
    EXPECT_EQ(e.Linha(10).Status, 3);
}

// Another program holds the database's write lock: the server is not asked for a batch the station could not
// record, and the pass ends after one busy time-out instead of one per process.
TEST(RespostasHostis, BancoTravadoNaoDeixaLoteOrfaoNoServidor) {
    OpcoesExportacao opcoes;
    opcoes.confDbExtra = "\"BUSY TIMEOUT=300\"";
    EstacaoExportacao e(opcoes);
    for (int id = 1; id <= 5; ++id)
        e.Processo(id);
    sqlite3* outro = nullptr;
    ASSERT_EQ(sqlite3_open(e.station->DbFile().c_str(), &outro), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(outro, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    const auto inicio = std::chrono::steady_clock::now();
    CriaBatchs(e.Rodada(), 100);
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(2));
    EXPECT_TRUE(e.server.Requests("NewBatchAndObject").empty());
    EXPECT_EQ(e.TraceComecando("Banco de dados travado por outro programa - criação de lotes adiada").size(), 1u);
    sqlite3_exec(outro, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(outro);

    CriaBatchs(e.Rodada(), 100);
    EXPECT_EQ(e.server.Requests("NewBatchAndObject").size(), 5u);
    EXPECT_EQ(e.Contagem("select count(*) from CaptureProcs where Status = 2 and LoteId > 0"), 5);
}

// The batch numbers of the processes, all imported under numbers of their own.
void ConfereLotesProprios(EstacaoExportacao& e, const std::vector<int>& processos, std::int64_t repetido) {
    std::set<std::int64_t> lotes;
    for (int id : processos) {
        const rLinhaProcesso l = e.Linha(id);
        EXPECT_EQ(l.Status, 4) << id;
        EXPECT_NE(l.LoteId, repetido) << id;
        lotes.insert(l.LoteId);
        const CaptureData d = e.server.DataCopy();
        const auto pacote = d.UploadedFiles.find(std::to_string(l.LoteId) + ".zip");
        ASSERT_NE(pacote, d.UploadedFiles.end()) << id;
        EXPECT_EQ(pacote->second, ReadFileBytes(e.Pacote(id)));
    }
    EXPECT_EQ(lotes.size(), processos.size());
}

// The server answers NewBatchAndObject with a number it gave already: no process records it, the one that held it
// gets a new batch too, and nothing goes out under it.
TEST(RespostasHostis, LoteRepetidoPeloServidorERecusado) {
    EstacaoExportacao e;
    for (int id = 1; id <= 4; ++id)
        e.Processo(id);
    e.server.Script("NewBatchAndObject", ScriptedReply::Delayed(std::chrono::milliseconds(0)), 1);
    e.server.Script("NewBatchAndObject", ScriptedReply::Result("5001"), 3);
    EXPECT_EQ(e.Exporta(), 0);
    const std::vector<std::pair<int, std::string>> esperados = {{1, "Lote 5001 repetido pelo servidor: novo lote"},
                                                                {2, "Lote 5001 repetido: já é do processo 1"},
                                                                {3, "Lote 5001 repetido pelo servidor"},
                                                                {4, "Lote 5001 repetido pelo servidor"}};
    for (const auto& [id, texto] : esperados) {
        const rLinhaProcesso l = e.Linha(id);
        EXPECT_EQ(l.Status, 1) << id;
        EXPECT_EQ(l.LoteId, 0) << id;
        EXPECT_EQ(l.ErrorDesc, texto) << id;
    }
    for (const char* operacao : {"Upload", "Merge", "QueueBatch"})
        EXPECT_TRUE(e.server.Requests(operacao).empty()) << operacao;
    EXPECT_EQ(e.TraceComecando("Falha em NBAObj - CaptureProcId: 2 - Lote 5001 repetido: já é do processo 1").size(),
              1u);
    EXPECT_EQ(
        e.TraceComecando("Processo 1 volta à criação de lotes - o servidor deu o mesmo lote 5001 ao processo 2").size(),
        1u);

    EXPECT_EQ(e.Exporta(), 0);
    EXPECT_EQ(e.Exporta(), 0);
    ConfereLotesProprios(e, {1, 2, 3, 4}, 5001);
}

// Processes a faulty version left with one batch number between them: neither package goes out under it.
TEST(RespostasHostis, PacotesDeUmLoteDeDoisProcessosNaoSaem) {
    EstacaoExportacao e;
    e.Processo(1, 1, 2, 5001);
    e.Processo(2, 1, 2, 5001);
    e.server.EditData([](CaptureData& d) { d.NextBatchId = 6001; });
    EXPECT_TRUE(EnviaImagensLotes(e.Rodada(), true));
    for (int id : {1, 2}) {
        const rLinhaProcesso l = e.Linha(id);
        EXPECT_EQ(l.Status, 1) << id;
        EXPECT_EQ(l.LoteId, 0) << id;
        EXPECT_EQ(l.ErrorDesc, "Lote 5001 repetido pelo servidor: novo lote") << id;
    }
    EXPECT_TRUE(e.server.Requests("Upload").empty());

    EXPECT_EQ(e.Exporta(), 0);
    EXPECT_EQ(e.Exporta(), 0);
    ConfereLotesProprios(e, {1, 2}, 5001);
}

} // namespace
