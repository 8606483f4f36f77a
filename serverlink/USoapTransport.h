#pragma once
// SOAP 1.1 over HTTP(S) with libcurl: envelope, SOAPAction, content type, proxy, time-outs, faults.
#include "serverlink/USoapCodec.h"

#include <functional>
#include <memory>
#include <string>

// libcurl's global set-up, which is not thread-safe: the program calls it at start, before any thread.
// Later calls do nothing.
void HttpGlobalInit();

// A body libcurl receives, kept up to MaiorTextoRecebido bytes (counted after any decompression).
struct LimitedBody {
    std::string text;
    bool tooLarge = false;
};
// libcurl's write callback for a LimitedBody: it refuses the bytes that would pass the limit, which ends the
// transfer with CURLE_WRITE_ERROR.
size_t CollectLimitedBody(char* data, size_t size, size_t count, void* body);

struct HttpTimeOuts {
    long ConnectTimeout = 15; // seconds to establish the connection
    long TimeOut = 120;       // seconds a call may take in all; a server that goes silent is given up sooner
};
// ConnectTimeout and TimeOut of the section of the station file ([WebService] unless another service has its
// own); a missing, unreadable or non-positive value gives the default.
HttpTimeOuts ReadHttpTimeOuts(const char* section = "WebService", HttpTimeOuts defaults = {});

struct SoapEndpoint {
    std::string Url;
    bool UseProxy = false;
    std::string ProxyServer;
    std::string ProxyUser;
    std::string ProxyPassWord;
    HttpTimeOuts TimeOuts;
};
// The station's way to a service at url: [Proxy] when ProxyNeed is 1, and the time-outs of the station file.
SoapEndpoint StationEndpoint(const std::string& url);

struct SoapBinding {
    std::string Namespace;  // of the operation element and its parameters
    std::string ActionBase; // SOAPAction is ActionBase + operation, in double quotes
};

// The parsed reply of one call; Result() is the operation's result element, empty when the reply has none.
class SoapReply {
  public:
    pugi::xml_node Result() const { return result_; }

  private:
    friend class SoapClient;
    std::unique_ptr<pugi::xml_document> document_;
    pugi::xml_node result_;
};

// Whether libcurl may send a request again by itself when the kept connection it went out on dies before the
// reply. Operations that create something on the server go out on a new connection, which is never re-sent:
// the caller sees the failure and the server at most one request.
enum class SoapResend { Allowed, Never };

// One client for the routine that creates it; never shared between threads. A reply is read up to
// MaiorTextoRecebido bytes; a larger one is refused as malformed. Every request that libcurl re-sent is traced.
class SoapClient {
  public:
    // utf8ContentType: requests declare text/xml; charset="utf-8" instead of plain text/xml.
    SoapClient(SoapEndpoint endpoint, SoapBinding binding, bool utf8ContentType);
    ~SoapClient();
    SoapClient(SoapClient&&) noexcept;
    SoapClient& operator=(SoapClient&&) noexcept;

    const SoapEndpoint& Endpoint() const;
    void SetUrl(const std::string& url);

    // Sends one request whose operation element parameters() fills. Throws SoapError.
    SoapReply Call(const std::string& operation, const std::function<void(pugi::xml_node)>& parameters,
                   SoapResend resend = SoapResend::Allowed);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
