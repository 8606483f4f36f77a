#include "station/UPainelProcesso.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>

#include <set>

#include "capture/UClasses.h"
#include "capture/UConclusao.h"
#include "capture/Uvalidate.h"
#include "foundation/UArquivos.h"
#include "foundation/UConfig.h"
#include "foundation/UNotificador.h"
#include "foundation/UTrace.h"
#include "imaging/UImagemView.h"
#include "station/UCamposIndices.h"
#include "station/UCursorEspera.h"
#include "station/UInicio.h"

namespace {

// Chooses on a click in the open list or on Enter; a key or the wheel on the closed box only moves through
// the items (the box then reports an activation that is not a choice).
class EscolhaCombo : public QObject {
  public:
    EscolhaCombo(QComboBox* combo, std::function<void()> escolhe)
        : QObject(combo), combo_(combo), escolhe_(std::move(escolhe)) {
        combo->installEventFilter(this);
        connect(combo, &QComboBox::activated, this, [this] {
            if (!navegando_)
                Escolhe();
        });
    }

  protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override {
        if (objeto != combo_)
            return false;
        if (evento->type() == QEvent::KeyPress) {
            const int tecla = static_cast<QKeyEvent*>(evento)->key();
            if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter) {
                Escolhe();
                return true;
            }
            Navega();
        } else if (evento->type() == QEvent::Wheel) {
            Navega();
        }
        return false;
    }

  private:
    // The box handles the event right after this filter; the mark lasts until control returns to the loop,
    // before the operator can click an item.
    void Navega() {
        navegando_ = true;
        QTimer::singleShot(0, this, [this] { navegando_ = false; });
    }

    void Escolhe() {
        try {
            escolhe_();
        } catch (const std::exception& e) {
            Trace(std::string("Falha ao aplicar a seleção: ") + e.what(), true);
            MostraMensagem(std::string("Erro: ") + e.what());
        } catch (...) {
            Trace("Falha ao aplicar a seleção", true);
            MostraMensagem("Erro: falha ao aplicar a seleção");
        }
    }

    QComboBox* combo_;
    std::function<void()> escolhe_;
    bool navegando_ = false;
};

// Lists the names with nothing selected, fits the width, takes the focus.
void CarregaCombo(QComboBox* combo, const std::vector<std::string>& nomes, int minimo) {
    if (!combo)
        return;
    combo->clear();
    QFontMetrics metrica(combo->font());
    QStringList itens;
    std::vector<int> larguras;
    for (const std::string& nome : nomes) {
        itens << QString::fromStdString(nome);
        larguras.push_back(metrica.horizontalAdvance(itens.back()));
    }
    combo->addItems(itens);
    combo->setCurrentIndex(-1);
    combo->setFixedWidth(LarguraComboSelecao(larguras, minimo));
    combo->setFocus();
}

void Habilita(QWidget* controle, bool habilitado) {
    if (controle)
        controle->setEnabled(habilitado);
}

// Disables the window while it lives; enables it again however the routine ends.
class JanelaOcupada {
  public:
    explicit JanelaOcupada(QWidget* janela) : janela_(janela) { Habilita(janela, false); }
    ~JanelaOcupada() { Habilita(janela_, true); }
    JanelaOcupada(const JanelaOcupada&) = delete;
    JanelaOcupada& operator=(const JanelaOcupada&) = delete;

  private:
    QPointer<QWidget> janela_;
};

bool Contem(const std::string& texto, const char* palavra) {
    return texto.find(palavra) != std::string::npos;
}

} // namespace

void VisualizadorImagemCaptura::RemoveImagens() {
    if (visualizador_)
        visualizador_->Limpa();
}

void ConectaEscolha(QComboBox* Combo, std::function<void()> escolhe) {
    if (Combo)
        new EscolhaCombo(Combo, std::move(escolhe));
}

void CarregaComboSources(QComboBox* Combo) {
    std::vector<std::string> nomes;
    for (const rSources& source : ListaSources)
        nomes.push_back(source.SourceName);
    CarregaCombo(Combo, nomes, 30);
}

void CarregaComboProcessos(QComboBox* Combo) {
    CarregaComboProcessos(Combo, ListaClasses);
}

void CarregaComboProcessos(QComboBox* Combo, const std::vector<rClasse>& classes) {
    std::vector<std::string> nomes;
    for (const rClasse& classe : classes)
        nomes.push_back(classe.ProcName);
    CarregaCombo(Combo, nomes, 35);
}

