#pragma once
#include "foundation/UConfig.h"

#include <string>

// What one run of the set-up wizard works on: the configuration file it was given, its own configuration
// record loaded from that file, and the user the login page accepted. The run owns it; pages and services
// receive it by reference.
struct SessaoWizard {
    std::string ArquivoConfiguracao;
    rFonteCaptura Config;
    std::string Usuario;
    std::string Senha;
};
