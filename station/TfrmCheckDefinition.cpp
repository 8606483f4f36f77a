/*
 * A frameless, fixed-size notice that process updates are being checked, centred on the screen and
 * taking no input. InterfaceVerificacaoQt shows it in MostraAviso, hides and destroys it in
 * EscondeAviso, and runs the check in Consulta while the event loop keeps drawing it.
 */
#include "station/TfrmCheckDefinition.h"
#include "station/UTextoJanela.h"

#include "platform/UEmSegundoPlano.h"

#include <QFont>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

TfrmCheckDefinition::TfrmCheckDefinition(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
    setFixedSize(539, 69);
    // Disabled so it takes no mouse or key input; the label's disabled colour below keeps its text
    // dark blue anyway.
    setEnabled(false);

    Panel1 = Nomeia(new QFrame(this), "Panel1");
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    auto* fundo = new QHBoxLayout(this);
    fundo->setContentsMargins(0, 0, 0, 0);
    fundo->addWidget(Panel1);

    Image1 = Nomeia(new QLabel(Panel1), "Image1");
    Image1->setFixedSize(57, 67);
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setPixmap(style()->standardIcon(QStyle::SP_BrowserReload).pixmap(48, 48));

    Panel2 = Nomeia(new QFrame(Panel1), "Panel2");
    Panel2->setFrameStyle(QFrame::NoFrame);
    Label1 = Nomeia(new QLabel(QStringLiteral("Verificando Atualização de Processos"), Panel2), "Label1");
    QFont fonte(QStringLiteral("MS Sans Serif"));
    fonte.setPixelSize(24);
    Label1->setFont(fonte);
    QPalette cores = Label1->palette();
    cores.setColor(QPalette::WindowText, QColor(0, 0, 0x80));
    cores.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0, 0, 0x80));
    Label1->setPalette(cores);
    Label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Label2 = Nomeia(new QLabel(QStringLiteral("Por favor aguarde"), Panel2), "Label2");
    Label2->setAlignment(Qt::AlignCenter);

    auto* textos = new QVBoxLayout(Panel2);
    textos->setContentsMargins(0, 0, 0, 0);
    textos->addWidget(Label1);
    textos->addWidget(Label2);

    auto* linha = new QHBoxLayout(Panel1);
    linha->setContentsMargins(1, 1, 1, 1);
    linha->addWidget(Image1);
    linha->addWidget(Panel2, 1);

    if (QScreen* tela = QGuiApplication::primaryScreen())
        move(tela->geometry().center() - rect().center());
}

void InterfaceVerificacaoQt::MostraAviso() {
    // Each call builds a new window, replacing any earlier one.
    janela_ = std::make_unique<TfrmCheckDefinition>();
    janela_->show();
}

void InterfaceVerificacaoQt::EscondeAviso() {
    // Does nothing when no notice is shown.
    if (!janela_)
        return;
    janela_->hide();
    janela_.reset();
}

std::int32_t InterfaceVerificacaoQt::Consulta(const std::function<std::int32_t()>& chamada) {
    // The notice is drawn and the program's timers and connections answer meanwhile; the operator's input waits
    // for the check's end, as it always did.
    return ExecutaSemBloquear(chamada, QEventLoop::ExcludeUserInputEvents);
}
