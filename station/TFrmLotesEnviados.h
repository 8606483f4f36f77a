#pragma once
#include "foundation/UResultado.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "capture/UClasses.h"
#include "serverlink/UGridsStatus.h"
#include "station/UServicosJanela.h"

class TControladorCaptura;

struct TDefinicoesCaptura;

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QTableView;
class QTableWidget;
class TModeloListaStatus;
struct TPainelIndices;
struct TEstacao;

// What the status window asks of the rest of the station; tests put fakes in place.
class ServicosLotesEnviados : public ServicosOperador {
  public:
    // Whether receipts can be issued here; otherwise "Gerar Protocolo" stays disabled.
    virtual bool EmiteProtocolos() = 0;
    // Issues a receipt for the station's file and returns its number (0 or less: none); shows its own messages.
    virtual int GeraProtocolo(const std::string& arquivoIni) = 0;
    // Whether a PDF reader is there to open the receipt; asked only when [Geral] VerificaAcrobat is 1.
    virtual bool LeitorPdfInstalado() = 0;
};

// The station's: the receipt library and the desktop's PDF reader; the questions and the opener are the operator's
// of the window that opens the status window.
class ServicosLotesEstacao : public ServicosLotesEnviados {
  public:
    explicit ServicosLotesEstacao(ServicosOperador& operador) : operador_(operador) {}
    bool Pergunta(const std::string& texto) override { return operador_.Pergunta(texto); }
    bool AbreDocumento(const std::string& arquivo) override { return operador_.AbreDocumento(arquivo); }
    bool EmiteProtocolos() override { return true; }
    int GeraProtocolo(const std::string& arquivoIni) override;
    bool LeitorPdfInstalado() override;

  private:
    ServicosOperador& operador_;
};

// The station's processes per class (awaiting transmission, already sent) and its receipts. From it the operator
// takes an awaiting process back into the capture window, deletes one, grants one more sending attempt, writes
// both lists to a CSV file and opens a receipt. It keeps its own list of every active class; the opener's
// class list is left as it was.
class TFrmLotesEnviados : public QDialog {
    Q_OBJECT
  public:
    // definicoes and controlador: the opener's definitions and capture controller, into which a stored process is
    // taken for editing.
    TFrmLotesEnviados(TEstacao& estacao, const TDefinicoesCaptura& definicoes, TControladorCaptura& controlador,
                      ServicosLotesEnviados& servicos, QWidget* parent = nullptr);
    ~TFrmLotesEnviados() override;

    // The opener's controls the edit builds the loaded process into; they belong to the opener.
    void DefineAbridor(QWidget* form, QComboBox* ComboBox, const std::string& layout);
    QWidget* Abridor() const { return form_; }
    QComboBox* ListaDoAbridor() const { return ComboBox_; }
    std::string LayoutIndices = "Top";
    // Whether the opener can show a stored process's pages again: the production window shows the capture
    // folder's instead, so a process taken back there would be concluded with the wrong pages.
    bool PermiteEdicao = true;

    // The opening sequence; run by every showing.
    void FormShow();
    // Reloads both process lists for the chosen class.
    void CarregaGrids();
    // The process of the awaiting row last chosen; -1 when none.
    int ProcessoSelecionado() const { return processoSelecionado_; }
    const std::vector<rClasse>& Classes() const { return classes_; }

  protected:
    void showEvent(QShowEvent* e) override;
    // The window has no minimise or maximise box; a window manager that draws them anyway is undone, so that the
    // modal window never hides from the operator while it holds the capture window.
    void changeEvent(QEvent* e) override;

  private:
    QWidget* form_ = nullptr;
    QComboBox* ComboBox_ = nullptr;
    QComboBox* ComboBoxSelProcessos;
    QTableView* StringGridAguardandoEnvio;
    QTableView* StringGridProcessosEnviados;
    QTableWidget* StringGridProtocolos;
    QPushButton* ButtonEditar;
    QPushButton* ButtonApagar;
    QPushButton* ButtonGravaArquivo;
    QPushButton* ButtonGerarProtocolo;
    QPushButton* ButtonAbrirProtocolo;
    QPushButton* BitBtnFechar;
    QGroupBox* GroupBoxProtocolo;
    QMenu* PopupMenuDados;
    QAction* EnviarNovamente1;

  signals:
    // The columns of both process lists got the widths of their widest texts, measured over every row while the
    // window went on answering.
    void LargurasAjustadas();

  private:
    void ComboBoxSelProcessosChange();
    void StringGridAguardandoEnvioClick();
    void ButtonEditarClick();
    void ButtonApagarClick();
    void ButtonGravaArquivoClick();
    void EnviarNovamente1Click();
    void ButtonGerarProtocoloClick();
    void StringGridProtocolosClick();
    void ButtonAbrirProtocoloClick();

    // Selects the awaiting row (from 0; -1: none): enables the edit and delete, offers one more attempt.
    void SelecionaProcessoAguardando(int linha);
    void CarregaGridAguardando();
    // Shows the loaded awaiting list and rebuilds LinhasAguardando from it.
    void MostraGridAguardando(TListaStatus lista);
    void MostraGridEnviados(TListaStatus lista);
    // Measures the widths of both lists over all their rows on a thread and a connection of its own; the grids
    // take them when it is done. A measure under way is given up first.
    void MedeLarguras();
    void CancelaLarguras();
    void AplicaLarguras(int medicao, const std::vector<int>& aguardando, const std::vector<int>& enviados);
    // Asks, then deletes the process unless the export run or another program took it meanwhile.
    void ApagaProcessoConfirmado(int CaptureProcId);
    // The file of the receipt selected in the list; "Abrir Protocolo" is enabled exactly when there is one.
    bool PegaArquivoProtocolo(std::string& arquivo);
    void CarregaGridProtocolos();
    bool EditaProcesso();
    rResultado GravaArquivo(std::string& arquivo);
    void EmiteProtocolo();
    // The class chosen in the combo box; nullptr when none.
    const rClasse* ClasseEscolhida() const;

    TEstacao& estacao_;
    const TDefinicoesCaptura& definicoes_;
    TControladorCaptura& controlador_;
    ServicosLotesEnviados& servicos_;
    std::vector<rClasse> classes_;
    TModeloListaStatus* aguardando_;
    std::vector<rLinhaAguardando> LinhasAguardando;
    TModeloListaStatus* enviados_;
    int processoSelecionado_ = -1;
    struct rMedicao;
    std::unique_ptr<rMedicao> medicao_;
    int medicoes_ = 0;
};
