#pragma once
// The Lexmark page: the address of the multifunction printer and the job name it files the station's scans
// under.
#include "wizard/TfrmWizardBase.h"

class QComboBox;
class QLineEdit;

class TfrmWizardLexmark : public TfrmWizardBase {
    Q_OBJECT
  public:
    TfrmWizardLexmark(SessaoWizard& sessao, ServicosWizard& servicos, QWidget* parent = nullptr);

  protected:
    void FormShow() override;

  private:
    QLineEdit* EditIP;
    QLineEdit* EditJOB;
    QComboBox* ComboBoxTipoArquivo;
    QPushButton* ButtonContinuar;

    void ButtonContinuarClick();
};
