#pragma once
#include "capture/UClasses.h"
#include "foundation/UEstacao.h"

#include <vector>

// What one receipt issue works on: a station context of its own, made from the configuration file it was given
// (IniFileName), with its own database connection, the user and password deciphered from the file
// (SessionUserName, SessionPassword), the receipts folder (DirRelatorios), the operator's message boxes (Caixas;
// nullptr when nobody can see them, the texts then go to the trace), and the class list. The issue owns it; the
// driver's routines receive it by reference. Nothing of it is shared with the program that loaded the library or
// with another issue running at the same time.
struct SessaoProtocolo : TEstacao {
    explicit SessaoProtocolo(Notificador* caixas) { Caixas = caixas; }

    // Every active class whose ProcType is 'FD' or 'DC', in ProcName order.
    std::vector<rClasse> Classes;
};
