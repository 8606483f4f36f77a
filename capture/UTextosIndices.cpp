/*
 * Formats stored index values for display and looks up the name behind a code. FormataCPFCNPJ
 * splits the text into UTF-8 characters so that its length and mask positions count characters,
 * not bytes. PegaNomePorCodigo runs one query with the code bound as a parameter and turns any
 * failure into an empty string. PegaNomeDocumento is that lookup on the document definitions.
 */
#include "capture/UTextosIndices.h"

#include "foundation/UDbEngine.h"

#include <exception>
#include <vector>

namespace {

// The text cut into its UTF-8 characters.
std::vector<std::string> Caracteres(const std::string& texto) {
    std::vector<std::string> caracteres;
    for (char c : texto) {
        // A byte of the form 10xxxxxx continues the previous character: "é" as 0xC3 0xA9 becomes
        // one element, so a 2-byte character counts once.
        const bool continuacao = (static_cast<unsigned char>(c) & 0xC0) == 0x80;
        // A continuation byte with nothing before it to join becomes an element of its own.
        if (continuacao && !caracteres.empty())
            caracteres.back() += c;
        else
            caracteres.emplace_back(1, c);
    }
    return caracteres;
}

// The characters with sinais[i] written before character i where given.
std::string Mascara(const std::vector<std::string>& caracteres, const std::vector<std::pair<size_t, char>>& sinais) {
    std::string resultado;
    size_t proximo = 0;
    for (size_t i = 0; i < caracteres.size(); ++i) {
        // sinais must be sorted by position, because proximo only moves forward and advances at
        // most once per character. A repeated position writes only its first sign, and a position
        // at or past the end is never written.
        if (proximo < sinais.size() && sinais[proximo].first == i)
            resultado += sinais[proximo++].second;
        resultado += caracteres[i];
    }
    return resultado;
}

} // namespace

std::string FormataCPFCNPJ(const std::string& texto) {
    const std::vector<std::string> caracteres = Caracteres(texto);
    if (caracteres.size() == 11)
        return Mascara(caracteres, {{3, '.'}, {6, '.'}, {9, '-'}});
    if (caracteres.size() == 14)
        return Mascara(caracteres, {{2, '.'}, {5, '.'}, {8, '/'}, {12, '-'}});
    return texto;
}

std::string PegaNomePorCodigo(Database& db, const char* tabela, const char* colunaCodigo, const char* colunaNome,
                              const std::string& codigo) {
    try {
        Query q(db);
        // Only the code goes through a bind; the table and column names are pasted into the SQL
        // text.
        q.Add(std::string("select ") + colunaNome + " from " + tabela + " where " + colunaCodigo +
              " = :Codigo order by Ativo desc ");
        q.Bind("Codigo", codigo);
        q.Open();
        // Only the first row of the ordering is read.
        if (q.Next() && !q.IsNull(colunaNome))
            return q.Text(colunaNome);
    } catch (const std::exception&) {
        // A name that cannot be looked up shows as nothing.
    }
    return {};
}

std::string PegaNomeDocumento(Database& db, const std::string& codigo) {
    return PegaNomePorCodigo(db, "DocDef", "Code", "DocName", codigo);
}
