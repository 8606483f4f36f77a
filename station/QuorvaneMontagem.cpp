// The capture window's controls: how the window is built, laid out and wired to its handlers.
#include "station/Quorvane.h"

#include "foundation/UArquivos.h"
#include "foundation/UEstacao.h"
#include "imaging/UCamera.h"
#include "imaging/UImagemView.h"
#include "imaging/UScanner.h"
#include "platform/UInstancias.h"
#include "serverlink/UVerificaUpdate.h"
#include "station/UListaArquivos.h"
#include "station/UNotificadorQt.h"
#include "station/UPainelProcesso.h"
#include "station/UTextoJanela.h"

#include <utility>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Minimum window size; the constructor then opens the window at 860 by 557.
constexpr int kLarguraMinima = 780;
constexpr int kAlturaMinima = 500;

// Section heading: a Rotulo label made bold, with white text on a dark background.
QLabel* Titulo(const QString& texto, QWidget* pai) {
    QLabel* label = Rotulo(texto, pai);
    QFont fonte = label->font();
    fonte.setBold(true);
    label->setFont(fonte);
    label->setStyleSheet(QStringLiteral("background:#1f3a5f;color:white;padding:4px;"));
    return label;
}

} // namespace

// The window's delete question replaces the station's through std::exchange, and the previous one
// is kept in perguntaAnterior_ for the destructor to put back.
TFrmMainTrivela::TFrmMainTrivela(TEstacao& estacao, ServicosJanelaCaptura& servicos, QWidget* parent)
    : QWidget(parent), estacao_(estacao), perguntaApagar_(estacao),
      perguntaAnterior_(std::exchange(estacao.PerguntaApagar, &perguntaApagar_)), servicos_(servicos) {
    // The program image is set in definicoes_ before any control is built.
    DefineImagemPrograma(definicoes_, estacao_.Config);
    setWindowTitle(QStringLiteral("Captura Eletrônica de Documentos"));
    setStyleSheet(QStringLiteral("TFrmMainTrivela{background:white;}"));
    setMinimumSize(kLarguraMinima, kAlturaMinima);
    resize(860, 557);
    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    // The build order matters: MontaIndices creates painel_ and controlador_, MontaPaginas hands
    // controlador_ to TabSheetFiles, and MontaControlador needs every control to exist already.
    MontaTopo();
    raiz->addWidget(PanelTopo);
    SplitterDados = Nomeia(new QSplitter(Qt::Horizontal, this), "SplitterDados");
    MontaSelecao();
    MontaIndices();
    MontaPaginas();
    SplitterDados->addWidget(PanelSelDados);
    SplitterDados->addWidget(PanelIndices);
    SplitterDados->addWidget(PageControl);
    SplitterDados->setChildrenCollapsible(false);
    // Stretch factor on index 2 (PageControl), so the image area takes the extra width when the
    // window grows.
    SplitterDados->setStretchFactor(2, 1);
    raiz->addWidget(SplitterDados, 1);
    PanelMensagem = new TPainelMensagem(this);
    raiz->addWidget(PanelMensagem);
    auto* rodape = new QHBoxLayout;
    rodape->setContentsMargins(6, 0, 6, 6);
    rodape->addStretch();
    ButtonConcluir = Nomeia(new QPushButton(QStringLiteral("Concluir"), this), "ButtonConcluir");
    rodape->addWidget(ButtonConcluir);
    raiz->addLayout(rodape);
    // Wiring and the tab order come only after every control and the controller exist.
    MontaControlador();
    Conecta();
    DefineOrdemFoco();
    // Concluir starts disabled; AtualizaProcessoAberto enables it while a process is open.
    ButtonConcluir->setEnabled(false);
    // An application-wide filter, so eventFilter sees events of every widget, not only of this
    // window; the destructor removes it.
    qApp->installEventFilter(this);
    // The window is centred on the primary screen; without one it stays where it was placed.
    if (QScreen* tela = QGuiApplication::primaryScreen())
        move(tela->availableGeometry().center() - rect().center());
}

TFrmMainTrivela::~TFrmMainTrivela() {
    // The update checker and the camera are released explicitly at the start of the destructor,
    // before the event filter is removed and the station's question is restored.
    verificaUpdate_.reset();
    camera_.reset();
    qApp->removeEventFilter(this);
    // Puts the station's previous delete question back, so the station keeps no pointer to the
    // perguntaApagar_ that this window owns.
    estacao_.PerguntaApagar = perguntaAnterior_;
}

