/*
 * The main station window: it loads the station's settings and definitions when shown, lets the
 * operator choose a source and a class, fill index fields, capture or attach pages and conclude
 * the process, and it closes only once a quit has been flagged. Most work goes to controlador_
 * (process state), servicos_ (server, questions, programs, scanner), painel_ (index fields and the
 * quit flag) and free functions that take estacao_. The sincronizacao_ future tracks the
 * definitions update and holds back quitting and closing until it ends. recuperado_ keeps an
 * interrupted process until an open class that captures can take it, and several focus pointers
 * bring the focus back after the window is disabled or a list is left. Keys, focus changes, clicks
 * and dialogs being shown reach the window through eventFilter, and closeEvent accepts only when
 * painel_->SairDoSistema() is true.
 */
#include "station/Quorvane.h"

#include "capture/UClasses.h"
#include "capture/UConclusao.h"
#include "capture/UTipos.h"
#include "capture/Uvalidate.h"
#include "foundation/UArquivos.h"
#include "foundation/UDbEngine.h"
#include "foundation/UEstacao.h"
#include "foundation/UTrace.h"
#include "foundation/encrypt.h"
#include "imaging/UCamera.h"
#include "imaging/UImagem.h"
#include "imaging/UImagemView.h"
#include "imaging/UScanner.h"
#include "platform/UAbreDocumento.h"
#include "platform/UEmSegundoPlano.h"
#include "platform/UInstancias.h"
#include "platform/UProgramas.h"
#include "protocolo/GeraProtocolo.h"
#include "serverlink/UVerificaUpdate.h"
#include "serverlink/UcheckDefinition.h"
#include "serverlink/Upload_ZR.h"
#include "station/TFrmLotesEnviados.h"
#include "station/TfrmConfigBasic.h"
#include "station/TfrmMensagemCapture.h"
#include "station/TfrmSincronize.h"
#include "station/UCamposIndices.h"
#include "station/UCapturaTwain.h"
#include "station/UConfirmaSaida.h"
#include "station/UCursorEspera.h"
#include "station/UInicializacao.h"
#include "station/UInicio.h"
#include "station/UListaArquivos.h"
#include "station/ULogin.h"
#include "station/UNotificadorQt.h"
#include "station/UPaginas.h"
#include "station/UPainelProcesso.h"
#include "station/UTextoJanela.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QFocusEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The window disabled for an operation, enabled again however the operation ends.
class JanelaDesabilitada {
  public:
    // The constructor disables the window. The destructor enables it again, so every early return
    // or exception in the guarded scope re-enables it. An exception thrown while enabling is
    // swallowed, because a throwing destructor during unwinding would terminate the program.
    explicit JanelaDesabilitada(TFrmMainTrivela& janela) : janela_(janela) { janela_.HabilitaJanela(false); }
    ~JanelaDesabilitada() {
        try {
            janela_.HabilitaJanela(true);
        } catch (...) {
        }
    }
    // Copying is deleted so that exactly one guard enables the window again, exactly once.
    JanelaDesabilitada(const JanelaDesabilitada&) = delete;
    JanelaDesabilitada& operator=(const JanelaDesabilitada&) = delete;

  private:
    TFrmMainTrivela& janela_;
};

// The minimum width in pixels that CalculaTamanhoPainelDados gives the image pane.
constexpr int kAreaImagens = 280;

// A modal box waiting for the operator gets its cancel as soon as its own loop runs.
void FechaCaixa(QWidget* janela) {
    // Only visible, modal, top-level dialogs are affected; other widgets are ignored. The reject
    // is queued, so it runs inside the dialog's own exec loop and makes that loop return.
    auto* caixa = qobject_cast<QDialog*>(janela);
    if (caixa && caixa->isWindow() && caixa->isVisible() && caixa->isModal())
        QMetaObject::invokeMethod(caixa, &QDialog::reject, Qt::QueuedConnection);
}

// The pages a page file holds (a multi-page TIFF holds several); 1 when it cannot be read.
int PaginasNoArquivo(const std::string& arquivo) {
    int paginas = 0;
    // A failed count or a count of zero gives 1, so every file counts as at least one page.
    return ContaPaginas(arquivo, paginas).Ok() && paginas > 0 ? paginas : 1;
}

// The count of the station, for the pages of an unfinished process taken back.
class PaginasDosArquivos final : public ServicosPaginas {
  public:
    // The qualified name reaches the free function that this override's own name hides. It is
    // passed to AdotaInterrompido so the recovered files can be counted.
    int PaginasNoArquivo(const std::string& arquivo) override { return ::PaginasNoArquivo(arquivo); }
};

} // namespace

