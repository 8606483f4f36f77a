/*
 * Wraps a signal-driven TScanner in blocking calls and runs scanner acquisitions for the capture
 * station. Each blocking helper starts one scanner request and spins a local QEventLoop until the
 * matching signal answers. ConectaScanner opens the device, reads its capabilities, enables the
 * option boxes to match, then closes it. CapturaTwain repeats configure-and-acquire under a small
 * progress window, handing each page to a handler; by default the handler writes the page into the
 * session's current document through GravaImagemComoPagina. TfrmCapturaTwain drives the same loop
 * but writes each page to its own production file, and TFrmComunicaScanner lets the operator retry
 * after a device failure or pick another scanner.
 */
#include "station/UCapturaTwain.h"

#include "capture/UClasses.h"
#include "capture/UTipos.h"
#include "foundation/UArquivos.h"
#include "foundation/UDbEngine.h"
#include "foundation/UEstacao.h"
#include "foundation/UProfile.h"
#include "foundation/UTrace.h"
#include "foundation/UUtils.h"
#include "imaging/UScannerRemoto.h"
#include "station/UNotificadorQt.h"
#include "station/UPaginas.h"
#include "station/UTextoJanela.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <utility>

namespace {

// Uses lstat, so a symbolic link counts as existing even when its target is gone, and any stat
// failure (a missing path or a denied lookup) reads as absent.
bool Existe(const std::string& caminho) {
    struct stat info;
    return lstat(caminho.c_str(), &info) == 0;
}

// Accepts null so callers can pass controls a window lacks; TfrmCapturaTwain passes nullptr for
// the colour box and the page-size caption.
void Habilita(QWidget* w, bool habilitado) {
    if (w)
        w->setEnabled(habilitado);
}

void Marca(QCheckBox* c, bool marcado) {
    if (c)
        c->setChecked(marcado);
}

// Dialogs shown while a capture runs have no parent: the capture window disables itself meanwhile, and a
// disabled parent would disable them too. They are placed over the window instead.
void CentraSobre(QWidget* dialogo, QWidget* janela) {
    // Sizing first makes rect() the final size; otherwise the dialog would be centred by its size
    // before layout.
    dialogo->adjustSize();
    // Without a window, the dialog's screen is used instead; with neither, the rectangle is
    // invalid and the dialog keeps its position.
    const QRect area = janela ? janela->window()->frameGeometry()
                              : (dialogo->screen() ? dialogo->screen()->availableGeometry() : QRect());
    if (area.isValid())
        dialogo->move(area.center() - dialogo->rect().center());
}

// The connection is made before Abre, so an answer emitted inside Abre itself is caught. The while
// test then skips exec, because a quit issued before exec has no effect. The lambda's context is
// laco, so the connection dies with it on return and a later Aberto touches no dead local.
rResultado AbreScanner(TScanner& scanner) {
    std::optional<rResultado> resposta;
    QEventLoop laco;
    QObject::connect(&scanner, &TScanner::Aberto, &laco, [&](rResultado r) {
        resposta = r;
        laco.quit();
    });
    scanner.Abre();
    while (!resposta)
        laco.exec();
    return *resposta;
}

// Follows the same pattern as AbreScanner, carrying the capability set along with the result.
std::pair<rResultado, rCapacidadesScanner> ConsultaCapacidades(TScanner& scanner) {
    std::optional<std::pair<rResultado, rCapacidadesScanner>> resposta;
    QEventLoop laco;
    QObject::connect(&scanner, &TScanner::CapacidadesConsultadas, &laco, [&](rResultado r, rCapacidadesScanner c) {
        resposta = {r, c};
        laco.quit();
    });
    scanner.ConsultaCapacidades();
    while (!resposta)
        laco.exec();
    return *resposta;
}

// Uses a separate flag because the answer is a plain pair with no empty state to test.
std::pair<std::vector<rDispositivoScanner>, rResultado> ListaScanners(TScanner& scanner) {
    std::pair<std::vector<rDispositivoScanner>, rResultado> resposta;
    bool respondeu = false;
    QEventLoop laco;
    QObject::connect(&scanner, &TScanner::DispositivosListados, &laco,
                     [&](std::vector<rDispositivoScanner> d, rResultado r) {
                         resposta = {std::move(d), r};
                         respondeu = true;
                         laco.quit();
                     });
    scanner.ListaDispositivos();
    while (!respondeu)
        laco.exec();
    return resposta;
}

// The small window of a running acquisition. Only a click on "Cancelar", its own key (Alt+C) or closing the
// window stops the feeder: Space, Enter or Escape typed while the pages come in do nothing. It goes away only
// when the scanner reports the end.
class TProgressoScanner : public QDialog {
  public:
    // The dialog starts showing zero captured pages and a 0–100 bar that Progresso fills per page.
    TProgressoScanner(TScanner& scanner, QWidget* janela) : scanner_(scanner) {
        setWindowTitle(QStringLiteral("Captura de Imagem"));
        // Application-modal, so the other windows take no input while pages come in.
        setWindowModality(Qt::ApplicationModal);
        rotulo_ = new QLabel(QStringLiteral("Digitalizando..."), this);
        barra_ = new QProgressBar(this);
        barra_->setRange(0, 100);
        capturadas_ = new QLabel(this);
        PaginasCapturadas(0);
        botao_ = new QPushButton(QStringLiteral("&Cancelar"), this);
        // Never the default button, never the focus: a key meant for another window cannot press it.
        botao_->setAutoDefault(false);
        botao_->setDefault(false);
        botao_->setFocusPolicy(Qt::NoFocus);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(rotulo_);
        layout->addWidget(barra_);
        layout->addWidget(capturadas_);
        layout->addWidget(botao_, 0, Qt::AlignRight);
        connect(botao_, &QPushButton::clicked, this, [this] { Cancela(); });
        // Wide enough for the whole title beside the window manager's icon and buttons.
        setMinimumWidth(std::max(320, fontMetrics().horizontalAdvance(windowTitle()) + 160));
        CentraSobre(this, janela);
    }

