/*
 * Runs the "Status Processos" dialog: for the class chosen in its box it lists the processes
 * waiting to be sent and those already sent. From there the operator can edit, delete or resend a
 * waiting process, write both lists to a CSV file, and list, issue and open receipts. FormShow
 * runs on each show requested by the program: it reloads the active classes, empties both lists
 * and the receipts grid and resets the buttons, and choosing a class then fills the lists through
 * CarregaGrids. Each list first gets column widths from its first block of rows. A worker thread
 * then measures every row on a database connection of its own and queues the widths back, and a
 * counter drops any measurement that a newer one has superseded. The chosen waiting row is mapped
 * through LinhasAguardando to a CaptureProcId in processoSelecionado_, which every process action
 * reads.
 */
#include "station/TFrmLotesEnviados.h"

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QShowEvent>
#include <QTableView>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>

#include "capture/UClasses.h"
#include "capture/UConclusao.h"
#include "capture/UProcessoGravado.h"
#include "capture/UProtocolosStatus.h"
#include "capture/USessaoCaptura.h"
#include "capture/UStatusProcesso.h"
#include "capture/UTipos.h"
#include "foundation/UDbEngine.h"
#include "foundation/UEstacao.h"
#include "foundation/UTrace.h"
#include "platform/UAbreDocumento.h"
#include "protocolo/GeraProtocolo.h"
#include "station/UCamposIndices.h"
#include "station/UCursorEspera.h"
#include "station/UModeloListaStatus.h"
#include "station/UNotificadorQt.h"
#include "station/UPainelProcesso.h"
#include "station/UTextoJanela.h"

namespace {

// Appended to the caption by JanelaCarregando while a list loads.
const char* const Carregando = " - Carregando";
// Row height shared by the fixed-height process lists and the rows PreencheGrid writes.
constexpr int AlturaLinha = 18;

// Plain text format shows characters such as "&" or "<" literally. A pixels value of 0 or less
// keeps the label's current font size.
QLabel* Titulo(const QString& texto, int pixels, QWidget* pai) {
    auto* label = new QLabel(texto, pai);
    label->setTextFormat(Qt::PlainText);
    QFont fonte = label->font();
    fonte.setBold(true);
    if (pixels > 0)
        fonte.setPixelSize(pixels);
    label->setFont(fonte);
    label->setStyleSheet(QStringLiteral("color:navy;"));
    return label;
}

// The setup every grid here shares: one whole row selectable at a time, no editing, no row header.
template <typename Grade> Grade* Grid(QWidget* pai) {
    auto* grid = new Grade(pai);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setDefaultSectionSize(AlturaLinha);
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    grid->horizontalHeader()->setHighlightSections(false);
    return grid;
}

// A process list: every row 18 pixels high, so that a list of any length is laid out without measuring its rows.
QTableView* GridLista(TModeloListaStatus* modelo, QWidget* pai) {
    auto* grid = Grid<QTableView>(pai);
    // Depends on the view's default section size that Grid set to AlturaLinha.
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->setModel(modelo);
    return grid;
}

// Column c gets larguras[c], and columns past the vector's length keep their width.
void AplicaLargurasGrid(QTableView* grid, const std::vector<int>& larguras) {
    for (size_t c = 0; c < larguras.size(); ++c)
        grid->setColumnWidth(static_cast<int>(c), larguras[c]);
}

// The widths of the rows a list shows first, until those of all its rows are measured.
void LargurasIniciais(QTableView* grid, TModeloListaStatus* modelo) {
    // This measure runs on the GUI thread over LinhasPorBloco rows only, so a flag that is never
    // set stands in for cancellation.
    const std::atomic<bool> nuncaCancelada{false};
    AplicaLargurasGrid(grid, LargurasColunas(modelo->Lista(), TListaStatus::LinhasPorBloco, grid->font(),
                                             grid->horizontalHeader()->font(), nuncaCancelada));
}

// The titles and rows into the grid, each column as wide as its widest text plus 10 pixels; the last, untitled
// column stays closed while it holds nothing.
void PreencheGrid(QTableWidget* grid, const std::vector<std::string>& titulos,
                  const std::vector<std::vector<std::string>>& linhas) {
    // Example: a title measuring 50 pixels opens its column at 60, and a cell in it measuring 80
    // widens it to 90. Empty cells get no item and do not count. Cells past the number of titles
    // are dropped.
    grid->clearContents();
    grid->setColumnCount(static_cast<int>(titulos.size()));
    grid->setRowCount(static_cast<int>(linhas.size()));
    QStringList cabecalhos;
    for (const std::string& titulo : titulos)
        cabecalhos << Q(titulo);
    grid->setHorizontalHeaderLabels(cabecalhos);
    const QFontMetrics textos(grid->font());
    const QFontMetrics cabecalho(grid->horizontalHeader()->font());
    std::vector<int> larguras(titulos.size(), 0);
    for (size_t c = 0; c < titulos.size(); ++c)
        if (!titulos[c].empty())
            larguras[c] = cabecalho.horizontalAdvance(Q(titulos[c])) + 10;
    for (size_t r = 0; r < linhas.size(); ++r) {
        for (size_t c = 0; c < linhas[r].size() && c < titulos.size(); ++c) {
            if (linhas[r][c].empty())
                continue;
            const QString texto = Q(linhas[r][c]);
            grid->setItem(static_cast<int>(r), static_cast<int>(c), new QTableWidgetItem(texto));
            larguras[c] = std::max(larguras[c], textos.horizontalAdvance(texto) + 10);
        }
        // Each row is set to the shared height as it is written.
        grid->setRowHeight(static_cast<int>(r), AlturaLinha);
    }
    for (size_t c = 0; c < larguras.size(); ++c)
        grid->setColumnWidth(static_cast<int>(c), larguras[c]);
}

// While the window works: hourglass and the window disabled, both back however the work ends.
class JanelaOcupada {
  public:
    explicit JanelaOcupada(QWidget* janela) : janela_(janela) { janela_->setEnabled(false); }
    ~JanelaOcupada() { janela_->setEnabled(true); }
    JanelaOcupada(const JanelaOcupada&) = delete;
    JanelaOcupada& operator=(const JanelaOcupada&) = delete;

