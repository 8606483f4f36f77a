/*
 * The Send To window's code: it builds the layout, hands the source and class lists and the index
 * panel to a TControladorCaptura that holds the open process, and reacts to the buttons. Salvar
 * attaches each of the process's own files to the controller's attachment session and concludes;
 * on success it deletes the source files, then either closes or moves the first queued file in as
 * the next process, which Cancelar does too without storing. Files from later starts reach the
 * queue through the instance marker. An application-wide event filter reworks Ctrl+C, Ctrl+V and
 * Enter for this window's controls.
 */
#include "station/TfrmAnexarArquivoOrdalis.h"

#include "capture/UClasses.h"
#include "capture/UConclusao.h"
#include "capture/UTipos.h"
#include "foundation/UDbEngine.h"
#include "foundation/UEstacao.h"
#include "foundation/UTrace.h"
#include "platform/UAbreDocumento.h"
#include "platform/UInstancias.h"
#include "serverlink/UFarovia.h"
#include "station/TfrmArquivos.h"
#include "station/UCamposIndices.h"
#include "station/UInicio.h"
#include "station/UListaArquivos.h"
#include "station/UNotificadorQt.h"
#include "station/UPainelProcesso.h"
#include "station/UTextoJanela.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// A character format of the given colour and weight, used for each coloured line of the message
// memo.
QTextCharFormat Formato(const QColor& cor, bool negrito) {
    QTextCharFormat formato;
    formato.setForeground(cor);
    formato.setFontWeight(negrito ? QFont::Bold : QFont::Normal);
    return formato;
}

const QColor Azul(Qt::blue);
// A darker green than Qt::green, which has full-intensity green.
const QColor Verde(0x00, 0x80, 0x00);
const QColor Vermelho(Qt::red);

} // namespace

TfrmAnexarArquivoOrdalis::TfrmAnexarArquivoOrdalis(TEstacao& estacao, std::vector<rArquivoEnvio> arquivos,
                                                   std::vector<rArquivoEnvio> fila, ServicosOperador& servicos,
                                                   QWidget* parent)
    : QWidget(parent), estacao_(estacao), servicos_(servicos), arquivos_(std::move(arquivos)), fila_(std::move(fila)) {
    // definicoes_ must be ready before Monta, which hands them to the controller it creates.
    DefineImagemPrograma(definicoes_, estacao_.Config);
    setWindowTitle(Q(TituloJanelaEnvio));
    setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    Monta();
    // The size is fixed before centring, so rect() gives the final 560x640 and the window lands
    // centred on the available area.
    setFixedSize(560, 640);
    if (QScreen* tela = QGuiApplication::primaryScreen())
        move(tela->availableGeometry().center() - rect().center());
    // Installed on the application, so every event of every window passes through eventFilter
    // first; the destructor takes it off.
    qApp->installEventFilter(this);
}

TfrmAnexarArquivoOrdalis::~TfrmAnexarArquivoOrdalis() {
    // Without this the application would keep calling eventFilter on a destroyed window.
    qApp->removeEventFilter(this);
}

