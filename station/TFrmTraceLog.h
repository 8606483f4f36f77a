#pragma once
#include "foundation/UArquivos.h"
#include "foundation/UConfig.h"

struct TEstacao;

#include <QDialog>

#include <string>
#include <vector>

class QAction;
class QFileDialog;
class QMenu;
class QMenuBar;
class QPlainTextEdit;

// The lines that head the viewer: the station's location and identity, a blank line, 110 "-", a blank line.
std::vector<std::string> CabecalhoTraceLog(const rFonteCaptura& config);

// The lines of a text file (Windows-1252 or UTF-8; CR LF, LF or CR ends), as UTF-8. A failure tells why the file
// cannot be read.
rResultado LeLinhasTexto(const std::string& arquivo, std::vector<std::string>& linhas);

// Writes each line and CR LF in Windows-1252 ('?' for what it cannot hold), replacing the file. A failure tells why.
rResultado GravaLinhasTexto(const std::string& arquivo, const std::vector<std::string>& linhas);

// The trace viewer, opened from the advanced settings: the header and the running program's trace file, and a
// copy of both on request. The memo is emptied on close, so each opening shows the file afresh.
class TFrmTraceLog : public QDialog {
    Q_OBJECT
  public:
    // arquivoTrace: the file shown; by default the station's login and version trace ("trace.log" in the running
    // program's folder).
    explicit TFrmTraceLog(const TEstacao& estacao, QWidget* parent = nullptr, std::string arquivoTrace = {});

    // On show: the header, then every line of the trace file; a failure is shown and keeps the header.
    void CarregaTraceLog();
    // "Salvar Como": writes the memo's lines to the file chosen in SaveDialog.
    void SalvaTraceLog();
    // The memo's lines as shown.
    std::vector<std::string> LinhasMemo() const;

  protected:
    void showEvent(QShowEvent* event) override;
    // Runs SaveDialog; the chosen file, or "" when the operator gave up.
    virtual QString EscolheArquivo();

  public slots:
    void done(int resultado) override;

  private:
    QMenuBar* MainMenu1;
    QMenu* Arquivo1;
    QAction* SalvarComo1;
    QAction* Fechar1;
    QPlainTextEdit* Memo1;
    QFileDialog* SaveDialog;

    void SalvarComo1Click();
    void Fechar1Click();

    const TEstacao& estacao_;
    std::string arquivoTrace_;
};