// The controller runs the check and, on failure, reports the field to focus through the callback.
// That field is stored in focoPendente_ so HabilitaJanela(true) can focus it later, and it is
// focused at once only when the window is already enabled.
bool TFrmMainTrivela::ValidaCamposJanela() {
    return controlador_->ValidaCampos([this](QWidget* alvo) {
        // The window is disabled while the check runs: the field takes the focus when it is enabled again.
        focoPendente_ = alvo;
        if (alvo && isEnabled())
            alvo->setFocus();
    });
}

// The steps must run in this order, and each point where the quit flag is read returns false if it
// is set. A failed connection test only shows a message; a failed or aborted definitions update
// stops the start. The definition id that gets saved is the one read before the update runs.
bool TFrmMainTrivela::FormShow() {
    setWindowTitle(Q(estacao_.Config.DisplayName));
    BarraTopo->MostraVersao(QStringLiteral("V. ") + Q(estacao_.VersaoPrograma));
    SaveCredentials(estacao_, estacao_.SessionUserName, estacao_.SessionPassword);
    IniciaAgendadorExportacao();
    BarraTopo->MostraUsuario(Q(estacao_.SessionUserName));
    Selecao->DefineRotulos(Q(estacao_.Language.LabelCliente), Q(estacao_.Language.LabelProcesso));
    const int definicao = estacao_.Config.DefinitionId;
    if (const rResultado conexao = servicos_.TestaConexao(); !conexao.Ok()) {
        PanelMensagem->Mostra(QStringLiteral("Houve um problema ao acessar o servidor\nErro: ") + Q(conexao.Mensagem));
    }
    if (!AtualizaDefinicoesNaEntrada())
        return false;
    SaveDefinitionId(definicao, estacao_.IniFileName);
    // The update checker is created at most once, and only when EnableAutoUpdate is 1. Its
    // callback shows the notice in the message panel.
    if (estacao_.Config.EnableAutoUpdate == 1 && !verificaUpdate_)
        verificaUpdate_ = IniciaVerificaUpdate(estacao_, this, servicos_, [this] { MostraAvisoAtualizacao(); });
    CarregaOrigensEClasses();
    CalculaTamanhoPainelDados();
    PageControl->setCurrentIndex(0);
    MostraBoasVindas();
    if (painel_->SairDoSistema())
        return false;
    // Both the files tab and drag-and-drop depend on AnexarArquivos being 1. The webcam tab needs
    // both WebCamInstaled and EnableFoto to be 1.
    PageControl->setTabVisible(PageControl->indexOf(TabSheetFiles), estacao_.Config.AnexarArquivos == 1);
    PageControl->setTabVisible(PageControl->indexOf(TabSheetWebCam),
                               estacao_.Config.WebCamInstaled == 1 && estacao_.Config.EnableFoto == 1);
    setAcceptDrops(estacao_.Config.AnexarArquivos == 1);
    ConectaScannerJanela();
    AtualizaProcessoAberto();
    // An interrupted process is offered only when nothing during the start has flagged a quit.
    if (!painel_->SairDoSistema())
        OfereceProcessoInterrompido();
    return !painel_->SairDoSistema();
}

bool TFrmMainTrivela::AtualizaDefinicoesNaEntrada() {
    // AtualizaNaEntrada 1 always updates. A value of 2 updates only when the decrypted Sec1
    // differs from the session user. Any other value skips the update, and the method returns
    // true.
    bool atualiza = estacao_.Config.AtualizaNaEntrada == 1 ||
                    (estacao_.Config.AtualizaNaEntrada == 2 &&
                     DecryptText(estacao_.Config.Sec1, estacao_.IniFileName) != estacao_.SessionUserName);
    if (!atualiza)
        return true;
    // The update is retried by RepeteAtualizacao, which can stop early on a quit. Success also
    // requires that no quit was flagged during the update.
    return RepeteAtualizacao(servicos_, *this, *painel_, this, [this] { return painel_->SairDoSistema(); }) &&
           !painel_->SairDoSistema();
}

rResultado TFrmMainTrivela::CarregaDefinicoes(bool mostra) {
    // The progress window leaves this window working meanwhile: one run at a time, and a close request waits
    // for its end (the definitions are replaced in one final pass that must not be cut short).
    if (!sincronizacao_.isFinished())
        return Falha(ECodigoResultado::Falha, "A atualização das Definições já está em andamento");
    // The future is stored in a member so ImageSairClick, Encerra and the next call can see that a
    // run is still in progress.
    sincronizacao_ = servicos_.AtualizaProcessos();
    // A close asked during the run is chained to it: the wait ends once the window has closed too.
    while (!sincronizacao_.isFinished())
        AguardaSemBloquear(sincronizacao_);
    // The result is read only after the future has finished. If a quit was flagged, it is returned
    // without being reported to the operator.
    const rResultado atualizacao = ResultadoAtualizacao(sincronizacao_);
    if (painel_->SairDoSistema())
        return atualizacao;
    return RelataDefinicoes(estacao_, atualizacao, mostra);
}

