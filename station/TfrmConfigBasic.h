#pragma once
// "Ferramentas": the station's registration data, the definitions refresh, an export run at once, and the
// advanced settings.
#include <QDialog>

#include "station/TFrmConfigAvancadas.h"

#include <string>
#include <vector>

struct TDefinicoesCaptura;

class QFrame;
class QLabel;
class QPushButton;
class TFrmConfigAvancadas;
struct TEstacao;

class TfrmConfigBasic : public QDialog {
    Q_OBJECT
  public:
    // sessao: the session of the window that opened it, whose page-file settings follow a save.
    TfrmConfigBasic(TEstacao& estacao, TDefinicoesCaptura& definicoes, ServicosConfig& servicos,
                    QWidget* parent = nullptr);

    void CarregaConfigBasic();
    // The main program's own export run, not waited for.
    void ButtonExecMuldraneClick();

  public slots:
    void done(int resultado) override;

  protected:
    void showEvent(QShowEvent* e) override;

  private:
    QFrame* PanelDados;
    QLabel* StaticTextJobName;
    QLabel* StaticTextLocationname;
    QLabel* StaticTextLocationCode;
    QLabel* StaticTextWorkStationId;
    QFrame* PanelOpcoes;
    QPushButton* ButtonAtualiza;
    QPushButton* ButtonExecMuldrane;
    QFrame* PanelAcoes;
    QPushButton* ButtonOk;
    QPushButton* ButtonCancelar;
    QPushButton* ButtonAvancado;
    // Created on first use.
    TFrmConfigAvancadas* FrmConfigAvancadas = nullptr;

    void ButtonAtualizaClick();
    void ButtonAvancadoClick();

    TEstacao& estacao_;
    TDefinicoesCaptura& definicoes_;
    ServicosConfig& servicos_;
};
