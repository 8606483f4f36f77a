#include "station/UCamposIndices.h"

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStringList>

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "capture/UClasses.h"
#include "capture/USessaoCaptura.h"
#include "foundation/UDbEngine.h"
#include "foundation/UEstacao.h"
#include "foundation/UTextos.h"
#include "foundation/UTrace.h"
#include "foundation/UUtils.h"
#include "station/UInicio.h"
#include "station/UNotificadorQt.h"
#include "station/UTextoJanela.h"

namespace {

const QColor CorOpcional(0, 0, 128);
const QColor CorObrigatorio(255, 0, 0);
// Lists up to this length are left to the combo box's own size hint.
const size_t ItensMedidos = 100;

bool Contem(const std::string& texto, const char* palavra) {
    return texto.find(palavra) != std::string::npos;
}

// One item of the index list width rule.
int PassoLarguraCombo(int largura, int texto) {
    return texto > largura ? texto + 60 : largura;
}

void PintaRotulo(QLabel* rotulo, const QColor& cor) {
    QPalette paleta = rotulo->palette();
    paleta.setColor(QPalette::WindowText, cor);
    rotulo->setPalette(paleta);
}

QLabel* NovoRotulo(QWidget* conteudo, const std::string& nome, const std::string& texto, Qt::Alignment alinhamento,
                   int topo) {
    auto* rotulo = new QLabel(conteudo);
    rotulo->setObjectName(Q(nome));
    rotulo->setTextFormat(Qt::PlainText);
    rotulo->setText(Q(texto));
    rotulo->setAlignment(alinhamento | Qt::AlignVCenter);
    rotulo->setGeometry(EsquerdaPainel, topo, rotulo->sizeHint().width(), rotulo->sizeHint().height());
    return rotulo;
}

QLineEdit* NovaCaixaTexto(QWidget* conteudo, const std::string& nome, int tamanho, const std::string& valor, int topo) {
    auto* caixa = new QLineEdit(conteudo);
    caixa->setObjectName(Q(nome));
    QString texto = Q(valor);
    // An empty size means no limit. A kept, saved or given value longer than the field is shown whole, for
    // the operator to shorten, rather than cut unseen.
    if (tamanho > 0)
        caixa->setMaxLength(std::max(tamanho, static_cast<int>(texto.size())));
    caixa->setText(texto);
    caixa->setCursorPosition(0);
    caixa->setGeometry(EsquerdaPainel, topo, caixa->sizeHint().width(), caixa->sizeHint().height());
    return caixa;
}

// LarguraComboIndice of the items' text widths. Only an item wider than the running width counts, so an
// item whose characters' advances (with a pixel per character for rounding and kerning) cannot reach that
// width is not laid out as text: a list of thousands of values is sized in a millisecond, with the same result.
int LarguraItens(const QFont& fonte, const QStringList& itens) {
    const QFontMetrics metrica(fonte);
    QHash<QChar, int> avancos;
    auto estimativa = [&](const QString& item) {
        int soma = 0;
        for (QChar letra : item) {
            auto achado = avancos.constFind(letra);
            if (achado == avancos.constEnd())
                achado = avancos.insert(letra, metrica.horizontalAdvance(letra));
            soma += *achado;
        }
        return soma + static_cast<int>(item.size()) + 2;
    };
    int largura = 0;
    for (const QString& item : itens)
        if (estimativa(item) > largura)
            largura = PassoLarguraCombo(largura, metrica.horizontalAdvance(item));
    return largura;
}

struct rCaixaLista {
    QComboBox* Caixa = nullptr;
    bool ValorNaLista = false;
};

rCaixaLista NovaCaixaLista(QWidget* conteudo, const std::string& nome, const rItensLista& lista,
                           const std::string& valor, int topo) {
    auto* caixa = new QComboBox(conteudo);
    caixa->setObjectName(Q(nome));
    // The width comes from the rule below; measuring thousands of items again for a size hint would be wasted.
    // A short list is measured sooner than this policy makes the list's popup, which it does at once.
    if (lista.Itens.size() > ItensMedidos)
        caixa->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    QStringList itens;
    itens.reserve(static_cast<qsizetype>(lista.Itens.size()));
    for (const std::string& item : lista.Itens)
        itens << Q(item);
    caixa->addItems(itens);
    caixa->setCurrentIndex(itens.isEmpty() ? -1 : 0);
    int posicao = PosicaoValorLista(lista.Itens, lista.Codigos, valor);
    if (posicao >= 0)
        caixa->setCurrentIndex(posicao);
    caixa->setGeometry(EsquerdaPainel, topo, LarguraItens(caixa->font(), itens), caixa->sizeHint().height());
    return {caixa, posicao >= 0};
}

// Hides a container while it lives and shows it again, at the latest when it goes (also after an error).
class MostraAoFim {
  public:
    explicit MostraAoFim(QWidget* conteudo) : conteudo_(conteudo) { conteudo_->hide(); }
    ~MostraAoFim() { Mostra(); }
    MostraAoFim(const MostraAoFim&) = delete;
    MostraAoFim& operator=(const MostraAoFim&) = delete;
    void Mostra() {
        if (conteudo_)
            conteudo_->show();
    }

