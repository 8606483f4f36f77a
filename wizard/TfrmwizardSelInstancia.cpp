/*
 * Lets the operator name a server instance and test it. The test first rewrites both service
 * addresses with the typed name through SaveInstanceSelection, then asks for a connection test,
 * and only a passing test enables "Continuar >>". FormShow and CarregaXMLRemoto both disable that
 * button again. LoadInstanceList fills instancias_ and the hidden combo, in the list's order, from
 * a file path or an address.
 */
#include "wizard/TfrmwizardSelInstancia.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TfrmwizardSelInstancia::TfrmwizardSelInstancia(SessaoWizard& sessao, ServicosWizard& servicos, QWidget* parent)
    : TfrmWizardBase(QStringLiteral("Configuração de Instância"), sessao, servicos, parent) {
    setWindowTitle(QStringLiteral("Seleção de Instância"));
    EditInstancia = NomeiaWizard(new QLineEdit(this), "EditInstancia");
    Button1 = NomeiaWizard(new QPushButton(QStringLiteral("Testar Conexão"), this), "Button1");
    ComboBoxInstancias = NomeiaWizard(new QComboBox(this), "ComboBoxInstancias");
    ComboBoxInstancias->hide();
    auto* linha = new QHBoxLayout;
    linha->addWidget(EditInstancia, 1);
    linha->addWidget(Button1);
    Corpo()->addWidget(RotuloWizard(QStringLiteral("Nome da Instância:"), this));
    Corpo()->addLayout(linha);
    ButtonAvancar = NomeiaWizard(NovoBotao(QStringLiteral("Continuar >>")), "ButtonAvancar");
    connect(Button1, &QPushButton::clicked, this, &TfrmwizardSelInstancia::Button1Click);
    connect(ButtonAvancar, &QPushButton::clicked, this, &TfrmwizardSelInstancia::ButtonAvancarClick);
    Conclui(false);
}

void TfrmwizardSelInstancia::FormShow() {
    ButtonAvancar->setEnabled(false);
    EditInstancia->setFocus();
}

bool TfrmwizardSelInstancia::SaveInstanceSelection() {
    const std::string nome = EditInstancia->text().toStdString();
    return servicos_.SaveInstanceUrls(BuildInstanceUrl(nome, sessao_.Config.URL),
                                      BuildInstanceUrl(nome, sessao_.Config.SendFile));
}

void TfrmwizardSelInstancia::Button1Click() {
    PaginaOcupada ocupada(*this, servicos_);
    // A test of an address the file does not hold would pass the station on to the wrong server.
    if (!SaveInstanceSelection()) {
        ocupada.Avisa("Não foi possível gravar o endereço da Instância no arquivo de configuração:\r" +
                      sessao_.IniFileName);
        return;
    }
    const rResultado conexao = servicos_.TestaConexao();
    // Only this path enables the way on; a failed save or a failed test leaves the button as it
    // was.
    if (conexao.Ok()) {
        ocupada.Avisa("Conexão Ok");
        ButtonAvancar->setEnabled(true);
        return;
    }
    ocupada.Avisa("Houve um problema ao comunicaor com a Instância " + EditInstancia->text().toStdString() + "\r" +
                  conexao.Mensagem);
}

void TfrmwizardSelInstancia::ButtonAvancarClick() {
    done(PaginaOk);
}

bool TfrmwizardSelInstancia::LoadInstanceList(const std::string& fonte) {
    ComboBoxInstancias->clear();
    instancias_.clear();
    std::string xml;
    // A read failure skips the parse. Either failure shows its message and leaves both the list
    // and the combo empty.
    rResultado lista = servicos_.LeFonteInstancias(fonte, xml);
    if (lista.Ok())
        lista = LeListaInstancias(xml, instancias_);
    if (!lista.Ok()) {
        servicos_.Mensagem(lista.Mensagem);
        return false;
    }
    for (const TInstance& instancia : instancias_)
        ComboBoxInstancias->addItem(QString::fromStdString(instancia.name));
    return true;
}

void TfrmwizardSelInstancia::CarregaXMLRemoto() {
    // Disabled before the load, as on a fresh showing, so a new list needs a new passing test.
    ButtonAvancar->setEnabled(false);
    PaginaOcupada ocupada(*this, servicos_);
    LoadInstanceList(sessao_.Config.InstanciasXMLRemoto);
}
