/*
 * Exported entry point that issues a receipt with the station layout. It chooses message boxes or
 * the trace for the operator's messages, and any exception that escapes becomes a traced failure
 * and -1.
 */
#include "protocolo/GeraProtocolo.h"

#include "foundation/UTrace.h"
#include "protocolo/UCaixaProtocolo.h"
#include "protocolo/UFuncsProtocolo.h"

#include <exception>
#include <string>

namespace {

// The layout that the station issues.
constexpr int LayoutEstacao = 6;

} // namespace

int32_t GeraProtocolo(const char* iniFileName) noexcept {
    try {
        if (!iniFileName)
            return -1;
        // The box outlives the whole issue, because the notifier pointer handed down refers to it.
        CaixaProtocolo caixa(iniFileName);
        return GeraProtocoloTipo(LayoutEstacao, iniFileName, CaixasDoPrograma(caixa));
    } catch (const std::exception& e) {
        Trace(std::string("Falha ao gerar protocolo - Erro: ") + e.what(), true);
    } catch (...) {
        Trace("Falha ao gerar protocolo", true);
    }
    return -1;
}
