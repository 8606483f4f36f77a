/*
 * The login page asks for the user's name and password. Continuar tests the connection, then
 * fetches the location name for those credentials; on success it stores the location, user and
 * password in the session and ends with PaginaOk. Each show clears the fields. Empty fields are
 * reported in a message box once the page is enabled again, and server errors are shown in the
 * page's label.
 */
#include "wizard/TfrmWizardLogin.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TfrmWizardLogin::TfrmWizardLogin(SessaoWizard& sessao, ServicosWizard& servicos, QWidget* parent)
    : TfrmWizardBase(QStringLiteral("Entrada de Usuário"), sessao, servicos, parent) {
    EditNome = NomeiaWizard(new QLineEdit(this), "EditNome");
    EditSenha = NomeiaWizard(new QLineEdit(this), "EditSenha");
    EditSenha->setEchoMode(QLineEdit::Password);
    LabelMensagem = NomeiaWizard(RotuloWizard(QString(), this), "LabelMensagem");
    auto* campos = new QFormLayout;
    campos->addRow(RotuloWizard(QStringLiteral("Nome do Usuário:"), this, false), EditNome);
    campos->addRow(RotuloWizard(QStringLiteral("Senha:"), this, false), EditSenha);
    Corpo()->addLayout(campos);
    Corpo()->addWidget(LabelMensagem);
    ButtonAvancar = NomeiaWizard(NovoBotao(QStringLiteral("Continuar >>")), "ButtonAvancar");
    connect(ButtonAvancar, &QPushButton::clicked, this, &TfrmWizardLogin::ButtonAvancarClick);
    Conclui(true);
}

void TfrmWizardLogin::FormShow() {
    LabelMensagem->clear();
    EditNome->clear();
    EditSenha->clear();
    EditNome->setFocus();
}

void TfrmWizardLogin::ButtonAvancarClick() {
    const std::string nome = EditNome->text().toStdString();
    const std::string senha = EditSenha->text().toStdString();
    // Everything below runs with the page disabled, and each return lets the destructor show the
    // warning and set the focus.
    PaginaOcupada ocupada(*this, servicos_);
    if (nome.empty()) {
        ocupada.Avisa("Nome de Usuário inválido");
        ocupada.Foca(EditNome);
        return;
    }
    if (senha.empty()) {
        ocupada.Avisa("Senha inválida");
        ocupada.Foca(EditSenha);
        return;
    }
    LabelMensagem->setText(QStringLiteral("Por Favor aguarde, pesquisando dados do Usuário"));
    // Paints the label at once, because the server calls below block the event loop.
    repaint();
    std::string localidade;
    rResultado dados = servicos_.TestaConexao();
    // The location is fetched only if the connection test passed, and either failure's message
    // ends up in the label.
    if (dados.Ok())
        dados = servicos_.FetchLocationName(localidade, nome, senha);
    if (!dados.Ok()) {
        LabelMensagem->setText(QString::fromStdString(dados.Mensagem));
        ocupada.Foca(EditNome);
        return;
    }
    // The session changes only after both calls succeed.
    sessao_.Config.LocationName = localidade;
    sessao_.Usuario = nome;
    sessao_.Senha = senha;
    done(PaginaOk);
}