  private:
    QPointer<QWidget> conteudo_;
};

// The scroll area the panel is the content of; null for a panel shown nowhere.
QScrollArea* AreaDe(const QWidget* painel) {
    for (QWidget* w = painel->parentWidget(); w; w = w->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(w))
            return area;
    return nullptr;
}

} // namespace

class TPainelIndices::Construtor {
  public:
    Construtor(TEstacao& estacao, TDefinicoesCaptura& definicoes, TProcessoCaptura& processo, TPainelIndices& painel,
               QWidget* dono, const std::string& layout)
        : estacao_(estacao), definicoes_(definicoes), processo_(processo), painel_(painel), dono_(dono),
          area_(AreaDe(&painel)), layout_(LayoutPainel(layout)), conteudo_(&painel) {}

    rResultado Constroi() {
        // Every definition and list is read before the first control is made.
        std::vector<rDefinicaoCampo> definicoes;
        if (rResultado lidas = CarregaDefinicoesPainel(definicoes_, processo_, estacao_.DB, definicoes); !lidas.Ok())
            return lidas;
        for (const rDefinicaoCampo& definicao : definicoes)
            if (!definicao.Lista.Aviso.empty())
                MostraMensagem(estacao_, definicao.Lista.Aviso);
        painel_.LimpaCamposIndices();
        processo_.ProcessoAtual.Indices.clear();
        // Made out of sight and shown once whole: a control shown on a visible panel costs a trip to the display.
        MostraAoFim mostra(conteudo_);
        // Built in one go, without returning to the event loop: no click, key or timer can reach the window
        // (and clear the panel) before the panel is whole.
        for (rDefinicaoCampo& definicao : definicoes) {
            processo_.ProcessoAtual.Indices.push_back(definicao.Campo);
            if (processo_.ProcessoAtual.Indices.back().Ativo)
                CriaCampo(processo_.ProcessoAtual.Indices.back(), definicao);
        }
        Alinha();
        OrdenaFoco();
        mostra.Mostra();
        if (dono_ && !dono_->isEnabled())
            dono_->setEnabled(true);
        QWidget* primeiro = PrimeiroCampo(processo_, painel_);
        if (primeiro && primeiro->isEnabled())
            primeiro->setFocus();
        return Sucesso();
    }

  private:
    // The panel sees each control's keys before the control does.
    template <class W> W* Registra(W* controle) {
        painel_.controlesCriados_.emplace_back(controle);
        controle->installEventFilter(&painel_);
        return controle;
    }

