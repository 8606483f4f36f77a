/*
 * Drives a scanner through a helper process reached over a socket pair: each command goes out as a
 * frame, and the answer is awaited against a deadline that progress frames renew. TDriverRemoto
 * starts the helper on the first request, because Pede calls Inicia whenever pid_ is not positive.
 * A late, malformed or unexpected answer goes through Derruba, which kills and reaps the helper
 * and resets the state. Pages arrive as the descriptor of a memory file, which TMapasPaginas maps
 * under a QImage whose cleanup records the file number, and Pede sends those numbers back before
 * the next command. A generation counter, advanced for each new helper, keeps numbers from a dead
 * helper away from the next one.
 */
#include "imaging/UScannerRemoto.h"

#include "imaging/UImagem.h"
#include "imaging/UScannerProtocolo.h"
#include "platform/UProgramas.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

// Passed to posix_spawn so that the helper runs with the window's environment.
extern char** environ;

namespace {

using Relogio = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The descriptor of the socket in the helper.
constexpr int kCanalAuxiliar = 3;

// Rounds up to whole seconds for the timeout messages: 1500 ms gives (1500 + 999) / 1000 = 2, 1000
// ms gives 1, and 0 gives 0.
long Segundos(milliseconds ms) {
    return static_cast<long>((ms.count() + 999) / 1000);
}

// Turns a waitpid status into the text that Derruba appends to its reason; a death by signal is
// checked before a normal exit.
std::string ComoTerminou(int status) {
    if (WIFSIGNALED(status))
        return "o programa do scanner terminou pelo sinal " + std::to_string(WTERMSIG(status));
    if (WIFEXITED(status))
        return "o programa do scanner terminou com o código " + std::to_string(WEXITSTATUS(status));
    return "o programa do scanner terminou";
}

// The window's side of the helper's memory files: each mapped once and kept mapped for the next pages it
// carries, and the numbers of the pages whose images are gone, to be given back with the next command.
class TMapasPaginas : public std::enable_shared_from_this<TMapasPaginas> {
  public:
    // The page in its memory file as an image; the file goes back to the helper when the last copy goes.
    QImage Mapeia(int fd, const rPaginaScanner& p) {
        // The page is refused unless its description and its file pass the checks; fstat supplies
        // the device and inode that tell whether a cached mapping is of this same file.
        struct stat arquivo {};
        if (!PaginaValida(p) || !MemoriaSeladaComTamanho(fd, p.Tamanho) || fstat(fd, &arquivo) != 0)
            return {};
        std::shared_ptr<rMapa> mapa;
        uint64_t geracao;
        {
            std::lock_guard<std::mutex> trava(m_);
            // operator[] creates an empty entry for a new number. The file is mapped again when
            // the number now names another file or a file too small for the page. Replacing the
            // shared pointer unmaps the old region only once every image that borrowed it is gone.
            std::shared_ptr<rMapa>& guardado = mapas_[p.Memoria];
            if (!guardado || guardado->Dispositivo != arquivo.st_dev || guardado->Inode != arquivo.st_ino ||
                guardado->Tamanho < p.Tamanho) {
                // The whole file is mapped by its st_size rather than by the page's size, so a
                // later page of the same file that is no larger reuses the mapping.
                const auto tamanho = static_cast<size_t>(arquivo.st_size);
                void* dados = mmap(nullptr, tamanho, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd, 0);
                if (dados == MAP_FAILED) {
                    // The entry is dropped on failure, and with it any older mapping of that
                    // number, so no null entry is left behind.
                    mapas_.erase(p.Memoria);
                    return {};
                }
                guardado = std::make_shared<rMapa>(dados, tamanho, arquivo.st_dev, arquivo.st_ino);
            }
            mapa = guardado;
            // The generation is read under the lock, so that an image from this helper that is
            // released after NovoAuxiliar is ignored by Devolvida.
            geracao = geracao_;
        }
        // Mono becomes 1 bit per pixel and Rgb888 becomes 24; any other format is read as 8-bit
        // grey.
        const QImage::Format formato = p.Formato == EFormatoPagina::Mono     ? QImage::Format_Mono
                                       : p.Formato == EFormatoPagina::Rgb888 ? QImage::Format_RGB888
                                                                             : QImage::Format_Grayscale8;
        // The image reads the mapped memory in place. Qt calls the cleanup function when the last
        // image sharing that data is destroyed. The loan keeps both the mapping and this object
        // alive, so a page stays readable after its entry is erased or its helper ends.
        QImage img(
            static_cast<uchar*>(mapa->Dados), p.Largura, p.Altura, static_cast<qsizetype>(p.BytesLinha), formato,
            [](void* info) {
                auto* e = static_cast<rEmprestimo*>(info);
                e->Dono->Devolvida(e->Numero, e->Geracao);
                delete e;
            },
            new rEmprestimo{shared_from_this(), mapa, p.Memoria, geracao});
        // Index 0 is white and index 1 is black.
        if (p.Formato == EFormatoPagina::Mono)
            img.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)}); // SANE's 1 is black
        // Dots per metre are dpi / 0.0254: 300 dpi gives lround(11811.02) = 11811. A dpi of zero
        // or less leaves Qt's default.
        if (p.Dpi > 0) {
            img.setDotsPerMeterX(static_cast<int>(std::lround(p.Dpi / 0.0254)));
            img.setDotsPerMeterY(static_cast<int>(std::lround(p.Dpi / 0.0254)));
        }
        return p.ConverteParaMono ? ConverteBits(img, 1) : img;
    }

    // Takes the numbers released so far and empties the list; Pede sends them as a Devolve frame
    // ahead of the next command.
    std::vector<uint32_t> TomaDevolvidas() {
        std::lock_guard<std::mutex> trava(m_);
        return std::exchange(devolvidas_, {});
    }

    // Files the helper let go.
    void Esquece(const std::vector<uint32_t>& numeros) {
        // Only the cache entries go; an image still showing one of these files holds its own
        // reference and keeps the mapping until it is released.
        std::lock_guard<std::mutex> trava(m_);
        for (uint32_t n : numeros)
            mapas_.erase(n);
    }

    // Another helper: its files are not the old one's.
    void NovoAuxiliar() {
        // Advancing the generation makes Devolvida drop releases of the old helper's pages.
        // Clearing the list stops numbers the new helper never handed out from being sent to it.
        std::lock_guard<std::mutex> trava(m_);
        ++geracao_;
        mapas_.clear();
        devolvidas_.clear();
    }

  private:
    // Owns one mapping and unmaps it once on destruction; copying is deleted so that the region
    // cannot be unmapped twice.
    struct rMapa {
        rMapa(void* dados, size_t tamanho, dev_t dispositivo, ino_t inode)
            : Dados(dados), Tamanho(tamanho), Dispositivo(dispositivo), Inode(inode) {}
        ~rMapa() { munmap(Dados, Tamanho); }
        rMapa(const rMapa&) = delete;
        rMapa& operator=(const rMapa&) = delete;
        void* Dados;
        size_t Tamanho;
        dev_t Dispositivo;
        ino_t Inode;
    };
    // One per image, created with new in Mapeia and deleted by the image's cleanup function.
    struct rEmprestimo {
        std::shared_ptr<TMapasPaginas> Dono;
        std::shared_ptr<rMapa> Mapa;
        uint32_t Numero;
        uint64_t Geracao;
    };

    // May run on any thread that drops the last copy of a page, so it takes the same lock as
    // TomaDevolvidas.
    void Devolvida(uint32_t numero, uint64_t geracao) {
        std::lock_guard<std::mutex> trava(m_);
        if (geracao == geracao_)
            devolvidas_.push_back(numero);
    }

    std::mutex m_;
    std::map<uint32_t, std::shared_ptr<rMapa>> mapas_;
    std::vector<uint32_t> devolvidas_;
    uint64_t geracao_ = 0;
};

