#include "station/TfrmConfigBasic.h"

#include "foundation/UEstacao.h"
#include "foundation/UTrace.h"
#include "station/TFrmConfigAvancadas.h"
#include "station/UNotificadorQt.h"
#include "station/UPosicaoJanela.h"

#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLabel* Texto(QWidget* pai) {
    auto* label = new QLabel(pai);
    label->setTextFormat(Qt::PlainText);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

TfrmConfigBasic::TfrmConfigBasic(TEstacao& estacao, TSessaoCaptura& sessao, ServicosConfig servicos, QWidget* parent)
    : QDialog(parent), estacao_(estacao), sessao_(sessao), servicos_(std::move(servicos)) {
    setObjectName(QStringLiteral("frmConfigBasic"));
    setWindowTitle(QStringLiteral("Ferramentas"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto* raiz = new QVBoxLayout(this);

    PanelDados = new QFrame(this);
    auto* dados = new QFormLayout(PanelDados);
    StaticTextJobName = Texto(PanelDados);
    StaticTextLocationname = Texto(PanelDados);
    StaticTextLocationCode = Texto(PanelDados);
    StaticTextWorkStationId = Texto(PanelDados);
    dados->addRow(QStringLiteral("Estação:"), StaticTextJobName);
    dados->addRow(QStringLiteral("Localização:"), StaticTextLocationname);
    dados->addRow(QStringLiteral("Código:"), StaticTextLocationCode);
    dados->addRow(QStringLiteral("Identificação:"), StaticTextWorkStationId);
    raiz->addWidget(PanelDados);

    PanelOpcoes = new QFrame(this);
    auto* opcoes = new QVBoxLayout(PanelOpcoes);
    ButtonAtualiza = new QPushButton(QStringLiteral("Atualizar Definições"), PanelOpcoes);
    ButtonExecMuldrane = new QPushButton(QStringLiteral("Exportar Documentos"), PanelOpcoes);
    opcoes->addWidget(ButtonAtualiza);
    opcoes->addWidget(ButtonExecMuldrane);
    raiz->addWidget(PanelOpcoes);

    PanelAcoes = new QFrame(this);
    auto* acoes = new QHBoxLayout(PanelAcoes);
    ButtonAvancado = new QPushButton(QStringLiteral("Avançado"), PanelAcoes);
    ButtonOk = new QPushButton(QStringLiteral("Ok"), PanelAcoes);
    ButtonCancelar = new QPushButton(QStringLiteral("Fechar"), PanelAcoes);
    acoes->addWidget(ButtonAvancado);
    acoes->addStretch();
    acoes->addWidget(ButtonOk);
    acoes->addWidget(ButtonCancelar);
    raiz->addWidget(PanelAcoes);
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    connect(ButtonAtualiza, &QPushButton::clicked, this, [this] { ButtonAtualizaClick(); });
    connect(ButtonExecMuldrane, &QPushButton::clicked, this, [this] { ButtonExecMuldraneClick(); });
    connect(ButtonAvancado, &QPushButton::clicked, this, [this] { ButtonAvancadoClick(); });
    connect(ButtonOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonCancelar, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmConfigBasic::showEvent(QShowEvent* e) {
    CarregaConfigBasic();
    CarregaPosicaoJanela(this, estacao_.IniFileName);
    QDialog::showEvent(e);
}

void TfrmConfigBasic::done(int resultado) {
    SalvaPosicaoJanela(this, estacao_.IniFileName);
    QDialog::done(resultado);
}

void TfrmConfigBasic::CarregaConfigBasic() {
    StaticTextWorkStationId->setText(QString::number(estacao_.Config.StationId));
    StaticTextLocationname->setText(QString::fromStdString(estacao_.Config.LocationName));
    StaticTextLocationCode->setText(QString::fromStdString(estacao_.Config.LocationCode));
    StaticTextJobName->setText(QString::fromStdString(estacao_.Config.NomeJob));
}

void TfrmConfigBasic::ButtonAtualizaClick() {
    if (!servicos_.Pergunta || !servicos_.Pergunta("Carregar as novas Definições de Processo?!?"))
        return;
    std::string mensagem;
    if (servicos_.CarregaDefinicoes && !servicos_.CarregaDefinicoes(mensagem, true))
        MostraMensagem(estacao_, mensagem);
}

void TfrmConfigBasic::ButtonExecMuldraneClick() {
    // A run already working ends the new one at once.
    const std::string programa = estacao_.Config.Diretorio + "executaveis/Muldrane";
    if (servicos_.IniciaPrograma && !servicos_.IniciaPrograma(programa, {estacao_.IniFileName}))
        Trace("Falha ao iniciar a exportação: " + programa, true);
}

void TfrmConfigBasic::ButtonAvancadoClick() {
    if (!FrmConfigAvancadas)
        FrmConfigAvancadas = new TFrmConfigAvancadas(estacao_, sessao_, servicos_.SelecionaScanner, this);
    FrmConfigAvancadas->exec();
    CarregaConfigBasic();
}
