#include "station/TfrmOrdalisCapProd.h"

#include "capture/UClasses.h"
#include "capture/UConclusao.h"
#include "capture/UProducao.h"
#include "capture/UTipos.h"
#include "foundation/UArquivos.h"
#include "foundation/UDbEngine.h"
#include "foundation/UEstacao.h"
#include "foundation/UTabelas.h"
#include "foundation/UTrace.h"
#include "imaging/UImagem.h"
#include "imaging/UImagemView.h"
#include "imaging/UScanner.h"
#include "serverlink/UVerificaUpdate.h"
#include "station/UCamposIndices.h"
#include "station/UCapturaTwain.h"
#include "station/UImportaDiretorio.h"
#include "station/UInicializacao.h"
#include "station/UInicio.h"
#include "station/ULogin.h"
#include "station/UPaginas.h"
#include "station/UPainelProcesso.h"
#include "station/UTextoJanela.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

// In Normal mode, hides the pan window and switches to Ajustado. In any other mode, shows the pan
// window at point (100,100) of janela, mapped to screen coordinates, and switches to Normal.
void AlternaZoom(TVisualizadorImagem* viewer, QWidget* janela) {
    if (viewer->ModoPintura() == EModoPintura::Normal) {
        viewer->OcultaJanelaPan();
        viewer->DefineModoPintura(EModoPintura::Ajustado);
        return;
    }
    viewer->MostraJanelaPan(janela->mapToGlobal(QPoint(100, 100)));
    viewer->DefineModoPintura(EModoPintura::Normal);
}

TfrmOrdalisCapProd::TfrmOrdalisCapProd(TEstacao& estacao, ServicosJanelaCaptura& servicos, QWidget* parent)
    : QWidget(parent), estacao_(estacao), servicos_(servicos) {
    DefineImagemPrograma(definicoes_, estacao_.Config);
    setWindowTitle(QStringLiteral("Captura Eletrônica de Documentos"));
    setMinimumSize(860, 560);
    Monta();
    // The lists sit above the index fields in one panel, which only ever widens (CalculaTamanhoPainelDados).
    controlador_ = std::make_unique<TControladorCaptura>(estacao_, definicoes_, *painel_);
    controlador_->DefineJanela(this, Selecao->Sources(), Selecao->Processos(), Selecao->PainelProcessos(),
                               ScrollBoxIndices);
    controlador_->DefinePaginas(nullptr, visualizador_.get(), EditPageNum);
    Conecta();
    // Installed on qApp, so every event in the application passes through eventFilter until the
    // destructor removes it.
    qApp->installEventFilter(this);
}

TfrmOrdalisCapProd::~TfrmOrdalisCapProd() {
    verificaUpdate_.reset();
    qApp->removeEventFilter(this);
}

