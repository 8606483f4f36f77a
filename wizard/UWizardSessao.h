#pragma once
#include "foundation/UEstacao.h"

#include <string>

// What one run of the set-up wizard works on: a station context of its own, made from the configuration file it
// was given (IniFileName), with its own database connection, and the user the login page accepted. The run owns
// it; pages and services receive it by reference. Nothing of it is shared with the program that loaded the
// library.
struct SessaoWizard : TEstacao {
    std::string Usuario;
    std::string Senha;
};
