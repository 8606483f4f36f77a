/*
 * Splits text into pieces in two ways. DivideTexto cuts at every separator and keeps empty pieces.
 * SplitCommaText reads a comma list in which a double-quoted item may hold commas and doubled
 * quotes; unquoted items are trimmed by Trimmed, and empty items are dropped.
 */
#include "foundation/UTextos.h"

namespace {

std::string Trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return "";
    // A non-blank byte exists here, so the last search cannot fail: "  ab \n" gives first 2, last
    // 3, and so "ab".
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

} // namespace

std::vector<std::string> DivideTexto(const std::string& texto, char separador) {
    std::vector<std::string> partes;
    size_t inicio = 0;
    // Each search restarts just past the previous separator. For "a||b": p=1 gives "a", p=2 gives
    // "", and the tail gives "b".
    for (size_t p = texto.find(separador); p != std::string::npos; p = texto.find(separador, inicio)) {
        partes.push_back(texto.substr(inicio, p - inicio));
        inicio = p + 1;
    }
    // The tail after the last separator is always added, so "" gives one "" and "a|" ends with "".
    partes.push_back(texto.substr(inicio));
    return partes;
}

std::vector<std::string> SplitCommaText(const std::string& text) {
    std::vector<std::string> items;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
            ++i;
        std::string item;
        if (i < text.size() && text[i] == '"') {
            for (++i; i < text.size(); ++i) {
                if (text[i] != '"') {
                    item += text[i];
                } else if (i + 1 < text.size() && text[i + 1] == '"') {
                    // A doubled quote inside quotes is a literal quote: "a""b" in quotes gives
                    // a"b.
                    item += '"';
                    ++i;
                } else {
                    ++i;
                    break;
                }
            }
            // Text after the closing quote up to the comma is skipped: quoted a, then " x,b",
            // gives "a" and "b".
            while (i < text.size() && text[i] != ',')
                ++i;
        } else {
            const size_t comma = text.find(',', i);
            item = Trimmed(text.substr(i, comma == std::string::npos ? std::string::npos : comma - i));
            i = comma == std::string::npos ? text.size() : comma;
        }
        // Empty items are dropped, so "a,,b" and a quoted "" add nothing.
        if (!item.empty())
            items.push_back(item);
        // Steps past the comma, or past the end when none was found.
        ++i;
    }
    return items;
}
