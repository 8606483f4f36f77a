// The status model of the transmission: server statuses, queue replies and batch refusals to the process row.
#include "serverlink/ExportacaoTestSupport.h"
#include "serverlink/zrwscapture.h"

#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

struct CasoStatus {
    const char* status;
    int confirma; // ConfirmaProtocolo of the class; -1: no class row
    int Status;
    const char* ErrorDesc;
    int ErrorCount;
    std::int64_t LoteId;
};

TEST(TrataStatusLote, CadaStatusDoServidorComACofirmacaoDaClasse) {
    const std::string longo = "ER - a importação falhou porque o arquivo do lote está corrompido";
    const CasoStatus casos[] = {
        {"BATCHNOTFOUND", 0, 1, "Envio de Dados", 2, 0},
        {"OB", 0, 2, "Envio de Imagens", 2, 9001},
        {"OK", 0, 4, "Importado", 2, 9001},
        {"OK", 1, 7, "Importado - Aguardando Permissão de Protocolo", 2, 9001},
        {"OK", -1, 3, "inicial", 2, 9001},
        {"WB", 0, 4, "Importado", 2, 9001},
        {"WB", 1, 7, "Importado - Aguardando Permissão de Protocolo", 2, 9001},
        {"GI", 0, 3, "Na Fila", 2, 9001},
        {"IM", 1, 3, "Na Fila", 2, 9001},
        {"ER", 0, 2, "Erro na Importação - ER", 3, 9001},
        {longo.c_str(), 0, 2, "Erro na Importação - ER - a importação falhou porq", 3, 9001},
        // The status window shows one line: the server's line breaks are written " | ".
        {"ER - linha 1\r\nlinha 2\rlinha 3\n", 0, 2, "Erro na Importação - ER - linha 1 | linha 2 | linh", 3, 9001},
        {"ok", 0, 3, "inicial", 2, 9001},
        {"XX", 1, 3, "inicial", 2, 9001},
        {"", 0, 3, "inicial", 2, 9001},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(std::string(c.status) + " confirma " + std::to_string(c.confirma));
        EstacaoExportacao e;
        e.Processo(10, c.confirma < 0 ? 99 : 1, 3, 9001);
        e.Executa("update CaptureProcs set ErrorDesc = 'inicial', ErrorCount = 2");
        e.Executa("update ProcDef set ConfirmaProtocolo = " + std::to_string(c.confirma));
        TrataStatusLote(e.Rodada(), c.status, 10);
        const rLinhaProcesso l = e.Linha(10);
        EXPECT_EQ(l.Status, c.Status);
        EXPECT_EQ(l.ErrorDesc, c.ErrorDesc);
        EXPECT_EQ(l.ErrorCount, c.ErrorCount);
        EXPECT_EQ(l.LoteId, c.LoteId);
    }
}

TEST(TrataStatusLote, ConsultaDaClasseQueFalhaAssumeConfirmacao) {
    EstacaoExportacao e;
    e.Processo(10, 1, 3, 9001);
    e.Executa("alter table ProcDef rename to ProcDefAusente");
    EXPECT_EQ(PegaConfirmaProtocolo(e.Db(), 10), 1);
    TrataStatusLote(e.Rodada(), "OK", 10);
    EXPECT_EQ(e.Linha(10).Status, 7);
    EXPECT_EQ(e.TraceComecando("Falha ao Tentar verificar se necessita de Confirmação de Protocolo - CaptureProcId: 10 "
                               "assumido SIM ")
                  .size(),
              2u);
}

struct CasoFila {
    const char* resposta;
    int Status;
    const char* ErrorDesc;
    int ErrorCount;
    bool marca;
};

