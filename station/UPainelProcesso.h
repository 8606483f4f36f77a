#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "capture/UArquivosAnexos.h"
#include "capture/UProducao.h"
#include "capture/USessaoCaptura.h"
#include "capture/UTipos.h"
#include "foundation/UResultado.h"
#include "station/UCamposIndices.h"
#include "station/UCapturaTwain.h"

// What happens on a capture window between choosing a source and concluding a process: the source and class
// lists, a change of source or class, opening the class on the index panel, clearing the open process and
// the viewers, and collecting the panel's values. The three capture windows share these routines and pass
// their own controls; a control a window lacks stays null and is skipped.

class Database;
class ServicosConclusao;
class TCamera;
class QPushButton;
class ServicosPaginas;
struct rProcessoInterrompido;
struct rProcessoAberto;
struct TEstacao;
class QAbstractButton;
class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QWidget;
class TVisualizadorImagem;

// A page or photo viewer of a capture window.
class VisualizadorCaptura {
  public:
    virtual ~VisualizadorCaptura() = default;
    // Removes every image it holds.
    virtual void RemoveImagens() = 0;
};

// The imaging viewer of the capture windows behind that interface.
class VisualizadorImagemCaptura : public VisualizadorCaptura {
  public:
    explicit VisualizadorImagemCaptura(TVisualizadorImagem* visualizador) : visualizador_(visualizador) {}
    void RemoveImagens() override;

  private:
    TVisualizadorImagem* visualizador_;
};

enum class ESelecaoCarregada { Falha, Origens, Classes };

// Calls escolhe when the operator chooses an item of the combo box: a click on an item of its open list, or
// Enter (which is then not passed on). Moving through the list with the arrow keys, typing or turning the
// wheel changes the shown item without choosing, so the open process is not discarded at every keystroke.
// An error escaping escolhe is traced and shown. The connection lives as long as the combo box.
void ConectaEscolha(const TEstacao& estacao, QComboBox* Combo, std::function<void()> escolhe);

// True when a choice of the operator could be applied; otherwise the failure is traced and shown ("Erro: ...").
bool SelecaoAplicada(const TEstacao& estacao, const rResultado& aplicada);
// True when the sources or classes were read; otherwise the failure is traced and shown ("Falha ao carregar as
// origens e classes").
bool OrigensCarregadas(const TEstacao& estacao, const rResultado& lidas);
// The SourceName of every entry of ListaSources, nothing selected; sized to its items; takes the focus.
void CarregaComboSources(const TDefinicoesCaptura& definicoes, QComboBox* Combo);
// The same from a class list of the caller's own.
void CarregaComboProcessos(QComboBox* Combo, const std::vector<rClasse>& classes);
// The ProcName of every entry of ListaClasses, nothing selected; sized to its items; takes the focus.
void CarregaComboProcessos(const TDefinicoesCaptura& definicoes, QComboBox* Combo);

// Starts the process of the selected class and builds its panel; the page control is enabled exactly when
// the class captures pages. A process that cannot start comes back as a failure, its panel untouched.
rResultado AbreProcesso(TEstacao& estacao, TDefinicoesCaptura& definicoes, TProcessoCaptura& processo,
                        TPainelIndices& painel, QComboBox* ComboProcessos, QWidget* Janela, const std::string& Layout,
                        QWidget* PageControl, QLabel* LabelNomeProcesso);
// What a capture window does between choosing a source and concluding a process. The controller owns the open
// process; it reads the definitions the window shows and works on the window's index panel through the window's
// controls. A control a window lacks stays null and is skipped.
class TControladorCaptura {
  public:
    // estacao is the program's context; it, the definitions and the panel outlive the controller.
    TControladorCaptura(TEstacao& estacao, TDefinicoesCaptura& definicoes, TPainelIndices& painel);
    // The controls every capture window has: the window, its source and class lists, the class panel and the
    // panel that widens with the index fields.
    void DefineJanela(QWidget* janela, QComboBox* sources, QComboBox* processos, QWidget* panelProcessos,
                      QWidget* panelIndices);

    // What else a window has: its pages, the page menu, the attached files and the photo, the selection panel.
    void DefinePaginas(QWidget* pageControl, VisualizadorCaptura* imagem, QLineEdit* numeroPagina);
    void DefineMenuPagina(QAction* mover, QAction* rotacionar, QAction* remover);
    void DefineAnexos(VisualizadorCaptura* foto, QListWidget* arquivos, QAbstractButton* unirPdf);
    void DefineSelecao(QWidget* panelSelDados, QLabel* nomeProcesso);

