/*
 * Runs the setup wizard as a series of passes over a fixed page order, with a set of marks that
 * says which pages the next pass shows. A pass walks the first five pages and then the
 * synchronisation. When the server gave no capture type, it goes on to the capture type and
 * Lexmark pages. A Back or a failed final save ends the pass with new marks, and ExecutaSequencia
 * starts another until a pass returns true or false. In the Qt run each page is created once and
 * kept, so a page shown again keeps what the operator entered.
 */
#include "wizard/UWizard.h"

#include "foundation/UTrace.h"
#include "wizard/TfrmWizardBase.h"
#include "wizard/TfrmWizardLexmark.h"
#include "wizard/TfrmWizardLocation.h"
#include "wizard/TfrmWizardLogin.h"
#include "wizard/TfrmWizardSincronize.h"
#include "wizard/TfrmWizardStation.h"
#include "wizard/TfrmWizardWebCam.h"
#include "wizard/TfrmwizardSelInstancia.h"
#include "wizard/Tfrmwizardtipocaptura.h"
#include "wizard/UWizardNucleo.h"

#include <QApplication>
#include <QPushButton>

#include <map>
#include <memory>
#include <optional>

namespace {

// Which pages a pass shows.
struct Marcas {
    // A mark is cleared when its page is passed, so a new pass skips what is done.
    // ExecutaSequencia sets WebCam from EnableFoto.
    bool Instancia = true;
    bool Login = true;
    bool Localizacao = true;
    bool Estacao = true;
    bool WebCam = false;
    bool Sincronia = true;
    bool TipoCaptura = true;
    bool Lexmark = true;
};

// Cancelling after the registration writes the id back to 0, so that the next start runs the wizard again.
bool Cancela(SessaoWizard& sessao, ServicosWizard& servicos) {
    // The result is always false; a failed save is only traced.
    sessao.Config.StationId = 0;
    if (!servicos.SaveWizardConfig())
        Trace("Falha ao gravar o cancelamento da Configuração Inicial em " + sessao.IniFileName, true);
    return false;
}

// The settings of the last page; a file that cannot be written keeps the operator on that page, since the
// wizard's true promises a configured station.
bool GravaFinal(ServicosWizard& servicos, bool& marcaPagina) {
    if (servicos.SaveWizardConfig())
        return true;
    servicos.Mensagem("Não foi possível gravar os dados da Estação, entre em contato com o suporte técnico");
    marcaPagina = true;
    return false;
}

// One pass; a value ends the wizard with it, none starts a new pass.
std::optional<bool> Passada(Marcas& m, SessaoWizard& sessao, ServicosWizard& servicos, PaginasWizard& paginas) {
    struct Passo {
        PaginaWizard pagina;
        bool* marca;
        // limpaNoOk says whether Ok clears the page's mark. voltaPara is the mark a Back sets, and
        // it is null where Back has nowhere to go.
        bool limpaNoOk;
        bool* voltaPara;
    };
    // The station page keeps its mark on Ok: it comes again only in a pass that a Back started.
    const Passo inicio[] = {
        {PaginaWizard::Instancia, &m.Instancia, true, nullptr},
        {PaginaWizard::Login, &m.Login, true, &m.Instancia},
        {PaginaWizard::Localizacao, &m.Localizacao, true, &m.Login},
        {PaginaWizard::Estacao, &m.Estacao, false, &m.Localizacao},
        {PaginaWizard::WebCam, &m.WebCam, true, &m.Estacao},
    };
    for (const Passo& passo : inicio) {
        if (!*passo.marca)
            continue;
        const int resultado = paginas.Mostra(passo.pagina);
        // A Back sets the previous page's mark and ends the pass. This page has not cleared its
        // own mark yet, so the new pass shows the previous page and then this one again.
        if (resultado == PaginaVoltar && passo.voltaPara) {
            *passo.voltaPara = true;
            return std::nullopt;
        }
        if (resultado != PaginaOk)
            return false;
        *passo.marca = !passo.limpaNoOk;
    }
    if (m.Sincronia) {
        if (paginas.Mostra(PaginaWizard::Sincronia) != PaginaOk)
            return false;
        // A capture type from the server finishes the wizard here.
        if (!sessao.Config.TipoFonte.empty())
            return true;
        // The synchronisation is not repeated; later passes start at the capture type page.
        m.Sincronia = false;
        m.TipoCaptura = true;
    }
    if (m.TipoCaptura) {
        if (paginas.Mostra(PaginaWizard::TipoCaptura) != PaginaOk)
            return Cancela(sessao, servicos);
        m.TipoCaptura = false;
        if (sessao.Config.TipoFonte != "LEXMARK") {
            // A failed save sets TipoCaptura again, and the new pass opens at that page.
            if (GravaFinal(servicos, m.TipoCaptura))
                return true;
            m.Estacao = false;
            return std::nullopt;
        }
        m.Lexmark = true;
    }
    if (m.Lexmark) {
        const int resultado = paginas.Mostra(PaginaWizard::Lexmark);
        // Back returns to the capture type page in a new pass. A failed save keeps the Lexmark
        // mark, so the next pass shows only the Lexmark page.
        if (resultado == PaginaVoltar) {
            m.TipoCaptura = true;
        } else if (resultado != PaginaOk) {
            return Cancela(sessao, servicos);
        } else if (GravaFinal(servicos, m.Lexmark)) {
            return true;
        }
    }
    // Every pass that reaches this point clears the station page's kept mark.
    m.Estacao = false;
    return std::nullopt;
}

// The Qt pages of one run, each created when first shown and kept until the run ends.
class PaginasWizardQt : public PaginasWizard {
  public:
    PaginasWizardQt(SessaoWizard& sessao, ServicosWizard& servicos, bool localizacaoCliente)
        : sessao_(sessao), servicos_(servicos), localizacaoCliente_(localizacaoCliente) {}

