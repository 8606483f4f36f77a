/*
 * Splits the name=value tokens another program passes at start into two parallel lists, one for
 * names and one for values, and scrubs password values out of the process's own argv.
 * SeparaParametros fills the rParametros that PegaParametro and ExisteParametro then search by
 * exact name. ApagaSenhaArgumentos rewrites argv in place, so the tokens must be taken from argv
 * before it runs.
 */
#include "capture/UParametros.h"

#include "foundation/UTextos.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

std::string SemEspacosCodificados(std::string texto) {
    // The search resumes one past the space just written, so consecutive codes all decode:
    // "a%20%20b" becomes "a  b".
    for (size_t pos = texto.find("%20"); pos != std::string::npos; pos = texto.find("%20", pos + 1))
        texto.replace(pos, 3, 1, ' ');
    return texto;
}

bool NomeSenha(const std::string& token) {
    std::string nome = token.substr(0, token.find('='));
    std::transform(nome.begin(), nome.end(), nome.begin(), [](unsigned char c) { return std::toupper(c); });
    // A bare "PassWord" with no '=' is not a password pair, so it is left as it is.
    return nome == "PASSWORD" && token.find('=') != std::string::npos;
}

} // namespace

rParametros SeparaParametros(const std::vector<std::string>& tokens) {
    rParametros parametros;
    for (const std::string& token : tokens) {
        std::vector<std::string> partes = DivideTexto(token, '=');
        // A token that DivideTexto does not split into exactly two parts is skipped, and so are
        // its name and value.
        if (partes.size() != 2)
            continue;
        parametros.NomesParametros.push_back(SemEspacosCodificados(partes[0]));
        parametros.ValoresParametros.push_back(SemEspacosCodificados(partes[1]));
    }
    return parametros;
}

std::string PegaParametro(const rParametros& parametros, const std::string& nome) {
    for (size_t i = 0; i < parametros.NomesParametros.size(); ++i)
        if (parametros.NomesParametros[i] == nome)
            return parametros.ValoresParametros[i];
    return {};
}

bool ExisteParametro(const rParametros& parametros, const std::string& nome) {
    const std::vector<std::string>& nomes = parametros.NomesParametros;
    return std::find(nomes.begin(), nomes.end(), nome) != nomes.end();
}

void ApagaSenhaArgumentos(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const size_t tamanho = std::strlen(argv[i]);
        const std::string argumento(argv[i], tamanho);
        if (argumento.find('|') == std::string::npos)
            continue;
        std::string limpo;
        for (const std::string& token : DivideTexto(argumento, '|'))
            limpo += (NomeSenha(token) ? token.substr(0, token.find('=') + 1) : token) + "|";
        // This drops the '|' appended after the last token.
        limpo.pop_back();
        // The value's length would show through blanks: the rest of the argument moves over it.
        std::memcpy(argv[i], limpo.data(), limpo.size());
        std::memset(argv[i] + limpo.size(), 0, tamanho - limpo.size());
    }
}
