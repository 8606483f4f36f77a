#pragma once
// What a capture window (capture, Send To, production) asks of the rest of the station, and the opening work
// and tool windows the three share.
#include "capture/USessaoCaptura.h"
#include "serverlink/UVerificaUpdate.h"
#include "station/UCamposIndices.h"
#include "station/UServicosJanela.h"

#include <QFuture>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QObject;
class QWidget;
class ServicosConclusao;
struct TEstacao;
class TScanner;
class TDriverCamera;
class TFrmLotesEnviados;
class TfrmConfigBasic;
class ServicosConfig;
class ServicosLotesEnviados;
class TControladorCaptura;
class InterfaceVerificacao;

// What the capture and production windows ask of the rest of the station; tests put fake classes in place.
class ServicosJanelaCaptura : public ServicosOperador, public ServicosAtualizacao {
  public:
    // The connectivity test; a failure's text is the step that failed.
    virtual rResultado TestaConexao() = 0;
    // The definitions refresh, started on its worker thread with its progress window (IniciaAtualizacaoProcessos);
    // a failure tells why.
    virtual QFuture<rResultado> AtualizaProcessos() = 0;
    // Whether the definitions of id definitionId are the server's current ones, with the check's notice shown;
    // definitionId receives the server's id; a failure: a synchronisation is needed.
    virtual rResultado VerificaDefinicoes(int& definitionId) = 0;
    // The exit warning, told what the window's open process holds: true when the program may close.
    virtual bool ConfirmaSaida(const rProcessoAberto& aberto) = 0;
    // The welcome page, shown modally.
    virtual void MostraBoasVindas(const std::string& endereco) = 0;
    // Starts a program without waiting for it.
    virtual bool IniciaPrograma(const std::string& programa, const std::vector<std::string>& argumentos) = 0;
    // The scanner of the window.
    virtual std::unique_ptr<TScanner> CriaScanner() = 0;
    // The web camera's device.
    virtual std::unique_ptr<TDriverCamera> CriaCamera() = 0;
};

// The station's own, for the program's context estacao (which outlives them).
class ServicosCapturaEstacao : public ServicosJanelaCaptura {
  public:
    explicit ServicosCapturaEstacao(TEstacao& estacao);
    ~ServicosCapturaEstacao() override;
    bool Pergunta(const std::string& texto) override;
    bool AbreDocumento(const std::string& arquivo) override;
    ServicosConclusao* Conclusao() override;
    rResultado TestaConexao() override;
    QFuture<rResultado> AtualizaProcessos() override;
    rResultado VerificaDefinicoes(int& definitionId) override;
    bool ConfirmaSaida(const rProcessoAberto& aberto) override;
    void MostraBoasVindas(const std::string& endereco) override;
    bool IniciaPrograma(const std::string& programa, const std::vector<std::string>& argumentos) override;
    std::unique_ptr<TScanner> CriaScanner() override;
    std::unique_ptr<TDriverCamera> CriaCamera() override;
    bool VerificaAtualizacao(const std::string& versao) override;

  protected:
    TEstacao& estacao_;

  private:
    std::unique_ptr<ServicosConclusao> conclusao_;
    std::unique_ptr<InterfaceVerificacao> aviso_;
};

// The opening work the capture and production windows share: the location's welcome page or message, the
// export scheduler (unless it runs) and the help file.
void MostraBoasVindas(const TEstacao& estacao, rMsgCapture& MsgCapture, ServicosJanelaCaptura& servicos);
void IniciaAgendadorExportacao(const TEstacao& estacao, ServicosJanelaCaptura& servicos);
void AbreAjuda(const TEstacao& estacao, ServicosJanelaCaptura& servicos);

// The definitions refresh of a capture window; shows "Definições de Processos carregadas" when mostra is set.
rResultado CarregaDefinicoes(const TEstacao& estacao, ServicosJanelaCaptura& servicos, bool mostra);

// Runs the refresh of definicoes (not shown) until it succeeds. After each failure, unless encerrando (when given)
// says the window is closing, the operator is asked whether to try again; declining closes the window for good
// (SairDoSistema). True once the refresh succeeded.
bool RepeteAtualizacao(ServicosJanelaCaptura& servicos, ServicosConfig& definicoes, TPainelIndices& painel,
                       QWidget* janela, const std::function<bool()>& encerrando = {});

// The update check of a capture window, on a thread of its own that the window owns and that its end joins; a
// started updater calls aviso (when given) through the window's event loop.
std::unique_ptr<TVerificaUpdate> IniciaVerificaUpdate(const TEstacao& estacao, QObject* janela,
                                                      ServicosJanelaCaptura& servicos, std::function<void()> aviso);

// The tools and status windows of a capture window, created at their first opening and kept, shown modally.
// The tools window opens with both lists of the window without a choice and the class list disabled, once the
// update check has ended; servicos is the window's, its refresh and scanner choice; a save re-derives the page-file
// settings of the window's session.
void MostraFerramentas(TEstacao& estacao, TfrmConfigBasic*& ferramentas, TDefinicoesCaptura& definicoes,
                       TControladorCaptura& controles, TVerificaUpdate* verificacao, ServicosConfig& servicos);
// The receipts enabled and the window's definitions, controller and class list handed over; edicao offers taking
// a stored process back into the controller.
void MostraStatusProcessos(TEstacao& estacao, TFrmLotesEnviados*& status, TDefinicoesCaptura& definicoes,
                           TControladorCaptura& controles, ServicosLotesEnviados& servicos, bool edicao);

// A refresh already run: when it succeeded, shows "Definições de Processos carregadas" if mostra is set; a failure
// without a reason of its own gets the general one.
rResultado RelataDefinicoes(const TEstacao& estacao, rResultado carregadas, bool mostra);
