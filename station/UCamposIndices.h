#pragma once
#include <map>
#include <string>
#include <vector>

#include "capture/UDefinicoesPainel.h"
#include "capture/UTipos.h"

// The index panel: one labelled input control per index field of the open class, built in a capture
// window's index scroll area, with its initial values, its lists and the kept ("sticky") values.

#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

class QComboBox;
struct TEstacao;
class QLabel;
class QLineEdit;
class QScrollArea;
struct TProcessoCaptura;
struct TDefinicoesCaptura;

// The controls of one shown index field: its input control (an edit or a list box) and caption, and for a
// double-keyed field its confirmation box and caption. The panel makes and owns them.
class rControlesCampo {
  public:
    QWidget* Campo() const { return campo_; }
    QLabel* Rotulo() const { return rotulo_; }
    QLineEdit* Confirmacao() const { return confirmacao_; }
    QLabel* RotuloConfirmacao() const { return rotuloConfirmacao_; }

    void DefineCampo(QLabel* rotulo, QWidget* campo) {
        rotulo_ = rotulo;
        campo_ = campo;
    }
    void DefineConfirmacao(QLabel* rotulo, QLineEdit* confirmacao) {
        rotuloConfirmacao_ = rotulo;
        confirmacao_ = confirmacao;
    }

  private:
    QWidget* campo_ = nullptr;
    QLabel* rotulo_ = nullptr;
    QLineEdit* confirmacao_ = nullptr;
    QLabel* rotuloConfirmacao_ = nullptr;
};

// What the panel shows for one control: an edit box's text, or a list box's text and selected position.
struct rValorTela {
    bool Existe = false;
    bool Combo = false;
    std::string Texto;
    int Posicao = -1;
};

// A window's index panel: the content of its index scroll area, owning the controls of each shown field by its
// IndexId. The fields' order is that of the session's ProcessoAtual.Indices. Enter in a field moves to the next
// field; Enter in the last one is left to the window (EnterUltimoCampo).
class TPainelIndices : public QWidget {
    Q_OBJECT

  public:
    // The panel becomes area's content; without an area it is shown nowhere.
    explicit TPainelIndices(QScrollArea* area = nullptr);

    // Builds the panel of the class of the session's ProcessoAtual and fills ProcessoAtual.Indices. Every
    // definition and list is read first; then only controls are made. Dono is the window: enabled when it was
    // disabled, and its first field takes the focus. Operator input waits until the panel is built. On failure
    // shows "Falha ao criar formulário" with the error, frees every control it made and returns false.
    bool CriaCamposIndices(TEstacao& estacao, TDefinicoesCaptura& definicoes, TProcessoCaptura& processo, QWidget* Dono,
                           const std::string& Layout);
    // Frees every control of the panel once and empties Campos.
    void LimpaCamposIndices();
    // True when a field or confirmation box shows something else than when the panel was built: the operator
    // typed, chose or emptied it.
    bool ValoresDigitados() const;

    const std::map<int, rControlesCampo>& Campos() const { return campos_; }
    // What each shown field's control shows, by IndexId.
    std::map<int, rValorTela> Valores() const;
    // The text of each shown confirmation box, by the IndexId of its field.
    std::map<int, std::string> Confirmacoes() const;
    // The rectangle every control of the panel covers; null without controls.
    QRect AreaControles() const;

    // Set by the window while it sizes its panels; AjustaLarguraCombos does nothing meanwhile.
    bool CalculandoPaineis() const { return calculandoPaineis_; }
    void DefineCalculandoPaineis(bool calculando) { calculandoPaineis_ = calculando; }
    // The window has really closed (its own exit, a close request, the end of the session): the program ends,
    // and nothing is laid out again meanwhile.
    bool SairDoSistema() const { return sairDoSistema_; }
    void DefineSairDoSistema(bool sair) { sairDoSistema_ = sair; }

  signals:
    // Enter in the last field that takes the focus: the window moves on to its next control.
    void EnterUltimoCampo();

  protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;

  private:
    class Construtor;

    void GuardaValoresIniciais();
    // The control after atual that Tab would reach on the panel; null when atual is the last.
    QWidget* ProximoControle(const QWidget* atual) const;
    void FalhaConstrucao(const TEstacao& estacao, const std::string& erro);

