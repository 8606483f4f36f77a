// capture-test-server: the loopback capture service with the demo data, for the start script and manual runs.
// Prints the bound port as its first line; ends on SIGINT or SIGTERM.
//
//   capture-test-server [--port N] [--estado FILE] [--sem-registro]
//
// With --estado the server's numbering (the next batch and the next receipt) is read from FILE at start and
// written back to it, before the number goes out, whenever it moves: a demo station keeps its batch ids apart
// across restarts, even when the server is killed. With --sem-registro the server keeps no record of the requests
// it answered, which a long run (a benchmark) would otherwise pile up in its memory.
#include "server/CaptureTestServer.h"

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <malloc.h>
#include <string>
#include <unistd.h>

namespace {

// Lines "NextBatchId=<n>" and "NextReceipt=<n>"; a missing file or line leaves the demo value.
void LeNumeracao(const std::string& arquivo, CaptureData& dados) {
    std::ifstream entrada(arquivo);
    std::string linha;
    while (std::getline(entrada, linha)) {
        const auto igual = linha.find('=');
        if (igual == std::string::npos)
            continue;
        const std::string chave = linha.substr(0, igual);
        const std::int64_t valor = std::strtoll(linha.c_str() + igual + 1, nullptr, 10);
        if (chave == "NextBatchId" && valor > 0)
            dados.NextBatchId = valor;
        else if (chave == "NextReceipt" && valor > 0)
            dados.NextReceipt = valor;
    }
}

// Written to a new file that replaces the old one once it is on the disk: a kill at any moment leaves the
// old numbering or the new one.
bool GravaNumeracao(const std::string& arquivo, std::int64_t proximoLote, std::int64_t proximoProtocolo) {
    const std::string temporario = arquivo + ".tmp";
    const std::string texto =
        "NextBatchId=" + std::to_string(proximoLote) + "\nNextReceipt=" + std::to_string(proximoProtocolo) + "\n";
    const int fd = open(temporario.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool gravado = write(fd, texto.data(), texto.size()) == static_cast<ssize_t>(texto.size()) && fsync(fd) == 0;
    if (close(fd) != 0 || !gravado)
        return false;
    return std::rename(temporario.c_str(), arquivo.c_str()) == 0;
}

} // namespace

int main(int argc, char** argv) {
    int port = 0;
    std::string estado;
    bool registra = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--port" && i + 1 < argc) {
            port = std::atoi(argv[++i]);
        } else if (arg == "--estado" && i + 1 < argc) {
            estado = argv[++i];
        } else if (arg == "--sem-registro") {
            registra = false;
        } else {
            std::cerr << "uso: capture-test-server [--port N] [--estado ARQUIVO] [--sem-registro]\n";
            return 2;
        }
    }
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Blocked before the server's threads start, so that only sigtimedwait below receives them.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // Uploads allocate and free megabytes per package: memory handed back to the system would cost a page
    // fault per page on the next package, so it is kept.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);

    // The demo station has no web camera, so no demo class asks for a photo.
    CaptureData data = DemoCaptureData();
    for (auto& classe : data.Classes)
        classe.RequiresPhoto = false;
    if (!estado.empty())
        LeNumeracao(estado, data);
    CaptureTestServer server(data);
    server.RecordRequests(registra);
    if (!estado.empty()) {
        server.KeepNumbering([&estado](std::int64_t proximoLote, std::int64_t proximoProtocolo) {
            if (GravaNumeracao(estado, proximoLote, proximoProtocolo))
                return true;
            std::cerr << "capture-test-server: não foi possível gravar " << estado << "\n";
            return false;
        });
    }
    if (!server.Start(port)) {
        std::cerr << "capture-test-server: porta " << port << " indisponível\n";
        return 1;
    }
    std::cout << server.Port() << std::endl;
    std::cerr << "Serviço de captura em " << server.Url() << "\n";
    int sinal = 0;
    while (sigwait(&signals, &sinal) != 0) {
    }
    server.Stop();
    return 0;
}
