#pragma once
// The station's one libcurl set-up, shared by SOAP, the package upload (HTTP and FTP) and the welcome page:
// TLS peers verified, the station's proxy or none, connect and low-speed time-outs, replies held to a size cap.
#include "foundation/UConfig.h"
#include "foundation/UResultado.h"
#include "foundation/UUtils.h"

#include <curl/curl.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>

// libcurl's global set-up, which is not thread-safe: the program calls it at start, before any thread.
// Later calls do nothing.
void HttpGlobalInit();

// A body libcurl receives, kept up to limit bytes (counted after any decompression).
struct LimitedBody {
    std::string text;
    bool tooLarge = false;
    size_t limit = MaiorTextoRecebido;
    CURL* transfer = nullptr; // when set, its announced length sizes text before the first bytes
};
// libcurl's write callback for a LimitedBody: it refuses the bytes that would pass its limit, which ends the
// transfer with CURLE_WRITE_ERROR.
size_t CollectLimitedBody(char* data, size_t size, size_t count, void* body);

struct HttpTimeOuts {
    long ConnectTimeout = 15; // seconds to establish the connection
    long TimeOut = 120;       // seconds a call may take in all; a server that goes silent is given up sooner
};
// ConnectTimeout and TimeOut of the section of the station file iniFileName ([WebService] unless another service
// has its own); a missing, unreadable or non-positive value gives the default.
HttpTimeOuts ReadHttpTimeOuts(const std::string& iniFileName, const char* section = "WebService",
                              HttpTimeOuts defaults = {});

struct SoapEndpoint {
    std::string Url;
    bool UseProxy = false;
    std::string ProxyServer;
    std::string ProxyUser;
    std::string ProxyPassWord;
    HttpTimeOuts TimeOuts;
};
// The station's way to a service at url: [Proxy] of config when its ProxyNeed is 1, and its [WebService]
// time-outs as the configuration was last loaded.
SoapEndpoint StationEndpoint(const std::string& url, const rFonteCaptura& config);

struct ConexoesMantidas;

// One libcurl easy handle with its error buffer. Throws std::runtime_error when libcurl cannot make one.
class CurlHandle {
  public:
    CurlHandle();
    ~CurlHandle();
    CurlHandle(const CurlHandle&) = delete;
    CurlHandle& operator=(const CurlHandle&) = delete;

    CURL* get() const { return curl_; }
    // libcurl's own text of the last failure, or the code's general text.
    std::string Detail(CURLcode code) const;
    // From now on the handle takes its connections, DNS answers and TLS sessions from the cache that the
    // station's clients of via's route on the calling thread share (the server's scheme, host and port, and the
    // proxy with its credentials), and leaves them there. A route other than the cache's replaces the cache: its
    // connections close as soon as the last handle that holds it is gone, so that none outlives a change of
    // the server's address or of the proxy. Kept connections are matched by libcurl, which never reuses one
    // made with other TLS or proxy settings than the transfer's.
    void ShareConnections(const SoapEndpoint& via);

  private:
    CURL* curl_;
    char error_[CURL_ERROR_SIZE] = {};
    // Released after the handle, which must leave the share first.
    std::shared_ptr<ConexoesMantidas> share_;
};

// The settings every transfer of the station shares: no signals (transfers run on worker threads too),
// TLS peers and hosts verified (the proxy's as well), via's proxy or a direct connection whatever the
// environment says, via's connect time-out, and a transfer that sends less than a byte a second for
// via's TimeOut seconds given up. totalTimeOut, when above 0, caps the whole transfer in seconds.
void ConfigureTransfer(CURL* curl, const SoapEndpoint& via, long totalTimeOut);

// The reply goes into body, refused beyond its limit.
void ReceiveLimited(CURL* curl, LimitedBody& body);

// A GET of via.Url on the station's set-up, redirects followed to http(s) addresses alone (5 at most): the body
// into corpo, up to limite bytes counted decompressed (a small compressed body may unpack to gigabytes). A
// failure is Servidor with libcurl's text or "o servidor respondeu HTTP n" (an HTTP status of 400 or above), and
// libcurl's code in Subcodigo: CURLE_FILESIZE_EXCEEDED for a body above limite. cancelar, when given and set,
// cuts the transfer short (Cancelado).
rResultado BaixaHttp(const SoapEndpoint& via, size_t limite, std::string& corpo,
                     const std::atomic<bool>* cancelar = nullptr);
