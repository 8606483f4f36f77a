#pragma once
#include <QDialog>

#include "capture/USessaoCaptura.h"

class QGroupBox;
class QLabel;
class QPushButton;

struct rPendenciasSaida {
    int Dados = 0;
    int Imagens = 0;
    int Importacao = 0;
    int Protocolo = 0;
    // The process open on the capture window, when it holds what the operator would lose.
    rProcessoAberto Aberto;
};

// What the process holds, in words: "3 páginas digitalizadas, a foto e valores digitados".
std::string DescricaoConteudo(const rProcessoAberto& aberto);
// The warning's words on the open process: what it holds, and what becomes of each part once the program closes.
std::string TextoProcessoAberto(const rProcessoAberto& aberto);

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

  signals:
    void PendenciasPedidas();

  protected:
    void showEvent(QShowEvent* e) override;

  private:
    QLabel* LabelOperacoesPendentes;
    QLabel* LabelEmissaoProtocolo;
    QLabel* LabelProcessoAberto;
    QLabel* Label6;
    QGroupBox* GroupBox1;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    QLabel* LabelEnvioDados;
    QLabel* LabelEnvioImagens;
    QLabel* LabelImportacao;
    QLabel* LabelProtocolo;
    QLabel* LabelEmAndamento;
    QPushButton* ButtonEncerrar;
    QPushButton* Button1;

    void AjustaTamanho();
    void ButtonEncerrarClick();
    void Button1Click();
};
