#pragma once
// What the window's scanner layer and the scanner helper program say to each other over one local socket of
// sequenced packets. Each packet is one frame: its type and body length (32 bits each, in the machine's order:
// both ends run on one machine), then the body. Every command but Cancela and Devolve gets one answer; while a
// page is read the helper also sends Progresso. A page's pixels travel as a memory file whose descriptor goes
// with its frame: the helper reads the device straight into it and the window maps it, so the bytes are never
// copied on the way. The window gives each file back once it is done with the page, and both sides keep the file
// mapped for the next pages: fresh memory costs more to fault in than a page costs to scan.

#include "imaging/UScannerTipos.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class EMensagemScanner : uint32_t {
    // window -> helper
    Lista = 1,       // -> Resposta + device list
    Abre = 2,        // name -> Resposta + name opened
    Capacidades = 3, // -> Resposta + capabilities
    Configura = 4,   // settings -> Resposta + what the device will do
    LePagina = 5,    // -> Progresso..., Pagina (+ memory file when the status is Ok)
    Cancela = 6,     // no answer: the page being read ends as cancelled
    Termina = 7,     // -> Resposta + the memory files the helper let go
    Fecha = 8,       // -> Resposta
    Devolve = 9,     // memory files the window is done with; no answer
    // helper -> window
    Resposta = 100,
    Progresso = 101, // percent of the page, 0..99; 0 also when the page's length is not known
    Pagina = 102,
};

// The body of a frame, written field by field.
class TEscritaScanner {
  public:
    void U32(uint32_t v);
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void U64(uint64_t v);
    void F64(double v);
    void Bool(bool v) { U32(v ? 1 : 0); }
    void Texto(const std::string& s);
    const std::string& Dados() const { return dados_; }

  private:
    std::string dados_;
};

// Reads a body back; a field beyond its end fails the reader, and every later field reads as zero.
class TLeituraScanner {
  public:
    explicit TLeituraScanner(const std::string& dados) : dados_(dados) {}
    uint32_t U32();
    int32_t I32() { return static_cast<int32_t>(U32()); }
    uint64_t U64();
    double F64();
    bool Bool() { return U32() != 0; }
    std::string Texto();
    // Every field so far was there.
    bool Ok() const { return ok_; }
    // Every field was there and nothing is left over.
    bool Completa() const { return ok_ && pos_ == dados_.size(); }

  private:
    bool Pega(void* destino, size_t n);
    const std::string& dados_;
    size_t pos_ = 0;
    bool ok_ = true;
};

// A status and its detail (the device library's own words): how every answer begins.
void EscreveStatus(TEscritaScanner& e, EStatusScanner status, const std::string& detalhe);
void LeStatus(TLeituraScanner& l, EStatusScanner& status, std::string& detalhe);

void Escreve(TEscritaScanner& e, const std::vector<rDispositivoScanner>& dispositivos);
void Le(TLeituraScanner& l, std::vector<rDispositivoScanner>& dispositivos);
void Escreve(TEscritaScanner& e, const rCapacidadesScanner& c);
void Le(TLeituraScanner& l, rCapacidadesScanner& c);
void Escreve(TEscritaScanner& e, const rConfiguracaoScan& c);
void Le(TLeituraScanner& l, rConfiguracaoScan& c);

// How a page's memory file holds it: lines of BytesLinha bytes from its start.
enum class EFormatoPagina : uint32_t { Cinza8 = 1, Rgb888 = 2, Mono = 3 /* 1 bit, 1 is black */ };
struct rPaginaScanner {
    int32_t Largura = 0;
    int32_t Altura = 0;
    int64_t BytesLinha = 0;
    EFormatoPagina Formato = EFormatoPagina::Cinza8;
    double Dpi = 0; // 0: not known
    // The device had no 1-bit form: the window thresholds the grey page.
    bool ConverteParaMono = false;
    // Bytes the window maps: at least Altura * BytesLinha.
    uint64_t Tamanho = 0;
    // The helper's number for the memory file, by which the window gives it back.
    uint32_t Memoria = 0;
};
void Escreve(TEscritaScanner& e, const rPaginaScanner& p);
void Le(TLeituraScanner& l, rPaginaScanner& p);
void Escreve(TEscritaScanner& e, const std::vector<uint32_t>& numeros);
void Le(TLeituraScanner& l, std::vector<uint32_t>& numeros);
// The sizes agree with one another and with a mappable file.
bool PaginaValida(const rPaginaScanner& p);

struct rFrameScanner {
    EMensagemScanner Tipo = EMensagemScanner::Resposta;
    std::string Corpo;
    int Fd = -1; // a descriptor that came with the frame; the receiver owns it
};

// The socket pair between the window and the helper, each end able to send the largest frame (the system's default
// send buffer is a little smaller); false with errno when the pair could not be made.
bool AbreCanalScanner(int par[2]);

// One frame, with a descriptor when fd is not -1. espera false: never blocks, and a full queue on the other side
// fails the send. A peer that is gone fails it too, without a signal.
bool EnviaFrame(int canal, EMensagemScanner tipo, const std::string& corpo, int fd = -1, bool espera = false);
enum class ERecepcaoScanner { Frame, Fim, Erro };
// One frame; Fim when the other end closed. A frame that is not well formed is an Erro.
ERecepcaoScanner RecebeFrame(int canal, rFrameScanner& frame);

// A memory file sealed against shrinking, of at least tamanho bytes: a mapping of it cannot fault on a page that
// is gone.
bool MemoriaSeladaComTamanho(int fd, uint64_t tamanho);

// A page in a memory file, mapped for writing: created (sealed against shrinking), grown, and handed over by its
// descriptor.
class TMemoriaPagina {
  public:
    TMemoriaPagina() = default;
    ~TMemoriaPagina();
    TMemoriaPagina(const TMemoriaPagina&) = delete;
    TMemoriaPagina& operator=(const TMemoriaPagina&) = delete;
    TMemoriaPagina(TMemoriaPagina&& outra) noexcept;
    TMemoriaPagina& operator=(TMemoriaPagina&& outra) noexcept;

    // At least n bytes, the contents kept; false when the system has no more.
    bool Garante(size_t n);
    uint8_t* Dados() const { return dados_; }
    size_t Capacidade() const { return capacidade_; }
    int Fd() const { return fd_; }

  private:
    void Libera();
    int fd_ = -1;
    uint8_t* dados_ = nullptr;
    size_t capacidade_ = 0;
};

// The helper's memory files, by number. A file lent to the window stays lent until the window gives it back;
// free files serve the next pages.
class TReservaPaginas {
  public:
    // A free file (a new one when none is free), lent from now on.
    TMemoriaPagina& Pega(uint32_t& numero);
    TMemoriaPagina& Memoria(uint32_t numero) { return itens_.at(numero).Memoria; }
    void Devolve(uint32_t numero);
    // At the end of a batch: free files beyond a batch of grey pages (two colour ones) go, the largest first,
    // always keeping one. The numbers of the files that went.
    std::vector<uint32_t> Apara();

  private:
    struct rItem {
        TMemoriaPagina Memoria;
        bool Emprestada = false;
    };
    std::vector<rItem> itens_;
};