void TFrmMainTrivela::MontaTopo() {
    PanelTopo = Nomeia(new QFrame(this), "PanelTopo");
    PanelTopo->setStyleSheet(QStringLiteral("QFrame{background:#eef3f8;}"));
    BarraTopo = Nomeia(new TBarraTopo(false, PanelTopo), "BarraTopo");
    // The bar locks its options while a process is being edited or the open content holds
    // anything. controlador_ is created later, in MontaIndices, so the bar must not call this
    // before then.
    BarraTopo->DefineOpcoesBloqueadas(
        [this] { return controlador_->Processo().EditandoProcesso || controlador_->ConteudoAberto().TemConteudo(); });
    (new QHBoxLayout(PanelTopo))->addWidget(BarraTopo);
}

void TFrmMainTrivela::MontaSelecao() {
    PanelSelDados = Nomeia(new QFrame(this), "PanelSelDados");
    auto* layout = new QVBoxLayout(PanelSelDados);
    layout->addWidget(Titulo(QStringLiteral("Identificação de Documentos"), PanelSelDados));
    // ComboBoxSources and ComboBoxProcessos belong to Selecao; the window only keeps pointers to
    // them.
    Selecao = Nomeia(new TSelecaoProcesso(estacao_, TSelecaoProcesso::ENomes::Acima, PanelSelDados), "Selecao");
    ComboBoxSources = Selecao->Sources();
    ComboBoxProcessos = Selecao->Processos();
    layout->addWidget(Selecao);
    PanelDocs = Nomeia(new QFrame(PanelSelDados), "PanelDocs");
    auto* docs = new QVBoxLayout(PanelDocs);
    ListViewDocumentos = Nomeia(new QListWidget(PanelDocs), "ListViewDocumentos");
    docs->addWidget(ListViewDocumentos);
    // The documents panel starts hidden.
    PanelDocs->hide();
    layout->addWidget(PanelDocs);
    layout->addStretch();
}

void TFrmMainTrivela::MontaIndices() {
    PanelIndices = Nomeia(new QFrame(this), "PanelIndices");
    auto* layout = new QVBoxLayout(PanelIndices);
    layout->addWidget(Titulo(QStringLiteral("Indexação"), PanelIndices));
    ScrollBoxIndices = Nomeia(new QScrollArea(PanelIndices), "ScrollBoxIndices");
    // The scroll area does not resize its content to fit, so it scrolls when the panel is larger
    // than the area.
    ScrollBoxIndices->setWidgetResizable(false);
    layout->addWidget(ScrollBoxIndices, 1);
    // The controller is built here because it needs the index panel; the TabSheetFiles tab and
    // MontaControlador both depend on it.
    painel_ = new TPainelIndices(ScrollBoxIndices);
    controlador_ = std::make_unique<TControladorCaptura>(estacao_, definicoes_, *painel_);
    // Enter on the last index field moves the focus on, as Tab would.
    connect(painel_, &TPainelIndices::EnterUltimoCampo, this, [this] { MoveFoco(true); });
    ButtonCorrigir = Nomeia(new QPushButton(QStringLiteral("Corrigir"), PanelIndices), "ButtonCorrigir");
    layout->addWidget(ButtonCorrigir, 0, Qt::AlignRight);
}

