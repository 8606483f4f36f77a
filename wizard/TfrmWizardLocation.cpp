/*
 * Holds two location pages. The first shows the session's location name and only confirms it with
 * Continuar. The variant, one second after each show, loads the server's list for the session's
 * user into a combo, preselects the station's current code, enables Continuar only while an item
 * is selected, and copies the chosen name and code into sessao_.Config.
 */
#include "wizard/TfrmWizardLocation.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

TfrmWizardLocation::TfrmWizardLocation(SessaoWizard& sessao, ServicosWizard& servicos, QWidget* parent)
    : TfrmWizardBase(QStringLiteral("Localização da Estação"), sessao, servicos, parent) {
    LabelNomeLoja = NomeiaWizard(RotuloWizard(QString(), this), "LabelNomeLoja");
    QFont fonte = LabelNomeLoja->font();
    fonte.setBold(true);
    LabelNomeLoja->setFont(fonte);
    Corpo()->addWidget(
        RotuloWizard(QStringLiteral("De acordo com seu usuário, esta estação está localizada em:"), this));
    Corpo()->addWidget(LabelNomeLoja);
    Corpo()->addSpacing(12);
    Corpo()->addWidget(RotuloWizard(QStringLiteral("Se a estação não estiver na localidade acima, clique em cancelar "
                                                   "e chame o suporte técnico."),
                                    this));
    ButtonAvancar = NomeiaWizard(NovoBotao(QStringLiteral("Continuar >>")), "ButtonAvancar");
    connect(ButtonAvancar, &QPushButton::clicked, this, &TfrmWizardLocation::ButtonAvancarClick);
    // No Enter filter, so Enter does nothing here.
    Conclui(false);
}

void TfrmWizardLocation::FormShow() {
    // The name is read at each show, from what the login page stored.
    LabelNomeLoja->setText(QString::fromStdString(sessao_.Config.LocationName));
}

void TfrmWizardLocation::ButtonAvancarClick() {
    done(PaginaOk);
}

TfrmWizardLocation_LUMISA::TfrmWizardLocation_LUMISA(SessaoWizard& sessao, ServicosWizard& servicos, QWidget* parent)
    : TfrmWizardBase(QStringLiteral("Localização da Estação"), sessao, servicos, parent) {
    Label1 = NomeiaWizard(RotuloWizard(QStringLiteral("Carregando Localidades"), this), "Label1");
    ComboBoxLocation = NomeiaWizard(new QComboBox(this), "ComboBoxLocation");
    ComboBoxLocation->setEnabled(false);
    // A 1000 ms interval; because CarregaLocalidades stops the timer, each show triggers a single
    // load.
    Timer1 = NomeiaWizard(new QTimer(this), "Timer1");
    Timer1->setInterval(1000);
    Corpo()->addWidget(Label1);
    Corpo()->addWidget(ComboBoxLocation);
    ButtonAvancar = NomeiaWizard(NovoBotao(QStringLiteral("Continuar >>")), "ButtonAvancar");
    connect(Timer1, &QTimer::timeout, this, &TfrmWizardLocation_LUMISA::Timer1Timer);
    connect(ComboBoxLocation, &QComboBox::currentIndexChanged, this,
            &TfrmWizardLocation_LUMISA::ComboBoxLocationChange);
    connect(ButtonAvancar, &QPushButton::clicked, this, &TfrmWizardLocation_LUMISA::ButtonAvancarClick);
    Conclui(false);
}

void TfrmWizardLocation_LUMISA::FormShow() {
    // Continuar stays disabled until a load selects a location or the operator picks one.
    ButtonAvancar->setEnabled(false);
    Timer1->start();
}

void TfrmWizardLocation_LUMISA::Timer1Timer() {
    CarregaLocalidades();
}

void TfrmWizardLocation_LUMISA::CarregaLocalidades() {
    Label1->setText(QStringLiteral("Carregando Localidades"));
    // The timer is stopped first, so a failed fetch is not retried: the label keeps saying it is
    // loading, and Continuar stays disabled.
    Timer1->stop();
    ZRWSCapLocationDefinition locais;
    if (!servicos_.FetchCapLocations(sessao_.Usuario, sessao_.Senha, locais))
        return;
    ComboBoxLocation->clear();
    // locais_ holds exactly the combo's items, so a combo index points at the same entry in
    // locais_.
    locais_ = {};
    int selecionado = -1;
    // The loop is bounded by both the count and the vector; a count of 5 with 3 entries adds 3. A
    // non-empty ErrorMessage gives an enabled, empty combo.
    for (int i = 0;
         locais.ErrorMessage.empty() && i < locais.numCapLocations && i < static_cast<int>(locais.DocTypes.size());
         ++i) {
        const ZRWSCapLocation& local = locais.DocTypes[static_cast<size_t>(i)];
        locais_.DocTypes.push_back(local);
        ComboBoxLocation->addItem(QString::fromStdString(local.Name));
        // If codes repeat, the last match is selected.
        if (local.Code == sessao_.Config.LocationCode)
            selecionado = i;
    }
    // The combo selects its first item by itself; the station's own location is the only one chosen for it.
    ComboBoxLocation->setCurrentIndex(selecionado);
    ComboBoxLocation->setEnabled(true);
    Label1->setText(QStringLiteral("Selecione a Localidade desta estação"));
    // The button is set explicitly here, after the signals that clear() and setCurrentIndex fired.
    ButtonAvancar->setEnabled(ComboBoxLocation->currentIndex() >= 0);
}

void TfrmWizardLocation_LUMISA::ComboBoxLocationChange() {
    ButtonAvancar->setEnabled(ComboBoxLocation->currentIndex() >= 0);
}

void TfrmWizardLocation_LUMISA::ButtonAvancarClick() {
    const int indice = ComboBoxLocation->currentIndex();
    // Guards against an index with no entry in locais_, for example -1 after a clear.
    if (indice < 0 || indice >= static_cast<int>(locais_.DocTypes.size()))
        return;
    const ZRWSCapLocation& local = locais_.DocTypes[static_cast<size_t>(indice)];
    sessao_.Config.LocationName = local.Name;
    sessao_.Config.LocationCode = local.Code;
    done(PaginaOk);
}
