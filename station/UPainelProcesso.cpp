/*
 * Drives the capture window: it fills the source and class combos, opens and drops the process,
 * gathers the index fields into the process record and checks them, and hands page, photo,
 * attachment and production-folder work to free functions that share the same station, definitions
 * and process. The usual path is CarregaSelecao, then TrocaSource when there are several sources,
 * then TrocaProcesso, whose AbreProcesso starts the process and builds the index fields. The
 * Define* calls give the controller its widgets; CarregaSelecao and DesfazSelecao use
 * PanelProcessos and the combos with no null check, so DefineJanela must come first.
 * CaptureProcIdEmEdicao marks a stored process taken back for editing, and LimpaProcesso frees
 * that number.
 */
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
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <set>
#include <unistd.h>

#include "capture/UClasses.h"
#include "capture/UConclusao.h"
#include "capture/UProcessoGravado.h"
#include "capture/UProcessoInterrompido.h"
#include "capture/USessaoCaptura.h"
#include "capture/Uvalidate.h"
#include "foundation/UArquivos.h"
#include "foundation/UDbEngine.h"
#include "foundation/UEstacao.h"
#include "foundation/UTrace.h"
#include "imaging/UImagemView.h"
#include "station/UCamposIndices.h"
#include "station/UCursorEspera.h"
#include "station/UFotoWebCam.h"
#include "station/UImportaDiretorio.h"
#include "station/UInicio.h"
#include "station/UNotificadorQt.h"
#include "station/UPaginas.h"
#include "station/UTextoJanela.h"

namespace {

// Chooses on a click in the open list or on Enter; a key or the wheel on the closed box only moves through
// the items (the box then reports an activation that is not a choice).
class EscolhaCombo : public QObject {
  public:
    // The filter is parented to the combo, so Qt deletes it with the box and the caller keeps no
    // pointer to it.
    EscolhaCombo(const TEstacao& estacao, QComboBox* combo, std::function<void()> escolhe)
        : QObject(combo), estacao_(estacao), combo_(combo), escolhe_(std::move(escolhe)) {
        combo->installEventFilter(this);
        // The box emits activated both for a real choice and after a key or wheel step; navegando_
        // tells the two apart.
        connect(combo, &QComboBox::activated, this, [this] {
            if (!navegando_)
                Escolhe();
        });
    }

  protected:
    // Enter is consumed here (true), so the box itself never handles it. Every other key and each
    // wheel step passes on (false) after being marked, so the box still moves through its items.
    bool eventFilter(QObject* objeto, QEvent* evento) override {
        if (objeto != combo_)
            return false;
        if (evento->type() == QEvent::KeyPress) {
            const int tecla = static_cast<QKeyEvent*>(evento)->key();
            if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter) {
                Escolhe();
                return true;
            }
            // Arrows and letters fall here; the activated signal the box then emits is ignored.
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
        // A zero-delay timer fires only once the event loop runs again, which is after the box has
        // handled the event and emitted its signal.
        QTimer::singleShot(0, this, [this] { navegando_ = false; });
    }

    // Exceptions from the callback are reported here rather than left to escape into the Qt event
    // loop. A std::exception goes through SelecaoAplicada with its what() text; anything else is
    // traced and shown with a fixed message.
    void Escolhe() {
        try {
            escolhe_();
        } catch (const std::exception& e) {
            SelecaoAplicada(estacao_, Falha(ECodigoResultado::Falha, e.what()));
        } catch (...) {
            Trace("Falha ao aplicar a seleção", true);
            MostraMensagem(estacao_, "Erro: falha ao aplicar a seleção");
        }
    }

