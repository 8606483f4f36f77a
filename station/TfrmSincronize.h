#pragma once
// The progress window of a definition synchronisation, and AtualizaProcessos that shows it.
#include "serverlink/USincronize.h"

#include <QDialog>
#include <QFuture>

#include <optional>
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
// run's result; nullopt when the run failed outside the synchronisation itself.
QFuture<std::optional<rResultado>> IniciaAtualizacaoProcessos(const TEstacao& estacao);

// The result of a run started by IniciaAtualizacaoProcessos, waited for without blocking the event loop. True when
// every step succeeded; on False message holds the reason when one is known, and is left unchanged when the failure
// happened outside the synchronisation itself (or the run was abandoned).
bool ResultadoAtualizacao(const QFuture<std::optional<rResultado>>& run, std::string& message);

// IniciaAtualizacaoProcessos, waited for. True when every step succeeded; on False message holds the reason when
// one is known, and is left unchanged when the failure happened outside the synchronisation itself. Never throws.
bool AtualizaProcessos(const TEstacao& estacao, std::string& message);
