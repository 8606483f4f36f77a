#include "serverlink/UEnvioWS.h"

#include "foundation/UArquivos.h"
#include "foundation/UEstacao.h"
#include "foundation/UTrace.h"
#include "serverlink/URodadaExportacao.h"
#include "serverlink/ZRFileUploadWS.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

namespace fs = std::filesystem;

std::string HoraAtual() {
    return DbTimeText(TimeOf(LocalNow()));
}

bool ExisteArquivo(const std::string& caminho) {
    std::error_code erro;
    return fs::is_regular_file(caminho, erro);
}

std::string NomeSemPasta(const std::string& caminho) {
    return fs::path(caminho).filename().string();
}

// The part files of a package as the upload goes: each sent part is deleted at once, so that at the end only
// those not yet sent and those whose deletion failed are looked for again, not a few hundred gone ones.
struct PartesEnvio {
    std::vector<std::string> caminhos;
    size_t tratadas = 0; // sent and deleted, or kept in naoApagadas
    std::vector<std::string> naoApagadas;

    void ApagaEnviada(size_t i) {
        if (std::remove(caminhos[i].c_str()) != 0)
            naoApagadas.push_back(caminhos[i]);
        tratadas = i + 1;
    }

    // Deletes whatever part files of the package may still be there.
    void ApagaRestantes(const TEstacao& estacao) {
        std::vector<std::string> nomes;
        for (const std::string& parte : naoApagadas)
            nomes.push_back(NomeSemPasta(parte));
        for (size_t i = tratadas; i < caminhos.size(); ++i)
            nomes.push_back(NomeSemPasta(caminhos[i]));
        if (!nomes.empty())
            ApagaArquivos(estacao.PerguntaApagar, nomes, fs::path(caminhos.front()).parent_path().string() + "/");
    }
};

} // namespace

std::string PastaPartes(const TEstacao& estacao) {
    const std::string temp = estacao.Config.Diretorio + "Temp/";
    std::error_code erro;
    return fs::is_directory(temp, erro) ? temp : estacao.DirZip;
}

std::int64_t TamanhoParteEnvio(const TEstacao& estacao) {
    return static_cast<std::int64_t>(std::max(estacao.Config.TamanhoEnvioArquivo, 10)) * 1024;
}

namespace {

struct Descritor {
    int fd;
    explicit Descritor(int aberto) : fd(aberto) {}
    Descritor(Descritor&& outro) noexcept : fd(std::exchange(outro.fd, -1)) {}
    Descritor(const Descritor&) = delete;
    Descritor& operator=(const Descritor&) = delete;
    Descritor& operator=(Descritor&&) = delete;
    ~Descritor() {
        if (fd >= 0)
            close(fd);
    }
};

// Opens the file for reading and gives its size. Throws std::runtime_error.
Descritor AbreParaLer(const std::string& caminho, size_t& tamanho) {
    Descritor arquivo{open(caminho.c_str(), O_RDONLY | O_CLOEXEC)};
    if (arquivo.fd < 0)
        throw std::runtime_error("Não foi possível abrir " + caminho + ": " + std::strerror(errno));
    struct stat dados {};
    if (fstat(arquivo.fd, &dados) != 0)
        throw std::runtime_error("Falha ao ler " + caminho);
    tamanho = static_cast<size_t>(dados.st_size);
    return arquivo;
}

// Up to n bytes into destino; fewer only at the end of the file. Throws std::runtime_error.
size_t LeBloco(const Descritor& arquivo, char* destino, size_t n, const std::string& caminho) {
    size_t lidos = 0;
    while (lidos < n) {
        const ssize_t lido = read(arquivo.fd, destino + lidos, n - lidos);
        if (lido < 0 && errno == EINTR)
            continue;
        if (lido < 0)
            throw std::runtime_error("Falha ao ler " + caminho);
        if (lido == 0)
            break;
        lidos += static_cast<size_t>(lido);
    }
    return lidos;
}

// The whole file, read straight into a buffer sized to it. Throws std::runtime_error.
std::string LeArquivoInteiro(const std::string& caminho) {
    size_t tamanho = 0;
    const Descritor arquivo = AbreParaLer(caminho, tamanho);
    std::string bytes(tamanho, '\0');
    bytes.resize(LeBloco(arquivo, bytes.data(), bytes.size(), caminho));
    return bytes;
}

} // namespace

std::vector<std::string> DivideArquivo(const std::string& origem, const std::string& nomeBase,
                                       std::int64_t tamanhoParte) {
    if (tamanhoParte <= 0)
        throw std::invalid_argument("tamanho de parte inválido: " + std::to_string(tamanhoParte));
    size_t tamanho = 0;
    const Descritor arquivo = AbreParaLer(origem, tamanho);
    const auto parte = static_cast<size_t>(tamanhoParte);
    const size_t numero = tamanho == 0 ? 1 : (tamanho + parte - 1) / parte;
    // One part's buffer, used again for each: a buffer of the whole package would cost a fresh page per 4 KiB.
    std::string bloco(std::min(tamanho, parte), '\0');
    std::vector<std::string> partes;
    partes.reserve(numero);
    for (size_t ordem = 1; ordem <= numero; ++ordem) {
        partes.push_back(nomeBase + "._" + std::to_string(ordem));
        const size_t bytes = std::min(tamanho - (ordem - 1) * parte, parte);
        // A package that shrinks while it is cut would go up short.
        if (LeBloco(arquivo, bloco.data(), bytes, origem) != bytes)
            throw std::runtime_error("Falha ao ler " + origem + ": o arquivo mudou durante a divisão");
        // A part is as private as the package it comes from.
        if (!GravaArquivoPrivado(partes.back(), std::string_view(bloco.data(), bytes)))
            throw std::runtime_error("Falha ao gravar " + partes.back() + ": " + std::strerror(errno));
    }
    return partes;
}