    const TEstacao& estacao_;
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
        // Widths are measured in the combo's own font; LarguraComboSelecao picks the box width
        // from them, with minimo as the floor.
        larguras.push_back(metrica.horizontalAdvance(itens.back()));
    }
    combo->addItems(itens);
    // With index -1 no source or class counts as chosen until the operator picks one.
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
    // QPointer becomes null if the window is destroyed first, so the destructor then does nothing
    // through Habilita.
    explicit JanelaOcupada(QWidget* janela) : janela_(janela) { Habilita(janela, false); }
    ~JanelaOcupada() { Habilita(janela_, true); }
    JanelaOcupada(const JanelaOcupada&) = delete;
    JanelaOcupada& operator=(const JanelaOcupada&) = delete;

  private:
    QPointer<QWidget> janela_;
};

// Plain case-sensitive substring search.
bool Contem(const std::string& texto, const char* palavra) {
    return texto.find(palavra) != std::string::npos;
}

// True for a success; otherwise the failure is traced after acao and shown after prefixo.
bool Relata(const TEstacao& estacao, const rResultado& resultado, const std::string& acao, const std::string& prefixo) {
    // The trace is forced (true) and the operator sees the same message behind the prefix.
    if (resultado.Ok())
        return true;
    Trace(acao + ": " + resultado.Mensagem, true);
    MostraMensagem(estacao, prefixo + resultado.Mensagem);
    return false;
}

} // namespace

// A capture viewer with no image viewer behind it has nothing to clear.
void VisualizadorImagemCaptura::RemoveImagens() {
    if (visualizador_)
        visualizador_->Limpa();
}

// Nothing is returned: the new filter lives as long as the combo that owns it.
void ConectaEscolha(const TEstacao& estacao, QComboBox* Combo, std::function<void()> escolhe) {
    if (Combo)
        new EscolhaCombo(estacao, Combo, std::move(escolhe));
}

void CarregaComboSources(const TDefinicoesCaptura& definicoes, QComboBox* Combo) {
    std::vector<std::string> nomes;
    for (const rSources& source : definicoes.ListaSources)
        nomes.push_back(source.SourceName);
    // Sources use a minimum width of 30; the class combo uses 35.
    CarregaCombo(Combo, nomes, 30);
}

void CarregaComboProcessos(const TDefinicoesCaptura& definicoes, QComboBox* Combo) {
    CarregaComboProcessos(Combo, definicoes.ListaClasses);
}

bool SelecaoAplicada(const TEstacao& estacao, const rResultado& aplicada) {
    return Relata(estacao, aplicada, "Falha ao aplicar a seleção", "Erro: ");
}

bool OrigensCarregadas(const TEstacao& estacao, const rResultado& lidas) {
    return Relata(estacao, lidas, "Falha ao carregar as origens e classes",
                  "Falha ao carregar as origens e classes\rErro: ");
}

void CarregaComboProcessos(QComboBox* Combo, const std::vector<rClasse>& classes) {
    std::vector<std::string> nomes;
    for (const rClasse& classe : classes)
        nomes.push_back(classe.ProcName);
    CarregaCombo(Combo, nomes, 35);
}

// An index of -1 (nothing chosen) or one past the list leaves everything as it was. Otherwise the
// source is taken, the class panel is enabled and the page panel disabled before the classes are
// reloaded. A load failure stops before the class combo is refilled. In folder mode the process is
// not discarded, so the files loaded from the folder stay.
void TControladorCaptura::TrocaSource() {
    if (!ComboBoxSources)
        return;
    const int posicao = ComboBoxSources->currentIndex();
    if (posicao < 0 || posicao >= static_cast<int>(definicoes_.ListaSources.size()))
        return;
    const rSources& source = definicoes_.ListaSources[static_cast<size_t>(posicao)];
    definicoes_.SourceCodeAtual = source.SourceCode;
    definicoes_.SourceIdAtual = source.SourceId;
    Habilita(PanelProcessos, true);
    Habilita(PageControl, false);
    LimpaSticks(definicoes_);
    if (!SelecaoAplicada(estacao_, CarregaClasses(definicoes_, estacao_.DB, definicoes_.SourceIdAtual)))
        return;
    CarregaComboProcessos(definicoes_, ComboBoxProcessos);
    if (!processo_.UsaDiretorioCaptura) {
        DescartaProcesso();
    }
    SelecionaClasseParametro();
}

