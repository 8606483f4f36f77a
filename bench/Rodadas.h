// What every benchmark prints for bench/run: one PAR line naming a measured pair and its goal, then one
// RODADA line per round. Human-readable lines go to standard error so that standard output stays parseable.
//
//   PAR<TAB>id<TAB>what is measured<TAB>reference<TAB>goal<TAB>unit
//   RODADA<TAB>id<TAB>measured value<TAB>reference value (or "-" when the goal is absolute)
//
// Goals: "razão <= 2.0", "razão >= 0.6" (measured / reference, per round), "valor < 100" (absolute, in the unit)
// or "-" (a figure reported without a goal). bench/tabela.py holds a pair stable when every round's ratio lies within
// 15% of their median.
#pragma once

#include "Processadores.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double Segundos(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

inline double Mediana(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// One run of each side, run next to each other.
struct rParDeExecucoes {
    double Medida = 0;
    double Referencia = 0;
};

// Of a round's runs, medida[i] and referencia[i] run next to each other, the pair whose ratio is the median of the
// round's. Each side's own median could take its runs from different pairs: a processor that turned slow, or a burst
// of another program's work, for one or two pairs of a round then moves one side's median and not the other's, where
// it moves both runs of a pair alike. Of an even number of pairs, the upper of the two middle ones. A zero pair when
// the sides' counts differ or there are none.
inline rParDeExecucoes ParMediano(const std::vector<double>& medida, const std::vector<double>& referencia) {
    if (medida.empty() || medida.size() != referencia.size())
        return {};
    std::vector<size_t> ordem(medida.size());
    for (size_t i = 0; i < ordem.size(); ++i)
        ordem[i] = i;
    std::sort(ordem.begin(), ordem.end(),
              [&](size_t a, size_t b) { return medida[a] * referencia[b] < medida[b] * referencia[a]; });
    const size_t meio = ordem[ordem.size() / 2];
    return {medida[meio], referencia[meio]};
}

inline void ImprimePar(const std::string& id, const std::string& medida, const std::string& referencia,
                       const std::string& meta, const std::string& unidade) {
    std::printf("PAR\t%s\t%s\t%s\t%s\t%s\n", id.c_str(), medida.c_str(), referencia.c_str(), meta.c_str(),
                unidade.c_str());
    std::fflush(stdout);
}

inline void ImprimeRodada(const std::string& id, double medida, double referencia) {
    std::printf("RODADA\t%s\t%.6g\t%.6g\n", id.c_str(), medida, referencia);
    std::fflush(stdout);
}

inline void ImprimeRodada(const std::string& id, double medida) {
    std::printf("RODADA\t%s\t%.6g\t-\n", id.c_str(), medida);
    std::fflush(stdout);
}

// What a round tells the rounds: go on, enough rounds were run, or it failed.
enum class Seguir { Mais, Basta, Falhou };

// A warm-up round (r = -1), then up to `maximo` rounds; before each, the program and every process under it are held
// to the processors that run at full speed now (FixaNosRapidos), chosen among those it was allowed at the start.
// roda(r, referenciaPrimeiro) runs round r and says whether to go on. False when a round failed.
template <class Roda> bool RodaRodadas(int maximo, Roda roda) {
    cpu_set_t permitidos;
    if (sched_getaffinity(0, sizeof permitidos, &permitidos) != 0) {
        std::perror("sched_getaffinity");
        return false;
    }
    const long voltas = VoltasPara(0.002);
    for (int r = -1; r < maximo; ++r) {
        if (!FixaNosRapidos(permitidos, voltas))
            return false;
        const Seguir seguir = roda(r, r % 2 == 1);
        if (seguir != Seguir::Mais)
            return seguir == Seguir::Basta;
    }
    return true;
}

// The rounds of a benchmark. A warm-up round first, run in full and not printed: the first run of each side pays
// for a cold start and for caches that the later runs find warm, and the reference is warmed the same way as the
// measured side. Then `rodadas` rounds in which the measured side and its reference take turns going first, so that
// a drift of the machine's speed, or what one side leaves in the caches, touches both alike. Each round is held to
// the processors at full speed before it (RodaRodadas), so that both sides of a round run on processors of one speed
// and a processor that has turned slow is left out of the next round.
// roda(referenciaPrimeiro, imprime) runs one round, both sides in that order, and prints its RODADA lines when
// imprime; false stops the rounds. False when a round failed.
template <class Roda> bool ExecutaRodadas(int rodadas, Roda roda) {
    return RodaRodadas(rodadas, [&](int r, bool referenciaPrimeiro) {
        return roda(referenciaPrimeiro, r >= 0) ? Seguir::Mais : Seguir::Falhou;
    });
}

// A round whose reference's median run took more than this factor of the quickest such median of the benchmark's
// rounds was run during a spell of another tenant's load on the host: for five to twenty-five seconds at a time the
// bulk insert into SQLite takes half as long again in its own processor time, every processor still timing alike,
// and the station's side, which spreads its work over threads and a server process, slows by less.
constexpr double FolgaReferencia = 1.2;

// The rounds of ExecutaRodadas, for a pair whose reference has such spells: roda(referenciaPrimeiro, rodada) runs one
// round and fills in its figures, a Rodada with the reference's median run as ReferenciaMediana. Rounds are run, up to
// `maximo`, until `rodadas` of them lie within FolgaReferencia of the quickest; a spell costs a few more rounds, and
// both sides of a round are kept or dropped together. At the cap, the `rodadas` of quickest reference. Says on standard
// error which rounds were run again; false when a round failed.
template <class Rodada, class Roda>
bool RodadasForaDeSurtos(int rodadas, int maximo, std::vector<Rodada>& feitas, Roda roda) {
    std::vector<Rodada> todas;
    double menor = std::numeric_limits<double>::infinity();
    const bool feito = RodaRodadas(std::max(rodadas, maximo), [&](int r, bool referenciaPrimeiro) {
        Rodada rodada{};
        if (!roda(referenciaPrimeiro, rodada))
            return Seguir::Falhou;
        if (r < 0)
            return Seguir::Mais;
        todas.push_back(rodada);
        menor = std::min(menor, rodada.ReferenciaMediana);
        feitas.clear();
        for (const Rodada& feita : todas)
            if (feita.ReferenciaMediana <= menor * FolgaReferencia)
                feitas.push_back(feita);
        if (static_cast<int>(feitas.size()) >= rodadas)
            return Seguir::Basta;
        if (rodada.ReferenciaMediana > menor * FolgaReferencia)
            std::fprintf(stderr, "rodada %d: a referência levou %.2f vezes a rodada mais rápida; mais uma rodada\n",
                         r + 1, rodada.ReferenciaMediana / menor);
        return Seguir::Mais;
    });
    if (!feito || static_cast<int>(feitas.size()) >= rodadas)
        return feito;
    std::sort(todas.begin(), todas.end(),
              [](const Rodada& a, const Rodada& b) { return a.ReferenciaMediana < b.ReferenciaMediana; });
    todas.resize(static_cast<size_t>(rodadas));
    feitas = todas;
    return true;
}

// The two sides of a round in the order asked; false as soon as one fails.
template <class Medida, class Referencia> bool NaOrdem(bool referenciaPrimeiro, Medida medida, Referencia referencia) {
    return referenciaPrimeiro ? referencia() && medida() : medida() && referencia();
}

// A round of `vezes` runs of each side, interleaved one by one and the side that goes first changing every time, so
// that a burst of the machine's load, longer than one run, touches both sides alike; each side adds its runs up.
template <class Medida, class Referencia>
bool Intercala(int vezes, bool referenciaPrimeiro, Medida medida, Referencia referencia) {
    for (int i = 0; i < vezes; ++i)
        if (!NaOrdem(referenciaPrimeiro != (i % 2 == 1), medida, referencia))
            return false;
    return true;
}

} // namespace bench
