#pragma once
#include <QDialog>

#include <functional>

class QGroupBox;
class QLabel;
class QPushButton;

struct rPendenciasSaida {
    int Dados = 0;
    int Imagens = 0;
    int Importacao = 0;
    int Protocolo = 0;
};

// True when the operator is to be warned before the program closes: [Geral] ShowExitMessage is 1 and some
// process awaits its data, its images or a receipt. Fills the four counts then (Importacao only then).
bool PrecisaAvisoSaida(rPendenciasSaida& pendencias);

// The exit warning: created on first use by ConfirmaSaida and kept until the program ends.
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

// Shows the warning modally and answers the dialog's result. Tests install one that answers for the operator;
// an empty function restores exec().
using ExibicaoAvisoSaida = std::function<int(TfrmMensagemSaida&)>;
void DefineExibicaoAvisoSaida(ExibicaoAvisoSaida exibicao);

// True when the program may close: no warning was due, or the operator chose "Fechar o Ventrix".
bool ConfirmaSaida();
