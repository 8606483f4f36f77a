#pragma once
#include <QFuture>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "capture/UProcessoInterrompido.h"
#include "capture/USessaoCaptura.h"
#include "station/TFrmLotesEnviados.h"
#include "station/TfrmConfigBasic.h"
#include "station/UCamposIndices.h"
#include "station/UComponentesCaptura.h"
#include "station/UImagemFerramenta.h"
#include "station/UNotificadorQt.h"
#include "station/UPainelProcesso.h"
#include "station/UServicosCaptura.h"

class QCheckBox;
class QKeyEvent;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QAction;
class QPushButton;
class QScrollArea;
class QSplitter;
class QTabWidget;
class QToolButton;
class TVisualizadorImagem;
class TScanner;
class TCamera;
class TDriverCamera;
class TVerificaUpdate;
class TfrmMoverPagina;
class TAbaArquivos;
class TFrmLotesEnviados;
class TfrmConfigBasic;
class VisualizadorCaptura;

class TFrmMainTrivela : public QWidget, private ServicosConfig {
    Q_OBJECT
  public:
    // servicos: the rest of the station; estacao and servicos outlive the window.
    TFrmMainTrivela(TEstacao& estacao, ServicosJanelaCaptura& servicos, QWidget* parent = nullptr);
    ~TFrmMainTrivela() override;

    // What the window works on; the start parameters go in before FormShow.
    TDefinicoesCaptura& Definicoes() { return definicoes_; }
    // The open process, which the window's controller holds.
    const TProcessoCaptura& Processo() const { return controlador_->Processo(); }
    TPainelIndices& PainelIndicesCampos() { return *painel_; }
    // The window has really closed, or is closing so: the program ends.
    bool SairDoSistema() const { return painel_->SairDoSistema(); }

    // Disables the window for an operation and enables it again; the focus then goes to the control a check
    // named meanwhile, or back to where it was when nothing took it.
    void HabilitaJanela(bool habilitada);

    // Runs the opening sequence; false when the window closed during it.
    bool FormShow();

    // Runs the definitions refresh; shows "Definições de Processos carregadas" when mostra is set. False at once
    // while a refresh already runs.
    rResultado CarregaDefinicoes(bool mostra) override;
    void CarregaPaginasView();
    void CalculaTamanhoPainelDados();
    void zoom();
    void AbreAjuda();
    void IniciaAgendadorExportacao();
    void SelecionaSource();
    void SelecionaSourceParametros();
    void LimpaCamposForm();
    // The session of the desktop ends, or the program was told to stop.
    void WMEndSession();
    // A later start asks this program to close.
    void WMCopyData();
    void WMDropFiles(const std::vector<std::string>& arquivos);
    // The updater runs: the notice in the message strip.
    void MostraAvisoAtualizacao();

  signals:
    // The window has really closed (SairDoSistema()): the program ends.
    void Encerrada();