void TFrmMainTrivela::MontaPaginas() {
    PageControl = Nomeia(new QTabWidget(this), "PageControl");
    // The tabs start disabled.
    PageControl->setEnabled(false);

    TabSheetImagens = Nomeia(new QWidget, "TabSheetImagens");
    auto* imagens = new QVBoxLayout(TabSheetImagens);
    // Two rows: the image area keeps its words whole at the window's own size.
    auto* barra = new QGridLayout;
    ButtonCapturar = Nomeia(new QPushButton(QStringLiteral("Capturar"), TabSheetImagens), "ButtonCapturar");
    CheckBoxDuplex = Nomeia(new QCheckBox(QStringLiteral("Frente-Verso"), TabSheetImagens), "CheckBoxDuplex");
    CheckBoxMultiAquire =
        Nomeia(new QCheckBox(QStringLiteral("Múltiplas Páginas"), TabSheetImagens), "CheckBoxMultiAquire");
    CheckBoxColorido = Nomeia(new QCheckBox(QStringLiteral("Colorido"), TabSheetImagens), "CheckBoxColorido");
    barra->addWidget(ButtonCapturar, 0, 0);
    barra->addWidget(CheckBoxDuplex, 0, 1);
    barra->addWidget(CheckBoxMultiAquire, 0, 2);
    // Colorido goes to row 1, column 2; the paper-size panel spans row 1, columns 0 and 1;
    // stretching column 3 keeps the controls to the left.
    barra->addWidget(CheckBoxColorido, 1, 2);
    PanelPaperSize = Nomeia(new QFrame(TabSheetImagens), "PanelPaperSize");
    auto* papel = new QHBoxLayout(PanelPaperSize);
    papel->setContentsMargins(0, 0, 0, 0);
    LabelPageSize = Nomeia(Rotulo(QStringLiteral("Tamanho da Página"), PanelPaperSize), "LabelPageSize");
    ComboBoxPageSize = Nomeia(new QComboBox(PanelPaperSize), "ComboBoxPageSize");
    // A4 and A3 are the starting items; ConectaScannerJanela loads the list from the station's
    // paper sizes.
    ComboBoxPageSize->addItems({QStringLiteral("A4"), QStringLiteral("A3")});
    papel->addWidget(LabelPageSize);
    papel->addWidget(ComboBoxPageSize);
    papel->addStretch();
    barra->addWidget(PanelPaperSize, 1, 0, 1, 2);
    barra->setColumnStretch(3, 1);
    imagens->addLayout(barra);
    LEADImage = Nomeia(new TVisualizadorImagem(TabSheetImagens), "LEADImage");
    // This wrapper around LEADImage is the page view the controller receives in DefinePaginas.
    visualizador_ = std::make_unique<VisualizadorImagemCaptura>(LEADImage);
    imagens->addWidget(LEADImage, 1);
    MenuPagina = Nomeia(new QMenu(this), "MenuPagina");
    MenuItemMoverPagina = Nomeia(MenuPagina->addAction(QStringLiteral("Mover Página")), "MenuItemMoverPagina");
    MenuItemRotacionar = Nomeia(MenuPagina->addAction(QStringLiteral("Rotacionar Imagem 90º")), "MenuItemRotacionar");
    MenuPagina->addSeparator();
    MenuItemRemoverPagina = Nomeia(MenuPagina->addAction(QStringLiteral("Remover Página")), "MenuItemRemoverPagina");
    // A custom context menu, so a right click opens MenuPagina through the lambda in Conecta.
    LEADImage->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* paginas = new QHBoxLayout;
    SpeedButtonAnterior =
        Nomeia(new QPushButton(QStringLiteral("<< Anterior"), TabSheetImagens), "SpeedButtonAnterior");
    EditPageNum = Nomeia(new QLineEdit(TabSheetImagens), "EditPageNum");
    EditPageNum->setAlignment(Qt::AlignCenter);
    SpeedButton1 = Nomeia(new QPushButton(QStringLiteral("Próxima >>"), TabSheetImagens), "SpeedButton1");
    paginas->addWidget(SpeedButtonAnterior);
    paginas->addWidget(EditPageNum, 1);
    paginas->addWidget(SpeedButton1);
    imagens->addLayout(paginas);
    Button_ImagensRefazer =
        Nomeia(new QPushButton(QStringLiteral("Refazer"), TabSheetImagens), "Button_ImagensRefazer");
    imagens->addWidget(Button_ImagensRefazer, 0, Qt::AlignLeft);
    PageControl->addTab(TabSheetImagens, QStringLiteral("Imagens"));

    // The files tab is given the controller, so it must be built after MontaIndices.
    TabSheetFiles = Nomeia(new TAbaArquivos(estacao_, *controlador_, servicos_, PageControl), "TabSheetFiles");
    PageControl->addTab(TabSheetFiles, QStringLiteral("Arquivos"));

    TabSheetWebCam = Nomeia(new QWidget, "TabSheetWebCam");
    auto* foto = new QVBoxLayout(TabSheetWebCam);
    PanelCamera = Nomeia(new QFrame(TabSheetWebCam), "PanelCamera");
    auto* camera = new QVBoxLayout(PanelCamera);
    camera->setContentsMargins(0, 0, 0, 0);
    VideoWindow = Nomeia(Rotulo(QString(), PanelCamera), "VideoWindow");
    VideoWindow->setAlignment(Qt::AlignCenter);
    // VideoWindow holds the live frames, which are scaled to its size in MostraCameraAoVivo.
    VideoWindow->setMinimumSize(160, 120);
    VideoWindow->setStyleSheet(QStringLiteral("background:black;"));
    camera->addWidget(VideoWindow, 1);
    foto->addWidget(PanelCamera, 1);
    PanelImagemFoto = Nomeia(new QFrame(TabSheetWebCam), "PanelImagemFoto");
    auto* imagemFoto = new QVBoxLayout(PanelImagemFoto);
    imagemFoto->setContentsMargins(0, 0, 0, 0);
    LEADImageFoto = Nomeia(new TVisualizadorImagem(PanelImagemFoto), "LEADImageFoto");
    visualizadorFoto_ = std::make_unique<VisualizadorImagemCaptura>(LEADImageFoto);
    imagemFoto->addWidget(LEADImageFoto, 1);
    // The photo panel starts hidden, with the camera panel shown in its place.
    PanelImagemFoto->hide();
    foto->addWidget(PanelImagemFoto, 1);
    auto* botoesFoto = new QHBoxLayout;
    ButtonWebCamCapturarFoto =
        Nomeia(new QPushButton(QStringLiteral("Capturar"), TabSheetWebCam), "ButtonWebCamCapturarFoto");
    Button_WebCamRemover = Nomeia(new QPushButton(QStringLiteral("Remover"), TabSheetWebCam), "Button_WebCamRemover");
    botoesFoto->addWidget(ButtonWebCamCapturarFoto);
    botoesFoto->addWidget(Button_WebCamRemover);
    foto->addLayout(botoesFoto);
    PageControl->addTab(TabSheetWebCam, QStringLiteral("Foto"));
}