  private:
    CursorEspera cursor_;
    QWidget* janela_;
};

// While a list loads (another class chosen meanwhile would mix the rows), with " - Carregando" after the caption.
class JanelaCarregando {
  public:
    // ocupada_ is declared first, so the window is disabled before the caption changes. On
    // destruction the caption is restored first and the window is enabled after.
    explicit JanelaCarregando(QWidget* janela) : ocupada_(janela), janela_(janela), titulo_(janela->windowTitle()) {
        janela_->setWindowTitle(titulo_ + QString::fromUtf8(Carregando));
    }
    ~JanelaCarregando() { janela_->setWindowTitle(titulo_); }
    JanelaCarregando(const JanelaCarregando&) = delete;
    JanelaCarregando& operator=(const JanelaCarregando&) = delete;

  private:
    JanelaOcupada ocupada_;
    QWidget* janela_;
    QString titulo_;
};

// The opener's class box shows the opener's own class list: the class is found there by its ProcId, and none is
// selected when that list lacks it.
void SelecionaClasseCombo(const std::vector<rClasse>& classes, int ProcId, QComboBox* combo) {
    // A null box means no opener has set one through DefineAbridor. Blocking signals keeps the
    // opener's change handler from running for this move.
    if (!combo)
        return;
    const QSignalBlocker bloqueio(combo);
    combo->setCurrentIndex(PosicaoClasse(classes, ProcId));
}

// Every failure here goes both to the trace, under the window's name, and to the operator as
// "Erro: ".
void FalhaJanela(const TEstacao& estacao, const std::string& acao, const std::string& erro) {
    Trace("Status Processos: " + acao + " " + erro, true);
    MostraMensagem(estacao, "Erro: " + erro);
}

} // namespace

int ServicosLotesEstacao::GeraProtocolo(const std::string& arquivoIni) {
    // The "::" calls the free function of that name rather than this member.
    return ::GeraProtocolo(arquivoIni.c_str());
}

bool ServicosLotesEstacao::LeitorPdfInstalado() {
    return LeitorPdfAssociado();
}