    // The open process, for reading.
    const TProcessoCaptura& Processo() const { return processo_; }

    QWidget* Janela() const { return Janela_; }
    QComboBox* ListaProcessos() const { return ComboBoxProcessos; }

    // Loads the station's sources into the definitions with the class panel disabled. With fewer than two the source
    // panel hides, the class panel is enabled and the classes of every source fill the class list (Classes);
    // otherwise the source list is filled and shown, and the class panel waits for a source (Origens). A list
    // that could not be read is traced and shown (Falha).
    ESelecaoCarregada CarregaSelecao(Database& db, QWidget* PanelSources);
    // Neither list shows a choice and the class panel is disabled.
    void DesfazSelecao();
    // The source chosen in ComboBoxSources: kept values dropped, the source's classes listed, the open process
    // and the viewers cleared (not in production mode), then the ClassCode start parameter applied. Classes that
    // cannot be read, or a class that cannot open, are traced and shown (SelecaoAplicada).
    void TrocaSource();
    // The class chosen in ComboBoxProcessos: the window is disabled meanwhile (enabled again in every case); the
    // open process is cleared (not in production mode) and the class opened on the "Top" panel. A process that
    // cannot start comes back as a failure; other errors reach the caller.
    rResultado TrocaProcesso(bool Ajustar);
    // Opens the class whose Code equals the ClassCode start parameter and locks the class list.
    void SelecionaClasseParametro();
    // Empties the viewers, the attached-files list and the page number; disables the page menu items.
    void LimpaVisualizacao();
    // Drops the open process (LimpaProcesso) and empties the viewers.
    void DescartaProcesso();
    // The panel's values into the open process, then their check (ValidaCamposPainel).
    bool ValidaCampos(const std::function<void(QWidget*)>& foco = {});
    // Concludes the open process on the station's database (ConcluiProcesso).
    rResultado Conclui(bool UnirPDF, ServicosConclusao* servicos);
    // What the open process holds, its typed values included; Gravado for a stored process opened for editing.
    rProcessoAberto ConteudoAberto() const;
    // After a stored process: the viewers and the panel emptied, then the next process of the selected class on the
    // "Top" panel, or ([Geral] LimparSources 1) the class panel disabled and neither list with a selection. A failure
    // to open the next process is traced: the stored process stands.
    void MostraProximoProcesso();

    // The pages, photo and files of the open process (see CapturaTwain, ImportaImagensDiretorio, MovePagina,
    // RotacionaPagina, RemovePagina, CapturaFoto, RemoveFoto, MostraCamera, SessaoAnexos).
    bool CapturaPaginas(TVisualizadorImagem* viewer, TScanner& scanner, bool duplex, int posicaoPapel, bool multiplas,
                        QWidget* janela, const TrataPaginaScanner& trataPagina = {});
    void ImportaDiretorio(QWidget* janela);
    // The dialogs that work on the open process: "Mover Página" and the production scanner's; owned by pai.
    TfrmMoverPagina* CriaMoverPagina(int& paginaAtual, QWidget* pai);
    TfrmCapturaTwain* CriaCapturaTwain(TScanner& scanner, QWidget* pai);
    bool MovePagina(int de, int para);
    void RotacionaPagina(int paginaMostrada, TVisualizadorImagem* viewer);
    void RemovePagina(int n);
    // The scanned pages go (RemoveImagensDocumento): nothing scanned is left.
    void RefazImagens(TVisualizadorImagem* foto);
    bool CapturaFoto(TCamera& camera, QWidget* painelCamera, QWidget* painelFoto, QPushButton* botao,
                     TVisualizadorImagem* visualizadorFoto);
    void RemoveFoto(TVisualizadorImagem* visualizadorFoto);
    bool MostraCamera(QPushButton* botao, QWidget* painelFoto, QWidget* painelCamera);
    rSessaoAnexos Anexos(ServicosPergunta* servicos);
    // The files of an interrupted process join the open one (AdotaProcessoInterrompido).
    rResultado AdotaInterrompido(const rProcessoInterrompido& interrompido, rCaixaUnirPDF* caixa,
                                 ServicosPaginas& paginas);
    // The open process's files listed for the next start (RegistraArquivosProcesso); a stored process opened for
    // editing is in its package and lists nothing.
    void RegistraArquivos();
    // On closing: a stored process opened for editing is dropped as it was stored; a new one keeps its pages for
    // the next start, its attached copies deleted (their originals stay).
    void GuardaProcessoAberto();
    rResultado VerificaCapturaObrigatoria();