void TFrmMainTrivela::CarregaOrigensEClasses() {
    // CarregaSelecao reports which list it filled. For sources, the source named by the parameters
    // is applied; for classes, the controller picks the class named by the parameters; on failure
    // nothing more happens.
    switch (controlador_->CarregaSelecao(estacao_.DB, Selecao->PainelSources())) {
    case ESelecaoCarregada::Origens:
        SelecionaSourceParametros();
        break;
    case ESelecaoCarregada::Classes:
        controlador_->SelecionaClasseParametro();
        break;
    case ESelecaoCarregada::Falha:
        break;
    }
}

void TFrmMainTrivela::MostraBoasVindas() {
    ::MostraBoasVindas(estacao_, definicoes_.MsgCapture, servicos_);
}

void TFrmMainTrivela::IniciaAgendadorExportacao() {
    ::IniciaAgendadorExportacao(estacao_, servicos_);
}

void TFrmMainTrivela::AbreAjuda() {
    ::AbreAjuda(estacao_, servicos_);
}

// The painel is flagged as calculating for the duration of the method. The splitter is assumed to
// have three panes. Example: width 1000, sizes {150,300,550}, combos 200 wide gives pane 0 = 220;
// 1000-220-300=480 is at least 280, so pane 2 = 480. With width 700 instead, 700-220-300=180 is
// below 280, so pane 1 = 700-220-280 = 200 and pane 2 = 280.
void TFrmMainTrivela::CalculaTamanhoPainelDados() {
    painel_->DefineCalculandoPaineis(true);
    AjustaLarguraCombo(ComboBoxSources);
    AjustaLarguraCombo(ComboBoxProcessos);
    QList<int> tamanhos = SplitterDados->sizes();
    // The first pane grows to the widest combo plus 20 pixels; it is never shrunk here.
    for (QComboBox* combo : {ComboBoxSources, ComboBoxProcessos})
        if (combo->width() + 20 > tamanhos[0])
            tamanhos[0] = combo->width() + 20;
    // The image area keeps its 280 pixels, or what its capture bar needs to show its words whole.
    const int imagens = std::max(kAreaImagens, PageControl->minimumSizeHint().width());
    if (width() - tamanhos[0] - tamanhos[1] < imagens)
        tamanhos[1] = std::max(0, width() - tamanhos[0] - imagens);
    tamanhos[2] = std::max(imagens, width() - tamanhos[0] - tamanhos[1]);
    SplitterDados->setSizes(tamanhos);
    painel_->DefineCalculandoPaineis(false);
}

void TFrmMainTrivela::SelecionaSource() {
    if (!Selecao->MostraOrigemEscolhida())
        return;
    controlador_->TrocaSource();
}

void TFrmMainTrivela::SelecionaSourceParametros() {
    // Every source whose code equals the SourceCode parameter is selected and applied, its class
    // is opened, and the source list is locked. If several sources match, each is applied in turn
    // and the last one remains. If none matches, only the open-process state is refreshed.
    const std::string codigo = PegaParametro(definicoes_.Parametros, "SourceCode");
    for (size_t i = 0; i < definicoes_.ListaSources.size(); ++i) {
        if (definicoes_.ListaSources[i].SourceCode != codigo)
            continue;
        ComboBoxSources->setCurrentIndex(static_cast<int>(i));
        SelecionaSource();
        SelecaoAplicada(estacao_, controlador_->TrocaProcesso(true));
        ComboBoxSources->setEnabled(false);
    }
    AtualizaProcessoAberto();
}

void TFrmMainTrivela::LimpaCamposForm() {
    // Only enabled fields are touched. Line edits are emptied, and combos go back to their first
    // item, or to no item when they are empty. Other kinds of widget keep their values.
    for (const auto& [IndexId, controles] : painel_->Campos()) {
        QWidget* campo = controles.Campo();
        if (!campo || !campo->isEnabled())
            continue;
        if (auto* edit = qobject_cast<QLineEdit*>(campo))
            edit->clear();
        else if (auto* combo = qobject_cast<QComboBox*>(campo))
            combo->setCurrentIndex(combo->count() > 0 ? 0 : -1);
    }
}

void TFrmMainTrivela::DescartaProcesso() {
    // After the controller drops the process, the layout is recalculated, the capture tabs are
    // disabled and reset to the first tab, and the class list, document panel and process name are
    // cleared.
    controlador_->DescartaProcesso();
    CalculaTamanhoPainelDados();
    PageControl->setEnabled(false);
    PageControl->setCurrentIndex(0);
    ComboBoxProcessos->setCurrentIndex(-1);
    PanelDocs->hide();
    Selecao->MostraNomeProcesso(QString());
    AtualizaProcessoAberto();
}