// Drops the process record, its files and its index fields, then clears every viewer and the page
// controls.
void TControladorCaptura::DescartaProcesso() {
    LimpaProcesso(estacao_, processo_, painel_);
    LimpaVisualizacao();
}

bool TControladorCaptura::ValidaCampos(const std::function<void(QWidget*)>& foco) {
    return ValidaCamposPainel(estacao_, definicoes_, processo_, painel_, foco);
}

rResultado TControladorCaptura::Conclui(bool UnirPDF, ServicosConclusao* servicos) {
    return ConcluiProcesso(estacao_, definicoes_, processo_, estacao_.DB, UnirPDF, servicos);
}

// ValoresDigitados holds only while a process is open and the panel has typed values. Gravado
// needs a positive id equal to the one under edit: ids 12 and 12 give true, 12 and 0 give false.
rProcessoAberto TControladorCaptura::ConteudoAberto() const {
    rProcessoAberto aberto = ConteudoProcessoAberto(processo_);
    aberto.ValoresDigitados = ProcessoAberto(processo_) && painel_.ValoresDigitados();
    aberto.Gravado = aberto.CaptureProcId > 0 && aberto.CaptureProcId == processo_.CaptureProcIdEmEdicao;
    return aberto;
}

// Every class whose Code equals the ClassCode parameter is selected and opened in turn, then the
// combo is locked, so the last match stays chosen. With no match the combo stays free.
void TControladorCaptura::SelecionaClasseParametro() {
    const std::string codigo = PegaParametro(definicoes_.Parametros, "ClassCode");
    if (!ComboBoxProcessos)
        return;
    for (size_t i = 0; i < definicoes_.ListaClasses.size(); ++i) {
        if (definicoes_.ListaClasses[i].Code != codigo)
            continue;
        ComboBoxProcessos->setCurrentIndex(static_cast<int>(i));
        SelecaoAplicada(estacao_, TrocaProcesso(true));
        ComboBoxProcessos->setEnabled(false);
    }
}

// The window stays disabled for the whole routine and is enabled again on every return, early or
// by exception. Without a chosen class this succeeds with no change.
rResultado TControladorCaptura::TrocaProcesso(bool Ajustar) {
    JanelaOcupada ocupada(Janela_);
    if (!ComboBoxProcessos || ComboBoxProcessos->currentIndex() < 0)
        return Sucesso();
    Habilita(PanelIndices, true);
    Habilita(PageControl, true);
    if (!processo_.UsaDiretorioCaptura) {
        DescartaProcesso();
    }
    // On failure the panels are already enabled and, outside folder mode, the former process is
    // already gone.
    if (rResultado aberto = AbreProcesso(estacao_, definicoes_, processo_, painel_, ComboBoxProcessos, Janela_, "Top",
                                         PageControl, LabelNomeProcesso);
        !aberto.Ok())
        return aberto;
    // A freshly opened process starts with no images and no attachments, and the join-PDF question
    // is asked again. The join box is unticked and locked until something is captured.
    processo_.EditandoProcesso = true;
    processo_.PerguntaUnirPDF = true;
    processo_.ImagensDigitalizadas = false;
    processo_.ArquivosAnexados = false;
    if (CheckBoxUnirPDF) {
        CheckBoxUnirPDF->setChecked(false);
        CheckBoxUnirPDF->setEnabled(false);
    }
    AjustaLarguraPaineis(painel_, Ajustar, Janela_, PanelIndices, PanelSelDados, ComboBoxSources, ComboBoxProcessos);
    return Sucesso();
}