    // Updates after a cancel are dropped so "Cancelando..." stays visible until the scanner
    // reports the end.
    void Progresso(int pagina, int percentual) {
        if (cancelou_)
            return;
        rotulo_->setText(QStringLiteral("Digitalizando página %1").arg(pagina));
        barra_->setValue(percentual);
    }

    void PaginasCapturadas(int paginas) { capturadas_->setText(QStringLiteral("Páginas capturadas: %1").arg(paginas)); }

    // The operator stopped the scan.
    bool Cancelou() const { return cancelou_; }

    // Escape.
    void reject() override {}

  protected:
    // A close request turns into a cancel; the window stays until Adquire returns and destroys it.
    void closeEvent(QCloseEvent* e) override {
        e->ignore();
        Cancela();
    }

  private:
    // The flag is what Adquire reads into CanceladaPeloOperador. Disabling the button stops a
    // second click from sending the request again.
    void Cancela() {
        scanner_.Cancela();
        cancelou_ = true;
        rotulo_->setText(QStringLiteral("Cancelando..."));
        botao_->setEnabled(false);
    }

    TScanner& scanner_;
    QLabel* rotulo_;
    QProgressBar* barra_;
    QLabel* capturadas_;
    QPushButton* botao_;
    bool cancelou_ = false;
};

// Shared by every pass of CapturaTwain's retry loop. Guardadas counts the pages the handler
// accepted, and Erros holds each distinct handler message in the order it first appeared.
struct rResumoCaptura {
    int Guardadas = 0;
    std::vector<std::string> Erros;
    bool CanceladaPeloOperador = false;
};

// Runs one acquisition and returns the scanner's final result. Connections use the local contexto,
// so they end with this call. For example, if pages 1 and 2 are accepted and pages 3 and 4 both
// fail with the same message, Guardadas rises by 2, Erros gains that message once and Cancela is
// sent once.
rResultado Adquire(TScanner& scanner, QWidget* janela, const TrataPaginaScanner& trata, rResumoCaptura& resumo) {
    TProgressoScanner progresso(scanner, janela);
    std::optional<rResultado> fim;
    QEventLoop laco;
    QObject contexto;
    QObject::connect(&scanner, &TScanner::Progresso, &contexto,
                     [&progresso](int pagina, int percentual) { progresso.Progresso(pagina, percentual); });
    QObject::connect(&scanner, &TScanner::PaginaRecebida, &contexto, [&](QImage pagina, int numero) {
        const std::string erro = trata(pagina, numero);
        if (erro.empty()) {
            progresso.PaginasCapturadas(++resumo.Guardadas);
            return;
        }
        // The sheets not yet drawn in stay in the feeder for another try.
        if (resumo.Erros.empty())
            scanner.Cancela();
        // A repeated message is kept once, so the operator sees each kind of failure a single
        // time.
        if (std::find(resumo.Erros.begin(), resumo.Erros.end(), erro) == resumo.Erros.end())
            resumo.Erros.push_back(erro);
    });
    QObject::connect(&scanner, &TScanner::AquisicaoTerminada, &contexto, [&](rResultado r, int) {
        fim = r;
        laco.quit();
    });
    progresso.show();
    scanner.Adquire();
    while (!fim)
        laco.exec();
    // The OR keeps an operator cancel from an earlier pass of the retry loop.
    resumo.CanceladaPeloOperador = resumo.CanceladaPeloOperador || progresso.Cancelou();
    return *fim;
}

// These are the statuses for which CapturaTwain offers to retry through TFrmComunicaScanner.
bool DispositivoInacessivel(EStatusScanner status) {
    return status == EStatusScanner::FalhaConexao || status == EStatusScanner::SemDispositivo ||
           status == EStatusScanner::NaoAberto;
}

// "Ok" (1) to try again.
bool PerguntaComunicaScanner(const TEstacao& estacao, TScanner& scanner, QWidget* janela, const std::string& texto) {
    // The dialog has no parent, for the reason given at CentraSobre.
    TFrmComunicaScanner dialogo(estacao, scanner, texto);
    CentraSobre(&dialogo, janela);
    // ButtonOk ends with 1. Cancelar (2), Escape or closing the window mean give up.
    return dialogo.exec() == 1;
}

// One above the largest DocId, not the count. For DocIds 1, 2 and 5 the result is 6; with no
// documents it is 1.
int ProximoDocId(const TProcessoCaptura& processo) {
    int maior = 0;
    for (const rDocs& d : processo.ProcessoAtual.Documentos)
        maior = std::max(maior, d.DocId);
    return maior + 1;
}

// One image as the next page of the current document; false (and no record) when it was not written.
// Database errors of the new document's lookup reach the caller.
bool GravaImagemComoPagina(TEstacao& estacao, TDefinicoesCaptura& definicoes, TProcessoCaptura& processo,
                           TVisualizadorImagem* viewer, const QImage& imagem, bool foto) {
    aDocs& docs = processo.ProcessoAtual.Documentos;
    int indice = DocumentoAtual(processo);
    bool criado = false;
    // With no current document, a new one of the session's class is appended and becomes the
    // target.
    if (indice < 0) {
        rDocs novo;
        PegaDocumentoClasse(processo, estacao.DB, novo);
        // Unique even after a document in the middle was removed.
        novo.DocId = ProximoDocId(processo);
        novo.IsFile = false;
        docs.push_back(novo);
        processo.ProcessoAtual.NumDocumentos = static_cast<int>(docs.size());
        indice = static_cast<int>(docs.size()) - 1;
        criado = true;
    }
    rDocs& doc = docs[static_cast<size_t>(indice)];
    // k is the current page count, so the new page is numbered k + 1 and its file name uses that
    // number.
    const int k = static_cast<int>(doc.Paginas.size());
    std::string nome = NomeArquivoPagina(processo.ProcessoAtual.CaptureProcId, doc.DocId, doc.DocType, k + 1,
                                         definicoes.ExtensaoImagem);
    bool novoArquivo = true;
    // The photo never joins the pages' file, nor does a page join the photo's.
    if (!foto && estacao.Config.OutPutFileMultiPage == 1 && definicoes.FormatoImagem == 3) {
        auto primeira =
            std::find_if(doc.Paginas.begin(), doc.Paginas.end(), [](const rPagina& p) { return p.IsFoto == 0; });
        if (primeira != doc.Paginas.end()) {
            nome = primeira->ImageFileName;
            novoArquivo = false;
        }
    }
    // SalvaImagem writes from the viewer, so the image is loaded into it before saving.
    viewer->Imagem().DefineImagem(imagem);
    viewer->Atualiza();
    const bool gravou = SalvaImagem(estacao, definicoes, viewer, nome,
                                    foto ? definicoes.FatorCompressaoFoto : definicoes.FatorCompressaoPagina,
                                    processo.UsaDiretorioCaptura, true, novoArquivo, foto)
                            .Ok();
    if (!gravou) {
        // A document created only for this page is removed again, so a failed write leaves no
        // empty document and NumDocumentos stays equal to the list size.
        if (criado) {
            docs.pop_back();
            processo.ProcessoAtual.NumDocumentos = static_cast<int>(docs.size());
        }
        return false;
    }
    // The page is recorded only after a successful write, so Paginas lists only files that were
    // written.
    doc.Paginas.push_back({k + 1, nome, foto ? 1 : 0, true});
    if (foto) {
        processo.ProcessoAtual.Foto.Capturada = true;
        processo.ProcessoAtual.Foto.Arquivo = nome;
    }
    return true;
}

} // namespace

