#pragma once
// The progress window of a definition synchronisation, and AtualizaProcessos that shows it.
#include "serverlink/USincronize.h"

#include <QDialog>

#include <string>

class QCloseEvent;
struct TEstacao;
class QLabel;
class QProgressBar;

class TfrmSincronize : public QDialog, public ProgressoSincronizacao {
    Q_OBJECT
  public:
    explicit TfrmSincronize(QWidget* parent = nullptr);

    void DefineMaximo(int maximo) override;
    void DefinePosicao(int posicao) override;
    void DefineStatus(const std::string& texto) override;
    void ProcessaMensagens() override;

  protected:
    // The run decides when the window goes: neither Esc nor the window manager closes it.
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

  private:
    QLabel* Label1;
    QProgressBar* ProgressBar1;
    // The status text, on a sunken panel along the bottom.
    QLabel* Panel1;
};

// Synchronises the station's database with the logged-in operator's credentials (SessionUserName,
// SessionPassword) in the progress
// window, which is not modal: the program's other windows keep handling their events while the run lasts (the
// caller keeps them from starting a second run or closing midway). True when every step
// succeeded; a failure holds the reason when one is known, and no text when the failure happened outside the
// synchronisation itself (traced). Never throws.
rResultado AtualizaProcessos(TEstacao& estacao);