TEST(TrataRetornoQueueBatch, RespostasDaFila) {
    const CasoFila casos[] = {
        {"OK", 3, "Na Fila", 0, true},
        {"BK", 4, "Importado", 0, true},
        {"ER - Lote não encontrado", 2, "Erro: no QueueBatch ", 1, false},
        {"ok", 2, "Erro: no QueueBatch ", 1, false},
        {"", 2, "Erro: no QueueBatch ", 1, false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.resposta);
        EstacaoExportacao e;
        e.Processo(10, 1, 2, 4294967297LL);
        TrataRetornoQueueBatch(e.Rodada(), 10, 4294967297LL, c.resposta);
        const rLinhaProcesso l = e.Linha(10);
        EXPECT_EQ(l.Status, c.Status);
        EXPECT_EQ(l.ErrorDesc, c.ErrorDesc);
        EXPECT_EQ(l.ErrorCount, c.ErrorCount);
        EXPECT_EQ(FileExists(e.MarcaFila(10)), c.marca);
        if (c.marca) {
            EXPECT_EQ(ReadFileBytes(e.MarcaFila(10)), "4294967297\r\n");
            // The mark is the station user's alone, as the package is.
            struct stat st {};
            ASSERT_EQ(stat(e.MarcaFila(10).c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0600u);
        } else {
            EXPECT_EQ(e.TraceComecando("Falha no QueueBatch: Lote 4294967297 Erro: " + std::string(c.resposta)).size(),
                      1u);
        }
    }
}

TEST(MensagemErroLote, TextoDeCadaCodigo) {
    EstacaoExportacao e;
    e.Estacao().SessionUserName = "operador";
    const std::pair<std::int64_t, const char*> casos[] = {
        {-1, "Falha em NBAObjUsuário inválido: operador Erro -1 Classe:12"},
        {-2, "Falha em NBAObj Senha inválida user: operador Erro -2 Classe:12"},
        {-3, "Falha em NBAObj Classe Inválida - Erro -3 Classe:12"},
        {-4, "Falha em NBAObj Indices nulo - Processo:345"},
        {-5, "Falha em NBAObj Erro de login Usuário: maria Erro -5"},
        {-6, "Falha em NBAObj StationId inválido: 7 Erro -6"},
        {-7, "Falha em NBAObj LocationId inválido: 7 - Erro -7"},
        {-8, "Falha em NBAObj Classe Inválida - Classe: 12 Usuário: maria Erro -8"},
        {-9, "Falha em NBAObj Origem Inválida -  Usuário: maria Erro -9"},
        {-10, "Falha em NBAObj Tipo Inválido - Usuário: maria Erro -10"},
        {0, "Falha em NBAObj ProcId: 12 CaptureProcId: 345 Erro Indefinido - Erro 0"},
        {-11, "Falha em NBAObj ProcId: 12 CaptureProcId: 345 Erro Indefinido - Erro -11"},
        {-4294967296LL, "Falha em NBAObj ProcId: 12 CaptureProcId: 345 Erro Indefinido - Erro -4294967296"},
    };
    for (const auto& [codigo, texto] : casos)
        EXPECT_EQ(MensagemErroLote(e.Estacao(), codigo, 12, 345, "NBAObj", "maria"), texto) << codigo;
}

TEST(AtualizaStatusProcesso, ErrorDescGuardaOs50PrimeirosCaracteres) {
    EstacaoExportacao e;
    e.Processo(10);
    std::string acentos;
    for (int i = 0; i < 60; ++i)
        acentos += "ã";
    const std::pair<std::string, std::string> casos[] = {
        {std::string(49, 'a'), std::string(49, 'a')},
        {std::string(50, 'b'), std::string(50, 'b')},
        {std::string(51, 'c'), std::string(50, 'c')},
        {acentos, acentos.substr(0, 100)},
        {"", ""},
    };
    for (const auto& [texto, gravado] : casos) {
        ASSERT_TRUE(AtualizaStatusProcesso(e.Db(), EStatusProcesso::AguardandoEnvio, 10, texto, 1, LocalNow()));
        EXPECT_EQ(e.Linha(10).ErrorDesc, gravado);
    }
    EXPECT_EQ(e.Linha(10).ErrorCount, 5);
}

TEST(AtualizaStatusProcesso, CarimbaOMomentoDoRelogio) {
    EstacaoExportacao e;
    e.Processo(10);
    const DbDateTime agora = std::chrono::local_days{std::chrono::year{2024} / 2 / 29} + std::chrono::hours{23} +
                             std::chrono::minutes{59} + std::chrono::seconds{58};
    AtualizaStatusProcesso(e.Db(), EStatusProcesso::Importado, 10, "Importado", 0, agora);
    Query q(e.Db());
    q.Add("select DataUEnvio, HoraUEnvio from CaptureProcs where CaptureProcId = 10");
    q.Open();
    ASSERT_TRUE(q.Next());
    EXPECT_EQ(q.Text("DataUEnvio"), "2024-02-29");
    EXPECT_EQ(q.Text("HoraUEnvio"), "23:59:58");
}

TEST(CriaBatch, NumeroDoLoteInteiroEm64Bits) {
    for (const std::int64_t lote : {std::int64_t{2147483648LL}, std::int64_t{4294967296LL + 5}, std::int64_t{1}}) {
        SCOPED_TRACE(lote);
        EstacaoExportacao e;
        e.server.EditData([&](CaptureData& d) { d.NextBatchId = lote; });
        e.Processo(10);
        CriaBatchs(e.Rodada(), 100);
        const rLinhaProcesso l = e.Linha(10);
        EXPECT_EQ(l.LoteId, lote);
        EXPECT_EQ(l.Status, 2);
        EXPECT_EQ(l.ErrorDesc, "Envio Imagens");
        int processo = 0;
        ASSERT_TRUE(PegaCaptureProcIdDoLote(e.Db(), lote, processo));
        EXPECT_EQ(processo, 10);
    }
}

TEST(CriaBatch, IndicesDoLoteSaoACabecalhoDoPacote) {
    EstacaoExportacao e;
    e.Estacao().Config.Origem = "AG01";
    e.Processo(10);
    CriaBatchs(e.Rodada(), 100);
    const auto lotes = e.server.DataCopy().Batches;
    ASSERT_EQ(lotes.size(), 1u);
    EXPECT_EQ(lotes[0].Indices, ">|10|operador|2024-03-07 10:20:30|AG01|CPFCNPJ=123.456.789-09|NOME=Cliente 10");
    EXPECT_EQ(lotes[0].StationID, 7);
    EXPECT_EQ(lotes[0].ClassID, 1);
}

// A stored value that would forge a field of the batch's index text: the server is not asked, the process
// stays in Status 1 and the trace and the status text say why.
TEST(CriaBatch, ValorQueForjariaUmCampoNaoVaiAoServidor) {
    EstacaoExportacao e;
    e.Processo(10);
    e.Executa("update CaptureProcsIndexValues set IndexValue = 'Ana|CPFCNPJ=000' "
              "where CaptureProcId = 10 and IndexCode = 'NOME'");
    e.Processo(11);
    CriaBatchs(e.Rodada(), 100);
    EXPECT_EQ(e.Linha(10).Status, 1);
    // The status window shows why.
    EXPECT_EQ(e.Linha(10).ErrorDesc, "O campo NOME contém caracteres não permitidos (| o");
    EXPECT_EQ(e.Linha(10).LoteId, 0);
    EXPECT_EQ(e.Linha(11).Status, 2);
    const auto lotes = e.server.DataCopy().Batches;
    ASSERT_EQ(lotes.size(), 1u);
    EXPECT_EQ(lotes[0].Indices.rfind(">|11|", 0), 0u);
    EXPECT_EQ(e.TraceComecando("Falha em CriaBatch - CaptureProcId: 10 Erro: O campo NOME contém caracteres não "
                               "permitidos (| ou quebra de linha)")
                  .size(),
              1u);
}

TEST(CriaBatch, ClasseSemImagensVaiDiretoAImportado) {
    EstacaoExportacao e;
    e.Processo(10, 3);
    CriaBatchs(e.Rodada(), 100);
    EXPECT_EQ(e.Linha(10).Status, 4);
    EXPECT_EQ(e.Linha(10).ErrorDesc, "Importado");
}

// A class the server no longer sends still decides for the processes captured under it; its active row, when
// it has one, comes first.
TEST(ClasseDigitaliza, ClasseDesativadaAindaDecide) {
    EstacaoExportacao e;
    e.Executa("update ProcDef set Ativo = 0");
    EXPECT_TRUE(ClasseDigitaliza(e.Db(), 1));
    EXPECT_FALSE(ClasseDigitaliza(e.Db(), 3));
    EXPECT_TRUE(ClasseDigitaliza(e.Db(), 99));
    e.Executa("insert into ProcDef (ProcID, ProcName, Ativo, ProcType, Digitaliza) values "
              "(3, 'Documentos Diversos', 1, 'FD', 1)");
    EXPECT_TRUE(ClasseDigitaliza(e.Db(), 3));
}

TEST(CriaBatch, RecusaDoServidorFicaNoStatus1ComOTexto) {
    EstacaoExportacao e;
    e.Processo(10);
    e.server.Script("NewBatchAndObject", ScriptedReply::Result("-8"), 1);
    CriaBatchs(e.Rodada(), 100);
    const std::string texto = "Falha em NBAObj Classe Inválida - Classe: 1 Usuário: operador Erro -8";
    const rLinhaProcesso l = e.Linha(10);
    EXPECT_EQ(l.Status, 1);
    EXPECT_EQ(l.ErrorDesc, PrimeirosCaracteres(texto, 50));
    EXPECT_EQ(l.ErrorCount, 0);
    EXPECT_EQ(l.LoteId, 0);
    EXPECT_EQ(e.TraceComecando(texto).size(), 1u);
}

TEST(CriaBatch, LoteEStatusGravadosJuntosOuNenhum) {
    EstacaoExportacao e;
    e.Processo(10);
    e.Executa("create trigger status_falha before update of Status on CaptureProcs "
              "begin select raise(abort, 'falha simulada'); end");
    CriaBatchs(e.Rodada(), 100);
    rLinhaProcesso l = e.Linha(10);
    EXPECT_EQ(l.Status, 1);
    EXPECT_EQ(l.LoteId, 0);
    EXPECT_EQ(e.TraceComecando("Falha em CriaBatch - CaptureProcId: 10 Erro: ").size(), 1u);

    e.Executa("drop trigger status_falha");
    CriaBatchs(e.Rodada(), 100);
    l = e.Linha(10);
    EXPECT_EQ(l.Status, 2);
    EXPECT_EQ(l.LoteId, 5002);
}

TEST(CriaBatchs, RespeitaOMaximoEOMarcadorDeGravacao) {
    EstacaoExportacao e;
    for (int id = 1; id <= 8; ++id)
        e.Processo(id);
    e.Executa("update CaptureProcs set OnSave = 1 where CaptureProcId = 1");
    e.Executa("update CaptureProcs set OnSave = null where CaptureProcId = 2");
    CriaBatchs(e.Rodada(), 5);
    EXPECT_EQ(e.Linha(1).Status, 1);
    for (int id = 2; id <= 6; ++id)
        EXPECT_EQ(e.Linha(id).Status, 2) << id;
    EXPECT_EQ(e.Linha(7).Status, 1);
    EXPECT_EQ(e.server.DataCopy().Batches.size(), 5u);
}

} // namespace
