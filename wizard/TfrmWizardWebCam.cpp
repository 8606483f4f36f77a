#include "wizard/TfrmWizardWebCam.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

TfrmWizardWebCam::TfrmWizardWebCam(SessaoWizard& sessao, ServicosWizard& servicos, QWidget* parent)
    : TfrmWizardBase(QStringLiteral("Captura de Fotos"), sessao, servicos, parent) {
    CheckBoxWebCam = new QCheckBox(QStringLiteral("WebCam Instalada"), this);
    Corpo()->addWidget(RotuloWizard(
        QStringLiteral("Marque a caixa de seleção abaixo caso haja uma Web Cam instalada nesta estação"), this));
    Corpo()->addWidget(CheckBoxWebCam);
    ButtonAvancar = NovoBotao(QStringLiteral("Continuar >>"));
    connect(ButtonAvancar, &QPushButton::clicked, this, &TfrmWizardWebCam::ButtonAvancarClick);
    Conclui(true);
}

void TfrmWizardWebCam::ButtonAvancarClick() {
    sessao_.Config.WebCamInstaled = CheckBoxWebCam->isChecked() ? 1 : 0;
    done(PaginaOk);
}
