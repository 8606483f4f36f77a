/*
 * The Send To window's list dialog: it holds references to that window's own files and queue,
 * shows them as two lists and can open an own file or remove one. A removal edits the caller's
 * vector directly, and each show reloads both lists, so the dialog can be reused across processes.
 */
#include "station/TfrmArquivos.h"

#include "station/UListaArquivos.h"
#include "station/UTextoJanela.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The paths, in the same order as the files, so list row n matches arquivos_[n].
std::vector<std::string> Caminhos(const std::vector<rArquivoEnvio>& arquivos) {
    std::vector<std::string> caminhos;
    for (const rArquivoEnvio& arquivo : arquivos)
        caminhos.push_back(arquivo.Caminho);
    return caminhos;
}

} // namespace

TfrmArquivos::TfrmArquivos(std::vector<rArquivoEnvio>& arquivos, const std::vector<rArquivoEnvio>& fila,
                           ServicosOperador& servicos, QWidget* parent)
    : QDialog(parent), arquivos_(arquivos), fila_(fila), servicos_(servicos) {
    setWindowTitle(QStringLiteral("Arquivos"));
    setModal(true);
    resize(460, 380);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Arquivos para indexação"), this));
    ListBoxArquivosIndexar = Nomeia(new QListWidget(this), "ListBoxArquivosIndexar");
    layout->addWidget(ListBoxArquivosIndexar, 1);
    layout->addWidget(new QLabel(QStringLiteral("Fila de Indexação"), this));
    ListViewArquivosFila = Nomeia(new QListWidget(this), "ListViewArquivosFila");
    layout->addWidget(ListViewArquivosFila, 1);
    auto* botoes = new QHBoxLayout;
    ButtonVisualizar = Nomeia(new QPushButton(QStringLiteral("Visualizar"), this), "ButtonVisualizar");
    ButtonRemover = Nomeia(new QPushButton(QStringLiteral("Remover Arquivo"), this), "ButtonRemover");
    BurronFechar = Nomeia(new QPushButton(QStringLiteral("Fechar"), this), "BurronFechar");
    botoes->addWidget(ButtonVisualizar);
    botoes->addWidget(ButtonRemover);
    botoes->addStretch();
    botoes->addWidget(BurronFechar);
    layout->addLayout(botoes);
    connect(ButtonVisualizar, &QPushButton::clicked, this, &TfrmArquivos::ButtonVisualizarClick);
    connect(ButtonRemover, &QPushButton::clicked, this, &TfrmArquivos::ButtonRemoverClick);
    connect(BurronFechar, &QPushButton::clicked, this, &TfrmArquivos::BurronFecharClick);
}

void TfrmArquivos::showEvent(QShowEvent* e) {
    // The dialog is reused, so the lists are refilled on every show from the current vectors.
    QDialog::showEvent(e);
    FormShow();
}

void TfrmArquivos::FormShow() {
    Recarrega();
    ListViewArquivosFila->clear();
    if (!fila_.empty())
        CarregaListaNomes(ListViewArquivosFila, Caminhos(fila_));
}

void TfrmArquivos::Recarrega() {
    CarregaListaNomes(ListBoxArquivosIndexar, Caminhos(arquivos_));
    // Remover is enabled only when more than one file remains.
    ButtonRemover->setEnabled(arquivos_.size() > 1);
}

void TfrmArquivos::ButtonVisualizarClick() {
    const int linha = ListBoxArquivosIndexar->currentRow();
    // No selection (row -1) or a row past the end does nothing.
    if (linha >= 0 && static_cast<size_t>(linha) < arquivos_.size())
        AbreArquivo(arquivos_[static_cast<size_t>(linha)].Caminho, servicos_);
}

void TfrmArquivos::ButtonRemoverClick() {
    const int linha = ListBoxArquivosIndexar->currentRow();
    // The process keeps at least one file.
    if (linha >= 0 && static_cast<size_t>(linha) < arquivos_.size() && arquivos_.size() > 1) {
        const auto posicao = arquivos_.begin() + linha;
        if (servicos_.Pergunta("Remover o arquivo" + posicao->Caminho + " da Lista de anexos?"))
            arquivos_.erase(posicao);
    }
    // The list is reloaded even when the operator declined.
    Recarrega();
}

void TfrmArquivos::BurronFecharClick() {
    close();
}
