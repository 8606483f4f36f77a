#pragma once
// The user page: the operator's server login, which also gives the station's location.
#include "wizard/TfrmWizardBase.h"

class QLineEdit;

class TfrmWizardLogin : public TfrmWizardBase {
    Q_OBJECT
  public:
    TfrmWizardLogin(SessaoWizard& sessao, ServicosWizard& servicos, QWidget* parent = nullptr);

  protected:
    void FormShow() override;

  private:
    QLineEdit* EditNome;
    QLineEdit* EditSenha;
    QLabel* LabelMensagem;
    QPushButton* ButtonAvancar;

    void ButtonAvancarClick();
};
