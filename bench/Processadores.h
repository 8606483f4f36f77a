// Which processors a benchmark runs on. This machine's virtual processors do not run at one speed: one or two of
// them share their core with another tenant's work and take twice as long for the same work, and which ones changes
// over minutes. A round whose two sides, or whose runs, land on processors of different speeds swings by a third; so
// before every round the processors are timed and the benchmark, every thread of it and every process under it, is
// held to those running at full speed now.
#pragma once

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sched.h>
#include <string>
#include <sys/types.h>
#include <vector>

namespace bench {

// The processor the calling thread runs on now, to hold the children of a comparison to. -1 when it is not known.
inline int ProcessadorAtual() {
    return sched_getcpu();
}

// The set that holds that one processor, for sched_setaffinity.
inline cpu_set_t SoProcessador(int processador) {
    cpu_set_t um;
    CPU_ZERO(&um);
    CPU_SET(static_cast<size_t>(processador), &um);
    return um;
}

// How long one processor took for the same fixed work; Segundos <= 0 when it could not be timed.
struct rProcessador {
    int Numero = -1;
    double Segundos = 0;
};

// A processor within this factor of the fastest runs at full speed: the full-speed ones lie within a few percent of
// each other, a shared one takes about twice as long, and one that another program holds now and then a fifth longer.
constexpr double FolgaProcessador = 1.15;

// The processors that took at most `folga` times the fastest one's time, in the order given; empty when none was
// timed.
inline std::vector<int> ProcessadoresRapidos(const std::vector<rProcessador>& medidos, double folga) {
    double menor = std::numeric_limits<double>::infinity();
    for (const rProcessador& p : medidos)
        if (p.Segundos > 0 && p.Segundos < menor)
            menor = p.Segundos;
    std::vector<int> rapidos;
    for (const rProcessador& p : medidos)
        if (p.Segundos > 0 && p.Segundos <= menor * folga)
            rapidos.push_back(p.Numero);
    return rapidos;
}

// A chain of dependent integer steps that the compiler can neither drop nor shorten; its wall time.
inline double Gira(long voltas) {
    unsigned long x = 1;
    const auto inicio = std::chrono::steady_clock::now();
    for (long i = 0; i < voltas; ++i) {
        x = x * 6364136223846793005UL + 1442695040888963407UL;
        asm volatile("" : "+r"(x));
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
}

// The number of steps of Gira that take about `segundos` on the processor the caller runs on.
inline long VoltasPara(double segundos) {
    long voltas = 1 << 14;
    double tempo = Gira(voltas);
    while (tempo < segundos / 4 && voltas < (1L << 40)) {
        voltas *= 2;
        tempo = Gira(voltas);
    }
    return tempo > 0 ? static_cast<long>(static_cast<double>(voltas) * segundos / tempo) : voltas;
}

// Times each processor of `permitidos` with `voltas` steps of Gira, the calling thread held to it in turn; the
// shortest of three, so that a moment in which another program took the processor does not count as its speed. The
// calling thread is left on the last one timed.
inline std::vector<rProcessador> CronometraProcessadores(const cpu_set_t& permitidos, long voltas) {
    std::vector<rProcessador> medidos;
    for (int p = 0; p < CPU_SETSIZE; ++p) {
        if (!CPU_ISSET(static_cast<size_t>(p), &permitidos))
            continue;
        rProcessador medido{p, 0};
        const cpu_set_t um = SoProcessador(p);
        if (sched_setaffinity(0, sizeof um, &um) == 0) {
            medido.Segundos = std::numeric_limits<double>::infinity();
            for (int vez = 0; vez < 3; ++vez)
                medido.Segundos = std::min(medido.Segundos, Gira(voltas));
        }
        medidos.push_back(medido);
    }
    return medidos;
}

// The threads of a process, then those of every process under it, held to `conjunto`. A thread or process that ended
// meanwhile is no fault; false when a living one could not be held.
inline bool FixaArvore(const std::string& pid, const cpu_set_t& conjunto) {
    std::error_code erro;
    bool fixada = true;
    for (const auto& tarefa : std::filesystem::directory_iterator("/proc/" + pid + "/task", erro)) {
        const std::string tid = tarefa.path().filename().string();
        if (sched_setaffinity(static_cast<pid_t>(std::stol(tid)), sizeof conjunto, &conjunto) != 0 && errno != ESRCH)
            fixada = false;
        std::ifstream filhos(tarefa.path() / "children");
        std::string filho;
        while (filhos >> filho)
            fixada = FixaArvore(filho, conjunto) && fixada;
    }
    return fixada;
}

// Times the processors of `permitidos`, holds this program, every thread of it and every process under it (a server
// child started before the rounds too) to those running at full speed now, and says on standard error which were
// kept; a child started after inherits the set. False when none could be timed or a thread could not be held.
inline bool FixaNosRapidos(const cpu_set_t& permitidos, long voltas) {
    const std::vector<rProcessador> medidos = CronometraProcessadores(permitidos, voltas);
    const std::vector<int> rapidos = ProcessadoresRapidos(medidos, FolgaProcessador);
    if (rapidos.empty()) {
        std::fprintf(stderr, "nenhum processador pôde ser cronometrado\n");
        return false;
    }
    cpu_set_t conjunto;
    CPU_ZERO(&conjunto);
    for (int p : rapidos)
        CPU_SET(static_cast<size_t>(p), &conjunto);
    // Each processor with its time as a multiple of the fastest one's, so that a reader of a run sees why one was left.
    double menor = std::numeric_limits<double>::infinity();
    for (const rProcessador& p : medidos)
        if (p.Segundos > 0)
            menor = std::min(menor, p.Segundos);
    std::string linha = "processadores (mantidos com *):";
    for (const rProcessador& p : medidos) {
        char um[48];
        const char* mantido = CPU_ISSET(static_cast<size_t>(p.Numero), &conjunto) ? "*" : "";
        if (p.Segundos > 0)
            std::snprintf(um, sizeof um, " %d%s %.2f", p.Numero, mantido, p.Segundos / menor);
        else
            std::snprintf(um, sizeof um, " %d -", p.Numero);
        linha += um;
    }
    std::fprintf(stderr, "%s\n", linha.c_str());
    if (!FixaArvore("self", conjunto)) {
        std::fprintf(stderr, "não foi possível fixar os processadores mantidos\n");
        return false;
    }
    return true;
}

} // namespace bench
