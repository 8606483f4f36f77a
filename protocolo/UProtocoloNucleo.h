#pragma once
// The receipt library's one door to the station core. The core's configuration, trace, database and server
// routines read the program-wide configuration record, file name and working folders; inside the library those
// are the library's own, so an issue installs its session first, and every call into the capture core goes
// through here.
#include "capture/UClasses.h"
#include "foundation/UResultado.h"
#include "protocolo/USessaoProtocolo.h"

#include <string>

// Loads the session's configuration file into its record, starting from the defaults, never from what an
// earlier issue left. Configuracao with the loader's reason when the file gave no base folder.
rResultado CarregaConfiguracaoProtocolo(SessaoProtocolo& sessao);
// The core reads the session's record, file and folders (Images/, Zip/, Relatorios/ of its base folder) from
// here on.
void InstalaSessaoProtocolo(const SessaoProtocolo& sessao);
// The session's class list: every active class whose ProcType is 'FD' or 'DC'.
rResultado CarregaClassesProtocolo(SessaoProtocolo& sessao);
// The saved index values of a process with their FormatType, restored from its package when it has none.
rResultado IndicesGravadosProtocolo(SessaoProtocolo& sessao, int ProcId, int CaptureProcId, aIndices& valores);
// Closes the database connection the issue opened through the core, so that none stays behind the library.
void EncerraNucleoProtocolo() noexcept;
