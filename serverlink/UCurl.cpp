/*
 * Sets up and runs the station's libcurl transfers. Global initialisation runs once, and a
 * size-capped write callback gathers reply bodies. Time-outs and proxy settings come from the
 * station configuration and feed one common transfer configuration. Easy handles can join a
 * per-thread share of connections, DNS answers and TLS sessions, keyed by the server's origin and
 * the proxy. BaixaHttp ties these together into a cancellable GET whose failures map to result
 * codes.
 */
#include "serverlink/UCurl.h"

#include "foundation/UProfile.h"

#include <fcntl.h>
#include <mutex>
#include <stdexcept>
#include <string_view>

void HttpGlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Example: with limit 100 and 90 bytes held, a 20-byte chunk makes 110 > 100, so tooLarge is set
// and 0 is returned. No byte of a refused chunk is kept.
size_t CollectLimitedBody(char* data, size_t size, size_t count, void* body) {
    auto* received = static_cast<LimitedBody*>(body);
    const size_t n = size * count;
    if (received->text.size() + n > received->limit) {
        received->tooLarge = true;
        return 0;
    }
    // The announced length reserves space only before the first bytes arrive, and only when it
    // fits the limit. An announced length above the limit reserves nothing.
    curl_off_t anunciado = -1;
    if (received->text.empty() && received->transfer &&
        curl_easy_getinfo(received->transfer, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &anunciado) == CURLE_OK &&
        anunciado > 0 && static_cast<size_t>(anunciado) <= received->limit)
        received->text.reserve(static_cast<size_t>(anunciado));
    received->text.append(data, n);
    return n;
}

HttpTimeOuts ReadHttpTimeOuts(const std::string& iniFileName, const char* section, HttpTimeOuts defaults) {
    HttpTimeOuts t = defaults;
    const ProfileFile ini = ProfileFile::Load(iniFileName);
    // A missing key reads as 0, which the checks below treat like any non-positive value: the
    // default stays.
    const int connect = ini.ReadInteger(section, "ConnectTimeout", 0);
    const int total = ini.ReadInteger(section, "TimeOut", 0);
    if (connect > 0)
        t.ConnectTimeout = connect;
    if (total > 0)
        t.TimeOut = total;
    return t;
}

SoapEndpoint StationEndpoint(const std::string& url, const rFonteCaptura& config) {
    SoapEndpoint e;
    e.Url = url;
    // Any ProxyNeed other than 1 means a direct connection, and the proxy fields stay empty.
    e.UseProxy = config.ProxyNeed == 1;
    if (e.UseProxy) {
        e.ProxyServer = config.ProxyServer;
        e.ProxyUser = config.ProxyUser;
        e.ProxyPassWord = config.ProxyPassWord;
    }
    const HttpTimeOuts padrao;
    // Example: a ConnectTimeout of 0 in config gives HttpTimeOuts' default of 15 seconds.
    e.TimeOuts.ConnectTimeout = config.ConnectTimeout > 0 ? config.ConnectTimeout : padrao.ConnectTimeout;
    e.TimeOuts.TimeOut = config.TimeOut > 0 ? config.TimeOut : padrao.TimeOut;
    return e;
}

CurlHandle::CurlHandle() : curl_(curl_easy_init()) {
    if (!curl_)
        throw std::runtime_error("a biblioteca de rede não pôde ser iniciada");
    // The buffer is a member, so libcurl writes its failure text where Detail reads it for the
    // handle's whole life.
    curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, error_);
}

CurlHandle::~CurlHandle() {
    curl_easy_cleanup(curl_);
}

// A libcurl share object with one mutex per kind of shared data. Its own address is the lock
// callbacks' user data, so copying is deleted.
struct ConexoesMantidas {
    CURLSH* share = nullptr;
    std::mutex travas[CURL_LOCK_DATA_LAST];

    ConexoesMantidas() : share(curl_share_init()) {
        if (!share)
            throw std::runtime_error("a biblioteca de rede não pôde ser iniciada");
        curl_share_setopt(share, CURLSHOPT_LOCKFUNC, Trava);
        curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, Destrava);
        curl_share_setopt(share, CURLSHOPT_USERDATA, this);
        for (curl_lock_data dado : {CURL_LOCK_DATA_CONNECT, CURL_LOCK_DATA_DNS, CURL_LOCK_DATA_SSL_SESSION})
            curl_share_setopt(share, CURLSHOPT_SHARE, dado);
    }
    ~ConexoesMantidas() { curl_share_cleanup(share); }
    ConexoesMantidas(const ConexoesMantidas&) = delete;
    ConexoesMantidas& operator=(const ConexoesMantidas&) = delete;

    // libcurl calls these around each use of a shared kind; the mutex is chosen by that kind's
    // index.
    static void Trava(CURL*, curl_lock_data dado, curl_lock_access, void* conexoes) {
        static_cast<ConexoesMantidas*>(conexoes)->travas[dado].lock();
    }
    static void Destrava(CURL*, curl_lock_data dado, void* conexoes) {
        static_cast<ConexoesMantidas*>(conexoes)->travas[dado].unlock();
    }
};