// Returns true when the chosen item should be applied. Returns false, after showing the applied
// selection again and restoring the focus, when the choice is the same as the open one or when the
// operator refuses to discard the captured content.
bool TFrmMainTrivela::PodeTrocar(QComboBox* lista, int posicao, bool mesma) {
    // The open process's own source or class chosen again: nothing to apply, nothing to lose.
    if (mesma) {
        MostraSelecaoAplicada();
        RestauraFoco();
        return false;
    }
    if (controlador_->ConteudoAberto().TemConteudo() &&
        !PerguntaDescarte(estacao_, this,
                          "Descartar o processo em andamento? As páginas digitalizadas e os valores digitados "
                          "serão perdidos.")) {
        MostraSelecaoAplicada();
        RestauraFoco();
        return false;
    }
    // While the question was open the list may have gone back to what is applied.
    lista->setCurrentIndex(posicao);
    return true;
}

void TFrmMainTrivela::RestauraFoco() {
    // The control focused before the list was entered is preferred. When none is remembered, the
    // first index field of the open process is used.
    QWidget* alvo = focoAntesDaLista_ ? focoAntesDaLista_.data() : PrimeiroCampo(controlador_->Processo(), *painel_);
    if (alvo && alvo->isEnabled() && alvo->isVisible())
        alvo->setFocus(Qt::OtherFocusReason);
}

void TFrmMainTrivela::EscolheSource() {
    const int posicao = ComboBoxSources->currentIndex();
    // A negative or out-of-range index, such as the -1 a cleared list reports, is ignored.
    if (posicao < 0 || static_cast<size_t>(posicao) >= definicoes_.ListaSources.size())
        return;
    // The choice counts as the same only when a process is open and the chosen source is the
    // current one.
    if (!PodeTrocar(ComboBoxSources, posicao,
                    ProcessoAberto(controlador_->Processo()) &&
                        definicoes_.ListaSources[static_cast<size_t>(posicao)].SourceId == definicoes_.SourceIdAtual))
        return;
    SelecionaSource();
    // When applying the source left no process open, the document panel and process name are
    // cleared.
    if (!ProcessoAberto(controlador_->Processo())) {
        PanelDocs->hide();
        Selecao->MostraNomeProcesso(QString());
    }
    AtualizaProcessoAberto();
}

void TFrmMainTrivela::EscolheClasse() {
    const int posicao = ComboBoxProcessos->currentIndex();
    if (posicao < 0 || static_cast<size_t>(posicao) >= definicoes_.ListaClasses.size())
        return;
    // The choice counts as the same only when a process is open and the chosen class has that
    // process's ProcId.
    if (!PodeTrocar(ComboBoxProcessos, posicao,
                    ProcessoAberto(controlador_->Processo()) &&
                        definicoes_.ListaClasses[static_cast<size_t>(posicao)].ProcId ==
                            controlador_->Processo().ProcessoAtual.Classe.ProcId))
        return;
    // The true argument and the reported result follow the same path used when the class comes
    // from the parameters.
    SelecaoAplicada(estacao_, controlador_->TrocaProcesso(true));
    AtualizaProcessoAberto();
}

void TFrmMainTrivela::MostraSelecaoAplicada() {
    // The source applied is the one the class list holds the classes of; none while that list waits for a source.
    int origem = -1;
    for (size_t i = 0; Selecao->PainelProcessos()->isEnabled() && i < definicoes_.ListaSources.size(); ++i)
        if (definicoes_.ListaSources[i].SourceId == definicoes_.SourceIdAtual)
            origem = static_cast<int>(i);
    int classe = -1;
    for (size_t i = 0; ProcessoAberto(controlador_->Processo()) && i < definicoes_.ListaClasses.size(); ++i)
        if (definicoes_.ListaClasses[i].ProcId == controlador_->Processo().ProcessoAtual.Classe.ProcId)
            classe = static_cast<int>(i);
    // An index of -1 leaves a list with no current item. If ids repeat, the last matching item is
    // chosen.
    ComboBoxSources->setCurrentIndex(origem);
    ComboBoxProcessos->setCurrentIndex(classe);
}

void TFrmMainTrivela::AtualizaProcessoAberto() {
    const bool aberto = ProcessoAberto(controlador_->Processo());
    // Concluir is enabled only while a process is open. PageControl is disabled when no process is
    // open but is never enabled here. The adoption attempt that follows may have been waiting for
    // this moment.
    ButtonConcluir->setEnabled(aberto);
    if (!aberto)
        PageControl->setEnabled(false);
    AdotaProcessoInterrompido();
}

