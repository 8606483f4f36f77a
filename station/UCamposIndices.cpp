#include "station/UCamposIndices.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QHash>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStringList>

#include <algorithm>
#include <charconv>
#include <limits>
#include <stdexcept>

#include "capture/UClasses.h"
#include "foundation/UConfig.h"
#include "foundation/UDbEngine.h"
#include "foundation/UNotificador.h"
#include "foundation/UTextos.h"
#include "foundation/UTrace.h"
#include "foundation/UUtils.h"
#include "foundation/Udb.h"
#include "station/UInicio.h"

bool CalculandoPaineis = false;

namespace {

// Every control the panel made. The window may destroy them first (it owns them); the guarded pointers then
// read null, so each control is freed exactly once.
std::vector<QPointer<QWidget>> ControlesCriados;
QPointer<QWidget> ConteudoAtual;

const QColor CorOpcional(0, 0, 128);
const QColor CorObrigatorio(255, 0, 0);

bool Contem(const std::string& texto, const char* palavra) {
    return texto.find(palavra) != std::string::npos;
}

QString Q(const std::string& texto) {
    return QString::fromStdString(texto);
}

std::string RemoveTodos(std::string texto, const std::string& trecho) {
    for (size_t p = texto.find(trecho); p != std::string::npos; p = texto.find(trecho, p))
        texto.erase(p, trecho.size());
    return texto;
}

// One item of the index list width rule.
int PassoLarguraCombo(int largura, int texto) {
    return texto > largura ? texto + 60 : largura;
}

template <class W> W* Registra(W* controle) {
    ControlesCriados.emplace_back(controle);
    return controle;
}

// The scroll area's content widget, made when the window gave it none.
QWidget* ConteudoDe(QScrollArea* painel) {
    if (!painel)
        throw std::invalid_argument("painel de índices ausente");
    QWidget* conteudo = painel->widget();
    if (!conteudo) {
        painel->setWidget(new QWidget);
        conteudo = painel->widget();
        conteudo->show();
    }
    return conteudo;
}

void PintaRotulo(QLabel* rotulo, const QColor& cor) {
    QPalette paleta = rotulo->palette();
    paleta.setColor(QPalette::WindowText, cor);
    rotulo->setPalette(paleta);
}

QLabel* NovoRotulo(QWidget* conteudo, const std::string& nome, const std::string& texto, Qt::Alignment alinhamento,
                   int topo) {
    QLabel* rotulo = Registra(new QLabel(conteudo));
    rotulo->setObjectName(Q(nome));
    rotulo->setTextFormat(Qt::PlainText);
    rotulo->setText(Q(texto));
    rotulo->setAlignment(alinhamento | Qt::AlignVCenter);
    rotulo->setGeometry(EsquerdaPainel, topo, rotulo->sizeHint().width(), rotulo->sizeHint().height());
    return rotulo;
}

QLineEdit* NovaCaixaTexto(QWidget* conteudo, const std::string& nome, int tamanho, const std::string& valor, int topo) {
    QLineEdit* caixa = Registra(new QLineEdit(conteudo));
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

// The items of a list field and the codes that its values are stored as.
struct rItensLista {
    std::vector<std::string> Itens;
    std::vector<std::string> Codigos;
};

std::vector<std::string> CodigosTipos() {
    std::vector<std::string> codigos;
    for (const rType& tipo : ListaTypes)
        codigos.push_back(tipo.TypeCode);
    return codigos;
}

rItensLista ItensLista(rIndice& campo, const std::vector<std::string>& nomesTipos) {
    rItensLista lista;
    const std::string& regras = campo.FormatType;
    if (Contem(regras, "LISTVAL(")) {
        lista.Itens = ValoresListaFormato(regras);
    } else if (Contem(regras, "LISTBOXID(")) {
        lista.Itens = CarregaListaFormato(regras);
    } else if (campo.ListBoxId > 0) {
        lista.Itens = CarregaLista(campo.ListBoxId);
    } else if (Contem(regras, "DOCTYPE")) {
        lista.Itens = CarregaDocTypes(ProcessoAtual.Classe.ProcId);
        campo.IsDocType = true;
    } else {
        lista.Itens = nomesTipos;
    }
    // Document and type fields are stored as codes; the list shows names.
    if (campo.IsDocType) {
        for (const rDocTypes& doc : ListaDocTypes)
            lista.Codigos.push_back(doc.code);
    } else if (campo.IsTypeIndex || Contem(regras, "TYPECODE")) {
        lista.Codigos = CodigosTipos();
    }
    return lista;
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
    QComboBox* caixa = Registra(new QComboBox(conteudo));
    caixa->setObjectName(Q(nome));
    // The width comes from the rule below; measuring every item again for a size hint would be wasted.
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

class ConstrutorPainel {
  public:
    ConstrutorPainel(QWidget* dono, QScrollArea* painel, const std::string& layout)
        : dono_(dono), painel_(painel), layout_(LayoutPainel(layout)), conteudo_(ConteudoDe(painel)) {}

    void Constroi() {
        Query q;
        q.Add(" select IndexDef.IndexId, IndexName, IndexSize, Type, FormatType, ProcIndexDef.isRequire, isSticky, "
              "code as IndexCode, IndexOrder, ListBoxId ");
        q.Add(" from IndexDef, ProcIndexDef where ProcId= :ProcId and ProcIndexDef.IndexId = IndexDef.IndexId and "
              "ProcIndexDef.Ativo = 1 and IndexDef.Ativo = 1");
        q.Add(" order by IndexOrder ");
        q.Bind("ProcId", ProcessoAtual.Classe.ProcId);
        q.Open();
        LimpaCamposIndices();
        ProcessoAtual.Indices.clear();
        nomesTipos_ = CarregaTypes(ProcessoAtual.SourceId, ProcessoAtual.Classe.ProcId);
        ConteudoAtual = conteudo_;
        // Made out of sight and shown once whole: a control shown on a visible panel costs a trip to the display.
        MostraAoFim mostra(conteudo_);
        // Built in one go, without returning to the event loop: no click, key or timer can reach the window
        // (and clear the panel) before the panel is whole.
        while (q.Next()) {
            ProcessoAtual.Indices.push_back(LeCampo(q));
            CriaCampo(ProcessoAtual.Indices.back());
        }
        Alinha();
        OrdenaFoco();
        mostra.Mostra();
        if (dono_ && !dono_->isEnabled())
            dono_->setEnabled(true);
        if (!CamposIndices.empty() && CamposIndices.front()->isEnabled())
            CamposIndices.front()->setFocus();
    }

  private:
    rIndice LeCampo(const Query& q) const {
        rIndice campo;
        campo.Type = q.Text("Type");
        campo.IndexSize = q.Int("IndexSize");
        campo.IsRequire = q.Int("isRequire");
        campo.IndexId = q.Int("IndexId");
        campo.IsSticky = q.Int("isSticky");
        campo.IndexCode = q.Text("IndexCode");
        campo.IndexName = q.Text("IndexName");
        campo.NumControle = numero_;
        campo.FormatType = q.Text("FormatType");
        campo.ListBoxId = q.Int("ListBoxId");
        // A class without a type field names none; a field without a code is then no type field.
        const std::string& codigoTipo = ProcessoAtual.Classe.TypeIndexCode;
        campo.IsTypeIndex = !codigoTipo.empty() && campo.IndexCode == codigoTipo;
        campo.Ativo = true;
        return campo;
    }

    static bool Oculto(const rIndice& campo) {
        return Contem(campo.FormatType, "SOURCECODE") || Contem(campo.FormatType, "LOCATIONCODE") ||
               (campo.IsTypeIndex && ListaTypes.empty());
    }

    static bool EhLista(const rIndice& campo) {
        const std::string& regras = campo.FormatType;
        return Contem(regras, "LISTVAL(") || Contem(regras, "LISTBOXID(") || Contem(regras, "DOCTYPE") ||
               campo.ListBoxId > 0 || campo.IsTypeIndex;
    }

    void CriaCampo(rIndice& campo) {
        if (Oculto(campo)) {
            campo.Ativo = false;
            return;
        }
        const std::string n = std::to_string(numero_);
        const int topo = TopoLinha(layout_, linha_);
        Qt::Alignment alinhamento = layout_.Top ? Qt::AlignLeft : Qt::AlignRight;
        QLabel* rotulo = NovoRotulo(conteudo_, "LabelIndex" + n, campo.IndexName + ":", alinhamento, topo);
        PintaRotulo(rotulo, campo.IsRequire == 1 ? CorObrigatorio : CorOpcional);
        LabelsIndices.push_back(rotulo);

        const std::string valor = ValorInicialCampo(campo);
        const int topoCaixa = topo + layout_.DeslocamentoCaixa;
        rEstadoCampo estado;
        estado.ExisteParametro = ExisteParametro(campo.IndexCode);
        estado.ValorParametro = PegaParametro(campo.IndexCode);
        estado.Obrigatorio = campo.IsRequire == 1;
        QWidget* controle = nullptr;
        if (EhLista(campo)) {
            rItensLista lista = ItensLista(campo, nomesTipos_);
            rCaixaLista caixa = NovaCaixaLista(conteudo_, "TextBoxIndex" + n, lista, valor, topoCaixa);
            estado.Combo = true;
            estado.ValorNaLista = caixa.ValorNaLista;
            estado.Vazio = caixa.Caixa->currentIndex() < 0;
            controle = caixa.Caixa;
        } else {
            QLineEdit* caixa = NovaCaixaTexto(conteudo_, "TextBoxIndex" + n, campo.IndexSize, valor, topoCaixa);
            estado.Vazio = caixa->text().isEmpty();
            controle = caixa;
        }
        CamposIndices.push_back(controle);
        controle->setEnabled(CampoHabilitado(estado));

        if (Contem(campo.FormatType, "DUPLDIG")) {
            ++linha_;
            const int topoConfirmacao = TopoLinha(layout_, linha_);
            QLabel* rotuloConfirmacao =
                NovoRotulo(conteudo_, "LabelBoxIndexDupl" + n, "Confirmação " + campo.IndexName + ":", Qt::AlignRight,
                           topoConfirmacao);
            QLineEdit* confirmacao = NovaCaixaTexto(conteudo_, "TextBoxIndexDupl" + n, campo.IndexSize, valor,
                                                    topoConfirmacao + layout_.DeslocamentoCaixa);
            DuplDigs.push_back({confirmacao, campo.IndexCode, rotuloConfirmacao});
        }
        ++linha_;
        ++numero_;
    }

    // Every caption as wide as the widest; every box to the right of them (below them in "Top").
    void Alinha() {
        int largura = 0;
        for (QLabel* rotulo : LabelsIndices)
            largura = std::max(largura, rotulo->sizeHint().width());
        for (const rDuplDig& dupl : DuplDigs)
            largura = std::max(largura, dupl.LabelDupl->sizeHint().width());
        const int esquerda = EsquerdaCaixas(layout_, largura);
        auto alinhaRotulo = [&](QLabel* rotulo) { rotulo->resize(largura, rotulo->height()); };
        auto alinhaCaixa = [&](QWidget* caixa) { caixa->move(esquerda, caixa->y()); };
        std::for_each(LabelsIndices.begin(), LabelsIndices.end(), alinhaRotulo);
        std::for_each(CamposIndices.begin(), CamposIndices.end(), alinhaCaixa);
        for (const rDuplDig& dupl : DuplDigs) {
            alinhaRotulo(dupl.LabelDupl);
            alinhaCaixa(dupl.TextBoxDupl);
        }
        QRect area;
        for (const QPointer<QWidget>& controle : ControlesCriados)
            if (controle)
                area |= controle->geometry();
        const QSize tamanho =
            area.isNull() ? QSize(0, 0) : QSize(area.right() + EsquerdaPainel, area.bottom() + TopoPrimeiraLinha);
        conteudo_->setMinimumSize(tamanho);
        conteudo_->resize(tamanho);
    }

    // Made after the window's other controls, the fields would come last in its focus order: they take the
    // place of their scroll area instead, row by row, each confirmation box after its field.
    void OrdenaFoco() {
        QWidget* anterior = painel_->focusPolicy() & Qt::TabFocus ? painel_ : nullptr;
        for (QWidget* w = painel_->previousInFocusChain(); !anterior && w && w != painel_;
             w = w->previousInFocusChain())
            if (w->focusPolicy() & Qt::TabFocus && !painel_->isAncestorOf(w))
                anterior = w;
        for (const QPointer<QWidget>& controle : ControlesCriados) {
            if (!controle || !(controle->focusPolicy() & Qt::TabFocus))
                continue;
            if (anterior)
                QWidget::setTabOrder(anterior, controle);
            anterior = controle;
        }
    }

    QPointer<QWidget> dono_;
    QScrollArea* painel_;
    rLayoutPainel layout_;
    QWidget* conteudo_;
    std::vector<std::string> nomesTipos_;
    int linha_ = 0;
    int numero_ = 0;
};

void FalhaConstrucao(const std::string& erro) {
    LimpaCamposIndices();
    const std::string mensagem = PrefixoVersao() + "\r" + "Falha ao criar formulário" + "\r" + "Erro: " + erro;
    Trace(mensagem, true);
    MostraMensagem(mensagem);
}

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
int LarguraPainelCampos(QWidget* painel) {
    int direita = -1;
    QScrollArea* area = nullptr;
    for (const QPointer<QWidget>& controle : ControlesCriados) {
        if (!controle)
            continue;
        direita = std::max(direita, controle->geometry().right() + 1);
        for (QWidget* w = controle->parentWidget(); w && !area; w = w->parentWidget())
            area = qobject_cast<QScrollArea*>(w);
    }
    if (direita < 0)
        return 0;
    int largura = direita + EsquerdaPainel;
    if (!area || !painel->isAncestorOf(area))
        return largura;
    for (QWidget* w = area->parentWidget(); w; w = w == painel ? nullptr : w->parentWidget())
        if (w->layout())
            largura += w->layout()->contentsMargins().left() + w->layout()->contentsMargins().right();
    return largura + 2 * area->frameWidth() + area->verticalScrollBar()->sizeHint().width();
}

} // namespace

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

// ---- Lists ----

std::vector<std::string> TextoDelimitado(const std::string& texto, char delimitador) {
    std::vector<std::string> valores;
    const size_t n = texto.size();
    auto fim = [&](size_t p) { return p >= n || texto[p] == '\0'; };
    auto branco = [&](size_t p) { return !fim(p) && static_cast<unsigned char>(texto[p]) <= ' '; };
    size_t p = 0;
    while (branco(p))
        ++p;
    while (!fim(p)) {
        std::string valor;
        if (texto[p] == '"') {
            for (++p; !fim(p); ++p) {
                if (texto[p] != '"') {
                    valor += texto[p];
                } else if (p + 1 < n && texto[p + 1] == '"') {
                    valor += '"';
                    ++p;
                } else {
                    ++p;
                    break;
                }
            }
        } else {
            const size_t inicio = p;
            while (!fim(p) && !branco(p) && texto[p] != delimitador)
                ++p;
            valor = texto.substr(inicio, p - inicio);
        }
        valores.push_back(valor);
        while (branco(p))
            ++p;
        if (!fim(p) && texto[p] == delimitador) {
            if (fim(p + 1))
                valores.emplace_back();
            do
                ++p;
            while (branco(p));
        }
    }
    return valores;
}

std::vector<std::string> ValoresListaFormato(const std::string& FormatType) {
    for (const std::string& regra : DivideTexto(FormatType, '|'))
        if (Contem(regra, "LISTVAL"))
            return TextoDelimitado(RemoveTodos(RemoveTodos(regra, "LISTVAL("), ")"), ';');
    return {};
}

std::vector<std::string> CarregaLista(int ListId) {
    Query q;
    q.Add("select ListValue from Listas where ListId = :ListId and Ativo = 1 order by ListOrder");
    q.Bind("ListId", ListId);
    q.Open();
    std::vector<std::string> valores;
    valores.reserve(static_cast<size_t>(q.RecordCount()));
    while (q.Next())
        valores.push_back(q.Text("ListValue"));
    return valores;
}

bool LeIdentificacaoLista(const std::string& FormatType, int& ListId) {
    const size_t inicio = FormatType.find("LISTBOXID(");
    if (inicio == std::string::npos)
        return false;
    std::string numero = RemoveTodos(FormatType.substr(inicio), "LISTBOXID(");
    numero = numero.substr(0, numero.find(')'));
    const size_t primeiro = numero.find_first_not_of(' ');
    if (primeiro == std::string::npos)
        return false;
    numero = numero.substr(primeiro, numero.find_last_not_of(' ') - primeiro + 1);
    const char* fim = numero.data() + numero.size();
    auto [onde, erro] = std::from_chars(numero.data(), fim, ListId);
    return erro == std::errc() && onde == fim;
}

std::vector<std::string> CarregaListaFormato(const std::string& FormatType) {
    int id = 0;
    if (!LeIdentificacaoLista(FormatType, id)) {
        MostraMensagem("Identificação de Lista Inválida");
        return {};
    }
    return CarregaLista(id);
}

// ---- Initial values ----

bool ExisteParametro(const std::string& Nome) {
    return std::find(NomesParametros.begin(), NomesParametros.end(), Nome) != NomesParametros.end();
}

std::string PegaValorGravado(const std::string& IndexCode, const std::string& Type) {
    for (const rIndice& gravado : ProcessoAtual.IndicesGravados)
        if (gravado.IndexCode == IndexCode)
            return Type == "DT" ? IsoDateToBr(gravado.IndexValue) : gravado.IndexValue;
    return {};
}

std::string ValorInicialCampo(const rIndice& campo) {
    std::string valor;
    if (campo.IsSticky == 1 && !EditandoProcesso) {
        for (const rIndexStickys& guardado : Sticks.Valores) {
            if (guardado.IndexId == campo.IndexId) {
                valor = campo.Type == "DT" ? IsoDateToBr(guardado.Valor) : guardado.Valor;
                break;
            }
        }
    } else {
        valor = PegaValorGravado(campo.IndexCode, campo.Type);
    }
    std::string parametro = PegaParametro(campo.IndexCode);
    return parametro.empty() ? valor : parametro;
}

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

bool CriaCamposIndices(QWidget* Dono, QScrollArea* Painel, const std::string& Layout) {
    try {
        ConstrutorPainel(Dono, Painel, Layout).Constroi();
        return true;
    } catch (const std::exception& e) {
        FalhaConstrucao(e.what());
    } catch (...) {
        FalhaConstrucao("erro desconhecido");
    }
    return false;
}

void LimpaCamposIndices() {
    std::vector<QPointer<QWidget>> controles;
    controles.swap(ControlesCriados);
    for (QPointer<QWidget>& controle : controles)
        delete controle.data();
    CamposIndices.clear();
    LabelsIndices.clear();
    DuplDigs.clear();
    if (ConteudoAtual) {
        ConteudoAtual->setMinimumSize(0, 0);
        ConteudoAtual->resize(0, 0);
    }
}

void GuardaSticks() {
    if (EditandoProcesso)
        return;
    Sticks.ProcId = ProcessoAtual.Classe.ProcId;
    Sticks.Valores.clear();
    for (const rIndice& campo : ProcessoAtual.Indices)
        if (campo.IsSticky == 1)
            Sticks.Valores.push_back({campo.IndexId, campo.IndexValue});
}

void AjustaLarguraPaineis(bool Ajustar, QWidget* Janela, QWidget* PainelIndices, QWidget* PainelSelecao,
                          QComboBox* ComboSources, QComboBox* ComboProcessos) {
    if (SairDoSistema || !Ajustar)
        return;
    if (!PainelIndices || !PainelSelecao)
        return;
    const int larguraCampos = LarguraPainelCampos(PainelIndices);
    // Without a window there is no image area to keep room for.
    const int janela = Janela ? Janela->width() : std::numeric_limits<int>::max();
    rLargurasPaineis larguras =
        CalculaLarguraPaineis(larguraCampos, janela, PainelIndices->width(), PainelSelecao->width());
    if (larguras.Indices != PainelIndices->width())
        DefineLarguraPainel(PainelIndices, larguras.Indices);
    if (!larguras.AjustaCombos)
        return;
    DefineLarguraPainel(PainelSelecao, larguras.Selecao);
    AjustaLarguraCombos(PainelSelecao, ComboSources, ComboProcessos);
}

void AjustaLarguraCombos(QWidget* PainelSelecao, QComboBox* ComboSources, QComboBox* ComboProcessos) {
    if (CalculandoPaineis || !PainelSelecao)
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
