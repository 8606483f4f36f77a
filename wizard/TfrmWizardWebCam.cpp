/*
 * Records whether a web camera is installed: "Continuar >>" writes the checkbox into
 * WebCamInstaled as 1 or 0 and ends the page with PaginaOk. The page never refuses.
 */
#include "wizard/TfrmWizardWebCam.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

TfrmWizardWebCam::TfrmWizardWebCam(SessaoWizard& sessao, ServicosWizard& servicos, QWidget* parent)
    : TfrmWizardBase(QStringLiteral("Captura de Fotos"), sessao, servicos, parent) {
    CheckBoxWebCam = NomeiaWizard(new QCheckBox(QStringLiteral("WebCam Instalada"), this), "CheckBoxWebCam");
    Corpo()->addWidget(RotuloWizard(
        QStringLiteral("Marque a caixa de seleção abaixo caso haja uma Web Cam instalada nesta estação"), this));
    Corpo()->addWidget(CheckBoxWebCam);
    ButtonAvancar = NomeiaWizard(NovoBotao(QStringLiteral("Continuar >>")), "ButtonAvancar");
    connect(ButtonAvancar, &QPushButton::clicked, this, &TfrmWizardWebCam::ButtonAvancarClick);
    Conclui(true);
}

void TfrmWizardWebCam::ButtonAvancarClick() {
    sessao_.Config.WebCamInstaled = CheckBoxWebCam->isChecked() ? 1 : 0;
    done(PaginaOk);
}