TFrmLotesEnviados::TFrmLotesEnviados(TEstacao& estacao, const TDefinicoesCaptura& definicoes,
                                     TControladorCaptura& controlador, ServicosLotesEnviados& servicos, QWidget* parent)
    : QDialog(parent), estacao_(estacao), definicoes_(definicoes), controlador_(controlador), servicos_(servicos) {
    setWindowTitle(QStringLiteral("Status Processos"));
    // Left through "&Fechar" only.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    resize(574, 689);
    auto* raiz = new QVBoxLayout(this);

    auto* processos = new QGroupBox(this);
    auto* lista = new QVBoxLayout(processos);
    auto* selecao = new QHBoxLayout;
    selecao->addWidget(Titulo(QStringLiteral("Tipo de Processo:"), 0, processos));
    ComboBoxSelProcessos = Nomeia(new QComboBox(processos), "ComboBoxSelProcessos");
    selecao->addWidget(ComboBoxSelProcessos);
    selecao->addStretch();
    lista->addLayout(selecao);
    lista->addWidget(Titulo(QStringLiteral("  Aguardando Envio"), 16, processos));
    auto* botoes = new QHBoxLayout;
    ButtonEditar = Nomeia(new QPushButton(QStringLiteral("Editar"), processos), "ButtonEditar");
    ButtonApagar = Nomeia(new QPushButton(QStringLiteral("Apagar"), processos), "ButtonApagar");
    ButtonGravaArquivo = Nomeia(new QPushButton(QStringLiteral("Gravar Arquivo"), processos), "ButtonGravaArquivo");
    botoes->addWidget(ButtonEditar);
    botoes->addWidget(ButtonApagar);
    botoes->addStretch();
    botoes->addWidget(ButtonGravaArquivo);
    lista->addLayout(botoes);
    // The list models belong to the dialog. The grids read them through GridLista, which sets each
    // model before the selection signal below is connected.
    aguardando_ = new TModeloListaStatus(this);
    StringGridAguardandoEnvio = Nomeia(GridLista(aguardando_, processos), "StringGridAguardandoEnvio");
    lista->addWidget(StringGridAguardandoEnvio, 1);
    lista->addWidget(Titulo(QStringLiteral("Enviados"), 16, processos));
    enviados_ = new TModeloListaStatus(this);
    StringGridProcessosEnviados = Nomeia(GridLista(enviados_, processos), "StringGridProcessosEnviados");
    lista->addWidget(StringGridProcessosEnviados, 1);
    raiz->addWidget(processos, 1);

    GroupBoxProtocolo = Nomeia(new QGroupBox(this), "GroupBoxProtocolo");
    // The receipt panel keeps a fixed 190-pixel height, and the two process lists share the rest
    // equally (stretch 1 each).
    GroupBoxProtocolo->setFixedHeight(190);
    auto* protocolos = new QVBoxLayout(GroupBoxProtocolo);
    protocolos->addWidget(Titulo(QStringLiteral(" Protocolos"), 16, GroupBoxProtocolo));
    StringGridProtocolos = Nomeia(Grid<QTableWidget>(GroupBoxProtocolo), "StringGridProtocolos");
    protocolos->addWidget(StringGridProtocolos, 1);
    auto* botoesProtocolo = new QHBoxLayout;
    ButtonGerarProtocolo =
        Nomeia(new QPushButton(QStringLiteral("Gerar Protocolo"), GroupBoxProtocolo), "ButtonGerarProtocolo");
    ButtonAbrirProtocolo =
        Nomeia(new QPushButton(QStringLiteral("Abrir Protocolo"), GroupBoxProtocolo), "ButtonAbrirProtocolo");
    botoesProtocolo->addWidget(ButtonGerarProtocolo);
    botoesProtocolo->addWidget(ButtonAbrirProtocolo);
    botoesProtocolo->addStretch();
    protocolos->addLayout(botoesProtocolo);
    raiz->addWidget(GroupBoxProtocolo);

    auto* acoes = new QHBoxLayout;
    acoes->addStretch();
    BitBtnFechar = Nomeia(new QPushButton(QStringLiteral("&Fechar"), this), "BitBtnFechar");
    // Keeps "&Fechar" from acting as the dialog's default button when Enter is pressed.
    BitBtnFechar->setAutoDefault(false);
    acoes->addWidget(BitBtnFechar);
    raiz->addLayout(acoes);

    PopupMenuDados = Nomeia(new QMenu(this), "PopupMenuDados");
    EnviarNovamente1 = Nomeia(PopupMenuDados->addAction(QStringLiteral("Enviar Novamente")), "EnviarNovamente1");
    // The resend menu stays off until SelecionaProcessoAguardando picks a row whose error count
    // allows a resend.
    StringGridAguardandoEnvio->setContextMenuPolicy(Qt::NoContextMenu);

    // FormShow blocks this signal while it refills the box, so only a class chosen by the operator
    // loads the lists.
    connect(ComboBoxSelProcessos, &QComboBox::currentIndexChanged, this,
            &TFrmLotesEnviados::ComboBoxSelProcessosChange);
    connect(StringGridAguardandoEnvio->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TFrmLotesEnviados::StringGridAguardandoEnvioClick);
    connect(StringGridAguardandoEnvio, &QWidget::customContextMenuRequested, this, [this](const QPoint& ponto) {
        PopupMenuDados->popup(StringGridAguardandoEnvio->viewport()->mapToGlobal(ponto));
    });
    connect(ButtonEditar, &QPushButton::clicked, this, &TFrmLotesEnviados::ButtonEditarClick);
    connect(ButtonApagar, &QPushButton::clicked, this, &TFrmLotesEnviados::ButtonApagarClick);
    connect(ButtonGravaArquivo, &QPushButton::clicked, this, &TFrmLotesEnviados::ButtonGravaArquivoClick);
    connect(EnviarNovamente1, &QAction::triggered, this, &TFrmLotesEnviados::EnviarNovamente1Click);
    connect(ButtonGerarProtocolo, &QPushButton::clicked, this, &TFrmLotesEnviados::ButtonGerarProtocoloClick);
    connect(StringGridProtocolos, &QTableWidget::itemSelectionChanged, this,
            &TFrmLotesEnviados::StringGridProtocolosClick);
    connect(ButtonAbrirProtocolo, &QPushButton::clicked, this, &TFrmLotesEnviados::ButtonAbrirProtocoloClick);
    connect(BitBtnFechar, &QPushButton::clicked, this, &QDialog::reject);
}

