/*
 * Loads a wizard session's configuration file and points its database at it.
 */
#include "wizard/UWizardNucleo.h"

#include "foundation/UDbEngine.h"
#include "foundation/UTextos.h"

void CarregaConfiguracao(SessaoWizard& sessao) {
    LoadConfig(sessao.IniFileName, sessao);
    sessao.DB.SetParams(SplitCommaText(sessao.Config.ConfDb));
}