// Closes the descriptor it owns when it goes out of scope; a negative value means there is none.
// The mapping made from a descriptor outlives its closing.
class TDescritor {
  public:
    explicit TDescritor(int fd) : fd_(fd) {}
    ~TDescritor() {
        if (fd_ >= 0)
            close(fd_);
    }
    TDescritor(const TDescritor&) = delete;
    TDescritor& operator=(const TDescritor&) = delete;
    int Fd() const { return fd_; }

  private:
    int fd_;
};

class TDriverRemoto : public TDriverScanner {
  public:
    // An empty program path is resolved beside the running program, and Cancelamento is capped at
    // SemResposta, so a cancel can never be allowed longer than a normal answer.
    explicit TDriverRemoto(rOpcoesScannerRemoto opcoes) : op_(std::move(opcoes)) {
        if (op_.Programa.empty())
            op_.Programa = PastaPrograma() + ProgramaScannerAuxiliar;
        op_.Cancelamento = std::min(op_.Cancelamento, op_.SemResposta);
    }

    ~TDriverRemoto() override { Encerra(); }

    rResultado Lista(std::vector<rDispositivoScanner>& dispositivos) override {
        dispositivos.clear();
        return Comando(EMensagemScanner::Lista, {}, [&](TLeituraScanner& l) { Le(l, dispositivos); });
    }