// The wait cursor lasts for the whole call. The name callback stays empty when there is no label.
// The combo position is the class position given to IniciaProcesso. The page panel follows the
// class's Digitaliza flag only when the index fields were built; otherwise it is left as it was
// and the call still succeeds.
rResultado AbreProcesso(TEstacao& estacao, TDefinicoesCaptura& definicoes, TProcessoCaptura& processo,
                        TPainelIndices& painel, QComboBox* ComboProcessos, QWidget* Janela, const std::string& Layout,
                        QWidget* PageControl, QLabel* LabelNomeProcesso) {
    CursorEspera espera;
    if (!ComboProcessos || ComboProcessos->currentIndex() < 0)
        return Sucesso();
    std::function<void(const std::string&)> mostraNome;
    if (LabelNomeProcesso)
        mostraNome = [LabelNomeProcesso](const std::string& nome) {
            LabelNomeProcesso->setText(QString::fromStdString(nome));
        };
    if (rResultado iniciado =
            IniciaProcesso(estacao, definicoes, processo, estacao.DB, ComboProcessos->currentIndex(), mostraNome);
        !iniciado.Ok())
        return iniciado;
    if (painel.CriaCamposIndices(estacao, definicoes, processo, Janela, Layout))
        Habilita(PageControl, processo.ProcessoAtual.Classe.Digitaliza == 1);
    return Sucesso();
}

// With no page shown, the move, turn and remove menu items are disabled, and the photo flag is
// cleared with the photo viewer.
void TControladorCaptura::LimpaVisualizacao() {
    if (LEADImage)
        LEADImage->RemoveImagens();
    if (LEADImageFoto)
        LEADImageFoto->RemoveImagens();
    if (ListBoxArquivos)
        ListBoxArquivos->clear();
    if (EditPageNum)
        EditPageNum->clear();
    for (QAction* item : {MenuItemMoverPagina, MenuItemRotacionar, MenuItemRemoverPagina})
        if (item)
            item->setEnabled(false);
    processo_.FotoCapturada = false;
}

// With LimparSources at 1 the selection is undone and the operator chooses again. Otherwise the
// same class is opened anew, and failures are only traced, never shown.
void TControladorCaptura::MostraProximoProcesso() {
    LimpaVisualizacao();
    painel_.LimpaCamposIndices();
    if (estacao_.Config.LimparSources == 1) {
        if (PanelProcessos)
            PanelProcessos->setEnabled(false);
        for (QComboBox* combo : {ComboBoxSources, ComboBoxProcessos})
            if (combo)
                combo->setCurrentIndex(-1);
        return;
    }
    try {
        if (const rResultado aberto = AbreProcesso(estacao_, definicoes_, processo_, painel_, ComboBoxProcessos,
                                                   Janela_, "Top", PageControl, LabelNomeProcesso);
            !aberto.Ok())
            Trace("Falha ao iniciar o próximo processo: " + aberto.Mensagem, true);
    } catch (const std::exception& e) {
        Trace("Falha ao iniciar o próximo processo: " + std::string(e.what()), true);
    }
}

// The file list is taken before Documentos is cleared, because it is built from the page records.
// Names come without a path (false) and are deleted under DirImages, asking first when
// PerguntaApagar says so.
void LimpaProcesso(const TEstacao& estacao, TProcessoCaptura& processo, TPainelIndices& painel) {
    processo.ImagensDigitalizadas = false;
    processo.ArquivosAnexados = false;
    processo.PerguntaUnirPDF = true;
    processo.ProcessoAtual.Classe.ProcId = -1;
    processo.ProcessoAtual.Foto.Arquivo.clear();
    std::vector<std::string> arquivos = ListaArquivosProcesso(estacao, processo, false);
    ApagaRegistroProcesso(estacao, processo.ProcessoAtual.CaptureProcId);
    processo.ProcessoAtual.Documentos.clear();
    processo.ProcessoAtual.Indices.clear();
    ApagaArquivos(estacao.PerguntaApagar, arquivos, estacao.DirImages);
    painel.LimpaCamposIndices();
    processo.EditandoProcesso = false;
    // A stored process taken back for editing and dropped stays as it was stored; its number is free again.
    if (processo.CaptureProcIdEmEdicao > 0)
        LiberaCaptureProcId(estacao, processo.CaptureProcIdEmEdicao);
    processo.CaptureProcIdEmEdicao = 0;
}

