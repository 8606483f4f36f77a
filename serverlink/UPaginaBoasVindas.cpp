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
    // Examples: "C:/x" has its colon at 1, so it is a local path; "/a:b" starts with a non-letter,
    // so it is a local path too.
    if (doisPontos == std::string::npos || doisPontos < 2 || !std::isalpha(static_cast<unsigned char>(endereco[0])))
        return TipoEndereco::CaminhoLocal;
    const std::string esquema = Minusculas(endereco.substr(0, doisPontos));
    // A prefix with a character outside letters, digits, "+", "-" and ".", as in "my dir:x", is
    // taken as a path, not a scheme.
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

rPaginaBoasVindas Falhou(ECodigoResultado codigo, std::string erro) {
    rPaginaBoasVindas pagina;
    pagina.Resultado = Falha(codigo, std::move(erro));
    return pagina;
}

rPaginaBoasVindas PaginaLocal(const std::string& caminho) {
    rPaginaBoasVindas pagina;
    std::error_code ec;
    // When the size cannot be read, ec is set and the check is skipped, so LeBytesArquivo reports
    // the error instead.
    const auto tamanho = std::filesystem::file_size(caminho, ec);
    if (!ec && tamanho > MaiorTextoRecebido)
        return Falhou(ECodigoResultado::Arquivo, PaginaGrande());
    std::string bytes;
    if (const rResultado lido = LeBytesArquivo(caminho, bytes); !lido.Ok())
        return Falhou(ECodigoResultado::Arquivo, lido.Mensagem);
    pagina.Html = DecodeTextBytes(bytes);
    // If absolute fails, the parent path is empty and PastaBase ends up as just "/".
    pagina.PastaBase = std::filesystem::absolute(caminho, ec).parent_path().string();
    if (pagina.PastaBase.empty() || pagina.PastaBase.back() != '/')
        pagina.PastaBase += '/';
    return pagina;
}

rPaginaBoasVindas PaginaRede(const rFonteCaptura& config, const std::string& endereco,
                             const std::atomic<bool>* cancelar) {
    rPaginaBoasVindas pagina;
    std::string corpo;
    pagina.Resultado = BaixaHttp(StationEndpoint(endereco, config), MaiorTextoRecebido, corpo, cancelar);
    // Only cancellation and libcurl's size-exceeded code get an operator-facing text; other
    // failures keep BaixaHttp's message.
    if (pagina.Resultado.Ok())
        pagina.Html = DecodeTextBytes(corpo);
    else if (pagina.Resultado.Codigo == ECodigoResultado::Cancelado)
        pagina.Resultado.Mensagem = "a carga foi interrompida";
    else if (pagina.Resultado.Subcodigo == CURLE_FILESIZE_EXCEEDED)
        pagina.Resultado.Mensagem = PaginaGrande();
    return pagina;
}

} // namespace

rPaginaBoasVindas CarregaPaginaBoasVindas(const rFonteCaptura& config, const std::string& endereco,
                                          const std::atomic<bool>* cancelar) {
    switch (Tipo(endereco)) {
    case TipoEndereco::Rede:
        return PaginaRede(config, endereco, cancelar);
    case TipoEndereco::Arquivo: {
        const QUrl url(QString::fromStdString(endereco));
        const QString maquina = url.host();
        if (!url.isValid() || !url.isLocalFile() ||
            !(maquina.isEmpty() || maquina.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)) {
            return Falhou(ECodigoResultado::Configuracao, "endereço de arquivo inválido");
        }
        return PaginaLocal(url.path().toStdString());
    }
    case TipoEndereco::CaminhoLocal:
        return PaginaLocal(endereco);
    case TipoEndereco::Outro:
        break;
    }
    return Falhou(ECodigoResultado::Configuracao, "o endereço não é http, https nem um arquivo local");
}

TCargaBoasVindas::~TCargaBoasVindas() {
    // The thread captures this, so it must be cancelled and joined before the object goes.
    Interrompe();
}

void TCargaBoasVindas::Interrompe() {
    // cancelar_ is null until the first Carrega.
    if (cancelar_)
        cancelar_->store(true);
    if (carga_.joinable())
        carga_.join();
}

void TCargaBoasVindas::Carrega(const std::string& endereco) {
    // The running thread must be joined before carga_ is reassigned: assigning to a joinable
    // std::thread calls std::terminate.
    Interrompe();
    HttpGlobalInit();
    // Each load gets its own flag, so the previous load's flag, left set, does not stop this one.
    auto cancelar = std::make_shared<std::atomic<bool>>(false);
    cancelar_ = cancelar;
    // config is copied here, so the load uses the settings as they stand at the request.
    carga_ = std::thread([this, cancelar, endereco, config = config_] {
        rPaginaBoasVindas pagina;
        // Nothing may escape the thread function, since that would terminate the program; every
        // exception becomes a failed page.
        try {
            pagina = CarregaPaginaBoasVindas(config, endereco, cancelar.get());
        } catch (const std::exception& e) {
            pagina = Falhou(ECodigoResultado::Falha, e.what());
        } catch (...) {
            pagina = Falhou(ECodigoResultado::Falha, "falha inesperada");
        }
        if (cancelar->load())
            return;
        // The destructor joins this thread, and a queued call dies with its receiver.
        QMetaObject::invokeMethod(
            this,
            [this, cancelar, pagina, endereco] {
                // Checked again on the receiver's thread: a newer Carrega may have set the flag
                // after this call was posted.
                if (!cancelar->load())
                    emit PaginaCarregada(pagina, endereco);
            },
            Qt::QueuedConnection);
    });
}
