#include "station/TfrmMensagemCapture.h"

#include "foundation/UConfig.h"
#include "foundation/UTrace.h"
#include "foundation/UUtils.h"
#include "platform/Cp1252.h"
#include "serverlink/USoapTransport.h"
#include "station/TFrmTraceLog.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <exception>
#include <filesystem>

namespace {

enum class TipoEndereco { Rede, Arquivo, CaminhoLocal, Outro };

std::string Minusculas(std::string texto) {
    std::transform(texto.begin(), texto.end(), texto.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return texto;
}

// A scheme needs two letters at least: "C:/..." is a drive, as the stations' own setting may still hold.
TipoEndereco Tipo(const std::string& endereco) {
    const size_t doisPontos = endereco.find(':');
    if (doisPontos == std::string::npos || doisPontos < 2 || !std::isalpha(static_cast<unsigned char>(endereco[0])))
        return TipoEndereco::CaminhoLocal;
    const std::string esquema = Minusculas(endereco.substr(0, doisPontos));
    if (!std::all_of(esquema.begin(), esquema.end(),
                     [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '-' || c == '.'; }))
        return TipoEndereco::CaminhoLocal;
    if (esquema == "http" || esquema == "https")
        return TipoEndereco::Rede;
    if (esquema == "file")
        return TipoEndereco::Arquivo;
    return TipoEndereco::Outro;
}

std::string PaginaGrande() {
    return "a página é maior que o limite de " + std::to_string(MaiorTextoRecebido) + " bytes";
}

rPaginaBoasVindas PaginaLocal(const std::string& caminho) {
    rPaginaBoasVindas pagina;
    std::error_code ec;
    const auto tamanho = std::filesystem::file_size(caminho, ec);
    if (!ec && tamanho > MaiorTextoRecebido) {
        pagina.Erro = PaginaGrande();
        return pagina;
    }
    std::string bytes;
    if (!LeBytesArquivo(caminho, bytes, pagina.Erro))
        return pagina;
    pagina.Ok = true;
    pagina.Html = DecodeTextBytes(bytes);
    pagina.PastaBase = std::filesystem::absolute(caminho, ec).parent_path().string();
    if (pagina.PastaBase.empty() || pagina.PastaBase.back() != '/')
        pagina.PastaBase += '/';
    return pagina;
}

struct CurlEasy {
    CURL* curl = curl_easy_init();
    ~CurlEasy() {
        if (curl)
            curl_easy_cleanup(curl);
    }
};

int Progresso(void* cancelar, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* flag = static_cast<const std::atomic<bool>*>(cancelar);
    return flag && flag->load() ? 1 : 0;
}

rPaginaBoasVindas PaginaRede(const std::string& endereco, const std::atomic<bool>* cancelar) {
    rPaginaBoasVindas pagina;
    CurlEasy easy;
    if (!easy.curl) {
        pagina.Erro = "a biblioteca de rede não pôde ser iniciada";
        return pagina;
    }
    const SoapEndpoint via = StationEndpoint(endereco);
    const std::string agente = "captureordalis/" + VersaoPrograma;
    // Counted decompressed: a small compressed body may unpack to gigabytes.
    LimitedBody corpo;
    char detalhe[CURL_ERROR_SIZE] = {};
    CURL* c = easy.curl;
    curl_easy_setopt(c, CURLOPT_URL, endereco.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(c, CURLOPT_USERAGENT, agente.c_str());
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, CollectLimitedBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &corpo);
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(MaiorTextoRecebido));
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, detalhe);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, Progresso);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, cancelar);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, via.TimeOuts.ConnectTimeout);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, via.TimeOuts.TimeOut);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_PROXY_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_PROXY_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_PROXY, via.UseProxy ? via.ProxyServer.c_str() : "");
    if (via.UseProxy && !via.ProxyUser.empty()) {
        curl_easy_setopt(c, CURLOPT_PROXYUSERNAME, via.ProxyUser.c_str());
        curl_easy_setopt(c, CURLOPT_PROXYPASSWORD, via.ProxyPassWord.c_str());
        curl_easy_setopt(c, CURLOPT_PROXYAUTH, static_cast<unsigned long>(CURLAUTH_ANY));
    }
    const CURLcode codigo = curl_easy_perform(c);
    if (codigo == CURLE_ABORTED_BY_CALLBACK) {
        pagina.Erro = "a carga foi interrompida";
        return pagina;
    }
    if (corpo.tooLarge || codigo == CURLE_FILESIZE_EXCEEDED) {
        pagina.Erro = PaginaGrande();
        return pagina;
    }
    if (codigo != CURLE_OK) {
        pagina.Erro = detalhe[0] ? std::string(detalhe) : std::string(curl_easy_strerror(codigo));
        return pagina;
    }
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 400) {
        pagina.Erro = "o servidor respondeu HTTP " + std::to_string(status);
        return pagina;
    }
    pagina.Ok = true;
    pagina.Html = DecodeTextBytes(corpo.text);
    return pagina;
}

