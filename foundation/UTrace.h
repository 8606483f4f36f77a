#pragma once
#include <ctime>
#include <memory>
#include <string>

struct rFonteCaptura;

// The station's trace log, "<Diretorio>executaveis/trace.log": Windows-1252 lines ending in CR LF, only ever
// appended to. Each line goes out in one write() on an O_APPEND descriptor, so programs and threads tracing at
// once never tear or lose a line. Tracing never fails its caller: a line that cannot be written is dropped.

// "dd/MM/yyyy HH:mm:ss" of a local time; at exactly 00:00:00 only "dd/MM/yyyy".
std::string TraceDateTime(const std::tm& when);
// The date and time, a blank and the message, every line break (CR LF, a lone CR, a lone LF) replaced by " | ",
// so that no text can start a line of its own; a message longer than MaiorMensagemTrace characters is cut.
std::string TraceLine(const std::string& message, const std::tm& when);
inline constexpr size_t MaiorMensagemTrace = 2000;
// The configuration the trace writer follows: [Geral] Diretorio (where the file is), TraceEnabled, and the station
// lines of a new file's header. The program's, registered where it starts and read as it stands at each line; none
// (nullptr) until then, when lines go to standard error. The caller keeps it alive while it is registered. The one
// registered before comes back.
const rFonteCaptura* DefineConfiguracaoTrace(const rFonteCaptura* config);

// The program's configuration for the trace writer while the object lives; the one before it afterwards.
class TraceDoPrograma {
  public:
    explicit TraceDoPrograma(const rFonteCaptura& config) : anterior_(DefineConfiguracaoTrace(&config)) {}
    ~TraceDoPrograma() { DefineConfiguracaoTrace(anterior_); }
    TraceDoPrograma(const TraceDoPrograma&) = delete;
    TraceDoPrograma& operator=(const TraceDoPrograma&) = delete;

  private:
    const rFonteCaptura* anterior_;
};

// While it lives, the calling thread traces with config in place of the program's: a library entry runs on its
// caller's thread with a station of its own.
class TraceDaThread {
  public:
    explicit TraceDaThread(const rFonteCaptura& config);
    ~TraceDaThread();
    TraceDaThread(const TraceDaThread&) = delete;
    TraceDaThread& operator=(const TraceDaThread&) = delete;

  private:
    const rFonteCaptura* anterior_;
};

// [Geral] Diretorio + "executaveis/trace.log"; "" while no base directory is known.
std::string TraceFileName();

// Writes when [Geral] TraceEnabled is 1 or force is true.
void Trace(const std::string& message, bool force = false) noexcept;
// The same at a given local time.
void Trace(const std::string& message, bool force, const std::tm& when) noexcept;

// Whether lines not forced are written now: [Geral] TraceEnabled is 1.
bool TraceLigado();

// While it lives, the lines the calling thread traces are gathered and written together, in their order, when it
// ends (and every 64 KiB before): a loop that traces a line per row makes one write for many lines. Lines of
// other threads are written as they come.
class TraceEmLote {
  public:
    struct Linhas;
    TraceEmLote();
    ~TraceEmLote();
    TraceEmLote(const TraceEmLote&) = delete;
    TraceEmLote& operator=(const TraceEmLote&) = delete;

  private:
    Linhas* anterior_;
    std::unique_ptr<Linhas> lote_;
};

// Appends the line as it is; a file it creates starts with the station header ("Localidade : ...",
// "Estação : ... ID: n", an empty line), written by exactly one writer however many race to create it.
void AppendTraceLine(const std::string& fileName, const std::string& line) noexcept;
// Appends the line, creating the file without a header; true when the whole line was written.
bool AppendLineNoHeader(const std::string& fileName, const std::string& line) noexcept;
