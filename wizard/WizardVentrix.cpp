/*
 * A C entry point for the wizard: a null path gives false, and any exception is traced and gives
 * false instead of crossing the boundary.
 */
#include "wizard/WizardVentrix.h"

#include "foundation/UTrace.h"
#include "wizard/UWizard.h"

#include <string>

bool WizardVentrix(const char* iniFileName) noexcept {
    try {
        if (!iniFileName)
            return false;
        return RunSetupWizard(std::string(iniFileName), false);
    } catch (const std::exception& e) {
        Trace(std::string("Falha na Configuração Inicial: ") + e.what(), true);
    } catch (...) {
        Trace("Falha na Configuração Inicial", true);
    }
    return false;
}
