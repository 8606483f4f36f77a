// Export runs (ExecutaExportacao) of concluded processes with packages of random bytes against the loopback
// capture and upload services, run after run until every process is imported: each run creates at most its
// limit of batches, uploads them in parts of [Geral] TamanhoEnvioArquivo KiB and queues them, and the next one
// polls them to imported. Reports the station's time and peak memory (RSS) per process; no goal.
//
//   ExportBench [processes] [package KB] [part KiB] [rounds]      (defaults 1000, 100, 10 and 5)
//
// Each round is a new station program ("--rodada") against a new server program ("--servidor"), so that the
// memory figure is the station's alone and the server's work runs on its own process.

#include "foundation/UDbEngine.h"
#include "foundation/UEstacao.h"
#include "foundation/UTabelas.h"
#include "foundation/UTrace.h"
#include "foundation/Udb.h"
#include "foundation/encrypt.h"
#include "platform/UMemoria.h"
#include "server/CaptureTestServer.h"
#include "serverlink/UExportacao.h"
#include "serverlink/USoapTransport.h"

#include "Processos.h"
#include "Rodadas.h"
#include "Sql.h"

#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A run that leaves processes behind with nothing to do would loop for ever: a bound well above what the
// per-run limits need.
const int MaximoExecucoes = 200;
const char* const Upload = "/ZRFileUploadWS/ZRFileUploadWS.asmx";

using bench::Contagem;
using bench::Executa;

// The server program: prints its port, serves until its standard input closes. The recorded requests are
// dropped as they come, or they would hold every uploaded part.
int Servidor() {
    CaptureTestServer server;
    server.EditData([](CaptureData& d) { d.QueueRequiresPackage = true; });
    if (!server.Start()) {
        std::fprintf(stderr, "servidor de teste não iniciou\n");
        return 1;
    }
    std::printf("%d\n", server.Port());
    std::fflush(stdout);
    pollfd entrada{STDIN_FILENO, POLLIN, 0};
    char lixo[64];
    for (;;) {
        server.ClearRequests();
        if (poll(&entrada, 1, 100) > 0 && read(STDIN_FILENO, lixo, sizeof lixo) <= 0)
            break;
    }
    server.Stop();
    return 0;
}

// A running server program and the pipe that keeps it alive.
struct rServidorFilho {
    pid_t Pid = -1;
    int Vida = -1;
    int Porta = 0;

    ~rServidorFilho() {
        if (Vida >= 0)
            close(Vida);
        int status = 0;
        if (Pid > 0)
            waitpid(Pid, &status, 0);
    }
};

