#pragma once
// The location pages: the location the server gave for the user, or, in the customer variant, the location
// the operator picks from the server's list.
#include "wizard/TfrmWizardBase.h"

class QComboBox;
class QTimer;

class TfrmWizardLocation : public TfrmWizardBase {
    Q_OBJECT
  public:
    TfrmWizardLocation(SessaoWizard& sessao, ServicosWizard& servicos, QWidget* parent = nullptr);

  protected:
    void FormShow() override;

  private:
    QLabel* LabelNomeLoja;
    QPushButton* ButtonAvancar;

    void ButtonAvancarClick();
};

class TfrmWizardLocation_LUMISA : public TfrmWizardBase {
    Q_OBJECT
  public:
    TfrmWizardLocation_LUMISA(SessaoWizard& sessao, ServicosWizard& servicos, QWidget* parent = nullptr);

    // Fills the combo from the server's location list; errors leave it as it stands.
    void CarregaLocalidades();

  protected:
    void FormShow() override;

  private:
    QLabel* Label1;
    QComboBox* ComboBoxLocation;
    QTimer* Timer1;
    QPushButton* ButtonAvancar;

    void Timer1Timer();
    void ComboBoxLocationChange();
    void ButtonAvancarClick();

    ZRWSCapLocationDefinition locais_;
};