    void CriaCampo(const rIndice& campo, const rDefinicaoCampo& definicao) {
        const std::string n = std::to_string(campo.NumControle);
        const int topo = TopoLinha(layout_, linha_);
        Qt::Alignment alinhamento = layout_.Top ? Qt::AlignLeft : Qt::AlignRight;
        QLabel* rotulo = Registra(NovoRotulo(conteudo_, "LabelIndex" + n, campo.IndexName + ":", alinhamento, topo));
        PintaRotulo(rotulo, campo.IsRequire == 1 ? CorObrigatorio : CorOpcional);
        rControlesCampo& controles = painel_.campos_[campo.IndexId];

        const std::string& valor = definicao.ValorInicial;
        const int topoCaixa = topo + layout_.DeslocamentoCaixa;
        rEstadoCampo estado;
        estado.ExisteParametro = ExisteParametro(definicoes_.Parametros, campo.IndexCode);
        estado.ValorParametro = PegaParametro(definicoes_.Parametros, campo.IndexCode);
        estado.Obrigatorio = campo.IsRequire == 1;
        QWidget* controle = nullptr;
        if (CampoLista(campo)) {
            rCaixaLista caixa = NovaCaixaLista(conteudo_, "TextBoxIndex" + n, definicao.Lista, valor, topoCaixa);
            Registra(caixa.Caixa);
            estado.Combo = true;
            estado.ValorNaLista = caixa.ValorNaLista;
            estado.Vazio = caixa.Caixa->currentIndex() < 0;
            controle = caixa.Caixa;
        } else {
            QLineEdit* caixa =
                Registra(NovaCaixaTexto(conteudo_, "TextBoxIndex" + n, campo.IndexSize, valor, topoCaixa));
            estado.Vazio = caixa->text().isEmpty();
            controle = caixa;
        }
        controles.DefineCampo(rotulo, controle);
        controle->setEnabled(CampoHabilitado(estado));

        if (Contem(campo.FormatType, "DUPLDIG")) {
            ++linha_;
            const int topoConfirmacao = TopoLinha(layout_, linha_);
            QLabel* rotuloConfirmacao =
                Registra(NovoRotulo(conteudo_, "LabelBoxIndexDupl" + n, "Confirmação " + campo.IndexName + ":",
                                    Qt::AlignRight, topoConfirmacao));
            controles.DefineConfirmacao(rotuloConfirmacao,
                                        Registra(NovaCaixaTexto(conteudo_, "TextBoxIndexDupl" + n, campo.IndexSize,
                                                                valor, topoConfirmacao + layout_.DeslocamentoCaixa)));
        }
        ++linha_;
    }

    // Every caption as wide as the widest; every box to the right of them (below them in "Top").
    void Alinha() {
        int largura = 0;
        for (const auto& [IndexId, c] : painel_.campos_) {
            largura = std::max(largura, c.Rotulo()->sizeHint().width());
            if (c.RotuloConfirmacao())
                largura = std::max(largura, c.RotuloConfirmacao()->sizeHint().width());
        }
        const int esquerda = EsquerdaCaixas(layout_, largura);
        auto alinhaRotulo = [&](QLabel* rotulo) { rotulo->resize(largura, rotulo->height()); };
        auto alinhaCaixa = [&](QWidget* caixa) { caixa->move(esquerda, caixa->y()); };
        for (const auto& [IndexId, c] : painel_.campos_) {
            alinhaRotulo(c.Rotulo());
            alinhaCaixa(c.Campo());
            if (c.Confirmacao()) {
                alinhaRotulo(c.RotuloConfirmacao());
                alinhaCaixa(c.Confirmacao());
            }
        }
        const QRect area = painel_.AreaControles();
        const QSize tamanho =
            area.isNull() ? QSize(0, 0) : QSize(area.right() + EsquerdaPainel, area.bottom() + TopoPrimeiraLinha);
        conteudo_->setMinimumSize(tamanho);
        conteudo_->resize(tamanho);
    }

    // Made after the window's other controls, the fields would come last in its focus order: they take the
    // place of their scroll area instead, row by row, each confirmation box after its field.
    void OrdenaFoco() {
        QWidget* lugar = area_ ? static_cast<QWidget*>(area_) : &painel_;
        QWidget* anterior = lugar->focusPolicy() & Qt::TabFocus ? lugar : nullptr;
        for (QWidget* w = lugar->previousInFocusChain(); !anterior && w && w != lugar; w = w->previousInFocusChain())
            if (w->focusPolicy() & Qt::TabFocus && !lugar->isAncestorOf(w))
                anterior = w;
        for (const QPointer<QWidget>& controle : painel_.controlesCriados_) {
            if (!controle || !(controle->focusPolicy() & Qt::TabFocus))
                continue;
            if (anterior)
                QWidget::setTabOrder(anterior, controle);
            anterior = controle;
        }
    }