void TFrmMainTrivela::OfereceProcessoInterrompido() {
    rProcessoInterrompido achado;
    try {
        // A failed search is only traced, so the start continues without offering anything.
        achado = ::ReservaProcessoInterrompido(estacao_, estacao_.DB);
    } catch (const std::exception& e) {
        Trace(std::string("Falha ao procurar processos não concluídos: ") + e.what(), true);
        return;
    }
    if (achado.Vazio())
        return;
    rProcessoAberto conteudo;
    // The photo file only sets the photo flag; every other file adds its page count. Example: a
    // 3-page TIFF, a JPEG and the photo give 4 pages and a photo.
    for (const std::string& pagina : achado.Paginas) {
        if (pagina == achado.Foto)
            conteudo.Foto = true;
        else
            conteudo.Paginas += PaginasNoArquivo(estacao_.DirImages + pagina);
    }
    conteudo.Anexos = static_cast<int>(achado.Anexos.size());
    const std::string texto = "Foram encontrados arquivos de um processo que não foi concluído (processo " +
                              std::to_string(achado.CaptureProcId) + "): " + DescricaoConteudo(conteudo) + ".\r" +
                              "Deseja trazê-los de volta para o processo " +
                              (ProcessoAberto(controlador_->Processo()) ? "aberto" : "que será aberto") + "?\r\r" +
                              "Sim: os arquivos voltam para o processo.\rNão: os arquivos são apagados.";
    // Recovering keeps the process for adoption now, or later when a class that captures is open.
    // Discarding deletes the files. Keeping releases the reserved id, so the files are offered
    // again at the next start.
    switch (PerguntaRecuperacao(estacao_, this, texto)) {
    case ERespostaRecuperacao::Recupera:
        recuperado_ = achado;
        AdotaProcessoInterrompido();
        break;
    case ERespostaRecuperacao::Descarta:
        DescartaProcessoInterrompido(estacao_, achado);
        break;
    case ERespostaRecuperacao::Mantem:
        Trace("Arquivos do processo não concluído " + std::to_string(achado.CaptureProcId) +
                  " mantidos para o próximo início",
              true);
        LiberaCaptureProcId(estacao_, achado.CaptureProcId);
        break;
    }
}

void TFrmMainTrivela::AdotaProcessoInterrompido() {
    // The pages need the capture controls of a class that captures.
    if (!recuperado_ || !ProcessoAberto(controlador_->Processo()) ||
        controlador_->Processo().ProcessoAtual.Classe.Digitaliza != 1)
        return;
    // The pending process is copied and cleared before adoption, so it is tried only once even if
    // adoption fails.
    const rProcessoInterrompido recuperado = *recuperado_;
    recuperado_.reset();
    rResultado adotado;
    PaginasDosArquivos paginas;
    // ComUnirPDF passes the merge setting box to the callback. Adoption runs inside that callback,
    // and its result is captured by reference.
    TabSheetFiles->ComUnirPDF(
        [&](rCaixaUnirPDF* caixa) { adotado = controlador_->AdotaInterrompido(recuperado, caixa, paginas); });
    if (!adotado.Ok())
        MostraMensagem(estacao_, adotado.Mensagem);
    // The files tab and page view are reloaded even after a failure, so they show whatever was
    // adopted.
    TabSheetFiles->Recarrega();
    CarregaPaginasView();
}

void TFrmMainTrivela::RegistraArquivos() {
    controlador_->RegistraArquivos();
}

void TFrmMainTrivela::ImageSairClick() {
    // The exit is ignored while the definitions update runs. The quit flag is set before close()
    // so that closeEvent accepts instead of minimizing.
    if (!sincronizacao_.isFinished())
        return;
    if (!servicos_.ConfirmaSaida(controlador_->ConteudoAberto()))
        return;
    painel_->DefineSairDoSistema(true);
    close();
}

void TFrmMainTrivela::ImageCancelarClick() {
    try {
        DescartaProcesso();
        // With the Encerra parameter set to AoConcluir, cancelling also ends the program. The
        // parameters are cleared first. Exceptions are swallowed without any message.
        if (PegaParametro(definicoes_.Parametros, "Encerra") == "AoConcluir") {
            definicoes_.Parametros = {};
            painel_->DefineSairDoSistema(true);
            close();
        }
    } catch (const std::exception&) {
    }
}

void TFrmMainTrivela::ImageRelatoriosClick() {
    // A stored process taken back for editing would take the place of the open one.
    if (controlador_->Processo().EditandoProcesso || controlador_->ConteudoAberto().TemConteudo())
        return;
    try {
        MostraStatusProcessos(estacao_, lotesEnviados_, definicoes_, *controlador_, servicosStatus_, true);
        // After the status window closes, EditandoProcesso tells whether a stored process was
        // taken back.
        if (!controlador_->Processo().EditandoProcesso)
            return;
        // A stored process was taken back for editing: its pages and files are on the window now.
        PageControl->setEnabled(true);
        Selecao->MostraNomeProcesso(Q(controlador_->Processo().ProcessoAtual.Classe.ProcName));
        CarregaPaginasView();
        TabSheetFiles->Recarrega();
        AtualizaProcessoAberto();
    } catch (const std::exception& e) {
        Trace("Status Processos: " + std::string(e.what()), true);
        MostraMensagem(estacao_, "Erro: " + std::string(e.what()));
    }
}