void TfrmOrdalisCapProd::Monta() {
    auto* raiz = new QVBoxLayout(this);
    BarraTopo = Nomeia(new TBarraTopo(true, this), "BarraTopo");
    raiz->addWidget(BarraTopo);
    auto* corpo = new QHBoxLayout;
    auto* imagens = new QVBoxLayout;
    auto* botoes = new QHBoxLayout;
    ButtonCapturar = Nomeia(new QPushButton(QStringLiteral("Capturar"), this), "ButtonCapturar");
    Button1 = Nomeia(new QPushButton(QStringLiteral("Cancelar Imagens"), this), "Button1");
    botoes->addWidget(ButtonCapturar);
    botoes->addWidget(Button1);
    botoes->addStretch();
    imagens->addLayout(botoes);
    LEADImage = Nomeia(new TVisualizadorImagem(this), "LEADImage");
    visualizador_ = std::make_unique<VisualizadorImagemCaptura>(LEADImage);
    imagens->addWidget(LEADImage, 1);
    LEADImgListPaginas = Nomeia(new TFaixaMiniaturas(this, QSize(72, 96)), "LEADImgListPaginas");
    LEADImgListPaginas->setFixedHeight(130);
    imagens->addWidget(LEADImgListPaginas);
    auto* paginas = new QHBoxLayout;
    SpeedButtonAnterior = Nomeia(new QPushButton(QStringLiteral("<< Anterior"), this), "SpeedButtonAnterior");
    EditPageNum = Nomeia(new QLineEdit(this), "EditPageNum");
    EditPageNum->setAlignment(Qt::AlignCenter);
    SpeedButton1 = Nomeia(new QPushButton(QStringLiteral("Próxima >>"), this), "SpeedButton1");
    paginas->addWidget(SpeedButtonAnterior);
    paginas->addWidget(EditPageNum, 1);
    paginas->addWidget(SpeedButton1);
    imagens->addLayout(paginas);
    corpo->addLayout(imagens, 1);

    PanelDireita = Nomeia(new QFrame(this), "PanelDireita");
    PanelDireita->setMinimumWidth(260);
    auto* direita = new QVBoxLayout(PanelDireita);
    LabelTitleProcessos =
        Nomeia(Rotulo(QStringLiteral(" Identificação de Documentos"), PanelDireita), "LabelTitleProcessos");
    LabelTitleProcessos->setStyleSheet(QStringLiteral("background:#1f3a5f;color:white;padding:4px;font-weight:bold;"));
    direita->addWidget(LabelTitleProcessos);
    Selecao = Nomeia(new TSelecaoProcesso(estacao_, TSelecaoProcesso::ENomes::Nenhum, PanelDireita), "Selecao");
    direita->addWidget(Selecao);
    direita->addWidget(Rotulo(QStringLiteral("Indexação"), PanelDireita));
    ScrollBoxIndices = Nomeia(new QScrollArea(PanelDireita), "ScrollBoxIndices");
    // Not resizable: the index panel keeps its own size, and scroll bars appear when it is larger
    // than the area.
    ScrollBoxIndices->setWidgetResizable(false);
    ScrollBoxIndices->setFocusPolicy(Qt::NoFocus);
    direita->addWidget(ScrollBoxIndices, 1);
    painel_ = new TPainelIndices(ScrollBoxIndices);
    // Enter on the last index field moves the focus out of the panel, to the next control in focus
    // order.
    connect(painel_, &TPainelIndices::EnterUltimoCampo, this, [this] { focusNextChild(); });
    ButtonConcluir = Nomeia(new QPushButton(QStringLiteral("Concluir"), PanelDireita), "ButtonConcluir");
    direita->addWidget(ButtonConcluir, 0, Qt::AlignRight);
    corpo->addWidget(PanelDireita);
    raiz->addLayout(corpo, 1);

    PanelMensagem = new TPainelMensagem(this);
    raiz->addWidget(PanelMensagem);
}

void TfrmOrdalisCapProd::Conecta() {
    connect(BarraTopo, &TBarraTopo::SairClicado, this, &TfrmOrdalisCapProd::ImageSairClick);
    connect(BarraTopo, &TBarraTopo::CancelarClicado, this, &TfrmOrdalisCapProd::ImageCancelarClick);
    connect(BarraTopo, &TBarraTopo::OpcoesClicadas, this, &TfrmOrdalisCapProd::ImageOpcoesClick);
    connect(BarraTopo, &TBarraTopo::RelatoriosClicados, this, &TfrmOrdalisCapProd::ImageRelatoriosClick);
    connect(BarraTopo, &TBarraTopo::AjudaClicada, this, [this] { AbreAjuda(estacao_, servicos_); });
    connect(ButtonConcluir, &QPushButton::clicked, this, &TfrmOrdalisCapProd::ButtonConcluirClick);
    connect(ButtonCapturar, &QPushButton::clicked, this, &TfrmOrdalisCapProd::ButtonCapturarClick);
    connect(Button1, &QPushButton::clicked, this, &TfrmOrdalisCapProd::Button1Click);
    connect(SpeedButtonAnterior, &QPushButton::clicked, this, [this] {
        MostraPagina(estacao_, definicoes_, controlador_->Processo(), paginaAtual_, paginaAtual_ - 1, LEADImage,
                     EditPageNum, LEADImgListPaginas, true);
    });
    connect(SpeedButton1, &QPushButton::clicked, this, [this] {
        MostraPagina(estacao_, definicoes_, controlador_->Processo(), paginaAtual_, paginaAtual_ + 1, LEADImage,
                     EditPageNum, LEADImgListPaginas, true);
    });
    connect(EditPageNum, &QLineEdit::returnPressed, this, [this] {
        IrParaPagina(estacao_, definicoes_, controlador_->Processo(), paginaAtual_, LEADImage, EditPageNum,
                     LEADImgListPaginas);
    });
    // Each click on the image toggles the zoom through AlternaZoom.
    connect(LEADImage, &TVisualizadorImagem::Clicado, this, [this] { AlternaZoom(LEADImage, this); });
    connect(Selecao, &TSelecaoProcesso::SourceEscolhida, this, &TfrmOrdalisCapProd::SelecionaSource);
    connect(Selecao, &TSelecaoProcesso::ClasseEscolhida, this,
            [this] { SelecaoAplicada(estacao_, controlador_->TrocaProcesso(true)); });
    // Filtered here as well, so that a mouse release on the page number reaches the selectAll
    // branch of eventFilter.
    EditPageNum->installEventFilter(this);
}

