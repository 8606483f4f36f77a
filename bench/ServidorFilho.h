// The loopback capture server as a child program (capture-test-server, beside the benchmark), so that its
// work is neither counted in the benchmark's process nor competing with it for the same locks.
#pragma once

#include "server/CaptureTestServer.h"

#include "Processos.h"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {

class ServidorFilho {
  public:
    ServidorFilho() = default;
    ServidorFilho(const ServidorFilho&) = delete;
    ServidorFilho& operator=(const ServidorFilho&) = delete;
    ~ServidorFilho() {
        if (pid_ <= 0)
            return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }

    // Starts the server on an ephemeral port and waits for the port it prints; false when it did not start. No
    // benchmark can ask a child what it received, so it keeps no record of the requests: their bodies would grow
    // its memory round after round and slow its answers as they go.
    bool Inicia() {
        const std::string programa =
            (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "capture-test-server").string();
        int canal[2];
        if (pipe(canal) != 0)
            return false;
        posix_spawn_file_actions_t acoes;
        posix_spawn_file_actions_init(&acoes);
        posix_spawn_file_actions_adddup2(&acoes, canal[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&acoes, canal[0]);
        posix_spawn_file_actions_addclose(&acoes, canal[1]);
        char semRegistro[] = "--sem-registro";
        char* argumentos[] = {const_cast<char*>(programa.c_str()), semRegistro, nullptr};
        const int erro = posix_spawn(&pid_, programa.c_str(), &acoes, nullptr, argumentos, environ);
        posix_spawn_file_actions_destroy(&acoes);
        close(canal[1]);
        if (erro != 0) {
            pid_ = -1;
            close(canal[0]);
            return false;
        }
        FILE* saida = fdopen(canal[0], "r");
        const bool lida = saida && std::fscanf(saida, "%d", &porta_) == 1 && porta_ > 0;
        if (saida)
            std::fclose(saida);
        return lida;
    }

    std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(porta_); }
    std::string Url() const { return BaseUrl() + CaptureTestServer::kServicePath; }
    std::string UploadUrl() const { return BaseUrl() + CaptureTestServer::kUploadPath; }

    // Holds every thread of the server to one processor, that of the station measured against it, so that the
    // server's answers take the same time for the measures that are compared; false when a thread could not be held.
    bool FixaProcessador(int processador) const {
        if (pid_ <= 0 || processador < 0)
            return false;
        const cpu_set_t um = SoProcessador(processador);
        std::error_code erro;
        bool fixado = true;
        for (const auto& tarefa : std::filesystem::directory_iterator("/proc/" + std::to_string(pid_) + "/task", erro))
            fixado = sched_setaffinity(std::stoi(tarefa.path().filename().string()), sizeof um, &um) == 0 && fixado;
        return fixado && !erro;
    }

  private:
    pid_t pid_ = -1;
    int porta_ = 0;
};

} // namespace bench
