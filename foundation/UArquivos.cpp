/*
 * Lists, deletes, reads, writes and moves the files of a working folder with POSIX calls. Listing
 * keeps the regular files with the wanted extension and size and sorts them without regard to
 * case; ListaArquivosProntos then drops names still open for writing. Writes and moves keep two
 * rules: a written file is private to the user, and a move never replaces an existing file, trying
 * a no-replace rename, then a hard link, then CopiaExclusiva. Failures show in return values with
 * errno kept, which MotivoErroArquivo turns into a Portuguese reason.
 */
#include "foundation/UArquivos.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/UTrace.h"
#include "platform/Cp1252.h"
#include "platform/UArquivosAbertos.h"

namespace {

// Copies into a new file: never over an existing one; a failed copy leaves none.
bool CopiaExclusiva(const std::string& origem, const std::string& destino) {
    const int de = open(origem.c_str(), O_RDONLY | O_CLOEXEC);
    if (de < 0)
        return false;
    // O_EXCL makes the open fail when destino exists, which is what keeps a copy from replacing a
    // file.
    const int para = open(destino.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (para < 0) {
        const int erro = errno;
        close(de);
        errno = erro;
        return false;
    }
    char bloco[65536];
    bool ok = true;
    ssize_t lidos = 0;
    while (ok && (lidos = read(de, bloco, sizeof bloco)) > 0) {
        // Short writes resume from the byte reached; a write returning 0 or less ends the copy as
        // failed.
        for (ssize_t escritos = 0; ok && escritos < lidos;) {
            const ssize_t n = write(para, bloco + escritos, static_cast<size_t>(lidos - escritos));
            ok = n > 0;
            escritos += n > 0 ? n : 0;
        }
    }
    // lidos == 0 tells end of file from a read error, and fsync puts the data on disk before the
    // caller deletes the source.
    ok = ok && lidos == 0 && fsync(para) == 0;
    // errno is saved before the closes and the unlink, so the caller sees the cause of the first
    // failure.
    const int erro = errno;
    close(de);
    ok = close(para) == 0 && ok;
    if (!ok) {
        unlink(destino.c_str());
        errno = erro;
    }
    return ok;
}

namespace fs = std::filesystem;

std::string Minusculas(std::string texto) {
    std::transform(texto.begin(), texto.end(), texto.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return texto;
}

// lstat, so a dangling symbolic link still counts as present.
bool Existe(const std::string& caminho) {
    struct stat info;
    return lstat(caminho.c_str(), &info) == 0;
}

// Refuses names that would reach outside pasta or name the folder itself.
bool NomeDentroDaPasta(const std::string& nome) {
    return !nome.empty() && nome != "." && nome != ".." && nome.find('/') == std::string::npos;
}

struct FechaArquivo {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using ArquivoAberto = std::unique_ptr<std::FILE, FechaArquivo>;

} // namespace

std::vector<std::string> ListaArquivos(const std::string& pasta, int /*atributos*/, const std::string& extensao,
                                       long long tamanhoMinimo) {
    // "pdf" and ".pdf" both become ".pdf".
    std::string ext = extensao.empty() || extensao[0] != '.' ? "." + extensao : extensao;
    std::string dir = pasta.empty() || pasta.back() == '/' ? pasta : pasta + "/";
    std::vector<std::string> nomes;
    std::error_code erro;
    // An empty folder name lists the working directory; an iteration error ends the list with
    // whatever was gathered.
    fs::directory_iterator it(dir.empty() ? "." : dir, erro);
    for (; !erro && it != fs::directory_iterator(); it.increment(erro)) {
        std::error_code e;
        if (!it->is_regular_file(e))
            continue;
        std::string nome = it->path().filename().string();
        size_t ponto = nome.rfind('.');
        // The extension is everything from the last ".", so "a.tar.gz" has ".gz".
        if (ponto == std::string::npos || Minusculas(nome.substr(ponto)) != Minusculas(ext))
            continue;
        auto tamanho = it->file_size(e);
        // Strictly greater: tamanhoMinimo 0 leaves out empty files.
        if (e || static_cast<long long>(tamanho) <= tamanhoMinimo)
            continue;
        nomes.push_back(nome);
    }
    // Case-insensitive order with ties broken by byte order, so "A.pdf" comes before "a.pdf" every
    // time.
    std::sort(nomes.begin(), nomes.end(), [](const std::string& a, const std::string& b) {
        std::string ma = Minusculas(a);
        std::string mb = Minusculas(b);
        return ma != mb ? ma < mb : a < b;
    });
    return nomes;
}

std::string MensagemArquivoNaoApagado(const std::string& nome) {
    return "O Arquivo \"" + nome + "\" não pode ser Apagado\r" +
           "Se o arquivo estiver aberto por outro programa ele não pode ser Removido\r" +
           "Feche o programa com o arquivo aberto e [Sim] para tentar novamente ou [Cancelar] para manter o arquivo";
}

void ApagaArquivos(PerguntaApagarArquivo* pergunta, const std::vector<std::string>& arquivos, const std::string& pasta,
                   const std::string& arquivoFoto) {
    for (const std::string& nome : arquivos) {
        if (nome == arquivoFoto && !arquivoFoto.empty())
            continue;
        if (!NomeDentroDaPasta(nome)) {
            Trace("Nome de arquivo recusado ao apagar: " + nome, true);
            continue;
        }
        // pasta is joined as it stands, so it must end in "/".
        std::string caminho = pasta + nome;
        // The result of remove is ignored; whether the file still exists decides.
        std::remove(caminho.c_str());
        while (Existe(caminho)) {
            std::string texto = MensagemArquivoNaoApagado(nome);
            if (!pergunta) {
                Trace(texto, true);
                break;
            }
            if (!pergunta->TentaNovamente(texto))
                break;
            std::remove(caminho.c_str());
        }
    }
}

bool GravaArquivoPrivado(const std::string& caminho, std::string_view bytes) {
    const int fd = open(caminho.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // The mode given to open applies only to a new file, so fchmod also narrows one that existed.
    bool ok = fchmod(fd, 0600) == 0;
    for (size_t feito = 0; ok && feito < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + feito, bytes.size() - feito);
        // Interrupted writes are retried.
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        feito += ok ? static_cast<size_t>(n) : 0;
    }
    const int erro = errno;
    // A failing close reports its own errno.
    if (close(fd) != 0)
        return false;
    errno = erro;
    return ok;
}

bool MoveSemSubstituir(const std::string& origem, const std::string& destino) {
    // With RENAME_NOREPLACE the rename fails with EEXIST instead of replacing destino.
    if (renameat2(AT_FDCWD, origem.c_str(), AT_FDCWD, destino.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // EEXIST means destino exists and ENOENT that origem is gone; no fallback changes either.
    if (errno == EEXIST || errno == ENOENT)
        return false;
    // File systems without the no-replace rename: a hard link never replaces either.
    if (errno != EXDEV && link(origem.c_str(), destino.c_str()) == 0)
        return unlink(origem.c_str()) == 0;
    // An EEXIST from link also means destino exists.
    if (errno == EEXIST)
        return false;
    // After EXDEV or another failure: copy into a new file, then remove the original; if that
    // unlink fails, both files remain and false is returned.
    if (!CopiaExclusiva(origem, destino))
        return false;
    return unlink(origem.c_str()) == 0;
}

std::string MotivoErroArquivo(int numero) {
    switch (numero) {
    case ENOENT:
        return "arquivo ou pasta não encontrado";
    case EACCES:
    case EPERM:
        return "acesso negado";
    case EISDIR:
        return "o nome é de uma pasta";
    case ENOSPC:
        return "não há espaço livre no disco";
    case EROFS:
        return "o disco é somente leitura";
    default:
        // Other numbers take the C library's text, converted from Windows-1252.
        return Cp1252ToUtf8(std::strerror(numero));
    }
}

rResultado LeBytesArquivo(const std::string& arquivo, std::string& bytes) {
    const auto falha = [&arquivo](int numero) {
        const std::string motivo = MotivoErroArquivo(numero);
        return Falha(ECodigoResultado::Arquivo, "Não foi possível abrir o arquivo \"" + arquivo + "\": " + motivo,
                     motivo, numero);
    };
    // errno is cleared so that a failed fopen which sets none reports 0.
    errno = 0;
    ArquivoAberto f(std::fopen(arquivo.c_str(), "rb"));
    if (!f)
        return falha(errno);
    // bytes is cleared only after the open succeeds, so an open failure leaves the caller's buffer
    // as it was; a read error leaves the part already read.
    bytes.clear();
    char bloco[65536];
    size_t lidos;
    while ((lidos = std::fread(bloco, 1, sizeof bloco, f.get())) > 0)
        bytes.append(bloco, lidos);
    if (std::ferror(f.get()))
        return falha(errno);
    return Sucesso();
}

std::vector<std::string> ListaArquivosProntos(const std::string& pasta, const std::string& extensao,
                                              long long tamanhoMinimo) {
    // 63 is the any-file attribute mask, which ListaArquivos does not use.
    std::vector<std::string> lista = ListaArquivos(pasta, 63, extensao, tamanhoMinimo);
    const std::vector<std::string> abertos = ArquivosAbertosParaEscrita(pasta, lista);
    std::erase_if(lista, [&abertos](const std::string& nome) {
        return std::find(abertos.begin(), abertos.end(), nome) != abertos.end();
    });
    return lista;
}