void TFrmMainTrivela::ImageElearningClick() {
    AbreAjuda();
}

void TFrmMainTrivela::ImageOpcoesClick() {
    // Tools are blocked while a process is being edited or already holds content, since they may
    // reload the definitions.
    if (controlador_->Processo().EditandoProcesso || controlador_->ConteudoAberto().TemConteudo())
        return;
    MostraFerramentas(estacao_, configBasic_, definicoes_, *controlador_, verificaUpdate_.get(), *this);
    // After the tools window, a quit or a failed reload of the selection stops the method before
    // the layout is redone.
    if (painel_->SairDoSistema())
        return;
    if (controlador_->CarregaSelecao(estacao_.DB, Selecao->PainelSources()) == ESelecaoCarregada::Falha)
        return;
    CalculaTamanhoPainelDados();
    PageControl->setCurrentIndex(0);
    ConectaScannerJanela(false);
    AtualizaProcessoAberto();
}

bool TFrmMainTrivela::Pergunta(const std::string& texto) {
    return servicos_.Pergunta(texto);
}

bool TFrmMainTrivela::IniciaPrograma(const std::string& programa, const std::vector<std::string>& argumentos) {
    return servicos_.IniciaPrograma(programa, argumentos);
}

void TFrmMainTrivela::SelecionaScanner(QWidget* pai) {
    // The scanner is created lazily and kept. If creation returns nothing, no choice is shown and
    // creation is tried again on the next call.
    if (!scanner_)
        scanner_ = servicos_.CriaScanner();
    if (scanner_)
        EscolheScanner(estacao_, pai, *scanner_);
}

void TFrmMainTrivela::ButtonCorrigirClick() {
    LimpaCamposForm();
}

void TFrmMainTrivela::ButtonConcluirClick() {
    try {
        // Exceptions from the conclusion are traced and shown to the operator instead of
        // propagating to the event loop.
        Conclui();
    } catch (const std::exception& e) {
        Trace(std::string("Falha ao concluir o processo: ") + e.what(), true);
        MostraMensagem(estacao_, std::string("Falha ao concluir o processo\rErro: ") + e.what());
        HabilitaJanela(true);
    }
}

void TFrmMainTrivela::Conclui() {
    // Without a class chosen, a ProcId of zero or less, there is nothing to conclude.
    if (controlador_->Processo().ProcessoAtual.Classe.ProcId <= 0)
        return;
    // The window stays disabled through every check and the conclusion, and the guard enables it
    // again on any return.
    JanelaDesabilitada desabilitada(*this);
    // The checks run in order: fields, mandatory captures, panel widths, disk space, then the
    // conclusion itself. Each failure returns before the steps that follow it.
    if (!ValidaCamposJanela())
        return;
    if (const rResultado obrigatoria = controlador_->VerificaCapturaObrigatoria(); !obrigatoria.Ok()) {
        MostraFalha(estacao_, obrigatoria);
        return;
    }
    AjustaLarguraPaineis(*painel_, true, this, PanelIndices, PanelSelDados, ComboBoxSources, ComboBoxProcessos);
    if (!VerificaEspacoDiscoConclusao(estacao_, estacao_.Config.Diretorio))
        return;
    // The controller receives the files tab's PDF merge setting and the conclusion service.
    if (const rResultado concluido = controlador_->Conclui(TabSheetFiles->UnirPDF(), servicos_.Conclusao());
        !concluido.Ok()) {
        MostraFalha(estacao_, concluido);
        return;
    }
    MostraProximoProcesso();
    if (PegaParametro(definicoes_.Parametros, "Encerra") == "AoConcluir") {
        painel_->DefineSairDoSistema(true);
        close();
    }
}

void TFrmMainTrivela::MostraProximoProcesso() {
    // The window is enabled before the controller prepares the next process. When LimparSources is
    // 1, the source name is cleared too.
    HabilitaJanela(true);
    controlador_->MostraProximoProcesso();
    if (estacao_.Config.LimparSources == 1)
        Selecao->LimpaNomeOrigem();
    AtualizaProcessoAberto();
}

// When the session ends, the program closes at once, or after the definitions update has finished.
void TFrmMainTrivela::WMEndSession() {
    Trace("Fechamento abrupto do sistema - Encerrada Sessão pelo Usuário", true);
    Encerra();
}

