/*
 * Builds the "Arquivos" tab of the capture window and the free helpers it uses to list, icon, open
 * and choose files. The tab keeps no list of files of its own: each action asks the controller for
 * the current attachment session (Sessao), runs a routine on it with the merge box's state passed
 * through ComCaixaUnirPDF, then rebuilds the list from the session. "Remover" and "Visualizar"
 * take the current row as the document's position in the session, so the list must keep the
 * session's order. Attaching, removing and "Refazer" emit ArquivosAlterados.
 */
#include "station/UListaArquivos.h"

#include "capture/UClasses.h"
#include "foundation/UArquivos.h"
#include "foundation/UTrace.h"
#include "station/UNotificadorQt.h"
#include "station/UPainelProcesso.h"
#include "station/UTextoJanela.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMimeDatabase>
#include <QPushButton>
#include <QVBoxLayout>

// The box's checked and enabled states are copied into a plain struct so acao can change them
// without the widget; whatever acao leaves is written back, even when it changed nothing. A null
// box gives acao nullptr and nothing is written.
void ComCaixaUnirPDF(QAbstractButton* caixa, const std::function<void(rCaixaUnirPDF* estado)>& acao) {
    if (!caixa) {
        acao(nullptr);
        return;
    }
    rCaixaUnirPDF estado{caixa->isChecked(), caixa->isEnabled()};
    acao(&estado);
    caixa->setChecked(estado.Marcada);
    caixa->setEnabled(estado.Habilitada);
}

QIcon AdicionaIconeArquivo(const std::string& nome, const std::string& pasta) {
    // A name without '/' is a bare file name and pasta is prepended as is, so pasta must end in a
    // separator: "a.pdf" with pasta "/img/" gives "/img/a.pdf", and an empty pasta leaves "a.pdf".
    const QString caminho = Q(nome.find('/') == std::string::npos ? pasta + nome : nome);
    const QMimeType tipo = QMimeDatabase().mimeTypeForFile(caminho);
    // The desktop's theme first; without one, the file-type icon of the widget style.
    const QIcon generico = QIcon::fromTheme(tipo.genericIconName(), QFileIconProvider().icon(QFileInfo(caminho)));
    // The icon of the exact type wins; the generic one and then the style's icon are only
    // fallbacks.
    return QIcon::fromTheme(tipo.iconName(), generico);
}

void AdicionaItemLista(QListWidget* lista, const std::string& nome, const std::string& pasta) {
    // The item is created with lista as its parent, which inserts it and gives the list its
    // ownership; the caption is the file name only, the full name goes to the tooltip.
    auto* item = new QListWidgetItem(AdicionaIconeArquivo(nome, pasta), Q(NomeArquivoCaminho(nome)), lista);
    item->setToolTip(Q(nome));
}

void CarregaListaArquivos(QListWidget* lista, const rSessaoAnexos& sessao) {
    if (!lista)
        return;
    // Cleared first so a reload does not repeat the rows.
    lista->clear();
    for (const std::string& nome : NomesArquivosAnexados(sessao.Processo))
        AdicionaItemLista(lista, nome, sessao.DirImages);
}

void CarregaListaNomes(QListWidget* lista, const std::vector<std::string>& nomes) {
    lista->clear();
    for (const std::string& nome : nomes)
        AdicionaItemLista(lista, nome, {});
    // On an empty list no row is made current.
    if (lista->count() > 0)
        lista->setCurrentRow(0);
}

void AbreArquivo(const std::string& caminho, ServicosOperador& servicos) {
    // An empty path, such as that of no file, is ignored.
    if (caminho.empty())
        return;
    if (!servicos.AbreDocumento(caminho))
        Trace("Nenhum programa abriu o arquivo " + caminho);
}

std::string EscolheArquivoAnexo(QWidget* janela, std::string& pasta) {
    QFileDialog dialogo(janela, QStringLiteral("Anexar Arquivo"), pasta.empty() ? QDir::homePath() : Q(pasta),
                        QStringLiteral("Todos os arquivos (*)"));
    dialogo.setAcceptMode(QFileDialog::AcceptOpen);
    dialogo.setFileMode(QFileDialog::ExistingFile);
    if (dialogo.exec() != QDialog::Accepted || dialogo.selectedFiles().isEmpty())
        return {};
    const QString arquivo = dialogo.selectedFiles().front();
    // The folder kept for the next dialog is updated only when a file was accepted.
    pasta = QFileInfo(arquivo).absolutePath().toStdString();
    return arquivo.toStdString();
}

