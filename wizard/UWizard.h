#pragma once
// The page sequencer of the set-up wizard: which page comes next after each page's Ok, Back or Cancel, and
// the settings written when the wizard ends.
#include "wizard/UWizardPaginas.h"
#include "wizard/UWizardServicos.h"
#include "wizard/UWizardSessao.h"

#include <string>

enum class PaginaWizard { Instancia, Login, Localizacao, Estacao, WebCam, Sincronia, TipoCaptura, Lexmark };

// Shows a page modally and gives its result (ResultadoPagina).
class PaginasWizard {
  public:
    virtual ~PaginasWizard() = default;
    virtual int Mostra(PaginaWizard pagina) = 0;
};

// The passes over the pages until one ends the wizard: true when the station is registered and configured.
bool ExecutaSequencia(SessaoWizard& sessao, ServicosWizard& servicos, PaginasWizard& paginas);

// One run of the wizard over the configuration file: its pages as Qt dialogs of the program's application
// object, the customer location page when localizacaoCliente is set. False without a widget application.
bool RunSetupWizard(const std::string& arquivoConfiguracao, bool localizacaoCliente);
