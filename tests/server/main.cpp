// capture-test-server: the loopback capture service with the demo data, for the start script and manual runs.
// Prints the bound port as its first line; ends on SIGINT or SIGTERM.
#include "server/CaptureTestServer.h"

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    int port = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--port" && i + 1 < argc) {
            port = std::atoi(argv[++i]);
        } else {
            std::cerr << "uso: capture-test-server [--port N]\n";
            return 2;
        }
    }
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Blocked before the server's threads start, so that only sigwait below receives them.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    // The demo station has no web camera, so no demo class asks for a photo.
    CaptureData data = DemoCaptureData();
    for (auto& classe : data.Classes)
        classe.RequiresPhoto = false;
    CaptureTestServer server(data);
    if (!server.Start(port)) {
        std::cerr << "capture-test-server: porta " << port << " indisponível\n";
        return 1;
    }
    std::cout << server.Port() << std::endl;
    std::cerr << "Serviço de captura em " << server.Url() << "\n";
    int received = 0;
    sigwait(&signals, &received);
    server.Stop();
    return 0;
}