    // exec() returns the code the page passed to done(), which Passada compares with PaginaOk and
    // PaginaVoltar.
    int Mostra(PaginaWizard pagina) override { return Pagina(pagina).exec(); }

  private:
    TfrmWizardBase& Pagina(PaginaWizard pagina) {
        // operator[] adds an empty entry on first use, and Cria then fills it.
        std::unique_ptr<TfrmWizardBase>& criada = paginas_[pagina];
        if (!criada)
            criada = Cria(pagina);
        return *criada;
    }

    std::unique_ptr<TfrmWizardBase> Cria(PaginaWizard pagina) {
        switch (pagina) {
        case PaginaWizard::Instancia: {
            auto instancia = std::make_unique<TfrmwizardSelInstancia>(sessao_, servicos_);
            // It is the first page, so it has no Back.
            instancia->EscondeVoltar();
            return instancia;
        }
        case PaginaWizard::Login:
            return std::make_unique<TfrmWizardLogin>(sessao_, servicos_);
        case PaginaWizard::Localizacao:
            if (localizacaoCliente_)
                return std::make_unique<TfrmWizardLocation_LUMISA>(sessao_, servicos_);
            return std::make_unique<TfrmWizardLocation>(sessao_, servicos_);
        case PaginaWizard::Estacao:
            return std::make_unique<TfrmWizardStation>(sessao_, servicos_);
        case PaginaWizard::WebCam:
            return std::make_unique<TfrmWizardWebCam>(sessao_, servicos_);
        case PaginaWizard::Sincronia:
            return std::make_unique<TfrmWizardSincronize>(sessao_, servicos_);
        case PaginaWizard::TipoCaptura:
            return std::make_unique<Tfrmwizardtipocaptura>(sessao_, servicos_);
        case PaginaWizard::Lexmark:
            // Lexmark falls through to the return below, which also covers any value outside the
            // cases.
            break;
        }
        return std::make_unique<TfrmWizardLexmark>(sessao_, servicos_);
    }

    SessaoWizard& sessao_;
    ServicosWizard& servicos_;
    bool localizacaoCliente_;
    std::map<PaginaWizard, std::unique_ptr<TfrmWizardBase>> paginas_;
};

} // namespace

bool ExecutaSequencia(SessaoWizard& sessao, ServicosWizard& servicos, PaginasWizard& paginas) {
    Marcas marcas;
    // Only an EnableFoto of exactly 1 shows the web camera page.
    marcas.WebCam = sessao.Config.EnableFoto == 1;
    for (;;) {
        // A pass with no value starts the next one with the marks it left.
        if (const std::optional<bool> fim = Passada(marcas, sessao, servicos, paginas))
            return *fim;
    }
}

bool RunSetupWizard(const std::string& arquivoConfiguracao, bool localizacaoCliente) {
    SessaoWizard sessao;
    sessao.IniFileName = arquivoConfiguracao;
    // The run's lines go to its own station's trace.
    const TraceDaThread trace(sessao.Config);
    CarregaConfiguracao(sessao);
    // Without a QApplication no page can be shown, so the wizard traces why and ends with false.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        Trace("Configuração Inicial sem aplicação gráfica: o assistente não pode ser mostrado", true);
        return false;
    }
    // Declared before the pages, which hold references to it and to sessao.
    ServicosWizardEstacao servicos(sessao);
    bool resultado = false;
    {
        // The pages, with the instance page's list, go before the run ends.
        PaginasWizardQt paginas(sessao, servicos, localizacaoCliente);
        resultado = ExecutaSequencia(sessao, servicos, paginas);
    }
    return resultado;
}
