#include "serverlink/ZRFileUploadWS.h"

#include "foundation/UConfig.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace {

SoapBinding UploadBinding() {
    return {kZRFileUploadNamespace, kZRFileUploadNamespace};
}

std::string TextoDoResultado(const SoapReply& reply) {
    std::string texto;
    soap::Read(reply.Result(), texto);
    return texto;
}

// The base64 of the bytes appended to texto.
void AcrescentaBase64(std::string& texto, std::string_view bytes) {
    const size_t antes = texto.size();
    // EVP_EncodeBlock ends its text with a NUL, which the last resize drops.
    texto.resize(antes + 4 * ((bytes.size() + 2) / 3) + 1);
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(texto.data() + antes),
                                  reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    texto.resize(antes + static_cast<size_t>(n));
}

} // namespace

std::string CodificaBase64(const std::string& bytes) {
    std::string texto;
    AcrescentaBase64(texto, bytes);
    return texto;
}

ZRFileUploadWSSoap::ZRFileUploadWSSoap(SoapEndpoint endpoint) : client_(std::move(endpoint), UploadBinding(), false) {}

std::string ZRFileUploadWSSoap::Upload(const std::string& fileName, const std::string& fileContent) {
    return TextoDoResultado(client_.Send("Upload", EnvelopeUpload(fileName, fileContent)));
}

std::string ZRFileUploadWSSoap::SendUpload(const std::string& envelope, const std::function<void()>& meanwhile) {
    return TextoDoResultado(client_.Send("Upload", envelope, SoapResend::Allowed, meanwhile));
}

std::string ZRFileUploadWSSoap::EnvelopeUpload(const std::string& fileName, const std::string& fileContent) const {
    // Base64 never needs escaping: the part's text takes the place of a one-letter stand-in in the request the XML
    // writer makes, which would otherwise look at each of its characters.
    const std::string molde = client_.Envelope("Upload", [&](pugi::xml_node op) {
        soap::Write(op, "fileName", fileName);
        soap::Write(op, "fileContent", std::string("A"));
    });
    // The last element's end: a name's "<" is escaped, so the stand-in is the one before it.
    const size_t lugar = molde.rfind("A</fileContent>");
    std::string envelope;
    envelope.reserve(molde.size() + 4 * ((fileContent.size() + 2) / 3) + 1);
    envelope.append(molde, 0, lugar);
    AcrescentaBase64(envelope, fileContent);
    envelope.append(molde, lugar + 1);
    return envelope;
}

std::string ZRFileUploadWSSoap::Merge(const std::vector<std::string>& fileNames, const std::string& finalFileName) {
    return TextoDoResultado(client_.Call(
        "Merge",
        [&](pugi::xml_node op) {
            soap::Write(op, "fileNames", fileNames);
            soap::Write(op, "finalFileName", finalFileName);
        },
        SoapResend::Never));
}

void ZRFileUploadWSSoap::SetUrl(const std::string& url) {
    client_.SetUrl(url);
}

ZRFileUploadWSSoap GetZRFileUploadWSSoap(const rFonteCaptura& config) {
    return ZRFileUploadWSSoap(StationEndpoint(config.SendFile, config));
}
