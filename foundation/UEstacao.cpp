/*
 * Builds the version prefix of failure messages and measures free disk space through the context's
 * probe when one is set.
 */
#include "foundation/UEstacao.h"

std::string PrefixoVersao(const TEstacao& estacao) {
    return "V." + estacao.VersaoPrograma + " - Estação: " + std::to_string(estacao.Config.StationId);
}

std::optional<uint64_t> EspacoLivre(const TEstacao& estacao, const std::string& pasta) {
    return estacao.Disco ? estacao.Disco->Livre(pasta) : EspacoLivre(pasta);
}
