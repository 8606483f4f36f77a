#include "serverlink/UPaginaBoasVindas.h"

#include "foundation/UArquivos.h"
#include "foundation/UConfig.h"
#include "foundation/UUtils.h"
#include "platform/Cp1252.h"
#include "serverlink/UCurl.h"

#include <QUrl>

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
    if (const rResultado lido = LeBytesArquivo(caminho, bytes); !lido.Ok()) {
        pagina.Erro = lido.Mensagem;
        return pagina;
    }
    pagina.Ok = true;
    pagina.Html = DecodeTextBytes(bytes);
    pagina.PastaBase = std::filesystem::absolute(caminho, ec).parent_path().string();
    if (pagina.PastaBase.empty() || pagina.PastaBase.back() != '/')
        pagina.PastaBase += '/';
    return pagina;
}

rPaginaBoasVindas PaginaRede(const std::string& endereco, const std::atomic<bool>* cancelar) {
    rPaginaBoasVindas pagina;
    const rRespostaHttp resposta = BaixaHttp(StationEndpoint(endereco), MaiorTextoRecebido, cancelar);
    switch (resposta.Resultado) {
    case rRespostaHttp::Ok:
        pagina.Ok = true;
        pagina.Html = DecodeTextBytes(resposta.Corpo);
        break;
    case rRespostaHttp::Interrompida:
        pagina.Erro = "a carga foi interrompida";
        break;
    case rRespostaHttp::Grande:
        pagina.Erro = PaginaGrande();
        break;
    case rRespostaHttp::Falha:
        pagina.Erro = resposta.Erro;
        break;
    }
    return pagina;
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

TCargaBoasVindas::~TCargaBoasVindas() {
    Interrompe();
}

void TCargaBoasVindas::Interrompe() {
    if (cancelar_)
        cancelar_->store(true);
    if (carga_.joinable())
        carga_.join();
}

void TCargaBoasVindas::Carrega(const std::string& endereco) {
    Interrompe();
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
        // The destructor joins this thread, and a queued call dies with its receiver.
        QMetaObject::invokeMethod(
            this,
            [this, cancelar, pagina, endereco] {
                if (!cancelar->load())
                    emit PaginaCarregada(pagina, endereco);
            },
            Qt::QueuedConnection);
    });
}
