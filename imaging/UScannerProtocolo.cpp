/*
 * Encodes frame bodies field by field as raw bytes in the machine's order, sends and receives
 * whole frames over a sequenced-packet socket pair with an optional descriptor attached, and
 * manages the memory files that carry page pixels. Each Escreve has a matching Le that reads the
 * same fields in the same order, and the reader's Ok or Completa tells afterwards whether the body
 * was whole. A frame is a two-word header (type, body length) followed by the body, and
 * RecebeFrame checks that length against the bytes actually received. TMemoriaPagina owns one
 * memory file and its mapping, and TReservaPaginas lends them out by index and trims the free ones
 * after a batch.
 */
#include "imaging/UScannerProtocolo.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

namespace {

// Large enough for any device list; a longer frame is not well formed.
constexpr size_t kMaximoCorpo = 256 * 1024;
// Two uint32_t words: type, then body length.
constexpr size_t kCabecalho = 8;

} // namespace

// No padding or tags between fields, so the reader must ask for exactly the same sequence.
void TEscritaScanner::U32(uint32_t v) {
    dados_.append(reinterpret_cast<const char*>(&v), sizeof v);
}

void TEscritaScanner::U64(uint64_t v) {
    dados_.append(reinterpret_cast<const char*>(&v), sizeof v);
}

void TEscritaScanner::F64(double v) {
    dados_.append(reinterpret_cast<const char*>(&v), sizeof v);
}

// A 32-bit length and then the raw bytes, with no terminator; an empty string is just a zero
// length.
void TEscritaScanner::Texto(const std::string& s) {
    U32(static_cast<uint32_t>(s.size()));
    dados_ += s;
}

// Once ok_ is false every later field fails even if bytes remain, and the destination is zeroed so
// callers see 0 rather than stale memory. The subtraction cannot wrap because pos_ only advances
// by checked amounts.
bool TLeituraScanner::Pega(void* destino, size_t n) {
    if (!ok_ || dados_.size() - pos_ < n) {
        ok_ = false;
        std::memset(destino, 0, n);
        return false;
    }
    std::memcpy(destino, dados_.data() + pos_, n);
    pos_ += n;
    return true;
}

uint32_t TLeituraScanner::U32() {
    uint32_t v;
    Pega(&v, sizeof v);
    return v;
}

uint64_t TLeituraScanner::U64() {
    uint64_t v;
    Pega(&v, sizeof v);
    return v;
}

double TLeituraScanner::F64() {
    double v;
    Pega(&v, sizeof v);
    return v;
}

// A length beyond the remaining bytes fails the reader instead of returning part of a string; a
// length of 10 with 4 bytes left yields "".
std::string TLeituraScanner::Texto() {
    const uint32_t n = U32();
    if (!ok_ || dados_.size() - pos_ < n) {
        ok_ = false;
        return {};
    }
    std::string s = dados_.substr(pos_, n);
    pos_ += n;
    return s;
}

void EscreveStatus(TEscritaScanner& e, EStatusScanner status, const std::string& detalhe) {
    e.U32(static_cast<uint32_t>(status));
    e.Texto(detalhe);
}

// Any code above SemResposta reads as ErroComunicacao, so a received status is never an enum value
// outside the known range.
void LeStatus(TLeituraScanner& l, EStatusScanner& status, std::string& detalhe) {
    const uint32_t codigo = l.U32();
    status = codigo <= static_cast<uint32_t>(EStatusScanner::SemResposta) ? static_cast<EStatusScanner>(codigo)
                                                                          : EStatusScanner::ErroComunicacao;
    detalhe = l.Texto();
}

void Escreve(TEscritaScanner& e, const std::vector<rDispositivoScanner>& dispositivos) {
    e.U32(static_cast<uint32_t>(dispositivos.size()));
    for (const auto& d : dispositivos) {
        e.Texto(d.Nome);
        e.Texto(d.Fabricante);
        e.Texto(d.Modelo);
        e.Texto(d.Tipo);
    }
}

// The loop stops once the reader fails, so a huge count in a short body cannot spin. The device
// being read when it failed is still pushed with its missing fields empty; Ok tells whether the
// list is whole.
void Le(TLeituraScanner& l, std::vector<rDispositivoScanner>& dispositivos) {
    dispositivos.clear();
    const uint32_t n = l.U32();
    for (uint32_t i = 0; i < n && l.Ok(); ++i) {
        rDispositivoScanner d;
        d.Nome = l.Texto();
        d.Fabricante = l.Texto();
        d.Modelo = l.Texto();
        d.Tipo = l.Texto();
        dispositivos.push_back(std::move(d));
    }
}

