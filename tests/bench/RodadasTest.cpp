/*
 * Checks two helpers of the benchmark rounds. ProcessadoresRapidos keeps the processors measured
 * within a factor of the fastest and drops unmeasured ones. ParMediano picks one measured run and
 * its reference run from the same execution rather than two separate medians.
 */
#include "Rodadas.h"
#include "Processadores.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct CasoRapidos {
    const char* Nome;
    std::vector<bench::rProcessador> Medidos;
    std::vector<int> Esperados;
};

TEST(Processadores, MantemOsPertoDoMaisRapido) {
    // With a factor of 1.15 the limit is the fastest time times 1.15: for .100 that is .115, so
    // .1149 stays and .1151 goes. A time of 0 counts as not measured and is never kept, and with
    // none measured the result is empty.
    const std::vector<CasoRapidos> casos = {
        {"um lento de oito",
         {{0, .118}, {1, .121}, {2, .115}, {3, .119}, {4, .24}, {5, .117}, {6, .12}, {7, .122}},
         {0, 1, 2, 3, 5, 6, 7}},
        {"no limite da folga e logo além", {{0, .100}, {1, .1149}, {2, .1151}}, {0, 1}},
        {"sem medida fica de fora", {{0, 0}, {1, .2}, {2, .21}}, {1, 2}},
        {"todos lentos por igual", {{3, .25}, {5, .26}}, {3, 5}},
        {"nenhum medido", {{0, 0}, {1, 0}}, {}},
    };
    for (const CasoRapidos& caso : casos)
        EXPECT_EQ(bench::ProcessadoresRapidos(caso.Medidos, 1.15), caso.Esperados) << caso.Nome;
}

struct CasoPar {
    const char* Nome;
    std::vector<double> Medida, Referencia;
    double Esperada, EsperadaReferencia;
};

TEST(Rodadas, ParMedianoTomaOsDoisLadosDaMesmaExecucao) {
    // The pair is chosen by the median of measure/reference ratios. First case ratios: 1.0, 1.03,
    // 1.0, 1.02, 1.01; the median is 1.02, which is run 4, giving 2.04 and 2.0. Counts that
    // differ, or none at all, give 0 for both.
    const std::vector<CasoPar> casos = {
        // The processor halved its speed in the middle of the round: the medians of each side alone would set 2.0
        // against 1.0; the pair of the median ratio keeps two runs of one speed.
        {"processador mais lento no meio da rodada",
         {1.0, 1.03, 2.0, 2.04, 2.02},
         {1.0, 1.0, 1.0, 2.0, 2.0},
         2.04,
         2.0},
        {"uma rajada num lado só", {1.0, 5.0, 1.1, 0.9, 1.0}, {2.0, 2.0, 2.0, 2.0, 2.0}, 1.0, 2.0},
        {"uma execução de cada lado", {3.0}, {1.5}, 3.0, 1.5},
        {"contagens diferentes", {1.0, 2.0}, {1.0}, 0, 0},
        {"nenhuma execução", {}, {}, 0, 0},
    };
    for (const CasoPar& caso : casos) {
        const bench::rParDeExecucoes par = bench::ParMediano(caso.Medida, caso.Referencia);
        EXPECT_DOUBLE_EQ(par.Medida, caso.Esperada) << caso.Nome;
        EXPECT_DOUBLE_EQ(par.Referencia, caso.EsperadaReferencia) << caso.Nome;
    }
}

} // namespace
