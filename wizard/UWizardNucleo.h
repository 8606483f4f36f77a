#pragma once
// The wizard's station: its configuration, read through the core into the run's own context.
#include "wizard/UWizardSessao.h"

// Loads the session's configuration file into its record; its database follows [DB] ConfDb. As on the original
// station the load's result is not looked at: a file without its base folder leaves the record's defaults.
void CarregaConfiguracao(SessaoWizard& sessao);
