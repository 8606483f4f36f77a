/*
 * Builds and runs the "Ferramentas" dialog, which has three framed panels: the station's four
 * registration texts, the two action buttons, and the Avançado/Ok/Fechar row. Each showing refills
 * the texts from estacao_.Config and restores the window position saved in the station's ini file.
 * Every way of ending the dialog passes through done, which saves the position back. The refresh
 * and the export go through servicos_, and the advanced dialog is built once and kept; after it
 * closes, the texts are read again.
 */
#include "station/TfrmConfigBasic.h"

#include "foundation/UEstacao.h"
#include "foundation/UTrace.h"
#include "station/TFrmConfigAvancadas.h"
#include "station/UNotificadorQt.h"
#include "station/UPosicaoJanela.h"
#include "station/UTextoJanela.h"

#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Read-only value box. Plain text makes a value containing markup characters show as typed, and
// mouse selection lets the operator copy it.
QLabel* Texto(QWidget* pai) {
    auto* label = new QLabel(pai);
    label->setTextFormat(Qt::PlainText);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

TfrmConfigBasic::TfrmConfigBasic(TEstacao& estacao, TDefinicoesCaptura& definicoes, ServicosConfig& servicos,
                                 QWidget* parent)
    : QDialog(parent), estacao_(estacao), definicoes_(definicoes), servicos_(servicos) {
    setObjectName(QStringLiteral("frmConfigBasic"));
    setWindowTitle(QStringLiteral("Ferramentas"));
    // CustomizeWindowHint drops the default decorations, so only the title and the close button
    // stay: no minimise or maximise.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto* raiz = new QVBoxLayout(this);

    PanelDados = Nomeia(new QFrame(this), "PanelDados");
    auto* dados = new QFormLayout(PanelDados);
    StaticTextJobName = Nomeia(Texto(PanelDados), "StaticTextJobName");
    StaticTextLocationname = Nomeia(Texto(PanelDados), "StaticTextLocationname");
    StaticTextLocationCode = Nomeia(Texto(PanelDados), "StaticTextLocationCode");
    StaticTextWorkStationId = Nomeia(Texto(PanelDados), "StaticTextWorkStationId");
    dados->addRow(QStringLiteral("Estação:"), StaticTextJobName);
    dados->addRow(QStringLiteral("Localização:"), StaticTextLocationname);
    dados->addRow(QStringLiteral("Código:"), StaticTextLocationCode);
    dados->addRow(QStringLiteral("Identificação:"), StaticTextWorkStationId);
    raiz->addWidget(PanelDados);

    PanelOpcoes = Nomeia(new QFrame(this), "PanelOpcoes");
    auto* opcoes = new QVBoxLayout(PanelOpcoes);
    ButtonAtualiza = Nomeia(new QPushButton(QStringLiteral("Atualizar Definições"), PanelOpcoes), "ButtonAtualiza");
    ButtonExecMuldrane =
        Nomeia(new QPushButton(QStringLiteral("Exportar Documentos"), PanelOpcoes), "ButtonExecMuldrane");
    opcoes->addWidget(ButtonAtualiza);
    opcoes->addWidget(ButtonExecMuldrane);
    raiz->addWidget(PanelOpcoes);

    PanelAcoes = Nomeia(new QFrame(this), "PanelAcoes");
    auto* acoes = new QHBoxLayout(PanelAcoes);
    ButtonAvancado = Nomeia(new QPushButton(QStringLiteral("Avançado"), PanelAcoes), "ButtonAvancado");
    ButtonOk = Nomeia(new QPushButton(QStringLiteral("Ok"), PanelAcoes), "ButtonOk");
    ButtonCancelar = Nomeia(new QPushButton(QStringLiteral("Fechar"), PanelAcoes), "ButtonCancelar");
    acoes->addWidget(ButtonAvancado);
    acoes->addStretch();
    acoes->addWidget(ButtonOk);
    acoes->addWidget(ButtonCancelar);
    raiz->addWidget(PanelAcoes);
    // layout() is raiz here. The fixed-size constraint keeps the dialog at the layout's size hint,
    // so the operator cannot resize it.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    connect(ButtonAtualiza, &QPushButton::clicked, this, [this] { ButtonAtualizaClick(); });
    connect(ButtonExecMuldrane, &QPushButton::clicked, this, [this] { ButtonExecMuldraneClick(); });
    connect(ButtonAvancado, &QPushButton::clicked, this, [this] { ButtonAvancadoClick(); });
    // Ok and Fechar both end in done, through accept and reject. So does the title-bar close,
    // which rejects, so the position is saved whichever way the dialog ends.
    connect(ButtonOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonCancelar, &QPushButton::clicked, this, &QDialog::reject);
}

// The texts and the position are set before the event is passed on, so the dialog appears already
// filled and in place.
void TfrmConfigBasic::showEvent(QShowEvent* e) {
    CarregaConfigBasic();
    CarregaPosicaoJanela(this, estacao_.IniFileName);
    QDialog::showEvent(e);
}

// Saves once per showing, whatever the result code, before the base class hides the dialog.
void TfrmConfigBasic::done(int resultado) {
    SalvaPosicaoJanela(this, estacao_.IniFileName);
    QDialog::done(resultado);
}

void TfrmConfigBasic::CarregaConfigBasic() {
    // StationId is numeric and is shown in decimal; the other three fields are strings.
    StaticTextWorkStationId->setText(QString::number(estacao_.Config.StationId));
    StaticTextLocationname->setText(QString::fromStdString(estacao_.Config.LocationName));
    StaticTextLocationCode->setText(QString::fromStdString(estacao_.Config.LocationCode));
    StaticTextJobName->setText(QString::fromStdString(estacao_.Config.NomeJob));
}

void TfrmConfigBasic::ButtonAtualizaClick() {
    // Nothing is loaded unless the operator confirms. Only a failed load is reported; a successful
    // one says nothing here.
    if (!servicos_.Pergunta("Carregar as novas Definições de Processo?!?"))
        return;
    if (const rResultado carga = servicos_.CarregaDefinicoes(true); !carga.Ok())
        MostraMensagem(estacao_, carga.Mensagem);
}

void TfrmConfigBasic::ButtonExecMuldraneClick() {
    // A run already working ends the new one at once.
    const std::string programa = estacao_.Config.Diretorio + "executaveis/Muldrane";
    // The ini file name is the only argument. A failure to start is only traced; the operator sees
    // no message.
    if (!servicos_.IniciaPrograma(programa, {estacao_.IniFileName}))
        Trace("Falha ao iniciar a exportação: " + programa, true);
}

// Built on the first click, with this dialog as parent, so Qt deletes it along with the dialog.
// Later clicks reuse the same instance and whatever state it holds.
void TfrmConfigBasic::ButtonAvancadoClick() {
    if (!FrmConfigAvancadas)
        FrmConfigAvancadas =
            Nomeia(new TFrmConfigAvancadas(estacao_, definicoes_, servicos_, this), "FrmConfigAvancadas");
    FrmConfigAvancadas->exec();
    // Rereads the texts after the modal dialog closes, whatever its result, so they show what it
    // left in estacao_.Config.
    CarregaConfigBasic();
}
