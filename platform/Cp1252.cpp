/*
 * Converts text between Windows-1252 bytes and UTF-8, and inspects UTF-8 text. A byte maps to a
 * code point through the constant 32-entry table for 0x80..0x9F and unchanged elsewhere, and maps
 * back by a scan of the same table. AppendUtf8 and NextCode encode and decode one UTF-8 sequence,
 * and the public functions loop over whole strings with them. DecodeTextBytes drops a leading mark
 * and then picks UTF-8 or Windows-1252 by whether the rest is valid UTF-8.
 */
#include "platform/Cp1252.h"

#include <algorithm>
#include <cstdint>

namespace {

// 0x80..0x9F; 0 marks the five bytes Windows-1252 leaves undefined (kept as the C1 control of that value).
const char32_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                            0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                            0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char32_t ByteToCode(unsigned char b) {
    if (b < 0x80 || b >= 0xA0)
        return b;
    char32_t c = kHigh[b - 0x80];
    // An undefined slot yields the byte itself, so 0x81 becomes U+0081 and comes back as 0x81
    // through CodeToByte.
    return c ? c : b;
}

int CodeToByte(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<int>(c);
    // Outside the plain ranges only table entries match; U+0080 finds none, since its slot is not
    // zero, and gets -1, as does anything above 0xFFFF.
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == c || (kHigh[i] == 0 && c == char32_t(0x80 + i)))
            return 0x80 + i;
    return -1;
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        // Two bytes for U+0080..U+07FF; for example 0xE9 gives 0xC0|3 = 0xC3, then 0x80|0x29 =
        // 0xA9.
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Decodes one UTF-8 sequence at i; returns false on a malformed one.
bool NextCode(const std::string& s, size_t& i, char32_t& code) {
    auto b = static_cast<unsigned char>(s[i]);
    // The lead byte sets the count of continuation bytes: 110xxxxx one, 1110xxxx two, 11110xxx
    // three; a stray continuation byte or 0xF8..0xFF is malformed.
    const int leitura = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
    if (leitura < 0)
        return false;
    const auto extra = static_cast<size_t>(leitura);
    code = extra == 0 ? b : static_cast<char32_t>(b & (0x3F >> extra));
    for (size_t k = 1; k <= extra; ++k) {
        if (i + k >= s.size())
            return false;
        auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80)
            return false;
        code = (code << 6) | (c & 0x3F);
    }
    static const char32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
    // Rejects overlong forms (C0 80 decodes to 0, below the two-byte minimum 0x80), values past
    // U+10FFFF, and surrogates.
    if (code < kMin[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return false;
    // i moves only on success, so after a failure the caller still points at the bad byte.
    i += extra + 1;
    return true;
}

} // namespace

bool IsValidUtf8(const std::string& bytes) {
    size_t i = 0;
    char32_t code;
    while (i < bytes.size())
        if (!NextCode(bytes, i, code))
            return false;
    return true;
}

std::string Cp1252ToUtf8(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    for (char c : bytes)
        AppendUtf8(out, ByteToCode(static_cast<unsigned char>(c)));
    return out;
}

std::string Utf8ToCp1252(const std::string& utf8, bool* complete) {
    // Plain ASCII, as most texts are, reads the same in both.
    if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        if (complete)
            *complete = true;
        return utf8;
    }
    std::string out;
    out.reserve(utf8.size());
    bool all = true;
    size_t i = 0;
    while (i < utf8.size()) {
        char32_t code;
        // NextCode left i unchanged, so copying the byte with i++ steps past exactly one byte and
        // the loop cannot stall; such a byte does not clear all.
        if (!NextCode(utf8, i, code)) {
            // A stray byte is taken as Windows-1252 already.
            out += utf8[i++];
            continue;
        }
        int b = CodeToByte(code);
        if (b < 0) {
            all = false;
            b = '?';
        }
        out += static_cast<char>(b);
    }
    if (complete)
        *complete = all;
    return out;
}

bool FitsCp1252(const std::string& utf8) {
    bool complete = true;
    Utf8ToCp1252(utf8, &complete);
    // Stray bytes pass through Utf8ToCp1252 without clearing complete, so validity is checked
    // separately.
    return complete && IsValidUtf8(utf8);
}

std::string DecodeTextBytes(const std::string& bytes) {
    // The mark goes first: a marked file with one Windows-1252 byte is read as Windows-1252 without it.
    const std::string body = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? bytes.substr(3) : bytes;
    // The bytes 63 61 66 E9 fail validation and come back as 63 61 66 C3 A9.
    return IsValidUtf8(body) ? body : Cp1252ToUtf8(body);
}

size_t Utf8Length(const std::string& utf8) {
    size_t n = 0;
    // Counts each byte that is not a continuation byte (10xxxxxx); "café" in UTF-8 is five bytes
    // and counts four. Malformed input is not checked.
    for (char c : utf8)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++n;
    return n;
}
