/*
 * Builds the exit warning and fills it from counts that its owner supplies. PedePendencias emits
 * PendenciasPedidas, and the owner answers by calling MostraPendencias. That call shows or hides
 * the headline warnings and the open-process paragraph, writes each count, and resizes the dialog
 * to fit. The paragraph comes from TextoProcessoAberto, built on DescricaoConteudo, with a
 * singular or plural form for each count. Accept means the program closes and reject means it
 * stays; showEvent picks which button Enter presses.
 */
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
#include <vector>

namespace {

// A count box: starts at "0", bold, and right-aligned so the numbers line up in the grid's second
// column.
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
    // Red for any count above zero and navy otherwise, so a pending item stands out.
    paleta.setColor(QPalette::WindowText, contagem > 0 ? QColor(255, 0, 0) : QColor(0, 0, 128));
    label->setPalette(paleta);
}

// "1 página digitalizada", "3 páginas digitalizadas".
std::string Quantidade(int n, const std::string& singular, const std::string& plural) {
    // Only exactly 1 takes the singular form. DescricaoConteudo only calls this with positive
    // counts.
    return std::to_string(n) + " " + (n == 1 ? singular : plural);
}

} // namespace

// Parts are listed in a fixed order: pages, photo, attachments, typed values. The result is an
// empty string when none of them are present.
std::string DescricaoConteudo(const rProcessoAberto& aberto) {
    std::vector<std::string> partes;
    if (aberto.Paginas > 0)
        partes.push_back(Quantidade(aberto.Paginas, "página digitalizada", "páginas digitalizadas"));
    if (aberto.Foto)
        partes.push_back("a foto");
    if (aberto.Anexos > 0)
        partes.push_back(Quantidade(aberto.Anexos, "arquivo anexado", "arquivos anexados"));
    if (aberto.ValoresDigitados)
        partes.push_back("valores digitados");
    std::string conteudo;
    for (size_t i = 0; i < partes.size(); ++i)
        conteudo += (i == 0 ? "" : i + 1 == partes.size() ? " e " : ", ") + partes[i];
    return conteudo;
}

std::string TextoProcessoAberto(const rProcessoAberto& aberto) {
    const std::string processo = "O processo " + std::to_string(aberto.CaptureProcId) + " (" + aberto.Classe + ")";
    // A saved process that is being edited only loses its unsaved changes, so none of the per-part
    // consequences below apply.
    if (aberto.Gravado)
        return processo + " está aberto para edição: " + DescricaoConteudo(aberto) +
               ".\nAs alterações não gravadas serão perdidas; o processo fica como foi gravado.";
    std::string texto = processo + " está aberto e não foi concluído: " + DescricaoConteudo(aberto) + ".";
    // The pages line also covers a photo, even when there are no pages.
    if (aberto.Paginas > 0 || aberto.Foto)
        texto += "\nAs páginas ficam guardadas e serão oferecidas de volta no próximo início.";
    if (aberto.Anexos > 0)
        texto += "\nAs cópias dos arquivos anexados serão removidas; os arquivos originais não são alterados.";
    if (aberto.ValoresDigitados)
        texto += "\nOs valores digitados serão perdidos.";
    return texto;
}

