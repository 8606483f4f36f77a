#pragma once
// The progress window of a definition synchronisation, and AtualizaProcessos that shows it.
#include "serverlink/USincronize.h"

#include <QDialog>
#include <QFuture>

#include <string>

class QCloseEvent;
struct TEstacao;
class QLabel;
class QProgressBar;

class TfrmSincronize : public QDialog {
    Q_OBJECT
  public:
    explicit TfrmSincronize(QWidget* parent = nullptr);

    void DefineMaximo(int maximo);
    void DefinePosicao(int posicao);
    void DefineStatus(const std::string& texto);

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

// Starts a synchronisation of the station's database with the logged-in operator's credentials (SessionUserName,
// SessionPassword): it runs on a worker thread with a connection of its own, its progress shown in the progress
// window, which is not modal: the program's windows keep handling their events while the run lasts (the caller
// keeps them from starting a second run or closing midway). The future ends once the window is gone, with the
// run's result: a failure holds the reason when one is known, and no text when the failure happened outside the
// synchronisation itself (traced).
QFuture<rResultado> IniciaAtualizacaoProcessos(const TEstacao& estacao);

// The result of a run started by IniciaAtualizacaoProcessos, waited for without blocking the event loop; a run
// abandoned without a result is a failure without text.
rResultado ResultadoAtualizacao(const QFuture<rResultado>& run);

// IniciaAtualizacaoProcessos, waited for. Never throws.
rResultado AtualizaProcessos(TEstacao& estacao);
