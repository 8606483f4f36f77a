#include "capture/UParametros.h"

#include <algorithm>
#include <cctype>
#include <cstring>

std::vector<std::string> NomesParametros;
std::vector<std::string> ValoresParametros;

namespace {

std::string SemEspacosCodificados(std::string texto) {
    for (size_t pos = texto.find("%20"); pos != std::string::npos; pos = texto.find("%20", pos + 1))
        texto.replace(pos, 3, " ");
    return texto;
}

bool NomeSenha(const std::string& token) {
    std::string nome = token.substr(0, token.find('='));
    std::transform(nome.begin(), nome.end(), nome.begin(), [](unsigned char c) { return std::toupper(c); });
    return nome == "PASSWORD" && token.find('=') != std::string::npos;
}

} // namespace

void SeparaParametros(const std::vector<std::string>& tokens) {
    NomesParametros.clear();
    ValoresParametros.clear();
    for (const std::string& token : tokens) {
        std::vector<std::string> partes = DivideTexto(token, '=');
        if (partes.size() != 2)
            continue;
        NomesParametros.push_back(SemEspacosCodificados(partes[0]));
        ValoresParametros.push_back(SemEspacosCodificados(partes[1]));
    }
}

std::string PegaParametro(const std::string& nome) {
    for (size_t i = 0; i < NomesParametros.size(); ++i)
        if (NomesParametros[i] == nome)
            return ValoresParametros[i];
    return {};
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
        limpo.pop_back();
        // The value's length would show through blanks: the rest of the argument moves over it.
        std::memcpy(argv[i], limpo.data(), limpo.size());
        std::memset(argv[i] + limpo.size(), 0, tamanho - limpo.size());
    }
}