// Pages of one multi-page TIFF share a file name, so each name is listed once, in order of first
// appearance. Three pages in one file give one entry, and pages with no file name are skipped.
std::vector<std::string> ArquivosPaginas(const aDocs& documentos, const std::string& pasta) {
    std::vector<std::string> arquivos;
    std::set<std::string> vistos;
    for (const rDocs& documento : documentos)
        for (const rPagina& pagina : documento.Paginas)
            if (!pagina.ImageFileName.empty() && vistos.insert(pagina.ImageFileName).second)
                arquivos.push_back(pasta + pagina.ImageFileName);
    return arquivos;
}

std::vector<std::string> ListaArquivosProcesso(const TEstacao& estacao, const TProcessoCaptura& processo,
                                               bool ComCaminho) {
    return ArquivosPaginas(processo.ProcessoAtual.Documentos, ComCaminho ? estacao.DirImages : std::string());
}

// A type-index field first takes the first type's code, even when it is inactive or has no value
// on screen. Fields that are inactive, absent from the screen map, or marked not Existe keep their
// value. A combo position outside the list gives "": position 2 with two document types yields an
// empty value.
void ColetaValores(aIndices& campos, const std::map<int, rValorTela>& telas, const ATypes& tipos,
                   const aDocTypes& documentos) {
    auto naFaixa = [](int posicao, size_t tamanho) { return posicao >= 0 && static_cast<size_t>(posicao) < tamanho; };
    for (rIndice& campo : campos) {
        if (campo.IsTypeIndex && !tipos.empty())
            campo.IndexValue = tipos.front().TypeCode;
        const auto achada = telas.find(campo.IndexId);
        if (!campo.Ativo || achada == telas.end() || !achada->second.Existe)
            continue;
        const rValorTela& tela = achada->second;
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

// Any field whose FormatType contains the marker is overwritten, whatever was typed into it.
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

// The source and location codes are applied after the screen values, so they override them.
// DuplDigs is rebuilt from scratch with one entry for each active field that has a confirmation
// text in the panel.
void ColetaValoresIndices(const TEstacao& estacao, TDefinicoesCaptura& definicoes, TProcessoCaptura& processo,
                          const TPainelIndices& painel) {
    ColetaValores(processo.ProcessoAtual.Indices, painel.Valores(), definicoes.ListaTypes, definicoes.ListaDocTypes);
    PreencheSourceCode(processo.ProcessoAtual.Indices, processo.ProcessoAtual.SourceCode);
    PreencheLocationCode(processo.ProcessoAtual.Indices, estacao.Config.LocationCode);
    processo.DuplDigs.clear();
    const std::map<int, std::string> confirmacoes = painel.Confirmacoes();
    for (const rIndice& campo : processo.ProcessoAtual.Indices) {
        const auto confirmacao = campo.Ativo ? confirmacoes.find(campo.IndexId) : confirmacoes.end();
        if (confirmacao != confirmacoes.end())
            processo.DuplDigs.push_back({campo.IndexCode, confirmacao->second});
    }
}

// A failed check shows its message and moves the focus. For a field failure the control is matched
// by NumControle. For a confirmation failure, Posicao indexes DuplDigs and the field with that
// IndexCode gives the confirmation control. The foco callback, when given, receives the target
// even when none was found.
bool ValidaCamposPainel(const TEstacao& estacao, TDefinicoesCaptura& definicoes, TProcessoCaptura& processo,
                        const TPainelIndices& painel, const std::function<void(QWidget*)>& foco) {
    ColetaValoresIndices(estacao, definicoes, processo, painel);
    auto moveFoco = [&definicoes, &processo, &painel, &foco](const rResultadoValidacao& r) {
        // A negative Posicao would wrap here, but temConfirmacao tests Posicao >= 0 before the
        // value is used.
        const auto confirmacao = static_cast<size_t>(r.Posicao);
        const bool temConfirmacao =
            r.Foco == FocoValidacao::Confirmacao && r.Posicao >= 0 && confirmacao < processo.DuplDigs.size();
        QWidget* alvo = nullptr;
        for (const rIndice& campo : processo.ProcessoAtual.Indices) {
            const rControlesCampo* controles = campo.Ativo ? ControlesCampo(painel, campo.IndexId) : nullptr;
            if (!controles)
                continue;
            if (r.Foco == FocoValidacao::Campo && campo.NumControle == r.Posicao)
                alvo = controles->Campo();
            else if (temConfirmacao && campo.IndexCode == processo.DuplDigs[confirmacao].IndexCode)
                alvo = controles->Confirmacao();
            if (alvo)
                break;
        }
        if (foco)
            foco(alvo);
        else if (alvo)
            alvo->setFocus();
    };
    const rResultadoValidacao validacao = ValidateFields(processo.ProcessoAtual.Indices, processo.DuplDigs);
    if (validacao.Valido)
        return true;
    MostraMensagem(estacao, validacao.Mensagem);
    moveFoco(validacao);
    return false;
}

// The widgets are null until the Define* calls set them.
TControladorCaptura::TControladorCaptura(TEstacao& estacao, TDefinicoesCaptura& definicoes, TPainelIndices& painel)
    : estacao_(estacao), definicoes_(definicoes), painel_(painel) {}

void TControladorCaptura::DefineJanela(QWidget* janela, QComboBox* sources, QComboBox* processos,
                                       QWidget* panelProcessos, QWidget* panelIndices) {
    Janela_ = janela;
    ComboBoxSources = sources;
    ComboBoxProcessos = processos;
    PanelProcessos = panelProcessos;
    PanelIndices = panelIndices;
}

void TControladorCaptura::DefinePaginas(QWidget* pageControl, VisualizadorCaptura* imagem, QLineEdit* numeroPagina) {
    PageControl = pageControl;
    LEADImage = imagem;
    EditPageNum = numeroPagina;
}

void TControladorCaptura::DefineMenuPagina(QAction* mover, QAction* rotacionar, QAction* remover) {
    MenuItemMoverPagina = mover;
    MenuItemRotacionar = rotacionar;
    MenuItemRemoverPagina = remover;
}

void TControladorCaptura::DefineAnexos(VisualizadorCaptura* foto, QListWidget* arquivos, QAbstractButton* unirPdf) {
    LEADImageFoto = foto;
    ListBoxArquivos = arquivos;
    CheckBoxUnirPDF = unirPdf;
}

void TControladorCaptura::DefineSelecao(QWidget* panelSelDados, QLabel* nomeProcesso) {
    PanelSelDados = panelSelDados;
    LabelNomeProcesso = nomeProcesso;
}

// Nothing here checks for null; DefineJanela must have been called.
void TControladorCaptura::DesfazSelecao() {
    PanelProcessos->setEnabled(false);
    ComboBoxSources->setCurrentIndex(-1);
    ComboBoxProcessos->setCurrentIndex(-1);
}

// With more than one source the source combo is shown and the classes wait for TrocaSource. With
// zero or one source the box is hidden and the classes are loaded with source id -1. The return
// value tells the caller which combo now awaits a choice.
ESelecaoCarregada TControladorCaptura::CarregaSelecao(Database& db, QWidget* PanelSources) {
    PanelProcessos->setEnabled(false);
    if (!OrigensCarregadas(estacao_, CarregaSources(definicoes_, db)))
        return ESelecaoCarregada::Falha;
    if (definicoes_.ListaSources.size() > 1) {
        PanelSources->show();
        CarregaComboSources(definicoes_, ComboBoxSources);
        return ESelecaoCarregada::Origens;
    }
    PanelSources->hide();
    PanelProcessos->setEnabled(true);
    if (!OrigensCarregadas(estacao_, CarregaClasses(definicoes_, db, -1)))
        return ESelecaoCarregada::Falha;
    CarregaComboProcessos(definicoes_, ComboBoxProcessos);
    return ESelecaoCarregada::Classes;
}

namespace {

// Deletes the copy an attached-file document names; true when none of its files is left.
bool ApagaCopiaAnexada(const std::string& pasta, const rDocs& documento) {
    // Only attached-file documents are removed. A file already missing (ENOENT) counts as deleted,
    // any other unlink failure keeps the document, and a document with no pages counts as deleted.
    if (!documento.IsFile)
        return false;
    bool apagada = true;
    for (const rPagina& pagina : documento.Paginas)
        if (unlink((pasta + pagina.ImageFileName).c_str()) != 0 && errno != ENOENT)
            apagada = false;
    return apagada;
}

} // namespace

bool TControladorCaptura::CapturaPaginas(TVisualizadorImagem* viewer, TScanner& scanner, bool duplex, int posicaoPapel,
                                         bool multiplas, QWidget* janela, const TrataPaginaScanner& trataPagina) {
    return CapturaTwain(estacao_, definicoes_, processo_, viewer, scanner, duplex, posicaoPapel, multiplas, janela,
                        trataPagina);
}

void TControladorCaptura::ImportaDiretorio(QWidget* janela) {
    ImportaImagensDiretorio(estacao_, definicoes_, processo_, janela, true);
}

TfrmMoverPagina* TControladorCaptura::CriaMoverPagina(int& paginaAtual, QWidget* pai) {
    return new TfrmMoverPagina(estacao_, definicoes_, processo_, paginaAtual, pai);
}

TfrmCapturaTwain* TControladorCaptura::CriaCapturaTwain(TScanner& scanner, QWidget* pai) {
    return new TfrmCapturaTwain(estacao_, definicoes_, processo_, scanner, pai);
}

// The :: prefix reaches the free function of the same name, not this member.
bool TControladorCaptura::MovePagina(int de, int para) {
    return ::MovePagina(estacao_, definicoes_, processo_, de, para);
}

void TControladorCaptura::RotacionaPagina(int paginaMostrada, TVisualizadorImagem* viewer) {
    ::RotacionaPagina(estacao_, definicoes_, processo_, paginaMostrada, viewer);
}

void TControladorCaptura::RemovePagina(int n) {
    ::RemovePagina(estacao_, definicoes_, processo_, n);
}

// Capture is needed again once the pages are gone, so the digitised flag is cleared.
void TControladorCaptura::RefazImagens(TVisualizadorImagem* foto) {
    RemoveImagensDocumento(estacao_, processo_, foto);
    processo_.ImagensDigitalizadas = false;
}

bool TControladorCaptura::CapturaFoto(TCamera& camera, QWidget* painelCamera, QWidget* painelFoto, QPushButton* botao,
                                      TVisualizadorImagem* visualizadorFoto) {
    return ::CapturaFoto(estacao_, definicoes_, processo_, camera, painelCamera, painelFoto, botao, visualizadorFoto);
}

void TControladorCaptura::RemoveFoto(TVisualizadorImagem* visualizadorFoto) {
    ::RemoveFoto(estacao_, definicoes_, processo_, visualizadorFoto);
}

bool TControladorCaptura::MostraCamera(QPushButton* botao, QWidget* painelFoto, QWidget* painelCamera) {
    return ::MostraCamera(estacao_, botao, painelFoto, painelCamera, processo_.FotoCapturada);
}

rSessaoAnexos TControladorCaptura::Anexos(ServicosPergunta* servicos) {
    return SessaoAnexos(estacao_, processo_, estacao_.DB, servicos);
}

rResultado TControladorCaptura::AdotaInterrompido(const rProcessoInterrompido& interrompido, rCaixaUnirPDF* caixa,
                                                  ServicosPaginas& paginas) {
    return AdotaProcessoInterrompido(estacao_, definicoes_, processo_, estacao_.DB, interrompido, caixa, paginas);
}

// The stored process under edit is not registered again; every other process is, including one
// with no id under edit.
void TControladorCaptura::RegistraArquivos() {
    if (processo_.CaptureProcIdEmEdicao == 0 ||
        processo_.CaptureProcIdEmEdicao != processo_.ProcessoAtual.CaptureProcId)
        RegistraArquivosProcesso(estacao_, processo_.ProcessoAtual);
}

// Nothing happens without a number. The stored process under edit is dropped, which leaves it as
// stored and frees its number. Otherwise attached documents whose copies were deleted leave the
// list, NumDocumentos is updated to match, and the remaining files are registered.
void TControladorCaptura::GuardaProcessoAberto() {
    rProcesso& processo = processo_.ProcessoAtual;
    if (processo.CaptureProcId <= 0)
        return;
    if (processo.CaptureProcId == processo_.CaptureProcIdEmEdicao) {
        LimpaProcesso(estacao_, processo_, painel_);
        return;
    }
    auto& documentos = processo.Documentos;
    documentos.erase(
        std::remove_if(documentos.begin(), documentos.end(),
                       [this](const rDocs& documento) { return ApagaCopiaAnexada(estacao_.DirImages, documento); }),
        documentos.end());
    processo.NumDocumentos = static_cast<int>(documentos.size());
    RegistraArquivosProcesso(estacao_, processo);
}

rResultado TControladorCaptura::VerificaCapturaObrigatoria() {
    return ::VerificaCapturaObrigatoria(processo_);
}

void TControladorCaptura::UsaDiretorioCaptura() {
    processo_.UsaDiretorioCaptura = true;
}

// Folder mode works on one empty document, with the page names kept in ArquivosDiretorio.
void TControladorCaptura::CarregaArquivosDiretorio(std::vector<std::string> arquivos) {
    processo_.ArquivosDiretorio = std::move(arquivos);
    processo_.ProcessoAtual.Documentos = {rDocs{}};
    processo_.ProcessoAtual.NumDocumentos = 1;
}

// Pages count as digitised only when the move succeeds.
rResultado TControladorCaptura::MoveImagensProducao(int n, std::vector<rPaginaMovida>& movidas) {
    rResultado movido =
        ::MoveImagensProducao(processo_.ProcessoAtual, processo_.ArquivosDiretorio, n, estacao_.DirCaptura,
                              estacao_.DirImages, definicoes_.ExtensaoImagem, movidas);
    if (movido.Ok())
        processo_.ImagensDigitalizadas = true;
    return movido;
}

// The flag is cleared whatever the result, since the pages are back in the capture folder or the
// move is abandoned.
rResultado TControladorCaptura::DevolveImagensProducao(const std::vector<rPaginaMovida>& movidas) {
    rResultado devolvido = ::DevolveImagensProducao(processo_.ProcessoAtual, movidas);
    processo_.ImagensDigitalizadas = false;
    return devolvido;
}

// The former number is freed unless it is the process being opened, since LimpaProcesso has
// already freed any number that was under edit. If the index fields cannot be built, the process
// is cleared and freed, and its id is set to 0 so that GuardaProcessoAberto later does nothing.
bool TControladorCaptura::EditaProcessoGravado(int CaptureProcId, rProcesso lido, QWidget* dono,
                                               const std::string& layout) {
    // The process open on the capture window gives way to the stored one.
    const int anterior = processo_.ProcessoAtual.CaptureProcId;
    LimpaProcesso(estacao_, processo_, painel_);
    if (anterior > 0 && anterior != CaptureProcId)
        LiberaCaptureProcId(estacao_, anterior);
    processo_.ProcessoAtual = std::move(lido);
    RestauraEstadoCaptura(processo_);
    processo_.CaptureProcIdEmEdicao = CaptureProcId;
    processo_.EditandoProcesso = true;
    if (!painel_.CriaCamposIndices(estacao_, definicoes_, processo_, dono, layout)) {
        LimpaProcesso(estacao_, processo_, painel_);
        LiberaCaptureProcId(estacao_, CaptureProcId);
        processo_.ProcessoAtual.CaptureProcId = 0;
        return false;
    }
    return true;
}