    TEstacao& estacao_;
    TDefinicoesCaptura& definicoes_;
    TProcessoCaptura& processo_;
    TPainelIndices& painel_;
    QPointer<QWidget> dono_;
    QScrollArea* area_;
    rLayoutPainel layout_;
    QWidget* conteudo_;
    int linha_ = 0;
};

namespace {

// In a splitter the neighbour on the image side gives or takes the difference.
void DefineLarguraPainel(QWidget* painel, int largura) {
    auto* divisor = qobject_cast<QSplitter*>(painel->parentWidget());
    if (!divisor) {
        painel->resize(largura, painel->height());
        return;
    }
    QList<int> tamanhos = divisor->sizes();
    const qsizetype i = divisor->indexOf(painel);
    if (i < 0)
        return;
    const qsizetype vizinho = i == tamanhos.size() - 1 ? i - 1 : tamanhos.size() - 1;
    if (vizinho >= 0)
        tamanhos[vizinho] = std::max(0, tamanhos[vizinho] - (largura - tamanhos[i]));
    tamanhos[i] = largura;
    divisor->setSizes(tamanhos);
}

// The width the index panel needs to show its fields whole: their right edge with the left margin repeated on
// the right, plus what the panel spends around its scroll area's view: its margins, the area's frame and the
// vertical scroll bar that a column of fields taller than the area brings along. Without a scroll area inside
// the panel, the fields' extent alone; 0 without fields.
int LarguraPainelCampos(const TPainelIndices& campos, QWidget* painel) {
    const QRect controles = campos.AreaControles();
    if (controles.isNull())
        return 0;
    QScrollArea* area = AreaDe(&campos);
    int largura = controles.right() + 1 + EsquerdaPainel;
    if (!area || !painel->isAncestorOf(area))
        return largura;
    for (QWidget* w = area->parentWidget(); w; w = w == painel ? nullptr : w->parentWidget())
        if (w->layout())
            largura += w->layout()->contentsMargins().left() + w->layout()->contentsMargins().right();
    return largura + 2 * area->frameWidth() + area->verticalScrollBar()->sizeHint().width();
}

// What a field's control shows: an edit box's text, a list box's position and text.
QString ValorMostrado(const QWidget* controle) {
    if (const auto* caixa = qobject_cast<const QLineEdit*>(controle))
        return caixa->text();
    if (const auto* lista = qobject_cast<const QComboBox*>(controle))
        return QString::number(lista->currentIndex()) + QLatin1Char('|') + lista->currentText();
    return {};
}

} // namespace

void TPainelIndices::GuardaValoresIniciais() {
    valoresIniciais_.clear();
    for (const auto& [IndexId, controles] : campos_)
        for (QWidget* controle : {controles.Campo(), static_cast<QWidget*>(controles.Confirmacao())})
            if (controle)
                valoresIniciais_.emplace_back(controle, ValorMostrado(controle));
}

// ---- Layout arithmetic ----

rLayoutPainel LayoutPainel(const std::string& Layout) {
    if (Layout == "Top")
        return {true, 37, 15};
    return {false, 25, 0};
}

int TopoLinha(const rLayoutPainel& layout, int linha) {
    return layout.Passo * linha + TopoPrimeiraLinha;
}

int EsquerdaCaixas(const rLayoutPainel& layout, int larguraRotulos) {
    return layout.Top ? EsquerdaPainel : EsquerdaPainel + larguraRotulos + 5;
}

int LarguraComboIndice(const std::vector<int>& largurasTextos) {
    int largura = 0;
    for (int texto : largurasTextos)
        largura = PassoLarguraCombo(largura, texto);
    return largura;
}

int LarguraComboSelecao(const std::vector<int>& largurasTextos, int minimo) {
    int maior = 0;
    for (int texto : largurasTextos)
        maior = std::max(maior, texto);
    return std::max(maior + 35, minimo);
}