// A measure of the column widths: the lists as they were shown, read on a connection of the measure's own.
struct TFrmLotesEnviados::rMedicao {
    Database banco;
    TListaStatus aguardando;
    TListaStatus enviados;
    QFont textos;
    QFont titulos;
    std::atomic<bool> cancelada{false};
    std::unique_ptr<QThread> thread;
};

// Joins any running measurement before the rMedicao its thread reads is freed.
TFrmLotesEnviados::~TFrmLotesEnviados() {
    CancelaLarguras();
}

// Sets the flag, waits for the thread to return, then frees the measure. The next measure can
// start only after this.
void TFrmLotesEnviados::CancelaLarguras() {
    if (!medicao_)
        return;
    medicao_->cancelada = true;
    if (medicao_->thread)
        medicao_->thread->wait();
    medicao_.reset();
}

// The steps run in order: stop the previous measure, copy the shown lists and fonts on this
// thread, number this measure, start the thread.
void TFrmLotesEnviados::MedeLarguras() {
    CancelaLarguras();
    auto medicao = std::make_unique<rMedicao>();
    medicao->banco.SetParams(estacao_.DB.Params());
    medicao->aguardando = aguardando_->Lista().NoBanco(medicao->banco);
    medicao->enviados = enviados_->Lista().NoBanco(medicao->banco);
    medicao->textos = StringGridAguardandoEnvio->font();
    medicao->titulos = StringGridAguardandoEnvio->horizontalHeader()->font();
    const int numero = ++medicoes_;
    rMedicao* m = medicao.get();
    // The thread captures a raw pointer to the measure; medicao_ owns it until CancelaLarguras has
    // joined the thread. An exception is only traced, so the grids keep their initial widths.
    medicao->thread.reset(QThread::create([this, m, numero] {
        try {
            std::vector<int> aguardando =
                LargurasColunas(m->aguardando, m->aguardando.Linhas(), m->textos, m->titulos, m->cancelada);
            std::vector<int> enviados =
                LargurasColunas(m->enviados, m->enviados.Linhas(), m->textos, m->titulos, m->cancelada);
            // The private connection is closed before any result is queued.
            m->banco.Close();
            // A cancelled measure queues nothing.
            if (m->cancelada)
                return;
            // Queued onto the dialog's own thread, so the widgets are touched only there. The
            // widths travel by value.
            QMetaObject::invokeMethod(
                this, [this, numero, aguardando, enviados] { AplicaLarguras(numero, aguardando, enviados); },
                Qt::QueuedConnection);
        } catch (const std::exception& e) {
            Trace(std::string("Status Processos: larguras não medidas: ") + e.what(), true);
        }
    }));
    medicao_ = std::move(medicao);
    medicao_->thread->start();
}