    // Production: pages come from the capture folder; its page files (bare names) make the one document shown.
    void UsaDiretorioCaptura();
    void CarregaArquivosDiretorio(std::vector<std::string> arquivos);
    // The first n files of the capture folder move into the process (MoveImagensProducao); back again when
    // nothing was stored (DevolveImagensProducao).
    rResultado MoveImagensProducao(int n, std::vector<rPaginaMovida>& movidas);
    rResultado DevolveImagensProducao(const std::vector<rPaginaMovida>& movidas);

    // A stored process, read and extracted, takes the place of the open one (whose number is freed) on the given
    // panel, opened for editing under its number. False when its panel cannot be built: nothing is open then.
    bool EditaProcessoGravado(int CaptureProcId, rProcesso lido, QWidget* dono, const std::string& layout);

  protected:
    TProcessoCaptura processo_;

  private:
    TEstacao& estacao_;
    TDefinicoesCaptura& definicoes_;
    TPainelIndices& painel_;
    QWidget* Janela_ = nullptr;
    QComboBox* ComboBoxSources = nullptr;
    QComboBox* ComboBoxProcessos = nullptr;
    QWidget* PanelProcessos = nullptr;
    QWidget* PanelIndices = nullptr;
    QAbstractButton* CheckBoxUnirPDF = nullptr;
    QWidget* PanelSelDados = nullptr;
    QWidget* PageControl = nullptr;
    VisualizadorCaptura* LEADImage = nullptr;
    VisualizadorCaptura* LEADImageFoto = nullptr;
    QListWidget* ListBoxArquivos = nullptr;
    QLineEdit* EditPageNum = nullptr;
    QAction* MenuItemMoverPagina = nullptr;
    QAction* MenuItemRotacionar = nullptr;
    QAction* MenuItemRemoverPagina = nullptr;
    QLabel* LabelNomeProcesso = nullptr;
};

// Drops the open process: its page files are deleted from DirImages, its fields and panel cleared.
void LimpaProcesso(const TEstacao& estacao, TProcessoCaptura& processo, TPainelIndices& painel);

// The page files of the documents: each file once, in page order (a multi-page scan is one file named by
// all its pages; every other page is its own file), preceded by pasta.
std::vector<std::string> ArquivosPaginas(const aDocs& documentos, const std::string& pasta);
// The page files of the open process, preceded by DirImages when ComCaminho.
std::vector<std::string> ListaArquivosProcesso(const TEstacao& estacao, const TProcessoCaptura& processo,
                                               bool ComCaminho);

// The values of the controls (by IndexId) into the shown fields: the text as typed; the code, not the name,
// of a chosen document or type. A type field starts from the first type's code.
void ColetaValores(aIndices& campos, const std::map<int, rValorTela>& telas, const ATypes& tipos,
                   const aDocTypes& documentos);
// Fields holding "SOURCECODE" take the process's source code.
void PreencheSourceCode(aIndices& campos, const std::string& SourceCode);
// Fields holding "LOCATIONCODE" take the station's location code.
void PreencheLocationCode(aIndices& campos, const std::string& LocationCode);
// The panel's values into the open process's ProcessoAtual.Indices, with the source and location codes, and the
// texts of its confirmation boxes into DuplDigs: what the conclusion works on.
void ColetaValoresIndices(const TEstacao& estacao, TDefinicoesCaptura& definicoes, TProcessoCaptura& processo,
                          const TPainelIndices& painel);
// Collects the panel into the open process (ColetaValoresIndices), then ValidateFields over its values and
// confirmation texts; the control of a refused value is handed to foco (null when the value has none), or
// without foco takes the focus.
bool ValidaCamposPainel(const TEstacao& estacao, TDefinicoesCaptura& definicoes, TProcessoCaptura& processo,
                        const TPainelIndices& painel, const std::function<void(QWidget*)>& foco = {});