void TrocaSource(const rControlesCaptura& c) {
    if (!c.ComboBoxSources)
        return;
    const int posicao = c.ComboBoxSources->currentIndex();
    if (posicao < 0 || posicao >= static_cast<int>(ListaSources.size()))
        return;
    const rSources& source = ListaSources[static_cast<size_t>(posicao)];
    SourceCodeAtual = source.SourceCode;
    SourceIdAtual = source.SourceId;
    Habilita(c.PanelProcessos, true);
    Habilita(c.PageControl, false);
    LimpaSticks();
    CarregaClasses(SourceIdAtual);
    CarregaComboProcessos(c.ComboBoxProcessos);
    if (!UsaDiretorioCaptura) {
        LimpaProcesso();
        LimpaVisualizacao(c);
    }
    SelecionaClasseParametro(c);
}

void SelecionaClasseParametro(const rControlesCaptura& c) {
    const std::string codigo = PegaParametro("ClassCode");
    if (!c.ComboBoxProcessos)
        return;
    for (size_t i = 0; i < ListaClasses.size(); ++i) {
        if (ListaClasses[i].Code != codigo)
            continue;
        c.ComboBoxProcessos->setCurrentIndex(static_cast<int>(i));
        TrocaProcesso(true, c);
        c.ComboBoxProcessos->setEnabled(false);
    }
}

void TrocaProcesso(bool Ajustar, const rControlesCaptura& c) {
    JanelaOcupada ocupada(c.Janela);
    if (!c.ComboBoxProcessos || c.ComboBoxProcessos->currentIndex() < 0)
        return;
    Habilita(c.PanelIndices, true);
    Habilita(c.PageControl, true);
    if (!UsaDiretorioCaptura) {
        LimpaProcesso();
        LimpaVisualizacao(c);
    }
    AbreProcesso(c.ComboBoxProcessos, c.Janela, c.ScrollBoxIndices, "Top", c.PageControl, c.LabelNomeProcesso);
    EditandoProcesso = true;
    PerguntaUnirPDF = true;
    ImagensDigitalizadas = false;
    ArquivosAnexados = false;
    if (c.CheckBoxUnirPDF) {
        c.CheckBoxUnirPDF->setChecked(false);
        c.CheckBoxUnirPDF->setEnabled(false);
    }
    AjustaLarguraPaineis(Ajustar, c.Janela, c.PanelIndices, c.PanelSelDados, c.ComboBoxSources, c.ComboBoxProcessos);
}

void AbreProcesso(QComboBox* ComboProcessos, QWidget* Janela, QScrollArea* ScrollBoxIndices, const std::string& Layout,
                  QWidget* PageControl, QLabel* LabelNomeProcesso) {
    CursorEspera espera;
    if (!ComboProcessos || ComboProcessos->currentIndex() < 0)
        return;
    std::function<void(const std::string&)> mostraNome;
    if (LabelNomeProcesso)
        mostraNome = [LabelNomeProcesso](const std::string& nome) {
            LabelNomeProcesso->setText(QString::fromStdString(nome));
        };
    IniciaProcesso(ComboProcessos->currentIndex(), mostraNome);
    if (CriaCamposIndices(Janela, ScrollBoxIndices, Layout))
        Habilita(PageControl, ProcessoAtual.Classe.Digitaliza == 1);
}

void LimpaVisualizacao(const rControlesCaptura& c) {
    if (c.LEADImage)
        c.LEADImage->RemoveImagens();
    if (c.LEADImageFoto)
        c.LEADImageFoto->RemoveImagens();
    if (c.ListBoxArquivos)
        c.ListBoxArquivos->clear();
    if (c.EditPageNum)
        c.EditPageNum->clear();
    for (QAction* item : {c.MenuItemMoverPagina, c.MenuItemRotacionar, c.MenuItemRemoverPagina})
        if (item)
            item->setEnabled(false);
    FotoCapturada = false;
}

void LimpaProcesso() {
    ImagensDigitalizadas = false;
    ArquivosAnexados = false;
    PerguntaUnirPDF = true;
    ProcessoAtual.Classe.ProcId = -1;
    ProcessoAtual.Foto.Arquivo.clear();
    std::vector<std::string> arquivos = ListaArquivosProcesso(false);
    ProcessoAtual.Documentos.clear();
    ProcessoAtual.Indices.clear();
    ApagaArquivos(arquivos, DirImages);
    LimpaCamposIndices();
    EditandoProcesso = false;
    // A stored process taken back for editing and dropped stays as it was stored; its number is free again.
    if (CaptureProcIdEmEdicao > 0)
        LiberaCaptureProcId(CaptureProcIdEmEdicao);
    CaptureProcIdEmEdicao = 0;
}