std::string LeArquivoBytes(const std::string& caminho) {
    return LeArquivoInteiro(caminho);
}

rResultado EnviaArquivoWS(rRodadaExportacao& rodada, const std::string& arquivo, const std::string& lote) {
    const TEstacao& estacao = rodada.Estacao;
    std::string passo = "Inicio envio de Arquivo";
    Trace(passo);
    PartesEnvio partes;
    try {
        ZRFileUploadWSSoap servico = GetZRFileUploadWSSoap(estacao.Config);
        passo = "Gerando Arquivos para Envio";
        Trace(passo);
        const std::string pasta = PastaPartes(estacao);
        if (!ExisteArquivo(arquivo))
            return Falha(ECodigoResultado::Arquivo, passo, "pacote ausente: " + arquivo);
        partes.caminhos = DivideArquivo(arquivo, pasta + lote, TamanhoParteEnvio(estacao));
        passo = "Carregando numero total de arquivos";
        Trace(passo);
        passo = "Total de arquivos " + std::to_string(partes.caminhos.size() - 1);
        Trace(passo);
        passo = "Atualizando ProgressBar";
        Trace(passo);
        passo = "Inicio Envio = " + HoraAtual();
        std::string resumo = "Lote: " + lote + " " + passo;
        Trace(passo);

        using Relogio = std::chrono::steady_clock;
        Relogio::duration anterior{};
        std::vector<std::string> nomes;
        for (size_t i = 0; i < partes.caminhos.size(); ++i) {
            const auto inicio = Relogio::now();
            const std::string bytes = LeArquivoBytes(partes.caminhos[i]);
            const auto restante =
                (static_cast<long long>(partes.caminhos.size()) - static_cast<long long>(i)) * anterior;
            passo = "Enviando Arquivo - " + partes.caminhos[i] + " Tempo Restante de Envio: " +
                    HoraDoDia(std::chrono::duration_cast<std::chrono::seconds>(restante));
            Trace(passo);
            nomes.push_back(NomeSemPasta(partes.caminhos[i]));
            passo = servico.Upload(nomes.back(), bytes);
            if (passo != "OK") {
                const std::string recusa = "ZRWsCapture.Upload - Erro no envio de arquivo";
                Trace(recusa + ": " + passo, true);
                partes.ApagaRestantes(estacao);
                return Falha(ECodigoResultado::Servidor, recusa, passo);
            }
            anterior = Relogio::now() - inicio;
            partes.ApagaEnviada(i);
        }
        passo = "Encerramento Envio = " + HoraAtual();
        resumo += " " + passo;
        Trace(passo);
        passo = "Gerando arquivo no Servidor";
        Trace(passo);

        servico.SetUrl(estacao.Config.EndFile);
        passo = servico.Merge(nomes, lote + ".zip");
        passo = "Retorno Merge " + lote + ".zip" + " " + passo;
        Trace(passo);

        passo = "Gerando Arquivo no Servidor";
        Trace(passo);
        Trace(resumo);
        Trace("Apagando Arquivos temporários");
        partes.ApagaRestantes(estacao);
        return Sucesso();
    } catch (const std::exception& e) {
        partes.ApagaRestantes(estacao);
        Trace("Falha " + passo + " " + e.what(), true);
        AnotaFalhaServidor(rodada, e);
        const bool doServico = dynamic_cast<const SoapError*>(&e) != nullptr;
        return Falha(doServico ? ECodigoResultado::Servidor : ECodigoResultado::Arquivo, passo, e.what());
    }
}

void LimpaDiretorioTemp(const TEstacao& estacao, const std::string& pasta) {
    try {
        std::error_code erro;
        if (pasta.empty() || !fs::is_directory(pasta, erro))
            return;
        // Emptying the package folder would lose every process not yet sent.
        if (!estacao.DirZip.empty() && fs::equivalent(pasta, estacao.DirZip, erro)) {
            Trace("Erro apagando arquivos do diretorio " + pasta + " - é a pasta dos pacotes", true);
            return;
        }
        std::vector<std::string> nomes;
        for (const auto& entrada : fs::directory_iterator(pasta)) {
            if (entrada.is_regular_file())
                nomes.push_back(entrada.path().filename().string());
        }
        ApagaArquivos(estacao.PerguntaApagar, nomes, pasta.back() == '/' ? pasta : pasta + "/");
    } catch (const std::exception&) {
        Trace("Erro apagando arquivos do diretorio " + pasta, true);
    }
}
