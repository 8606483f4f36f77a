/*
 * Runs the station's registration and first synchronisation on a page that starts the work by
 * itself. FormShow resets the display and arms a one-second timer, whose single tick calls
 * RegisterAndSynchronise. After a failure, "Tentar Novamente" calls it again. The run reports
 * through a TProgressoPorSinal whose signals drive the progress bar and the status panel, and its
 * result fills the status and message labels. "Finalizar" and "Proxima >>" both end the page with
 * PaginaOk, so the sequence decides what follows from the settings the run left.
 */
#include "wizard/TfrmWizardSincronize.h"

#include "foundation/UTrace.h"
#include "platform/UEmSegundoPlano.h"

#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

TfrmWizardSincronize::TfrmWizardSincronize(SessaoWizard& sessao, ServicosWizard& servicos, QWidget* parent)
    : TfrmWizardBase(QStringLiteral("Sincronia de Processos"), sessao, servicos, parent) {
    // A fixed checklist of the steps already passed; these labels never change.
    for (const char* etapa : {"Entrada de Usuário - Ok", "Localização da Estação - Ok", "Identificação da Estação - Ok",
                              "Captura de Fotos - Ok"})
        Corpo()->addWidget(RotuloWizard(QString::fromUtf8(etapa), this));
    Corpo()->addSpacing(8);
    Corpo()->addWidget(RotuloWizard(QStringLiteral("Progresso"), this));
    ProgressBar1 = NomeiaWizard(new QProgressBar(this), "ProgressBar1");
    ProgressBar1->setValue(0);
    Corpo()->addWidget(ProgressBar1);
    PanelStatus = NomeiaWizard(RotuloWizard(QString(), this), "PanelStatus");
    PanelStatus->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    PanelStatus->setAlignment(Qt::AlignCenter);
    Corpo()->addWidget(PanelStatus);
    LabelMensagem = NomeiaWizard(RotuloWizard(QString(), this), "LabelMensagem");
    Corpo()->addWidget(LabelMensagem);
    Corpo()->addWidget(RotuloWizard(QStringLiteral("Aguarde o término da sincronia inicial de Processos."), this));
    EscondeVoltar();
    ButtonFinalizar = NomeiaWizard(NovoBotao(QStringLiteral("Finalizar")), "ButtonFinalizar");
    ButtonProxima = NomeiaWizard(NovoBotao(QStringLiteral("Proxima >>")), "ButtonProxima");
    Buttonsincronizar = NomeiaWizard(NovoBotao(QStringLiteral("Tentar Novamente")), "Buttonsincronizar");
    // There is no way on until a run ends; the run then enables the one button that fits its
    // result.
    for (QPushButton* botao : {ButtonFinalizar, ButtonProxima, Buttonsincronizar})
        botao->setEnabled(false);
    Timer1 = NomeiaWizard(new QTimer(this), "Timer1");
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TfrmWizardSincronize::Timer1Timer);
    connect(Buttonsincronizar, &QPushButton::clicked, this, &TfrmWizardSincronize::ButtonsincronizarClick);
    connect(ButtonFinalizar, &QPushButton::clicked, this, &TfrmWizardSincronize::ButtonFinalizarClick);
    // Proxima ends the page the same way as Finalizar; what comes after depends on whether the run
    // filled TipoFonte.
    connect(ButtonProxima, &QPushButton::clicked, this, &TfrmWizardSincronize::ButtonFinalizarClick);
    Conclui(false);
}

void TfrmWizardSincronize::FormShow() {
    ProgressBar1->setValue(0);
    PanelStatus->clear();
    LabelMensagem->clear();
    ButtonProxima->setEnabled(false);
    Buttonsincronizar->setEnabled(false);
    // The run starts from the timer rather than here, so the page is on screen before the work
    // begins.
    Timer1->start();
    PanelStatus->setText(QStringLiteral("Registrando Estação"));
}

void TfrmWizardSincronize::Timer1Timer() {
    // Stopped first, so the tick fires only once per showing.
    Timer1->stop();
    RegisterAndSynchronise();
}

void TfrmWizardSincronize::ButtonsincronizarClick() {
    RegisterAndSynchronise();
}

void TfrmWizardSincronize::ButtonFinalizarClick() {
    done(PaginaOk);
}

bool TfrmWizardSincronize::RegisterAndSynchronise() {
    PaginaOcupada ocupada(*this, servicos_);
    LabelMensagem->clear();
    // The run has a thread of its own; the page shows its progress as it comes and is busy meanwhile.
    TProgressoPorSinal progresso;
    connect(&progresso, &TProgressoPorSinal::Maximo, ProgressBar1, &QProgressBar::setMaximum);
    connect(&progresso, &TProgressoPorSinal::Posicao, ProgressBar1, &QProgressBar::setValue);
    connect(&progresso, &TProgressoPorSinal::Status, PanelStatus, &QLabel::setText);
    // The trace is set inside the lambda because the work runs on its own thread; progresso stays
    // on this stack until ExecutaSemBloquear returns the result.
    const ResultadoSincronia resultado = ExecutaSemBloquear([this, &progresso] {
        const TraceDaThread trace(sessao_.Config);
        return RegistraESincroniza(sessao_, servicos_, &progresso);
    });
    // Status and message are shown for a failure and a success alike.
    PanelStatus->setText(QString::fromStdString(resultado.Status));
    LabelMensagem->setText(QString::fromStdString(resultado.Mensagem));
    if (!resultado.Ok) {
        Buttonsincronizar->setEnabled(true);
        ocupada.Foca(Buttonsincronizar);
        return false;
    }
    // Proxima is used when the run left TipoFonte empty and Finalizar otherwise; the retry button
    // goes off only on success.
    QPushButton* seguinte = sessao_.Config.TipoFonte.empty() ? ButtonProxima : ButtonFinalizar;
    seguinte->setEnabled(true);
    ocupada.Foca(seguinte);
    Buttonsincronizar->setEnabled(false);
    return true;
}