rLargurasPaineis CalculaLarguraPaineis(int larguraCampos, int janela, int indices, int selecao) {
    rLargurasPaineis r{std::max(indices, larguraCampos), selecao, false};
    if (janela - r.Selecao - r.Indices < 280) {
        r.Selecao = std::max(0, janela - r.Indices - 280);
        r.AjustaCombos = true;
    }
    return r;
}

int LarguraComboNoPainel(int combo, int painel) {
    return combo + 20 > painel ? painel - 15 : combo;
}

// ---- Initial values ----

int PosicaoValorLista(const std::vector<std::string>& itens, const std::vector<std::string>& codigos,
                      const std::string& valor) {
    const size_t comCodigo = std::min(itens.size(), codigos.size());
    for (size_t i = comCodigo; i-- > 0;)
        if (codigos[i] == valor)
            return static_cast<int>(i);
    for (size_t i = itens.size(); i-- > 0;)
        if (itens[i] == valor)
            return static_cast<int>(i);
    return -1;
}

bool CampoHabilitado(const rEstadoCampo& estado) {
    if (!estado.ExisteParametro)
        return true;
    if (estado.Combo && !estado.ValorParametro.empty() && !estado.ValorNaLista)
        return true;
    return estado.ValorParametro.empty() && estado.Obrigatorio && estado.Vazio;
}

// ---- The panel ----

TPainelIndices::TPainelIndices(QScrollArea* area) {
    if (area)
        area->setWidget(this);
}

bool TPainelIndices::CriaCamposIndices(TEstacao& estacao, TDefinicoesCaptura& definicoes, TProcessoCaptura& processo,
                                       QWidget* Dono, const std::string& Layout) {
    try {
        const rResultado construido = Construtor(estacao, definicoes, processo, *this, Dono, Layout).Constroi();
        if (construido.Ok()) {
            GuardaValoresIniciais();
            return true;
        }
        FalhaConstrucao(estacao, construido.Mensagem);
    } catch (const std::exception& e) {
        FalhaConstrucao(estacao, e.what());
    } catch (...) {
        FalhaConstrucao(estacao, "erro desconhecido");
    }
    return false;
}

void TPainelIndices::FalhaConstrucao(const TEstacao& estacao, const std::string& erro) {
    LimpaCamposIndices();
    const std::string mensagem = PrefixoVersao(estacao) + "\r" + "Falha ao criar formulário" + "\r" + "Erro: " + erro;
    Trace(mensagem, true);
    MostraMensagem(estacao, mensagem);
}

void TPainelIndices::LimpaCamposIndices() {
    std::vector<QPointer<QWidget>> controles;
    controles.swap(controlesCriados_);
    for (QPointer<QWidget>& controle : controles)
        delete controle.data();
    campos_.clear();
    valoresIniciais_.clear();
    setMinimumSize(0, 0);
    resize(0, 0);
}

QRect TPainelIndices::AreaControles() const {
    QRect area;
    for (const QPointer<QWidget>& controle : controlesCriados_)
        if (controle)
            area |= controle->geometry();
    return area;
}

QWidget* TPainelIndices::ProximoControle(const QWidget* atual) const {
    auto c = std::find(controlesCriados_.begin(), controlesCriados_.end(), atual);
    if (c == controlesCriados_.end())
        return nullptr;
    for (++c; c != controlesCriados_.end(); ++c)
        if (QWidget* w = c->data();
            w && w->focusPolicy() & Qt::TabFocus && w->isVisibleTo(window()) && w->isEnabledTo(window()))
            return w;
    return nullptr;
}

bool TPainelIndices::eventFilter(QObject* objeto, QEvent* evento) {
    if (evento->type() != QEvent::KeyPress)
        return QWidget::eventFilter(objeto, evento);
    const int tecla = static_cast<QKeyEvent*>(evento)->key();
    auto* controle = qobject_cast<QWidget*>(objeto);
    if ((tecla != Qt::Key_Return && tecla != Qt::Key_Enter) || !controle || controle != QApplication::focusWidget())
        return QWidget::eventFilter(objeto, evento);
    // Enter moves on before the control sees the key; the control's own Enter then runs as well.
    if (QWidget* proximo = ProximoControle(controle))
        proximo->setFocus(Qt::TabFocusReason);
    else
        emit EnterUltimoCampo();
    return false;
}