void TFrmMainTrivela::Conecta() {
    connect(BarraTopo, &TBarraTopo::SairClicado, this, &TFrmMainTrivela::ImageSairClick);
    connect(BarraTopo, &TBarraTopo::CancelarClicado, this, &TFrmMainTrivela::ImageCancelarClick);
    connect(BarraTopo, &TBarraTopo::AjudaClicada, this, &TFrmMainTrivela::ImageElearningClick);
    connect(BarraTopo, &TBarraTopo::RelatoriosClicados, this, &TFrmMainTrivela::ImageRelatoriosClick);
    connect(BarraTopo, &TBarraTopo::OpcoesClicadas, this, &TFrmMainTrivela::ImageOpcoesClick);
    connect(ButtonCorrigir, &QPushButton::clicked, this, &TFrmMainTrivela::ButtonCorrigirClick);
    connect(ButtonConcluir, &QPushButton::clicked, this, &TFrmMainTrivela::ButtonConcluirClick);
    connect(SpeedButtonAnterior, &QPushButton::clicked, this, &TFrmMainTrivela::SpeedButtonAnteriorClick);
    connect(SpeedButton1, &QPushButton::clicked, this, &TFrmMainTrivela::SpeedButton1Click);
    connect(EditPageNum, &QLineEdit::returnPressed, this, &TFrmMainTrivela::EditPageNumKeyDown);
    connect(LEADImage, &TVisualizadorImagem::Clicado, this, &TFrmMainTrivela::LEADImageClick);
    connect(ButtonCapturar, &QPushButton::clicked, this, &TFrmMainTrivela::ButtonCapturarClick);
    connect(CheckBoxColorido, &QCheckBox::clicked, this, &TFrmMainTrivela::CheckBoxColoridoClick);
    connect(MenuItemMoverPagina, &QAction::triggered, this, &TFrmMainTrivela::MenuItemMoverPaginaClick);
    connect(MenuItemRemoverPagina, &QAction::triggered, this, &TFrmMainTrivela::MenuItemRemoverPaginaClick);
    connect(MenuItemRotacionar, &QAction::triggered, this, &TFrmMainTrivela::MenuItemRotacionarClick);
    connect(Button_ImagensRefazer, &QPushButton::clicked, this, &TFrmMainTrivela::Button_ImagensRefazerClick);
    connect(ButtonWebCamCapturarFoto, &QPushButton::clicked, this, &TFrmMainTrivela::ButtonWebCamCapturarFotoClick);
    connect(Button_WebCamRemover, &QPushButton::clicked, this, &TFrmMainTrivela::Button_WebCamRemoverClick);
    // A tab change goes to PageControlChange, which stops or starts the camera.
    connect(PageControl, &QTabWidget::currentChanged, this, &TFrmMainTrivela::PageControlChange);
    connect(LEADImage, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { MenuPagina->popup(LEADImage->mapToGlobal(p)); });
    connect(Selecao, &TSelecaoProcesso::SourceEscolhida, this, &TFrmMainTrivela::EscolheSource);
    connect(Selecao, &TSelecaoProcesso::ClasseEscolhida, this, &TFrmMainTrivela::EscolheClasse);
    connect(TabSheetFiles, &TAbaArquivos::ArquivosAlterados, this, &TFrmMainTrivela::RegistraArquivos);
    // The two lists and the page field are also filtered one by one, in addition to the
    // application-wide filter.
    ComboBoxSources->installEventFilter(this);
    ComboBoxProcessos->installEventFilter(this);
    EditPageNum->installEventFilter(this);
    // A close request from a later start arrives as WMCopyData; a restore request brings the
    // window forward and activates it.
    connect(&TituloAplicacao(), &MarcadorInstancia::FechamentoPedido, this, &TFrmMainTrivela::WMCopyData);
    connect(&TituloAplicacao(), &MarcadorInstancia::RestauracaoPedida, this, [this] {
        showNormal();
        raise();
        activateWindow();
    });
}