    // Every control made, in focus order. A control destroyed first reads null, so each is freed exactly once.
    std::vector<QPointer<QWidget>> controlesCriados_;
    std::map<int, rControlesCampo> campos_;
    // What each input and confirmation box showed once the panel was built.
    std::vector<std::pair<QPointer<QWidget>, QString>> valoresIniciais_;
    bool calculandoPaineis_ = false;
    bool sairDoSistema_ = false;
};

// ---- Layout arithmetic ----

inline constexpr int TopoPrimeiraLinha = 5;
inline constexpr int EsquerdaPainel = 10;

struct rLayoutPainel {
    // "Top": captions above their boxes, left-aligned; otherwise beside them, right-aligned.
    bool Top = true;
    int Passo = 37;
    // Distance from a caption's top to its box's top.
    int DeslocamentoCaixa = 15;
};
rLayoutPainel LayoutPainel(const std::string& Layout);
// Top of the caption of row r (counted from 0).
int TopoLinha(const rLayoutPainel& layout, int linha);
// Left edge of every box once the captions are laid out; larguraRotulos is the widest caption.
int EsquerdaCaixas(const rLayoutPainel& layout, int larguraRotulos);
// Width of an index list box from its items' text widths: from 0, every item wider than the current width
// makes it that item's width + 60.
int LarguraComboIndice(const std::vector<int>& largurasTextos);
// Width of a source or class box: the widest item + 35, at least minimo.
int LarguraComboSelecao(const std::vector<int>& largurasTextos, int minimo);

// What AjustaLarguraPaineis does to the index and selection panels.
struct rLargurasPaineis {
    int Indices = 0;
    int Selecao = 0;
    // The selection panel was narrowed: its combo boxes are fitted to it.
    bool AjustaCombos = false;
};
// larguraCampos: the width the index panel needs to show its fields whole (0 without fields).
rLargurasPaineis CalculaLarguraPaineis(int larguraCampos, int janela, int indices, int selecao);
// A selection combo box whose width + 20 exceeds its panel becomes the panel's width - 15.
int LarguraComboNoPainel(int combo, int painel);

// ---- Initial values ----

// The list position that shows valor: the last item whose code equals it, else the last item whose text
// equals it, else -1. codigos may be shorter than itens (items without a code).
int PosicaoValorLista(const std::vector<std::string>& itens, const std::vector<std::string>& codigos,
                      const std::string& valor);

// Whether a field starts enabled. A start parameter of its code locks it, except where the lock would leave
// it stuck: a list box whose parameter value is none of its items, or a required field left empty by an
// empty parameter.
struct rEstadoCampo {
    bool ExisteParametro = false;
    std::string ValorParametro;
    bool Combo = false;
    // A list box: the value was found among its items.
    bool ValorNaLista = false;
    bool Obrigatorio = false;
    // Nothing shown: an empty edit box, or a list box without a selected item.
    bool Vazio = false;
};
bool CampoHabilitado(const rEstadoCampo& estado);

// ---- The panel ----

// The controls of the field with IndexId, or null when the field is not on the panel.
const rControlesCampo* ControlesCampo(const TPainelIndices& painel, int IndexId);
// The input control of the first field of the panel, in the session's order; null without fields.
QWidget* PrimeiroCampo(const TProcessoCaptura& processo, const TPainelIndices& painel);

// Widens the index panel to show its fields whole, their scroll area's frame, scroll bar and margins included,
// and keeps 280 pixels for the image area. Any control may be absent.
void AjustaLarguraPaineis(const TPainelIndices& painel, bool Ajustar, QWidget* Janela, QWidget* PainelIndices,
                          QWidget* PainelSelecao, QComboBox* ComboSources, QComboBox* ComboProcessos);
// Narrows the two selection combo boxes to their panel.
void AjustaLarguraCombos(const TPainelIndices& painel, QWidget* PainelSelecao, QComboBox* ComboSources,
                         QComboBox* ComboProcessos);
// Fits a source or class combo box to its items (the widest + 35, at least 30).
void AjustaLarguraCombo(QComboBox* Combo);
