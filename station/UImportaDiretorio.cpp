/*
 * Imports the image files of the capture folder into the open process. ImportaImagensDiretorio may
 * first show the Tfrmmensagem prompt, then lists the ready files, hands them to LeImagensDiretorio
 * and deletes only the names it returns. LeImagensDiretorio writes every page of each file through
 * GravaPaginas with one shared viewer. It returns the files fully written plus the invalid ones
 * the operator agreed to drop, so a file that failed stays in the folder. Invalid files are put to
 * a ServicosPergunta, which defaults to the station's yes/no box.
 */
#include "station/UImportaDiretorio.h"

#include "capture/USessaoCaptura.h"
#include "foundation/UArquivos.h"
#include "foundation/UEstacao.h"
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

#include <exception>

// No parent: the capture window disables itself while it captures, which would disable the prompt too.
Tfrmmensagem::Tfrmmensagem(QWidget* parent) : QDialog(parent) {
    // No close button; with reject() emptied in the header, Ok is the only way out.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // Application-modal, so it blocks every window even without a parent.
    setWindowModality(Qt::ApplicationModal);
    LabelMensagem = Nomeia(new QLabel(QStringLiteral("Inserir documentos no Scanner"), this), "LabelMensagem");
    LabelMensagem->setTextFormat(Qt::PlainText);
    LabelMensagem->setWordWrap(true);
    nomejob = Nomeia(new QLabel(QStringLiteral("Job: "), this), "nomejob");
    nomejob->setTextFormat(Qt::PlainText);
    PanelButton = Nomeia(new QWidget(this), "PanelButton");
    BitBtn1 = Nomeia(new QPushButton(QStringLiteral("Ok"), PanelButton), "BitBtn1");
    BitBtn1->setDefault(true);
    auto* botoes = new QHBoxLayout(PanelButton);
    botoes->addStretch();
    botoes->addWidget(BitBtn1);
    botoes->addStretch();
    // The button panel stays hidden until MostraAviso shows it.
    PanelButton->hide();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(LabelMensagem);
    layout->addWidget(nomejob);
    layout->addWidget(PanelButton);
    // The dialog takes its content's size, so each new text sets the size that adjustSize applies.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { accept(); });
}

int Tfrmmensagem::MostraAviso(const std::string& mensagem) {
    // The job line is emptied so only the message shows.
    nomejob->clear();
    LabelMensagem->setText(Q(mensagem));
    PanelButton->show();
    adjustSize();
    // Centred on its screen after resizing; without a screen it stays where Qt placed it.
    if (const QScreen* tela = screen())
        move(tela->availableGeometry().center() - rect().center());
    return exec();
}

std::string PerguntaImagemInvalida(const std::string& nome) {
    return "Arquivo de imagem Inválido!?!\r" + nome +
           "\rO arquivo não entra no processo. Apagar o arquivo do diretório de captura?";
}

namespace {

// The station's box.
class PerguntaDaEstacao : public ServicosPergunta {
  public:
    explicit PerguntaDaEstacao(const TEstacao& estacao) : estacao_(estacao) {}
    bool Pergunta(const std::string& texto) override { return PerguntaSimNao(estacao_, texto); }

  private:
    const TEstacao& estacao_;
};

} // namespace

void ImportaImagensDiretorio(TEstacao& estacao, TDefinicoesCaptura& definicoes, TProcessoCaptura& processo, QWidget*,
                             bool mostraDialogo, ServicosPergunta* pergunta) {
    // A temporary dialog: exec blocks until Ok, and its result is not used.
    if (mostraDialogo)
        Tfrmmensagem().MostraAviso(estacao.Config.MSGCapturaDir);
    // The hourglass stays up through listing, reading and deleting, until the function returns.
    CursorEspera cursor;
    // 15000 is the size in bytes a file must exceed to be listed.
    const std::vector<std::string> lista = ListaArquivosProntos(estacao.DirCaptura, estacao.Config.Extension, 15000);
    PerguntaDaEstacao simNao(estacao);
    // The deletion covers only the names LeImagensDiretorio returned; the others stay for a later
    // import.
    ApagaArquivos(estacao.PerguntaApagar,
                  LeImagensDiretorio(estacao, definicoes, processo, lista, pergunta ? pergunta : &simNao),
                  estacao.DirCaptura);
}

std::vector<std::string> LeImagensDiretorio(TEstacao& estacao, TDefinicoesCaptura& definicoes,
                                            TProcessoCaptura& processo, const std::vector<std::string>& arquivos,
                                            ServicosPergunta* pergunta) {
    // One viewer is reused for every page; each Carrega replaces its image.
    TVisualizadorImagem viewer;
    std::vector<std::string> feitos;
    std::string passo;
    try {
        for (size_t i = 0; i < arquivos.size(); ++i) {
            const std::string& nome = arquivos[i];
            // passo records the step reached, so a trace after an exception says where it stopped.
            // The index counts from 0.
            passo = "Lendo Imagem [" + std::to_string(i) + "]" + nome;
            const std::string caminho = estacao.DirCaptura + nome;
            int paginas = 0;
            // A file is invalid when it does not decode whole, its pages cannot be counted, or it
            // has none.
            if (const rResultado inteira = VerificaImagem(caminho);
                !inteira.Ok() || !ContaPaginas(caminho, paginas).Ok() || paginas < 1) {
                Trace("Imagem inválida no diretório de captura: " + inteira.Mensagem, true);
                // Without pergunta, or with a No answer, the file is neither read nor returned, so
                // it stays in the folder.
                if (pergunta && pergunta->Pergunta(PerguntaImagemInvalida(nome)))
                    feitos.push_back(nome);
                continue;
            }
            // Pages count from 1: a 3-page file loads pages 1, 2 and 3 as three consecutive pages.
            for (int pagina = 1; pagina <= paginas; ++pagina) {
                viewer.Carrega(caminho, 24, pagina);
                passo = "Salvando Imagem";
                // The file stays in the folder for another try: its pages are not all in the process.
                if (!viewer.TemImagem() || GravaPaginas(estacao, definicoes, processo, &viewer, false) == 0) {
                    Trace("Falha ao gravar imagens (" + passo + ") Erro:" + nome, true);
                    return feitos;
                }
                // Set after each written page, so it holds even when a later page of the same file
                // fails.
                processo.ImagensDigitalizadas = true;
            }
            // A name is returned only after all its pages were written.
            feitos.push_back(nome);
        }
    } catch (const std::exception& e) {
        // An exception ends the loop; the files finished before it are still returned and deleted
        // by the caller.
        Trace("Falha ao gravar imagens (" + passo + ") Erro:" + e.what(), true);
    }
    return feitos;
}