    rResultado Abre(const std::string& nome, std::string& nomeAberto) override {
        // Cleared before the command so that a failed open leaves the driver closed.
        aberto_ = false;
        TEscritaScanner e;
        e.Texto(nome);
        const rResultado r =
            Comando(EMensagemScanner::Abre, e.Dados(), [&](TLeituraScanner& l) { nomeAberto = l.Texto(); });
        aberto_ = r.Ok();
        return r;
    }

    rResultado Capacidades(rCapacidadesScanner& capacidades) override {
        capacidades = {};
        if (!Aberto())
            return ResultadoScanner(EStatusScanner::NaoAberto);
        return Comando(EMensagemScanner::Capacidades, {}, [&](TLeituraScanner& l) { Le(l, capacidades); });
    }

    void Fecha() override {
        if (!Aberto())
            return;
        // Marked closed before the request, so the driver counts as closed even when the helper
        // fails to answer within Cancelamento, and that answer is not checked.
        aberto_ = false;
        rFrameScanner f;
        Pede(EMensagemScanner::Fecha, {}, EMensagemScanner::Resposta, f, op_.Cancelamento);
    }

    // Also false once the helper has died since the last command, found without reaping it.
    bool Aberto() const override { return aberto_ && !AuxiliarTerminou(); }

    rResultado Configura(const rConfiguracaoScan& config, rConfiguracaoScan& efetiva) override {
        // efetiva starts as the request, so the caller gets a filled value even when the command
        // fails early.
        efetiva = config;
        if (!Aberto())
            return ResultadoScanner(EStatusScanner::NaoAberto);
        TEscritaScanner e;
        Escreve(e, config);
        return Comando(EMensagemScanner::Configura, e.Dados(), [&](TLeituraScanner& l) { Le(l, efetiva); });
    }

    rResultado LePagina(QImage& pagina, const std::atomic<bool>& cancelado,
                        const std::function<void(int)>& progresso) override {
        if (!Aberto())
            return ResultadoScanner(EStatusScanner::NaoAberto);
        rFrameScanner f;
        rResultado r =
            Pede(EMensagemScanner::LePagina, {}, EMensagemScanner::Pagina, f, op_.SemResposta, &cancelado, &progresso);
        // Takes ownership at once, so the page's descriptor is closed on every return, including
        // the failures.
        const TDescritor memoria(f.Fd);
        if (!r.Ok())
            return r;
        TLeituraScanner l(f.Corpo);
        r = LeStatus(l);
        rPaginaScanner p;
        Le(l, p);
        // A page answer the reader does not find complete ends the helper, like any other
        // command's answer.
        r = Conferida(l, r);
        if (!r.Ok())
            return r;
        // A missing descriptor or a failed mapping is reported as DadosInvalidos, and the helper
        // is left running.
        QImage img = memoria.Fd() >= 0 ? mapas_->Mapeia(memoria.Fd(), p) : QImage();
        if (img.isNull())
            return ResultadoScanner(EStatusScanner::DadosInvalidos);
        // 100 is reported only here, after the page is mapped; Pede caps the helper's progress at
        // 99.
        progresso(100);
        pagina = img;
        return {};
    }

    void Termina() override {
        if (!Aberto())
            return;
        std::vector<uint32_t> foram;
        // The answer lists the file numbers the helper let go, and their cached mappings are
        // dropped here.
        Comando(
            EMensagemScanner::Termina, {}, [&](TLeituraScanner& l) { Le(l, foram); }, op_.Cancelamento);
        mapas_->Esquece(foram);
    }