  protected:
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* objeto, QEvent* evento) override;
    void keyPressEvent(QKeyEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;

  private:
    QFrame* PanelTopo;
    TBarraTopo* BarraTopo;
    QFrame* PanelSelDados;
    TSelecaoProcesso* Selecao;
    // The lists of Selecao.
    QComboBox* ComboBoxSources;
    QComboBox* ComboBoxProcessos;
    QFrame* PanelDocs;
    QListWidget* ListViewDocumentos;
    QFrame* PanelIndices;
    QScrollArea* ScrollBoxIndices;
    QPushButton* ButtonCorrigir;
    QSplitter* SplitterDados;
    QTabWidget* PageControl;
    QWidget* TabSheetImagens;
    TAbaArquivos* TabSheetFiles;
    QWidget* TabSheetWebCam;
    QFrame* PanelCamera;
    QLabel* VideoWindow;
    QFrame* PanelImagemFoto;
    TVisualizadorImagem* LEADImageFoto;
    QPushButton* ButtonCapturar;
    QCheckBox* CheckBoxDuplex;
    QCheckBox* CheckBoxMultiAquire;
    QCheckBox* CheckBoxColorido;
    QFrame* PanelPaperSize;
    QLabel* LabelPageSize;
    QComboBox* ComboBoxPageSize;
    TVisualizadorImagem* LEADImage;
    QMenu* MenuPagina;
    QAction* MenuItemMoverPagina;
    QAction* MenuItemRotacionar;
    QAction* MenuItemRemoverPagina;
    QPushButton* SpeedButtonAnterior;
    QLineEdit* EditPageNum;
    QPushButton* SpeedButton1;
    QPushButton* Button_ImagensRefazer;
    QPushButton* ButtonWebCamCapturarFoto;
    QPushButton* Button_WebCamRemover;
    QPushButton* ButtonConcluir;
    TPainelMensagem* PanelMensagem;

    void MontaTopo();
    void MontaSelecao();
    void MontaIndices();
    void MontaPaginas();
    void Conecta();
    void DefineOrdemFoco();
    void MontaControlador();
    // The operator's own focus move (Enter or Tab through the key preview).
    void MoveFoco(bool proximo);
    bool TeclaJanela(QObject* objeto, QKeyEvent* tecla);
    void FocoRecebido(QObject* objeto);
    bool ValidaCamposJanela();
    bool AtualizaDefinicoesNaEntrada();
    void MostraBoasVindas();
    void CarregaOrigensEClasses();
    void DescartaProcesso();
    // The item at posicao of lista may be applied: it is not the open process's own source or class (mesma), and the
    // process holds nothing to lose or the operator answers "Sim". Otherwise the lists show what is applied and the
    // focus goes back to where it was before the list.
    bool PodeTrocar(QComboBox* lista, int posicao, bool mesma);
    // The operator chose an item of the source or class list: a different source or class is applied once the
    // open process may go; otherwise the lists show what is applied again.
    void EscolheSource();
    void EscolheClasse();
    // The lists show the source and class applied to the window.
    void MostraSelecaoAplicada();
    void RestauraFoco();
    // "Capturar" and "Concluir" only while a process is open; then an unfinished process the operator took back
    // joins the process that opened.
    void AtualizaProcessoAberto();
    // The files an unfinished process left: offered at the opening; brought into the first process that opens
    // with the capture controls.
    void OfereceProcessoInterrompido();
    void AdotaProcessoInterrompido();
    // The list of the open process's files for the next start (RegistraArquivosProcesso).
    void RegistraArquivos();
    // A close request from outside (a later start, SIGTERM, the end of the session): the window closes and
    // every box open now, or shown until the program has ended, is answered with its cancel.
    void Encerra();
    void FechaAgora();

    void ImageSairClick();
    void ImageCancelarClick();
    void ImageElearningClick();
    void ImageRelatoriosClick();
    void ImageOpcoesClick();
    void ButtonCorrigirClick();
    void ButtonConcluirClick();
    // The conclude button: the panel's values into the session, the checks of the window and of the class, the
    // free-disk check, the conclusion; then the next process, and the end of the program when the start
    // parameter Encerra is "AoConcluir". The window is disabled meanwhile.
    void Conclui();
    void MostraProximoProcesso();
    void SpeedButtonAnteriorClick();
    void SpeedButton1Click();
    void EditPageNumKeyDown();
    void LEADImageClick();
    void ButtonCapturarClick();
    void CheckBoxColoridoClick();
    void MenuItemMoverPaginaClick();
    void MenuItemRemoverPaginaClick();
    void MenuItemRotacionarClick();
    void Button_ImagensRefazerClick();
    void ButtonWebCamCapturarFotoClick();
    void Button_WebCamRemoverClick();
    void PageControlChange(int aba);
    // The live picture: the preview side and the camera started.
    void MostraCameraAoVivo();
    void CameraFalhou(const QString& mensagem);
    // tamanhoPapel: also the paper-size controls and their list.
    void ConectaScannerJanela(bool tamanhoPapel = true);

    // What the tools window asks of the window.
    bool Pergunta(const std::string& texto) override;
    bool IniciaPrograma(const std::string& programa, const std::vector<std::string>& argumentos) override;
    void SelecionaScanner(QWidget* pai) override;

    TEstacao& estacao_;
    // Page files that resist deletion are the operator's call here: try again or keep them. The station's own
    // question is back once the window is gone.
    PerguntaApagarQt perguntaApagar_;
    PerguntaApagarArquivo* perguntaAnterior_;
    ServicosJanelaCaptura& servicos_;
    ServicosLotesEstacao servicosStatus_{servicos_};
    TDefinicoesCaptura definicoes_;
    TPainelIndices* painel_ = nullptr;
    // Holds the open process.
    std::unique_ptr<TControladorCaptura> controlador_;
    std::unique_ptr<TScanner> scanner_;
    // Joined when the window goes.
    std::unique_ptr<TVerificaUpdate> verificaUpdate_;
    std::unique_ptr<VisualizadorCaptura> visualizador_;
    std::unique_ptr<VisualizadorCaptura> visualizadorFoto_;
    std::unique_ptr<TCamera> camera_;
    int abaAnterior_ = 0;
    // The page shown, from 1; 0 before any page was shown.
    int paginaAtual_ = 0;
    TfrmMoverPagina* moverPagina_ = nullptr;
    // The status window, created at its first opening and kept.
    TFrmLotesEnviados* lotesEnviados_ = nullptr;
    TfrmConfigBasic* configBasic_ = nullptr;
    bool movendoFoco_ = false;
    // The last definitions refresh, and a close asked meanwhile chained to its end: unfinished while either runs.
    QFuture<rResultado> sincronizacao_;
    QPointer<QWidget> focoGuardado_;
    // Where the operator was before entering the source or class list.
    QPointer<QWidget> focoAntesDaLista_;
    // The files of an unfinished process the operator took back, until a process opens to receive them.
    std::optional<rProcessoInterrompido> recuperado_;
    QPointer<QWidget> focoPendente_;
};