namespace {

// Scheme, host and port of the address: what comes before the path.
std::string_view Origem(std::string_view url) {
    const size_t esquema = url.find("://");
    const size_t inicio = esquema == std::string_view::npos ? 0 : esquema + 3;
    return url.substr(0, url.find_first_of("/?#", inicio));
}

std::string Rota(const SoapEndpoint& via) {
    std::string rota(Origem(via.Url));
    if (via.UseProxy) {
        // NUL separators keep the fields apart, so user "ab" with password "c" differs from user
        // "a" with password "bc".
        for (const std::string* parte : {&via.ProxyServer, &via.ProxyUser, &via.ProxyPassWord})
            rota.append(1, '\0').append(*parte);
    }
    return rota;
}

struct CacheConexoes {
    std::string rota;
    std::shared_ptr<ConexoesMantidas> conexoes;
};

// One cache a thread: libcurl does not support a connection cache shared by threads that transfer at once (a
// connection could be handed to two of them), and the synchronisation's calls download side by side.
CacheConexoes& Cache() {
    thread_local CacheConexoes cache;
    return cache;
}

// A kept connection outlives its client: programs the station starts must not inherit it.
int FechaNaExecucao(void*, curl_socket_t socket, curlsocktype) {
    fcntl(socket, F_SETFD, fcntl(socket, F_GETFD) | FD_CLOEXEC);
    return CURL_SOCKOPT_OK;
}

} // namespace

void CurlHandle::ShareConnections(const SoapEndpoint& via) {
    std::string rota = Rota(via);
    CacheConexoes& cache = Cache();
    // A new route drops this thread's reference to the old share, while handles that took it keep
    // it in share_ until they are destroyed.
    if (!cache.conexoes || cache.rota != rota) {
        cache.conexoes = std::make_shared<ConexoesMantidas>();
        cache.rota = std::move(rota);
    }
    curl_easy_setopt(curl_, CURLOPT_SHARE, cache.conexoes->share);
    // Only handles that join the share get the close-on-exec hook.
    curl_easy_setopt(curl_, CURLOPT_SOCKOPTFUNCTION, FechaNaExecucao);
    share_ = cache.conexoes;
}

std::string CurlHandle::Detail(CURLcode code) const {
    // An empty error buffer (first byte zero) means libcurl left no text, so the code's general
    // text is used.
    return error_[0] ? std::string(error_) : std::string(curl_easy_strerror(code));
}

void ConfigureTransfer(CURL* curl, const SoapEndpoint& via, long totalTimeOut) {
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, via.TimeOuts.ConnectTimeout);
    if (totalTimeOut > 0)
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, totalTimeOut);
    // A server that sends a byte now and then would hold the transfer, and the export run, for ever.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // Example: with TimeOut 120, fewer than 1 byte a second for 120 seconds aborts the transfer.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, via.TimeOuts.TimeOut);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_PROXY_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_PROXY_SSL_VERIFYHOST, 2L);
    if (!via.UseProxy) {
        // An empty proxy also ignores http_proxy and the like from the environment: the station connects directly.
        curl_easy_setopt(curl, CURLOPT_PROXY, "");
        return;
    }
    curl_easy_setopt(curl, CURLOPT_PROXY, via.ProxyServer.c_str());
    if (!via.ProxyUser.empty()) {
        curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, via.ProxyUser.c_str());
        curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, via.ProxyPassWord.c_str());
        // CURLAUTH_ANY lets libcurl pick whichever method the proxy offers.
        curl_easy_setopt(curl, CURLOPT_PROXYAUTH, static_cast<unsigned long>(CURLAUTH_ANY));
    }
}

void ReceiveLimited(CURL* curl, LimitedBody& body) {
    // Lets CollectLimitedBody read the announced length; body must outlive the transfer, since
    // libcurl keeps its address.
    body.transfer = curl;
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, CollectLimitedBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    // libcurl also refuses early when the announced size already passes the limit, giving
    // CURLE_FILESIZE_EXCEEDED.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(body.limit));
}

namespace {

int Progresso(void* cancelar, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* flag = static_cast<const std::atomic<bool>*>(cancelar);
    // A nonzero return aborts with CURLE_ABORTED_BY_CALLBACK; a null flag never cancels.
    return flag && flag->load() ? 1 : 0;
}

} // namespace

rResultado BaixaHttp(const SoapEndpoint& via, size_t limite, std::string& corpoLido,
                     const std::atomic<bool>* cancelar) {
    CurlHandle easy;
    const std::string agente = "captureordalis/" VERSAO_PROGRAMA;
    LimitedBody corpo;
    corpo.limit = limite;
    CURL* c = easy.get();
    curl_easy_setopt(c, CURLOPT_URL, via.Url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(c, CURLOPT_USERAGENT, agente.c_str());
    // An empty string accepts every encoding libcurl supports, and the body reaches the callback
    // decompressed.
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
    ReceiveLimited(c, corpo);
    // Without this the transfer-info callback is never called, and cancelar would have no effect.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, Progresso);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, cancelar);
    // 0 sets no overall cap; the stall limit alone bounds the transfer.
    ConfigureTransfer(c, via, 0);
    const CURLcode codigo = curl_easy_perform(c);
    if (codigo == CURLE_ABORTED_BY_CALLBACK)
        return Falha(ECodigoResultado::Cancelado, "a transferência foi interrompida", easy.Detail(codigo), codigo);
    // Checked before the generic failure because a refused write surfaces as CURLE_WRITE_ERROR,
    // not as a size error.
    if (corpo.tooLarge || codigo == CURLE_FILESIZE_EXCEEDED) {
        return Falha(ECodigoResultado::Servidor,
                     "a resposta é maior que o limite de " + std::to_string(limite) + " bytes", {},
                     CURLE_FILESIZE_EXCEEDED);
    }
    if (codigo != CURLE_OK)
        return Falha(ECodigoResultado::Servidor, easy.Detail(codigo), easy.Detail(codigo), codigo);
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 400) {
        const std::string texto = "o servidor respondeu HTTP " + std::to_string(status);
        return Falha(ECodigoResultado::Servidor, texto, texto);
    }
    // corpoLido is written only on success; every failure leaves it as the caller passed it.
    corpoLido = std::move(corpo.text);
    return Sucesso();
}
