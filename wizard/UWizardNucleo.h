#pragma once
// The wizard's one door to the station core. The core's configuration, trace, database and server routines
// read the program-wide configuration record and file name; inside the library those are the library's own,
// so every call into the core goes through here, with the session's record and file installed first.
#include "wizard/UWizardSessao.h"

// Loads the session's configuration file into its record. As on the original station the load's result is not
// looked at: a file without its base folder leaves the record's defaults.
void CarregaConfiguracao(SessaoWizard& sessao);
// The core reads the session's record and file from here on.
void InstalaSessao(const SessaoWizard& sessao);
// Closes the database connection the run opened through the core, so that none stays behind the library.
void EncerraNucleo();
