/*
 * Encrypts and decrypts stored text. EncryptText converts the text to Windows-1252, frames it in
 * 8-byte blocks ending with a count block, enciphers it with Cipher and writes it as Base64.
 * DecryptText undoes each step and returns an empty string as soon as the framing does not hold.
 * Key is derived again from the INI's pass phrase on every call, so the same INI must be used in
 * both directions.
 */
#include "foundation/encrypt.h"

#include "foundation/UChaves.h"
#include "platform/Cp1252.h"

#include <memory>
#include <openssl/evp.h>

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// A shorter pass phrase is padded with zero bytes and a longer one is cut, so the key is always 16
// bytes, which is what the two-key EDE cipher takes.
std::string Key(const std::string& iniFileName) {
    std::string key = Utf8ToCp1252(PassPhrase(iniFileName)).substr(0, 16);
    key.resize(16, '\0');
    return key;
}

// ECB over whole blocks; "" when the cipher refuses.
std::string Cipher(const std::string& input, bool encrypt, const std::string& iniFileName) {
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    const std::string key = Key(iniFileName);
    if (!ctx || EVP_CipherInit_ex(ctx.get(), EVP_des_ede_ecb(), nullptr,
                                  reinterpret_cast<const unsigned char*>(key.data()), nullptr, encrypt ? 1 : 0) != 1)
        return {};
    // With padding off, input that is not a whole number of 8-byte blocks makes the final step
    // fail, and Cipher then returns "". Both callers pass only whole blocks.
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    // One spare block of room; with padding off, n + tail ends up equal to the input size.
    std::string out(input.size() + 8, '\0');
    int n = 0;
    int tail = 0;
    auto* dst = reinterpret_cast<unsigned char*>(out.data());
    if (EVP_CipherUpdate(ctx.get(), dst, &n, reinterpret_cast<const unsigned char*>(input.data()),
                         static_cast<int>(input.size())) != 1 ||
        EVP_CipherFinal_ex(ctx.get(), dst + n, &tail) != 1)
        return {};
    out.resize(static_cast<size_t>(n + tail));
    return out;
}

std::string Base64Encode(const std::string& bytes) {
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // The cast goes through unsigned char so that bytes from 0x80 up are not sign-extended
        // into the high bits of v.
        auto byte = [&bytes](size_t k) { return static_cast<unsigned>(static_cast<unsigned char>(bytes[k])); };
        unsigned v = byte(i) << 16;
        if (i + 1 < bytes.size())
            v |= byte(i + 1) << 8;
        if (i + 2 < bytes.size())
            v |= byte(i + 2);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        // A missing byte in the last group becomes '='. For example, 4 bytes encode as 8
        // characters, the last two being "==".
        out += i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kAlphabet[v & 63] : '=';
    }
    return out;
}

// Strict: whole quartets of the alphabet, "=" only as the last one or two characters.
bool Base64Decode(const std::string& text, std::string& bytes) {
    if (text.size() % 4 != 0)
        return false;
    // "QUI=" gives last = 2 and pad 1. "====" and an empty text have no character other than '='
    // and fail, and "A===" would need pad 3 and fails.
    const size_t last = text.find_last_not_of('=');
    if (last == std::string::npos || text.size() - last - 1 > 2)
        return false;
    const size_t pad = text.size() - last - 1;
    bytes.clear();
    unsigned v = 0;
    for (size_t i = 0; i < text.size() - pad; ++i) {
        // The search covers only the 64 alphabet characters, so a '=' inside the text, or any
        // other character, fails.
        const char* p = std::char_traits<char>::find(kAlphabet, 64, text[i]);
        if (!p)
            return false;
        v = (v << 6) | static_cast<unsigned>(p - kAlphabet);
        if (i % 4 == 3) {
            bytes += static_cast<char>(v >> 16);
            bytes += static_cast<char>(v >> 8);
            bytes += static_cast<char>(v);
            v = 0;
        }
    }
    // Pad 1 leaves three sextets (18 bits): two bytes sit in the top 16 bits and the low 2 bits
    // are dropped. Pad 2 leaves 12 bits, of which the top 8 are one byte.
    if (pad == 1) {
        bytes += static_cast<char>(v >> 10);
        bytes += static_cast<char>(v >> 2);
    } else if (pad == 2) {
        bytes += static_cast<char>(v >> 4);
    }
    return true;
}

} // namespace

std::string EncryptText(const std::string& plain, const std::string& iniFileName) {
    std::string blocks = Utf8ToCp1252(plain);
    // 13 bytes give count 5 and become 16 bytes with byte 15 set to 5. 16 bytes give count 0 and
    // gain a whole block of zeros. An empty text becomes one zero block.
    const size_t count = blocks.size() % 8;
    blocks.resize(blocks.size() - count + 8, '\0');
    blocks.back() = static_cast<char>(count);
    return Base64Encode(Cipher(blocks, true, iniFileName));
}

std::string DecryptText(const std::string& stored, const std::string& iniFileName) {
    std::string cipherBytes;
    if (stored.empty() || !Base64Decode(stored, cipherBytes) || cipherBytes.empty() || cipherBytes.size() % 8 != 0)
        return {};
    std::string plain = Cipher(cipherBytes, false, iniFileName);
    // Cipher returns "" when OpenSSL refuses, so a size mismatch marks a failed decryption.
    if (plain.size() != cipherBytes.size())
        return {};
    const auto count = static_cast<unsigned char>(plain.back());
    if (count > 7)
        return {};
    // 16 decrypted bytes with count 5 keep 8 + 5 = 13 bytes, the length that EncryptText started
    // from.
    plain.resize(plain.size() - 8 + count);
    return Cp1252ToUtf8(plain);
}
