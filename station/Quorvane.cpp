#include "station/Quorvane.h"

#include "capture/UClasses.h"
#include "capture/UConclusao.h"
#include "capture/UTipos.h"
#include "capture/Uvalidate.h"
#include "foundation/UArquivos.h"
#include "foundation/UConfig.h"
#include "foundation/UNotificador.h"
#include "foundation/UTrace.h"
#include "foundation/encrypt.h"
#include "imaging/UCamera.h"
#include "imaging/UImagemView.h"
#include "imaging/UScanner.h"
#include "platform/UAbreDocumento.h"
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
#include "station/UFotoWebCam.h"
#include "station/UImportaDiretorio.h"
#include "station/UInicializacao.h"
#include "station/UInicio.h"
#include "station/UListaArquivos.h"
#include "station/ULogin.h"
#include "station/UNotificadorQt.h"
#include "station/UPaginas.h"
#include "station/UPainelProcesso.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QFocusEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <sys/stat.h>
#include <unistd.h>

TFrmMainTrivela* FrmMainTrivela = nullptr;

namespace {

constexpr int kLarguraMinima = 780;
constexpr int kAlturaMinima = 500;
constexpr int kAreaImagens = 280;

QString Q(const std::string& texto) {
    return QString::fromStdString(texto);
}

QLabel* Rotulo(const QString& texto, QWidget* pai) {
    auto* label = new QLabel(texto, pai);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLabel* Titulo(const QString& texto, QWidget* pai) {
    QLabel* label = Rotulo(texto, pai);
    QFont fonte = label->font();
    fonte.setBold(true);
    label->setFont(fonte);
    label->setStyleSheet(QStringLiteral("background:#1f3a5f;color:white;padding:4px;"));
    return label;
}

bool ExisteArquivo(const std::string& caminho) {
    struct stat st {};
    return stat(caminho.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string SubstituiTodos(std::string texto, const std::string& de, const std::string& para) {
    for (size_t pos = texto.find(de); pos != std::string::npos; pos = texto.find(de, pos + para.size()))
        texto.replace(pos, de.size(), para);
    return texto;
}

// A modal box waiting for the operator gets its cancel as soon as its own loop runs.
void FechaCaixa(QWidget* janela) {
    auto* caixa = qobject_cast<QDialog*>(janela);
    if (caixa && caixa->isWindow() && caixa->isVisible() && caixa->isModal())
        QMetaObject::invokeMethod(caixa, &QDialog::reject, Qt::QueuedConnection);
}

} // namespace

ServicosJanelaCaptura ServicosPadraoCaptura() {
    ServicosJanelaCaptura s;
    s.TestaConexao = [](std::string& passo) { return ::TestaConexao(passo); };
    s.Pergunta = PerguntaSimNao;
    s.IniciaPrograma = ::IniciaPrograma;
    s.AbreDocumento = ::AbreDocumento;
    s.AtualizaProcessos = [](std::string& mensagem) { return ::AtualizaProcessos(mensagem); };
    s.ConfirmaSaida = [] { return ::ConfirmaSaida(); };
    s.MostraBoasVindas = [](const std::string& endereco) {
        TfrmMensagemCapture boasVindas;
        TCargaBoasVindas carga;
        QObject::connect(boasVindas.WebBrowser1, &TNavegadorBoasVindas::PaginaPedida, &carga,
                         &TCargaBoasVindas::Carrega);
        QObject::connect(&carga, &TCargaBoasVindas::PaginaCarregada, boasVindas.WebBrowser1,
                         &TNavegadorBoasVindas::MostraPagina);
        boasVindas.WebBrowser1->Navigate(endereco);
        boasVindas.exec();
    };
    s.CriaScanner = [] { return ::CriaScanner(); };
    s.CriaCamera = [] { return CriaDriverV4l2(); };
    s.VerificaAtualizacao = [](const std::string& versao) { return ::VerificaAtualizacao(versao); };
    return s;
}

TImagemFerramenta::TImagemFerramenta(const QIcon& icone, const QString& dica, QWidget* parent)
    : QWidget(parent), icone_(icone) {
    setToolTip(dica);
    setFixedSize(40, 40);
    setCursor(Qt::PointingHandCursor);
}

void TImagemFerramenta::MudaImagem(int indice) {
    if (indice_ == indice)
        return;
    indice_ = indice;
    update();
}

void TImagemFerramenta::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (indice_ == 1)
        p.fillRect(rect(), QColor(0xd6, 0xe6, 0xf5));
    // A tool that does nothing now looks so.
    icone_.paint(&p, rect().adjusted(6, 6, -6, -6), Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
}

void TImagemFerramenta::mouseReleaseEvent(QMouseEvent*) {
    emit Click();
}

void TImagemFerramenta::enterEvent(QEnterEvent*) {
    emit MouseMove();
}

TFrmMainTrivela::TFrmMainTrivela(ServicosJanelaCaptura servicos, QWidget* parent)
    : QWidget(parent), servicos_(std::move(servicos)) {
    FrmMainTrivela = this;
    setWindowTitle(QStringLiteral("Captura Eletrônica de Documentos"));
    setStyleSheet(QStringLiteral("TFrmMainTrivela{background:white;}"));
    setMinimumSize(kLarguraMinima, kAlturaMinima);
    resize(860, 557);
    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    MontaTopo();
    raiz->addWidget(PanelTopo);
    SplitterDados = new QSplitter(Qt::Horizontal, this);
    MontaSelecao();
    MontaIndices();
    MontaPaginas();
    SplitterDados->addWidget(PanelSelDados);
    SplitterDados->addWidget(PanelIndices);
    SplitterDados->addWidget(PageControl);
    SplitterDados->setChildrenCollapsible(false);
    SplitterDados->setStretchFactor(2, 1);
    raiz->addWidget(SplitterDados, 1);
    PanelMensagem = new QFrame(this);
    auto* mensagem = new QHBoxLayout(PanelMensagem);
    LabelMensagem = Rotulo(QString(), PanelMensagem);
    LabelMensagem->setStyleSheet(QStringLiteral("color:#a00000;"));
    mensagem->addWidget(LabelMensagem);
    PanelMensagem->hide();
    raiz->addWidget(PanelMensagem);
    auto* rodape = new QHBoxLayout;
    rodape->setContentsMargins(6, 0, 6, 6);
    rodape->addStretch();
    ButtonConcluir = new QPushButton(QStringLiteral("Concluir"), this);
    rodape->addWidget(ButtonConcluir);
    raiz->addLayout(rodape);
    Conecta();
    DefineOrdemFoco();
    qApp->installEventFilter(this);
    // Page files that resist deletion are the operator's call: try again or keep them.
    DefinePerguntaApagarArquivo(PerguntaTentarNovamente);
    if (QScreen* tela = QGuiApplication::primaryScreen())
        move(tela->availableGeometry().center() - rect().center());
}

TFrmMainTrivela::~TFrmMainTrivela() {
    verificaUpdate_.reset();
    camera_.reset();
    qApp->removeEventFilter(this);
    DefinePerguntaApagarArquivo({});
    if (FrmMainTrivela == this)
        FrmMainTrivela = nullptr;
}

void TFrmMainTrivela::MontaTopo() {
    PanelTopo = new QFrame(this);
    PanelTopo->setStyleSheet(QStringLiteral("QFrame{background:#eef3f8;}"));
    auto* topo = new QHBoxLayout(PanelTopo);
    QStyle* estilo = style();
    ImageElearning =
        new TImagemFerramenta(estilo->standardIcon(QStyle::SP_DialogHelpButton),
                              QStringLiteral("Aprenda sobre o sistema de Captura Eletrônica de documentos"), PanelTopo);
    ImageSobre = new TImagemFerramenta(estilo->standardIcon(QStyle::SP_MessageBoxInformation),
                                       QStringLiteral("Informações do Programa"), PanelTopo);
    ImageOpcoes = new TImagemFerramenta(estilo->standardIcon(QStyle::SP_FileDialogDetailedView),
                                        QStringLiteral("Opções de configuração"), PanelTopo);
    ImageCancelar = new TImagemFerramenta(estilo->standardIcon(QStyle::SP_DialogCancelButton),
                                          QStringLiteral("Cancelar o processo"), PanelTopo);
    ImageRelatorios =
        new TImagemFerramenta(estilo->standardIcon(QStyle::SP_FileDialogContentsView), QString(), PanelTopo);
    ImageSair = new TImagemFerramenta(estilo->standardIcon(QStyle::SP_DialogCloseButton),
                                      QStringLiteral("Encerrar o programa"), PanelTopo);
    for (TImagemFerramenta* imagem : {ImageElearning, ImageSobre, ImageOpcoes, ImageCancelar, ImageRelatorios})
        topo->addWidget(imagem);
    LabelNomeUser = Rotulo(QString(), PanelTopo);
    topo->addWidget(LabelNomeUser);
    topo->addStretch();
    topo->addWidget(ImageSair);
    LabelVersao = Rotulo(QString(), PanelTopo);
    topo->addWidget(LabelVersao);
}

void TFrmMainTrivela::MontaSelecao() {
    PanelSelDados = new QFrame(this);
    auto* layout = new QVBoxLayout(PanelSelDados);
    layout->addWidget(Titulo(QStringLiteral("Identificação de Documentos"), PanelSelDados));
    PanelSources = new QFrame(PanelSelDados);
    auto* sources = new QVBoxLayout(PanelSources);
    LabelNomeCliente = Rotulo(QStringLiteral("Nome do Cliente"), PanelSources);
    LabelNomeOrigem = Rotulo(QString(), PanelSources);
    ComboBoxSources = new QComboBox(PanelSources);
    sources->addWidget(LabelNomeCliente);
    sources->addWidget(LabelNomeOrigem);
    sources->addWidget(ComboBoxSources);
    layout->addWidget(PanelSources);
    PanelProcessos = new QFrame(PanelSelDados);
    auto* processos = new QVBoxLayout(PanelProcessos);
    LabelProcesso = Rotulo(QStringLiteral("Processo"), PanelProcessos);
    LabelNomeProcesso = Rotulo(QString(), PanelProcessos);
    ComboBoxProcessos = new QComboBox(PanelProcessos);
    processos->addWidget(LabelProcesso);
    processos->addWidget(LabelNomeProcesso);
    processos->addWidget(ComboBoxProcessos);
    layout->addWidget(PanelProcessos);
    PanelDocs = new QFrame(PanelSelDados);
    auto* docs = new QVBoxLayout(PanelDocs);
    ListViewDocumentos = new QListWidget(PanelDocs);
    docs->addWidget(ListViewDocumentos);
    PanelDocs->hide();
    layout->addWidget(PanelDocs);
    layout->addStretch();
}

void TFrmMainTrivela::MontaIndices() {
    PanelIndices = new QFrame(this);
    auto* layout = new QVBoxLayout(PanelIndices);
    layout->addWidget(Titulo(QStringLiteral("Indexação"), PanelIndices));
    ScrollBoxIndices = new QScrollArea(PanelIndices);
    ScrollBoxIndices->setWidgetResizable(false);
    layout->addWidget(ScrollBoxIndices, 1);
    ButtonCorrigir = new QPushButton(QStringLiteral("Corrigir"), PanelIndices);
    layout->addWidget(ButtonCorrigir, 0, Qt::AlignRight);
}

void TFrmMainTrivela::MontaPaginas() {
    PageControl = new QTabWidget(this);
    PageControl->setEnabled(false);

    TabSheetImagens = new QWidget;
    auto* imagens = new QVBoxLayout(TabSheetImagens);
    // Two rows: the image area keeps its words whole at the window's own size.
    auto* barra = new QGridLayout;
    ButtonCapturar = new QPushButton(QStringLiteral("Capturar"), TabSheetImagens);
    CheckBoxDuplex = new QCheckBox(QStringLiteral("Frente-Verso"), TabSheetImagens);
    CheckBoxMultiAquire = new QCheckBox(QStringLiteral("Múltiplas Páginas"), TabSheetImagens);
    CheckBoxColorido = new QCheckBox(QStringLiteral("Colorido"), TabSheetImagens);
    barra->addWidget(ButtonCapturar, 0, 0);
    barra->addWidget(CheckBoxDuplex, 0, 1);
    barra->addWidget(CheckBoxMultiAquire, 0, 2);
    barra->addWidget(CheckBoxColorido, 1, 2);
    PanelPaperSize = new QFrame(TabSheetImagens);
    auto* papel = new QHBoxLayout(PanelPaperSize);
    papel->setContentsMargins(0, 0, 0, 0);
    LabelPageSize = Rotulo(QStringLiteral("Tamanho da Página"), PanelPaperSize);
    ComboBoxPageSize = new QComboBox(PanelPaperSize);
    ComboBoxPageSize->addItems({QStringLiteral("A4"), QStringLiteral("A3")});
    papel->addWidget(LabelPageSize);
    papel->addWidget(ComboBoxPageSize);
    papel->addStretch();
    barra->addWidget(PanelPaperSize, 1, 0, 1, 2);
    barra->setColumnStretch(3, 1);
    imagens->addLayout(barra);
    LEADImage = new TVisualizadorImagem(TabSheetImagens);
    visualizador_ = std::make_unique<VisualizadorImagemCaptura>(LEADImage);
    imagens->addWidget(LEADImage, 1);
    MenuPagina = new QMenu(this);
    MenuItemMoverPagina = MenuPagina->addAction(QStringLiteral("Mover Página"));
    MenuItemRotacionar = MenuPagina->addAction(QStringLiteral("Rotacionar Imagem 90º"));
    MenuPagina->addSeparator();
    MenuItemRemoverPagina = MenuPagina->addAction(QStringLiteral("Remover Página"));
    LEADImage->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* paginas = new QHBoxLayout;
    SpeedButtonAnterior = new QPushButton(QStringLiteral("<< Anterior"), TabSheetImagens);
    EditPageNum = new QLineEdit(TabSheetImagens);
    EditPageNum->setAlignment(Qt::AlignCenter);
    SpeedButton1 = new QPushButton(QStringLiteral("Próxima >>"), TabSheetImagens);
    paginas->addWidget(SpeedButtonAnterior);
    paginas->addWidget(EditPageNum, 1);
    paginas->addWidget(SpeedButton1);
    imagens->addLayout(paginas);
    Button_ImagensRefazer = new QPushButton(QStringLiteral("Refazer"), TabSheetImagens);
    imagens->addWidget(Button_ImagensRefazer, 0, Qt::AlignLeft);
    PageControl->addTab(TabSheetImagens, QStringLiteral("Imagens"));

    TabSheetFiles = new QWidget;
    auto* arquivos = new QVBoxLayout(TabSheetFiles);
    auto* barraArquivos = new QHBoxLayout;
    ButtonAnexar = new QPushButton(QStringLiteral("Anexar Arquivo"), TabSheetFiles);
    CheckBoxUnirPDF = new QCheckBox(QStringLiteral("Unir arquivos PDF"), TabSheetFiles);
    CheckBoxUnirPDF->setEnabled(false);
    barraArquivos->addWidget(ButtonAnexar);
    barraArquivos->addWidget(CheckBoxUnirPDF);
    barraArquivos->addStretch();
    arquivos->addLayout(barraArquivos);
    ListBoxArquivos = new QListWidget(TabSheetFiles);
    arquivos->addWidget(ListBoxArquivos, 1);
    auto* botoesArquivos = new QHBoxLayout;
    ButtonRefazerArquivos = new QPushButton(QStringLiteral("Refazer"), TabSheetFiles);
    ButtonRemoverArquivo = new QPushButton(QStringLiteral("Remover"), TabSheetFiles);
    ButtonVisualizar = new QPushButton(QStringLiteral("Visualizar"), TabSheetFiles);
    botoesArquivos->addWidget(ButtonRefazerArquivos);
    botoesArquivos->addWidget(ButtonRemoverArquivo);
    botoesArquivos->addWidget(ButtonVisualizar);
    arquivos->addLayout(botoesArquivos);
    abaArquivos_ = new TAbaArquivos(
        {this, ButtonAnexar, CheckBoxUnirPDF, ListBoxArquivos, ButtonRefazerArquivos, ButtonRemoverArquivo,
         ButtonVisualizar},
        [this] {
            return QFileDialog::getOpenFileName(this, QStringLiteral("Anexar Arquivo"), QString(),
                                                QStringLiteral("*.*"))
                .toStdString();
        },
        [this](const std::string& texto) { return servicos_.Pergunta(texto); },
        [this](const std::string& arquivo) { return servicos_.AbreDocumento(arquivo); }, this);
    PageControl->addTab(TabSheetFiles, QStringLiteral("Arquivos"));

    TabSheetWebCam = new QWidget;
    auto* foto = new QVBoxLayout(TabSheetWebCam);
    PanelCamera = new QFrame(TabSheetWebCam);
    auto* camera = new QVBoxLayout(PanelCamera);
    camera->setContentsMargins(0, 0, 0, 0);
    VideoWindow = Rotulo(QString(), PanelCamera);
    VideoWindow->setAlignment(Qt::AlignCenter);
    VideoWindow->setMinimumSize(160, 120);
    VideoWindow->setStyleSheet(QStringLiteral("background:black;"));
    camera->addWidget(VideoWindow, 1);
    foto->addWidget(PanelCamera, 1);
    PanelImagemFoto = new QFrame(TabSheetWebCam);
    auto* imagemFoto = new QVBoxLayout(PanelImagemFoto);
    imagemFoto->setContentsMargins(0, 0, 0, 0);
    LEADImageFoto = new TVisualizadorImagem(PanelImagemFoto);
    visualizadorFoto_ = std::make_unique<VisualizadorImagemCaptura>(LEADImageFoto);
    imagemFoto->addWidget(LEADImageFoto, 1);
    PanelImagemFoto->hide();
    foto->addWidget(PanelImagemFoto, 1);
    auto* botoesFoto = new QHBoxLayout;
    ButtonWebCamCapturarFoto = new QPushButton(QStringLiteral("Capturar"), TabSheetWebCam);
    Button_WebCamRemover = new QPushButton(QStringLiteral("Remover"), TabSheetWebCam);
    botoesFoto->addWidget(ButtonWebCamCapturarFoto);
    botoesFoto->addWidget(Button_WebCamRemover);
    foto->addLayout(botoesFoto);
    PageControl->addTab(TabSheetWebCam, QStringLiteral("Foto"));
}

void TFrmMainTrivela::Conecta() {
    connect(ImageSair, &TImagemFerramenta::Click, this, &TFrmMainTrivela::ImageSairClick);
    connect(ImageCancelar, &TImagemFerramenta::Click, this, &TFrmMainTrivela::ImageCancelarClick);
    connect(ImageElearning, &TImagemFerramenta::Click, this, &TFrmMainTrivela::ImageElearningClick);
    connect(ImageRelatorios, &TImagemFerramenta::Click, this, &TFrmMainTrivela::ImageRelatoriosClick);
    connect(ImageOpcoes, &TImagemFerramenta::Click, this, &TFrmMainTrivela::ImageOpcoesClick);
    for (TImagemFerramenta* imagem :
         {ImageElearning, ImageSobre, ImageOpcoes, ImageCancelar, ImageRelatorios, ImageSair})
        connect(imagem, &TImagemFerramenta::MouseMove, this, [this, imagem] { ImageMouseMove(imagem); });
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
    connect(PageControl, &QTabWidget::currentChanged, this, &TFrmMainTrivela::PageControlChange);
    connect(LEADImage, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { MenuPagina->popup(LEADImage->mapToGlobal(p)); });
    ConectaEscolha(ComboBoxSources, [this] { SelecionaSource(); });
    ConectaEscolha(ComboBoxProcessos, [this] { TrocaProcesso(true, Controles()); });
    ComboBoxSources->installEventFilter(this);
    ComboBoxProcessos->installEventFilter(this);
    LabelMensagem->installEventFilter(this);
    EditPageNum->installEventFilter(this);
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
    const std::vector<QWidget*> ordem = {
        ComboBoxSources,          ComboBoxProcessos,    ScrollBoxIndices,      PageControl->tabBar(), ButtonCapturar,
        CheckBoxDuplex,           CheckBoxMultiAquire,  CheckBoxColorido,      ComboBoxPageSize,      LEADImage,
        SpeedButtonAnterior,      EditPageNum,          SpeedButton1,          Button_ImagensRefazer, ButtonAnexar,
        CheckBoxUnirPDF,          ListBoxArquivos,      ButtonRefazerArquivos, ButtonRemoverArquivo,  ButtonVisualizar,
        ButtonWebCamCapturarFoto, Button_WebCamRemover, ButtonConcluir,        ButtonCorrigir};
    for (size_t i = 1; i < ordem.size(); ++i)
        setTabOrder(ordem[i - 1], ordem[i]);
    // Its fields take the focus, one by one; the area itself is no stop on the way.
    ScrollBoxIndices->setFocusPolicy(Qt::NoFocus);
}

rControlesCaptura TFrmMainTrivela::Controles() {
    rControlesCaptura c;
    c.Janela = this;
    c.CheckBoxUnirPDF = CheckBoxUnirPDF;
    c.ComboBoxSources = ComboBoxSources;
    c.ComboBoxProcessos = ComboBoxProcessos;
    c.PanelProcessos = PanelProcessos;
    c.ScrollBoxIndices = ScrollBoxIndices;
    c.PanelIndices = PanelIndices;
    c.PanelSelDados = PanelSelDados;
    c.PageControl = PageControl;
    c.LEADImage = visualizador_.get();
    c.LEADImageFoto = visualizadorFoto_.get();
    c.ListBoxArquivos = ListBoxArquivos;
    c.EditPageNum = EditPageNum;
    c.MenuItemMoverPagina = MenuItemMoverPagina;
    c.MenuItemRotacionar = MenuItemRotacionar;
    c.MenuItemRemoverPagina = MenuItemRemoverPagina;
    c.LabelNomeProcesso = LabelNomeProcesso;
    return c;
}

rJanelaConclusao TFrmMainTrivela::JanelaConclusao() {
    rJanelaConclusao j;
    j.HabilitaJanela = [this](bool habilitada) { HabilitaJanela(habilitada); };
    j.ColetaValoresIndices = [] { ColetaValoresIndices(); };
    j.ValidaCampos = [this] { return ValidaCamposJanela(); };
    j.VerificaEspacoDisco = [] { return VerificaEspacoDisco(Config.Diretorio, true); };
    j.AjustaLarguraPaineis = [this] {
        AjustaLarguraPaineis(true, this, PanelIndices, PanelSelDados, ComboBoxSources, ComboBoxProcessos);
    };
    j.LimpaVisualizacao = [this] { LimpaVisualizacao(Controles()); };
    j.LimpaCamposIndices = [] { LimpaCamposIndices(); };
    j.GuardaSticks = [] { GuardaSticks(); };
    j.LimpaSelecao = [this] {
        PanelProcessos->setEnabled(false);
        ComboBoxSources->setCurrentIndex(-1);
        ComboBoxProcessos->setCurrentIndex(-1);
        LabelNomeOrigem->clear();
    };
    j.AbreProcesso = [this] {
        AbreProcesso(ComboBoxProcessos, this, ScrollBoxIndices, "Top", PageControl, LabelNomeProcesso);
    };
    j.LimpaNumeroPagina = [this] { EditPageNum->clear(); };
    j.Fecha = [this] {
        SairDoSistema = true;
        close();
    };
    return j;
}

bool TFrmMainTrivela::ValidaCamposJanela() {
    return ValidaCamposPainel([this](QWidget* alvo) {
        // The window is disabled while the check runs: the field takes the focus when it is enabled again.
        focoPendente_ = alvo;
        if (alvo && isEnabled())
            alvo->setFocus();
    });
}

bool TFrmMainTrivela::FormShow() {
    VersaoPrograma = VERSAO_PROGRAMA;
    setWindowTitle(Q(Config.DisplayName));
    LabelVersao->setText(QStringLiteral("V. ") + Q(VersaoPrograma));
    SaveCredentials(SessionUserName, SessionPassword);
    IniciaAgendadorExportacao();
    LabelNomeUser->setText(Q(SessionUserName));
    LabelNomeCliente->setText(Q(Language.LabelCliente));
    LabelProcesso->setText(Q(Language.LabelProcesso));
    const int definicao = Config.DefinitionId;
    std::string passo;
    if (!servicos_.TestaConexao(passo)) {
        LabelMensagem->setText(QStringLiteral("Houve um problema ao acessar o servidor\nErro: ") + Q(passo));
        PanelMensagem->show();
    }
    if (!AtualizaDefinicoesNaEntrada())
        return false;
    SaveDefinitionId(definicao, IniFileName);
    if (Config.EnableAutoUpdate == 1 && servicos_.VerificaAtualizacao && !verificaUpdate_) {
        verificaUpdate_ = std::make_unique<TVerificaUpdate>(VersaoPrograma, servicos_.VerificaAtualizacao);
        connect(verificaUpdate_.get(), &TVerificaUpdate::AtualizacaoIniciada, this,
                &TFrmMainTrivela::MostraAvisoAtualizacao, Qt::QueuedConnection);
        verificaUpdate_->start();
    }
    PanelProcessos->setEnabled(false);
    CarregaOrigensEClasses();
    CalculaTamanhoPainelDados();
    PageControl->setCurrentIndex(0);
    MostraBoasVindas();
    if (encerrando_)
        return false;
    PageControl->setTabVisible(PageControl->indexOf(TabSheetFiles), Config.AnexarArquivos == 1);
    PageControl->setTabVisible(PageControl->indexOf(TabSheetWebCam),
                               Config.WebCamInstaled == 1 && Config.EnableFoto == 1);
    setAcceptDrops(Config.AnexarArquivos == 1);
    ConectaScannerJanela();
    return !encerrando_;
}

bool TFrmMainTrivela::AtualizaDefinicoesNaEntrada() {
    bool atualiza =
        Config.AtualizaNaEntrada == 1 || (Config.AtualizaNaEntrada == 2 && DecryptText(Config.Sec1) != SessionUserName);
    if (!atualiza)
        return true;
    std::string mensagem;
    while (!CarregaDefinicoes(mensagem, false)) {
        if (encerrando_)
            return false;
        if (!servicos_.Pergunta("Houve uma falha ao atualizar as definições de Processos \r" + mensagem +
                                "\rDeseja tentar novamente?")) {
            SairDoSistema = true;
            close();
            return false;
        }
        mensagem.clear();
    }
    return !encerrando_;
}

bool TFrmMainTrivela::CarregaDefinicoes(std::string& mensagem, bool mostra) {
    // The progress window leaves this window working meanwhile: one run at a time, and a close request waits
    // for its end (the definitions are replaced in one final pass that must not be cut short).
    if (sincronizando_) {
        mensagem = "A atualização das Definições já está em andamento";
        return false;
    }
    sincronizando_ = true;
    const bool ok = servicos_.AtualizaProcessos && servicos_.AtualizaProcessos(mensagem);
    sincronizando_ = false;
    if (fechamentoPendente_) {
        Encerra();
        return ok;
    }
    if (ok) {
        if (mostra)
            MostraMensagem("Definições de Processos carregadas");
        return true;
    }
    if (mensagem.empty())
        mensagem = "Houve uma falha ao atualizar as Definições";
    return false;
}

void TFrmMainTrivela::CarregaOrigensEClasses() {
    CarregaSources();
    if (ListaSources.size() > 1) {
        PanelSources->show();
        CarregaComboSources(ComboBoxSources);
        SelecionaSourceParametros();
        return;
    }
    PanelSources->hide();
    PanelProcessos->setEnabled(true);
    CarregaClasses(-1);
    CarregaComboProcessos(ComboBoxProcessos);
    SelecionaClasseParametro(Controles());
}

void MostraBoasVindas(const ServicosJanelaCaptura& servicos) {
    PegaMensagemLocalidade(MsgCapture);
    if (MsgCapture.URL.empty() && !Config.UrlWellcomeMessage.empty()) {
        std::string url = SubstituiTodos(Config.UrlWellcomeMessage, "%DirExe%", PastaPrograma());
        MsgCapture.URL = SubstituiTodos(url, "\\", "/");
        Config.UrlWellcomeMessage = MsgCapture.URL;
    }
    if (!MsgCapture.URL.empty() && servicos.MostraBoasVindas)
        servicos.MostraBoasVindas(MsgCapture.URL);
    if (!MsgCapture.Mensagem.empty())
        MostraMensagem(MsgCapture.Mensagem);
}

void IniciaAgendadorExportacao(const ServicosJanelaCaptura& servicos) {
    if (MarcadorExiste("Exportação de Captura"))
        return;
    const std::string programa = Config.Diretorio + "executaveis/StartMuldrane";
    if (!ExisteArquivo(programa)) {
        Trace("StartMuldrane não encontrado:" + programa, true);
        return;
    }
    Trace("Iniciando: " + programa);
    servicos.IniciaPrograma(programa, {IniFileName});
}

void AbreAjuda(const ServicosJanelaCaptura& servicos) {
    const std::string ajuda = Config.Diretorio + "executaveis/help.pdf";
    if (!ExisteArquivo(ajuda)) {
        Trace("Help não encontrado:" + ajuda, true);
        return;
    }
    servicos.AbreDocumento(ajuda);
}

void TFrmMainTrivela::MostraBoasVindas() {
    ::MostraBoasVindas(servicos_);
}

void TFrmMainTrivela::IniciaAgendadorExportacao() {
    ::IniciaAgendadorExportacao(servicos_);
}

void TFrmMainTrivela::AbreAjuda() {
    ::AbreAjuda(servicos_);
}

void TFrmMainTrivela::CalculaTamanhoPainelDados() {
    CalculandoPaineis = true;
    AjustaLarguraCombo(ComboBoxSources);
    AjustaLarguraCombo(ComboBoxProcessos);
    QList<int> tamanhos = SplitterDados->sizes();
    for (QComboBox* combo : {ComboBoxSources, ComboBoxProcessos})
        if (combo->width() + 20 > tamanhos[0])
            tamanhos[0] = combo->width() + 20;
    // The image area keeps its 280 pixels, or what its capture bar needs to show its words whole.
    const int imagens = std::max(kAreaImagens, PageControl->minimumSizeHint().width());
    if (width() - tamanhos[0] - tamanhos[1] < imagens)
        tamanhos[1] = std::max(0, width() - tamanhos[0] - imagens);
    tamanhos[2] = std::max(imagens, width() - tamanhos[0] - tamanhos[1]);
    SplitterDados->setSizes(tamanhos);
    CalculandoPaineis = false;
    QCoreApplication::processEvents();
}

void TFrmMainTrivela::SelecionaSource() {
    int i = ComboBoxSources->currentIndex();
    if (i < 0)
        return;
    LabelNomeOrigem->setText(ComboBoxSources->itemText(i));
    TrocaSource(Controles());
}

void TFrmMainTrivela::SelecionaSourceParametros() {
    const std::string codigo = PegaParametro("SourceCode");
    for (size_t i = 0; i < ListaSources.size(); ++i) {
        if (ListaSources[i].SourceCode != codigo)
            continue;
        ComboBoxSources->setCurrentIndex(static_cast<int>(i));
        SelecionaSource();
        TrocaProcesso(true, Controles());
        ComboBoxSources->setEnabled(false);
    }
}

void TFrmMainTrivela::LimpaCamposForm() {
    for (QWidget* campo : CamposIndices) {
        if (!campo || !campo->isEnabled())
            continue;
        if (auto* edit = qobject_cast<QLineEdit*>(campo))
            edit->clear();
        else if (auto* combo = qobject_cast<QComboBox*>(campo))
            combo->setCurrentIndex(combo->count() > 0 ? 0 : -1);
    }
}

void TFrmMainTrivela::CarregaPaginasView() {
    EditPageNum->clear();
    LEADImage->Limpa();
    for (QAction* item : {MenuItemMoverPagina, MenuItemRotacionar, MenuItemRemoverPagina})
        item->setEnabled(false);
    if (ProcessoAtual.NumDocumentos == 0)
        return;
    const int documento = DocumentoAtual();
    if (documento == -1) {
        if (!ProcessoAtual.Documentos.empty())
            PageControl->setCurrentWidget(TabSheetFiles);
        return;
    }
    PaginaAtual = QuantidadePaginas(false);
    if (PaginaAtual <= 0)
        return;
    // The last page is shown as the page it is, also when the pages share one multi-page file.
    const auto& paginas = ProcessoAtual.Documentos[static_cast<size_t>(documento)].Paginas;
    EditPageNum->setText(QStringLiteral("Página: %1 de %1").arg(PaginaAtual));
    LEADImage->Carrega(DirImages + paginas.back().ImageFileName, 24, PaginaAtual);
    for (QAction* item : {MenuItemMoverPagina, MenuItemRotacionar, MenuItemRemoverPagina})
        item->setEnabled(true);
}

void TFrmMainTrivela::zoom() {
    if (LEADImage->ModoPintura() == EModoPintura::Normal) {
        LEADImage->OcultaJanelaPan();
        LEADImage->DefineModoPintura(EModoPintura::Ajustado);
        return;
    }
    LEADImage->MostraJanelaPan(mapToGlobal(QPoint(100, 100)));
    LEADImage->DefineModoPintura(EModoPintura::Normal);
}

void TFrmMainTrivela::MudaImagens() {
    for (TImagemFerramenta* imagem :
         {ImageElearning, ImageSobre, ImageOpcoes, ImageCancelar, ImageRelatorios, ImageSair})
        imagem->MudaImagem(0);
}

void TFrmMainTrivela::ImageMouseMove(TImagemFerramenta* imagem) {
    const bool bloqueada = (imagem == ImageOpcoes || imagem == ImageSair) && EditandoProcesso;
    if (imagem != ImageSair)
        MudaImagens();
    if (!bloqueada && imagem->isEnabled())
        imagem->MudaImagem(1);
}

void TFrmMainTrivela::DescartaProcesso() {
    LimpaProcesso();
    LimpaVisualizacao(Controles());
    CalculaTamanhoPainelDados();
    PageControl->setEnabled(false);
    PageControl->setCurrentIndex(0);
    ComboBoxProcessos->setCurrentIndex(-1);
    PanelDocs->hide();
    LabelNomeProcesso->clear();
}

void TFrmMainTrivela::ComboBoxProcessosEnter() {
    DescartaProcesso();
}

void TFrmMainTrivela::ComboBoxSourcesEnter() {
    CalculaTamanhoPainelDados();
    PanelProcessos->setEnabled(false);
    ComboBoxProcessos->clear();
}

void TFrmMainTrivela::ImageSairClick() {
    if (EditandoProcesso || sincronizando_)
        return;
    if (servicos_.ConfirmaSaida && !servicos_.ConfirmaSaida())
        return;
    SairDoSistema = true;
    close();
}

void TFrmMainTrivela::ImageCancelarClick() {
    try {
        DescartaProcesso();
        if (PegaParametro("Encerra") == "AoConcluir") {
            NomesParametros.clear();
            ValoresParametros.clear();
            SairDoSistema = true;
            close();
        }
    } catch (const std::exception&) {
    }
}

void TFrmMainTrivela::ImageRelatoriosClick() {
    if (EditandoProcesso)
        return;
    try {
        if (!lotesEnviados_)
            lotesEnviados_ = new TFrmLotesEnviados({servicos_.Pergunta, servicos_.AbreDocumento,
                                                    [](const std::string& ini) { return ::GeraProtocolo(ini.c_str()); },
                                                    LeitorPdfAssociado},
                                                   this);
        ProtocoloHabilitado = true;
        lotesEnviados_->form = this;
        lotesEnviados_->ScrollBox = ScrollBoxIndices;
        lotesEnviados_->ComboBox = ComboBoxProcessos;
        lotesEnviados_->LayoutIndices = "Top";
        lotesEnviados_->exec();
        if (!EditandoProcesso)
            return;
        // A stored process was taken back for editing: its pages and files are on the window now.
        PageControl->setEnabled(true);
        LabelNomeProcesso->setText(Q(ProcessoAtual.Classe.ProcName));
        CarregaPaginasView();
        abaArquivos_->Recarrega();
    } catch (const std::exception& e) {
        Trace("Status Processos: " + std::string(e.what()), true);
        MostraMensagem("Erro: " + std::string(e.what()));
    }
}

void TFrmMainTrivela::ImageElearningClick() {
    AbreAjuda();
}

void TFrmMainTrivela::ImageOpcoesClick() {
    if (EditandoProcesso)
        return;
    // The update check reads the settings on its thread: they change only after it ended (it takes at most the
    // station's time-outs, usually a moment).
    if (verificaUpdate_ && verificaUpdate_->isRunning()) {
        const CursorEspera cursor;
        verificaUpdate_->wait();
    }
    PanelProcessos->setEnabled(false);
    ComboBoxSources->setCurrentIndex(-1);
    ComboBoxProcessos->setCurrentIndex(-1);
    if (!configBasic_) {
        ServicosConfig s;
        s.CarregaDefinicoes = [this](std::string& mensagem, bool mostra) {
            return CarregaDefinicoes(mensagem, mostra);
        };
        s.Pergunta = servicos_.Pergunta;
        s.IniciaPrograma = servicos_.IniciaPrograma;
        s.SelecionaScanner = [this](QWidget* pai) {
            if (!scanner_ && servicos_.CriaScanner)
                scanner_ = servicos_.CriaScanner();
            if (scanner_)
                EscolheScanner(pai, *scanner_);
        };
        configBasic_ = new TfrmConfigBasic(std::move(s), this);
    }
    configBasic_->exec();
    if (encerrando_)
        return;
    CarregaSources();
    if (ListaSources.size() < 2) {
        PanelProcessos->setEnabled(true);
        PanelSources->hide();
        CarregaClasses(-1);
        CarregaComboProcessos(ComboBoxProcessos);
    } else {
        PanelProcessos->setEnabled(false);
        PanelSources->show();
        CarregaComboSources(ComboBoxSources);
    }
    CalculaTamanhoPainelDados();
    PageControl->setCurrentIndex(0);
    ConectaScannerJanela(false);
}

void TFrmMainTrivela::LabelMensagemClick() {
    PanelMensagem->hide();
}

void TFrmMainTrivela::ButtonCorrigirClick() {
    LimpaCamposForm();
}

void TFrmMainTrivela::ButtonConcluirClick() {
    try {
        BotaoConcluir(JanelaConclusao(), CheckBoxUnirPDF->isChecked());
    } catch (const std::exception& e) {
        Trace(std::string("Falha ao concluir o processo: ") + e.what(), true);
        MostraMensagem(std::string("Falha ao concluir o processo\rErro: ") + e.what());
        HabilitaJanela(true);
    }
}

void TFrmMainTrivela::SpeedButtonAnteriorClick() {
    MostraPagina(PaginaAtual - 1, LEADImage, EditPageNum, nullptr, false);
}

void TFrmMainTrivela::SpeedButton1Click() {
    MostraPagina(PaginaAtual + 1, LEADImage, EditPageNum, nullptr, false);
}

void TFrmMainTrivela::EditPageNumKeyDown() {
    IrParaPagina(LEADImage, EditPageNum, nullptr);
}

void TFrmMainTrivela::LEADImageClick() {
    zoom();
}

void TFrmMainTrivela::ConectaScannerJanela(bool tamanhoPapel) {
    if (!scanner_ && servicos_.CriaScanner)
        scanner_ = servicos_.CriaScanner();
    if (!scanner_)
        return;
    rControlesScanner c;
    c.CheckBoxDuplex = CheckBoxDuplex;
    c.CheckBoxMultiAquire = CheckBoxMultiAquire;
    c.CheckBoxColorido = CheckBoxColorido;
    if (!tamanhoPapel) {
        ConectaScanner(*scanner_, c);
        return;
    }
    c.LabelPageSize = LabelPageSize;
    c.ComboBoxPageSize = ComboBoxPageSize;
    ConectaScanner(*scanner_, c);
    CarregaTamanhosPapel(ComboBoxPageSize);
}

void TFrmMainTrivela::ButtonCapturarClick() {
    // Pages belong to an open process; without one there is nothing to write them into.
    if (ProcessoAtual.Classe.ProcId <= 0 || ProcessoAtual.CaptureProcId <= 0)
        return;
    if (ArquivosAnexados) {
        MostraMensagem("Não é permitido criar lotes com documentos Digitalizados e documentos Anexados");
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    HabilitaJanela(false);
    try {
        if (Config.TipoFonte == "TWAIN" && scanner_)
            CapturaTwain(LEADImage, *scanner_, CheckBoxDuplex->isChecked(), ComboBoxPageSize->currentIndex(),
                         CheckBoxMultiAquire->isChecked(), this);
        else if (Config.TipoFonte != "TWAIN")
            ImportaImagensDiretorio(this, true);
    } catch (const std::exception& e) {
        Trace(std::string("Falha na captura: ") + e.what(), true);
        MostraMensagem(std::string("Falha na captura\rErro: ") + e.what());
    }
    HabilitaJanela(true);
    QApplication::restoreOverrideCursor();
    CarregaPaginasView();
}

void TFrmMainTrivela::CheckBoxColoridoClick() {
    Config.BitsPerPixel = DefineBitsPorPixel(CheckBoxColorido->isChecked());
}

void TFrmMainTrivela::MenuItemMoverPaginaClick() {
    if (!moverPagina_)
        moverPagina_ = new TfrmMoverPagina(this);
    if (moverPagina_->exec() == QDialog::Accepted)
        MostraPagina(PaginaAtual, LEADImage, EditPageNum, nullptr, false);
}

void TFrmMainTrivela::MenuItemRemoverPaginaClick() {
    if (!servicos_.Pergunta("Remover Imagem " + std::to_string(PaginaAtual) + "?"))
        return;
    RemovePagina(PaginaAtual);
    CarregaPaginasView();
}

void TFrmMainTrivela::MenuItemRotacionarClick() {
    RotacionaPagina(LEADImage);
}

void TFrmMainTrivela::Button_ImagensRefazerClick() {
    if (servicos_.Pergunta("Remover todas as Imagens?")) {
        RemoveImagensDocumento(LEADImageFoto);
        ImagensDigitalizadas = false;
    }
    CarregaPaginasView();
}

void TFrmMainTrivela::PageControlChange(int aba) {
    const int foto = PageControl->indexOf(TabSheetWebCam);
    if (abaAnterior_ == foto && aba != foto && camera_)
        camera_->Para();
    abaAnterior_ = aba;
    if (aba == foto && !FotoCapturada)
        MostraCameraAoVivo();
}

void TFrmMainTrivela::MostraCameraAoVivo() {
    if (!MostraCamera(ButtonWebCamCapturarFoto, PanelImagemFoto, PanelCamera, FotoCapturada))
        return;
    VideoWindow->clear();
    if (!camera_ && servicos_.CriaCamera) {
        if (auto driver = servicos_.CriaCamera()) {
            camera_ = std::make_unique<TCamera>(std::move(driver));
            connect(camera_.get(), &TCamera::Quadro, this, [this](const QImage& quadro) {
                if (camera_ && camera_->Ativa())
                    VideoWindow->setPixmap(QPixmap::fromImage(quadro).scaled(VideoWindow->size(), Qt::KeepAspectRatio,
                                                                             Qt::SmoothTransformation));
            });
            connect(camera_.get(), &TCamera::Falha, this, &TFrmMainTrivela::CameraFalhou);
        }
    }
    if (camera_)
        ConfiguraCamera(*camera_);
}

void TFrmMainTrivela::CameraFalhou(const QString& mensagem) {
    Trace("Falha na Webcam: " + mensagem.toStdString(), true);
    MostraMensagem(mensagem.toStdString());
}

void TFrmMainTrivela::ButtonWebCamCapturarFotoClick() {
    // A photo taken, or a preview that stopped meanwhile (a concluded process): back to the live picture.
    if (FotoCapturada || !camera_ || !camera_->Ativa())
        MostraCameraAoVivo();
    else
        CapturaFoto(*camera_, PanelCamera, PanelImagemFoto, ButtonWebCamCapturarFoto, LEADImageFoto, FotoCapturada);
    CarregaPaginasView();
}

void TFrmMainTrivela::Button_WebCamRemoverClick() {
    RemoveFoto(LEADImageFoto, FotoCapturada);
    CarregaPaginasView();
    MostraCameraAoVivo();
}

void TFrmMainTrivela::WMEndSession() {
    Trace("Fechamento abrupto do sistema - Encerrada Sessão pelo Usuário", true);
    Encerra();
}

void TFrmMainTrivela::WMCopyData() {
    // A later start replaces this one; an open process is discarded as it always was, but never silently.
    if (EditandoProcesso)
        Trace("Fechamento pedido por outra execução: o processo " + std::to_string(ProcessoAtual.CaptureProcId) +
                  " aberto na janela foi descartado",
              true);
    Encerra();
}

void TFrmMainTrivela::Encerra() {
    if (sincronizando_) {
        fechamentoPendente_ = true;
        return;
    }
    SairDoSistema = true;
    encerrando_ = true;
    for (QWidget* janela : QApplication::topLevelWidgets())
        FechaCaixa(janela);
    close();
}

void TFrmMainTrivela::WMDropFiles(const std::vector<std::string>& arquivos) {
    if (Config.AnexarArquivos != 1)
        return;
    for (const std::string& arquivo : arquivos) {
        if (!PageControl->isEnabled())
            break;
        if (servicos_.AnexaArquivo)
            servicos_.AnexaArquivo(arquivo);
        else
            abaArquivos_->Anexa(arquivo);
    }
}

void TFrmMainTrivela::MostraAvisoAtualizacao() {
    LabelMensagem->setText(Q(AvisoAtualizacao).replace(QLatin1Char('\r'), QLatin1Char('\n')));
    PanelMensagem->show();
}

void TFrmMainTrivela::closeEvent(QCloseEvent* e) {
    if (SairDoSistema) {
        e->accept();
        emit Encerrada();
        return;
    }
    e->ignore();
    showMinimized();
}

void TFrmMainTrivela::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    AjustaLarguraPaineis(false, this, PanelIndices, PanelSelDados, ComboBoxSources, ComboBoxProcessos);
}

void TFrmMainTrivela::HabilitaJanela(bool habilitada) {
    if (!habilitada) {
        // Disabling takes the focus from its control; remember it, once, for the end of the operation.
        if (QWidget* foco = focusWidget(); foco && !focoGuardado_)
            focoGuardado_ = foco;
        setEnabled(false);
        ButtonConcluir->setEnabled(false);
        return;
    }
    setEnabled(true);
    ButtonConcluir->setEnabled(true);
    QWidget* alvo = focoPendente_ ? focoPendente_.data() : (focusWidget() ? nullptr : focoGuardado_.data());
    focoPendente_ = nullptr;
    focoGuardado_ = nullptr;
    if (alvo && alvo->isEnabled() && alvo->isVisible())
        alvo->setFocus(Qt::OtherFocusReason);
}

void TFrmMainTrivela::MoveFoco(bool proximo) {
    movendoFoco_ = true;
    try {
        focusNextPrevChild(proximo);
    } catch (const std::exception& e) {
        Trace(std::string("Falha ao mover o foco: ") + e.what(), true);
        MostraMensagem(std::string("Erro: ") + e.what());
    }
    movendoFoco_ = false;
}

void TFrmMainTrivela::FocoRecebido(QObject* objeto, const QFocusEvent* foco) {
    // Only the operator enters a list: by a click, or by Enter or Tab through the key preview. Focus that Qt
    // moves by itself (a box closing, the window enabled again or activated, a control hidden) runs nothing.
    const bool doOperador = movendoFoco_ || foco->reason() == Qt::MouseFocusReason;
    if (objeto == ComboBoxProcessos) {
        if (doOperador && !CalculandoPaineis)
            ComboBoxProcessosEnter();
        return;
    }
    if (objeto == ComboBoxSources) {
        if (doOperador)
            ComboBoxSourcesEnter();
        return;
    }
    auto* controle = qobject_cast<QWidget*>(objeto);
    QWidget* campos = ScrollBoxIndices->widget();
    if (controle && campos && campos->isAncestorOf(controle))
        ScrollBoxIndices->ensureWidgetVisible(controle);
}

bool TFrmMainTrivela::TeclaJanela(QObject* objeto, QKeyEvent* tecla) {
    // The key preview sees a key once, as the focused control of this window receives it; the deliveries to
    // the control's parents that follow are the same key.
    auto* alvo = qobject_cast<QWidget*>(objeto);
    if (!alvo || alvo != QApplication::focusWidget() || alvo->window() != this)
        return false;
    const Qt::KeyboardModifiers mods = tecla->modifiers();
    // Index values are typed, never copied between fields: both keys only empty the clipboard.
    if (mods & Qt::ControlModifier && (tecla->key() == Qt::Key_C || tecla->key() == Qt::Key_V)) {
        QGuiApplication::clipboard()->clear();
        return true;
    }
    if ((tecla->key() == Qt::Key_Tab || tecla->key() == Qt::Key_Backtab) &&
        !(mods & (Qt::ControlModifier | Qt::AltModifier))) {
        MoveFoco(tecla->key() == Qt::Key_Tab && !(mods & Qt::ShiftModifier));
        return true;
    }
    // Enter moves on before the control sees the key, as the key preview of the window does; the control's own
    // Enter (a list applying its item, the page number going to its page) then runs as well.
    const bool enter = tecla->key() == Qt::Key_Return || tecla->key() == Qt::Key_Enter;
    if (enter && alvo != ComboBoxProcessos && !ComboBoxProcessos->isAncestorOf(alvo))
        MoveFoco(true);
    return false;
}

bool TFrmMainTrivela::eventFilter(QObject* objeto, QEvent* evento) {
    switch (evento->type()) {
    case QEvent::FocusIn:
        FocoRecebido(objeto, static_cast<QFocusEvent*>(evento));
        break;
    case QEvent::MouseButtonRelease:
        if (objeto == LabelMensagem)
            LabelMensagemClick();
        else if (objeto == EditPageNum)
            EditPageNum->selectAll();
        break;
    case QEvent::KeyPress:
        if (TeclaJanela(objeto, static_cast<QKeyEvent*>(evento)))
            return true;
        break;
    case QEvent::Show:
        if (encerrando_)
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
    if (Config.AnexarArquivos == 1 && e->mimeData()->hasUrls())
        e->acceptProposedAction();
}

void TFrmMainTrivela::dropEvent(QDropEvent* e) {
    std::vector<std::string> arquivos;
    for (const QUrl& url : e->mimeData()->urls())
        if (url.isLocalFile())
            arquivos.push_back(url.toLocalFile().left(511).toStdString());
    WMDropFiles(arquivos);
    e->acceptProposedAction();
}
