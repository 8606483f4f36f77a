// The export run killed (SIGKILL) at random points and started again until done: nothing is lost, and a
// process gets a second batch only when the kill fell between the server's creating its batch and the local
// commit of the batch number.
#include "serverlink/ExportacaoTestSupport.h"
#include "serverlink/UExportacao.h"

#include "foundation/Udb.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <iostream>
#include <random>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

constexpr const char* kVariavelIni = "CAPTURE_EXPORTACAO_INI";

// The child: one export run of the station the parent names, as the program in export mode runs it.
TEST(ExportacaoFilho, UmaExecucao) {
    const char* ini = std::getenv(kVariavelIni);
    if (!ini)
        GTEST_SKIP() << "roda só como processo filho de ExportacaoInterrompida";
    TEstacao estacao;
    ASSERT_TRUE(LoadConfig(ini, estacao).Ok());
    estacao.IniFileName = ini;
    if (const char* traceServidor = std::getenv("CAPTURE_TRACE_SERVIDOR"))
        estacao.ServerCallTraceFile = traceServidor;
    const TraceDoPrograma trace(estacao.Config);
    const std::string privada = estacao.Config.Diretorio + "TmpMuldrane";
    std::filesystem::create_directories(privada);
    ASSERT_TRUE(OpenDatabase(estacao, estacao.DB, privada, false).Ok());
    estacao.DirZip = estacao.Config.Diretorio + "Zip/";
    estacao.DirTemp = estacao.Config.Diretorio + "Temp/";
    estacao.DirRelatorios = estacao.Config.Diretorio + "Relatorios/";
    estacao.DirImages = estacao.Config.Diretorio + "Images/";
    std::_Exit(ExecutaExportacao(estacao));
}

struct Janela {
    size_t inicio; // requests the server had received before the child started
    size_t fim;    // and after it ended
    bool morta;
};

// Starts the child run; kills it after espera when given. True when it was killed.
bool RodaFilho(const std::string& ini, std::optional<std::chrono::milliseconds> espera) {
    std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    std::vector<std::string> args = {exe, "--gtest_filter=ExportacaoFilho.UmaExecucao"};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> ambiente;
    for (char** v = environ; *v; ++v)
        ambiente.emplace_back(*v);
    ambiente.push_back(std::string(kVariavelIni) + "=" + ini);
    std::vector<char*> envp;
    for (auto& v : ambiente)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    posix_spawn_file_actions_addopen(&acoes, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int erro = posix_spawn(&pid, exe.c_str(), &acoes, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&acoes);
    if (erro != 0)
        throw std::runtime_error("o processo filho não iniciou");
    if (espera) {
        std::this_thread::sleep_for(*espera);
        kill(pid, SIGKILL);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

TEST(ExportacaoInterrompida, SigkillEmPontosAleatoriosAteConcluir) {
    constexpr int kProcessos = 150;
    constexpr int kTentativas = 40;
    EstacaoExportacao e;
    for (int id = 1; id <= kProcessos; ++id)
        e.Processo(id);
    const char* dada = std::getenv("CAPTURE_SEMENTE");
    const unsigned semente = dada ? static_cast<unsigned>(std::strtoul(dada, nullptr, 10)) : std::random_device{}();
    RecordProperty("semente", std::to_string(semente));
    std::mt19937 aleatorio(semente);
    std::uniform_int_distribution<int> atraso(0, 800);

    std::vector<Janela> janelas;
    auto roda = [&](std::optional<std::chrono::milliseconds> espera) {
        const size_t inicio = e.server.Requests().size();
        const bool morta = RodaFilho(e.station->Ini(), espera);
        // Bytes the child wrote before dying are read by the server a moment later.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        janelas.push_back({inicio, e.server.Requests().size(), morta});
    };
    // Kills at random moments while work remains, then runs left alone until done.
    auto pendentes = [&e] { return e.Contagem("select count(*) from CaptureProcs where Status <> 4"); };
    for (int i = 0; i < kTentativas && pendentes() > 0; ++i)
        roda(std::chrono::milliseconds(atraso(aleatorio)));
    int execucoesFinais = 0;
    while (pendentes() > 0 && execucoesFinais < 10) {
        roda(std::nullopt);
        ++execucoesFinais;
    }

    // Every process imported with its own package, none lost.
    const CaptureData d = e.server.DataCopy();
    std::set<std::int64_t> lotesFinais;
    for (int id = 1; id <= kProcessos; ++id) {
        SCOPED_TRACE("processo " + std::to_string(id));
        const rLinhaProcesso l = e.Linha(id);
        ASSERT_TRUE(l.Existe);
        EXPECT_EQ(l.Status, 4);
        const auto pacote = d.UploadedFiles.find(std::to_string(l.LoteId) + ".zip");
        ASSERT_NE(pacote, d.UploadedFiles.end());
        EXPECT_EQ(pacote->second, ReadFileBytes(e.Pacote(id)));
        lotesFinais.insert(l.LoteId);
    }
    EXPECT_EQ(lotesFinais.size(), static_cast<size_t>(kProcessos));

    // Each batch the station forgot: the last request of a killed run, never uploaded nor queued.
    const auto pedidos = e.server.Requests();
    std::vector<size_t> criacoes;
    for (size_t i = 0; i < pedidos.size(); ++i) {
        if (pedidos[i].Operation == "NewBatchAndObject")
            criacoes.push_back(i);
    }
    ASSERT_EQ(criacoes.size(), d.Batches.size());
    int orfaos = 0;
    for (size_t n = 0; n < d.Batches.size(); ++n) {
        const DemoBatch& b = d.Batches[n];
        if (lotesFinais.count(b.BatchID))
            continue;
        ++orfaos;
        SCOPED_TRACE("lote esquecido " + std::to_string(b.BatchID) + " do processo " +
                     std::to_string(ProcessoDoLote(b)));
        EXPECT_EQ(b.QueueCalls, 0);
        EXPECT_EQ(d.UploadedFiles.count(std::to_string(b.BatchID) + ".zip"), 0u);
        const size_t pedido = criacoes[n];
        const auto janela = std::find_if(janelas.begin(), janelas.end(),
                                         [&](const Janela& j) { return pedido >= j.inicio && pedido < j.fim; });
        ASSERT_NE(janela, janelas.end());
        EXPECT_TRUE(janela->morta);
        EXPECT_EQ(pedido + 1, janela->fim) << "depois da criação do lote o processo ainda falou com o servidor";
    }
    const int mortas =
        static_cast<int>(std::count_if(janelas.begin(), janelas.end(), [](const Janela& j) { return j.morta; }));
    std::cout << "[ exportação interrompida ] semente " << semente << ": " << mortas << " execuções mortas, "
              << execucoesFinais << " execuções finais, " << d.Batches.size() << " lotes para " << kProcessos
              << " processos, " << orfaos
              << " segundo(s) lote(s) por morte entre a resposta do servidor e a gravação local\n";
    RecordProperty("mortas", mortas);
    RecordProperty("segundos_lotes", orfaos);
}

} // namespace