bool TfrmOrdalisCapProd::FormShow() {
    // Title, then the configured caption, then a space and the short version.
    setWindowTitle(QStringLiteral("Captura Eletrônica de Documentos") + Q(estacao_.Config.Caption) + QLatin1Char(' ') +
                   Q(VersaoResumida(estacao_.VersaoPrograma)));
    BarraTopo->MostraVersao(QStringLiteral("V. ") + Q(estacao_.VersaoPrograma));
    Selecao->DefineRotulos(Q(estacao_.Language.LabelCliente), Q(estacao_.Language.LabelProcesso));
    SaveCredentials(estacao_, estacao_.SessionUserName, estacao_.SessionPassword);
    IniciaAgendadorExportacao(estacao_, servicos_);
    BarraTopo->MostraUsuario(Q(estacao_.SessionUserName));
    // Invalid processes in the local database are cancelled before definitions or images are
    // loaded.
    CancelInvalidProcesses(estacao_.DB);
    // A working copy. The update loop may change it, and it is written to the ini file only once
    // the update has not ended the start.
    int definicao = estacao_.Config.DefinitionId;
    // false means the operator gave up or the window is closing. FormShow stops here, leaving the
    // images, update check and scanner unloaded.
    if (!AtualizaDefinicoes(definicao))
        return false;
    MostraBoasVindas(estacao_, definicoes_.MsgCapture, servicos_);
    SaveDefinitionId(definicao, estacao_.IniFileName);
    // The update check is started only on the first FormShow; later calls keep the running one.
    if (!verificaUpdate_)
        verificaUpdate_ = IniciaVerificaUpdate(estacao_, this, servicos_, {});
    CarregaOrigensEClasses();
    controlador_->UsaDiretorioCaptura();
    CarregaImagensProducao();
    scanner_ = servicos_.CriaScanner();
    return true;
}

bool TfrmOrdalisCapProd::AtualizaDefinicoes(int& definicao) {
    // Being unable to reach the server does not stop the start. The error is shown and true is
    // returned, so FormShow continues with the definitions already held.
    if (const rResultado conexao = servicos_.TestaConexao(); !conexao.Ok()) {
        PanelMensagem->Mostra(QStringLiteral("Houve um problema ao acessar o servidor\nErro: ") + Q(conexao.Mensagem));
        return true;
    }
    try {
        // Repeats the check until it succeeds. Each failure asks RepeteAtualizacao, and its false
        // ends the start. After a retry the id in Config is updated before the next check.
        while (!servicos_.VerificaDefinicoes(definicao).Ok()) {
            if (!RepeteAtualizacao(servicos_, *this, *painel_, this))
                return false;
            estacao_.Config.DefinitionId = definicao;
        }
    } catch (const std::exception& e) {
        // An exception sets the exit flag before closing, so closeEvent accepts without asking the
        // operator to confirm.
        Trace(std::string("Falha na Atualização de Processos: ") + e.what(), true);
        painel_->DefineSairDoSistema(true);
        close();
        return false;
    }
    return true;
}

void TfrmOrdalisCapProd::CarregaOrigensEClasses() {
    controlador_->CarregaSelecao(estacao_.DB, Selecao->PainelSources());
    CalculaTamanhoPainelDados();
}

void TfrmOrdalisCapProd::CalculaTamanhoPainelDados() {
    // Starts from the current minimum width, so the panel only ever widens. Each list needs its
    // adjusted width plus 20 pixels.
    int largura = PanelDireita->minimumWidth();
    for (QComboBox* combo : {Selecao->Sources(), Selecao->Processos()}) {
        AjustaLarguraCombo(combo);
        largura = std::max(largura, combo->width() + 20);
    }
    PanelDireita->setMinimumWidth(largura);
}

void TfrmOrdalisCapProd::CarregaImagensProducao() {
    // Reloads the list of files with the configured extension from the capture folder. Then the
    // thumbnails are emptied, the page counter is reset and page 1 is shown.
    controlador_->CarregaArquivosDiretorio(ListaImagensProducao(estacao_.DirCaptura, estacao_.Config.Extension));
    // Removes from the last thumbnail down, so each index is still valid when it is removed.
    while (LEADImgListPaginas->Quantidade() > 0)
        LEADImgListPaginas->Remove(LEADImgListPaginas->Quantidade() - 1);
    paginaAtual_ = 0;
    LEADImage->Limpa();
    MostraPagina(estacao_, definicoes_, controlador_->Processo(), paginaAtual_, 1, LEADImage, EditPageNum,
                 LEADImgListPaginas, true);
}

