/*
 * Builds the frame that every wizard page shares: a fixed-size dialog with a painted band on the
 * left, a bold title, a body layout the page fills, and a bottom row of buttons that ends in
 * "Cancelar". A page's constructor adds its controls to Corpo() and its buttons through NovoBotao,
 * then calls Conclui, which puts the buttons last in the tab order, removes default buttons and,
 * when asked, installs the dialog as event filter so that Enter moves the focus. Pages end through
 * done() with a page result, because the close box and Esc do nothing. PaginaOcupada disables a
 * page while a handler runs, and on destruction restores the cursor and the focus and shows any
 * pending message.
 */
#include "wizard/TfrmWizardBase.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Every page has this size, and the band's height follows it.
const QSize TamanhoPagina(620, 380);

// The band on the left of every page.
QPixmap Figura() {
    // The band is 150 pixels wide and exactly as tall as the page, so it fills the left edge of
    // the fixed-size dialog.
    QPixmap figura(150, TamanhoPagina.height());
    QPainter p(&figura);
    QLinearGradient degrade(0, 0, 0, figura.height());
    degrade.setColorAt(0, QColor(0x1f, 0x3a, 0x5f));
    degrade.setColorAt(1, QColor(0x3c, 0x6e, 0x9f));
    p.fillRect(figura.rect(), degrade);
    p.setPen(Qt::white);
    QFont fonte = p.font();
    fonte.setPointSize(16);
    fonte.setBold(true);
    p.setFont(fonte);
    p.drawText(figura.rect().adjusted(0, 24, 0, 0), Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("ORDALIS"));
    return figura;
}

bool TeclaEnter(const QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    // The cast is sound only because the type was checked first, since KeyPress events are
    // QKeyEvents; both Return and the keypad Enter count.
    const int tecla = static_cast<const QKeyEvent*>(event)->key();
    return tecla == Qt::Key_Return || tecla == Qt::Key_Enter;
}

} // namespace

QLabel* RotuloWizard(const QString& texto, QWidget* pai, bool quebraLinhas) {
    auto* label = new QLabel(texto, pai);
    // Plain text shows a server message containing "<" exactly as sent, instead of reading it as
    // markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(quebraLinhas);
    return label;
}

// CustomizeWindowHint with only WindowTitleHint asks for a title bar without the default window
// buttons.
TfrmWizardBase::TfrmWizardBase(const QString& titulo, SessaoWizard& sessao, ServicosWizard& servicos, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), sessao_(sessao),
      servicos_(servicos) {
    setWindowTitle(QString::fromUtf8(CaptionWizard));
    setFixedSize(TamanhoPagina);

    Image1 = NomeiaWizard(new QLabel(this), "Image1");
    Image1->setPixmap(Figura());
    LabelTitulo = NomeiaWizard(RotuloWizard(titulo, this), "LabelTitulo");
    QFont fonte = LabelTitulo->font();
    // The title is 5 points above the default font, for example 9 becomes 14.
    fonte.setPointSize(fonte.pointSize() + 5);
    fonte.setBold(true);
    LabelTitulo->setFont(fonte);
    ButtonVoltar = NomeiaWizard(new QPushButton(QStringLiteral("<< Voltar"), this), "ButtonVoltar");
    ButtonCancelar = NomeiaWizard(new QPushButton(QStringLiteral("Cancelar"), this), "ButtonCancelar");

    auto* lado = new QVBoxLayout;
    lado->setContentsMargins(16, 16, 16, 12);
    lado->addWidget(LabelTitulo);
    lado->addSpacing(12);
    // The body sits between the title and the stretch, so the page's controls stack from the top
    // and the buttons stay at the bottom.
    corpo_ = new QVBoxLayout;
    lado->addLayout(corpo_);
    lado->addStretch();
    botoes_ = new QHBoxLayout;
    botoes_->addStretch();
    botoes_->addWidget(ButtonVoltar);
    botoes_->addWidget(ButtonCancelar);
    lado->addLayout(botoes_);

    auto* fundo = new QHBoxLayout(this);
    fundo->setContentsMargins(0, 0, 0, 0);
    fundo->addWidget(Image1);
    fundo->addLayout(lado, 1);

    connect(ButtonVoltar, &QPushButton::clicked, this, &TfrmWizardBase::ButtonVoltarClick);
    connect(ButtonCancelar, &QPushButton::clicked, this, &TfrmWizardBase::ButtonCancelarClick);
}

