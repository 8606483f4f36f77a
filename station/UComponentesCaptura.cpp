/*
 * Builds the shared pieces of the capture windows out of plain Qt widgets. The top bar turns each
 * picture's click into one of its own signals and routes every picture's mouse move through one
 * handler that decides which picture is lit. The message panel hides itself by watching its own
 * label for clicks. The selection widget creates its name captions only for the ENomes layouts
 * that show them, so those pointers stay null otherwise and every method that uses them checks
 * first.
 */
#include "station/UComponentesCaptura.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

#include "station/UImagemFerramenta.h"
#include "station/UPainelProcesso.h"
#include "station/UTextoJanela.h"

TBarraTopo::TBarraTopo(bool sairApaga, QWidget* parent) : QWidget(parent), sairApaga_(sairApaga) {
    auto* topo = new QHBoxLayout(this);
    topo->setContentsMargins(0, 0, 0, 0);
    // The lambda captures this so that the style icon and the picture's parent both come from the
    // bar; each picture gets its standard icon, its tooltip and its object name.
    auto imagem = [this](QStyle::StandardPixmap icone, const QString& dica, const char* nome) {
        return Nomeia(new TImagemFerramenta(style()->standardIcon(icone), dica, this), nome);
    };
    ImageElearning =
        imagem(QStyle::SP_DialogHelpButton,
               QStringLiteral("Aprenda sobre o sistema de Captura Eletrônica de documentos"), "ImageElearning");
    ImageSobre = imagem(QStyle::SP_MessageBoxInformation, QStringLiteral("Informações do Programa"), "ImageSobre");
    ImageOpcoes = imagem(QStyle::SP_FileDialogDetailedView, QStringLiteral("Opções de configuração"), "ImageOpcoes");
    ImageCancelar = imagem(QStyle::SP_DialogCancelButton, QStringLiteral("Cancelar o processo"), "ImageCancelar");
    ImageRelatorios = imagem(QStyle::SP_FileDialogContentsView, QString(), "ImageRelatorios");
    ImageSair = imagem(QStyle::SP_DialogCloseButton, QStringLiteral("Encerrar o programa"), "ImageSair");
    for (TImagemFerramenta* i : {ImageElearning, ImageSobre, ImageOpcoes, ImageCancelar, ImageRelatorios})
        topo->addWidget(i);
    LabelNomeUser = Nomeia(Rotulo(QString(), this), "LabelNomeUser");
    topo->addWidget(LabelNomeUser);
    // The stretch pushes the exit picture and the version label to the right edge; everything
    // added before it stays on the left.
    topo->addStretch();
    topo->addWidget(ImageSair);
    LabelVersao = Nomeia(Rotulo(QString(), this), "LabelVersao");
    topo->addWidget(LabelVersao);

    connect(ImageElearning, &TImagemFerramenta::Click, this, &TBarraTopo::AjudaClicada);
    connect(ImageOpcoes, &TImagemFerramenta::Click, this, &TBarraTopo::OpcoesClicadas);
    connect(ImageCancelar, &TImagemFerramenta::Click, this, &TBarraTopo::CancelarClicado);
    connect(ImageRelatorios, &TImagemFerramenta::Click, this, &TBarraTopo::RelatoriosClicados);
    connect(ImageSair, &TImagemFerramenta::Click, this, &TBarraTopo::SairClicado);
    // Each picture's move is sent with the picture itself, so that one handler can tell which one
    // is under the pointer.
    for (TImagemFerramenta* i : {ImageElearning, ImageSobre, ImageOpcoes, ImageCancelar, ImageRelatorios, ImageSair})
        connect(i, &TImagemFerramenta::MouseMove, this, [this, i] { ImageMouseMove(i); });
}

void TBarraTopo::MostraUsuario(const QString& nome) {
    LabelNomeUser->setText(nome);
}

void TBarraTopo::MostraVersao(const QString& versao) {
    LabelVersao->setText(versao);
}

// With the pointer on the exit picture and sairApaga_ false, the other pictures keep whatever
// state they had. Otherwise all six are returned to rest (image 0) first. The picture under the
// pointer is then lit (image 1) unless it is disabled or blocked. For example, with the options
// picture blocked, hovering over it leaves all six at rest.
void TBarraTopo::ImageMouseMove(TImagemFerramenta* imagem) {
    // An unset callback counts as not blocked: the empty check comes before the call.
    const bool bloqueada = imagem == ImageOpcoes && opcoesBloqueadas_ && opcoesBloqueadas_();
    if (imagem != ImageSair || sairApaga_)
        for (TImagemFerramenta* i :
             {ImageElearning, ImageSobre, ImageOpcoes, ImageCancelar, ImageRelatorios, ImageSair})
            i->MudaImagem(0);
    if (!bloqueada && imagem->isEnabled())
        imagem->MudaImagem(1);
}

