#pragma once
#include "capture/UClasses.h"
#include "foundation/UConfig.h"
#include "foundation/UNotificador.h"

#include <string>
#include <vector>

// What one receipt issue works on: the configuration file it was given, the library's own configuration record
// loaded from it, the user and password deciphered from it, the receipts folder and the class list. The issue
// owns it; the driver's routines receive it by reference. Nothing of it is shared with the program that loaded
// the library.
struct SessaoProtocolo {
    explicit SessaoProtocolo(Notificador* caixas) : Caixas(caixas) {}

    std::string ArquivoConfiguracao;
    rFonteCaptura Config;
    std::string Usuario;
    std::string Senha;
    // Config.Diretorio + "Relatorios/".
    std::string DirRelatorios;
    // Every active class whose ProcType is 'FD' or 'DC', in ProcName order.
    std::vector<rClasse> Classes;
    // The operator's message boxes; nullptr when nobody can see them (the texts then go to the trace).
    Notificador* Caixas;
};
