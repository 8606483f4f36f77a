/*
 * Shows a fixed-size progress dialog that the user cannot close while a definition synchronisation
 * runs on a worker thread. IniciaAtualizacaoProcessos sets a wait cursor and creates the window
 * and a TProgressoPorSinal, whose signals drive the bar and the status text. It then starts
 * Sincroniza through QtConcurrent with copies of the station's settings, database parameters and
 * credentials. After the run, a queued call on the application object deletes the progress object
 * and the window and restores the cursor. ResultadoAtualizacao waits on the future without
 * blocking, and AtualizaProcessos chains the two.
 */
#include "station/TfrmSincronize.h"

#include "foundation/UEstacao.h"
#include "foundation/UTrace.h"
#include "platform/UEmSegundoPlano.h"
#include "station/UNotificadorQt.h"
#include "station/UTextoJanela.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

TfrmSincronize::TfrmSincronize(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setFixedSize(371, 93);
    Label1 = Nomeia(new QLabel(QStringLiteral("Progresso"), this), "Label1");
    ProgressBar1 = Nomeia(new QProgressBar(this), "ProgressBar1");
    ProgressBar1->setFixedSize(353, 41);
    // A placeholder range of ten steps until the run reports its own maximum through DefineMaximo.
    ProgressBar1->setRange(0, 10);
    ProgressBar1->setValue(0);
    Panel1 = Nomeia(new QLabel(this), "Panel1");
    Panel1->setTextFormat(Qt::PlainText);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setAlignment(Qt::AlignCenter);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 0);
    layout->setSpacing(2);
    layout->addWidget(Label1, 0, Qt::AlignLeft);
    layout->addWidget(ProgressBar1, 0, Qt::AlignHCenter);
    layout->addStretch();
    layout->addWidget(Panel1);

    // Centres the dialog on the primary screen's available area; with no primary screen the
    // position is left to Qt.
    if (QScreen* tela = QGuiApplication::primaryScreen())
        move(tela->availableGeometry().center() - rect().center());
}

void TfrmSincronize::DefineMaximo(int maximo) {
    ProgressBar1->setMaximum(maximo);
}

void TfrmSincronize::DefinePosicao(int posicao) {
    ProgressBar1->setValue(posicao);
}

void TfrmSincronize::DefineStatus(const std::string& texto) {
    Panel1->setText(QString::fromStdString(texto));
}

// Left empty so that Esc does not dismiss the dialog.
void TfrmSincronize::reject() {}

void TfrmSincronize::closeEvent(QCloseEvent* event) {
    event->ignore();
}

namespace {

// The run itself, on the worker thread: the station's settings and database as they stood at its start, so that
// nothing it reads or writes is shared with the user-interface thread.
rResultado Sincroniza(const rFonteCaptura& config, const std::vector<std::string>& banco,
                      const std::string& pastaPrivada, const std::string& usuario, const std::string& senha,
                      ProgressoSincronizacao* progresso) {
    // A station of the worker's own, filled only from the copies passed in.
    TEstacao estacao;
    estacao.Config = config;
    const TraceDaThread trace(estacao.Config);
    try {
        estacao.DB.SetParams(banco);
        estacao.DB.SetPrivateDir(pastaPrivada);
        return SincronizaDefinicoes(estacao, estacao.DB, usuario, senha, progresso);
    } catch (const std::exception& e) {
        Trace(std::string("Falha na Atualização de Processos: ") + e.what(), true);
        // Every exception becomes a failure result, so the future always carries a result; the
        // unknown kind has no reason text.
        return Falha(ECodigoResultado::Falha, "", e.what());
    } catch (...) {
        Trace("Falha na Atualização de Processos: erro desconhecido", true);
        return Falha(ECodigoResultado::Falha, "");
    }
}

} // namespace

QFuture<rResultado> IniciaAtualizacaoProcessos(const TEstacao& estacao) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Held by QPointer so that the final delete does nothing if the window is already gone.
    QPointer<TfrmSincronize> janela = new TfrmSincronize(JanelaQuePergunta());
    janela->setWindowTitle(QStringLiteral("Atualização de Processos"));
    // Lives until the run has ended, whatever becomes of the window meanwhile.
    auto* progresso = new TProgressoPorSinal;
    QObject::connect(progresso, &TProgressoPorSinal::Maximo, janela, &TfrmSincronize::DefineMaximo);
    QObject::connect(progresso, &TProgressoPorSinal::Posicao, janela, &TfrmSincronize::DefinePosicao);
    QObject::connect(progresso, &TProgressoPorSinal::Status, janela,
                     [janela](const QString& texto) { janela->DefineStatus(texto.toStdString()); });
    janela->show();
    // Everything the worker needs is captured by value, so it never reads the caller's TEstacao.
    return QtConcurrent::run([config = estacao.Config, banco = estacao.DB.Params(), pasta = estacao.DB.PrivateDir(),
                              usuario = estacao.SessionUserName, senha = estacao.SessionPassword, progresso, janela] {
        rResultado resultado = Sincroniza(config, banco, pasta, usuario, senha, progresso);
        // Queued ahead of the run's end: whoever waits for the run finds the window gone.
        QMetaObject::invokeMethod(
            qApp,
            [janela, progresso] {
                // Safe to free here because the queued call is posted only after Sincroniza has
                // returned and stopped reporting progress.
                delete progresso;
                delete janela.data();
                QApplication::restoreOverrideCursor();
            },
            Qt::QueuedConnection);
        return resultado;
    });
}

rResultado ResultadoAtualizacao(const QFuture<rResultado>& run) {
    AguardaSemBloquear(run);
    // A future that ended without a result, for example one that was cancelled, counts as a
    // failure without text.
    if (run.resultCount() == 0)
        return Falha(ECodigoResultado::Falha, "");
    return run.result();
}

rResultado AtualizaProcessos(TEstacao& estacao) {
    return ResultadoAtualizacao(IniciaAtualizacaoProcessos(estacao));
}
