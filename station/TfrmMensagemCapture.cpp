/*
 * Shows the welcome page in a frameless, fixed-size dialog, through a QTextBrowser that never
 * fetches anything itself. Navigate only puts up a loading text and emits PaginaPedida with the
 * address. The owner gets the page and hands it back through MostraPagina, which shows the HTML or
 * a failure text and then emits DocumentComplete. While a page is shown, loadResource serves files
 * only from the page's base folder on disk and refuses every other URL.
 */
#include "station/TfrmMensagemCapture.h"

#include "foundation/UArquivos.h"
#include "foundation/UTrace.h"
#include "station/UTextoJanela.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <filesystem>

namespace {

// True when caminho stays inside pasta once both are resolved.
bool DentroDaPasta(const std::filesystem::path& caminho, const std::filesystem::path& pasta) {
    // weakly_canonical resolves "." and "..", and links for the parts that exist, so "img/../../x"
    // cannot climb out of the folder. Any error counts as outside.
    std::error_code ec;
    const auto real = std::filesystem::weakly_canonical(caminho, ec);
    if (ec)
        return false;
    const auto base = std::filesystem::weakly_canonical(pasta, ec);
    if (ec)
        return false;
    // Compares one element at a time. An empty trailing element, as from a base ending in a
    // separator, stops the loop, so "/pag/" matches as "/pag" does.
    auto b = base.begin();
    auto r = real.begin();
    for (; b != base.end() && !b->empty(); ++b, ++r)
        if (r == real.end() || *r != *b)
            return false;
    // The path needs at least one element past the base, so the folder itself is refused.
    return r != real.end();
}

} // namespace

std::string TextoFalhaBoasVindas(const std::string& endereco, const std::string& erro) {
    return "Não foi possível carregar a página de boas-vindas.\n\nEndereço: " + endereco + "\nMotivo: " + erro;
}

TNavegadorBoasVindas::TNavegadorBoasVindas(QWidget* parent) : QTextBrowser(parent) {
    // A click on a link neither moves the browser to it nor starts an outside browser.
    setOpenLinks(false);
    setOpenExternalLinks(false);
}

void TNavegadorBoasVindas::Navigate(const std::string& endereco) {
    // The base is cleared first, so the loading text, and any resource asked for before the page
    // arrives, gets nothing.
    carregado_ = false;
    pastaBase_.clear();
    setPlainText(QStringLiteral("Carregando a página de boas-vindas..."));
    emit PaginaPedida(endereco);
}

void TNavegadorBoasVindas::MostraPagina(const rPaginaBoasVindas& pagina, const std::string& endereco) {
    if (pagina.Resultado.Ok()) {
        // The base is set before setHtml, which may ask loadResource for the page's pictures and
        // style sheets while it lays the page out.
        pastaBase_ = pagina.PastaBase;
        setHtml(QString::fromStdString(pagina.Html));
    } else {
        const std::string& erro = pagina.Resultado.Mensagem;
        Trace("Falha ao carregar a página de boas-vindas " + endereco + ": " + erro);
        // On failure the base stays empty, so no resource loads. carregado_ becomes true in both
        // cases.
        setPlainText(QString::fromStdString(TextoFalhaBoasVindas(endereco, erro)));
    }
    carregado_ = true;
    emit DocumentComplete();
}

QVariant TNavegadorBoasVindas::loadResource(int, const QUrl& name) {
    if (pastaBase_.empty())
        return {};
    std::string caminho;
    // A relative URL is appended to the base as is: base "/pag/" and "img/a.png" give
    // "/pag/img/a.png". A file URL is taken whole. A URL with a host, or any other scheme, is
    // refused.
    if (name.isRelative() && name.host().isEmpty())
        caminho = pastaBase_ + name.path().toStdString();
    else if (name.isLocalFile() && name.host().isEmpty())
        caminho = name.toLocalFile().toStdString();
    else
        return {};
    if (!DentroDaPasta(caminho, pastaBase_))
        return {};
    std::string bytes;
    if (!LeBytesArquivo(caminho, bytes).Ok())
        return {};
    // Raw file bytes; QTextBrowser decodes them as an image or a style sheet according to the
    // resource type it asked for.
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

TfrmMensagemCapture::TfrmMensagemCapture(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setWindowTitle(QStringLiteral("Ventrix - Boas Vindas"));
    WebBrowser1 = Nomeia(new TNavegadorBoasVindas(this), "WebBrowser1");
    ButtonFechar = Nomeia(new QPushButton(QStringLiteral("Fechar"), this), "ButtonFechar");
    connect(ButtonFechar, &QPushButton::clicked, this, &TfrmMensagemCapture::ButtonFecharClick);
    connect(WebBrowser1, &TNavegadorBoasVindas::PaginaPedida, this, &TfrmMensagemCapture::PaginaPedida);

    auto* barra = new QHBoxLayout;
    barra->addStretch();
    barra->addWidget(ButtonFechar);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 6);
    layout->addWidget(WebBrowser1, 1);
    layout->addLayout(barra);
    setFixedSize(862, 613);
}

void TfrmMensagemCapture::Navigate(const std::string& endereco) {
    WebBrowser1->Navigate(endereco);
}

void TfrmMensagemCapture::MostraPagina(const rPaginaBoasVindas& pagina, const std::string& endereco) {
    WebBrowser1->MostraPagina(pagina, endereco);
}

void TfrmMensagemCapture::ButtonFecharClick() {
    close();
}
