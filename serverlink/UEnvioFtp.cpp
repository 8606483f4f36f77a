#include "serverlink/UEnvioFtp.h"

#include "foundation/UDbDatas.h"
#include "foundation/UEstacao.h"
#include "foundation/UTrace.h"
#include "serverlink/UCurl.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <netdb.h>
#include <poll.h>
#include <stdexcept>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct ArquivoC {
    std::FILE* f;
    ~ArquivoC() {
        if (f)
            std::fclose(f);
    }
};

// Host (and port) of [FTP] URL, without a scheme or a final "/".
std::string HostFtp(const rFonteCaptura& config) {
    std::string host = config.FTPURL;
    const std::string esquema = "ftp://";
    if (host.size() >= esquema.size() && strncasecmp(host.c_str(), esquema.c_str(), esquema.size()) == 0)
        host.erase(0, esquema.size());
    while (!host.empty() && host.back() == '/')
        host.pop_back();
    return host;
}

// The remote path of the package under [FTP] DIR, each folder escaped; a DIR that starts with "/" is taken
// from the server's root.
std::string CaminhoRemotoFtp(const rFonteCaptura& config, CURL* curl, const std::string& nome) {
    std::string caminho;
    const std::string& dir = config.FTPDir;
    if (!dir.empty() && dir.front() == '/')
        caminho = "%2F/";
    size_t inicio = 0;
    while (inicio <= dir.size()) {
        size_t fim = dir.find('/', inicio);
        if (fim == std::string::npos)
            fim = dir.size();
        const std::string pasta = dir.substr(inicio, fim - inicio);
        if (!pasta.empty()) {
            char* escapada = curl_easy_escape(curl, pasta.c_str(), static_cast<int>(pasta.size()));
            if (!escapada)
                throw std::bad_alloc();
            caminho += escapada + std::string("/");
            curl_free(escapada);
        }
        inicio = fim + 1;
    }
    return caminho + nome;
}

// Host and port of "host", "host:port" or "[v6]:port".
std::pair<std::string, std::string> EnderecoFtp(const std::string& host) {
    if (!host.empty() && host.front() == '[') {
        const size_t fecha = host.find(']');
        const std::string nome = host.substr(1, fecha == std::string::npos ? std::string::npos : fecha - 1);
        const bool porta = fecha != std::string::npos && fecha + 1 < host.size() && host[fecha + 1] == ':';
        return {nome, porta ? host.substr(fecha + 2) : "21"};
    }
    const size_t doisPontos = host.find(':');
    if (doisPontos == std::string::npos || host.find(':', doisPontos + 1) != std::string::npos)
        return {host, "21"};
    return {host.substr(0, doisPontos), host.substr(doisPontos + 1)};
}

// The FTP control connection made here, so that its 1000 ms cover the TCP connection alone: libcurl's own
// connect time-out would also cover the greeting and the login. The descriptor, or an exception.
int ConectaFtp(const std::string& host, std::chrono::milliseconds prazo) {
    const auto [nome, porta] = EnderecoFtp(host);
    addrinfo dica{};
    dica.ai_family = AF_UNSPEC;
    dica.ai_socktype = SOCK_STREAM;
    addrinfo* enderecos = nullptr;
    if (const int erro = getaddrinfo(nome.c_str(), porta.c_str(), &dica, &enderecos); erro != 0)
        throw std::runtime_error("Servidor FTP " + host + " não encontrado: " + gai_strerror(erro));
    const auto limite = std::chrono::steady_clock::now() + prazo;
    std::string motivo = "tempo esgotado";
    int conectado = -1;
    for (addrinfo* a = enderecos; a && conectado < 0; a = a->ai_next) {
        const int fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0)
            continue;
        int erro = connect(fd, a->ai_addr, a->ai_addrlen) == 0 ? 0 : errno;
        if (erro == EINPROGRESS) {
            const auto resta =
                std::chrono::duration_cast<std::chrono::milliseconds>(limite - std::chrono::steady_clock::now());
            pollfd p{fd, POLLOUT, 0};
            socklen_t tamanho = sizeof erro;
            if (poll(&p, 1, static_cast<int>(std::max<long long>(resta.count(), 0))) != 1 ||
                getsockopt(fd, SOL_SOCKET, SO_ERROR, &erro, &tamanho) != 0)
                erro = ETIMEDOUT;
        }
        if (erro == 0) {
            conectado = fd;
            break;
        }
        motivo = std::strerror(erro);
        close(fd);
    }
    freeaddrinfo(enderecos);
    if (conectado < 0)
        throw std::runtime_error("Não foi possível conectar ao servidor FTP " + host + ": " + motivo);
    return conectado;
}