void TfrmAnexarArquivoOrdalis::Monta() {
    auto* raiz = new QVBoxLayout(this);
    ImageLogo = Nomeia(Rotulo(QString(), this), "ImageLogo");
    ImageLogo->setPixmap(style()->standardIcon(QStyle::SP_FileDialogNewFolder).pixmap(40, 40));
    LabelTitleProcessos = Nomeia(Rotulo(QStringLiteral("Identificação de Documentos"), this), "LabelTitleProcessos");
    LabelTitleProcessos->setStyleSheet(QStringLiteral("background:#1f3a5f;color:white;padding:4px;font-weight:bold;"));
    auto* topo = new QHBoxLayout;
    topo->addWidget(ImageLogo);
    topo->addWidget(LabelTitleProcessos, 1);
    raiz->addLayout(topo);
    Selecao = Nomeia(new TSelecaoProcesso(estacao_, TSelecaoProcesso::ENomes::OrigemAbaixo, this), "Selecao");
    raiz->addWidget(Selecao);
    // The index panel starts disabled and is handed to the controller, together with the lists, in
    // DefineJanela.
    PanelIndices = Nomeia(new QFrame(this), "PanelIndices");
    auto* indices = new QVBoxLayout(PanelIndices);
    indices->addWidget(Rotulo(QStringLiteral("Indexação"), PanelIndices));
    ScrollBoxIndices = Nomeia(new QScrollArea(PanelIndices), "ScrollBoxIndices");
    ScrollBoxIndices->setWidgetResizable(false);
    ScrollBoxIndices->setFocusPolicy(Qt::NoFocus);
    indices->addWidget(ScrollBoxIndices, 1);
    painel_ = new TPainelIndices(ScrollBoxIndices);
    // Enter in the panel's last field moves the focus to the next control in tab order.
    connect(painel_, &TPainelIndices::EnterUltimoCampo, this, [this] { focusNextChild(); });
    PanelIndices->setEnabled(false);
    raiz->addWidget(PanelIndices, 1);
    auto* botoes = new QHBoxLayout;
    ButtonVisualizar = Nomeia(new QPushButton(QStringLiteral("Arquivos"), this), "ButtonVisualizar");
    ButtonConcluir = Nomeia(new QPushButton(QStringLiteral("Salvar"), this), "ButtonConcluir");
    ButtonCancelar = Nomeia(new QPushButton(QStringLiteral("Cancelar"), this), "ButtonCancelar");
    // Salvar starts disabled; SelecionaProcesso enables it once a class with a positive ProcId is
    // chosen.
    ButtonConcluir->setEnabled(false);
    botoes->addWidget(ButtonVisualizar);
    botoes->addStretch();
    botoes->addWidget(ButtonConcluir);
    botoes->addWidget(ButtonCancelar);
    raiz->addLayout(botoes);
    RichEditMensagens = Nomeia(new QTextEdit(this), "RichEditMensagens");
    RichEditMensagens->setReadOnly(true);
    RichEditMensagens->setAcceptRichText(false);
    RichEditMensagens->setFocusPolicy(Qt::NoFocus);
    RichEditMensagens->setFixedHeight(130);
    raiz->addWidget(RichEditMensagens);
    // The lists sit above the index fields, not beside them: no panel widths to share out.
    controlador_ = std::make_unique<TControladorCaptura>(estacao_, definicoes_, *painel_);
    controlador_->DefineJanela(this, Selecao->Sources(), Selecao->Processos(), Selecao->PainelProcessos(),
                               PanelIndices);
    connect(ButtonConcluir, &QPushButton::clicked, this, &TfrmAnexarArquivoOrdalis::ButtonConcluirClick);
    connect(ButtonCancelar, &QPushButton::clicked, this, &TfrmAnexarArquivoOrdalis::ButtonCancelarClick);
    connect(ButtonVisualizar, &QPushButton::clicked, this, &TfrmAnexarArquivoOrdalis::ButtonVisualizarClick);
    connect(Selecao, &TSelecaoProcesso::SourceEscolhida, this, &TfrmAnexarArquivoOrdalis::SelecionaSource);
    connect(Selecao, &TSelecaoProcesso::ClasseEscolhida, this, &TfrmAnexarArquivoOrdalis::SelecionaProcesso);
}

bool TfrmAnexarArquivoOrdalis::AssumeMarcador() {
    // The marker is a child of this window, so it goes with it; files it receives are routed to
    // WMCopyData.
    marcador_ = new MarcadorInstancia(this);
    connect(marcador_, &MarcadorInstancia::ArquivoRecebido, this,
            [this](const QString& arquivo, bool apaga) { WMCopyData(arquivo.toStdString(), apaga); });
    return marcador_->Assume(TituloJanelaEnvio);
}

void TfrmAnexarArquivoOrdalis::AdicionaLinhaMemo(const std::string& texto, const QTextCharFormat* atributos) {
    QTextCursor cursor = RichEditMensagens->textCursor();
    // Lines always go to the end, wherever the cursor was; without a format they are black and
    // normal, and the memo scrolls to show them.
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(Q(texto) + QLatin1Char('\n'), atributos ? *atributos : Formato(Qt::black, false));
    RichEditMensagens->setTextCursor(cursor);
    RichEditMensagens->ensureCursorVisible();
}

void TfrmAnexarArquivoOrdalis::AtualizaRotuloArquivos() {
    // With at most one file in all, the button opens that file directly (see
    // ButtonVisualizarClick); e.g. 1 own file and 2 queued make 3, so it reads "Arquivos" and
    // opens the list window.
    ButtonVisualizar->setText(arquivos_.size() + fila_.size() <= 1 ? QStringLiteral("Visualizar Arquivo")
                                                                   : QStringLiteral("Arquivos"));
}

void TfrmAnexarArquivoOrdalis::FormShow() {
    AtualizaRotuloArquivos();
    Selecao->DefineRotulos(Q(estacao_.Language.LabelCliente), Q(estacao_.Language.LabelProcesso));
    controlador_->CarregaSelecao(estacao_.DB, Selecao->PainelSources());
    const QTextCharFormat azul = Formato(Azul, false);
    const QTextCharFormat azulNegrito = Formato(Azul, true);
    const QTextCharFormat verde = Formato(Verde, false);
    AdicionaLinhaMemo("Arquivos para indexação", &azul);
    // Own files are indented in bold blue; queued files get a green line each.
    for (const rArquivoEnvio& arquivo : arquivos_)
        AdicionaLinhaMemo("   " + NomeArquivoCaminho(arquivo.Caminho), &azulNegrito);
    for (const rArquivoEnvio& arquivo : fila_)
        AdicionaLinhaMemo("Arquivo " + NomeArquivoCaminho(arquivo.Caminho) + " adicionado a Fila de Indexação", &verde);
}

