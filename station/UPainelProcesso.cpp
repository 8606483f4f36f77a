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

#include <set>

#include "capture/UClasses.h"
#include "capture/UConclusao.h"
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
#include "station/UInicio.h"
#include "station/UNotificadorQt.h"
#include "station/UTextoJanela.h"

namespace {

// Chooses on a click in the open list or on Enter; a key or the wheel on the closed box only moves through
// the items (the box then reports an activation that is not a choice).
class EscolhaCombo : public QObject {
  public:
    EscolhaCombo(const TEstacao& estacao, QComboBox* combo, std::function<void()> escolhe)
        : QObject(combo), estacao_(estacao), combo_(combo), escolhe_(std::move(escolhe)) {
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

// True for a success; otherwise the failure is traced after acao and shown after prefixo.
bool Relata(const TEstacao& estacao, const rResultado& resultado, const std::string& acao, const std::string& prefixo) {
    if (resultado.Ok())
        return true;
    Trace(acao + ": " + resultado.Mensagem, true);
    MostraMensagem(estacao, prefixo + resultado.Mensagem);
    return false;
}

} // namespace

void VisualizadorImagemCaptura::RemoveImagens() {
    if (visualizador_)
        visualizador_->Limpa();
}

void ConectaEscolha(const TEstacao& estacao, QComboBox* Combo, std::function<void()> escolhe) {
    if (Combo)
        new EscolhaCombo(estacao, Combo, std::move(escolhe));
}

void CarregaComboSources(const TDefinicoesCaptura& definicoes, QComboBox* Combo) {
    std::vector<std::string> nomes;
    for (const rSources& source : definicoes.ListaSources)
        nomes.push_back(source.SourceName);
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

void TControladorCaptura::TrocaSource() {
    if (!ComboBoxSources)
        return;
    const int posicao = ComboBoxSources->currentIndex();
    if (posicao < 0 || posicao >= static_cast<int>(sessao_.ListaSources.size()))
        return;
    const rSources& source = sessao_.ListaSources[static_cast<size_t>(posicao)];
    sessao_.SourceCodeAtual = source.SourceCode;
    sessao_.SourceIdAtual = source.SourceId;
    Habilita(PanelProcessos, true);
    Habilita(PageControl, false);
    LimpaSticks(sessao_);
    if (!SelecaoAplicada(estacao_, CarregaClasses(sessao_, estacao_.DB, sessao_.SourceIdAtual)))
        return;
    CarregaComboProcessos(sessao_, ComboBoxProcessos);
    if (!sessao_.UsaDiretorioCaptura) {
        DescartaProcesso();
    }
    SelecionaClasseParametro();
}

void TControladorCaptura::DescartaProcesso() {
    LimpaProcesso(estacao_, sessao_, painel_);
    LimpaVisualizacao();
}

bool TControladorCaptura::ValidaCampos(const std::function<void(QWidget*)>& foco) {
    return ValidaCamposPainel(estacao_, sessao_, painel_, foco);
}

rResultado TControladorCaptura::Conclui(bool UnirPDF, ServicosConclusao* servicos) {
    return ConcluiProcesso(estacao_, sessao_, estacao_.DB, UnirPDF, servicos);
}

rProcessoAberto TControladorCaptura::ConteudoAberto() const {
    rProcessoAberto aberto = ConteudoProcessoAberto(sessao_);
    aberto.ValoresDigitados = ProcessoAberto(sessao_) && painel_.ValoresDigitados();
    aberto.Gravado = aberto.CaptureProcId > 0 && aberto.CaptureProcId == sessao_.CaptureProcIdEmEdicao;
    return aberto;
}

void TControladorCaptura::SelecionaClasseParametro() {
    const std::string codigo = PegaParametro(sessao_.Parametros, "ClassCode");
    if (!ComboBoxProcessos)
        return;
    for (size_t i = 0; i < sessao_.ListaClasses.size(); ++i) {
        if (sessao_.ListaClasses[i].Code != codigo)
            continue;
        ComboBoxProcessos->setCurrentIndex(static_cast<int>(i));
        SelecaoAplicada(estacao_, TrocaProcesso(true));
        ComboBoxProcessos->setEnabled(false);
    }
}

rResultado TControladorCaptura::TrocaProcesso(bool Ajustar) {
    JanelaOcupada ocupada(Janela_);
    if (!ComboBoxProcessos || ComboBoxProcessos->currentIndex() < 0)
        return Sucesso();
    Habilita(PanelIndices, true);
    Habilita(PageControl, true);
    if (!sessao_.UsaDiretorioCaptura) {
        DescartaProcesso();
    }
    if (rResultado aberto =
            AbreProcesso(estacao_, sessao_, painel_, ComboBoxProcessos, Janela_, "Top", PageControl, LabelNomeProcesso);
        !aberto.Ok())
        return aberto;
    sessao_.EditandoProcesso = true;
    sessao_.PerguntaUnirPDF = true;
    sessao_.ImagensDigitalizadas = false;
    sessao_.ArquivosAnexados = false;
    if (CheckBoxUnirPDF) {
        CheckBoxUnirPDF->setChecked(false);
        CheckBoxUnirPDF->setEnabled(false);
    }
    AjustaLarguraPaineis(painel_, Ajustar, Janela_, PanelIndices, PanelSelDados, ComboBoxSources, ComboBoxProcessos);
    return Sucesso();
}

rResultado AbreProcesso(TEstacao& estacao, TSessaoCaptura& sessao, TPainelIndices& painel, QComboBox* ComboProcessos,
                        QWidget* Janela, const std::string& Layout, QWidget* PageControl, QLabel* LabelNomeProcesso) {
    CursorEspera espera;
    if (!ComboProcessos || ComboProcessos->currentIndex() < 0)
        return Sucesso();
    std::function<void(const std::string&)> mostraNome;
    if (LabelNomeProcesso)
        mostraNome = [LabelNomeProcesso](const std::string& nome) {
            LabelNomeProcesso->setText(QString::fromStdString(nome));
        };
    if (rResultado iniciado = IniciaProcesso(estacao, sessao, estacao.DB, ComboProcessos->currentIndex(), mostraNome);
        !iniciado.Ok())
        return iniciado;
    if (painel.CriaCamposIndices(estacao, sessao, Janela, Layout))
        Habilita(PageControl, sessao.ProcessoAtual.Classe.Digitaliza == 1);
    return Sucesso();
}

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
    sessao_.FotoCapturada = false;
}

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
        if (const rResultado aberto = AbreProcesso(estacao_, sessao_, painel_, ComboBoxProcessos, Janela_, "Top",
                                                   PageControl, LabelNomeProcesso);
            !aberto.Ok())
            Trace("Falha ao iniciar o próximo processo: " + aberto.Mensagem, true);
    } catch (const std::exception& e) {
        Trace("Falha ao iniciar o próximo processo: " + std::string(e.what()), true);
    }
}

