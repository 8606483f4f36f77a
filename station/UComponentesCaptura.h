#pragma once
// The pieces the capture windows share: the tool bar across the top, the message line under the window and the
// source and class lists. Each owns its controls and tells its window what the operator did by signal.

#include <QFrame>
#include <QString>
#include <QWidget>

#include <functional>

class QComboBox;
class QLabel;
class TImagemFerramenta;

// Help, about, options, cancel and reports on the left with the user's name; exit and the version on the right.
class TBarraTopo : public QWidget {
    Q_OBJECT
  public:
    // sairApaga: the pointer on the exit picture also returns the other pictures to rest.
    TBarraTopo(bool sairApaga, QWidget* parent);

    void MostraUsuario(const QString& nome);
    void MostraVersao(const QString& versao);
    // While bloqueada answers true, the options picture does not light under the pointer.
    void DefineOpcoesBloqueadas(std::function<bool()> bloqueada) { opcoesBloqueadas_ = std::move(bloqueada); }

  signals:
    void AjudaClicada();
    void OpcoesClicadas();
    void CancelarClicado();
    void RelatoriosClicados();
    void SairClicado();

  private:
    TImagemFerramenta* ImageElearning;
    TImagemFerramenta* ImageSobre;
    TImagemFerramenta* ImageOpcoes;
    TImagemFerramenta* ImageCancelar;
    TImagemFerramenta* ImageRelatorios;
    TImagemFerramenta* ImageSair;
    QLabel* LabelNomeUser;
    QLabel* LabelVersao;

    void ImageMouseMove(TImagemFerramenta* imagem);

    bool sairApaga_;
    std::function<bool()> opcoesBloqueadas_;
};

// The message line, hidden until it has something to say; a click on it hides it again.
class TPainelMensagem : public QFrame {
    Q_OBJECT
  public:
    explicit TPainelMensagem(QWidget* parent);
    void Mostra(const QString& texto);

  protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;

  private:
    QLabel* LabelMensagem;
};

// The source list above the class list, each on its panel with its caption. The panels keep their names
// (PanelSources, PanelProcessos) so that the window can hide or disable them.
struct TEstacao;

class TSelecaoProcesso : public QWidget {
    Q_OBJECT
  public:
    // Where the chosen source's and class's names are shown: nowhere, the source's under its list (Send To),
    // or both above their lists (the main capture window). A choice that fails is shown for estacao.
    enum class ENomes { Nenhum, OrigemAbaixo, Acima };
    TSelecaoProcesso(const TEstacao& estacao, ENomes nomes, QWidget* parent);

    QComboBox* Sources() const { return ComboBoxSources; }
    QComboBox* Processos() const { return ComboBoxProcessos; }
    QFrame* PainelSources() const { return PanelSources; }
    QFrame* PainelProcessos() const { return PanelProcessos; }
    // The caption of the class's name; null when the names are not shown.
    QLabel* RotuloNomeProcesso() const { return LabelNomeProcesso; }

    void DefineRotulos(const QString& cliente, const QString& processo);
    // Shows the name of the source chosen in the list; false when none is chosen.
    bool MostraOrigemEscolhida();
    void LimpaNomeOrigem();
    void MostraNomeProcesso(const QString& nome);

  signals:
    // The operator chose an item of a list (ConectaEscolha).
    void SourceEscolhida();
    void ClasseEscolhida();

  private:
    QFrame* PanelSources;
    QLabel* LabelNomeCliente;
    QLabel* LabelNomeOrigem = nullptr;
    QComboBox* ComboBoxSources;
    QFrame* PanelProcessos;
    QLabel* LabelProcesso;
    QLabel* LabelNomeProcesso = nullptr;
    QComboBox* ComboBoxProcessos;
};
