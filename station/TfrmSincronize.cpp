#include "station/TfrmSincronize.h"

#include "foundation/UEstacao.h"
#include "foundation/UTrace.h"
#include "station/UCursorEspera.h"
#include "station/UNotificadorQt.h"
#include "station/UTextoJanela.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

TfrmSincronize::TfrmSincronize(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setFixedSize(371, 93);
    Label1 = Nomeia(new QLabel(QStringLiteral("Progresso"), this), "Label1");
    ProgressBar1 = Nomeia(new QProgressBar(this), "ProgressBar1");
    ProgressBar1->setFixedSize(353, 41);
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

void TfrmSincronize::ProcessaMensagens() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void TfrmSincronize::reject() {}

void TfrmSincronize::closeEvent(QCloseEvent* event) {
    event->ignore();
}

rResultado AtualizaProcessos(TEstacao& estacao) {
    CursorEspera cursor;
    try {
        // Not modal: the program's other windows go on handling their events during the run.
        TfrmSincronize janela(JanelaQuePergunta());
        janela.setWindowTitle(QStringLiteral("Atualização de Processos"));
        janela.show();
        const rResultado sincronia =
            SincronizaDefinicoes(estacao, estacao.DB, estacao.SessionUserName, estacao.SessionPassword, &janela);
        janela.hide();
        return sincronia;
    } catch (const std::exception& e) {
        Trace(std::string("Falha na Atualização de Processos: ") + e.what(), true);
        return Falha(ECodigoResultado::Falha, "", e.what());
    } catch (...) {
        Trace("Falha na Atualização de Processos: erro desconhecido", true);
        return Falha(ECodigoResultado::Falha, "");
    }
}
