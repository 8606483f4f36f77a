// Child programs of the benchmarks: run one to its end and tell its wall and CPU time.
#pragma once

#include "Processadores.h"
#include "Rodadas.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace bench {

struct rTempos {
    double Parede = 0;
    double Cpu = 0;
};

inline double CpuFilhos() {
    rusage uso{};
    getrusage(RUSAGE_CHILDREN, &uso);
    auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return s(uso.ru_utime) + s(uso.ru_stime);
}

inline void AlarmeExecucao(int) {}

// Runs a program (searched in PATH when its name holds no "/") to its end. The CPU time is the user and
// system time of the child and of every child it waited for. true when it ended with status 0. descartaSaida:
// the child's standard output goes to /dev/null, so that it cannot mix with the PAR and RODADA lines.
// limiteSegundos (0: none): a run still going after that long is hung, not slow; it is ended with its whole
// process group and fails. processador (-1: any): the only processor the child and its own children run on.
inline bool Executa(const std::vector<std::string>& argumentos, rTempos& tempos, bool descartaSaida = false,
                    unsigned limiteSegundos = 0, int processador = -1) {
    std::vector<char*> args;
    for (const std::string& a : argumentos)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::fflush(stdout);
    const double cpu = CpuFilhos();
    const auto inicio = Clock::now();
    const pid_t filho = fork();
    if (filho == 0) {
        if (limiteSegundos > 0)
            setpgid(0, 0);
        if (processador >= 0) {
            const cpu_set_t um = SoProcessador(processador);
            if (sched_setaffinity(0, sizeof um, &um) != 0)
                _exit(127);
        }
        if (descartaSaida) {
            const int nulo = open("/dev/null", O_WRONLY);
            if (nulo < 0 || dup2(nulo, STDOUT_FILENO) < 0)
                _exit(127);
        }
        execvp(args[0], args.data());
        _exit(127);
    }
    if (filho < 0)
        return false;
    struct sigaction alarme {
    }, anterior{};
    if (limiteSegundos > 0) {
        setpgid(filho, filho);
        alarme.sa_handler = AlarmeExecucao; // no SA_RESTART: the alarm interrupts the wait
        sigaction(SIGALRM, &alarme, &anterior);
        alarm(limiteSegundos);
    }
    int status = 0;
    const pid_t fim = waitpid(filho, &status, 0);
    if (limiteSegundos > 0) {
        alarm(0);
        sigaction(SIGALRM, &anterior, nullptr);
    }
    if (fim != filho && limiteSegundos > 0 && errno == EINTR) {
        std::fprintf(stderr, "%s passou de %u s e foi encerrado\n", args[0], limiteSegundos);
        kill(-filho, SIGKILL);
        waitpid(filho, &status, 0);
        return false;
    }
    if (fim != filho)
        return false;
    tempos.Parede = Segundos(Clock::now() - inicio);
    tempos.Cpu = CpuFilhos() - cpu;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs the program once and adds its times to those of the round's runs; false when it failed.
inline bool ExecutaGuardando(const std::vector<std::string>& argumentos, std::vector<rTempos>& execucoes,
                             bool descartaSaida = false, unsigned limiteSegundos = 0) {
    rTempos tempos;
    if (!Executa(argumentos, tempos, descartaSaida, limiteSegundos))
        return false;
    execucoes.push_back(tempos);
    return true;
}

// One of the times of runs (&rTempos::Parede or &rTempos::Cpu), in their order.
inline std::vector<double> Tempos(const std::vector<rTempos>& execucoes, double rTempos::*campo) {
    std::vector<double> v;
    for (const rTempos& t : execucoes)
        v.push_back(t.*campo);
    return v;
}

} // namespace bench