bool IniciaServidor(const char* programa, rServidorFilho& servidor) {
    int vida[2], porta[2];
    if (pipe(vida) != 0 || pipe(porta) != 0)
        return false;
    std::fflush(stdout);
    servidor.Pid = fork();
    if (servidor.Pid == 0) {
        dup2(vida[0], STDIN_FILENO);
        dup2(porta[1], STDOUT_FILENO);
        close(vida[1]);
        close(porta[0]);
        execl(programa, programa, "--servidor", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(vida[0]);
    close(porta[1]);
    servidor.Vida = vida[1];
    char linha[32] = {};
    const ssize_t lidos = servidor.Pid > 0 ? read(porta[0], linha, sizeof linha - 1) : -1;
    close(porta[0]);
    servidor.Porta = lidos > 0 ? std::atoi(linha) : 0;
    return servidor.Porta > 0;
}

long PicoRssKiB() {
    rusage uso{};
    getrusage(RUSAGE_SELF, &uso);
    return uso.ru_maxrss;
}

// One station with its processes, exported run after run until none is left.
int Rodada(int porta, int processos, int kb, int parteKiB) {
    HttpGlobalInit();
    const std::string url = "http://127.0.0.1:" + std::to_string(porta);
    const fs::path pasta = fs::temp_directory_path() / ("export-bench-" + std::to_string(getpid()));
    const std::string base = pasta.string() + "/";
    for (const char* p : {"executaveis", "db", "Zip", "Temp", "Relatorios", "TmpMuldrane"})
        fs::create_directories(pasta / p);
    const std::string ini = base + "executaveis/station.ini";
    std::ofstream(ini, std::ios::binary) << "[Geral]\r\nDiretorio=" << base
                                         << "\r\nTraceEnabled=0\r\nTipoUpload=WS\r\nTamanhoEnvioArquivo=" << parteKiB
                                         << "\r\n[DB]\r\nConfDb=PATH=" << base
                                         << "db/\r\n[WorkStation]\r\nId=7\r\n[WebService]\r\nURL=" << url
                                         << CaptureTestServer::kServicePath
                                         << "\r\nSec1=" << EncryptText("operador", ini)
                                         << "\r\nSec2=" << EncryptText("senha123", ini)
                                         << "\r\n[Upload]\r\nSendFile=" << url << Upload << "\r\nEndFile=" << url
                                         << Upload << "\r\n";
    TEstacao estacao;
    if (!LoadConfig(ini, estacao).Ok()) {
        std::fprintf(stderr, "configuração não carregou\n");
        return 1;
    }
    estacao.IniFileName = ini;
    const TraceDoPrograma trace(estacao.Config);
    if (!OpenDatabase(estacao, estacao.DB, base + "TmpMuldrane", false).Ok() ||
        !CreateMissingTables(estacao, estacao.DB).Ok()) {
        std::fprintf(stderr, "banco de dados não abriu\n");
        return 1;
    }
    estacao.DirZip = base + "Zip/";
    estacao.DirTemp = base + "Temp/";
    estacao.DirRelatorios = base + "Relatorios/";

    Executa(estacao.DB,
            "insert into ProcDef (ProcID, ProcName, Ativo, Digitaliza, Protocolo, ConfirmaProtocolo) values "
            "(1, 'Cadastro de Cliente', 1, 1, 0, 0)");
    std::mt19937 aleatorio(11);
    std::string pacote(static_cast<size_t>(kb) * 1000, '\0');
    {
        Transaction t(estacao.DB);
        Query q(estacao.DB), v(estacao.DB);
        q.Add("insert into CaptureProcs (CaptureProcId, ProcId, Version, Status, LoteId, UserName, DataHora, "
              "ProtocoloId, ErrorCount, ErrorDesc, Hora, OnSave) values (:Id, 1, '', 1, 0, 'operador', "
              "'2024-03-07 10:20:30', 0, 0, 'Envio Dados', '10:20:30', 0)");
        v.Add("insert into CaptureProcsIndexValues (ProcId, CaptureProcId, IndexId, IndexValue, IndexCode) "
              "values (1, :Id, 1, :Valor, 'NOME')");
        for (int id = 1; id <= processos; ++id) {
            q.Bind("Id", id);
            q.ExecSQL();
            v.Bind("Id", id);
            v.Bind("Valor", "Cliente " + std::to_string(id));
            v.ExecSQL();
            for (char& c : pacote)
                c = static_cast<char>(aleatorio());
            std::ofstream(estacao.DirZip + std::to_string(id) + ".zip", std::ios::binary) << pacote;
        }
        t.Commit();
    }

    const long rssInicial = PicoRssKiB();
    const auto inicio = bench::Clock::now();
    int execucoes = 0, importados = 0;
    while (importados < processos && execucoes < MaximoExecucoes) {
        ExecutaExportacao(estacao);
        ++execucoes;
        importados = Contagem(estacao.DB, "select count(*) from CaptureProcs where Status = 4");
    }
    const double segundos = bench::Segundos(bench::Clock::now() - inicio);
    const long rss = PicoRssKiB();
    fs::remove_all(pasta);
    if (importados < processos) {
        std::fprintf(stderr, "%d de %d processos importados após %d execuções\n", importados, processos, execucoes);
        return 1;
    }
    std::fprintf(stderr, "%d processos em %d execuções: %.2f s; pico de RSS %.1f MB (%.1f MB antes das execuções)\n",
                 processos, execucoes, segundos, static_cast<double>(rss) / 1024,
                 static_cast<double>(rssInicial) / 1024);
    bench::ImprimeRodada("exportacao_tempo", segundos * 1000 / processos);
    bench::ImprimeRodada("exportacao_memoria", static_cast<double>(rss) / processos);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    RetemMemoriaLiberada(); // as the station's program does
    if (argc == 2 && std::string(argv[1]) == "--servidor")
        return Servidor();
    if (argc == 6 && std::string(argv[1]) == "--rodada")
        return Rodada(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
    const std::string processos = argc > 1 ? argv[1] : "1000";
    const std::string kb = argc > 2 ? argv[2] : "100";
    const std::string parteKiB = argc > 3 ? argv[3] : "10";
    const int rodadas = argc > 4 ? std::max(1, std::atoi(argv[4])) : 5;
    const std::string oQue = processos + " processos, pacotes de " + kb + " KB em partes de " + parteKiB + " KiB";
    bench::ImprimePar("exportacao_tempo", "exportação até importar, " + oQue + ": tempo por processo", "-", "-", "ms");
    bench::ImprimePar("exportacao_memoria", "exportação até importar, " + oQue + ": pico de RSS por processo", "-", "-",
                      "KiB");
    for (int r = 0; r < rodadas; ++r) {
        rServidorFilho servidor;
        if (!IniciaServidor(argv[0], servidor)) {
            std::fprintf(stderr, "servidor de teste não iniciou\n");
            return 1;
        }
        bench::rTempos tempos;
        if (!bench::Executa({argv[0], "--rodada", std::to_string(servidor.Porta), processos, kb, parteKiB}, tempos))
            return 1;
    }
    return 0;
}
