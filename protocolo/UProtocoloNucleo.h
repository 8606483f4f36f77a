#pragma once
// The receipt issue's station: its configuration, folders, classes and saved values, read through the capture core
// with the issue's own context and database.
#include "capture/UClasses.h"
#include "foundation/UResultado.h"
#include "protocolo/USessaoProtocolo.h"

#include <string>

// Loads the session's configuration file into its record, starting from the defaults; its database follows
// [DB] ConfDb. Configuracao with the loader's reason when the file gave no base folder.
rResultado CarregaConfiguracaoProtocolo(SessaoProtocolo& sessao);
// The working folders of the session's base folder: Images/, Zip/ and Relatorios/.
void InstalaSessaoProtocolo(SessaoProtocolo& sessao);
// The session's class list: every active class whose ProcType is 'FD' or 'DC'.
rResultado CarregaClassesProtocolo(SessaoProtocolo& sessao);
// The saved index values of a process with their FormatType, restored from its package when it has none.
rResultado IndicesGravadosProtocolo(SessaoProtocolo& sessao, int ProcId, int CaptureProcId, aIndices& valores);
