/*
 * Implements the station's side of the capture windows' services and the routines the capture and
 * production windows share. ServicosCapturaEstacao keeps a reference to the program's context and
 * forwards each service to the matching station-wide function bound to that context. It owns the
 * conclusion confirmation and the notice used by the definitions check, and hands out only raw
 * pointers to them. The free functions cover the opening work, the definitions refresh with its
 * retry loop, the update check's thread, and the tools and status windows. Those windows are
 * created at their first opening and kept through a pointer the caller holds.
 */
#include "station/UServicosCaptura.h"

#include "foundation/UDbEngine.h"
#include "foundation/UEstacao.h"
#include "foundation/UTrace.h"
#include "imaging/UCamera.h"
#include "imaging/UScanner.h"
#include "platform/UAbreDocumento.h"
#include "platform/UInstancias.h"
#include "platform/UProgramas.h"
#include "protocolo/GeraProtocolo.h"
#include "serverlink/UFarovia.h"
#include "serverlink/UPaginaBoasVindas.h"
#include "serverlink/UVerificaUpdate.h"
#include "serverlink/UcheckDefinition.h"
#include "serverlink/Upload_ZR.h"
#include "station/TFrmLotesEnviados.h"
#include "station/TfrmCheckDefinition.h"
#include "station/TfrmConfigBasic.h"
#include "station/TfrmMensagemCapture.h"
#include "station/TfrmSincronize.h"
#include "station/UCapturaTwain.h"
#include "station/UConfirmaSaida.h"
#include "station/UCursorEspera.h"
#include "station/UFotoWebCam.h"
#include "station/UInicializacao.h"
#include "station/UInicio.h"
#include "station/UNotificadorQt.h"
#include "station/UPainelProcesso.h"

#include <QComboBox>
#include <QWidget>

#include <sys/stat.h>