// Example: two loads in a row number their measures 1 and 2. Measure 1's result, arriving after
// measure 2 has started, fails the check and is dropped.
void TFrmLotesEnviados::AplicaLarguras(int medicao, const std::vector<int>& aguardando,
                                       const std::vector<int>& enviados) {
    if (medicao != medicoes_)
        return;
    AplicaLargurasGrid(StringGridAguardandoEnvio, aguardando);
    AplicaLargurasGrid(StringGridProcessosEnviados, enviados);
    // Emitted only after both grids have their measured widths.
    emit LargurasAjustadas();
}

void TFrmLotesEnviados::changeEvent(QEvent* e) {
    QDialog::changeEvent(e);
    // Any minimize or maximize is undone, so the dialog always returns to its normal state.
    if (e->type() != QEvent::WindowStateChange || !(windowState() & (Qt::WindowMinimized | Qt::WindowMaximized)))
        return;
    // After the window manager's own change has gone through; asking for the focus is what brings an iconified
    // window back under X11.
    QTimer::singleShot(0, this, [this] {
        setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
        activateWindow();
    });
}

void TFrmLotesEnviados::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Spontaneous shows, such as the window system showing the window again, do not reset the
    // lists.
    if (!e->spontaneous())
        FormShow();
}

// Stores the opener's form, its class box and the index layout that EditaProcesso hands on. The
// box may be null.
void TFrmLotesEnviados::DefineAbridor(QWidget* form, QComboBox* ComboBox, const std::string& layout) {
    form_ = form;
    ComboBox_ = ComboBox;
    LayoutIndices = layout;
}

// If the classes cannot be read the box is left empty, so no list can load.
void TFrmLotesEnviados::FormShow() {
    const CursorEspera cursor;
    if (const rResultado lidas = ClassesAtivas(estacao_.DB, classes_); !lidas.Ok()) {
        classes_.clear();
        FalhaJanela(estacao_, "classes não carregadas:", lidas.Mensagem);
    }
    {
        const QSignalBlocker bloqueio(ComboBoxSelProcessos);
        CarregaComboProcessos(ComboBoxSelProcessos, classes_);
    }
    // Editar needs both PermiteEdicao and the station's EditProcVisible switch.
    ButtonEditar->setVisible(PermiteEdicao && estacao_.Config.EditProcVisible == 1);
    ButtonApagar->setVisible(estacao_.Config.DeleteProcVisible == 1);
    for (QPushButton* botao : {ButtonEditar, ButtonApagar, ButtonGravaArquivo, ButtonAbrirProtocolo})
        botao->setEnabled(false);
    // Stops any measure of the old lists before their rows are cleared.
    CancelaLarguras();
    aguardando_->Limpa();
    LinhasAguardando.clear();
    enviados_->Limpa();
    StringGridProtocolos->clear();
    StringGridProtocolos->setColumnCount(0);
    StringGridProtocolos->setRowCount(0);
    // -1 matches no row, so no process is selected, Editar and Apagar are disabled and the resend
    // menu is off.
    SelecionaProcessoAguardando(-1);
    const bool protocolo = ProtocoloVisivel(classes_, definicoes_.ProtocoloHabilitado);
    GroupBoxProtocolo->setVisible(protocolo);
    ButtonGerarProtocolo->setVisible(protocolo);
    // Without the receipt library no receipt can be issued here.
    ButtonGerarProtocolo->setEnabled(servicos_.EmiteProtocolos());
    CarregaGridProtocolos();
}

// Returns null for index -1 or one past classes_. The pointer stays valid until FormShow reloads
// classes_.
const rClasse* TFrmLotesEnviados::ClasseEscolhida() const {
    const int posicao = ComboBoxSelProcessos->currentIndex();
    if (posicao < 0 || posicao >= static_cast<int>(classes_.size()))
        return nullptr;
    return &classes_[static_cast<size_t>(posicao)];
}

void TFrmLotesEnviados::ComboBoxSelProcessosChange() {
    // A row chosen under the class before must not act under this one.
    StringGridAguardandoEnvio->clearSelection();
    SelecionaProcessoAguardando(-1);
    CarregaGrids();
}

