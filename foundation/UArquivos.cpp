#include "foundation/UArquivos.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sys/stat.h>

#include "foundation/UNotificador.h"
#include "foundation/UTrace.h"

namespace {

namespace fs = std::filesystem;

PerguntaApagarArquivo perguntaApagar;

std::string Minusculas(std::string texto) {
    std::transform(texto.begin(), texto.end(), texto.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return texto;
}

bool Existe(const std::string& caminho) {
    struct stat info;
    return lstat(caminho.c_str(), &info) == 0;
}

bool NomeDentroDaPasta(const std::string& nome) {
    return !nome.empty() && nome != "." && nome != ".." && nome.find('/') == std::string::npos;
}

} // namespace

std::vector<std::string> ListaArquivos(const std::string& pasta, int /*atributos*/, const std::string& extensao,
                                       long long tamanhoMinimo) {
    std::string ext = extensao.empty() || extensao[0] != '.' ? "." + extensao : extensao;
    std::string dir = pasta.empty() || pasta.back() == '/' ? pasta : pasta + "/";
    std::vector<std::string> nomes;
    std::error_code erro;
    fs::directory_iterator it(dir.empty() ? "." : dir, erro);
    for (; !erro && it != fs::directory_iterator(); it.increment(erro)) {
        std::error_code e;
        if (!it->is_regular_file(e))
            continue;
        std::string nome = it->path().filename().string();
        size_t ponto = nome.rfind('.');
        if (ponto == std::string::npos || Minusculas(nome.substr(ponto)) != Minusculas(ext))
            continue;
        auto tamanho = it->file_size(e);
        if (e || static_cast<long long>(tamanho) <= tamanhoMinimo)
            continue;
        nomes.push_back(nome);
    }
    std::sort(nomes.begin(), nomes.end(), [](const std::string& a, const std::string& b) {
        std::string ma = Minusculas(a);
        std::string mb = Minusculas(b);
        return ma != mb ? ma < mb : a < b;
    });
    return nomes;
}

void DefinePerguntaApagarArquivo(PerguntaApagarArquivo pergunta) {
    perguntaApagar = std::move(pergunta);
}

std::string MensagemArquivoNaoApagado(const std::string& nome) {
    return "O Arquivo \"" + nome + "\" não pode ser Apagado\r" +
           "Se o arquivo estiver aberto por outro programa ele não pode ser Removido\r" +
           "Feche o programa com o arquivo aberto e [Sim] para tentar novamente ou [Cancelar] para manter o arquivo";
}

void ApagaArquivos(const std::vector<std::string>& arquivos, const std::string& pasta, const std::string& arquivoFoto) {
    for (const std::string& nome : arquivos) {
        if (nome == arquivoFoto && !arquivoFoto.empty())
            continue;
        if (!NomeDentroDaPasta(nome)) {
            Trace("Nome de arquivo recusado ao apagar: " + nome, true);
            continue;
        }
        std::string caminho = pasta + nome;
        std::remove(caminho.c_str());
        while (Existe(caminho)) {
            std::string texto = MensagemArquivoNaoApagado(nome);
            if (!perguntaApagar) {
                MostraMensagem(texto);
                break;
            }
            if (!perguntaApagar(texto))
                break;
            std::remove(caminho.c_str());
        }
    }
}

bool ArquivoEmGravacao(const std::string& caminho) {
    std::error_code erro;
    const auto escrito = std::filesystem::last_write_time(caminho, erro);
    if (erro)
        return false;
    const auto idade = std::filesystem::file_time_type::clock::now() - escrito;
    const auto limite = std::chrono::seconds(SegundosArquivoEmGravacao);
    return idade < limite && idade > -limite;
}

std::vector<std::string> ListaArquivosProntos(const std::string& pasta, const std::string& extensao,
                                              long long tamanhoMinimo) {
    std::vector<std::string> lista;
    for (std::string& nome : ListaArquivos(pasta, 63, extensao, tamanhoMinimo))
        if (!ArquivoEmGravacao(pasta + nome))
            lista.push_back(std::move(nome));
    return lista;
}
