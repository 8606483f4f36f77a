#pragma once
#include "capture/UPacote.h"
#include "capture/USessaoCaptura.h"
#include "station/UPaginas.h"
// Scanning pages into the open process: testing the scanner and setting the capture controls, one
// acquisition (a page, a duplex sheet or the whole feeder), the page files and their names, and the two
// small dialogs of the scanner. The device runs on the scanner's own thread; pages arrive here by queued
// signals while a small progress window lets the operator stop the feeder.

#include "foundation/UConfig.h"
#include "imaging/UImagem.h"
#include "imaging/UImagemView.h"
#include "imaging/UScanner.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
struct TEstacao;

// The station INI key that keeps the operator's scanner: [TWAIN] Scanner, the device name as the scanner
// layer lists it ("test:0", "epson2:libusb:001:004").
inline constexpr const char* SecaoScanner = "TWAIN";
inline constexpr const char* ChaveScanner = "Scanner";

// The scanner of a capture window: SANE through the scanner helper program (no backend is loaded into the
// window's process), with [TWAIN] TempoSemResposta as the watchdog's time and the device kept under
// [TWAIN] Scanner selected.
std::unique_ptr<TScanner> CriaScanner(const TEstacao& estacao);
// Selects the device and keeps it under [TWAIN] Scanner of the station file; false (traced) when the key could
// not be written.
bool GuardaScannerSelecionado(const TEstacao& estacao, TScanner& scanner, const std::string& nome);

// Lists the scanners (the SANE device list) and keeps the one the operator picks; false when none was picked
// or none is there (the operator is told).
bool EscolheScanner(const TEstacao& estacao, QWidget* pai, TScanner& scanner);

// Opens the scanner to learn what it can do and sets the controls: duplex enabled when the device has a
// duplex source, "Múltiplas Páginas" enabled and ticked when it has a feeder, the paper size enabled, the
// colour box enabled (ticked when the session scans at 24 bits) when [Geral] EnabledColor is 1. Closes the scanner
// again. Does nothing but disable the controls when [Geral] TipoFonte is not "TWAIN". A device that does not open shows
// "Não Foi possivel conectar ao scanner"; one that opens but cannot tell what it can do shows
// MensagemFalhaComunicacao; either way the controls stay disabled. Waits for the device while the window's
// events keep running. The capture controls of the window follow; a window that lacks one passes null.
void ConectaScanner(const TEstacao& estacao, const TDefinicoesCaptura& definicoes, TScanner& scanner,
                    QCheckBox* CheckBoxDuplex, QCheckBox* CheckBoxMultiAquire, QCheckBox* CheckBoxColorido,
                    QLabel* LabelPageSize, QComboBox* ComboBoxPageSize);
// "Falha na comunicação com o SCANNER - " + the device status code + CR + "Erro: " + its message.
std::string MensagemFalhaComunicacao(const rResultado& falha);
// A scan the operator cancelled or a scanner that stopped answering: what happened and how many pages were
// kept.
std::string MensagemDigitalizacaoInterrompida(const rResultado& fim, int paginas);

// The frame of the paper sizes' (PaperSizes) entry indice, in inches from the top left; none for the first entry
// (the device keeps its own frame) or an index outside the list.
std::optional<rQuadroScanner> DefineTamanhoPapel(const std::vector<ATypePaper>& papeis, int indice);
// Sends the scan settings to the device (the session's BitsPerPixel and its pixel type, [TWAIN] Resolution,
// the paper frame) with one page, one duplex sheet, or the whole feeder when multiplas is set. What was
// sent is returned.
rConfiguracaoScan ConfiguraScanner(const TEstacao& estacao, const TDefinicoesCaptura& definicoes, TScanner& scanner,
                                   bool duplex, bool multiplas, int posicaoPapel);

// One page as it arrives from the scanner; "" when it was kept, otherwise the operator's message (shown
// once the feeder has stopped; the feeder is stopped at the first failure).
using TrataPaginaScanner = std::function<std::string(const QImage& pagina, int numero)>;

