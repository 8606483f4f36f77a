// A whole export run (ExecutaExportacao) of concluded processes with packages of 1 MB against the loopback
// server: batch creation, upload in parts of [Geral] TamanhoEnvioArquivo KiB, queueing. Then the next run, which
// polls them to imported.
//
//   ExportBench [processes] [package KB] [part KiB]      (defaults 100, 1000 and 10)

#include "foundation/UConfig.h"
#include "foundation/UDbEngine.h"
#include "foundation/UTabelas.h"
#include "foundation/Udb.h"
#include "foundation/encrypt.h"
#include "server/CaptureTestServer.h"
#include "serverlink/UExportacao.h"
#include "serverlink/USoapTransport.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

void Executa(const std::string& sql) {
    Query q;
    q.Add(sql);
    q.ExecSQL();
}

int Contagem(const std::string& sql) {
    Query q;
    q.Add(sql);
    q.Open();
    q.Next();
    return q.Int(q.FieldNames().front());
}

double Segundos(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

} // namespace

int main(int argc, char** argv) {
    const int processos = argc > 1 ? std::atoi(argv[1]) : 100;
    const int kb = argc > 2 ? std::atoi(argv[2]) : 1000;
    const int parteKiB = argc > 3 ? std::atoi(argv[3]) : 10;
    HttpGlobalInit();
    CaptureTestServer server;
    if (!server.Start()) {
        std::fprintf(stderr, "servidor de teste não iniciou\n");
        return 1;
    }
    server.EditData([](CaptureData& d) { d.QueueRequiresPackage = true; });
    const fs::path pasta = fs::temp_directory_path() / ("export-bench-" + std::to_string(getpid()));
    const std::string base = pasta.string() + "/";
    for (const char* p : {"executaveis", "db", "Zip", "Temp", "Relatorios", "TmpMuldrane"})
        fs::create_directories(pasta / p);
    const std::string ini = base + "executaveis/station.ini";
    std::ofstream(ini, std::ios::binary) << "[Geral]\r\nDiretorio=" << base
                                         << "\r\nTraceEnabled=0\r\nTipoUpload=WS\r\nTamanhoEnvioArquivo=" << parteKiB
                                         << "\r\n[DB]\r\nConfDb=PATH=" << base
                                         << "db/\r\n[WorkStation]\r\nId=7\r\n[WebService]\r\nURL=" << server.Url()
                                         << "\r\nSec1=" << EncryptText("operador")
                                         << "\r\nSec2=" << EncryptText("senha123")
                                         << "\r\n[Upload]\r\nSendFile=" << server.UploadUrl()
                                         << "\r\nEndFile=" << server.UploadUrl() << "\r\n";
    if (LoadConfig(ini) != "OK") {
        std::fprintf(stderr, "configuração não carregou\n");
        return 1;
    }
    IniFileName = ini;
    DataModule();
    if (!OpenDatabase(base + "TmpMuldrane", false) || !CreateMissingTables(false)) {
        std::fprintf(stderr, "banco de dados não abriu\n");
        return 1;
    }
    DirZip = base + "Zip/";
    DirTemp = base + "Temp/";
    DirRelatorios = base + "Relatorios/";

    Executa("insert into ProcDef (ProcID, ProcName, Ativo, Digitaliza, Protocolo, ConfirmaProtocolo) values "
            "(1, 'Cadastro de Cliente', 1, 1, 0, 0)");
    std::mt19937 aleatorio(11);
    std::string pacote(static_cast<size_t>(kb) * 1000, '\0');
    {
        Transaction t;
        for (int id = 1; id <= processos; ++id) {
            Query q;
            q.Add("insert into CaptureProcs (CaptureProcId, ProcId, Version, Status, LoteId, UserName, DataHora, "
                  "ProtocoloId, ErrorCount, ErrorDesc, Hora, OnSave) values (:Id, 1, '', 1, 0, 'operador', "
                  "'2024-03-07 10:20:30', 0, 0, 'Envio Dados', '10:20:30', 0)");
            q.Bind("Id", id);
            q.ExecSQL();
            Query v;
            v.Add("insert into CaptureProcsIndexValues (ProcId, CaptureProcId, IndexId, IndexValue, IndexCode) "
                  "values (1, :Id, 1, :Valor, 'NOME')");
            v.Bind("Id", id);
            v.Bind("Valor", "Cliente " + std::to_string(id));
            v.ExecSQL();
            for (char& c : pacote)
                c = static_cast<char>(aleatorio());
            std::ofstream(DirZip + std::to_string(id) + ".zip", std::ios::binary) << pacote;
        }
        t.Commit();
    }

    auto inicio = Clock::now();
    ExecutaExportacao({});
    const double envio = Segundos(Clock::now() - inicio);
    const int naFila = Contagem("select count(*) from CaptureProcs where Status = 3");
    inicio = Clock::now();
    ExecutaExportacao({});
    const double acompanhamento = Segundos(Clock::now() - inicio);
    const int importados = Contagem("select count(*) from CaptureProcs where Status = 4");
    const double mb = static_cast<double>(processos) * static_cast<double>(pacote.size()) / 1e6;
    std::printf("%d processos, pacotes de %d KB em partes de %d KiB (%zu pedidos Upload)\n", processos, kb, parteKiB,
                server.Requests("Upload").size());
    std::printf("execução com criação de lotes, envio e fila: %.2f s (%.1f MB/s), %d na fila\n", envio, mb / envio,
                naFila);
    std::printf("execução seguinte (status): %.2f s, %d importados\n", acompanhamento, importados);
    fs::remove_all(pasta);
    return naFila == processos && importados == processos ? 0 : 1;
}