// Gravar Arquivo follows whether a class is chosen. The waiting list is shown before the sent list
// is read. If that second read fails, the waiting list stays new, the sent list keeps its old rows
// and no measure starts.
void TFrmLotesEnviados::CarregaGrids() {
    const rClasse* classe = ClasseEscolhida();
    ButtonGravaArquivo->setEnabled(classe != nullptr);
    if (!classe)
        return;
    try {
        JanelaCarregando carregando(this);
        TListaStatus aguardando;
        TListaStatus enviados;
        rResultado carregada = ::CarregaGridAguardando(estacao_.DB, classe->ProcId, aguardando);
        if (carregada.Ok()) {
            MostraGridAguardando(std::move(aguardando));
            carregada = CarregaGridEnviados(estacao_.DB, classe->ProcId, enviados);
        }
        if (!carregada.Ok()) {
            FalhaJanela(estacao_, "listas não carregadas:", carregada.Mensagem);
            return;
        }
        MostraGridEnviados(std::move(enviados));
        MedeLarguras();
    } catch (const std::exception& e) {
        FalhaJanela(estacao_, "listas não carregadas:", e.what());
    }
}

// Reloads only the waiting list, as after a delete. The sent list and its widths stay.
void TFrmLotesEnviados::CarregaGridAguardando() {
    const rClasse* classe = ClasseEscolhida();
    if (!classe)
        return;
    try {
        JanelaCarregando carregando(this);
        TListaStatus aguardando;
        if (const rResultado carregada = ::CarregaGridAguardando(estacao_.DB, classe->ProcId, aguardando);
            !carregada.Ok()) {
            FalhaJanela(estacao_, "lista não carregada:", carregada.Mensagem);
            return;
        }
        MostraGridAguardando(std::move(aguardando));
        MedeLarguras();
    } catch (const std::exception& e) {
        FalhaJanela(estacao_, "lista não carregada:", e.what());
    }
}

// LinhasAguardando pairs each shown row with its process. Row r is stored as Linha r+1, so the
// first row is Linha 1, with its CaptureProcId and ErrorCount.
void TFrmLotesEnviados::MostraGridAguardando(TListaStatus lista) {
    CancelaLarguras();
    aguardando_->Mostra(std::move(lista));
    LargurasIniciais(StringGridAguardandoEnvio, aguardando_);
    LinhasAguardando.clear();
    TListaStatus& mostrada = aguardando_->Lista();
    LinhasAguardando.reserve(static_cast<size_t>(mostrada.Linhas()));
    for (int r = 0; r < mostrada.Linhas(); ++r)
        LinhasAguardando.push_back({mostrada.CaptureProcId(r), r + 1, mostrada.ErrorCount(r)});
}

void TFrmLotesEnviados::MostraGridEnviados(TListaStatus lista) {
    CancelaLarguras();
    enviados_->Mostra(std::move(lista));
    LargurasIniciais(StringGridProcessosEnviados, enviados_);
}

// An empty selection clears the chosen process.
void TFrmLotesEnviados::StringGridAguardandoEnvioClick() {
    const QModelIndexList linhas = StringGridAguardandoEnvio->selectionModel()->selectedRows();
    SelecionaProcessoAguardando(linhas.isEmpty() ? -1 : linhas.first().row());
}

// Example: grid row 2 finds the entry with Linha 3. A row not found, or -1, leaves everything
// disabled. The resend menu, titled with the process number, opens only when OfereceReenvio
// accepts the row's error count.
void TFrmLotesEnviados::SelecionaProcessoAguardando(int linha) {
    processoSelecionado_ = -1;
    StringGridAguardandoEnvio->setContextMenuPolicy(Qt::NoContextMenu);
    ButtonEditar->setEnabled(false);
    ButtonApagar->setEnabled(false);
    const auto escolhida = std::find_if(LinhasAguardando.begin(), LinhasAguardando.end(),
                                        [linha](const rLinhaAguardando& l) { return l.Linha == linha + 1; });
    if (escolhida == LinhasAguardando.end())
        return;
    processoSelecionado_ = escolhida->CaptureProcId;
    ButtonEditar->setEnabled(true);
    ButtonApagar->setEnabled(true);
    if (!OfereceReenvio(escolhida->ErrorCount))
        return;
    StringGridAguardandoEnvio->setContextMenuPolicy(Qt::CustomContextMenu);
    EnviarNovamente1->setText(QStringLiteral("Enviar processo %1 novamente ").arg(processoSelecionado_));
}

