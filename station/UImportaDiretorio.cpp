#include "station/UImportaDiretorio.h"

#include "capture/USessaoCaptura.h"
#include "foundation/UArquivos.h"
#include "foundation/UConfig.h"
#include "foundation/UNotificador.h"
#include "foundation/UTrace.h"
#include "imaging/UImagem.h"
#include "imaging/UImagemView.h"
#include "station/UCapturaTwain.h"
#include "station/UCursorEspera.h"
#include "station/UTextoJanela.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <chrono>
#include <exception>
#include <filesystem>

namespace {

void MostraPrompt() {
    Tfrmmensagem dialogo;
    dialogo.nomejob->clear();
    dialogo.LabelMensagem->setText(Q(Config.MSGCapturaDir));
    dialogo.PanelButton->show();
    dialogo.adjustSize();
    if (const QScreen* tela = dialogo.screen())
        dialogo.move(tela->availableGeometry().center() - dialogo.rect().center());
    dialogo.exec();
}

} // namespace

// No parent: the capture window disables itself while it captures, which would disable the prompt too.
Tfrmmensagem::Tfrmmensagem(QWidget* parent) : QDialog(parent) {
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowModality(Qt::ApplicationModal);
    LabelMensagem = new QLabel(QStringLiteral("Inserir documentos no Scanner"), this);
    LabelMensagem->setTextFormat(Qt::PlainText);
    LabelMensagem->setWordWrap(true);
    nomejob = new QLabel(QStringLiteral("Job: "), this);
    nomejob->setTextFormat(Qt::PlainText);
    PanelButton = new QWidget(this);
    BitBtn1 = new QPushButton(QStringLiteral("Ok"), PanelButton);
    BitBtn1->setDefault(true);
    auto* botoes = new QHBoxLayout(PanelButton);
    botoes->addStretch();
    botoes->addWidget(BitBtn1);
    botoes->addStretch();
    PanelButton->hide();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(LabelMensagem);
    layout->addWidget(nomejob);
    layout->addWidget(PanelButton);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { accept(); });
}

void ImportaImagensDiretorio(TSessaoCaptura& sessao, QWidget* janela, bool mostraDialogo) {
    if (mostraDialogo)
        MostraPrompt();
    CursorEspera cursor;
    std::vector<std::string> lista = ListaArquivosProntos(DirCaptura, Config.Extension, 15000);
    lista.resize(LeImagensDiretorio(sessao, lista, janela));
    ApagaArquivos(lista, DirCaptura);
}

size_t LeImagensDiretorio(TSessaoCaptura& sessao, const std::vector<std::string>& arquivos, QWidget*) {
    TVisualizadorImagem viewer;
    std::string passo;
    size_t lidos = 0;
    try {
        for (; lidos < arquivos.size(); ++lidos) {
            const std::string& nome = arquivos[lidos];
            passo = "Lendo Imagem [" + std::to_string(lidos) + "]" + nome;
            const std::string caminho = DirCaptura + nome;
            int paginas = 0;
            if (!ContaPaginas(caminho, paginas).Ok() || paginas < 1) {
                MostraMensagem("Arquivo de imagem Inválido!?!");
                continue;
            }
            for (int pagina = 1; pagina <= paginas; ++pagina) {
                passo = "Lendo Imagem [" + std::to_string(lidos) + "]" + nome;
                viewer.Carrega(caminho, 24, pagina);
                if (!viewer.TemImagem()) {
                    MostraMensagem("Arquivo de imagem Inválido!?!");
                    break;
                }
                passo = "Salvando Imagem";
                // The file stays in the folder for another try: its pages are not all in the process.
                if (GravaPaginas(sessao, &viewer, false) == 0) {
                    Trace("Falha ao gravar imagens (" + passo + ") Erro:" + nome, true);
                    return lidos;
                }
                sessao.ImagensDigitalizadas = true;
            }
        }
    } catch (const std::exception& e) {
        Trace("Falha ao gravar imagens (" + passo + ") Erro:" + e.what(), true);
    }
    return lidos;
}
