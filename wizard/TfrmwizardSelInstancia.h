#pragma once
// The server instance page: the operator types the instance name and tests the connection to it.
#include "wizard/TfrmWizardBase.h"
#include "wizard/URegistroEstacao.h"

#include <vector>

class QComboBox;
class QLineEdit;

class TfrmwizardSelInstancia : public TfrmWizardBase {
    Q_OBJECT
  public:
    TfrmwizardSelInstancia(SessaoWizard& sessao, ServicosWizard& servicos, QWidget* parent = nullptr);

    // The service addresses of the typed instance, written before every connection test.
    bool SaveInstanceSelection();
    // Fills the hidden list from a file path or an address; an error is shown and gives false.
    bool LoadInstanceList(const std::string& fonte);
    // The list of [Geral] InstanciasXMLRemoto, loaded with the page disabled.
    void CarregaXMLRemoto();
    const std::vector<TInstance>& Instancias() const { return instancias_; }

  protected:
    void FormShow() override;

  private:
    QLineEdit* EditInstancia;
    QPushButton* Button1;
    // The published instance list; hidden, and no control of the page fills it.
    QComboBox* ComboBoxInstancias;
    QPushButton* ButtonAvancar;

    void Button1Click();
    void ButtonAvancarClick();

    std::vector<TInstance> instancias_;
};