std::vector<std::string> ArquivosPaginas(const aDocs& documentos, const std::string& pasta) {
    std::vector<std::string> arquivos;
    std::set<std::string> vistos;
    for (const rDocs& documento : documentos)
        for (const rPagina& pagina : documento.Paginas)
            if (!pagina.ImageFileName.empty() && vistos.insert(pagina.ImageFileName).second)
                arquivos.push_back(pasta + pagina.ImageFileName);
    return arquivos;
}

std::vector<std::string> ListaArquivosProcesso(bool ComCaminho) {
    return ArquivosPaginas(ProcessoAtual.Documentos, ComCaminho ? DirImages : std::string());
}

void ColetaValores(aIndices& campos, const std::vector<rValorTela>& telas, const ATypes& tipos,
                   const aDocTypes& documentos) {
    auto naFaixa = [](int posicao, size_t tamanho) { return posicao >= 0 && static_cast<size_t>(posicao) < tamanho; };
    for (rIndice& campo : campos) {
        if (campo.IsTypeIndex && !tipos.empty())
            campo.IndexValue = tipos.front().TypeCode;
        if (!campo.Ativo || !naFaixa(campo.NumControle, telas.size()))
            continue;
        const rValorTela& tela = telas[static_cast<size_t>(campo.NumControle)];
        if (!tela.Existe)
            continue;
        if (!tela.Combo) {
            campo.IndexValue = tela.Texto;
        } else if (campo.IsDocType) {
            campo.IndexValue =
                naFaixa(tela.Posicao, documentos.size()) ? documentos[static_cast<size_t>(tela.Posicao)].code : "";
        } else if (campo.IsTypeIndex) {
            campo.IndexValue =
                naFaixa(tela.Posicao, tipos.size()) ? tipos[static_cast<size_t>(tela.Posicao)].TypeCode : "";
        } else {
            campo.IndexValue = tela.Texto;
        }
    }
}

void PreencheSourceCode(aIndices& campos, const std::string& SourceCode) {
    for (rIndice& campo : campos)
        if (Contem(campo.FormatType, "SOURCECODE"))
            campo.IndexValue = SourceCode;
}

void PreencheLocationCode(aIndices& campos, const std::string& LocationCode) {
    for (rIndice& campo : campos)
        if (Contem(campo.FormatType, "LOCATIONCODE"))
            campo.IndexValue = LocationCode;
}

void ColetaValoresIndices() {
    std::vector<rValorTela> telas;
    telas.reserve(CamposIndices.size());
    for (QWidget* controle : CamposIndices) {
        rValorTela tela;
        if (auto* lista = qobject_cast<QComboBox*>(controle)) {
            tela = {true, true, lista->currentText().toStdString(), lista->currentIndex()};
        } else if (auto* caixa = qobject_cast<QLineEdit*>(controle)) {
            tela = {true, false, caixa->text().toStdString(), -1};
        }
        telas.push_back(tela);
    }
    ColetaValores(ProcessoAtual.Indices, telas, ListaTypes, ListaDocTypes);
    PreencheSourceCode(ProcessoAtual.Indices, ProcessoAtual.SourceCode);
    PreencheLocationCode(ProcessoAtual.Indices, Config.LocationCode);
}

bool ValidaCamposPainel(const std::function<void(QWidget*)>& foco) {
    rJanelaValidacao janela;
    janela.TextoConfirmacao = [](int posicao) {
        const auto indice = static_cast<size_t>(posicao);
        if (posicao < 0 || indice >= DuplDigs.size() || !DuplDigs[indice].TextBoxDupl)
            return std::string();
        return DuplDigs[indice].TextBoxDupl->text().toStdString();
    };
    janela.MoveFoco = [&foco](const rResultadoValidacao& r) {
        QWidget* alvo = nullptr;
        const auto indice = static_cast<size_t>(r.Posicao);
        if (r.Foco == FocoValidacao::Campo && r.Posicao >= 0 && indice < CamposIndices.size())
            alvo = CamposIndices[indice];
        else if (r.Foco == FocoValidacao::Confirmacao && r.Posicao >= 0 && indice < DuplDigs.size())
            alvo = DuplDigs[indice].TextBoxDupl;
        if (foco)
            foco(alvo);
    };
    return ValidateFields(ProcessoAtual.Indices, janela);
}