QPushButton* TfrmWizardBase::NovoBotao(const QString& texto) {
    auto* botao = new QPushButton(texto, this);
    // Inserting at Cancelar's index keeps Cancelar last. From [stretch, Voltar, Cancelar], a new X
    // goes to index 2, giving [stretch, Voltar, X, Cancelar], and a second button lands between X
    // and Cancelar.
    botoes_->insertWidget(botoes_->indexOf(ButtonCancelar), botao);
    return botao;
}

void TfrmWizardBase::Conclui(bool enterProximo) {
    QList<QPushButton*> linha;
    for (int i = 0; i < botoes_->count(); ++i) {
        // A stretch item has no widget, and qobject_cast of null gives null, so only the buttons
        // are collected, in row order.
        if (auto* botao = qobject_cast<QPushButton*>(botoes_->itemAt(i)->widget()))
            linha.push_back(botao);
    }
    // Enter never presses a button for the page: on the pages that take it, it moves on; elsewhere it does
    // nothing, as on the original pages, which had no default button.
    QWidget* anterior = nullptr;
    // Goes once around the focus chain, so anterior ends as the last Tab-focusable control that is
    // not in the row.
    for (QWidget* w = nextInFocusChain(); w != this; w = w->nextInFocusChain()) {
        if (!linha.contains(w) && (w->focusPolicy() & Qt::TabFocus))
            anterior = w;
    }
    for (QPushButton* botao : linha) {
        if (anterior)
            setTabOrder(anterior, botao);
        anterior = botao;
    }
    for (QPushButton* botao : findChildren<QPushButton*>()) {
        // autoDefault is cleared too, because in a QDialog an autoDefault button becomes the
        // default one while it has focus.
        botao->setAutoDefault(false);
        botao->setDefault(false);
    }
    if (!enterProximo)
        return;
    // Covers every child that exists at this point, buttons included, so Enter on a focused button
    // also moves on instead of clicking it.
    for (QWidget* controle : findChildren<QWidget*>())
        controle->installEventFilter(this);
}

bool TfrmWizardBase::eventFilter(QObject* objeto, QEvent* event) {
    if (!TeclaEnter(event))
        return QDialog::eventFilter(objeto, event);
    // Enter is consumed and the focus advances as Tab would; every other event takes the usual
    // path.
    focusNextChild();
    return true;
}

// A dialog without a parent is centred on the desktop by Qt itself, at every show.
void TfrmWizardBase::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous shows come from the window system, such as a restore; FormShow runs only when
    // the program itself shows the page.
    if (!event->spontaneous())
        FormShow();
}

void TfrmWizardBase::closeEvent(QCloseEvent* event) {
    // The close box or Alt+F4 leave the page open; only done() ends it.
    event->ignore();
}

void TfrmWizardBase::EscondeVoltar() {
    ButtonVoltar->hide();
}

void TfrmWizardBase::ButtonVoltarClick() {
    done(PaginaVoltar);
}

void TfrmWizardBase::ButtonCancelarClick() {
    // A "no" leaves the page open and unchanged.
    if (servicos_.Pergunta("Deseja encerrar a Configuração Inicial?!?"))
        done(PaginaCancelada);
}

PaginaOcupada::PaginaOcupada(QWidget& pagina, ServicosWizard& servicos)
    : pagina_(pagina), servicos_(servicos), anterior_(pagina.focusWidget()) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    pagina_.setEnabled(false);
}

PaginaOcupada::~PaginaOcupada() {
    // The page is enabled first, since the focus cannot land on controls of a disabled page.
    pagina_.setEnabled(true);
    QApplication::restoreOverrideCursor();
    // Before the message too: its box gives the focus back to the page's focus control when it closes.
    DevolveFoco();
    if (aviso_.empty())
        return;
    servicos_.Mensagem(aviso_);
    // This runs again after the box closes, so the handler's choice wins over where the box put
    // the focus.
    DevolveFoco();
}

void PaginaOcupada::DevolveFoco() {
    // A control given through Foca wins over the one remembered, and it must still exist when the
    // destructor runs.
    QWidget* alvo = foco_ ? foco_ : anterior_.data();
    if (!alvo)
        return;
    // Starts at the target itself and stops at the first enabled, visible, Tab-focusable control;
    // if the handler disabled the target, the next one in the chain gets the focus. After a full
    // round with no match, the focus stays where it is.
    for (QWidget* w = alvo; w; w = w->nextInFocusChain()) {
        if (w->isEnabled() && w->isVisible() && (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(Qt::OtherFocusReason);
            return;
        }
        if (w->nextInFocusChain() == alvo)
            return;
    }
}