// A TempoSemResposta of zero or less falls back to rFonteCaptura's default timeout. The device
// saved in the station's INI file, when present, is preselected.
std::unique_ptr<TScanner> CriaScanner(const TEstacao& estacao) {
    rOpcoesScannerRemoto opcoes;
    const rFonteCaptura& config = estacao.Config;
    const int segundos = config.TempoSemResposta > 0 ? config.TempoSemResposta : rFonteCaptura{}.TempoSemResposta;
    opcoes.SemResposta = std::chrono::seconds(segundos);
    auto scanner = std::make_unique<TScanner>(CriaDriverRemoto(opcoes));
    const std::string nome = ProfileFile::Load(estacao.IniFileName).ReadString(SecaoScanner, ChaveScanner, "");
    if (!nome.empty())
        scanner->SelecionaDispositivo(nome);
    return scanner;
}

// Returns false with a message when listing fails or finds no device, and false when the operator
// cancels. The list opens on the currently selected device, or on the first one when that device
// is absent.
bool EscolheScanner(const TEstacao& estacao, QWidget* pai, TScanner& scanner) {
    const auto [dispositivos, resultado] = ListaScanners(scanner);
    if (!resultado.Ok() || dispositivos.empty()) {
        MostraMensagem(estacao,
                       resultado.Ok() ? MensagemStatusScanner(EStatusScanner::SemDispositivo) : resultado.Mensagem);
        return false;
    }
    QStringList itens;
    int atual = 0;
    for (size_t i = 0; i < dispositivos.size(); ++i) {
        const rDispositivoScanner& d = dispositivos[i];
        itens << Q(d.Fabricante + " " + d.Modelo + " (" + d.Nome + ")");
        if (d.Nome == scanner.DispositivoSelecionado())
            atual = static_cast<int>(i);
    }
    bool escolheu = false;
    const QString escolha = QInputDialog::getItem(pai, QStringLiteral("Selecionar Scanner"), QStringLiteral("Scanner:"),
                                                  itens, atual, false, &escolheu);
    // The chosen text is mapped back to its device through its position in itens, which matches
    // dispositivos one to one.
    const auto posicao = itens.indexOf(escolha);
    if (!escolheu || posicao < 0)
        return false;
    return GuardaScannerSelecionado(estacao, scanner, dispositivos[static_cast<size_t>(posicao)].Nome);
}