std::map<int, rValorTela> TPainelIndices::Valores() const {
    std::map<int, rValorTela> valores;
    for (const auto& [IndexId, controles] : campos_) {
        rValorTela& valor = valores[IndexId];
        if (const auto* lista = qobject_cast<const QComboBox*>(controles.Campo()))
            valor = {true, true, lista->currentText().toStdString(), lista->currentIndex()};
        else if (const auto* caixa = qobject_cast<const QLineEdit*>(controles.Campo()))
            valor = {true, false, caixa->text().toStdString(), -1};
    }
    return valores;
}

std::map<int, std::string> TPainelIndices::Confirmacoes() const {
    std::map<int, std::string> confirmacoes;
    for (const auto& [IndexId, controles] : campos_)
        if (controles.Confirmacao())
            confirmacoes[IndexId] = controles.Confirmacao()->text().toStdString();
    return confirmacoes;
}

bool TPainelIndices::ValoresDigitados() const {
    return std::any_of(valoresIniciais_.begin(), valoresIniciais_.end(), [](const auto& inicial) {
        return inicial.first && ValorMostrado(inicial.first) != inicial.second;
    });
}

const rControlesCampo* ControlesCampo(const TPainelIndices& painel, int IndexId) {
    const auto c = painel.Campos().find(IndexId);
    return c == painel.Campos().end() ? nullptr : &c->second;
}

QWidget* PrimeiroCampo(const TProcessoCaptura& processo, const TPainelIndices& painel) {
    for (const rIndice& campo : processo.ProcessoAtual.Indices)
        if (const rControlesCampo* c = campo.Ativo ? ControlesCampo(painel, campo.IndexId) : nullptr)
            return c->Campo();
    return nullptr;
}

void AjustaLarguraPaineis(const TPainelIndices& painel, bool Ajustar, QWidget* Janela, QWidget* PainelIndices,
                          QWidget* PainelSelecao, QComboBox* ComboSources, QComboBox* ComboProcessos) {
    if (painel.SairDoSistema() || !Ajustar)
        return;
    if (!PainelIndices || !PainelSelecao)
        return;
    const int larguraCampos = LarguraPainelCampos(painel, PainelIndices);
    // Without a window there is no image area to keep room for.
    const int janela = Janela ? Janela->width() : std::numeric_limits<int>::max();
    rLargurasPaineis larguras =
        CalculaLarguraPaineis(larguraCampos, janela, PainelIndices->width(), PainelSelecao->width());
    if (larguras.Indices != PainelIndices->width())
        DefineLarguraPainel(PainelIndices, larguras.Indices);
    if (!larguras.AjustaCombos)
        return;
    DefineLarguraPainel(PainelSelecao, larguras.Selecao);
    AjustaLarguraCombos(painel, PainelSelecao, ComboSources, ComboProcessos);
}

void AjustaLarguraCombos(const TPainelIndices& painel, QWidget* PainelSelecao, QComboBox* ComboSources,
                         QComboBox* ComboProcessos) {
    if (painel.CalculandoPaineis() || !PainelSelecao)
        return;
    for (QComboBox* combo : {ComboSources, ComboProcessos}) {
        if (!combo)
            continue;
        const int largura = LarguraComboNoPainel(combo->width(), PainelSelecao->width());
        if (largura != combo->width())
            combo->setFixedWidth(std::max(0, largura));
    }
}

void AjustaLarguraCombo(QComboBox* Combo) {
    if (!Combo)
        return;
    QFontMetrics metrica(Combo->font());
    std::vector<int> larguras;
    for (int i = 0; i < Combo->count(); ++i)
        larguras.push_back(metrica.horizontalAdvance(Combo->itemText(i)));
    Combo->setFixedWidth(LarguraComboSelecao(larguras, 30));
}
