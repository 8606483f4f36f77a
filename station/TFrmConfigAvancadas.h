#pragma once
// "Configurações Avançadas": a supervisor edits the data folders, the database parameters, the service
// addresses, the clean-up age, the switches and the capture source with its file type. Saving writes the
// configuration record and the station INI, and the page files of the running program follow at once.
#include "foundation/UResultado.h"

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

struct TDefinicoesCaptura;

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TFrmTraceLog;
struct TEstacao;
struct rFonteCaptura;

// The values of the window as the operator left them.
struct rConfigAvancada {
    std::string DirSecundario;
    std::string DirDados;
    std::string ParametrosDb;
    int DiasLimpeza = 0;
    bool TraceEnabled = false;
    bool WebCam = false;
    bool GravarControle = false;
    std::string WSSincronia;
    std::string WsUpload;
    // 0 TWAIN, 1 Lexmark, 2 folder.
    int Fonte = 0;
    std::string Ip;
    std::string NomeJob;
    // "TIF" or "JPG".
    std::string TipoArquivo;
    // The colour box: enabled, and "Colorido" chosen.
    bool CoresHabilitado = false;
    bool Colorido = false;
};

// Writes the values into the record: the source (the LexMark address and job only for Lexmark), the file type
// with the scanner colours and depth it implies, the folders with a final "/", the addresses, the switches.
// The derived scanner settings follow as loading the file derives them (JPEG pages never share a file;
// multiPaginaTif: [TWAIN] OutPutFileMultiPage for TIFF pages).
void AplicaConfigAvancada(const rConfigAvancada& valores, rFonteCaptura& config, int multiPaginaTif);

// What the tools window and its advanced settings ask of their owner; tests put fakes in place.
class ServicosConfig {
  public:
    virtual ~ServicosConfig() = default;
    // The definitions refresh of the owner; a failure tells why.
    virtual rResultado CarregaDefinicoes(bool mostra) = 0;
    // A confirmation with Yes and No; true for Yes.
    virtual bool Pergunta(const std::string& texto) = 0;
    // Starts a program without waiting for it.
    virtual bool IniciaPrograma(const std::string& programa, const std::vector<std::string>& argumentos) = 0;
    // The scanner choice of the advanced settings, above pai; nothing where the owner has no scanner.
    virtual void SelecionaScanner(QWidget* pai) = 0;
};

class TFrmConfigAvancadas : public QDialog {
    Q_OBJECT
  public:
    // servicos: the owner's scanner choice. Saving re-derives the page-file settings of sessao, the session of the
    // window that opened it. The settings are those of estacao: shown, applied to its record and saved into its file.
    TFrmConfigAvancadas(TEstacao& estacao, TDefinicoesCaptura& definicoes, ServicosConfig& servicos,
                        QWidget* parent = nullptr);

    void CarregaConfigAvancado();
    void ConfiguraFonteCaptura();
    // 0 TWAIN, 1 Lexmark, 2 folder.
    void HabilitaDadosDeCaptura(int posicao);
    // The first invalid value shows "Valor Inválido" and takes the focus.
    bool ValidaConfigs();
    bool SalvaConfigAvancadas();
    rConfigAvancada Valores() const;

  public slots:
    void done(int resultado) override;

  protected:
    void showEvent(QShowEvent* e) override;

  private:
    QLineEdit* EditDirSecundario;
    QLineEdit* EditDirDados;
    QLineEdit* EditParametrosDb;
    QLineEdit* EditDiasLimpeza;
    QCheckBox* CheckBoxTraceEnabled;
    QCheckBox* CheckBoxWebCam;
    QCheckBox* CheckBoxGravarControle;
    QLineEdit* EditWSSincronia;
    QLineEdit* EditWsUpload;
    QRadioButton* RadioButtonTwain;
    QRadioButton* RadioButtonLexmark;
    QRadioButton* RadioButtonDiretorio;
    QLabel* LabelIp;
    QLineEdit* EditIp;
    QLabel* LabelNomeJob;
    QLineEdit* EditNomeJob;
    QComboBox* ComboBoxTipoArquivo;
    QComboBox* ComboBoxBitsPerPixel;
    QPushButton* ButtonSelScanner;
    QPushButton* Button1;
    QPushButton* Button2;
    QPushButton* ButtonViewTrace;

    void ComboBoxTipoArquivoChange();
    void ButtonSelScannerClick();
    void ButtonViewTraceClick();
    void Button1Click();
    void Falha(QWidget* controle);

    TEstacao& estacao_;
    TDefinicoesCaptura& definicoes_;
    ServicosConfig& servicos_;
    TFrmTraceLog* traceLog_ = nullptr;
};