// The device is selected even when saving to the INI file fails; the failure is only traced and
// reported as false.
bool GuardaScannerSelecionado(const TEstacao& estacao, TScanner& scanner, const std::string& nome) {
    scanner.SelecionaDispositivo(nome);
    const rResultado gravado = WriteProfileString(estacao.IniFileName, SecaoScanner, ChaveScanner, nome);
    if (gravado.Ok())
        return true;
    Trace("Falha ao gravar o scanner selecionado " + nome + ": " + gravado.Mensagem, true);
    return false;
}

// For a source that is not TWAIN, every given option control is disabled and the scanner is not
// touched. Otherwise the feeder and duplex boxes stay disabled until the device's capabilities are
// known.
void ConectaScanner(const TEstacao& estacao, const TDefinicoesCaptura& definicoes, TScanner& scanner,
                    QCheckBox* CheckBoxDuplex, QCheckBox* CheckBoxMultiAquire, QCheckBox* CheckBoxColorido,
                    QLabel* LabelPageSize, QComboBox* ComboBoxPageSize) {
    const rFonteCaptura& config = estacao.Config;
    if (config.TipoFonte != "TWAIN") {
        for (QWidget* w : std::initializer_list<QWidget*>{CheckBoxDuplex, CheckBoxMultiAquire, LabelPageSize,
                                                          ComboBoxPageSize, CheckBoxColorido})
            Habilita(w, false);
        return;
    }
    Habilita(CheckBoxMultiAquire, false);
    Marca(CheckBoxMultiAquire, false);
    // EnabledColor 0 turns colour off and locks it. EnabledColor 1 lets it follow BitsPerPixel
    // once the device answers; other values leave the box alone.
    if (CheckBoxColorido && config.EnabledColor == 0) {
        Habilita(CheckBoxColorido, false);
        Marca(CheckBoxColorido, false);
    }
    Habilita(CheckBoxDuplex, false);
    const rResultado aberto = AbreScanner(scanner);
    // On either failure the device is closed again, and the boxes stay disabled as set above.
    if (!aberto.Ok()) {
        Trace("Scanner: " + aberto.Mensagem + " " + aberto.Detalhe, true);
        MostraMensagem(estacao, "Não Foi possivel conectar ao scanner");
        scanner.Fecha();
        return;
    }
    const auto [consulta, capacidades] = ConsultaCapacidades(scanner);
    if (!consulta.Ok()) {
        Trace("Scanner: " + consulta.Mensagem + " " + consulta.Detalhe, true);
        MostraMensagem(estacao, MensagemFalhaComunicacao(consulta));
        scanner.Fecha();
        return;
    }
    Habilita(CheckBoxDuplex, capacidades.Duplex);
    Habilita(CheckBoxMultiAquire, capacidades.Alimentador);
    // The multiple-pages box is checked exactly when the device has a feeder.
    Marca(CheckBoxMultiAquire, capacidades.Alimentador);
    Habilita(LabelPageSize, true);
    Habilita(ComboBoxPageSize, true);
    if (CheckBoxColorido && config.EnabledColor == 1) {
        Habilita(CheckBoxColorido, true);
        Marca(CheckBoxColorido, definicoes.BitsPerPixel == 24);
    }
    // Every path that opened the device closes it before returning.
    scanner.Fecha();
}