void TFrmMainTrivela::WMCopyData() {
    // A later start replaces this one: the open process is not concluded, and its pages wait for the next start.
    if (const rProcessoAberto aberto = controlador_->ConteudoAberto(); aberto.TemConteudo())
        Trace("Fechamento pedido por outra execução: o processo " + std::to_string(aberto.CaptureProcId) +
                  " aberto na janela não foi concluído; " + TextoProcessoAberto(aberto),
              true);
    Encerra();
}

void TFrmMainTrivela::Encerra() {
    // With no update running, the window closes now. Otherwise a continuation is chained onto the
    // update and the method returns at once.
    if (sincronizacao_.isFinished()) {
        FechaAgora();
        return;
    }
    // The continuation closes the window only if no quit has been flagged yet, so a close already
    // done is not repeated. It passes the update result on so ResultadoAtualizacao still reads it.
    sincronizacao_ = sincronizacao_.then(this, [this](rResultado resultado) {
        if (!painel_->SairDoSistema())
            FechaAgora();
        return resultado;
    });
}

void TFrmMainTrivela::FechaAgora() {
    // The flag is set first: closeEvent then accepts, and any dialog shown afterwards is rejected
    // through the Show filter. Modal boxes already open are rejected so their loops end.
    painel_->DefineSairDoSistema(true);
    for (QWidget* janela : QApplication::topLevelWidgets())
        FechaCaixa(janela);
    close();
}

void TFrmMainTrivela::WMDropFiles(const std::vector<std::string>& arquivos) {
    if (estacao_.Config.AnexarArquivos != 1)
        return;
    // The capture tabs' state is checked before each file. When no process is open nothing is
    // attached, and once the tabs are disabled the remaining files are dropped.
    for (const std::string& arquivo : arquivos) {
        if (!PageControl->isEnabled())
            break;
        TabSheetFiles->Anexa(arquivo);
    }
}

void TFrmMainTrivela::MostraAvisoAtualizacao() {
    // Carriage returns become line feeds so the label breaks its lines.
    PanelMensagem->Mostra(Q(AvisoAtualizacao).replace(QLatin1Char('\r'), QLatin1Char('\n')));
}

void TFrmMainTrivela::closeEvent(QCloseEvent* e) {
    // Only a flagged quit saves the open process, accepts the close and emits Encerrada. Any other
    // close request only minimizes the window.
    if (painel_->SairDoSistema()) {
        controlador_->GuardaProcessoAberto();
        e->accept();
        emit Encerrada();
        return;
    }
    e->ignore();
    showMinimized();
}

void TFrmMainTrivela::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // Panel widths are adjusted after the base class has applied the new size.
    AjustaLarguraPaineis(*painel_, false, this, PanelIndices, PanelSelDados, ComboBoxSources, ComboBoxProcessos);
}

void TFrmMainTrivela::HabilitaJanela(bool habilitada) {
    // When disabling, the Concluir button is turned off explicitly. The focused control is stored
    // only if nothing is stored yet, so nested disables keep the first one.
    if (!habilitada) {
        // Disabling takes the focus from its control; remember it, once, for the end of the operation.
        if (QWidget* foco = focusWidget(); foco && !focoGuardado_)
            focoGuardado_ = foco;
        setEnabled(false);
        ButtonConcluir->setEnabled(false);
        return;
    }
    setEnabled(true);
    // Enabling recomputes the Concluir button from the open process. A field waiting from
    // validation wins the focus; otherwise the stored control gets it only if nothing has the
    // focus. Both pointers are cleared.
    AtualizaProcessoAberto();
    QWidget* alvo = focoPendente_ ? focoPendente_.data() : (focusWidget() ? nullptr : focoGuardado_.data());
    focoPendente_ = nullptr;
    focoGuardado_ = nullptr;
    if (alvo && alvo->isEnabled() && alvo->isVisible())
        alvo->setFocus(Qt::OtherFocusReason);
}

void TFrmMainTrivela::MoveFoco(bool proximo) {
    // The flag is set while the focus moves and cleared afterwards, even after an exception is
    // reported.
    movendoFoco_ = true;
    try {
        focusNextPrevChild(proximo);
    } catch (const std::exception& e) {
        Trace(std::string("Falha ao mover o foco: ") + e.what(), true);
        MostraMensagem(estacao_, std::string("Erro: ") + e.what());
    }
    movendoFoco_ = false;
}

void TFrmMainTrivela::FocoRecebido(QObject* objeto) {
    // Entering a list runs nothing: only a source or class chosen in it is applied.
    auto* controle = qobject_cast<QWidget*>(objeto);
    // Only controls of this window count. The two lists are never remembered, so RestauraFoco goes
    // back to the control used before the list.
    if (!controle || controle->window() != this)
        return;
    if (controle != ComboBoxProcessos && controle != ComboBoxSources)
        focoAntesDaLista_ = controle;
    QWidget* campos = ScrollBoxIndices->widget();
    // An index field receiving the focus is scrolled into view within the scroll box.
    if (controle && campos && campos->isAncestorOf(controle))
        ScrollBoxIndices->ensureWidgetVisible(controle);
}

