/*
 * Marks the run's server as unreachable, so the passes stop waiting on it. Only SOAP connection
 * failures count, and the trace line is written once per run.
 */
#include "serverlink/URodadaExportacao.h"

#include "foundation/UTrace.h"
#include "serverlink/USoapCodec.h"

void AnotaFalhaServidor(rRodadaExportacao& rodada, const std::exception& falha) {
    const auto* soap = dynamic_cast<const SoapError*>(&falha);
    if (!soap || soap->Kind() != SoapErrorKind::Connection || rodada.ServidorInacessivel)
        return;
    rodada.ServidorInacessivel = true;
    Trace(std::string("Servidor inacessível - os processos restantes ficam para a próxima exportação - Erro: ") +
              falha.what(),
          true);
}