void TfrmOrdalisCapProd::SelecionaSource() {
    controlador_->TrocaSource();
    CalculaTamanhoPainelDados();
}

void TfrmOrdalisCapProd::ButtonConcluirClick() {
    // Nothing to conclude without images in the folder or a chosen class (a positive ProcId).
    if (controlador_->Processo().ArquivosDiretorio.empty() || controlador_->Processo().ProcessoAtual.Classe.ProcId <= 0)
        return;
    try {
        // A return here skips the reload and the re-enable below. The window has not been disabled
        // yet, so nothing is left disabled.
        if (!controlador_->ValidaCampos() || !PaginasInteiras())
            return;
        // The window is disabled while the pages move and the process concludes. The catch
        // guarantees the reload and the re-enable below run after any exception.
        setEnabled(false);
        controlador_->LimpaVisualizacao();
        // When the disk check fails, nothing is concluded, but the images are still reloaded.
        if (VerificaEspacoDisco(estacao_, estacao_.Config.Diretorio, true))
            ConcluiPaginas();
    } catch (const std::exception& e) {
        Trace(std::string("Falha ao concluir o processo: ") + e.what(), true);
        MostraMensagem(estacao_, std::string("Falha ao concluir o processo\rErro: ") + e.what());
    }
    CarregaImagensProducao();
    setEnabled(true);
}

bool TfrmOrdalisCapProd::PaginasInteiras() {
    // Only the first paginaAtual_ files are checked, the same count that ConcluiPaginas hands to
    // MoveImagensProducao, and never past the end of the list.
    for (int k = 0; k < paginaAtual_ && static_cast<size_t>(k) < controlador_->Processo().ArquivosDiretorio.size();
         ++k) {
        const std::string nome = controlador_->Processo().ArquivosDiretorio[static_cast<size_t>(k)];
        if (VerificaImagem(estacao_.DirCaptura + nome).Ok())
            continue;
        // Stops at the first unreadable image. The operator may delete it, which reloads the
        // folder; either way false is returned and the conclusion waits for another click.
        if (servicos_.Pergunta(PerguntaImagemInvalida(nome))) {
            ApagaArquivos(estacao_.PerguntaApagar, {nome}, estacao_.DirCaptura);
            CarregaImagensProducao();
        }
        return false;
    }
    return true;
}

void TfrmOrdalisCapProd::ConcluiPaginas() {
    std::vector<rPaginaMovida> movidas;
    // If the move fails, nothing is concluded and the pages stay where the move left them.
    if (const rResultado movido = controlador_->MoveImagensProducao(paginaAtual_, movidas); !movido.Ok()) {
        MostraMensagem(estacao_, "Falha ao mover as imagens para o processo\r" + movido.Mensagem);
        return;
    }
    const rResultado concluido = controlador_->Conclui(false, servicos_.Conclusao());
    if (concluido.Ok()) {
        // After a successful conclusion, the next process is put up for capture.
        controlador_->MostraProximoProcesso();
        return;
    }
    MostraFalha(estacao_, concluido);
    // Nothing was stored: the pages go back where the device left them, to be concluded again.
    if (const rResultado devolvido = controlador_->DevolveImagensProducao(movidas); !devolvido.Ok())
        MostraMensagem(estacao_, "Falha ao devolver as imagens à pasta de captura\r" + devolvido.Mensagem);
}

void TfrmOrdalisCapProd::ButtonCapturarClick() {
    // Only a TWAIN source with a scanner opens the capture dialog, which is built once and reused.
    // In every case the view is then cleared and the folder reloaded.
    if (estacao_.Config.TipoFonte == "TWAIN" && scanner_) {
        if (!frmCapturaTwain_)
            frmCapturaTwain_ = controlador_->CriaCapturaTwain(*scanner_, this);
        frmCapturaTwain_->exec();
    }
    controlador_->LimpaVisualizacao();
    CarregaImagensProducao();
}

void TfrmOrdalisCapProd::Button1Click() {
    if (!servicos_.Pergunta("Remover todas as imagens?"))
        return;
    // Deletes every file listed for the folder; the PerguntaApagar setting is passed on with them.
    ApagaArquivos(estacao_.PerguntaApagar, controlador_->Processo().ArquivosDiretorio, estacao_.DirCaptura);
    CarregaImagensProducao();
}