namespace {

// True only for a regular file: a directory or other entry at that path counts as absent, so the
// callers trace it instead of opening it.
bool ExisteArquivo(const std::string& caminho) {
    struct stat st {};
    return stat(caminho.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string SubstituiTodos(std::string texto, const std::string& de, const std::string& para) {
    // The search resumes after the inserted text, so a replacement that contains de is not scanned
    // again; "a\b\c" with "\" to "/" becomes "a/b/c" in two replacements.
    for (size_t pos = texto.find(de); pos != std::string::npos; pos = texto.find(de, pos + para.size()))
        texto.replace(pos, de.size(), para);
    return texto;
}

} // namespace

// carregadas is taken by value so a failure can be given a message without touching the caller's
// copy; a success is returned unchanged.
rResultado RelataDefinicoes(const TEstacao& estacao, rResultado carregadas, bool mostra) {
    if (carregadas.Ok()) {
        if (mostra)
            MostraMensagem(estacao, "Definições de Processos carregadas");
        return carregadas;
    }
    if (carregadas.Mensagem.empty())
        carregadas.Mensagem = "Houve uma falha ao atualizar as Definições";
    return carregadas;
}
// Both helpers are created once per services object and live as long as it does; the bound station
// context must outlive them.
ServicosCapturaEstacao::ServicosCapturaEstacao(TEstacao& estacao)
    : estacao_(estacao), conclusao_(std::make_unique<ConfirmacaoFarovia>(estacao)),
      aviso_(std::make_unique<InterfaceVerificacaoQt>()) {}

ServicosCapturaEstacao::~ServicosCapturaEstacao() = default;

bool ServicosCapturaEstacao::Pergunta(const std::string& texto) {
    return PerguntaSimNao(estacao_, texto);
}

bool ServicosCapturaEstacao::AbreDocumento(const std::string& arquivo) {
    return ::AbreDocumento(arquivo);
}

ServicosConclusao* ServicosCapturaEstacao::Conclusao() {
    // A non-owning pointer, valid only while this services object exists.
    return conclusao_.get();
}

rResultado ServicosCapturaEstacao::TestaConexao() {
    return ::TestaConexao(estacao_.Config);
}

QFuture<rResultado> ServicosCapturaEstacao::AtualizaProcessos() {
    return IniciaAtualizacaoProcessos(estacao_);
}

rResultado ServicosCapturaEstacao::VerificaDefinicoes(int& definitionId) {
    return ::VerificaDefinicoes(estacao_, definitionId, aviso_.get(), true);
}

bool ServicosCapturaEstacao::ConfirmaSaida(const rProcessoAberto& aberto) {
    ExibicaoModalAvisoSaida modal;
    return ::ConfirmaSaida(estacao_.Config, estacao_.DB, aberto, modal);
}

void ServicosCapturaEstacao::MostraBoasVindas(const std::string& endereco) {
    // Both objects live on the stack for the whole modal run, so the page-request and page-loaded
    // connections last exactly as long as exec() does.
    TfrmMensagemCapture boasVindas;
    TCargaBoasVindas carga(estacao_.Config);
    QObject::connect(&boasVindas, &TfrmMensagemCapture::PaginaPedida, &carga, &TCargaBoasVindas::Carrega);
    QObject::connect(&carga, &TCargaBoasVindas::PaginaCarregada, &boasVindas, &TfrmMensagemCapture::MostraPagina);
    // The first address is requested before exec() starts the dialog's event loop.
    boasVindas.Navigate(endereco);
    boasVindas.exec();
}

bool ServicosCapturaEstacao::IniciaPrograma(const std::string& programa, const std::vector<std::string>& argumentos) {
    return ::IniciaPrograma(programa, argumentos);
}

std::unique_ptr<TScanner> ServicosCapturaEstacao::CriaScanner() {
    return ::CriaScanner(estacao_);
}

std::unique_ptr<TDriverCamera> ServicosCapturaEstacao::CriaCamera() {
    return CriaDriverV4l2();
}

bool ServicosCapturaEstacao::VerificaAtualizacao(const std::string& versao) {
    return ::VerificaAtualizacao(estacao_, versao);
}

void MostraBoasVindas(const TEstacao& estacao, rMsgCapture& MsgCapture, ServicosJanelaCaptura& servicos) {
    // The location's own message and address come first; the configured welcome address is used
    // only when the location gave none.
    PegaMensagemLocalidade(estacao.Config, MsgCapture);
    if (MsgCapture.URL.empty() && !estacao.Config.UrlWellcomeMessage.empty()) {
        // For example "%DirExe%\bv.html" becomes PastaPrograma() followed by "/bv.html": the
        // folder is substituted first, then every backslash is turned into a slash.
        std::string url = SubstituiTodos(estacao.Config.UrlWellcomeMessage, "%DirExe%", PastaPrograma());
        MsgCapture.URL = SubstituiTodos(url, "\\", "/");
    }
    if (!MsgCapture.URL.empty())
        servicos.MostraBoasVindas(MsgCapture.URL);
    if (!MsgCapture.Mensagem.empty())
        MostraMensagem(estacao, MsgCapture.Mensagem);
}

void IniciaAgendadorExportacao(const TEstacao& estacao, ServicosJanelaCaptura& servicos) {
    // A marker by that name means the scheduler is already running, so a second one is not
    // started.
    if (MarcadorExiste("Exportação de Captura"))
        return;
    const std::string programa = estacao.Config.Diretorio + "executaveis/StartMuldrane";
    if (!ExisteArquivo(programa)) {
        // A missing scheduler is traced with the forced flag and the opening goes on without it.
        Trace("StartMuldrane não encontrado:" + programa, true);
        return;
    }
    Trace("Iniciando: " + programa);
    // The station's INI file is the scheduler's only argument, and its start is not awaited.
    servicos.IniciaPrograma(programa, {estacao.IniFileName});
}

void AbreAjuda(const TEstacao& estacao, ServicosJanelaCaptura& servicos) {
    const std::string ajuda = estacao.Config.Diretorio + "executaveis/help.pdf";
    if (!ExisteArquivo(ajuda)) {
        Trace("Help não encontrado:" + ajuda, true);
        return;
    }
    servicos.AbreDocumento(ajuda);
}

rResultado CarregaDefinicoes(const TEstacao& estacao, ServicosJanelaCaptura& servicos, bool mostra) {
    return RelataDefinicoes(estacao, ResultadoAtualizacao(servicos.AtualizaProcessos()), mostra);
}

bool RepeteAtualizacao(ServicosJanelaCaptura& servicos, ServicosConfig& definicoes, TPainelIndices& painel,
                       QWidget* janela, const std::function<bool()>& encerrando) {
    // Each pass runs the refresh again, so a "yes" from the operator retries immediately and the
    // loop ends at the first success.
    for (rResultado atualizacao = definicoes.CarregaDefinicoes(false); !atualizacao.Ok();
         atualizacao = definicoes.CarregaDefinicoes(false)) {
        // Checked before the question so a closing window is not held open by a dialog.
        if (encerrando && encerrando())
            return false;
        if (!servicos.Pergunta("Houve uma falha ao atualizar as definições de Processos \r" + atualizacao.Mensagem +
                               "\rDeseja tentar novamente?")) {
            // The exit flag is set on the panel before close() is called, so the window closes for
            // good rather than waiting for another refresh.
            painel.DefineSairDoSistema(true);
            janela->close();
            return false;
        }
    }
    return true;
}

std::unique_ptr<TVerificaUpdate> IniciaVerificaUpdate(const TEstacao& estacao, QObject* janela,
                                                      ServicosJanelaCaptura& servicos, std::function<void()> aviso) {
    auto verificacao = std::make_unique<TVerificaUpdate>(estacao, estacao.VersaoPrograma, servicos);
    if (aviso)
        QObject::connect(verificacao.get(), &TVerificaUpdate::AtualizacaoIniciada, janela, std::move(aviso),
                         Qt::QueuedConnection);
    verificacao->start();
    return verificacao;
}

void MostraFerramentas(TEstacao& estacao, TfrmConfigBasic*& ferramentas, TDefinicoesCaptura& definicoes,
                       TControladorCaptura& controles, TVerificaUpdate* verificacao, ServicosConfig& servicos) {
    // The update check reads the settings on its thread: they change only after it ended (it takes at most the
    // station's time-outs, usually a moment).
    if (verificacao && verificacao->isRunning()) {
        CursorEspera cursor;
        verificacao->wait();
    }
    // Both lists lose their choice before the tools window opens.
    controles.DesfazSelecao();
    if (!ferramentas)
        ferramentas = new TfrmConfigBasic(estacao, definicoes, servicos, controles.Janela());
    ferramentas->exec();
}

void MostraStatusProcessos(TEstacao& estacao, TFrmLotesEnviados*& status, TDefinicoesCaptura& definicoes,
                           TControladorCaptura& controles, ServicosLotesEnviados& servicos, bool edicao) {
    if (!status)
        status = new TFrmLotesEnviados(estacao, definicoes, controles, servicos, controles.Janela());
    // Turned on at every opening, before the window is shown.
    definicoes.ProtocoloHabilitado = true;
    // The opener is set again at each opening so a stored process taken back lands on the capture
    // window's "Top" panel with its class list.
    status->DefineAbridor(controles.Janela(), controles.ListaProcessos(), "Top");
    status->PermiteEdicao = edicao;
    status->exec();
}
