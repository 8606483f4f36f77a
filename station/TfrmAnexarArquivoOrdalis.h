#pragma once
// The Send To window: files handed to the station from the file manager's Send To action (or another program)
// are indexed as one process: source, class, index values, "Salvar". Files that later starts hand over meanwhile
// wait in a queue and are offered one after another, each as a process of its own.

#include <QTextCharFormat>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "capture/UArquivosAnexos.h"
#include "capture/USessaoCaptura.h"
#include "station/UCamposIndices.h"
#include "station/UComponentesCaptura.h"
#include "station/UNotificadorQt.h"
#include "station/UPainelProcesso.h"
#include "station/UServicosJanela.h"

class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;
class QTextEdit;
class QKeyEvent;
class MarcadorInstancia;
class TfrmArquivos;
struct TEstacao;

class TfrmAnexarArquivoOrdalis : public QWidget {
    Q_OBJECT
  public:
    // arquivos: the process's own files; fila: files handed over before the window opened (the login's queue);
    // servicos: the operator's questions, the desktop's opener and the conclusion's outside steps. estacao and
    // servicos outlive the window.
    TfrmAnexarArquivoOrdalis(TEstacao& estacao, std::vector<rArquivoEnvio> arquivos, std::vector<rArquivoEnvio> fila,
                             ServicosOperador& servicos, QWidget* parent = nullptr);
    ~TfrmAnexarArquivoOrdalis() override;

    void FormShow();
    // Takes the window's marker, to which later Send To starts hand their files; false when another holds it.
    bool AssumeMarcador();
    // A file handed over by a later start; only an existing regular file is taken.
    void WMCopyData(const std::string& arquivo, bool apagaOrigem);
    void WMEndSession();
    void AdicionaLinhaMemo(const std::string& texto, const QTextCharFormat* atributos = nullptr);

    const std::vector<rArquivoEnvio>& ArquivosParametro() const { return arquivos_; }
    const std::vector<rArquivoEnvio>& ArquivosRecebidos() const { return fila_; }
    TDefinicoesCaptura& Definicoes() { return definicoes_; }
    // The open process, which the window's controller holds.
    const TProcessoCaptura& Processo() const { return controlador_->Processo(); }
    TPainelIndices& PainelIndicesCampos() { return *painel_; }
    // The window has really closed, or is closing so: the program ends.
    bool SairDoSistema() const { return painel_->SairDoSistema(); }

    void ButtonConcluirClick();
    void ButtonCancelarClick();
    void ButtonVisualizarClick();

  signals:
    // The window closed: Send To mode ends.
    void Encerrada();

  protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* objeto, QEvent* evento) override;
    void keyPressEvent(QKeyEvent* e) override;

  private:
    QLabel* ImageLogo;
    QLabel* LabelTitleProcessos;
    TSelecaoProcesso* Selecao;
    QFrame* PanelIndices;
    QScrollArea* ScrollBoxIndices;
    QPushButton* ButtonConcluir;
    QPushButton* ButtonCancelar;
    QPushButton* ButtonVisualizar;
    QTextEdit* RichEditMensagens;

    void Monta();
    void SelecionaSource();
    void SelecionaProcesso();
    void AtualizaRotuloArquivos();
    // Concluded or cancelled: the first queued file becomes the next process's only file.
    void ProximoArquivo();
    bool TeclaJanela(QObject* objeto, QKeyEvent* tecla);
    void Fecha();

    TEstacao& estacao_;
    ServicosOperador& servicos_;
    // The window stays on top of every other: a box it asks for must be its own, or it would open unseen
    // beneath it and hold the station modal.
    JanelaDasCaixas caixas_{this};
    TDefinicoesCaptura definicoes_;
    TPainelIndices* painel_ = nullptr;
    // Holds the open process.
    std::unique_ptr<TControladorCaptura> controlador_;
    std::vector<rArquivoEnvio> arquivos_;
    std::vector<rArquivoEnvio> fila_;
    MarcadorInstancia* marcador_ = nullptr;
    TfrmArquivos* frmArquivos_ = nullptr;
};