    // The helper closes the device and leaves when its socket closes; one that does not is ended.
    void Encerra() override {
        // Closing the channel tells the helper to finish. The wait is min(Cancelamento, 3 s),
        // polled every 5 ms, so a Cancelamento of 10 s allows 3 s; after that the helper is killed
        // and reaped.
        aberto_ = false;
        if (pid_ <= 0)
            return;
        close(canal_);
        canal_ = -1;
        const auto limite = Relogio::now() + std::min<milliseconds>(op_.Cancelamento, std::chrono::seconds(3));
        int status = 0;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (Relogio::now() >= limite) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(milliseconds(5));
        }
        pid_ = -1;
        // Whatever the helper left behind belongs to a dead generation.
        mapas_->NovoAuxiliar();
    }

  private:
    static rResultado LeStatus(TLeituraScanner& l) {
        EStatusScanner status = EStatusScanner::Ok;
        std::string detalhe;
        ::LeStatus(l, status, detalhe);
        return ResultadoScanner(status, detalhe);
    }

    // A command whose answer is a status followed by what le reads.
    template <class F>
    rResultado Comando(EMensagemScanner tipo, const std::string& corpo, F le, std::optional<milliseconds> prazo = {}) {
        rFrameScanner f;
        rResultado r = Pede(tipo, corpo, EMensagemScanner::Resposta, f, prazo.value_or(op_.SemResposta));
        if (!r.Ok())
            return r;
        TLeituraScanner l(f.Corpo);
        r = LeStatus(l);
        le(l);
        return Conferida(l, r);
    }

    // An answer that does not read as its command's is the helper's fault: it is ended.
    rResultado Conferida(const TLeituraScanner& l, const rResultado& r) {
        // Any answer that the reader does not report as complete is treated as the helper's fault
        // and ends it.
        return l.Completa() ? r : Derruba("resposta mal formada do programa do scanner");
    }

    rResultado Inicia() {
        int par[2];
        if (!AbreCanalScanner(par))
            return ResultadoScanner(EStatusScanner::FalhaConexao, std::string("socketpair: ") + std::strerror(errno));
        // The helper's end moves to its descriptor 3; kept clear of it here, so that the move clears close-on-exec.
        if (par[1] <= kCanalAuxiliar) {
            // If the duplication fails, alto is -1, and the spawn below is skipped with errno as
            // the error.
            const int alto = fcntl(par[1], F_DUPFD_CLOEXEC, kCanalAuxiliar + 1);
            close(par[1]);
            par[1] = alto;
        }
        // The helper gets its descriptor number and this process's id; it refuses to run if its
        // parent is not that process.
        const std::string canal = std::to_string(kCanalAuxiliar), pai = std::to_string(getpid());
        std::vector<std::string> argumentos{op_.Programa, "--canal", canal, "--pai", pai};
        for (const rOpcaoDispositivo& o : op_.Opcoes) {
            argumentos.push_back("--opcao");
            // Each option goes as name=value; the helper splits it at the first '='.
            argumentos.push_back(o.Nome + "=" + o.Valor);
        }
        std::vector<char*> argv;
        // argv points into the strings of argumentos, which must stay alive until posix_spawn
        // returns.
        for (std::string& a : argumentos)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t acoes;
        posix_spawn_file_actions_init(&acoes);
        posix_spawn_file_actions_adddup2(&acoes, par[1], kCanalAuxiliar);
        // Every descriptor above 3 is closed in the child, so the helper inherits neither the
        // window's end of the pair nor its other open files.
        posix_spawn_file_actions_addclosefrom_np(&acoes, kCanalAuxiliar + 1);
        posix_spawnattr_t atributos;
        posix_spawnattr_init(&atributos);
        // The helper starts with no blocked signals and the default action for these four signals,
        // whatever the window has blocked or ignored.
        sigset_t vazio, padrao;
        sigemptyset(&vazio);
        sigemptyset(&padrao);
        for (int s : {SIGTERM, SIGINT, SIGPIPE, SIGCHLD})
            sigaddset(&padrao, s);
        posix_spawnattr_setsigmask(&atributos, &vazio);
        posix_spawnattr_setsigdefault(&atributos, &padrao);
        posix_spawnattr_setflags(&atributos, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        pid_t pid = -1;
        const int erro =
            par[1] < 0 ? errno : posix_spawn(&pid, op_.Programa.c_str(), &acoes, &atributos, argv.data(), environ);
        posix_spawnattr_destroy(&atributos);
        posix_spawn_file_actions_destroy(&acoes);
        // Only the helper keeps this end open, so its death makes the window's read see the
        // connection closed.
        if (par[1] >= 0)
            close(par[1]);
        if (erro != 0) {
            close(par[0]);
            return ResultadoScanner(EStatusScanner::FalhaConexao, op_.Programa + ": " + std::strerror(erro));
        }
        canal_ = par[0];
        pid_ = pid;
        return {};
    }

    // The helper ended by itself (it crashed, or was killed) since the last command; it is not reaped here.
    bool AuxiliarTerminou() const {
        // WNOWAIT leaves the child unreaped, so Derruba can still collect its status. When nothing
        // has happened, waitid returns 0 with si_pid left at 0, hence the pid check.
        siginfo_t info{};
        return pid_ > 0 && waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid == pid_;
    }

    // Ends the helper at once; the command in course fails with SemResposta.
    rResultado Derruba(const std::string& motivo) {
        // A helper that has already exited has its status added to the reason; one still running
        // is killed and reaped.
        std::string detalhe = motivo;
        if (pid_ > 0) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                detalhe += " (" + ComoTerminou(status) + ")";
            } else {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
            }
        }
        if (canal_ >= 0)
            close(canal_);
        canal_ = -1;
        pid_ = -1;
        aberto_ = false;
        mapas_->NovoAuxiliar();
        return ResultadoScanner(EStatusScanner::SemResposta, detalhe);
    }

    // Sends a command and waits for its answer. Every frame from the helper renews the time it has, until a cancel
    // is sent: from then on it has Cancelamento at most.
    rResultado Pede(EMensagemScanner tipo, const std::string& corpo, EMensagemScanner esperado, rFrameScanner& resposta,
                    milliseconds prazo, const std::atomic<bool>* cancelado = nullptr,
                    const std::function<void(int)>* progresso = nullptr) {
        // A helper that died in the meantime is cleared first, so a fresh one is started below
        // instead of writing to a dead channel.
        if (AuxiliarTerminou())
            Derruba({});
        if (pid_ <= 0) {
            rResultado r = Inicia();
            if (!r.Ok())
                return r;
        }
        const std::vector<uint32_t> devolvidas = mapas_->TomaDevolvidas();
        if (!devolvidas.empty()) {
            TEscritaScanner e;
            Escreve(e, devolvidas);
            if (!EnviaFrame(canal_, EMensagemScanner::Devolve, e.Dados()))
                return Derruba("o programa do scanner não recebe comandos");
        }
        if (!EnviaFrame(canal_, tipo, corpo))
            return Derruba("o programa do scanner não recebe comandos");
        // If the helper sent a cancel that is then not answered, the cancel branch below shortens
        // this deadline and never lengthens it: with 100 s left and a Cancelamento of 10 s, 10 s
        // remain.
        auto limite = Relogio::now() + prazo;
        bool cancelou = false;
        for (;;) {
            if (cancelado && *cancelado && !cancelou) {
                cancelou = true;
                if (!EnviaFrame(canal_, EMensagemScanner::Cancela, {}))
                    return Derruba("o programa do scanner não recebe comandos");
                limite = std::min(limite, Relogio::now() + op_.Cancelamento);
            }
            const auto agora = Relogio::now();
            if (agora >= limite)
                return Derruba(cancelou
                                   ? "cancelamento sem resposta em " + std::to_string(Segundos(op_.Cancelamento)) + " s"
                                   : "sem resposta em " + std::to_string(Segundos(prazo)) + " s");
            // The extra millisecond stops truncation from waking poll just before the limit and
            // spinning.
            auto espera = std::chrono::duration_cast<milliseconds>(limite - agora) + milliseconds(1);
            // A cancel is looked for often.
            if (cancelado && !cancelou)
                espera = std::min(espera, milliseconds(20));
            pollfd pfd{canal_, POLLIN, 0};
            // An EINTR or a timeout goes back to the top of the loop, which checks the cancel and
            // the deadline again.
            const int n = poll(&pfd, 1, static_cast<int>(espera.count()));
            if (n < 0 && errno != EINTR)
                return Derruba(std::string("poll: ") + std::strerror(errno));
            if (n <= 0)
                continue;
            const ERecepcaoScanner recebido = RecebeFrame(canal_, resposta);
            if (recebido == ERecepcaoScanner::Fim)
                return Derruba("o programa do scanner fechou a conexão");
            if (recebido == ERecepcaoScanner::Erro)
                return Derruba("mensagem inválida do programa do scanner");
            if (resposta.Tipo == esperado)
                return {};
            // A descriptor on any frame other than the expected one is closed so that it does not
            // leak.
            if (resposta.Fd >= 0)
                close(resposta.Fd);
            resposta.Fd = -1;
            if (resposta.Tipo != EMensagemScanner::Progresso)
                return Derruba("mensagem inesperada do programa do scanner");
            // Progress renews the deadline only until a cancel is sent.
            if (!cancelou)
                limite = Relogio::now() + prazo;
            TLeituraScanner l(resposta.Corpo);
            // Clamped to 0..99: 250 becomes 99 and -5 becomes 0.
            const int percentual = std::clamp(l.I32(), 0, 99);
            if (progresso && *progresso)
                (*progresso)(percentual);
        }
    }

    rOpcoesScannerRemoto op_;
    // Shared, so that images still in use keep it alive after the driver is destroyed.
    std::shared_ptr<TMapasPaginas> mapas_ = std::make_shared<TMapasPaginas>();
    int canal_ = -1;
    pid_t pid_ = -1;
    bool aberto_ = false;
};

} // namespace

std::unique_ptr<TDriverScanner> CriaDriverRemoto(rOpcoesScannerRemoto opcoes) {
    return std::make_unique<TDriverRemoto>(std::move(opcoes));
}
