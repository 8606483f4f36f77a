#include "serverlink/UEnvioWS.h"

#include "foundation/UArquivos.h"
#include "foundation/UEstacao.h"
#include "foundation/UTrace.h"
#include "serverlink/URodadaExportacao.h"
#include "serverlink/ZRFileUploadWS.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <thread>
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

// The part files of a package as the upload goes. Their disk work is done while the server works on the part
// going up: the request of the next part is read and made, and the part accepted before is deleted, so that the
// service's round trips, not the disk, set the pace. So an accepted part is deleted one round trip later, the last
// one at once; at the end only those not yet sent or deleted and those whose deletion failed are looked for again.
class PartesEnvio {
  public:
    void Inicia(std::vector<std::string> cortadas) {
        caminhos_ = std::move(cortadas);
        for (const std::string& caminho : caminhos_)
            nomes_.push_back(NomeSemPasta(caminho));
    }
    const std::vector<std::string>& Caminhos() const { return caminhos_; }
    // The part file names without folder, in order.
    const std::vector<std::string>& Nomes() const { return nomes_; }

    // The Upload request of part i: the one made while the part before went up, or made now. Throws
    // std::runtime_error when the part could not be read.
    std::string Pedido(const ZRFileUploadWSSoap& servico, size_t i) {
        if (preparado_ != i + 1)
            return servico.EnvelopeUpload(nomes_[i], LeArquivoBytes(caminhos_[i]));
        preparado_ = 0;
        if (erroPreparo_)
            std::rethrow_exception(std::exchange(erroPreparo_, nullptr));
        return std::move(pedido_);
    }

    // The work done while part i goes up. Keeps a failure to read the next part for when its request is asked for.
    void DuranteEnvio(const ZRFileUploadWSSoap& servico, size_t i) {
        ApagaAceitas();
        if (i + 1 >= caminhos_.size())
            return;
        preparado_ = i + 2;
        try {
            pedido_ = servico.EnvelopeUpload(nomes_[i + 1], LeArquivoBytes(caminhos_[i + 1]));
        } catch (const std::exception&) {
            erroPreparo_ = std::current_exception();
        }
    }

    void Aceita(size_t i) {
        aceitas_ = i + 1;
        if (aceitas_ == caminhos_.size())
            ApagaAceitas();
    }

    // Deletes whatever part files of the package may still be there.
    void ApagaRestantes(const TEstacao& estacao) {
        std::vector<std::string> nomes;
        for (const std::string& parte : naoApagadas_)
            nomes.push_back(NomeSemPasta(parte));
        for (size_t i = apagadas_; i < caminhos_.size(); ++i)
            nomes.push_back(nomes_[i]);
        if (!nomes.empty())
            ApagaArquivos(estacao.PerguntaApagar, nomes, fs::path(caminhos_.front()).parent_path().string() + "/");
    }

  private:
    void ApagaAceitas() {
        for (; apagadas_ < aceitas_; ++apagadas_) {
            if (std::remove(caminhos_[apagadas_].c_str()) != 0)
                naoApagadas_.push_back(caminhos_[apagadas_]);
        }
    }

