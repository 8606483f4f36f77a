/*
 * Declares the page's three source choices, the file type label and combo that only the directory
 * choice enables, and its single Finalizar button. One click handler serves all three choices.
 */
#pragma once
// The capture type page, shown when the server gave the station none.
#include "wizard/TfrmWizardBase.h"

class QComboBox;
class QRadioButton;

class Tfrmwizardtipocaptura : public TfrmWizardBase {
    Q_OBJECT
  public:
    Tfrmwizardtipocaptura(SessaoWizard& sessao, ServicosWizard& servicos, QWidget* parent = nullptr);

  protected:
    void FormShow() override;

  private:
    QRadioButton* RadioButtonTwain;
    QRadioButton* RadioButtonLexmark;
    QRadioButton* RadioButtonDiretorio;
    QLabel* LabelTipoArquivo;
    QComboBox* ComboBoxTipoArquivo;
    QPushButton* ButtonContinuar;

    void RadioButtonTwainClick(QRadioButton* clicado);
    void ButtonContinuarClick();
};