void TfrmAnexarArquivoOrdalis::SelecionaSource() {
    // When MostraOrigemEscolhida returns false, nothing changes.
    if (!Selecao->MostraOrigemEscolhida())
        return;
    controlador_->TrocaSource();
    // A new source leaves no class chosen, so Salvar waits for SelecionaProcesso again.
    ButtonConcluir->setEnabled(false);
}

void TfrmAnexarArquivoOrdalis::SelecionaProcesso() {
    if (!SelecaoAplicada(estacao_, controlador_->TrocaProcesso(true)))
        return;
    // Only a class with a positive ProcId can be saved.
    ButtonConcluir->setEnabled(controlador_->Processo().ProcessoAtual.Classe.ProcId > 0);
}

void TfrmAnexarArquivoOrdalis::WMCopyData(const std::string& arquivo, bool apagaOrigem) {
    // Only a file can be sent: a folder, a device or a name that does not exist is no document.
    if (!ArquivoRegularExistente(arquivo)) {
        Trace("Envio recusado, não é um arquivo: " + arquivo, true);
        return;
    }
    // A file arriving while a process is open goes to the queue, never into the current process.
    fila_.push_back({arquivo, apagaOrigem});
    const QTextCharFormat verde = Formato(Verde, false);
    AdicionaLinhaMemo("Arquivo " + NomeArquivoCaminho(arquivo) + " adicionado a Fila de Indexação", &verde);
    AtualizaRotuloArquivos();
}

void TfrmAnexarArquivoOrdalis::ButtonConcluirClick() {
    // Nothing happens unless the controller has a process open for editing.
    if (!controlador_->Processo().EditandoProcesso)
        return;
    try {
        if (!controlador_->ValidaCampos())
            return;
        rSessaoAnexos sessao = controlador_->Anexos(&servicos_);
        // Every own file is attached before concluding; the first failure removes all copies made
        // so far and leaves the window as it was.
        for (const rArquivoEnvio& arquivo : arquivos_) {
            if (const rResultado anexado = AnexaArquivo(sessao, nullptr, arquivo.Caminho); !anexado.Ok()) {
                MostraFalha(estacao_, anexado);
                RemoveTodosArquivos(sessao);
                return;
            }
        }
        // Disabled while concluding, so no second click or key starts another conclusion.
        setEnabled(false);
        if (const rResultado concluido = controlador_->Conclui(true, servicos_.Conclusao()); !concluido.Ok()) {
            MostraFalha(estacao_, concluido);
            // Nothing was stored: the copies go, the sources, the queue and the window stay for another try.
            RemoveTodosArquivos(sessao);
            setEnabled(true);
            return;
        }
        // Only after a successful conclusion are the source files deleted.
        ApagaArquivosOrigem(arquivos_);
        controlador_->MostraProximoProcesso();
        // With LimparSources set to 1 the source name is cleared for the next process.
        if (estacao_.Config.LimparSources == 1)
            Selecao->LimpaNomeOrigem();
    } catch (const std::exception& e) {
        Trace(std::string("Falha ao enviar o documento: ") + e.what(), true);
        MostraMensagem(estacao_, std::string("Falha ao enviar o documento\rErro: ") + e.what());
        // After an exception the window is enabled again and stays on the same process.
        setEnabled(true);
        return;
    }
    setEnabled(true);
    // An empty queue ends Send To mode; otherwise the first queued file becomes the next process.
    if (fila_.empty()) {
        Fecha();
        return;
    }
    MostraMensagem(estacao_, "Arquivo anexado com sucesso\rHá outro(s) arquivo(s) na fila para indexação");
    const QTextCharFormat azul = Formato(Azul, false);
    const QTextCharFormat verde = Formato(Verde, false);
    const QTextCharFormat verdeNegrito = Formato(Verde, true);
    AdicionaLinhaMemo("");
    AdicionaLinhaMemo("Concluida Indexação", &azul);
    AdicionaLinhaMemo("");
    AdicionaLinhaMemo("Novo arquivo para indexação ", &verde);
    AdicionaLinhaMemo("   " + NomeArquivoCaminho(fila_.front().Caminho), &verdeNegrito);
    ProximoArquivo();
}

