#pragma once
// SOAP 1.1 over HTTP(S) with libcurl: envelope, SOAPAction, content type, proxy, time-outs, faults.
#include "serverlink/UCurl.h"
#include "serverlink/USoapCodec.h"

#include <functional>
#include <memory>
#include <string>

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
    // The received text, parsed in place: the document's names and values point into it. Its buffer goes back
    // to the buffers kept for the next replies.
    struct ReturnText {
        void operator()(std::string* text) const;
    };
    std::unique_ptr<std::string, ReturnText> text_;
    std::unique_ptr<pugi::xml_document> document_;
    pugi::xml_node result_;
};

// Whether libcurl may send a request again by itself when the kept connection it went out on dies before the
// reply. Operations that create something on the server go out on a new connection, which is never re-sent:
// the caller sees the failure and the server at most one request.
enum class SoapResend { Allowed, Never };

// One client for the routine that creates it; never shared between threads. Its connections come from, and go
// back to, the cache the station's clients of its route on its thread share (CurlHandle::ShareConnections). A reply is
// read up to MaiorTextoRecebido bytes; a larger one is refused as malformed. Every request that libcurl re-sent is
// traced.
class SoapClient {
  public:
    // utf8ContentType: requests declare text/xml; charset="utf-8" instead of plain text/xml.
    SoapClient(SoapEndpoint endpoint, SoapBinding binding, bool utf8ContentType);
    ~SoapClient();
    SoapClient(SoapClient&&) noexcept;
    SoapClient& operator=(SoapClient&&) noexcept;

    const SoapEndpoint& Endpoint() const;
    void SetUrl(const std::string& url);
    // Called on the calling thread as soon as each call's transfer ends, its reply in or failed, before the reply
    // is parsed.
    void OnReceived(std::function<void()> received);

    // Sends one request whose operation element parameters() fills. Throws SoapError.
    SoapReply Call(const std::string& operation, const std::function<void(pugi::xml_node)>& parameters,
                   SoapResend resend = SoapResend::Allowed);
    // The request Call would send, and the sending of a request so built (Call is the two in turn).
    std::string Envelope(const std::string& operation, const std::function<void(pugi::xml_node)>& parameters) const;
    SoapReply Send(const std::string& operation, const std::string& envelope, SoapResend resend = SoapResend::Allowed);
    // Send that calls meanwhile once on the calling thread while the server works on the request (as soon as the
    // request went out, or when the transfer ended before that), so that the caller's own work overlaps the round
    // trip. An exception of meanwhile ends the transfer and passes to the caller.
    SoapReply Send(const std::string& operation, const std::string& envelope, SoapResend resend,
                   const std::function<void()>& meanwhile);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
