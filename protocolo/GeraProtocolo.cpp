#include "protocolo/GeraProtocolo.h"

#include "foundation/UTrace.h"
#include "protocolo/UCaixaProtocolo.h"
#include "protocolo/UFuncsProtocolo.h"

#include <exception>
#include <mutex>
#include <string>

namespace {

// The layout that the station issues.
constexpr int LayoutEstacao = 6;

} // namespace

int32_t GeraProtocolo(const char* iniFileName) noexcept {
    try {
        if (!iniFileName)
            return -1;
        // The core inside the library keeps its configuration and connection process-wide: one issue at a time.
        static std::mutex emissao;
        const std::lock_guard<std::mutex> trava(emissao);
        CaixaProtocolo caixa;
        return GeraProtocoloTipo(LayoutEstacao, iniFileName, CaixasDoPrograma(caixa));
    } catch (const std::exception& e) {
        Trace(std::string("Falha ao gerar protocolo - Erro: ") + e.what(), true);
    } catch (...) {
        Trace("Falha ao gerar protocolo", true);
    }
    return -1;
}