void Escreve(TEscritaScanner& e, const rCapacidadesScanner& c) {
    e.Bool(c.Duplex);
    e.Bool(c.Alimentador);
}

void Le(TLeituraScanner& l, rCapacidadesScanner& c) {
    c.Duplex = l.Bool();
    c.Alimentador = l.Bool();
}

// The four edges are always written, from a default rQuadroScanner when there is no frame, so the
// body has the same length either way.
void Escreve(TEscritaScanner& e, const rConfiguracaoScan& c) {
    e.I32(c.BitsPorPixel);
    e.U32(static_cast<uint32_t>(c.TipoPixel));
    e.I32(c.Resolucao);
    e.Bool(c.Duplex);
    e.Bool(c.Alimentador);
    e.Bool(c.Quadro.has_value());
    const rQuadroScanner q = c.Quadro.value_or(rQuadroScanner{});
    e.F64(q.Esquerda);
    e.F64(q.Topo);
    e.F64(q.Direita);
    e.F64(q.Base);
}

// An unknown pixel type becomes Cinza. The edges are always consumed to stay aligned with Escreve
// and are kept only when the flag was set.
void Le(TLeituraScanner& l, rConfiguracaoScan& c) {
    c.BitsPorPixel = l.I32();
    const uint32_t tipo = l.U32();
    c.TipoPixel = tipo <= static_cast<uint32_t>(ETipoPixel::RGB) ? static_cast<ETipoPixel>(tipo) : ETipoPixel::Cinza;
    c.Resolucao = l.I32();
    c.Duplex = l.Bool();
    c.Alimentador = l.Bool();
    const bool temQuadro = l.Bool();
    rQuadroScanner q;
    q.Esquerda = l.F64();
    q.Topo = l.F64();
    q.Direita = l.F64();
    q.Base = l.F64();
    c.Quadro = temQuadro ? std::optional<rQuadroScanner>(q) : std::nullopt;
}

void Escreve(TEscritaScanner& e, const std::vector<uint32_t>& numeros) {
    e.U32(static_cast<uint32_t>(numeros.size()));
    for (uint32_t n : numeros)
        e.U32(n);
}

// Stops at the first failed field, as the device list does.
void Le(TLeituraScanner& l, std::vector<uint32_t>& numeros) {
    numeros.clear();
    const uint32_t n = l.U32();
    for (uint32_t i = 0; i < n && l.Ok(); ++i)
        numeros.push_back(l.U32());
}

void Escreve(TEscritaScanner& e, const rPaginaScanner& p) {
    e.I32(p.Largura);
    e.I32(p.Altura);
    e.U64(static_cast<uint64_t>(p.BytesLinha));
    e.U32(static_cast<uint32_t>(p.Formato));
    e.F64(p.Dpi);
    e.Bool(p.ConverteParaMono);
    e.U64(p.Tamanho);
    e.U32(p.Memoria);
}

// Formato is cast without a check here; PaginaValida rejects any value outside the three formats.
void Le(TLeituraScanner& l, rPaginaScanner& p) {
    p.Largura = l.I32();
    p.Altura = l.I32();
    p.BytesLinha = static_cast<int64_t>(l.U64());
    p.Formato = static_cast<EFormatoPagina>(l.U32());
    p.Dpi = l.F64();
    p.ConverteParaMono = l.Bool();
    p.Tamanho = l.U64();
    p.Memoria = l.U32();
}

// All sizes are multiplied in 64 bits. For Mono at width 2481, BytesLinha must be at least
// (2481+7)/8 = 311. A Cinza8 page of height 3508 and 2480 bytes per line needs 8,699,840 bytes,
// well under 2^31. Tamanho may exceed that up to the cap plus 64 KiB.
bool PaginaValida(const rPaginaScanner& p) {
    int bits = 0;
    switch (p.Formato) {
    case EFormatoPagina::Cinza8:
        bits = 8;
        break;
    case EFormatoPagina::Rgb888:
        bits = 24;
        break;
    case EFormatoPagina::Mono:
        bits = 1;
        break;
    default:
        return false;
    }
    if (p.Largura <= 0 || p.Altura <= 0 || p.BytesLinha <= 0)
        return false;
    if (p.BytesLinha < (static_cast<int64_t>(p.Largura) * bits + 7) / 8)
        return false;
    // Far beyond any paper size: broken sizes, not a page.
    constexpr uint64_t kMaximo = uint64_t{1} << 31;
    const uint64_t bytes = static_cast<uint64_t>(p.Altura) * static_cast<uint64_t>(p.BytesLinha);
    return bytes <= kMaximo && p.Tamanho >= bytes && p.Tamanho <= kMaximo + 65536;
}