TfrmMensagemSaida::TfrmMensagemSaida(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setWindowTitle(QStringLiteral("Aviso"));
    LabelOperacoesPendentes =
        Nomeia(Rotulo(QStringLiteral("Há processos que não foram completamente enviados para o Servidor"), this),
               "LabelOperacoesPendentes");
    LabelEmissaoProtocolo =
        Nomeia(Rotulo(QStringLiteral("Há processos aguardando a emissão de Protocolo"), this), "LabelEmissaoProtocolo");
    LabelProcessoAberto = Nomeia(Rotulo(QString(), this), "LabelProcessoAberto");
    // The open-process paragraph is set apart in dark red.
    LabelProcessoAberto->setStyleSheet(QStringLiteral("color:#c00000;"));
    Label6 = Nomeia(Rotulo(QStringLiteral("Não desligue a máquina."), this), "Label6");
    // Word wrap lets these lines break at the dialog's width. AjustaTamanho relies on this to
    // measure the wrapped height.
    for (QLabel* label : {LabelOperacoesPendentes, LabelEmissaoProtocolo, LabelProcessoAberto, Label6})
        label->setWordWrap(true);
    QFont destaque = Label6->font();
    destaque.setBold(true);
    Label6->setFont(destaque);

    GroupBox1 = Nomeia(new QGroupBox(QStringLiteral("Processos"), this), "GroupBox1");
    Label1 = Nomeia(Rotulo(QStringLiteral("Aguardando Envio de Dados:"), GroupBox1), "Label1");
    Label2 = Nomeia(Rotulo(QStringLiteral("Aguardando Envio de Imagens:"), GroupBox1), "Label2");
    Label3 = Nomeia(Rotulo(QStringLiteral("Confirmação de Importação:"), GroupBox1), "Label3");
    Label4 = Nomeia(Rotulo(QStringLiteral("Emissão de Protocolo:"), GroupBox1), "Label4");
    Label5 = Nomeia(Rotulo(QStringLiteral("Em andamento nesta janela:"), GroupBox1), "Label5");
    LabelEnvioDados = Nomeia(Numero(GroupBox1), "LabelEnvioDados");
    LabelEnvioImagens = Nomeia(Numero(GroupBox1), "LabelEnvioImagens");
    LabelImportacao = Nomeia(Numero(GroupBox1), "LabelImportacao");
    LabelProtocolo = Nomeia(Numero(GroupBox1), "LabelProtocolo");
    LabelEmAndamento = Nomeia(Numero(GroupBox1), "LabelEmAndamento");
    auto* grade = new QGridLayout(GroupBox1);
    // One grid row per pair: the caption in column 0 and its count in column 1, in this order from
    // the top.
    const std::pair<QLabel*, QLabel*> linhas[] = {{Label1, LabelEnvioDados},
                                                  {Label2, LabelEnvioImagens},
                                                  {Label3, LabelImportacao},
                                                  {Label4, LabelProtocolo},
                                                  {Label5, LabelEmAndamento}};
    int linha = 0;
    for (const auto& [legenda, numero] : linhas) {
        grade->addWidget(legenda, linha, 0);
        grade->addWidget(numero, linha, 1);
        ++linha;
    }
    // Column 0 takes all the extra width, which keeps the counts pressed against the right edge.
    grade->setColumnStretch(0, 1);

    ButtonEncerrar = Nomeia(new QPushButton(QStringLiteral("Fechar o Ventrix"), this), "ButtonEncerrar");
    Button1 = Nomeia(new QPushButton(QStringLiteral("Cancelar"), this), "Button1");
    connect(ButtonEncerrar, &QPushButton::clicked, this, &TfrmMensagemSaida::ButtonEncerrarClick);
    connect(Button1, &QPushButton::clicked, this, &TfrmMensagemSaida::Button1Click);

    auto* botoes = new QHBoxLayout;
    botoes->addStretch();
    botoes->addWidget(ButtonEncerrar);
    botoes->addWidget(Button1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(LabelOperacoesPendentes);
    layout->addWidget(LabelEmissaoProtocolo);
    layout->addWidget(LabelProcessoAberto);
    layout->addWidget(GroupBox1);
    layout->addWidget(Label6);
    layout->addLayout(botoes);
    // The first sizing happens before any counts arrive, with every label still in the layout.
    AjustaTamanho();
}

// 388 x 223 unless the texts shown need more: a line is never cut, descenders included.
void TfrmMensagemSaida::AjustaTamanho() {
    // The layout's minimum width is that of its widest part that cannot wrap. The height is then
    // asked for that final width, so wrapped labels get room for every line.
    const int largura = std::max(388, layout()->minimumSize().width());
    setFixedSize(largura, std::max(223, layout()->totalHeightForWidth(largura)));
}

void TfrmMensagemSaida::PedePendencias() {
    emit PendenciasPedidas();
}

void TfrmMensagemSaida::MostraPendencias(const rPendenciasSaida& pendencias) {
    // The envio headline appears when either data or images are waiting; the protocol headline
    // appears only when protocols are waiting.
    LabelOperacoesPendentes->setVisible(pendencias.Imagens > 0 || pendencias.Dados > 0);
    LabelEmissaoProtocolo->setVisible(pendencias.Protocolo > 0);
    MostraContagem(LabelEnvioDados, pendencias.Dados);
    MostraContagem(LabelEnvioImagens, pendencias.Imagens);
    MostraContagem(LabelProtocolo, pendencias.Protocolo);
    // The import count is shown without the red and navy colouring that the other counts get.
    LabelImportacao->setText(QString::number(pendencias.Importacao));
    const bool aberto = pendencias.Aberto.TemConteudo();
    LabelProcessoAberto->setVisible(aberto);
    LabelProcessoAberto->setText(aberto ? QString::fromStdString(TextoProcessoAberto(pendencias.Aberto)) : QString());
    Label5->setVisible(aberto);
    LabelEmAndamento->setVisible(aberto);
    // The in-progress row is hidden when no process is open. When one is open it reads 1, and so
    // shows red.
    MostraContagem(LabelEmAndamento, aberto ? 1 : 0);
    // Resized again after the visibility changes, since hidden labels take no room in the layout
    // and the paragraph's length varies.
    AjustaTamanho();
}

void TfrmMensagemSaida::showEvent(QShowEvent* e) {
    // The default and the focus are set after the base class has shown the dialog, so the focus
    // lands on a visible button.
    QDialog::showEvent(e);
    // Over an open process a stray Enter keeps the program open.
    QPushButton* padrao = LabelProcessoAberto->isHidden() ? ButtonEncerrar : Button1;
    padrao->setDefault(true);
    padrao->setFocus(Qt::OtherFocusReason);
}

void TfrmMensagemSaida::ButtonEncerrarClick() {
    accept();
}

void TfrmMensagemSaida::Button1Click() {
    reject();
}
