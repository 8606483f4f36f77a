#pragma once
// What a capture window (capture, Send To, production) asks of the rest of the station, and the opening work
// and tool windows the three share.
#include "capture/USessaoCaptura.h"
#include "station/UCamposIndices.h"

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
class TVerificaUpdate;
class TFrmLotesEnviados;
class TfrmConfigBasic;
struct rControlesCaptura;

// What the capture window asks of the rest of the station; tests put fakes in place.
struct ServicosJanelaCaptura {
    // The connectivity test; passo receives the step that failed.
    std::function<bool(std::string& passo)> TestaConexao;
    // The definitions refresh; mensagem receives the reason of a failure.
    std::function<bool(std::string& mensagem)> AtualizaProcessos;
    // Whether the definitions of id definitionId are the server's current ones, with the check's notice shown;
    // definitionId receives the server's id. Empty: no check, they count as current.
    std::function<bool(int& definitionId, std::string& mensagem)> VerificaDefinicoes;
    // A warning with Yes and No; true for Yes.
    std::function<bool(const std::string& texto)> Pergunta;
    // The exit warning, told what the window's open process holds: true when the program may close.
    std::function<bool(const rProcessoAberto& aberto)> ConfirmaSaida;
    // The welcome page, shown modally.
    std::function<void(const std::string& endereco)> MostraBoasVindas;
    // Starts a program without waiting for it.
    std::function<bool(const std::string& programa, const std::vector<std::string>& argumentos)> IniciaPrograma;
    // Opens a document with the desktop's application for it.
    std::function<bool(const std::string& arquivo)> AbreDocumento;
    // Attaches a file to the open process; empty: the window's own "Arquivos" tab does it.
    std::function<void(const std::string& arquivo)> AnexaArquivo;
    // The scanner of the window.
    std::function<std::unique_ptr<TScanner>()> CriaScanner;
    // The web camera's device.
    std::function<std::unique_ptr<TDriverCamera>()> CriaCamera;
    // The update check, run on its own thread: true when the updater was started.
    std::function<bool(const std::string& versao)> VerificaAtualizacao;
    // What a conclusion asks outside the core (the customer's confirmation); none: the step is skipped.
    std::shared_ptr<ServicosConclusao> Conclusao;
};
// The station's own services, for the program's context estacao (which outlives them).
ServicosJanelaCaptura ServicosPadraoCaptura(TEstacao& estacao);

// The opening work the capture and production windows share: the location's welcome page or message, the
// export scheduler (unless it runs) and the help file.
void MostraBoasVindas(const TEstacao& estacao, rMsgCapture& MsgCapture, const ServicosJanelaCaptura& servicos);
void IniciaAgendadorExportacao(const TEstacao& estacao, const ServicosJanelaCaptura& servicos);
void AbreAjuda(const TEstacao& estacao, const ServicosJanelaCaptura& servicos);

// The definitions refresh of a capture window; shows "Definições de Processos carregadas" when mostra is set.
bool CarregaDefinicoes(const TEstacao& estacao, const ServicosJanelaCaptura& servicos, std::string& mensagem,
                       bool mostra);

// Runs atualiza until it succeeds. After each failure, unless encerrando (when given) says the window is closing,
// the operator is asked whether to try again; declining closes the window for good (SairDoSistema). True once
// the refresh succeeded.
bool RepeteAtualizacao(const ServicosJanelaCaptura& servicos, TPainelIndices& painel, QWidget* janela,
                       const std::function<bool(std::string& mensagem)>& atualiza,
                       const std::function<bool()>& encerrando = {});

// The update check of a capture window, on a thread of its own that the window owns and that its end joins; a
// started updater calls aviso (when given) through the window's event loop.
std::unique_ptr<TVerificaUpdate> IniciaVerificaUpdate(const TEstacao& estacao, QObject* janela,
                                                      const ServicosJanelaCaptura& servicos,
                                                      std::function<void()> aviso);

// The tools and status windows of a capture window, created at their first opening and kept, shown modally.
// The tools window opens with both lists of the window without a choice and the class list disabled, once the
// update check has ended; carregaDefinicoes is the window's refresh; a save re-derives the page-file settings of
// the window's session.
void MostraFerramentas(TEstacao& estacao, TfrmConfigBasic*& ferramentas, TSessaoCaptura& sessao,
                       const rControlesCaptura& controles, TVerificaUpdate* verificacao,
                       const ServicosJanelaCaptura& servicos,
                       std::function<bool(std::string& mensagem, bool mostra)> carregaDefinicoes,
                       std::function<void(QWidget* pai)> selecionaScanner);
// The receipts enabled and the window's session, index panel and class list handed over; edicao offers taking a
// stored process back into that session.
void MostraStatusProcessos(TEstacao& estacao, TFrmLotesEnviados*& status, TSessaoCaptura& sessao,
                           TPainelIndices& painel, const rControlesCaptura& controles,
                           const ServicosJanelaCaptura& servicos, bool edicao);

// A refresh already run: true when carregadas (shows "Definições de Processos carregadas" when mostra is set);
// otherwise a failure without a reason of its own gets the general one.
bool RelataDefinicoes(const TEstacao& estacao, bool carregadas, std::string& mensagem, bool mostra);