// "\r" separates the lines of messages passed to MostraMensagem.
std::string MensagemFalhaComunicacao(const rResultado& falha) {
    return "Falha na comunicação com o SCANNER - " + std::to_string(falha.Subcodigo) + "\r" + "Erro: " + falha.Mensagem;
}

// For example, a scanner that stops answering after 3 pages gives the "parou de responder" text
// followed by "...mantidas: 3.".
std::string MensagemDigitalizacaoInterrompida(const rResultado& fim, int paginas) {
    const std::string motivo = StatusScanner(fim) == EStatusScanner::SemResposta
                                   ? "O scanner parou de responder e a digitalização foi interrompida."
                                   : "Digitalização cancelada.";
    return motivo + "\r" + "As páginas recebidas até aqui foram mantidas: " + std::to_string(paginas) + ".";
}

// Position 0 and positions outside the list give no frame, so the device keeps its own page size.
// Position 2 of three papers gives a frame at 0,0 with papeis[2]'s width and height.
std::optional<rQuadroScanner> DefineTamanhoPapel(const std::vector<ATypePaper>& papeis, int indice) {
    if (indice <= 0 || static_cast<size_t>(indice) >= papeis.size())
        return std::nullopt;
    const ATypePaper& papel = papeis[static_cast<size_t>(indice)];
    return rQuadroScanner{0, 0, papel.Width, papel.Height};
}

// The single-shot connection logs only the answer to this Configura call and then disconnects.
rConfiguracaoScan ConfiguraScanner(const TEstacao& estacao, const TDefinicoesCaptura& definicoes, TScanner& scanner,
                                   bool duplex, bool multiplas, int posicaoPapel) {
    rConfiguracaoScan config;
    config.BitsPorPixel = definicoes.BitsPerPixel;
    config.TipoPixel = TipoPixelPorBits(definicoes.BitsPerPixel);
    config.Resolucao = estacao.Config.Resolution;
    config.Duplex = duplex;
    config.Alimentador = multiplas;
    config.Quadro = DefineTamanhoPapel(estacao.PaperSizes, posicaoPapel);
    // A setting the device refuses leaves its own; the acquisition goes on.
    QObject::connect(
        &scanner, &TScanner::Configurado, &scanner,
        [](rResultado r, rConfiguracaoScan) {
            if (!r.Ok())
                Trace("Configuração do scanner: " + r.Mensagem + " " + r.Detalhe, true);
        },
        Qt::SingleShotConnection);
    scanner.Configura(config);
    return config;
}

