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

} // namespace

std::string CodificaBase64(const std::string& bytes) {
    std::string texto(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(texto.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    texto.resize(static_cast<size_t>(n));
    return texto;
}

ZRFileUploadWSSoap::ZRFileUploadWSSoap(SoapEndpoint endpoint) : client_(std::move(endpoint), UploadBinding(), false) {}

std::string ZRFileUploadWSSoap::Upload(const std::string& fileName, const std::string& fileContent) {
    const std::string conteudo = CodificaBase64(fileContent);
    return TextoDoResultado(client_.Call("Upload", [&](pugi::xml_node op) {
        soap::Write(op, "fileName", fileName);
        soap::Write(op, "fileContent", conteudo);
    }));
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