void TfrmAnexarArquivoOrdalis::ButtonCancelarClick() {
    // Nothing changes unless the operator confirms.
    if (!servicos_.Pergunta("Cancelar a Indexação?"))
        return;
    // As after Salvar, an empty queue closes the window and a non-empty one moves on to its first
    // file.
    if (fila_.empty()) {
        Fecha();
        return;
    }
    MostraMensagem(estacao_, "Cancelado Envio de arquivo\rHá outro(s) arquivo(s) na fila para indexação");
    const QTextCharFormat vermelhoNegrito = Formato(Vermelho, true);
    const QTextCharFormat azulNegrito = Formato(Azul, true);
    const QTextCharFormat verdeNegrito = Formato(Verde, true);
    AdicionaLinhaMemo("Cancelada Indexação", &vermelhoNegrito);
    AdicionaLinhaMemo("", &vermelhoNegrito);
    AdicionaLinhaMemo("Novo arquivo para indexação ", &azulNegrito);
    AdicionaLinhaMemo("   " + NomeArquivoCaminho(fila_.front().Caminho), &verdeNegrito);
    ProximoArquivo();
}

void TfrmAnexarArquivoOrdalis::ProximoArquivo() {
    // Both callers check that fila_ is not empty first; e.g. with 2 queued files, the first
    // becomes the only own file and 1 stays queued.
    arquivos_ = {fila_.front()};
    fila_.erase(fila_.begin());
    AtualizaRotuloArquivos();
    // The new file needs its own class chosen before Salvar.
    ButtonConcluir->setEnabled(false);
}

void TfrmAnexarArquivoOrdalis::ButtonVisualizarClick() {
    // With one file it is opened directly; with none nothing happens.
    if (arquivos_.size() + fila_.size() <= 1) {
        if (!arquivos_.empty())
            AbreArquivo(arquivos_.front().Caminho, servicos_);
        return;
    }
    // The list window is built once and reused; it works on arquivos_ and fila_ by reference, so
    // its removals show up here.
    if (!frmArquivos_)
        frmArquivos_ = new TfrmArquivos(arquivos_, fila_, servicos_, this);
    frmArquivos_->exec();
    // A removal there can drop the total to one, which changes the label.
    AtualizaRotuloArquivos();
}

void TfrmAnexarArquivoOrdalis::WMEndSession() {
    Trace("Fechamento abrupto do sistema - Encerrada Sessão pelo Usuário", true);
    Fecha();
}

void TfrmAnexarArquivoOrdalis::Fecha() {
    // The exit flag is set before close, so SairDoSistema already reads true while closeEvent
    // runs.
    painel_->DefineSairDoSistema(true);
    close();
}

void TfrmAnexarArquivoOrdalis::closeEvent(QCloseEvent* e) {
    // A process left open keeps no copies behind.
    if (controlador_->Processo().EditandoProcesso) {
        rSessaoAnexos sessao = controlador_->Anexos(nullptr);
        RemoveTodosArquivos(sessao);
    }
    if (marcador_)
        marcador_->Libera();
    e->accept();
    // Emitted after the close is accepted.
    emit Encerrada();
}

bool TfrmAnexarArquivoOrdalis::TeclaJanela(QObject* objeto, QKeyEvent* tecla) {
    auto* alvo = qobject_cast<QWidget*>(objeto);
    // The filter sees a key once for each object it travels through; only the focused widget of
    // this window acts on it, so each key is handled once and other windows' keys pass untouched.
    if (!alvo || alvo != QApplication::focusWidget() || alvo->window() != this)
        return false;
    // Index values are typed, never copied between fields: both keys only empty the clipboard.
    if (tecla->modifiers() & Qt::ControlModifier && (tecla->key() == Qt::Key_C || tecla->key() == Qt::Key_V)) {
        // The key is consumed, so the control never copies or pastes.
        QGuiApplication::clipboard()->clear();
        return true;
    }
    // Enter moves on before the control sees the key; the control's own Enter (a list choosing its item) runs
    // as well. The class list keeps the focus: choosing a class builds the index fields that come next.
    // The index fields' Enter is the panel's own.
    const bool enter = tecla->key() == Qt::Key_Return || tecla->key() == Qt::Key_Enter;
    // Inside the class list or the index panel, focus stays put and their own Enter handling
    // decides what comes next.
    if (enter && alvo != Selecao->Processos() && !Selecao->Processos()->isAncestorOf(alvo) &&
        !painel_->isAncestorOf(alvo))
        focusNextChild();
    // False lets the control still receive the key after the focus change.
    return false;
}

void TfrmAnexarArquivoOrdalis::keyPressEvent(QKeyEvent* e) {
    // Enter as a character has done its work in the filter; nothing else takes it.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
        return;
    QWidget::keyPressEvent(e);
}

bool TfrmAnexarArquivoOrdalis::eventFilter(QObject* objeto, QEvent* evento) {
    // Only key presses are examined; true consumes the event.
    if (evento->type() == QEvent::KeyPress && TeclaJanela(objeto, static_cast<QKeyEvent*>(evento)))
        return true;
    return QWidget::eventFilter(objeto, evento);
}