// Without a viewer, a private one serves as the buffer for saving. Without a handler, each page
// becomes the next page of the current document, and ImagensDigitalizadas is set when any page was
// kept.
bool CapturaTwain(TEstacao& estacao, TDefinicoesCaptura& definicoes, TProcessoCaptura& processo,
                  TVisualizadorImagem* viewer, TScanner& scanner, bool duplex, int posicaoPapel, bool multiplas,
                  QWidget* janela, const TrataPaginaScanner& trataPagina) {
    std::unique_ptr<TVisualizadorImagem> proprio;
    if (!viewer) {
        proprio = std::make_unique<TVisualizadorImagem>();
        viewer = proprio.get();
    }
    viewer->Limpa();
    const bool paginasDoDocumento = !trataPagina;
    const TrataPaginaScanner trata =
        trataPagina ? trataPagina
                    : [&estacao, &definicoes, &processo, viewer](const QImage& pagina, int) -> std::string {
        // An exception from writing is turned into the failure message, so Adquire cancels the
        // feed as it does for any failed page.
        try {
            return GravaImagemComoPagina(estacao, definicoes, processo, viewer, pagina, false)
                       ? std::string()
                       : MensagemFalhaGravacao(estacao);
        } catch (const std::exception& e) {
            Trace(std::string("Falha ao gravar página digitalizada: ") + e.what(), true);
            return MensagemFalhaGravacao(estacao);
        }
    };
    rResumoCaptura resumo;
    bool resultado = true;
    for (;;) {
        ConfiguraScanner(estacao, definicoes, scanner, duplex, multiplas, posicaoPapel);
        const rResultado fim = Adquire(scanner, janela, trata, resumo);
        // An acquisition that ends normally stops the loop; the pages already handled stay.
        if (fim.Ok())
            break;
        const EStatusScanner status = StatusScanner(fim);
        // A cancel that came from a page that could not be written is told by that page's message.
        if (status == EStatusScanner::Cancelado && !resumo.CanceladaPeloOperador)
            break;
        if (status == EStatusScanner::Cancelado || status == EStatusScanner::SemResposta) {
            Trace("Scanner: " + fim.Mensagem + " " + fim.Detalhe, true);
            MostraMensagem(estacao, MensagemDigitalizacaoInterrompida(fim, resumo.Guardadas));
            // An operator cancel still counts as success, since the pages received are kept, while
            // a scanner that stopped answering counts as failure.
            resultado = status == EStatusScanner::Cancelado;
            break;
        }
        if (status == EStatusScanner::SemPapel) {
            MostraMensagem(estacao, "Scanner sem papel");
            break;
        }
        Trace("Scanner: " + fim.Mensagem + " " + fim.Detalhe, true);
        // For an unreachable device, Ok in the dialog closes the scanner and repeats
        // configure-and-acquire. resumo carries on, so the pages of both passes add up.
        if (DispositivoInacessivel(status)) {
            const std::string texto = fim.Detalhe.empty() ? fim.Mensagem : fim.Mensagem + " (" + fim.Detalhe + ")";
            if (!PerguntaComunicaScanner(estacao, scanner, janela, texto)) {
                resultado = false;
                break;
            }
            scanner.Fecha();
            continue;
        }
        MostraMensagem(estacao, "Status do Scanner inválido Erro: " + fim.Mensagem);
        resultado = false;
        break;
    }
    // Handler messages appear only after the scanner is closed and the progress window is gone.
    scanner.Fecha();
    for (const std::string& erro : resumo.Erros)
        MostraMensagem(estacao, erro);
    if (resumo.Guardadas > 0 && paginasDoDocumento)
        processo.ImagensDigitalizadas = true;
    // True only if at least one page was kept. A cancel after 2 pages gives true; a cancel before
    // any page gives false.
    return resultado && resumo.Guardadas > 0;
}

// Writes each image of the viewer's list, or the single image when the list is empty. A failed
// image shows a message and the rest go on, while an exception stops the remaining images. The
// viewer is cleared afterwards unless the images are a photo.
int GravaPaginas(TEstacao& estacao, TDefinicoesCaptura& definicoes, TProcessoCaptura& processo,
                 TVisualizadorImagem* viewer, bool foto) {
    if (!viewer)
        return 0;
    std::vector<QImage> imagens;
    const TImagem& conteudo = viewer->Imagem();
    for (int i = 0; i < conteudo.QuantidadeLista(); ++i)
        imagens.push_back(conteudo.ItemLista(i));
    if (imagens.empty() && conteudo.TemImagem())
        imagens.push_back(conteudo.Imagem());
    int gravadas = 0;
    try {
        for (const QImage& imagem : imagens) {
            if (GravaImagemComoPagina(estacao, definicoes, processo, viewer, imagem, foto))
                ++gravadas;
            else
                MostraMensagem(estacao, MensagemFalhaGravacao(estacao));
        }
    } catch (const std::exception& e) {
        Trace(std::string("Falha ao gravar páginas: ") + e.what(), true);
    }
    if (!foto)
        viewer->Limpa();
    return gravadas;
}