// The resend result is not shown and the lists are not reloaded.
void TFrmLotesEnviados::EnviarNovamente1Click() {
    if (processoSelecionado_ > 0)
        ReenviaProcesso(estacao_.DB, processoSelecionado_);
}

// A successful edit closes the dialog with accept. Any failure keeps it open.
void TFrmLotesEnviados::ButtonEditarClick() {
    if (processoSelecionado_ <= 0)
        return;
    try {
        if (EditaProcesso())
            accept();
    } catch (const std::exception& e) {
        FalhaJanela(estacao_, "processo não editado:", e.what());
    }
}

// The process number is reserved first, so another program cannot have it open. Then the saved
// process is loaded over a copy of the current one, and its pages are extracted into DirImages. A
// failure in the load or the extraction releases the reservation.
bool TFrmLotesEnviados::EditaProcesso() {
    const int processo = processoSelecionado_;
    bool reservado = false;
    if (const rResultado reserva = ReservaCaptureProcIdGravado(estacao_, processo, reservado); !reserva.Ok()) {
        FalhaJanela(estacao_, "processo não editado:", reserva.Mensagem);
        return false;
    }
    if (!reservado) {
        MostraMensagem(estacao_, "Processo " + std::to_string(processo) +
                                     " está aberto em outro programa e não pode ser editado agora.");
        return false;
    }
    rProcesso lido = controlador_.Processo().ProcessoAtual;
    if (const rResultado carregado = CarregaProcessoGravado(estacao_, estacao_.DB, processo, classes_, lido);
        !carregado.Ok()) {
        LiberaCaptureProcId(estacao_, processo);
        MostraMensagem(estacao_, "Erro ao Carregar Processo\rErro: " + carregado.Mensagem);
        return false;
    }
    if (const rResultado extraido = ExtraiPaginasProcesso(estacao_, processo, lido.Documentos, estacao_.DirImages);
        !extraido.Ok()) {
        LiberaCaptureProcId(estacao_, processo);
        MostraMensagem(estacao_, "Falha ao Extrair arquivo do zip\rErro: " + extraido.Mensagem);
        return false;
    }
    if (!controlador_.EditaProcessoGravado(processo, std::move(lido), form_, LayoutIndices))
        return false;
    // The opener's box is matched against the opener's class list, definicoes_.ListaClasses, not
    // this window's classes_.
    SelecionaClasseCombo(definicoes_.ListaClasses, controlador_.Processo().ProcessoAtual.Classe.ProcId, ComboBox_);
    return true;
}

// Whether the delete was refused, declined or done, the selection is cleared and the waiting list
// reloaded.
void TFrmLotesEnviados::ButtonApagarClick() {
    const int processo = processoSelecionado_;
    if (processo <= 0)
        return;
    try {
        ApagaProcessoConfirmado(processo);
    } catch (const std::exception& e) {
        FalhaJanela(estacao_, "processo não apagado:", e.what());
    }
    StringGridAguardandoEnvio->clearSelection();
    SelecionaProcessoAguardando(-1);
    CarregaGridAguardando();
}

void TFrmLotesEnviados::ApagaProcessoConfirmado(int CaptureProcId) {
    // Answering No leaves the process untouched.
    if (!servicos_.Pergunta("Apagar Processo " + std::to_string(CaptureProcId) + "?!?"))
        return;
    const EApagaProcesso resultado = ApagaProcessoAguardando(estacao_, estacao_.DB, CaptureProcId);
    if (resultado != EApagaProcesso::Apagado)
        MostraMensagem(estacao_, MensagemApagaProcesso(resultado, CaptureProcId));
}

// The file name comes from the reports folder, the class name and the current time. An existing
// file is removed first, while a missing one is no error. The waiting list is written with true,
// then the sent list with false only if the first write succeeded.
rResultado TFrmLotesEnviados::GravaArquivo(std::string& arquivo) {
    const rClasse* classe = ClasseEscolhida();
    if (!classe)
        return Falha(ECodigoResultado::Falha, "nenhum tipo de processo escolhido");
    arquivo = NomeArquivoCSV(estacao_.DirRelatorios, classe->ProcName, LocalNow());
    std::error_code e;
    std::filesystem::remove(arquivo, e);
    if (e)
        return Falha(ECodigoResultado::Arquivo, "não foi possível substituir " + arquivo + ": " + e.message());
    rResultado gravado = GravaGridsCSV(arquivo, aguardando_->Lista(), true);
    if (gravado.Ok())
        gravado = GravaGridsCSV(arquivo, enviados_->Lista(), false);
    return gravado;
}