// One scan into the open process. The viewer is cleared; each page is written as it arrives as the next
// page of the current document (GravaPaginas), or handed to trataPagina when given. An empty feeder at the
// first page shows "Scanner sem papel"; after pages it is the normal end. A device that cannot be reached
// opens TFrmComunicaScanner ("Ok" tries again, "Cancelar" gives up); a cancel by the operator, and a scanner
// that stopped answering (false), show MensagemDigitalizacaoInterrompida; any other device failure shows
// "Status do Scanner inválido Erro: " + the reason and gives false. The pages that came before are kept in
// every case. True when at least one page was kept; the document pages then set ImagensDigitalizadas.
bool CapturaTwain(TEstacao& estacao, TDefinicoesCaptura& definicoes, TProcessoCaptura& processo,
                  TVisualizadorImagem* viewer, TScanner& scanner, bool duplex, int posicaoPapel, bool multiplas,
                  QWidget* janela, const TrataPaginaScanner& trataPagina = {});

// Writes every image of the viewer's list (its current image when the list is empty) as the next pages of
// the current document, which is created from the class's first document definition when there is none.
// With [TWAIN] OutPutFileMultiPage 1 and TIFF pages, pages after the first go into the document's first
// page file; the photo always gets its own file, at 24 bits. A page that cannot be written loses its record
// and the operator is told. Returns the number of pages written.
int GravaPaginas(TEstacao& estacao, TDefinicoesCaptura& definicoes, TProcessoCaptura& processo,
                 TVisualizadorImagem* viewer, bool foto);

// The production dialog's page: NomeArquivoPaginaProducao of the first counter from contador whose file is
// not in DirCaptura yet, written there; usado receives that counter. A failure: the page was not written.
rResultado GravaPaginaProducao(const TEstacao& estacao, TDefinicoesCaptura& definicoes, TProcessoCaptura& processo,
                               TVisualizadorImagem* viewer, int contador, int& usado);

// "001" + "001" + the process in 6 digits + the counter in 3 + ExtensaoImagem.
std::string NomeArquivoPaginaProducao(TDefinicoesCaptura& definicoes, int captureProcId, int docId, int docType,
                                      int contador);

// The names of the paper sizes (PaperSizes) into the combo, the first selected.
void CarregaTamanhosPapel(const std::vector<ATypePaper>& papeis, QComboBox* combo);

// The selected device's name into the label.
void PegaScannerSelecionado(QLabel* label, const TScanner& scanner);

// "Erro de Comunicação com o Scanner": the scanner could not be reached. "Selecionar Scanner" lists the
// devices and keeps the chosen one; "Ok" (result 1) tries again, "Cancelar" (result 2) gives up.
class TFrmComunicaScanner : public QDialog {
    Q_OBJECT
  public:
    // mensagem: why the scanner could not be reached.
    TFrmComunicaScanner(const TEstacao& estacao, TScanner& scanner, const std::string& mensagem,
                        QWidget* parent = nullptr);

  protected:
    void showEvent(QShowEvent* e) override;

  private:
    QLabel* LabelMsgErro;
    QLabel* LabelNome;
    QPushButton* Button1;
    QPushButton* ButtonOk;
    QPushButton* ButtonCancelar;

    void Button1Click();
    void ButtonOkClick();
    void ButtonCancelarClick();

    const TEstacao& estacao_;
    TScanner& scanner_;
};

// "Captura de Imagem" of the production window: scans straight into DirCaptura, each page its own file.
class TfrmCapturaTwain : public QDialog {
    Q_OBJECT
  public:
    TfrmCapturaTwain(TEstacao& estacao, TDefinicoesCaptura& definicoes, TProcessoCaptura& processo, TScanner& scanner,
                     QWidget* parent = nullptr);

    // The next production page counter; 0 when the dialog is created, never reset while it lives.
    int Contador() const { return contador_; }

  protected:
    void showEvent(QShowEvent* e) override;

  private:
    QCheckBox* CheckBoxDuplex;
    QCheckBox* CheckBoxMultiAquire;
    QWidget* PanelPageSize;
    QComboBox* ComboBoxPageSize;
    QPushButton* Button1;
    QPushButton* Button2;
    TVisualizadorImagem* LEADImage1;

    void FormShow();
    void Button1Click();
    std::string LEADTwain1AcquirePage(const QImage& pagina, int numero);

    TEstacao& estacao_;
    TDefinicoesCaptura& definicoes_;
    TProcessoCaptura& processo_;
    TScanner& scanner_;
    int contador_ = 0;
};
