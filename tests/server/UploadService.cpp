// The upload service's answers: parts kept by name, joined by Merge into the package of a batch.
#include "server/CaptureTestServer.h"

#include <openssl/evp.h>

#include <algorithm>
#include <iterator>

namespace {

// Tabs, spaces and line breaks are ignored. A length that is not a multiple of four, or an
// undecodable block, ends in a SOAP fault. Empty text decodes to an empty string.
std::string DecodeBase64(const std::string& text) {
    auto blank = [](char c) { return c == '\r' || c == '\n' || c == ' ' || c == '\t'; };
    // Line breaks are rare: only then is the text copied without them.
    std::string stripped;
    const bool hasBlanks = std::any_of(text.begin(), text.end(), blank);
    if (hasBlanks) {
        stripped.reserve(text.size());
        std::remove_copy_if(text.begin(), text.end(), std::back_inserter(stripped), blank);
    }
    const std::string& clean = hasBlanks ? stripped : text;
    if (clean.size() % 4 != 0)
        throw SoapFaultReply("fileContent não é base64");
    std::string bytes(clean.size() / 4 * 3, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                  reinterpret_cast<const unsigned char*>(clean.data()), static_cast<int>(clean.size()));
    if (n < 0)
        throw SoapFaultReply("fileContent não é base64");
    size_t size = static_cast<size_t>(n);
    // The decoder counts padding as output bytes: "TWE=" returns 3, and one '=' trims that to 2.
    if (!clean.empty() && clean.back() == '=')
        size -= clean[clean.size() - 2] == '=' ? 2u : 1u;
    bytes.resize(size);
    return bytes;
}

// Rejects empty names, names with either slash, and "." or "..".
bool PlainName(const std::string& name) {
    return !name.empty() && name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
           name != "." && name != "..";
}

} // namespace

OperationTable UploadOperations(CaptureData& d) {
    OperationTable ops;
    ops["Upload"] = [&d](SoapExchange& x) {
        const std::string name = x.Text("fileName");
        if (!PlainName(name))
            return x.Reply(std::string("ER - Nome de arquivo inválido: ") + name);
        // A part sent again under the same name replaces the earlier one.
        d.UploadParts[name] = DecodeBase64(x.Text("fileContent"));
        x.Reply(std::string("OK"));
    };
    ops["Merge"] = [&d](SoapExchange& x) {
        const auto names = x.Get<std::vector<std::string>>("fileNames");
        const std::string final = x.Text("finalFileName");
        if (!PlainName(final))
            return x.Reply(std::string("ER - Nome de arquivo inválido: ") + final);
        // Every named part is checked before anything changes, so a missing part leaves all parts
        // in place. The pointers stay valid because the map is not modified until the join is
        // done.
        std::vector<const std::string*> parts;
        size_t size = 0;
        for (const auto& name : names) {
            auto part = d.UploadParts.find(name);
            if (part == d.UploadParts.end())
                return x.Reply("ER - Parte não recebida: " + name);
            parts.push_back(&part->second);
            size += part->second.size();
        }
        std::string package;
        package.reserve(size);
        for (const std::string* part : parts)
            package += *part;
        // Parts are removed only after the join. A name listed twice is appended twice, and its
        // second erase does nothing.
        for (const auto& name : names)
            d.UploadParts.erase(name);
        d.UploadedFiles[final] = std::move(package);
        x.Reply(std::string("OK"));
    };
    return ops;
}
