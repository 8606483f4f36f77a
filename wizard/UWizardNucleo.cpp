#include "wizard/UWizardNucleo.h"

#include "foundation/UDbEngine.h"

void CarregaConfiguracao(SessaoWizard& sessao) {
    InstalaSessao(sessao);
    LoadConfig(sessao.ArquivoConfiguracao);
    sessao.Config = Config;
}

void InstalaSessao(const SessaoWizard& sessao) {
    Config = sessao.Config;
    IniFileName = sessao.ArquivoConfiguracao;
}

void EncerraNucleo() {
    try {
        FindDatabase("db").Close();
    } catch (const std::exception&) {
        // Nothing was opened.
    }
}