// Starts at contador (negative values become 0) and steps the counter until no file of that name
// exists in DirCaptura. usado returns the number taken; with contador 4 and files for 4 and 5
// present, usado is 6.
rResultado GravaPaginaProducao(const TEstacao& estacao, TDefinicoesCaptura& definicoes, TProcessoCaptura& processo,
                               TVisualizadorImagem* viewer, int contador, int& usado) {
    usado = std::max(contador, 0);
    std::string nome = NomeArquivoPaginaProducao(definicoes, processo.ProcessoAtual.CaptureProcId, 1, 1, usado);
    // Files left by an earlier run keep their pages: a new scan never joins them.
    while (Existe(estacao.DirCaptura + nome))
        nome = NomeArquivoPaginaProducao(definicoes, processo.ProcessoAtual.CaptureProcId, 1, 1, ++usado);
    return SalvaImagem(estacao, definicoes, viewer, nome, definicoes.FatorCompressaoPagina, true, true, false, false);
}

// The name joins docId, docType, captureProcId and contador, each passed through ZeroPad to 3, 3,
// 6 and 3 places, followed by the definitions' image extension.
std::string NomeArquivoPaginaProducao(TDefinicoesCaptura& definicoes, int captureProcId, int docId, int docType,
                                      int contador) {
    return ZeroPad(docId, 3) + ZeroPad(docType, 3) + ZeroPad(captureProcId, 6) + ZeroPad(contador, 3) +
           definicoes.ExtensaoImagem;
}

// The first paper is preselected; position 0 makes DefineTamanhoPapel give no frame.
void CarregaTamanhosPapel(const std::vector<ATypePaper>& papeis, QComboBox* combo) {
    if (!combo)
        return;
    combo->clear();
    for (const ATypePaper& papel : papeis)
        combo->addItem(Q(papel.Name));
    if (combo->count() > 0)
        combo->setCurrentIndex(0);
}

void PegaScannerSelecionado(QLabel* label, const TScanner& scanner) {
    if (label)
        label->setText(Q(scanner.DispositivoSelecionado()));
}

// Labels use plain text, so the error message and device name are shown literally.
TFrmComunicaScanner::TFrmComunicaScanner(const TEstacao& estacao, TScanner& scanner, const std::string& mensagem,
                                         QWidget* parent)
    : QDialog(parent), estacao_(estacao), scanner_(scanner) {
    setWindowTitle(QStringLiteral("Erro de Comunicação com o Scanner"));
    setWindowModality(Qt::ApplicationModal);
    LabelMsgErro = Nomeia(new QLabel(Q(mensagem), this), "LabelMsgErro");
    LabelMsgErro->setTextFormat(Qt::PlainText);
    LabelMsgErro->setWordWrap(true);
    LabelNome = Nomeia(new QLabel(this), "LabelNome");
    LabelNome->setTextFormat(Qt::PlainText);
    Button1 = Nomeia(new QPushButton(QStringLiteral("Selecionar Scanner"), this), "Button1");
    ButtonOk = Nomeia(new QPushButton(QStringLiteral("Ok"), this), "ButtonOk");
    ButtonCancelar = Nomeia(new QPushButton(QStringLiteral("Cancelar"), this), "ButtonCancelar");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Houve um problema de comunicação com o scanner selecionado"), this));
    layout->addWidget(LabelMsgErro);
    layout->addWidget(new QLabel(QStringLiteral("O Scanner atualmente selecionado é:"), this));
    layout->addWidget(LabelNome);
    layout->addWidget(new QLabel(QStringLiteral("Se este não for o scanner que vc deseja utilizar"), this));
    layout->addWidget(new QLabel(QStringLiteral("Utilize o botão abaixo para selecionar o scanner correto"), this));
    layout->addWidget(Button1, 0, Qt::AlignLeft);
    auto* botoes = new QHBoxLayout;
    botoes->addStretch();
    botoes->addWidget(ButtonOk);
    botoes->addWidget(ButtonCancelar);
    layout->addLayout(botoes);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(ButtonOk, &QPushButton::clicked, this, [this] { ButtonOkClick(); });
    connect(ButtonCancelar, &QPushButton::clicked, this, [this] { ButtonCancelarClick(); });
}

