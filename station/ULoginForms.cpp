/*
 * Builds the login dialogs. The base dialog creates the logo, the station labels, the user and
 * password fields and the Ok and Cancel buttons, and wires them. Each subclass creates its own
 * title and field labels and then calls Monta to lay everything out. The dialog never checks
 * credentials: Enter in the password field or Ok emits LoginPedido with both texts, and the owner
 * answers with LoginAceito or LoginRecusado. The Send To variant can also take over an instance
 * marker and collect the files that later starts hand it while it is open.
 */
#include "station/ULoginForms.h"

#include "capture/UArquivosAnexos.h"
#include "foundation/UEstacao.h"
#include "platform/UInstancias.h"
#include "station/UInicio.h"
#include "station/UTextoJanela.h"

#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The logo is painted at run time: a 240x56 dark blue pixmap with the name in bold white 20-point
// text, centred.
QPixmap Logotipo() {
    QPixmap pixmap(240, 56);
    pixmap.fill(QColor(0x1f, 0x3a, 0x5f));
    QPainter p(&pixmap);
    p.setPen(Qt::white);
    QFont fonte = p.font();
    fonte.setPointSize(20);
    fonte.setBold(true);
    p.setFont(fonte);
    p.drawText(pixmap.rect(), Qt::AlignCenter, QStringLiteral("ORDALIS"));
    return pixmap;
}

} // namespace

// Every widget is created as a child of the dialog, so Qt deletes them together with it. Nothing
// is laid out here; the subclass must call Monta.
TLoginBase::TLoginBase(const TEstacao& estacao, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    Image1 = Nomeia(new QLabel(this), "Image1");
    Image1->setPixmap(Logotipo());
    LabelVersao = Nomeia(Rotulo(Q(estacao.VersaoPrograma), this), "LabelVersao");
    LabelEstacao =
        Nomeia(Rotulo(QStringLiteral("Estação: ") + QString::number(estacao.Config.StationId), this), "LabelEstacao");
    LabelLocation =
        Nomeia(Rotulo(QStringLiteral("Localização: ") + Q(estacao.Config.LocationCode), this), "LabelLocation");
    EditNome = Nomeia(new QLineEdit(this), "EditNome");
    EditSenha = Nomeia(new QLineEdit(this), "EditSenha");
    EditSenha->setEchoMode(QLineEdit::Password);
    ButtonOk = Nomeia(new QPushButton(QStringLiteral("Ok"), this), "ButtonOk");
    ButtonCancel = Nomeia(new QPushButton(QStringLiteral("Cancelar"), this), "ButtonCancel");
    // Enter belongs to the fields: no button may take it as the dialog's default.
    for (QPushButton* b : {ButtonOk, ButtonCancel}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    // Enter in the user field only moves the focus to the password. Enter in the password field
    // and Ok both end in TentaLogin, so both ask in the same way.
    connect(EditNome, &QLineEdit::returnPressed, this, &TLoginBase::EditNomeReturnPressed);
    connect(EditSenha, &QLineEdit::returnPressed, this, &TLoginBase::EditSenhaReturnPressed);
    connect(ButtonOk, &QPushButton::clicked, this, &TLoginBase::ButtonOkClick);
    connect(ButtonCancel, &QPushButton::clicked, this, &TLoginBase::ButtonCancelClick);
}

// Creating the QVBoxLayout with this as its parent makes it the dialog's layout. The rows are: the
// logo centred, the title, location on the left and station on the right, a two-by-two grid of
// labels and fields, then the version on the left of the buttons.
void TLoginBase::Monta(QLabel* titulo, QLabel* labelUsuario, QLabel* labelSenha) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Image1, 0, Qt::AlignHCenter);
    layout->addWidget(titulo);
    auto* dados = new QHBoxLayout;
    dados->addWidget(LabelLocation);
    dados->addStretch();
    dados->addWidget(LabelEstacao);
    layout->addLayout(dados);
    auto* campos = new QGridLayout;
    campos->addWidget(labelUsuario, 0, 0);
    campos->addWidget(EditNome, 0, 1);
    campos->addWidget(labelSenha, 1, 0);
    campos->addWidget(EditSenha, 1, 1);
    layout->addLayout(campos);
    auto* botoes = new QHBoxLayout;
    botoes->addWidget(LabelVersao);
    botoes->addStretch();
    botoes->addWidget(ButtonOk);
    botoes->addWidget(ButtonCancel);
    layout->addLayout(botoes);
}

void TLoginBase::LoginAceito() {
    accept();
}

// The typed texts stay as they are; only the focus goes back to the user name.
void TLoginBase::LoginRecusado() {
    EditNome->setFocus();
}

void TLoginBase::EditNomeReturnPressed() {
    EditSenha->setFocus();
}

void TLoginBase::EditSenhaReturnPressed() {
    TentaLogin();
}

void TLoginBase::ButtonOkClick() {
    TentaLogin();
}

void TLoginBase::ButtonCancelClick() {
    reject();
}

// The texts go out untouched: they are not trimmed, and empty ones are sent as well.
void TLoginBase::TentaLogin() {
    emit LoginPedido(EditNome->text(), EditSenha->text());
}

TfrmloginOrdalis::TfrmloginOrdalis(const TEstacao& estacao, bool usaLoginLocal, QWidget* parent)
    : TLoginBase(estacao, parent) {
    // Kept only for the owner to read; the dialog itself does not use it.
    UsaLoginLocal = usaLoginLocal;
    setWindowTitle(QStringLiteral("Login - Ordalis"));
    Label_DisplayName = Nomeia(Rotulo(Q(estacao.Config.DisplayName), this), "Label_DisplayName");
    Label5 = Nomeia(Rotulo(QStringLiteral("Usuário:"), this), "Label5");
    Label4 = Nomeia(Rotulo(QStringLiteral("Senha:"), this), "Label4");
    Monta(Label_DisplayName, Label5, Label4);
}

TfrmloginOrdalis::~TfrmloginOrdalis() = default;

// The caption becomes TituloLoginEnvio, and the same title is handed to the marker, which is a
// child of the dialog and lives as long as it. Each file the marker receives reaches WMCopyData.
void TfrmloginOrdalis::DefineMarcadorEnvio() {
    setWindowTitle(Q(TituloLoginEnvio));
    marcador_ = new MarcadorInstancia(this);
    marcador_->Assume(TituloLoginEnvio);
    connect(marcador_, &MarcadorInstancia::ArquivoRecebido, this, &TfrmloginOrdalis::WMCopyData);
}

// Files are appended in the order they arrive, and repeats are kept.
void TfrmloginOrdalis::WMCopyData(const QString& arquivo, bool apagaOrigem) {
    // Only a file can be sent: a folder, a device or a name that does not exist is no document.
    if (ArquivoRegularExistente(arquivo.toStdString()))
        arquivosRecebidos_.push_back({arquivo.toStdString(), apagaOrigem});
}

// The same base dialog with a fixed title; it has no marker and no local or server choice.
Tfrmlogin::Tfrmlogin(const TEstacao& estacao, QWidget* parent) : TLoginBase(estacao, parent) {
    setWindowTitle(QStringLiteral("Login"));
    LabelTitulo = Nomeia(Rotulo(QStringLiteral("Ventrix"), this), "LabelTitulo");
    LabelUsuario = Nomeia(Rotulo(QStringLiteral("Usuário:"), this), "LabelUsuario");
    LabelSenha = Nomeia(Rotulo(QStringLiteral("Senha:"), this), "LabelSenha");
    Monta(LabelTitulo, LabelUsuario, LabelSenha);
}
