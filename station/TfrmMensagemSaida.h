#pragma once
#include <QDialog>

class QGroupBox;
class QLabel;
class QPushButton;

struct rPendenciasSaida {
    int Dados = 0;
    int Imagens = 0;
    int Importacao = 0;
    int Protocolo = 0;
};

// The exit warning: created on first use by ConfirmaSaida and kept until the program ends. It asks its owner for
// the counts it shows.
class TfrmMensagemSaida : public QDialog {
    Q_OBJECT
  public:
    explicit TfrmMensagemSaida(QWidget* parent = nullptr);

    // Asks its owner for the counts (PendenciasPedidas), which it hands to MostraPendencias.
    void PedePendencias();
    // Labels' visibility, numbers and colours for these counts.
    void MostraPendencias(const rPendenciasSaida& pendencias);

    QLabel* LabelOperacoesPendentes;
    QLabel* LabelEmissaoProtocolo;
    QLabel* Label6;
    QGroupBox* GroupBox1;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* LabelEnvioDados;
    QLabel* LabelEnvioImagens;
    QLabel* LabelImportacao;
    QLabel* LabelProtocolo;
    QPushButton* ButtonEncerrar;
    QPushButton* Button1;

  signals:
    void PendenciasPedidas();

  private:
    void AjustaTamanho();
    void ButtonEncerrarClick();
    void Button1Click();
};