void TFrmLotesEnviados::ButtonGravaArquivoClick() {
    std::string arquivo;
    rResultado gravado;
    try {
        // The busy scope ends before the message, so the message appears over an enabled window.
        // Exceptions become a failure result.
        JanelaOcupada ocupada(this);
        gravado = GravaArquivo(arquivo);
    } catch (const std::exception& e) {
        gravado = Falha(ECodigoResultado::Falha, e.what());
    }
    if (gravado.Ok()) {
        MostraMensagem(estacao_, "Arquivo: " + arquivo + "\rGerado com Sucesso");
        return;
    }
    Trace("Falha ao gravar o arquivo " + arquivo + ": " + gravado.Mensagem, true);
    MostraMensagem(estacao_, "Falha ao gravar o arquivo " + arquivo + "\rErro: " + gravado.Mensagem);
}

// A failed read is reported, but the grid is still filled with whatever rows were read, possibly
// none.
void TFrmLotesEnviados::CarregaGridProtocolos() {
    std::vector<std::vector<std::string>> linhas;
    std::vector<rProtocoloListado> protocolos;
    if (const rResultado lidos = CarregaProtocolos(estacao_.DB, protocolos); !lidos.Ok())
        MostraMensagem(estacao_, "Erro: " + lidos.Mensagem);
    for (const rProtocoloListado& protocolo : protocolos)
        linhas.push_back({protocolo.Numero, protocolo.Data});
    PreencheGrid(StringGridProtocolos, {"Número", "Data de emissão"}, linhas);
    // Opening needs a selected receipt with a known file.
    ButtonAbrirProtocolo->setEnabled(false);
}

// The button follows each call. It is enabled only when the selected receipt maps to a non-empty
// file name.
bool TFrmLotesEnviados::PegaArquivoProtocolo(std::string& arquivo) {
    const QList<QTableWidgetItem*> itens = StringGridProtocolos->selectedItems();
    const std::string listado =
        itens.isEmpty() ? std::string() : ArquivoProtocoloListado(estacao_, itens.first()->text().toStdString());
    ButtonAbrirProtocolo->setEnabled(!listado.empty());
    if (listado.empty())
        return false;
    arquivo = listado;
    return true;
}

// A selection change only updates the Abrir button.
void TFrmLotesEnviados::StringGridProtocolosClick() {
    std::string arquivo;
    PegaArquivoProtocolo(arquivo);
}

void TFrmLotesEnviados::ButtonAbrirProtocoloClick() {
    std::string arquivo;
    if (PegaArquivoProtocolo(arquivo))
        MostraFalha(estacao_, AbreProtocolo(arquivo, servicos_));
}

void TFrmLotesEnviados::ButtonGerarProtocoloClick() {
    EmiteProtocolo();
}

// The button is disabled during issuing and enabled again afterwards, whether issuing succeeded,
// produced no number or threw. A missing PDF reader is only traced and does not stop the receipt.
void TFrmLotesEnviados::EmiteProtocolo() {
    if (!servicos_.EmiteProtocolos())
        return;
    ButtonGerarProtocolo->setEnabled(false);
    try {
        if (estacao_.Config.VerificaAcrobat == 1 && !servicos_.LeitorPdfInstalado())
            Trace("Não foi possível identificar se o Acrobat Reader está instalado.", true);
        int numero = 0;
        {
            // The library talks to the server and draws the PDF on this thread.
            JanelaOcupada ocupada(this);
            // Blocks the GUI thread until the library returns, so the window is disabled
            // meanwhile.
            numero = servicos_.GeraProtocolo(estacao_.IniFileName);
        }
        // A positive number means a receipt was issued. The lists are reloaded, the new receipt is
        // opened and the receipt list is reread. Zero or less shows nothing.
        if (numero > 0) {
            CarregaGrids();
            MostraFalha(estacao_, AbreProtocolo(ArquivoProtocolo(estacao_, numero), servicos_));
            CarregaGridProtocolos();
        }
    } catch (const std::exception& e) {
        Trace("Falha na Geração de Protocolo - Erro 001 - MSG" + std::string(e.what()), true);
        MostraMensagem(estacao_, "Falha na Geração de Protocolo\rErro 001 - MSG" + std::string(e.what()));
    }
    ButtonGerarProtocolo->setEnabled(true);
}