TAbaArquivos::TAbaArquivos(TEstacao& estacao, TControladorCaptura& controlador, ServicosOperador& servicos,
                           QWidget* parent)
    : QWidget(parent), estacao_(estacao), controlador_(controlador), servicos_(servicos) {
    auto* arquivos = new QVBoxLayout(this);
    auto* barra = new QHBoxLayout;
    ButtonAnexar = Nomeia(new QPushButton(QStringLiteral("Anexar Arquivo"), this), "ButtonAnexar");
    CheckBoxUnirPDF = Nomeia(new QCheckBox(QStringLiteral("Unir arquivos PDF"), this), "CheckBoxUnirPDF");
    // Disabled until a routine passed through ComCaixaUnirPDF enables it.
    CheckBoxUnirPDF->setEnabled(false);
    barra->addWidget(ButtonAnexar);
    barra->addWidget(CheckBoxUnirPDF);
    barra->addStretch();
    arquivos->addLayout(barra);
    ListBoxArquivos = Nomeia(new QListWidget(this), "ListBoxArquivos");
    arquivos->addWidget(ListBoxArquivos, 1);
    auto* botoes = new QHBoxLayout;
    ButtonRefazerArquivos = Nomeia(new QPushButton(QStringLiteral("Refazer"), this), "ButtonRefazerArquivos");
    ButtonRemoverArquivo = Nomeia(new QPushButton(QStringLiteral("Remover"), this), "ButtonRemoverArquivo");
    ButtonVisualizar = Nomeia(new QPushButton(QStringLiteral("Visualizar"), this), "ButtonVisualizar");
    botoes->addWidget(ButtonRefazerArquivos);
    botoes->addWidget(ButtonRemoverArquivo);
    botoes->addWidget(ButtonVisualizar);
    arquivos->addLayout(botoes);
    // "Remover" and "Visualizar" stay disabled until a row is clicked, since both need a current
    // row.
    HabilitaSelecao(false);
    connect(ButtonAnexar, &QPushButton::clicked, this, &TAbaArquivos::ButtonAnexarClick);
    connect(ButtonVisualizar, &QPushButton::clicked, this, &TAbaArquivos::ButtonVisualizarClick);
    connect(ButtonRemoverArquivo, &QPushButton::clicked, this, &TAbaArquivos::ButtonRemoverArquivoClick);
    connect(ButtonRefazerArquivos, &QPushButton::clicked, this, &TAbaArquivos::ButtonRefazerArquivosClick);
    connect(ListBoxArquivos, &QListWidget::itemClicked, this, [this] { HabilitaSelecao(true); });
    connect(ListBoxArquivos, &QListWidget::itemDoubleClicked, this, &TAbaArquivos::ButtonVisualizarClick);
}

rSessaoAnexos TAbaArquivos::Sessao() const {
    // Asked afresh on every call, so each action works on the process open at that moment.
    return controlador_.Anexos(&servicos_);
}

void TAbaArquivos::Limpa() {
    ListBoxArquivos->clear();
}

bool TAbaArquivos::UnirPDF() const {
    return CheckBoxUnirPDF->isChecked();
}

void TAbaArquivos::DesmarcaUnirPDF() {
    CheckBoxUnirPDF->setChecked(false);
    CheckBoxUnirPDF->setEnabled(false);
}

std::vector<QWidget*> TAbaArquivos::OrdemFoco() const {
    return {ButtonAnexar,          CheckBoxUnirPDF,      ListBoxArquivos,
            ButtonRefazerArquivos, ButtonRemoverArquivo, ButtonVisualizar};
}

void TAbaArquivos::ComUnirPDF(const std::function<void(rCaixaUnirPDF* estado)>& acao) {
    ComCaixaUnirPDF(CheckBoxUnirPDF, acao);
}

void TAbaArquivos::HabilitaSelecao(bool habilitados) {
    ButtonRemoverArquivo->setEnabled(habilitados);
    ButtonVisualizar->setEnabled(habilitados);
}

void TAbaArquivos::Recarrega() {
    CarregaListaArquivos(ListBoxArquivos, Sessao());
    HabilitaSelecao(false);
}

bool TAbaArquivos::Anexa(const std::string& arquivo) {
    bool anexado = false;
    try {
        rSessaoAnexos sessao = Sessao();
        rResultado resultado;
        // The lambda writes AnexaArquivo's result into resultado by reference; the box shows
        // whatever state the routine left.
        ComCaixaUnirPDF(CheckBoxUnirPDF,
                        [&](rCaixaUnirPDF* caixa) { resultado = AnexaArquivo(sessao, caixa, arquivo); });
        anexado = resultado.Ok();
        MostraFalha(estacao_, resultado);
    } catch (const std::exception& e) {
        // After an exception anexado stays false, so the list is not reloaded and no signal is
        // sent.
        Trace("Falha ao anexar " + arquivo + ": " + e.what(), true);
        MostraMensagem(estacao_, std::string("Falha: Não foi possível anexar o arquivo\r") + e.what());
    }
    if (anexado) {
        Recarrega();
        emit ArquivosAlterados();
    }
    return anexado;
}

void TAbaArquivos::ButtonAnexarClick() {
    const std::string arquivo = EscolheArquivoAnexo(window(), pasta_);
    if (!arquivo.empty())
        Anexa(arquivo);
}

void TAbaArquivos::ButtonVisualizarClick() {
    const int posicao = ListBoxArquivos->currentRow();
    // A current row can exist while its item is deselected; then nothing is opened.
    if (posicao < 0 || !ListBoxArquivos->currentItem()->isSelected())
        return;
    AbreArquivo(CaminhoArquivoAnexado(Sessao(), posicao), servicos_);
}

void TAbaArquivos::ButtonRemoverArquivoClick() {
    const int posicao = ListBoxArquivos->currentRow();
    if (posicao >= 0) {
        rSessaoAnexos sessao = Sessao();
        rResultado removido;
        ComCaixaUnirPDF(CheckBoxUnirPDF,
                        [&](rCaixaUnirPDF* caixa) { removido = RemoveArquivo(sessao, posicao, caixa); });
        MostraFalha(estacao_, removido);
    }
    // The list is reloaded and the signal sent even when no row was current or the removal failed.
    Recarrega();
    emit ArquivosAlterados();
}

void TAbaArquivos::ButtonRefazerArquivosClick() {
    if (!servicos_.Pergunta("Remover todos os documentos?"))
        return;
    rSessaoAnexos sessao = Sessao();
    RemoveTodosArquivos(sessao);
    // With every file removed, the routine sets the merge box for the now empty session.
    ComCaixaUnirPDF(CheckBoxUnirPDF, [&](rCaixaUnirPDF* caixa) { AjustaUnirPDF(sessao, caixa); });
    ListBoxArquivos->clear();
    HabilitaSelecao(false);
    emit ArquivosAlterados();
}
