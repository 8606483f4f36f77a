#pragma once
// "Ferramentas": the station's registration data, the definitions refresh, an export run at once, and the
// advanced settings.
#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class QFrame;
class QLabel;
class QPushButton;
class TFrmConfigAvancadas;
struct TSessaoCaptura;

// What the tools window asks of its owner.
struct ServicosConfig {
    // The definitions refresh of the owner; mensagem receives the reason of a failure.
    std::function<bool(std::string& mensagem, bool mostra)> CarregaDefinicoes;
    // A confirmation with Yes and No; true for Yes.
    std::function<bool(const std::string& texto)> Pergunta;
    // Starts a program without waiting for it.
    std::function<bool(const std::string& programa, const std::vector<std::string>& argumentos)> IniciaPrograma;
    // The scanner choice of the advanced settings; empty where there is no scanner.
    std::function<void(QWidget* pai)> SelecionaScanner;
};

class TfrmConfigBasic : public QDialog {
    Q_OBJECT
  public:
    // sessao: the session of the window that opened it, whose page-file settings follow a save.
    TfrmConfigBasic(TSessaoCaptura& sessao, ServicosConfig servicos, QWidget* parent = nullptr);

    void CarregaConfigBasic();
    // The main program's own export run, not waited for.
    void ButtonExecMuldraneClick();

    // Created on first use.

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
    TFrmConfigAvancadas* FrmConfigAvancadas = nullptr;

    void ButtonAtualizaClick();
    void ButtonAvancadoClick();

    TSessaoCaptura& sessao_;
    ServicosConfig servicos_;
};
