#pragma once
// The upload service ZRFileUploadWSSoap: a package goes up in parts (Upload) that the server joins (Merge).
#include "serverlink/USoapTransport.h"

#include <functional>
#include <string>
#include <vector>

// The service framework's default namespace; each SOAPAction is this text followed by the operation's name.
inline constexpr const char* kZRFileUploadNamespace = "http://tempuri.org/";

// One client: every part of a package travels over one connection; Merge goes out on a connection of its own,
// so that the transport never joins a package twice by sending Merge again. Operations throw SoapError; the
// requests declare plain text/xml.
class ZRFileUploadWSSoap {
  public:
    explicit ZRFileUploadWSSoap(SoapEndpoint endpoint);

    // fileContent goes base64 on the wire. The reply is "OK" when the part was stored.
    std::string Upload(const std::string& fileName, const std::string& fileContent);
    // Upload of a request EnvelopeUpload made, meanwhile called while the server works on it (SoapClient::Send).
    std::string SendUpload(const std::string& envelope, const std::function<void()>& meanwhile);
    std::string Merge(const std::vector<std::string>& fileNames, const std::string& finalFileName);
    // The request Upload sends.
    std::string EnvelopeUpload(const std::string& fileName, const std::string& fileContent) const;

    // Points the client at another address of the service, keeping its connection when the host is the same.
    void SetUrl(const std::string& url);
    const SoapEndpoint& Endpoint() const { return client_.Endpoint(); }

  private:
    SoapClient client_;
};

// A client addressed to [Upload] SendFile, with the proxy of [Proxy] and the time-outs of the station file.
ZRFileUploadWSSoap GetZRFileUploadWSSoap(const rFonteCaptura& config);

// Base64 of the bytes, on one line.
std::string CodificaBase64(const std::string& bytes);
