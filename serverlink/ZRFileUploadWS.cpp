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

std::string DecodificaBase64(const std::string& texto) {
    std::string limpo;
    limpo.reserve(texto.size());
    for (char c : texto) {
        if (c != '\r' && c != '\n' && c != ' ' && c != '\t')
            limpo += c;
    }
    if (limpo.size() % 4 != 0)
        throw std::invalid_argument("base64 de tamanho inválido");
    std::string bytes(limpo.size() / 4 * 3, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                  reinterpret_cast<const unsigned char*>(limpo.data()), static_cast<int>(limpo.size()));
    if (n < 0)
        throw std::invalid_argument("base64 inválido");
    // EVP_DecodeBlock counts the padding as zero bytes.
    size_t tamanho = static_cast<size_t>(n);
    if (!limpo.empty() && limpo.back() == '=')
        tamanho -= limpo[limpo.size() - 2] == '=' ? 2u : 1u;
    bytes.resize(tamanho);
    return bytes;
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

ZRFileUploadWSSoap GetZRFileUploadWSSoap() {
    return ZRFileUploadWSSoap(StationEndpoint(Config.SendFile));
}