void TFrmMainTrivela::DefineOrdemFoco() {
    // The order an operator reads the window in: source, class, the index fields (the panel puts them in the
    // place of their area), the image controls, "Concluir"; "Corrigir", which empties every field, last.
    std::vector<QWidget*> ordem = {
        ComboBoxSources,     ComboBoxProcessos,   ScrollBoxIndices, PageControl->tabBar(), ButtonCapturar,
        CheckBoxDuplex,      CheckBoxMultiAquire, CheckBoxColorido, ComboBoxPageSize,      LEADImage,
        SpeedButtonAnterior, EditPageNum,         SpeedButton1,     Button_ImagensRefazer};
    // The files tab adds its own controls to the chain, between the image controls and the photo
    // buttons.
    const std::vector<QWidget*> arquivos = TabSheetFiles->OrdemFoco();
    ordem.insert(ordem.end(), arquivos.begin(), arquivos.end());
    ordem.insert(ordem.end(), {ButtonWebCamCapturarFoto, Button_WebCamRemover, ButtonConcluir, ButtonCorrigir});
    // Each pair sets one link in the chain, for example Sources before Processos and Processos
    // before ScrollBoxIndices, giving the whole order.
    for (size_t i = 1; i < ordem.size(); ++i)
        setTabOrder(ordem[i - 1], ordem[i]);
    // Its fields take the focus, one by one; the area itself is no stop on the way.
    ScrollBoxIndices->setFocusPolicy(Qt::NoFocus);
}

void TFrmMainTrivela::MontaControlador() {
    // The controller receives the window's controls here and works on them directly from then on.
    controlador_->DefineJanela(this, ComboBoxSources, ComboBoxProcessos, Selecao->PainelProcessos(), PanelIndices);
    controlador_->DefinePaginas(PageControl, visualizador_.get(), EditPageNum);
    controlador_->DefineMenuPagina(MenuItemMoverPagina, MenuItemRotacionar, MenuItemRemoverPagina);
    // The file list and the PDF-join box are looked up by object name inside the files tab; if
    // none is found, findChild passes null.
    controlador_->DefineAnexos(visualizadorFoto_.get(),
                               TabSheetFiles->findChild<QListWidget*>(QStringLiteral("ListBoxArquivos")),
                               TabSheetFiles->findChild<QCheckBox*>(QStringLiteral("CheckBoxUnirPDF")));
    controlador_->DefineSelecao(PanelSelDados, Selecao->RotuloNomeProcesso());
}