TPainelMensagem::TPainelMensagem(QWidget* parent) : QFrame(parent) {
    Nomeia(this, "PanelMensagem");
    auto* mensagem = new QHBoxLayout(this);
    LabelMensagem = Nomeia(Rotulo(QString(), this), "LabelMensagem");
    LabelMensagem->setStyleSheet(QStringLiteral("color:#a00000;"));
    // The filter is on the label rather than the frame because the label covers the panel and
    // receives the clicks.
    LabelMensagem->installEventFilter(this);
    mensagem->addWidget(LabelMensagem);
    hide();
}

void TPainelMensagem::Mostra(const QString& texto) {
    LabelMensagem->setText(texto);
    show();
}

// The panel is hidden on the button release, but the event is still passed on to the base filter,
// so the label handles it as usual.
bool TPainelMensagem::eventFilter(QObject* objeto, QEvent* evento) {
    if (objeto == LabelMensagem && evento->type() == QEvent::MouseButtonRelease)
        hide();
    return QFrame::eventFilter(objeto, evento);
}

TSelecaoProcesso::TSelecaoProcesso(const TEstacao& estacao, ENomes nomes, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    PanelSources = Nomeia(new QFrame(this), "PanelSources");
    auto* sources = new QVBoxLayout(PanelSources);
    LabelNomeCliente = Nomeia(Rotulo(QStringLiteral("Nome do Cliente"), PanelSources), "LabelNomeCliente");
    ComboBoxSources = Nomeia(new QComboBox(PanelSources), "ComboBoxSources");
    sources->addWidget(LabelNomeCliente);
    // LabelNomeOrigem exists for both OrigemAbaixo and Acima and is placed above the combo for
    // Acima and below it for OrigemAbaixo; with Nenhum it stays null.
    if (nomes != ENomes::Nenhum)
        LabelNomeOrigem = Nomeia(Rotulo(QString(), PanelSources), "LabelNomeOrigem");
    if (nomes == ENomes::Acima)
        sources->addWidget(LabelNomeOrigem);
    sources->addWidget(ComboBoxSources);
    if (nomes == ENomes::OrigemAbaixo)
        sources->addWidget(LabelNomeOrigem);
    layout->addWidget(PanelSources);

    PanelProcessos = Nomeia(new QFrame(this), "PanelProcessos");
    auto* processos = new QVBoxLayout(PanelProcessos);
    LabelProcesso = Nomeia(Rotulo(QStringLiteral("Processo"), PanelProcessos), "LabelProcesso");
    ComboBoxProcessos = Nomeia(new QComboBox(PanelProcessos), "ComboBoxProcessos");
    processos->addWidget(LabelProcesso);
    // Only Acima gets the class-name caption; RotuloNomeProcesso returns null in the other
    // layouts.
    if (nomes == ENomes::Acima) {
        LabelNomeProcesso = Nomeia(Rotulo(QString(), PanelProcessos), "LabelNomeProcesso");
        processos->addWidget(LabelNomeProcesso);
    }
    processos->addWidget(ComboBoxProcessos);
    layout->addWidget(PanelProcessos);

    ConectaEscolha(estacao, ComboBoxSources, [this] { emit SourceEscolhida(); });
    ConectaEscolha(estacao, ComboBoxProcessos, [this] { emit ClasseEscolhida(); });
}

void TSelecaoProcesso::DefineRotulos(const QString& cliente, const QString& processo) {
    LabelNomeCliente->setText(cliente);
    LabelProcesso->setText(processo);
}

bool TSelecaoProcesso::MostraOrigemEscolhida() {
    const int i = ComboBoxSources->currentIndex();
    // An empty list, or one with nothing chosen, gives index -1; the label is left untouched in
    // that case. With Nenhum and an item chosen, the result is still true and nothing is shown.
    if (i < 0)
        return false;
    if (LabelNomeOrigem)
        LabelNomeOrigem->setText(ComboBoxSources->itemText(i));
    return true;
}

void TSelecaoProcesso::LimpaNomeOrigem() {
    if (LabelNomeOrigem)
        LabelNomeOrigem->clear();
}

void TSelecaoProcesso::MostraNomeProcesso(const QString& nome) {
    if (LabelNomeProcesso)
        LabelNomeProcesso->setText(nome);
}
