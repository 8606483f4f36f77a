#pragma once
// The production indexing window: the page images that a scanner or a multifunction printer drops into the
// capture folder are shown in order; the operator steps to the last page of a document, chooses source and
// class, types the index values and concludes the pages from the first image up to the page shown.

#include <QWidget>

#include <memory>
#include <string>

#include "station/Quorvane.h"
#include "station/TFrmLotesEnviados.h"
#include "station/TfrmConfigBasic.h"
#include "station/UComponentesCaptura.h"
#include "station/UNotificadorQt.h"
#include "station/UPainelProcesso.h"

class QComboBox;
class QFrame;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class TFaixaMiniaturas;
class TFrmLotesEnviados;
class TScanner;
class TVerificaUpdate;
class TVisualizadorImagem;
class TfrmCapturaTwain;
class TfrmConfigBasic;

// Switches the viewer between fitted and actual size; actual size opens the pan window near the window's corner.
void AlternaZoom(TVisualizadorImagem* viewer, QWidget* janela);

class TfrmOrdalisCapProd : public QWidget, private ServicosConfig {
    Q_OBJECT
  public:
    // servicos: the rest of the station; estacao and servicos outlive the window.
    TfrmOrdalisCapProd(TEstacao& estacao, ServicosJanelaCaptura& servicos, QWidget* parent = nullptr);
    ~TfrmOrdalisCapProd() override;
    TDefinicoesCaptura& Definicoes() { return definicoes_; }
    // The open process, which the window's controller holds.
    const TProcessoCaptura& Processo() const { return controlador_->Processo(); }
    TPainelIndices& PainelIndicesCampos() { return *painel_; }
    // The window has really closed, or is closing so: the program ends.
    bool SairDoSistema() const { return painel_->SairDoSistema(); }

    // Runs the opening work; false when the window closed during it.
    bool FormShow();
    void CarregaImagensProducao();
    void CalculaTamanhoPainelDados();
    void WMEndSession();

    void ButtonConcluirClick();
    void ButtonCapturarClick();
    void Button1Click();
    void ImageCancelarClick();
    void ImageOpcoesClick();
    void ImageRelatoriosClick();
    void ImageSairClick();

  signals:
    // The window has really closed (SairDoSistema()): the program ends.
    void Encerrada();

  protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* objeto, QEvent* evento) override;
    void keyPressEvent(QKeyEvent* e) override;

  private:
    TBarraTopo* BarraTopo;
    TSelecaoProcesso* Selecao;
    TPainelMensagem* PanelMensagem;
    TVisualizadorImagem* LEADImage;
    TFaixaMiniaturas* LEADImgListPaginas;
    QPushButton* ButtonCapturar;
    QPushButton* Button1;
    QPushButton* SpeedButtonAnterior;
    QLineEdit* EditPageNum;
    QPushButton* SpeedButton1;
    QFrame* PanelDireita;
    QLabel* LabelTitleProcessos;
    QScrollArea* ScrollBoxIndices;
    QPushButton* ButtonConcluir;

    void Monta();
    void Conecta();
    // definicao: the id of the definitions held, replaced by the server's when it was asked.
    bool AtualizaDefinicoes(int& definicao);
    void CarregaOrigensEClasses();
    void SelecionaSource();
    // Pages 1 to the one shown all decode whole; of the first that does not, the operator decides whether it
    // leaves the folder. It never becomes a page.
    bool PaginasInteiras();
    // Moves the pages into the process and concludes it; a failure puts the pages back.
    void ConcluiPaginas();

    // What the tools window asks of the window; the scanner choice belongs to the capture window: here it does
    // nothing.
    rResultado CarregaDefinicoes(bool mostra) override;
    bool Pergunta(const std::string& texto) override;
    bool IniciaPrograma(const std::string& programa, const std::vector<std::string>& argumentos) override;
    void SelecionaScanner(QWidget*) override {}

    TEstacao& estacao_;
    ServicosJanelaCaptura& servicos_;
    ServicosLotesEstacao servicosStatus_{servicos_};
    JanelaDasCaixas caixas_{this};
    TDefinicoesCaptura definicoes_;
    TPainelIndices* painel_ = nullptr;
    // Holds the open process.
    std::unique_ptr<TControladorCaptura> controlador_;
    // The page shown, from 1; 0 before any page was shown.
    int paginaAtual_ = 0;
    std::unique_ptr<TScanner> scanner_;
    QPointer<TfrmCapturaTwain> frmCapturaTwain_;
    std::unique_ptr<VisualizadorCaptura> visualizador_;
    // Joined when the window goes.
    std::unique_ptr<TVerificaUpdate> verificaUpdate_;
    // Created at their first opening and kept.
    TfrmConfigBasic* configBasic_ = nullptr;
    TFrmLotesEnviados* lotesEnviados_ = nullptr;
};