// The selected device's name is read on every showing, so it reflects any change made since the
// last one.
void TFrmComunicaScanner::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    PegaScannerSelecionado(LabelNome, scanner_);
}

// The label is refreshed whether or not the operator chose a device.
void TFrmComunicaScanner::Button1Click() {
    EscolheScanner(estacao_, this, scanner_);
    PegaScannerSelecionado(LabelNome, scanner_);
}

// Result 1 is what PerguntaComunicaScanner reads as "try again".
void TFrmComunicaScanner::ButtonOkClick() {
    done(1);
}

void TFrmComunicaScanner::ButtonCancelarClick() {
    done(2);
}

// The page-size panel and the viewer are hidden; the viewer only holds each page while it is
// saved.
TfrmCapturaTwain::TfrmCapturaTwain(TEstacao& estacao, TDefinicoesCaptura& definicoes, TProcessoCaptura& processo,
                                   TScanner& scanner, QWidget* parent)
    : QDialog(parent), estacao_(estacao), definicoes_(definicoes), processo_(processo), scanner_(scanner) {
    setWindowTitle(QStringLiteral("Captura de Imagem"));
    CheckBoxDuplex =
        Nomeia(new QCheckBox(QStringLiteral("Digitalização automática frente-verso"), this), "CheckBoxDuplex");
    CheckBoxMultiAquire = Nomeia(new QCheckBox(QStringLiteral("Múltiplas Páginas"), this), "CheckBoxMultiAquire");
    PanelPageSize = Nomeia(new QWidget(this), "PanelPageSize");
    ComboBoxPageSize = Nomeia(new QComboBox(PanelPageSize), "ComboBoxPageSize");
    auto* painel = new QHBoxLayout(PanelPageSize);
    painel->setContentsMargins(0, 0, 0, 0);
    painel->addWidget(ComboBoxPageSize);
    PanelPageSize->hide();
    Button1 = Nomeia(new QPushButton(QStringLiteral("Capturar"), this), "Button1");
    Button2 = Nomeia(new QPushButton(QStringLiteral("Fechar"), this), "Button2");
    LEADImage1 = Nomeia(new TVisualizadorImagem(this), "LEADImage1");
    LEADImage1->hide();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(CheckBoxDuplex);
    layout->addWidget(CheckBoxMultiAquire);
    layout->addWidget(PanelPageSize);
    auto* botoes = new QHBoxLayout;
    botoes->addWidget(Button1);
    botoes->addWidget(Button2);
    layout->addLayout(botoes);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { close(); });
}

void TfrmCapturaTwain::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // The scanner answers while the event loop runs: ask once the dialog is on screen.
    QTimer::singleShot(0, this, [this] { FormShow(); });
}

// Passes null for the colour box and the page-size caption, so only duplex, feeder and paper list
// are set.
void TfrmCapturaTwain::FormShow() {
    ConectaScanner(estacao_, definicoes_, scanner_, CheckBoxDuplex, CheckBoxMultiAquire, nullptr, nullptr,
                   ComboBoxPageSize);
}

void TfrmCapturaTwain::Button1Click() {
    // Disabled while CapturaTwain blocks, so a second capture cannot start from this button.
    Button1->setEnabled(false);
    CapturaTwain(estacao_, definicoes_, processo_, LEADImage1, scanner_, CheckBoxDuplex->isChecked(),
                 ComboBoxPageSize->currentIndex(), CheckBoxMultiAquire->isChecked(), this,
                 [this](const QImage& pagina, int numero) { return LEADTwain1AcquirePage(pagina, numero); });
    Button1->setEnabled(true);
}

// Each page goes to its own production file. contador_ moves past the number actually used, so the
// next page never reuses a name, and a failure message carries the page number.
std::string TfrmCapturaTwain::LEADTwain1AcquirePage(const QImage& pagina, int numero) {
    LEADImage1->Imagem().DefineImagem(pagina);
    int usado = 0;
    if (const rResultado gravada = GravaPaginaProducao(estacao_, definicoes_, processo_, LEADImage1, contador_, usado);
        !gravada.Ok())
        return "Falha no retorno da imagem do scanner\rErro: " + gravada.Mensagem + " " + std::to_string(numero);
    contador_ = usado + 1;
    return {};
}
