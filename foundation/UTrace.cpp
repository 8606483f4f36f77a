#include "foundation/UTrace.h"

#include "foundation/UConfig.h"
#include "foundation/UUtils.h"
#include "platform/Cp1252.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum class Creation { Created, Exists, Failed };

std::atomic<const rFonteCaptura*> configuracaoPrograma{nullptr};
thread_local const rFonteCaptura* configuracaoThread = nullptr;

// The configuration this thread traces with; the defaults (no folder, tracing off) without one.
const rFonteCaptura& Configuracao() {
    static const rFonteCaptura padrao;
    if (configuracaoThread)
        return *configuracaoThread;
    const rFonteCaptura* programa = configuracaoPrograma.load();
    return programa ? *programa : padrao;
}

// One write(): O_APPEND makes it land whole after every other writer's line.
bool WriteOnce(int fd, const std::string& bytes) {
    ssize_t n;
    do
        n = write(fd, bytes.data(), bytes.size());
    while (n < 0 && errno == EINTR);
    return n == static_cast<ssize_t>(bytes.size());
}

std::string HeaderBytes() {
    const rFonteCaptura& c = Configuracao();
    return Utf8ToCp1252("Localidade : " + c.LocationName + " (" + c.LocationCode + ")\r\n" + "Estação : " + c.NomeJob +
                        " ID: " + std::to_string(c.StationId) + "\r\n\r\n");
}

// The first content is complete before the name appears, so no other writer can get ahead of the header.
Creation CreateWith(const std::string& fileName, const std::string& bytes) {
    std::string temp = fileName + ".XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0)
        return Creation::Failed;
    fchmod(fd, 0600);
    bool written = WriteOnce(fd, bytes);
    close(fd);
    int linked = written ? link(temp.c_str(), fileName.c_str()) : -1;
    int err = errno;
    unlink(temp.c_str());
    if (!written)
        return Creation::Failed;
    if (linked == 0)
        return Creation::Created;
    if (err == EEXIST)
        return Creation::Exists;
    if (err != EPERM && err != ENOTSUP && err != EOPNOTSUPP && err != ENOSYS)
        return Creation::Failed;
    // File systems without hard links: the exclusive create still elects one header writer.
    fd = open(fileName.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno == EEXIST ? Creation::Exists : Creation::Failed;
    WriteOnce(fd, bytes);
    close(fd);
    return Creation::Created;
}

// The trace file kept open between lines. Before each line the name is looked up again: a file renamed away,
// removed or replaced (trace rotation) is left, and the line goes to the file the name now stands for.
class ArquivoAberto {
  public:
    // A descriptor open for appending to fileName now; -1 when the name names no file (errno tells why).
    int Descritor(const std::string& fileName) {
        struct stat atual {};
        if (stat(fileName.c_str(), &atual) != 0) {
            Fecha();
            return -1;
        }
        if (fd_ >= 0 && fileName == nome_ && atual.st_dev == dev_ && atual.st_ino == ino_)
            return fd_;
        Fecha();
        fd_ = open(fileName.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        struct stat aberto {};
        if (fd_ < 0 || fstat(fd_, &aberto) != 0) {
            Fecha();
            return -1;
        }
        nome_ = fileName;
        dev_ = aberto.st_dev;
        ino_ = aberto.st_ino;
        return fd_;
    }

    void Fecha() {
        const int err = errno;
        if (fd_ >= 0)
            close(fd_);
        fd_ = -1;
        errno = err;
    }

  private:
    int fd_ = -1;
    std::string nome_;
    dev_t dev_ = 0;
    ino_t ino_ = 0;
};

// Never destroyed: a static object's destructor may still trace at exit.
struct ArquivoCompartilhado {
    std::mutex trava;
    ArquivoAberto arquivo;
};
ArquivoCompartilhado& Compartilhado() {
    static auto* compartilhado = new ArquivoCompartilhado;
    return *compartilhado;
}

// True when the lines (each ending in CR LF) reached the file.
bool AppendBytes(const std::string& fileName, const std::string& bytes) {
    ArquivoCompartilhado& c = Compartilhado();
    const std::lock_guard trava(c.trava);
    // A file renamed away between the attempts (trace rotation) is created anew.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int fd = c.arquivo.Descritor(fileName);
        if (fd >= 0)
            return WriteOnce(fd, bytes);
        if (errno != ENOENT)
            return false;
        switch (CreateWith(fileName, HeaderBytes() + bytes)) {
        case Creation::Created:
            return true;
        case Creation::Failed:
            return false;
        case Creation::Exists:
            break;
        }
    }
    return false;
}

bool AppendTo(const std::string& fileName, const std::string& line) {
    return AppendBytes(fileName, Utf8ToCp1252(line) + "\r\n");
}

// The last resort of lines that have no trace file: whoever started the program sees them.
void ToStandardError(const std::string& lines) {
    const std::string text = lines + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

} // namespace

// The lines a thread gathers while a TraceEmLote of its own lives, for the file they go to, in their order.
struct TraceEmLote::Linhas {
    std::string arquivo;
    std::string linhas; // each line followed by CR LF
};

namespace {

using Lote = TraceEmLote::Linhas;
thread_local Lote* loteDaThread = nullptr;

// About a thousand lines a write: the file still grows while a long loop runs.
constexpr size_t MaiorLote = 64 * 1024;

void Descarrega(Lote& lote) {
    if (lote.linhas.empty())
        return;
    if (!AppendBytes(lote.arquivo, Utf8ToCp1252(lote.linhas))) {
        // A line holds no line break of its own.
        std::erase(lote.linhas, '\r');
        lote.linhas.pop_back();
        ToStandardError(lote.linhas);
    }
    lote.linhas.clear();
}

// The line goes into the thread's batch, written first when it is for another file.
void Junta(Lote& lote, const std::string& fileName, const std::string& line) {
    if (lote.arquivo != fileName)
        Descarrega(lote);
    lote.arquivo = fileName;
    lote.linhas += line;
    lote.linhas += "\r\n";
    if (lote.linhas.size() >= MaiorLote)
        Descarrega(lote);
}

} // namespace

std::string TraceDateTime(const std::tm& when) {
    char text[80];
    if (when.tm_hour == 0 && when.tm_min == 0 && when.tm_sec == 0)
        std::snprintf(text, sizeof text, "%02d/%02d/%04d", when.tm_mday, when.tm_mon + 1, when.tm_year + 1900);
    else
        std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d:%02d", when.tm_mday, when.tm_mon + 1,
                      when.tm_year + 1900, when.tm_hour, when.tm_min, when.tm_sec);
    return text;
}

