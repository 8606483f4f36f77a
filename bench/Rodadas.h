// What every benchmark prints for bench/run: one PAR line naming a measured pair and its goal, then one
// RODADA line per round. Human-readable lines go to standard error so that standard output stays parseable.
//
//   PAR<TAB>id<TAB>what is measured<TAB>reference<TAB>goal<TAB>unit
//   RODADA<TAB>id<TAB>measured value<TAB>reference value (or "-" when the goal is absolute)
//
// Goals: "razão <= 2.0", "razão >= 0.6" (measured / reference, per round), "valor < 100" (absolute, in the unit)
// or "-" (a figure reported without a goal).
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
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

} // namespace bench
