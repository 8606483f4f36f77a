#pragma once
// The station identification page: the name that tells this station from the others near it.
#include "wizard/TfrmWizardBase.h"

class QLineEdit;

class TfrmWizardStation : public TfrmWizardBase {
    Q_OBJECT
  public:
    TfrmWizardStation(SessaoWizard& sessao, ServicosWizard& servicos, QWidget* parent = nullptr);

  protected:
    void FormShow() override;

  private:
    QLineEdit* EditJOB;
    QLabel* PanelStatus;
    QLabel* LabelMensagem;
    QPushButton* ButtonAvancar;

    void ButtonAvancarClick();
};