// Sequenced packets keep frame boundaries, so one recvmsg returns exactly one frame, and CLOEXEC
// keeps both ends out of programs started with exec.
bool AbreCanalScanner(int par[2]) {
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, par) != 0)
        return false;
    // Asked for well above the frame: the system caps it at its own limit, which still leaves room for one.
    const int envio = 1 << 20;
    for (int i = 0; i < 2; ++i)
        setsockopt(par[i], SOL_SOCKET, SO_SNDBUF, &envio, sizeof envio);
    return true;
}

// Header and body are joined into one buffer so the frame leaves in a single sendmsg, and an
// over-long body is refused before anything is sent. A non-negative fd travels as one SCM_RIGHTS
// descriptor.
bool EnviaFrame(int canal, EMensagemScanner tipo, const std::string& corpo, int fd, bool espera) {
    if (canal < 0 || corpo.size() > kMaximoCorpo)
        return false;
    std::string pacote(kCabecalho, '\0');
    const uint32_t cabecalho[2] = {static_cast<uint32_t>(tipo), static_cast<uint32_t>(corpo.size())};
    std::memcpy(pacote.data(), cabecalho, kCabecalho);
    pacote += corpo;
    iovec iov{pacote.data(), pacote.size()};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    alignas(cmsghdr) char controle[CMSG_SPACE(sizeof(int))] = {};
    if (fd >= 0) {
        msg.msg_control = controle;
        msg.msg_controllen = sizeof controle;
        cmsghdr* c = CMSG_FIRSTHDR(&msg);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(c), &fd, sizeof fd);
    }
    // MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE. Only EINTR is retried; a
    // short send or any other error returns false.
    const int flags = MSG_NOSIGNAL | (espera ? 0 : MSG_DONTWAIT);
    for (;;) {
        const ssize_t n = sendmsg(canal, &msg, flags);
        if (n == static_cast<ssize_t>(pacote.size()))
            return true;
        if (n < 0 && errno == EINTR)
            continue;
        return false;
    }
}

ERecepcaoScanner RecebeFrame(int canal, rFrameScanner& frame) {
    frame = rFrameScanner{};
    // One buffer per thread: a page brings tens of progress frames. Left unfilled: a frame is a few bytes, and
    // only the memory a frame lands in is ever touched.
    constexpr size_t kPacote = kCabecalho + kMaximoCorpo + 1;
    thread_local const std::unique_ptr<char[]> buffer(new char[kPacote]);
    char* const pacote = buffer.get();
    iovec iov{pacote, kPacote};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    alignas(cmsghdr) char controle[CMSG_SPACE(sizeof(int))] = {};
    msg.msg_control = controle;
    msg.msg_controllen = sizeof controle;
    ssize_t n;
    do {
        // MSG_CMSG_CLOEXEC marks a received descriptor close-on-exec as it arrives. A return of 0
        // is taken as the other end closing.
        n = recvmsg(canal, &msg, MSG_CMSG_CLOEXEC);
    } while (n < 0 && errno == EINTR);
    if (n == 0)
        return ERecepcaoScanner::Fim;
    if (n < 0)
        return ERecepcaoScanner::Erro;
    // The descriptor is taken out before the frame is checked, so a malformed frame closes it
    // instead of leaving it open. Only a control message holding exactly one int counts.
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c))
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS && c->cmsg_len == CMSG_LEN(sizeof(int)))
            std::memcpy(&frame.Fd, CMSG_DATA(c), sizeof(int));
    uint32_t cabecalho[2] = {};
    const bool formado = (msg.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) == 0 && static_cast<size_t>(n) >= kCabecalho;
    if (formado)
        std::memcpy(cabecalho, pacote, kCabecalho);
    // The header's length must equal the bytes received: 20 bytes received needs a stated body
    // length of 12.
    if (!formado || cabecalho[1] != static_cast<size_t>(n) - kCabecalho || cabecalho[1] > kMaximoCorpo) {
        if (frame.Fd >= 0)
            close(frame.Fd);
        frame.Fd = -1;
        return ERecepcaoScanner::Erro;
    }
    // Tipo is not checked against the known messages; the receiver decides what to do with an
    // unknown one.
    frame.Tipo = static_cast<EMensagemScanner>(cabecalho[0]);
    frame.Corpo.assign(pacote + kCabecalho, cabecalho[1]);
    return ERecepcaoScanner::Frame;
}

TMemoriaPagina::~TMemoriaPagina() {
    Libera();
}

