#include "station/TfrmMensagemSaida.h"

#include "station/UTextoJanela.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <string>
#include <utility>

namespace {

QLabel* Numero(QWidget* pai) {
    QLabel* label = Rotulo(QStringLiteral("0"), pai);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont fonte = label->font();
    fonte.setBold(true);
    label->setFont(fonte);
    return label;
}

void MostraContagem(QLabel* label, int contagem) {
    label->setText(QString::number(contagem));
    QPalette paleta = label->palette();
    paleta.setColor(QPalette::WindowText, contagem > 0 ? QColor(255, 0, 0) : QColor(0, 0, 128));
    label->setPalette(paleta);
}

} // namespace

TfrmMensagemSaida::TfrmMensagemSaida(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setWindowTitle(QStringLiteral("Aviso"));
    LabelOperacoesPendentes =
        Rotulo(QStringLiteral("Há processos que não foram completamente enviados para o Servidor"), this);
    LabelEmissaoProtocolo = Rotulo(QStringLiteral("Há processos aguardando a emissão de Protocolo"), this);
    Label6 = Rotulo(QStringLiteral("Não desligue a máquina."), this);
    for (QLabel* label : {LabelOperacoesPendentes, LabelEmissaoProtocolo, Label6})
        label->setWordWrap(true);
    QFont destaque = Label6->font();
    destaque.setBold(true);
    Label6->setFont(destaque);

    GroupBox1 = new QGroupBox(QStringLiteral("Processos"), this);
    Label1 = Rotulo(QStringLiteral("Aguardando Envio de Dados:"), GroupBox1);
    Label2 = Rotulo(QStringLiteral("Aguardando Envio de Imagens:"), GroupBox1);
    Label3 = Rotulo(QStringLiteral("Confirmação de Importação:"), GroupBox1);
    Label4 = Rotulo(QStringLiteral("Emissão de Protocolo:"), GroupBox1);
    LabelEnvioDados = Numero(GroupBox1);
    LabelEnvioImagens = Numero(GroupBox1);
    LabelImportacao = Numero(GroupBox1);
    LabelProtocolo = Numero(GroupBox1);
    auto* grade = new QGridLayout(GroupBox1);
    const std::pair<QLabel*, QLabel*> linhas[] = {
        {Label1, LabelEnvioDados}, {Label2, LabelEnvioImagens}, {Label3, LabelImportacao}, {Label4, LabelProtocolo}};
    int linha = 0;
    for (const auto& [legenda, numero] : linhas) {
        grade->addWidget(legenda, linha, 0);
        grade->addWidget(numero, linha, 1);
        ++linha;
    }
    grade->setColumnStretch(0, 1);

    ButtonEncerrar = new QPushButton(QStringLiteral("Fechar o Ventrix"), this);
    Button1 = new QPushButton(QStringLiteral("Cancelar"), this);
    connect(ButtonEncerrar, &QPushButton::clicked, this, &TfrmMensagemSaida::ButtonEncerrarClick);
    connect(Button1, &QPushButton::clicked, this, &TfrmMensagemSaida::Button1Click);

    auto* botoes = new QHBoxLayout;
    botoes->addStretch();
    botoes->addWidget(ButtonEncerrar);
    botoes->addWidget(Button1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(LabelOperacoesPendentes);
    layout->addWidget(LabelEmissaoProtocolo);
    layout->addWidget(GroupBox1);
    layout->addWidget(Label6);
    layout->addLayout(botoes);
    AjustaTamanho();
}

// 388 x 223 unless the texts shown need more: a line is never cut, descenders included.
void TfrmMensagemSaida::AjustaTamanho() {
    const int largura = std::max(388, layout()->minimumSize().width());
    setFixedSize(largura, std::max(223, layout()->totalHeightForWidth(largura)));
}

void TfrmMensagemSaida::PedePendencias() {
    emit PendenciasPedidas();
}

void TfrmMensagemSaida::MostraPendencias(const rPendenciasSaida& pendencias) {
    LabelOperacoesPendentes->setVisible(pendencias.Imagens > 0 || pendencias.Dados > 0);
    LabelEmissaoProtocolo->setVisible(pendencias.Protocolo > 0);
    MostraContagem(LabelEnvioDados, pendencias.Dados);
    MostraContagem(LabelEnvioImagens, pendencias.Imagens);
    MostraContagem(LabelProtocolo, pendencias.Protocolo);
    LabelImportacao->setText(QString::number(pendencias.Importacao));
    AjustaTamanho();
}

void TfrmMensagemSaida::ButtonEncerrarClick() {
    accept();
}

void TfrmMensagemSaida::Button1Click() {
    reject();
}