// True when caminho stays inside pasta once both are resolved.
bool DentroDaPasta(const std::filesystem::path& caminho, const std::filesystem::path& pasta) {
    std::error_code ec;
    const auto real = std::filesystem::weakly_canonical(caminho, ec);
    if (ec)
        return false;
    const auto base = std::filesystem::weakly_canonical(pasta, ec);
    if (ec)
        return false;
    auto b = base.begin();
    auto r = real.begin();
    for (; b != base.end() && !b->empty(); ++b, ++r)
        if (r == real.end() || *r != *b)
            return false;
    return r != real.end();
}

} // namespace

rPaginaBoasVindas CarregaPaginaBoasVindas(const std::string& endereco, const std::atomic<bool>* cancelar) {
    switch (Tipo(endereco)) {
    case TipoEndereco::Rede:
        return PaginaRede(endereco, cancelar);
    case TipoEndereco::Arquivo: {
        const QUrl url(QString::fromStdString(endereco));
        const QString maquina = url.host();
        if (!url.isValid() || !url.isLocalFile() ||
            !(maquina.isEmpty() || maquina.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)) {
            rPaginaBoasVindas pagina;
            pagina.Erro = "endereço de arquivo inválido";
            return pagina;
        }
        return PaginaLocal(url.path().toStdString());
    }
    case TipoEndereco::CaminhoLocal:
        return PaginaLocal(endereco);
    case TipoEndereco::Outro:
        break;
    }
    rPaginaBoasVindas pagina;
    pagina.Erro = "o endereço não é http, https nem um arquivo local";
    return pagina;
}

std::string TextoFalhaBoasVindas(const std::string& endereco, const std::string& erro) {
    return "Não foi possível carregar a página de boas-vindas.\n\nEndereço: " + endereco + "\nMotivo: " + erro;
}

TNavegadorBoasVindas::TNavegadorBoasVindas(QWidget* parent) : QTextBrowser(parent) {
    setOpenLinks(false);
    setOpenExternalLinks(false);
}

TNavegadorBoasVindas::~TNavegadorBoasVindas() {
    Interrompe();
}

void TNavegadorBoasVindas::Interrompe() {
    if (cancelar_)
        cancelar_->store(true);
    if (carga_.joinable())
        carga_.join();
}

void TNavegadorBoasVindas::Navigate(const std::string& endereco) {
    Interrompe();
    carregado_ = false;
    pastaBase_.clear();
    setPlainText(QStringLiteral("Carregando a página de boas-vindas..."));
    HttpGlobalInit();
    auto cancelar = std::make_shared<std::atomic<bool>>(false);
    cancelar_ = cancelar;
    carga_ = std::thread([this, cancelar, endereco] {
        rPaginaBoasVindas pagina;
        try {
            pagina = CarregaPaginaBoasVindas(endereco, cancelar.get());
        } catch (const std::exception& e) {
            pagina = {};
            pagina.Erro = e.what();
        } catch (...) {
            pagina = {};
            pagina.Erro = "falha inesperada";
        }
        if (cancelar->load())
            return;
        // The window joins this thread before it goes, and a queued call dies with its receiver.
        QMetaObject::invokeMethod(
            this,
            [this, cancelar, pagina, endereco] {
                if (!cancelar->load())
                    MostraPagina(pagina, endereco);
            },
            Qt::QueuedConnection);
    });
}

void TNavegadorBoasVindas::MostraPagina(const rPaginaBoasVindas& pagina, const std::string& endereco) {
    if (pagina.Ok) {
        pastaBase_ = pagina.PastaBase;
        setHtml(QString::fromStdString(pagina.Html));
    } else {
        Trace("Falha ao carregar a página de boas-vindas " + endereco + ": " + pagina.Erro);
        setPlainText(QString::fromStdString(TextoFalhaBoasVindas(endereco, pagina.Erro)));
    }
    carregado_ = true;
    emit DocumentComplete();
}

QVariant TNavegadorBoasVindas::loadResource(int, const QUrl& name) {
    if (pastaBase_.empty())
        return {};
    std::string caminho;
    if (name.isRelative() && name.host().isEmpty())
        caminho = pastaBase_ + name.path().toStdString();
    else if (name.isLocalFile() && name.host().isEmpty())
        caminho = name.toLocalFile().toStdString();
    else
        return {};
    if (!DentroDaPasta(caminho, pastaBase_))
        return {};
    std::string bytes;
    std::string erro;
    if (!LeBytesArquivo(caminho, bytes, erro))
        return {};
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

TfrmMensagemCapture::TfrmMensagemCapture(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setWindowTitle(QStringLiteral("Ventrix - Boas Vindas"));
    WebBrowser1 = new TNavegadorBoasVindas(this);
    ButtonFechar = new QPushButton(QStringLiteral("Fechar"), this);
    connect(ButtonFechar, &QPushButton::clicked, this, &TfrmMensagemCapture::ButtonFecharClick);

    auto* barra = new QHBoxLayout;
    barra->addStretch();
    barra->addWidget(ButtonFechar);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 6);
    layout->addWidget(WebBrowser1, 1);
    layout->addLayout(barra);
    setFixedSize(862, 613);
}

void TfrmMensagemCapture::ButtonFecharClick() {
    close();
}
