#pragma once
// The web camera page: whether a camera is installed at this station.
#include "wizard/TfrmWizardBase.h"

class QCheckBox;

class TfrmWizardWebCam : public TfrmWizardBase {
    Q_OBJECT
  public:
    TfrmWizardWebCam(SessaoWizard& sessao, ServicosWizard& servicos, QWidget* parent = nullptr);

  private:
    QCheckBox* CheckBoxWebCam;
    QPushButton* ButtonAvancar;

    void ButtonAvancarClick();
};