    std::vector<std::string> caminhos_;
    std::vector<std::string> nomes_;
    size_t aceitas_ = 0;
    size_t apagadas_ = 0; // deleted, or kept in naoApagadas_
    std::vector<std::string> naoApagadas_;
    size_t preparado_ = 0; // 1 + the part whose request pedido_ or erroPreparo_ holds; 0 for none
    std::string pedido_;
    std::exception_ptr erroPreparo_;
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

// Up to n bytes from the offset into destino; fewer only at the end of the file. Throws std::runtime_error.
size_t LeBloco(const Descritor& arquivo, char* destino, size_t n, size_t deslocamento, const std::string& caminho) {
    size_t lidos = 0;
    while (lidos < n) {
        const ssize_t lido = pread(arquivo.fd, destino + lidos, n - lidos, static_cast<off_t>(deslocamento + lidos));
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

// The cutting of a package into its part files, on the calling thread and a few more: creating a file costs
// the file system more than copying its bytes, and files of one folder are created in turn, so three threads
// cut a large package in less than half the time and more gain nothing. The failure of the first part that
// failed is the one thrown; parts after it that other threads were writing meanwhile may stay.
class CortePartes {
  public:
    CortePartes(const Descritor& origem, const std::string& caminho, size_t tamanho, size_t parte,
                const std::vector<std::string>& partes)
        : origem_(origem), caminho_(caminho), tamanho_(tamanho), parte_(parte), partes_(partes) {}

    // Throws std::runtime_error.
    void Corta() {
        std::vector<std::thread> threads;
        if (partes_.size() >= kPartesPorThread * 2) {
            const size_t extras = std::min<size_t>({partes_.size() / kPartesPorThread - 1, kThreadsExtras,
                                                    std::max(std::thread::hardware_concurrency(), 1u) - 1});
            try {
                for (size_t t = 0; t < extras; ++t)
                    threads.emplace_back([this] { Trabalha(); });
            } catch (const std::system_error&) {
                // Fewer threads only cut slower.
            }
        }
        Trabalha();
        for (std::thread& t : threads)
            t.join();
        if (!erro_.empty())
            throw std::runtime_error(erro_);
    }

  private:
    static constexpr size_t kPartesPorThread = 16;
    static constexpr size_t kThreadsExtras = 2;

    void Trabalha() {
        // One part's buffer, used again for each: a buffer of the whole package would cost a fresh page per 4 KiB.
        std::string bloco(std::min(tamanho_, parte_), '\0');
        // Every part before the first that failed is written, as when the parts are cut one after another.
        for (size_t i = proximo_++; i < partes_.size() && i < parteDoErro_; i = proximo_++) {
            try {
                const size_t bytes = std::min(tamanho_ - i * parte_, parte_);
                // A package that shrinks while it is cut would go up short.
                if (LeBloco(origem_, bloco.data(), bytes, i * parte_, caminho_) != bytes)
                    throw std::runtime_error("Falha ao ler " + caminho_ + ": o arquivo mudou durante a divisão");
                // A part is as private as the package it comes from.
                if (!GravaArquivoPrivado(partes_[i], std::string_view(bloco.data(), bytes)))
                    throw std::runtime_error("Falha ao gravar " + partes_[i] + ": " + std::strerror(errno));
            } catch (const std::exception& e) {
                Falha(i, e.what());
            }
        }
    }

    void Falha(size_t i, const std::string& texto) {
        const std::lock_guard<std::mutex> guarda(trava_);
        if (i < parteDoErro_) {
            parteDoErro_ = i;
            erro_ = texto;
        }
    }

    const Descritor& origem_;
    const std::string& caminho_;
    const size_t tamanho_;
    const size_t parte_;
    const std::vector<std::string>& partes_;
    std::atomic<size_t> proximo_{0};
    std::mutex trava_;
    std::atomic<size_t> parteDoErro_{SIZE_MAX};
    std::string erro_;
};

} // namespace

std::vector<std::string> DivideArquivo(const std::string& origem, const std::string& nomeBase,
                                       std::int64_t tamanhoParte) {
    if (tamanhoParte <= 0)
        throw std::invalid_argument("tamanho de parte inválido: " + std::to_string(tamanhoParte));
    size_t tamanho = 0;
    const Descritor arquivo = AbreParaLer(origem, tamanho);
    const auto parte = static_cast<size_t>(tamanhoParte);
    const size_t numero = tamanho == 0 ? 1 : (tamanho + parte - 1) / parte;
    std::vector<std::string> partes;
    partes.reserve(numero);
    for (size_t ordem = 1; ordem <= numero; ++ordem)
        partes.push_back(nomeBase + "._" + std::to_string(ordem));
    CortePartes(arquivo, origem, tamanho, parte, partes).Corta();
    return partes;
}

// Read straight into a buffer sized to the file.
std::string LeArquivoBytes(const std::string& caminho) {
    size_t tamanho = 0;
    const Descritor arquivo = AbreParaLer(caminho, tamanho);
    std::string bytes(tamanho, '\0');
    bytes.resize(LeBloco(arquivo, bytes.data(), bytes.size(), 0, caminho));
    return bytes;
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
        partes.Inicia(DivideArquivo(arquivo, pasta + lote, TamanhoParteEnvio(estacao)));
        const std::vector<std::string>& caminhos = partes.Caminhos();
        passo = "Carregando numero total de arquivos";
        Trace(passo);
        passo = "Total de arquivos " + std::to_string(caminhos.size() - 1);
        Trace(passo);
        passo = "Atualizando ProgressBar";
        Trace(passo);
        passo = "Inicio Envio = " + HoraAtual();
        std::string resumo = "Lote: " + lote + " " + passo;
        Trace(passo);

        using Relogio = std::chrono::steady_clock;
        Relogio::duration anterior{};
        for (size_t i = 0; i < caminhos.size(); ++i) {
            const auto inicio = Relogio::now();
            const std::string pedido = partes.Pedido(servico, i);
            const auto restante = (static_cast<long long>(caminhos.size()) - static_cast<long long>(i)) * anterior;
            passo = "Enviando Arquivo - " + caminhos[i] + " Tempo Restante de Envio: " +
                    HoraDoDia(std::chrono::duration_cast<std::chrono::seconds>(restante));
            Trace(passo);
            passo = servico.SendUpload(pedido, [&] { partes.DuranteEnvio(servico, i); });
            if (passo != "OK") {
                const std::string recusa = "ZRWsCapture.Upload - Erro no envio de arquivo";
                Trace(recusa + ": " + passo, true);
                partes.ApagaRestantes(estacao);
                return Falha(ECodigoResultado::Servidor, recusa, passo);
            }
            anterior = Relogio::now() - inicio;
            partes.Aceita(i);
        }
        passo = "Encerramento Envio = " + HoraAtual();
        resumo += " " + passo;
        Trace(passo);
        passo = "Gerando arquivo no Servidor";
        Trace(passo);

        servico.SetUrl(estacao.Config.EndFile);
        passo = servico.Merge(partes.Nomes(), lote + ".zip");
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