bool TFrmMainTrivela::TeclaJanela(QObject* objeto, QKeyEvent* tecla) {
    // The key preview sees a key once, as the focused control of this window receives it; the deliveries to
    // the control's parents that follow are the same key.
    auto* alvo = qobject_cast<QWidget*>(objeto);
    // Returns true when the key is consumed.
    if (!alvo || alvo != QApplication::focusWidget() || alvo->window() != this)
        return false;
    const Qt::KeyboardModifiers mods = tecla->modifiers();
    // Index values are typed, never copied between fields: both keys only empty the clipboard.
    if (mods & Qt::ControlModifier && (tecla->key() == Qt::Key_C || tecla->key() == Qt::Key_V)) {
        QGuiApplication::clipboard()->clear();
        return true;
    }
    // Tab without Ctrl or Alt moves forward; Shift+Tab or Backtab moves backward. Example: Backtab
    // gives proximo false.
    if ((tecla->key() == Qt::Key_Tab || tecla->key() == Qt::Key_Backtab) &&
        !(mods & (Qt::ControlModifier | Qt::AltModifier))) {
        MoveFoco(tecla->key() == Qt::Key_Tab && !(mods & Qt::ShiftModifier));
        return true;
    }
    // Enter moves on before the control sees the key, as the key preview of the window does; the control's own
    // Enter (a list applying its item, the page number going to its page) then runs as well. The index fields'
    // Enter is the panel's own.
    const bool enter = tecla->key() == Qt::Key_Return || tecla->key() == Qt::Key_Enter;
    // Enter in the class list or in the index panel does not move the focus here.
    if (enter && alvo != ComboBoxProcessos && !ComboBoxProcessos->isAncestorOf(alvo) && !painel_->isAncestorOf(alvo))
        MoveFoco(true);
    return false;
}

bool TFrmMainTrivela::eventFilter(QObject* objeto, QEvent* evento) {
    // Only keys that TeclaJanela consumes stop here. Every other event also goes on to the base
    // filter.
    switch (evento->type()) {
    case QEvent::FocusIn:
        FocoRecebido(objeto);
        break;
    case QEvent::FocusOut: {
        // Leaving a list without choosing: it shows again what is applied, not the item it was moved to. Enter
        // moves the focus on before the list applies its item, so this waits for the choice to run.
        const Qt::FocusReason motivo = static_cast<QFocusEvent*>(evento)->reason();
        auto* lista = qobject_cast<QComboBox*>(objeto);
        if ((lista == ComboBoxProcessos || lista == ComboBoxSources) &&
            (motivo == Qt::TabFocusReason || motivo == Qt::BacktabFocusReason || motivo == Qt::MouseFocusReason))
            QTimer::singleShot(0, this, [this, lista] {
                if (QApplication::focusWidget() != lista)
                    MostraSelecaoAplicada();
            });
        break;
    }
    case QEvent::MouseButtonRelease:
        // Clicking the page number selects its text, so typing replaces it.
        if (objeto == EditPageNum)
            EditPageNum->selectAll();
        break;
    case QEvent::KeyPress:
        if (TeclaJanela(objeto, static_cast<QKeyEvent*>(evento)))
            return true;
        break;
    case QEvent::Show:
        // While a quit is in progress, any dialog being shown is rejected.
        if (painel_->SairDoSistema())
            FechaCaixa(qobject_cast<QWidget*>(objeto));
        break;
    default:
        break;
    }
    return QWidget::eventFilter(objeto, evento);
}

void TFrmMainTrivela::keyPressEvent(QKeyEvent* e) {
    // Enter as a character has done its work in the filter; nothing else takes it.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
        return;
    QWidget::keyPressEvent(e);
}

void TFrmMainTrivela::dragEnterEvent(QDragEnterEvent* e) {
    // A drag is accepted only with attaching enabled and URLs in the data.
    if (estacao_.Config.AnexarArquivos == 1 && e->mimeData()->hasUrls())
        e->acceptProposedAction();
}

void TFrmMainTrivela::dropEvent(QDropEvent* e) {
    std::vector<std::string> arquivos;
    // Only local files are passed on, each path cut to 511 characters. The drop is accepted
    // whatever WMDropFiles does with it.
    for (const QUrl& url : e->mimeData()->urls())
        if (url.isLocalFile())
            arquivos.push_back(url.toLocalFile().left(511).toStdString());
    WMDropFiles(arquivos);
    e->acceptProposedAction();
}
