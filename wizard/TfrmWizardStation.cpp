/*
 * Asks for the station's identification, prefilled from NomeJob at each showing, and checks it
 * with ValidaIdentificacaoEstacao on "Continuar >>". A refusal is shown and keeps the page open;
 * an accepted text goes into NomeJob and ends the page with PaginaOk.
 */
#include "wizard/TfrmWizardStation.h"

#include "wizard/URegistroEstacao.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TfrmWizardStation::TfrmWizardStation(SessaoWizard& sessao, ServicosWizard& servicos, QWidget* parent)
    : TfrmWizardBase(QStringLiteral("Identificação da Estação"), sessao, servicos, parent) {
    // FormShow replaces this starting text with NomeJob at every showing.
    EditJOB = NomeiaWizard(new QLineEdit(QStringLiteral("Estação "), this), "EditJOB");
    PanelStatus = NomeiaWizard(RotuloWizard(QString(), this), "PanelStatus");
    LabelMensagem = NomeiaWizard(RotuloWizard(QString(), this), "LabelMensagem");
    Corpo()->addWidget(RotuloWizard(QStringLiteral("Identificação da Estação (JOB): Minimo sete caracteres"), this));
    Corpo()->addWidget(EditJOB);
    Corpo()->addSpacing(8);
    Corpo()->addWidget(RotuloWizard(
        QStringLiteral("Digite aqui a identificação da estação (um nome que será associado a esta estação e que deve "
                       "diferenciá-la das demais estações que se encontrem próximas). Por exemplo, \"Estação 1\" ou "
                       "\"Estação RH 3\"."),
        this));
    Corpo()->addWidget(PanelStatus);
    Corpo()->addWidget(LabelMensagem);
    ButtonAvancar = NomeiaWizard(NovoBotao(QStringLiteral("Continuar >>")), "ButtonAvancar");
    connect(ButtonAvancar, &QPushButton::clicked, this, &TfrmWizardStation::ButtonAvancarClick);
    Conclui(true);
}

void TfrmWizardStation::FormShow() {
    EditJOB->setText(QString::fromStdString(sessao_.Config.NomeJob));
    EditJOB->setFocus();
}

void TfrmWizardStation::ButtonAvancarClick() {
    const std::string texto = EditJOB->text().toStdString();
    // An empty answer means accepted; any other text is the refusal shown to the operator.
    const std::string recusa = ValidaIdentificacaoEstacao(texto);
    if (!recusa.empty()) {
        servicos_.Mensagem(recusa);
        EditJOB->setFocus();
        return;
    }
    // Kept as typed, blanks included: the server knows the station by exactly this text.
    sessao_.Config.NomeJob = texto;
    done(PaginaOk);
}