// Hands the connection made by ConectaFtp to libcurl as the control connection; every later socket (the data
// connection of active mode) libcurl makes as usual.
struct ConexaoFtp {
    int controle = -1;
    bool entregue = false;
    ~ConexaoFtp() {
        if (!entregue && controle >= 0)
            close(controle);
    }
};

curl_socket_t AbreSocketFtp(void* dados, curlsocktype, curl_sockaddr* endereco) {
    auto* conexao = static_cast<ConexaoFtp*>(dados);
    if (!conexao->entregue) {
        conexao->entregue = true;
        return conexao->controle;
    }
    return socket(endereco->family, endereco->socktype | SOCK_CLOEXEC, endereco->protocol);
}

int OpcoesSocketFtp(void* dados, curl_socket_t socket, curlsocktype) {
    return socket == static_cast<ConexaoFtp*>(dados)->controle ? CURL_SOCKOPT_ALREADY_CONNECTED : CURL_SOCKOPT_OK;
}

} // namespace

rResultado EnviaArquivoFTP(const TEstacao& estacao, const std::string& arquivo, const std::string& lote) {
    const rFonteCaptura& config = estacao.Config;
    auto codigo = ECodigoResultado::Ftp;
    try {
        HttpGlobalInit();
        const std::string host = HostFtp(config);
        CurlHandle ftp;
        const std::string url = "ftp://" + host + "/" + CaminhoRemotoFtp(config, ftp.get(), lote + ".zip");
        codigo = ECodigoResultado::Arquivo;
        ArquivoC pacote{std::fopen(arquivo.c_str(), "rb")};
        if (!pacote.f)
            throw std::runtime_error(std::string("Não foi possível abrir o arquivo: ") + std::strerror(errno));
        std::error_code erroTamanho;
        const auto tamanho = fs::file_size(arquivo, erroTamanho);
        if (erroTamanho)
            throw std::runtime_error(erroTamanho.message());
        codigo = ECodigoResultado::Ftp;
        // The greeting and the login (the connection itself is made below) and a stalled transfer get
        // [WebService] TimeOut; the FTP server is reached directly, never through the proxy.
        SoapEndpoint via;
        via.TimeOuts.TimeOut = ReadHttpTimeOuts(estacao.IniFileName).TimeOut;
        via.TimeOuts.ConnectTimeout = via.TimeOuts.TimeOut;
        CURL* c = ftp.get();
        Trace("Conectando FTP: URL " + host);
        ConexaoFtp conexao;
        conexao.controle = ConectaFtp(host, std::chrono::milliseconds(1000));
        curl_easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, AbreSocketFtp);
        curl_easy_setopt(c, CURLOPT_OPENSOCKETDATA, &conexao);
        curl_easy_setopt(c, CURLOPT_SOCKOPTFUNCTION, OpcoesSocketFtp);
        curl_easy_setopt(c, CURLOPT_SOCKOPTDATA, &conexao);
        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        curl_easy_setopt(c, CURLOPT_USERNAME, config.FTPUserName.c_str());
        curl_easy_setopt(c, CURLOPT_PASSWORD, config.FTPPassWord.c_str());
        curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(c, CURLOPT_READDATA, pacote.f);
        curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(tamanho));
        // Active mode, on the address of the control connection; image (binary) type is libcurl's default.
        curl_easy_setopt(c, CURLOPT_FTPPORT, "-");
        // [FTP] DIR is one directory change, whatever folders it names.
        curl_easy_setopt(c, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_SINGLECWD));
        ConfigureTransfer(c, via, 0);
        curl_easy_setopt(c, CURLOPT_ACCEPTTIMEOUT_MS, via.TimeOuts.TimeOut * 1000L);

        if (!config.FTPDir.empty())
            Trace("Mudando para diretório " + config.FTPDir);
        const auto inicio = std::chrono::steady_clock::now();
        Trace("Enviando arquivo via FTP: Arquivo" + arquivo);
        const CURLcode enviado = curl_easy_perform(c);
        if (enviado != CURLE_OK)
            throw std::runtime_error("Falha FTP: " + ftp.Detail(enviado));
        Trace("Enviado arquivo via FTP: Arquivo" + arquivo);
        Trace("Tempo total de envio do arquivo " + arquivo + " " +
              HoraDoDia(std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - inicio)));
        return Sucesso();
    } catch (const std::exception& e) {
        // The FTP server is not the capture server: its failure ends this package only.
        const std::string mensagem = "Falha ao Enviar aquivo " + arquivo;
        Trace(mensagem + " Erro: " + e.what(), true);
        return Falha(codigo, mensagem, e.what());
    }
}
