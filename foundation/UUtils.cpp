/*
 * Text helpers that count UTF-8 characters rather than bytes, rebuild dates as "dd/mm/yyyy", pad
 * numbers, end paths with "/", trim text and read version numbers. CharOffset, CharCount and
 * PrimeirosCaracteres all treat a byte of the form 10xxxxxx as part of the character before it,
 * and Copy builds on CharOffset. ParseVersion reads each piece with ToInt, whose invalid_argument
 * it turns into a Falha.
 */
#include "foundation/UUtils.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

namespace {

// Byte offset of the character at index (0-based) of a UTF-8 text, or its size when there are fewer.
size_t CharOffset(const std::string& text, size_t index) {
    size_t pos = 0;
    while (pos < text.size() && index > 0) {
        ++pos;
        // Skips continuation bytes, so "éa" (é is two bytes) gives offset 2 for index 1.
        while (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80)
            ++pos;
        --index;
    }
    return pos;
}

// count characters from the 1-based position first; positions past the end give what exists.
std::string Copy(const std::string& text, size_t first, size_t count) {
    size_t from = CharOffset(text, first - 1);
    // The end is counted on the remainder starting at from: Copy("abcdef", 3, 2) gives from=2,
    // to=4, and so "cd".
    size_t to = from + CharOffset(text.substr(from), count);
    return text.substr(from, to - from);
}

int ToInt(const std::string& piece) {
    if (piece.empty())
        return 0;
    const bool negative = piece[0] == '-';
    const size_t start = negative || piece[0] == '+' ? 1 : 0;
    int64_t v = 0;
    const char* end = piece.data() + piece.size();
    auto [ptr, ec] = std::from_chars(piece.data() + start, end, v);
    // A digit must come right after at most one sign, so "--5", "+-5" and " 5" are refused even
    // where from_chars would read them.
    bool digitFirst = start < piece.size() && piece[start] >= '0' && piece[start] <= '9';
    // A negative number may reach 2147483648, so "-2147483648" fits and "2147483648" is refused.
    // ptr != end refuses trailing text such as "12a".
    if (!digitFirst || ec != std::errc() || ptr != end || v > (negative ? 2147483648LL : INT32_MAX))
        throw std::invalid_argument("'" + piece + "' is not a valid integer value");
    return static_cast<int>(negative ? -v : v);
}

} // namespace

std::string IsoDateToBr(const std::string& text) {
    if (text.empty())
        return {};
    // Positions 9, 6 and 1 are the day, month and year of "yyyy-mm-dd".
    return Copy(text, 9, 2) + "/" + Copy(text, 6, 2) + "/" + Copy(text, 1, 4);
}

std::string CompactDateToBr(const std::string& text) {
    if (text.empty() || text.find('/') != std::string::npos)
        return text;
    return Copy(text, 1, 2) + "/" + Copy(text, 3, 2) + "/" + Copy(text, 5, 4);
}

std::string ZeroPad(int number, int width) {
    std::string digits = std::to_string(number);
    if (width > 0 && digits.size() < static_cast<size_t>(width))
        digits.insert(0, static_cast<size_t>(width) - digits.size(), '0');
    return digits;
}

std::string AddTrailingBackslash(const std::string& text) {
    if (text.empty() || text.back() == '/')
        return text;
    return text + "/";
}

std::string Trim(const std::string& text) {
    size_t begin = 0, end = text.size();
    // Every byte up to 0x20 is dropped; UTF-8 bytes of multibyte characters are 0x80 or above, so
    // they stay.
    while (begin < end && static_cast<unsigned char>(text[begin]) <= 0x20)
        ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 0x20)
        --end;
    return text.substr(begin, end - begin);
}

size_t CharCount(const std::string& text) {
    size_t count = 0;
    for (char c : text)
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

std::string GetSystemRoot() {
    const char* root = std::getenv("SYSTEMROOT");
    return root ? root : "";
}

rResultado ParseVersion(const std::string& version, int& major, int& minor, int& release, int& build) {
    if (version.find('.') == std::string::npos)
        return Sucesso();
    std::string rest = version;
    auto next = [&rest] {
        size_t dot = rest.find('.');
        // With no dot left, next gives 0 and leaves rest for the build. "1.2" therefore gives 1,
        // 0, 0, 2.
        if (dot == std::string::npos)
            return 0;
        std::string piece = rest.substr(0, dot);
        rest.erase(0, dot + 1);
        return ToInt(piece);
    };
    try {
        const int a = next();
        const int b = next();
        const int c = next();
        const int d = ToInt(rest);
        // Assigned only after all four pieces parsed, so a failure leaves the outputs as they
        // were.
        major = a;
        minor = b;
        release = c;
        build = d;
        return Sucesso();
    } catch (const std::invalid_argument& e) {
        return Falha(ECodigoResultado::Falha, "Versão inválida: " + version, e.what());
    }
}

std::string PrimeirosCaracteres(const std::string& texto, size_t n) {
    size_t caracteres = 0;
    for (size_t i = 0; i < texto.size(); ++i) {
        // Cuts before the (n+1)th character: "aéb" with n=2 finds lead bytes at 0, 1 and 3, and
        // returns "aé".
        if ((static_cast<unsigned char>(texto[i]) & 0xC0) != 0x80 && caracteres++ == n)
            return texto.substr(0, i);
    }
    return texto;
}

std::string EmUmaLinha(const std::string& texto) {
    std::string linha;
    linha.reserve(texto.size());
    for (size_t inicio = 0;;) {
        const size_t quebra = texto.find_first_of("\r\n", inicio);
        linha.append(texto, inicio, quebra == std::string::npos ? std::string::npos : quebra - inicio);
        if (quebra == std::string::npos)
            return linha;
        // CR LF counts as one break: "a\r\nb\nc" gives "a | b | c", while "a\n\nb" gives "a |  |
        // b".
        const bool crlf = texto[quebra] == '\r' && quebra + 1 < texto.size() && texto[quebra + 1] == '\n';
        inicio = quebra + (crlf ? 2 : 1);
        linha += " | ";
    }
}