namespace {

// Lines come in bursts within one second: each thread formats the moment once per second.
const std::string& DataDaLinha(const std::tm& when) {
    thread_local std::tm ultima{};
    thread_local std::string texto;
    if (texto.empty() || when.tm_sec != ultima.tm_sec || when.tm_min != ultima.tm_min ||
        when.tm_hour != ultima.tm_hour || when.tm_mday != ultima.tm_mday || when.tm_mon != ultima.tm_mon ||
        when.tm_year != ultima.tm_year) {
        texto = TraceDateTime(when);
        ultima = when;
    }
    return texto;
}

} // namespace

std::string TraceLine(const std::string& message, const std::tm& when) {
    std::string text = PrimeirosCaracteres(message, MaiorMensagemTrace);
    if (text.size() < message.size())
        text += " [... " + std::to_string(message.size() - text.size()) + " bytes cortados]";
    return DataDaLinha(when) + " " + EmUmaLinha(text);
}

const rFonteCaptura* DefineConfiguracaoTrace(const rFonteCaptura* config) {
    return configuracaoPrograma.exchange(config);
}

TraceDaThread::TraceDaThread(const rFonteCaptura& config) : anterior_(configuracaoThread) {
    configuracaoThread = &config;
}

TraceDaThread::~TraceDaThread() {
    configuracaoThread = anterior_;
}

std::string TraceFileName() {
    // Without a base directory the name would be relative to wherever the program was started.
    const std::string& diretorio = Configuracao().Diretorio;
    return diretorio.empty() ? std::string() : diretorio + "executaveis/trace.log";
}

void Trace(const std::string& message, bool force) noexcept {
    // A line that is not written needs no clock.
    if (Configuracao().TraceEnabled != 1 && !force)
        return;
    // The moment is converted once per second and thread.
    thread_local std::time_t convertido = -1;
    thread_local std::tm local{};
    const std::time_t now = std::time(nullptr);
    if (now != convertido) {
        if (!localtime_r(&now, &local))
            return;
        convertido = now;
    }
    Trace(message, force, local);
}

void Trace(const std::string& message, bool force, const std::tm& when) noexcept {
    try {
        if (Configuracao().TraceEnabled != 1 && !force)
            return;
        const std::string line = TraceLine(message, when);
        const std::string fileName = TraceFileName();
        if (loteDaThread && !fileName.empty())
            return Junta(*loteDaThread, fileName, line);
        if (loteDaThread)
            Descarrega(*loteDaThread);
        if (fileName.empty() || !AppendTo(fileName, line))
            ToStandardError(line);
    } catch (...) {
    }
}

bool TraceLigado() {
    return Configuracao().TraceEnabled == 1;
}

TraceEmLote::TraceEmLote() : anterior_(loteDaThread), lote_(std::make_unique<Linhas>()) {
    loteDaThread = lote_.get();
}

TraceEmLote::~TraceEmLote() {
    try {
        Descarrega(*lote_);
    } catch (...) {
    }
    loteDaThread = anterior_;
}

void AppendTraceLine(const std::string& fileName, const std::string& line) noexcept {
    try {
        AppendTo(fileName, line);
    } catch (...) {
    }
}

bool AppendLineNoHeader(const std::string& fileName, const std::string& line) noexcept {
    try {
        int fd = open(fileName.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        bool written = WriteOnce(fd, Utf8ToCp1252(line) + "\r\n");
        return close(fd) == 0 && written;
    } catch (...) {
        return false;
    }
}