// The source is left with fd -1, no mapping and capacity 0, so its destructor does nothing.
TMemoriaPagina::TMemoriaPagina(TMemoriaPagina&& outra) noexcept
    : fd_(std::exchange(outra.fd_, -1)), dados_(std::exchange(outra.dados_, nullptr)),
      capacidade_(std::exchange(outra.capacidade_, 0)) {}

// The self-move guard matters: without it Libera would unmap and close the very file about to be
// taken over.
TMemoriaPagina& TMemoriaPagina::operator=(TMemoriaPagina&& outra) noexcept {
    if (this != &outra) {
        Libera();
        fd_ = std::exchange(outra.fd_, -1);
        dados_ = std::exchange(outra.dados_, nullptr);
        capacidade_ = std::exchange(outra.capacidade_, 0);
    }
    return *this;
}

// Unmaps before closing, and resets the fields so a second call does nothing.
void TMemoriaPagina::Libera() {
    if (dados_)
        munmap(dados_, capacidade_);
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
    dados_ = nullptr;
    capacidade_ = 0;
}

// Only grows: any n up to the capacity returns at once. The file is created on first growth and
// resized with ftruncate, which takes off_t, hence the limit. An existing mapping grows with
// mremap and may move, so Dados() must be read again after a successful call. MAP_POPULATE faults
// in a new mapping up front.
bool TMemoriaPagina::Garante(size_t n) {
    if (n <= capacidade_)
        return true;
    if (n > static_cast<size_t>(std::numeric_limits<off_t>::max()))
        return false;
    if (fd_ < 0) {
        fd_ = memfd_create("pagina", MFD_CLOEXEC | MFD_ALLOW_SEALING);
        if (fd_ < 0)
            return false;
    }
    if (ftruncate(fd_, static_cast<off_t>(n)) != 0 || fcntl(fd_, F_ADD_SEALS, F_SEAL_SHRINK) != 0)
        return false;
    void* novo = dados_ ? mremap(dados_, capacidade_, n, MREMAP_MAYMOVE)
                        : mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd_, 0);
    if (novo == MAP_FAILED)
        return false;
    dados_ = static_cast<uint8_t*>(novo);
    capacidade_ = n;
    return true;
}

// A failing fcntl, as for a file that cannot be sealed, gives false as well.
bool MemoriaSeladaComTamanho(int fd, uint64_t tamanho) {
    struct stat info {};
    const int selos = fcntl(fd, F_GET_SEALS);
    return selos >= 0 && (selos & F_SEAL_SHRINK) != 0 && fstat(fd, &info) == 0 &&
           static_cast<uint64_t>(info.st_size) >= tamanho;
}

// Hands out the lowest-numbered free item. Numbers are indices and stay stable because items are
// never removed. Growing itens_ can move every item, so a reference from an earlier Pega or
// Memoria must not be held across this call; the mapped addresses themselves do not move.
TMemoriaPagina& TReservaPaginas::Pega(uint32_t& numero) {
    size_t i = 0;
    while (i < itens_.size() && itens_[i].Emprestada)
        ++i;
    if (i == itens_.size())
        itens_.emplace_back();
    itens_[i].Emprestada = true;
    numero = static_cast<uint32_t>(i);
    return itens_[i].Memoria;
}

// An unknown number is ignored, and giving back a free file twice changes nothing.
void TReservaPaginas::Devolve(uint32_t numero) {
    if (numero < itens_.size())
        itens_[numero].Emprestada = false;
}

// Only free files with memory are counted. With free files of 40, 30 and 20 MiB (90 MiB over the
// 64 MiB kept), the 40 goes and 50 remains, so the loop stops. The k+1 bound always keeps the
// smallest free file. An emptied item stays in place, so the other numbers remain valid and Pega
// can reuse it.
std::vector<uint32_t> TReservaPaginas::Apara() {
    constexpr size_t kBytesGuardados = size_t{64} << 20;
    std::vector<size_t> livres;
    size_t guardados = 0;
    for (size_t i = 0; i < itens_.size(); ++i)
        if (!itens_[i].Emprestada && itens_[i].Memoria.Capacidade() > 0) {
            livres.push_back(i);
            guardados += itens_[i].Memoria.Capacidade();
        }
    std::sort(livres.begin(), livres.end(),
              [this](size_t a, size_t b) { return itens_[a].Memoria.Capacidade() > itens_[b].Memoria.Capacidade(); });
    std::vector<uint32_t> foram;
    for (size_t k = 0; k + 1 < livres.size() && guardados > kBytesGuardados; ++k) {
        guardados -= itens_[livres[k]].Memoria.Capacidade();
        itens_[livres[k]].Memoria = TMemoriaPagina();
        foram.push_back(static_cast<uint32_t>(livres[k]));
    }
    return foram;
}