void LimpaProcesso(const TEstacao& estacao, TSessaoCaptura& sessao, TPainelIndices& painel) {
    sessao.ImagensDigitalizadas = false;
    sessao.ArquivosAnexados = false;
    sessao.PerguntaUnirPDF = true;
    sessao.ProcessoAtual.Classe.ProcId = -1;
    sessao.ProcessoAtual.Foto.Arquivo.clear();
    std::vector<std::string> arquivos = ListaArquivosProcesso(estacao, sessao, false);
    ApagaRegistroProcesso(estacao, sessao.ProcessoAtual.CaptureProcId);
    sessao.ProcessoAtual.Documentos.clear();
    sessao.ProcessoAtual.Indices.clear();
    ApagaArquivos(estacao.PerguntaApagar, arquivos, estacao.DirImages);
    painel.LimpaCamposIndices();
    sessao.EditandoProcesso = false;
    // A stored process taken back for editing and dropped stays as it was stored; its number is free again.
    if (sessao.CaptureProcIdEmEdicao > 0)
        LiberaCaptureProcId(estacao, sessao.CaptureProcIdEmEdicao);
    sessao.CaptureProcIdEmEdicao = 0;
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

std::vector<std::string> ListaArquivosProcesso(const TEstacao& estacao, const TProcessoCaptura& processo,
                                               bool ComCaminho) {
    return ArquivosPaginas(processo.ProcessoAtual.Documentos, ComCaminho ? estacao.DirImages : std::string());
}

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

void ColetaValoresIndices(const TEstacao& estacao, TSessaoCaptura& sessao, const TPainelIndices& painel) {
    ColetaValores(sessao.ProcessoAtual.Indices, painel.Valores(), sessao.ListaTypes, sessao.ListaDocTypes);
    PreencheSourceCode(sessao.ProcessoAtual.Indices, sessao.ProcessoAtual.SourceCode);
    PreencheLocationCode(sessao.ProcessoAtual.Indices, estacao.Config.LocationCode);
    sessao.DuplDigs.clear();
    const std::map<int, std::string> confirmacoes = painel.Confirmacoes();
    for (const rIndice& campo : sessao.ProcessoAtual.Indices) {
        const auto confirmacao = campo.Ativo ? confirmacoes.find(campo.IndexId) : confirmacoes.end();
        if (confirmacao != confirmacoes.end())
            sessao.DuplDigs.push_back({campo.IndexCode, confirmacao->second});
    }
}

bool ValidaCamposPainel(const TEstacao& estacao, TSessaoCaptura& sessao, const TPainelIndices& painel,
                        const std::function<void(QWidget*)>& foco) {
    ColetaValoresIndices(estacao, sessao, painel);
    auto moveFoco = [&sessao, &painel, &foco](const rResultadoValidacao& r) {
        const auto confirmacao = static_cast<size_t>(r.Posicao);
        const bool temConfirmacao =
            r.Foco == FocoValidacao::Confirmacao && r.Posicao >= 0 && confirmacao < sessao.DuplDigs.size();
        QWidget* alvo = nullptr;
        for (const rIndice& campo : sessao.ProcessoAtual.Indices) {
            const rControlesCampo* controles = campo.Ativo ? ControlesCampo(painel, campo.IndexId) : nullptr;
            if (!controles)
                continue;
            if (r.Foco == FocoValidacao::Campo && campo.NumControle == r.Posicao)
                alvo = controles->Campo();
            else if (temConfirmacao && campo.IndexCode == sessao.DuplDigs[confirmacao].IndexCode)
                alvo = controles->Confirmacao();
            if (alvo)
                break;
        }
        if (foco)
            foco(alvo);
        else if (alvo)
            alvo->setFocus();
    };
    const rResultadoValidacao validacao = ValidateFields(sessao.ProcessoAtual.Indices, sessao.DuplDigs);
    if (validacao.Valido)
        return true;
    MostraMensagem(estacao, validacao.Mensagem);
    moveFoco(validacao);
    return false;
}

TControladorCaptura::TControladorCaptura(TEstacao& estacao, TSessaoCaptura& sessao, TPainelIndices& painel,
                                         QWidget* janela, QComboBox* sources, QComboBox* processos,
                                         QWidget* panelProcessos, QWidget* panelIndices)
    : estacao_(estacao), sessao_(sessao), painel_(painel), Janela_(janela), ComboBoxSources(sources),
      ComboBoxProcessos(processos), PanelProcessos(panelProcessos), PanelIndices(panelIndices) {}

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

void TControladorCaptura::DesfazSelecao() {
    PanelProcessos->setEnabled(false);
    ComboBoxSources->setCurrentIndex(-1);
    ComboBoxProcessos->setCurrentIndex(-1);
}

ESelecaoCarregada TControladorCaptura::CarregaSelecao(Database& db, QWidget* PanelSources) {
    PanelProcessos->setEnabled(false);
    if (!OrigensCarregadas(estacao_, CarregaSources(sessao_, db)))
        return ESelecaoCarregada::Falha;
    if (sessao_.ListaSources.size() > 1) {
        PanelSources->show();
        CarregaComboSources(sessao_, ComboBoxSources);
        return ESelecaoCarregada::Origens;
    }
    PanelSources->hide();
    PanelProcessos->setEnabled(true);
    if (!OrigensCarregadas(estacao_, CarregaClasses(sessao_, db, -1)))
        return ESelecaoCarregada::Falha;
    CarregaComboProcessos(sessao_, ComboBoxProcessos);
    return ESelecaoCarregada::Classes;
}
