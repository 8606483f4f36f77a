// The export run beside other writers of the station: the capture window concluding while the server takes its
// time to create a batch, a second export run on the same station folder (another machine, markers of its own),
// and the claims a killed run leaves behind.
#include "capture/ConclusaoTestSupport.h"
#include "capture/UProcessoGravado.h"
#include "serverlink/ExportacaoTestSupport.h"
#include "serverlink/UExportacao.h"
#include "serverlink/UReservaProcesso.h"
#include "tests/SessaoCapturaTeste.h"

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <regex>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using Relogio = std::chrono::steady_clock;

// One export run in a program of its own, as another machine's scheduler starts it (ExportacaoKillTest.cpp
// holds the child).
pid_t IniciaExportacao(const EstacaoExportacao& e) {
    return IniciaTesteFilho("ExportacaoFilho.UmaExecucao", {"CAPTURE_EXPORTACAO_INI=" + e.station->Ini()});
}

int EsperaExportacao(pid_t filho) {
    int status = 0;
    waitpid(filho, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool Aguarda(const std::function<bool()>& condicao, std::chrono::milliseconds prazo) {
    const auto fim = Relogio::now() + prazo;
    while (!condicao()) {
        if (Relogio::now() > fim)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// The server's answer to NewBatchAndObject takes this long; CAPTURE_ESPERA_LOTE_MS=40000 runs the 40 seconds of
// a slow server by hand.
std::chrono::milliseconds EsperaDoServidor() {
    const char* dada = std::getenv("CAPTURE_ESPERA_LOTE_MS");
    return std::chrono::milliseconds(dada ? std::atoi(dada) : 5000);
}

TEST(ExportacaoConcorrente, ConclusaoGravaEnquantoOServidorDemoraACriarOLote) {
    const auto espera = EsperaDoServidor();
    OpcoesExportacao opcoes;
    opcoes.timeOut = static_cast<int>(espera.count() / 1000) + 20;
    EstacaoExportacao e(opcoes);
    e.Processo(1);
    e.server.Script("NewBatchAndObject", ScriptedReply::Delayed(espera), 1);
    const pid_t exportacao = IniciaExportacao(e);
    ASSERT_TRUE(Aguarda([&] { return !e.server.Requests("NewBatchAndObject").empty(); }, 30s));
    // The claim stands in the row while the server works: another run sees it.
    EXPECT_LT(e.Linha(1).LoteId, 0);

    using namespace conclusao_teste;
    Definicoes(e.Db());
    e.Estacao().DirControle = e.station->Base() + "Controle/";
    TSessaoCaptura sessao;
    PreparaProcesso(sessao, 900, "Maria", {NomePaginaTeste(900, 1)});
    CriaPagina(e.Estacao().DirImages + NomePaginaTeste(900, 1), 9);
    const auto inicio = Relogio::now();
    const rResultado concluido = ConcluiProcesso(e.Estacao(), sessao, sessao, e.Db(), false, nullptr);
    const auto duracao = Relogio::now() - inicio;
    EXPECT_TRUE(concluido.Ok()) << concluido.Mensagem << e.station->TraceText();
    EXPECT_LT(duracao, espera / 3);
    RecordProperty("conclusao_ms",
                   static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(duracao).count()));
    // Concluded while the export still waited for the server.
    EXPECT_LT(e.Linha(1).LoteId, 0);

    EXPECT_EQ(EsperaExportacao(exportacao), 0) << e.station->TraceText();
    const rLinhaProcesso l = e.Linha(1);
    EXPECT_EQ(l.Status, 3);
    EXPECT_GT(l.LoteId, 0);
    EXPECT_TRUE(e.Linha(900).Existe);
    EXPECT_TRUE(FileExists(e.Pacote(900)));
}

TEST(ExportacaoConcorrente, DuasExportacoesJuntasEnviamCadaProcessoUmaVez) {
    constexpr int kProcessos = 20;
    EstacaoExportacao e;
    for (int id = 1; id <= kProcessos; ++id)
        e.Processo(id);
    const pid_t primeira = IniciaExportacao(e);
    const pid_t segunda = IniciaExportacao(e);
    EXPECT_EQ(EsperaExportacao(primeira), 0) << e.station->TraceText();
    EXPECT_EQ(EsperaExportacao(segunda), 0) << e.station->TraceText();
    // The batches queued by the two runs are polled, and imported, by the next one.
    EXPECT_EQ(EsperaExportacao(IniciaExportacao(e)), 0);

    const CaptureData d = e.server.DataCopy();
    std::map<int, int> lotesPorProcesso;
    for (const DemoBatch& b : d.Batches) {
        ++lotesPorProcesso[ProcessoDoLote(b)];
        EXPECT_EQ(b.QueueCalls, 1) << b.BatchID;
    }
    std::map<std::string, int> juncoes;
    for (const RecordedRequest& r : e.server.Requests("Merge")) {
        std::smatch m;
        ASSERT_TRUE(std::regex_search(r.Body, m, std::regex(R"(<finalFileName>(\d+\.zip)<)")));
        ++juncoes[m[1]];
    }
    for (int id = 1; id <= kProcessos; ++id) {
        SCOPED_TRACE("processo " + std::to_string(id));
        EXPECT_EQ(lotesPorProcesso[id], 1);
        const rLinhaProcesso l = e.Linha(id);
        EXPECT_EQ(l.Status, 4);
        EXPECT_EQ(juncoes[std::to_string(l.LoteId) + ".zip"], 1);
        const auto pacote = d.UploadedFiles.find(std::to_string(l.LoteId) + ".zip");
        ASSERT_NE(pacote, d.UploadedFiles.end());
        EXPECT_EQ(pacote->second, ReadFileBytes(e.Pacote(id)));
    }
}

// An export slot held by another run, as that run holds it.
class VagaDeOutraExportacao {
  public:
    VagaDeOutraExportacao(const std::string& arquivo, int numero) : fd_(open(arquivo.c_str(), O_RDWR | O_CREAT, 0600)) {
        struct flock f {};
        f.l_type = F_WRLCK;
        f.l_whence = SEEK_SET;
        f.l_start = numero;
        f.l_len = 1;
        travada_ = fd_ >= 0 && fcntl(fd_, F_OFD_SETLK, &f) == 0;
    }
    ~VagaDeOutraExportacao() { Solta(); }
    VagaDeOutraExportacao(const VagaDeOutraExportacao&) = delete;
    VagaDeOutraExportacao& operator=(const VagaDeOutraExportacao&) = delete;
    bool Travada() const { return travada_; }
    // The run ends.
    void Solta() {
        if (fd_ >= 0)
            close(fd_);
        fd_ = -1;
    }

  private:
    int fd_;
    bool travada_ = false;
};

TEST(ExportacaoConcorrente, ReservaDeExportacaoEncerradaVoltaNaProximaEADeOutraEmCursoFica) {
    EstacaoExportacao e;
    e.Processo(1);
    e.Processo(2);
    VagaDeOutraExportacao emCurso(e.station->DbDir() + "exportacao.lock", 9);
    ASSERT_TRUE(emCurso.Travada());
    // Process 1 was claimed by a run that was killed (slot 7, held by nobody); process 2 by a run under way.
    e.Executa("update CaptureProcs set LoteId = -7 where CaptureProcId = 1");
    e.Executa("update CaptureProcs set LoteId = -9 where CaptureProcId = 2");

    EXPECT_TRUE(CriaBatchs(e.Rodada(), 100));
    EXPECT_EQ(e.Linha(1).Status, 2);
    EXPECT_GT(e.Linha(1).LoteId, 0);
    EXPECT_EQ(e.Linha(2).Status, 1);
    EXPECT_EQ(e.Linha(2).LoteId, -9);
    EXPECT_EQ(e.server.Requests("NewBatchAndObject").size(), 1u);
    EXPECT_EQ(e.TraceComecando("Reserva de exportação interrompida liberada (vaga 7): 1 processo(s)").size(), 1u);

    emCurso.Solta();
    EXPECT_TRUE(CriaBatchs(e.Rodada(), 100));
    EXPECT_EQ(e.Linha(2).Status, 2);
    EXPECT_GT(e.Linha(2).LoteId, 0);
}

// The status window deletes a process while the server creates its batch: the answer finds the claim gone and
// records nothing; the batch stays unused on the server.
TEST(ExportacaoConcorrente, RespostaDoServidorNaoGravaSobreProcessoApagado) {
    EstacaoExportacao e;
    e.Processo(1);
    e.server.Script("NewBatchAndObject", ScriptedReply::Delayed(2s), 1);
    const pid_t exportacao = IniciaExportacao(e);
    ASSERT_TRUE(Aguarda([&] { return !e.server.Requests("NewBatchAndObject").empty(); }, 30s));
    EXPECT_EQ(ApagaProcessoAguardando(e.Estacao(), e.Db(), 1), EApagaProcesso::Apagado);
    EXPECT_EQ(EsperaExportacao(exportacao), 0) << e.station->TraceText();
    EXPECT_FALSE(e.Linha(1).Existe);
    EXPECT_EQ(e.TraceComecando("Lote 5001 do processo 1 não gravado").size(), 1u);
    EXPECT_TRUE(e.server.Requests("QueueBatch").empty());
}

} // namespace
