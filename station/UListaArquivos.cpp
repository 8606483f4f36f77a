#include "station/UListaArquivos.h"

#include "capture/UClasses.h"
#include "foundation/UArquivos.h"
#include "foundation/UTrace.h"
#include "station/UNotificadorQt.h"
#include "station/UTextoJanela.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QListWidget>
#include <QMimeDatabase>
#include <QPushButton>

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
    const QString caminho = Q(nome.find('/') == std::string::npos ? pasta + nome : nome);
    const QMimeType tipo = QMimeDatabase().mimeTypeForFile(caminho);
    // The desktop's theme first; without one, the file-type icon of the widget style.
    const QIcon generico = QIcon::fromTheme(tipo.genericIconName(), QFileIconProvider().icon(QFileInfo(caminho)));
    return QIcon::fromTheme(tipo.iconName(), generico);
}

void AdicionaItemLista(QListWidget* lista, const std::string& nome, const std::string& pasta) {
    auto* item = new QListWidgetItem(AdicionaIconeArquivo(nome, pasta), Q(NomeArquivoCaminho(nome)), lista);
    item->setToolTip(Q(nome));
}

void CarregaListaArquivos(QListWidget* lista, const rSessaoAnexos& sessao) {
    if (!lista)
        return;
    lista->clear();
    for (const std::string& nome : NomesArquivosAnexados(sessao.Processo))
        AdicionaItemLista(lista, nome, sessao.DirImages);
}

void CarregaListaNomes(QListWidget* lista, const std::vector<std::string>& nomes) {
    lista->clear();
    for (const std::string& nome : nomes)
        AdicionaItemLista(lista, nome, {});
    if (lista->count() > 0)
        lista->setCurrentRow(0);
}

void AbreArquivo(const std::string& caminho, const std::function<bool(const std::string&)>& abre) {
    if (caminho.empty() || !abre)
        return;
    if (!abre(caminho))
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
    pasta = QFileInfo(arquivo).absolutePath().toStdString();
    return arquivo.toStdString();
}

TAbaArquivos::TAbaArquivos(TEstacao& estacao, TSessaoCaptura& sessao, const rControlesArquivos& controles,
                           std::function<std::string()> escolheArquivo,
                           std::function<bool(const std::string&)> pergunta,
                           std::function<bool(const std::string&)> abre, QObject* parent)
    : QObject(parent), estacao_(estacao), sessao_(sessao), c_(controles), escolheArquivo_(std::move(escolheArquivo)),
      pergunta_(std::move(pergunta)), abre_(std::move(abre)) {
    c_.ButtonAnexar->setEnabled(true);
    c_.ButtonRefazerArquivos->setEnabled(true);
    HabilitaSelecao(false);
    connect(c_.ButtonAnexar, &QPushButton::clicked, this, &TAbaArquivos::ButtonAnexarClick);
    connect(c_.ButtonVisualizar, &QPushButton::clicked, this, &TAbaArquivos::ButtonVisualizarClick);
    connect(c_.ButtonRemoverArquivo, &QPushButton::clicked, this, &TAbaArquivos::ButtonRemoverArquivoClick);
    connect(c_.ButtonRefazerArquivos, &QPushButton::clicked, this, &TAbaArquivos::ButtonRefazerArquivosClick);
    connect(c_.ListBoxArquivos, &QListWidget::itemClicked, this, [this] { HabilitaSelecao(true); });
    connect(c_.ListBoxArquivos, &QListWidget::itemDoubleClicked, this, &TAbaArquivos::ButtonVisualizarClick);
}

void TAbaArquivos::HabilitaSelecao(bool habilitados) {
    c_.ButtonRemoverArquivo->setEnabled(habilitados);
    c_.ButtonVisualizar->setEnabled(habilitados);
}

void TAbaArquivos::Recarrega() {
    CarregaListaArquivos(c_.ListBoxArquivos, Sessao());
    HabilitaSelecao(false);
}

bool TAbaArquivos::Anexa(const std::string& arquivo) {
    bool anexado = false;
    try {
        rSessaoAnexos sessao = Sessao();
        rResultado resultado;
        ComCaixaUnirPDF(c_.CheckBoxUnirPDF,
                        [&](rCaixaUnirPDF* caixa) { resultado = AnexaArquivo(sessao, caixa, arquivo); });
        anexado = resultado.Ok();
        MostraFalha(estacao_, resultado);
    } catch (const std::exception& e) {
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
    if (!escolheArquivo_)
        return;
    const std::string arquivo = escolheArquivo_();
    if (!arquivo.empty())
        Anexa(arquivo);
}

void TAbaArquivos::ButtonVisualizarClick() {
    const int posicao = c_.ListBoxArquivos->currentRow();
    if (posicao < 0 || !c_.ListBoxArquivos->currentItem()->isSelected())
        return;
    AbreArquivo(CaminhoArquivoAnexado(Sessao(), posicao), abre_);
}

void TAbaArquivos::ButtonRemoverArquivoClick() {
    const int posicao = c_.ListBoxArquivos->currentRow();
    if (posicao >= 0) {
        rSessaoAnexos sessao = Sessao();
        rResultado removido;
        ComCaixaUnirPDF(c_.CheckBoxUnirPDF,
                        [&](rCaixaUnirPDF* caixa) { removido = RemoveArquivo(sessao, posicao, caixa); });
        MostraFalha(estacao_, removido);
    }
    Recarrega();
    emit ArquivosAlterados();
}

void TAbaArquivos::ButtonRefazerArquivosClick() {
    if (!pergunta_ || !pergunta_("Remover todos os documentos?"))
        return;
    rSessaoAnexos sessao = Sessao();
    RemoveTodosArquivos(sessao);
    ComCaixaUnirPDF(c_.CheckBoxUnirPDF, [&](rCaixaUnirPDF* caixa) { AjustaUnirPDF(sessao, caixa); });
    c_.ListBoxArquivos->clear();
    HabilitaSelecao(false);
    emit ArquivosAlterados();
}