void TfrmOrdalisCapProd::ImageCancelarClick() {
    controlador_->DescartaProcesso();
    CarregaImagensProducao();
    QComboBox* sources = Selecao->Sources();
    QComboBox* processos = Selecao->Processos();
    // An index of -1 clears the current choice in both lists.
    sources->setCurrentIndex(-1);
    processos->setCurrentIndex(-1);
    // The class list is emptied only when there are sources to choose from again.
    if (sources->count() > 0) {
        processos->clear();
        AjustaLarguraCombo(processos);
    }
}

void TfrmOrdalisCapProd::ImageOpcoesClick() {
    // Refused while a process is being edited. After the tools close, the sources and classes are
    // reloaded, since the tools may have changed them.
    if (controlador_->Processo().EditandoProcesso)
        return;
    MostraFerramentas(estacao_, configBasic_, definicoes_, *controlador_, verificaUpdate_.get(), *this);
    CarregaOrigensEClasses();
}

void TfrmOrdalisCapProd::ImageRelatoriosClick() {
    // Refused while a process is being edited. An exception from the status window is traced and
    // shown, and the capture window stays open.
    if (controlador_->Processo().EditandoProcesso)
        return;
    try {
        MostraStatusProcessos(estacao_, lotesEnviados_, definicoes_, *controlador_, servicosStatus_, false);
    } catch (const std::exception& e) {
        Trace("Status Processos: " + std::string(e.what()), true);
        MostraMensagem(estacao_, "Erro: " + std::string(e.what()));
    }
}

void TfrmOrdalisCapProd::ImageSairClick() {
    // Declining the confirmation leaves the window open. Accepting it sets the flag that lets
    // closeEvent accept.
    if (!servicos_.ConfirmaSaida({}))
        return;
    painel_->DefineSairDoSistema(true);
    close();
}

rResultado TfrmOrdalisCapProd::CarregaDefinicoes(bool mostra) {
    // The leading :: is needed because this member hides the free function of the same name.
    return ::CarregaDefinicoes(estacao_, servicos_, mostra);
}

bool TfrmOrdalisCapProd::Pergunta(const std::string& texto) {
    return servicos_.Pergunta(texto);
}

bool TfrmOrdalisCapProd::IniciaPrograma(const std::string& programa, const std::vector<std::string>& argumentos) {
    return servicos_.IniciaPrograma(programa, argumentos);
}

// An ending session sets the exit flag without asking, so the close below goes through.
void TfrmOrdalisCapProd::WMEndSession() {
    Trace("Fechamento abrupto do sistema - Encerrada Sessão pelo Usuário", true);
    painel_->DefineSairDoSistema(true);
    close();
}

void TfrmOrdalisCapProd::closeEvent(QCloseEvent* e) {
    // Without the flag the close is refused and turned into the exit question. A yes there closes
    // again with the flag set, which comes back here and accepts.
    if (!painel_->SairDoSistema()) {
        e->ignore();
        ImageSairClick();
        return;
    }
    e->accept();
    // Encerrada is emitted only for a close that was accepted.
    emit Encerrada();
}

bool TfrmOrdalisCapProd::eventFilter(QObject* objeto, QEvent* evento) {
    // Selecting all on release lets a typed page number replace the one shown.
    if (evento->type() == QEvent::MouseButtonRelease) {
        if (objeto == EditPageNum)
            EditPageNum->selectAll();
    }
    if (evento->type() == QEvent::KeyPress) {
        auto* tecla = static_cast<QKeyEvent*>(evento);
        auto* alvo = qobject_cast<QWidget*>(objeto);
        // An application filter also sees the event as it is passed up to parents. Checking for
        // the focus widget keeps the move to one step, and checking the window keeps dialogs
        // opened from here out of it.
        const bool enter = tecla->key() == Qt::Key_Return || tecla->key() == Qt::Key_Enter;
        // Enter moves on before the control sees the key; the control's own Enter (a list choosing its item,
        // the page number going to its page) runs as well. The index fields' Enter is the panel's own.
        if (enter && alvo && alvo == QApplication::focusWidget() && alvo->window() == this &&
            !painel_->isAncestorOf(alvo))
            focusNextChild();
    }
    // The base filter returns false, so every event still goes on to its target.
    return QWidget::eventFilter(objeto, evento);
}

void TfrmOrdalisCapProd::keyPressEvent(QKeyEvent* e) {
    // An Enter that reaches the window itself is dropped here, since the filter has already moved
    // the focus.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
        return;
    QWidget::keyPressEvent(e);
}
