#pragma once
// The registration and synchronisation page: registers the station, brings the server's definitions and
// writes the station's settings, then offers "Finalizar" or, when the server gave no capture type,
// "Proxima >>".
#include "wizard/TfrmWizardBase.h"

class QProgressBar;
class QTimer;

class TfrmWizardSincronize : public TfrmWizardBase {
    Q_OBJECT
  public:
    TfrmWizardSincronize(SessaoWizard& sessao, ServicosWizard& servicos, QWidget* parent = nullptr);

    bool RegisterAndSynchronise();

  protected:
    void FormShow() override;

  private:
    QProgressBar* ProgressBar1;
    QLabel* PanelStatus;
    QLabel* LabelMensagem;
    QPushButton* ButtonFinalizar;
    QPushButton* ButtonProxima;
    QPushButton* Buttonsincronizar;
    QTimer* Timer1;

    void Timer1Timer();
    void ButtonsincronizarClick();
    void ButtonFinalizarClick();
};
