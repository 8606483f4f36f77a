/*
 * Drives one SANE device for the helper program: it starts SANE once, lists and opens devices,
 * turns a scan configuration into option writes, and reads pages into memory files lent by a page
 * reserve. The option helpers look each option up by name on every call, check its type and
 * whether it can be set, and bring numbers inside the option's constraint before writing. LePagina
 * starts the device once per frame, and LeQuadro fills a growing memory file until the frame ends.
 * MontaPagina or MontaRgbSeparado then turns the frames into the page, while TQuadros gives back
 * every other lent file. Configura returns NaoAberto until Abre succeeds, and Termina ends a batch
 * before Fecha or Encerra release SANE.
 */
#include "imaging/USaneScanner.h"

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// GOOD and EOF both count as Ok, since EOF ends a frame normally; I/O errors and any status not
// listed become ErroComunicacao.
EStatusScanner StatusDeSane(SANE_Status st) {
    switch (st) {
    case SANE_STATUS_GOOD:
    case SANE_STATUS_EOF:
        return EStatusScanner::Ok;
    case SANE_STATUS_UNSUPPORTED:
        return EStatusScanner::NaoSuportado;
    case SANE_STATUS_CANCELLED:
        return EStatusScanner::Cancelado;
    case SANE_STATUS_DEVICE_BUSY:
        return EStatusScanner::Ocupado;
    case SANE_STATUS_INVAL:
        return EStatusScanner::ParametroInvalido;
    case SANE_STATUS_JAMMED:
        return EStatusScanner::Atolado;
    case SANE_STATUS_NO_DOCS:
        return EStatusScanner::SemPapel;
    case SANE_STATUS_COVER_OPEN:
        return EStatusScanner::TampaAberta;
    case SANE_STATUS_NO_MEM:
        return EStatusScanner::SemMemoria;
    case SANE_STATUS_ACCESS_DENIED:
        return EStatusScanner::AcessoNegado;
    case SANE_STATUS_IO_ERROR:
    default:
        return EStatusScanner::ErroComunicacao;
    }
}

// SANE's own status text is kept as the detail for the caller's message.
rStatusDispositivo DeSane(SANE_Status st) {
    return {StatusDeSane(st), sane_strstatus(st)};
}

rStatusDispositivo Status(EStatusScanner status, std::string detalhe = {}) {
    return {status, std::move(detalhe)};
}

std::string Texto(SANE_String_Const s) {
    return s ? s : "";
}

SANE_Handle Handle(void* h) {
    return static_cast<SANE_Handle>(h);
}

// ---- Options ----

int AchaOpcao(SANE_Handle h, const char* nome, const SANE_Option_Descriptor** descritor) {
    // Option 0 of a SANE device holds the number of options, so the search runs from 1 up to that
    // count. descritor is set only when the name matches; on -1 it is left untouched, which is why
    // callers test the index before reading it.
    SANE_Int quantidade = 0;
    if (sane_control_option(h, 0, SANE_ACTION_GET_VALUE, &quantidade, nullptr) != SANE_STATUS_GOOD)
        return -1;
    for (SANE_Int i = 1; i < quantidade; ++i) {
        const SANE_Option_Descriptor* d = sane_get_option_descriptor(h, i);
        if (d && d->name && std::strcmp(d->name, nome) == 0) {
            *descritor = d;
            return i;
        }
    }
    return -1;
}

// Writes need both flags: the option must be active and must be settable from software.
bool Ajustavel(const SANE_Option_Descriptor* d) {
    return SANE_OPTION_IS_ACTIVE(d->cap) && SANE_OPTION_IS_SETTABLE(d->cap);
}

// Only string options constrained by a list give entries, read up to the list's null terminator.
// An absent or free-text option gives an empty list, which the choosers treat as nothing to pick.
std::vector<std::string> Textos(SANE_Handle h, const char* nome) {
    const SANE_Option_Descriptor* d = nullptr;
    std::vector<std::string> lista;
    if (AchaOpcao(h, nome, &d) < 0 || d->type != SANE_TYPE_STRING || d->constraint_type != SANE_CONSTRAINT_STRING_LIST)
        return lista;
    for (const SANE_String_Const* s = d->constraint.string_list; s && *s; ++s)
        lista.emplace_back(*s);
    return lista;
}

// The word list's first word is its length, so entries run from 1 to word_list[0]. An inactive or
// read-only depth gives an empty list, so EscolheModo leaves the depth alone.
std::vector<int> Inteiros(SANE_Handle h, const char* nome) {
    const SANE_Option_Descriptor* d = nullptr;
    std::vector<int> lista;
    if (AchaOpcao(h, nome, &d) < 0 || d->type != SANE_TYPE_INT || d->constraint_type != SANE_CONSTRAINT_WORD_LIST ||
        !Ajustavel(d))
        return lista;
    for (SANE_Int i = 1; i <= d->constraint.word_list[0]; ++i)
        lista.push_back(d->constraint.word_list[i]);
    return lista;
}

bool DefineTexto(SANE_Handle h, const char* nome, const std::string& valor) {
    const SANE_Option_Descriptor* d = nullptr;
    const int i = AchaOpcao(h, nome, &d);
    if (i < 0 || d->type != SANE_TYPE_STRING || !Ajustavel(d) || d->size <= 0)
        return false;
    // The buffer has the option's own size and is zero-filled; copying at most size-1 bytes keeps
    // the terminator, so a longer value is cut to fit.
    std::vector<char> buf(static_cast<size_t>(d->size), '\0');
    std::strncpy(buf.data(), valor.c_str(), buf.size() - 1);
    return sane_control_option(h, i, SANE_ACTION_SET_VALUE, buf.data(), nullptr) == SANE_STATUS_GOOD;
}

// Whole numbers and fixed point alike, brought inside the option's constraint.
bool DefineNumero(SANE_Handle h, const char* nome, double valor) {
    // Only single-word options are written, so the size test refuses array options.
    const SANE_Option_Descriptor* d = nullptr;
    const int i = AchaOpcao(h, nome, &d);
    if (i < 0 || (d->type != SANE_TYPE_INT && d->type != SANE_TYPE_FIXED) || !Ajustavel(d) ||
        d->size != static_cast<SANE_Int>(sizeof(SANE_Word)))
        return false;
    // The range and list are read in the option's own form through emValor, so AjustaFaixa and
    // MaisProximo work in the same units as valor. A quant of 0 leaves any value in range, and
    // integers round to the nearest value: 299.6 becomes 300.
    const bool fixo = d->type == SANE_TYPE_FIXED;
    auto emValor = [fixo](SANE_Word w) { return fixo ? DeValorFixo(w) : static_cast<double>(w); };
    if (d->constraint_type == SANE_CONSTRAINT_RANGE) {
        const SANE_Range* r = d->constraint.range;
        valor = AjustaFaixa(valor, emValor(r->min), emValor(r->max), emValor(r->quant));
    } else if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST) {
        std::vector<double> permitidos;
        for (SANE_Int k = 1; k <= d->constraint.word_list[0]; ++k)
            permitidos.push_back(emValor(d->constraint.word_list[k]));
        valor = MaisProximo(valor, permitidos);
    }
    SANE_Word w = fixo ? ValorFixo(valor) : static_cast<SANE_Word>(std::lround(valor));
    return sane_control_option(h, i, SANE_ACTION_SET_VALUE, &w, nullptr) == SANE_STATUS_GOOD;
}

// Applies one extra option according to its type, without checking the outcome, so an option the
// device refuses is simply skipped. A number must parse in full: "300" is written, but "300dpi" or
// "" is not. Options of any other type are left alone.
void DefineOpcao(SANE_Handle h, const rOpcaoDispositivo& o) {
    const SANE_Option_Descriptor* d = nullptr;
    const int i = AchaOpcao(h, o.Nome.c_str(), &d);
    if (i < 0)
        return;
    if (d->type == SANE_TYPE_STRING) {
        DefineTexto(h, o.Nome.c_str(), o.Valor);
    } else if (d->type == SANE_TYPE_BOOL && Ajustavel(d)) {
        SANE_Bool b = ValorVerdadeiro(o.Valor) ? SANE_TRUE : SANE_FALSE;
        sane_control_option(h, i, SANE_ACTION_SET_VALUE, &b, nullptr);
    } else if (d->type == SANE_TYPE_INT || d->type == SANE_TYPE_FIXED) {
        char* fim = nullptr;
        const double v = std::strtod(o.Valor.c_str(), &fim);
        if (fim && *fim == '\0' && fim != o.Valor.c_str())
            DefineNumero(h, o.Nome.c_str(), v);
    }
}

// Reading needs the option to be active but not settable; a fixed-point value comes back as its
// decimal value.
bool LeNumero(SANE_Handle h, const char* nome, double& valor) {
    const SANE_Option_Descriptor* d = nullptr;
    const int i = AchaOpcao(h, nome, &d);
    if (i < 0 || (d->type != SANE_TYPE_INT && d->type != SANE_TYPE_FIXED) || !SANE_OPTION_IS_ACTIVE(d->cap) ||
        d->size != static_cast<SANE_Int>(sizeof(SANE_Word)))
        return false;
    SANE_Word w = 0;
    if (sane_control_option(h, i, SANE_ACTION_GET_VALUE, &w, nullptr) != SANE_STATUS_GOOD)
        return false;
    valor = d->type == SANE_TYPE_FIXED ? DeValorFixo(w) : static_cast<double>(w);
    return true;
}

// The combined resolution is tried first, then the vertical one for devices that set the axes
// apart, and padrao when neither can be read.
double ResolucaoAtual(SANE_Handle h, double padrao) {
    double v = 0;
    if (LeNumero(h, SANE_NAME_SCAN_RESOLUTION, v) || LeNumero(h, SANE_NAME_SCAN_Y_RESOLUTION, v))
        return v;
    return padrao;
}

// Only millimetre and pixel geometry is written. With 8.5 inches, a millimetre option gets 215.9,
// and a pixel option at 300 dpi gets 2550.
void DefineGeometria(SANE_Handle h, const char* nome, double polegadas, double dpi) {
    const SANE_Option_Descriptor* d = nullptr;
    if (AchaOpcao(h, nome, &d) < 0)
        return;
    const EUnidadeOpcao unidade = d->unit == SANE_UNIT_MM      ? EUnidadeOpcao::Milimetro
                                  : d->unit == SANE_UNIT_PIXEL ? EUnidadeOpcao::Pixel
                                                               : EUnidadeOpcao::Outra;
    if (unidade == EUnidadeOpcao::Outra)
        return;
    DefineNumero(h, nome, PolegadasParaUnidade(polegadas, unidade, dpi));
}

// ---- Frames ----

bool ParametrosValidos(const SANE_Parameters& p) {
    // Accepts only the formats and depths the assemblers handle, and a line long enough for every
    // pixel. For 2550 pixels, 8-bit RGB needs 7650 bytes, and 1-bit needs (2550 + 7) / 8 = 319.
    const bool formato = p.format == SANE_FRAME_GRAY || p.format == SANE_FRAME_RGB || p.format == SANE_FRAME_RED ||
                         p.format == SANE_FRAME_GREEN || p.format == SANE_FRAME_BLUE;
    const bool profundidade = p.depth == 1 || p.depth == 8 || p.depth == 16;
    const int canais = p.format == SANE_FRAME_RGB ? 3 : 1;
    const long minimoLinha = (static_cast<long>(p.pixels_per_line) * canais * p.depth + 7) / 8;
    return formato && profundidade && p.pixels_per_line > 0 && p.bytes_per_line >= minimoLinha;
}

// Green and blue frames get their own slots; grey, RGB and red frames all use slot 0.
size_t IndiceQuadro(SANE_Frame f) {
    if (f == SANE_FRAME_GREEN)
        return 1;
    if (f == SANE_FRAME_BLUE)
        return 2;
    return 0;
}

// Counts only whole lines in the bytes read, capped by any announced count. 76600 bytes of
// 7650-byte lines give 10, or 8 when p.lines is 8; lines of -1 keep all 10.
int Linhas(const SANE_Parameters& p, size_t bytes) {
    const auto completas = static_cast<long>(bytes / static_cast<size_t>(p.bytes_per_line));
    return static_cast<int>(p.lines > 0 ? std::min<long>(p.lines, completas) : completas);
}

// One sample of a line as 8 bits; 16-bit samples come in the machine's byte order.
uint8_t Amostra(const uint8_t* linha, int depth, long indice) {
    // Sixteen-bit samples keep their high byte. One-bit samples are packed most significant bit
    // first, so index 9 is bit 6 of byte 1, and a set bit becomes 255.
    if (depth == 8)
        return linha[indice];
    if (depth == 16) {
        uint16_t v = 0;
        std::memcpy(&v, linha + 2 * indice, 2);
        return static_cast<uint8_t>(v >> 8);
    }
    return (linha[indice / 8] >> (7 - indice % 8)) & 1 ? 255 : 0;
}

// The frames of one page, each in a memory file lent from the reserve; what is not the page goes back.
class TQuadros {
  public:
    explicit TQuadros(TReservaPaginas& reserva) : reserva_(reserva) {}
    // Runs on every exit of LePagina, failed or not. Each frame lent through Quadro goes back to
    // the reserve unless EntregaComoPagina marked it as the page.
    ~TQuadros() {
        for (size_t i = 0; i < numeros_.size(); ++i)
            if (memorias_[i] && numeros_[i] != pagina_)
                reserva_.Devolve(numeros_[i]);
    }
    TQuadros(const TQuadros&) = delete;
    TQuadros& operator=(const TQuadros&) = delete;

    // Frame i (0 grey or colour or red, 1 green, 2 blue; 3 the page made of them).
    TMemoriaPagina& Quadro(size_t i) {
        // Slots are lent on first use, so slots never filled cost nothing, such as green and blue
        // for a grey page.
        if (!memorias_[i])
            memorias_[i] = &reserva_.Pega(numeros_[i]);
        return *memorias_[i];
    }
    // LeQuadro keeps this count of bytes read into frame i, and the assemblers read it.
    size_t& Usados(size_t i) { return usados_[i]; }
    // Null for a slot never lent, which lets MontaRgbSeparado see that green or blue never came.
    const uint8_t* Dados(size_t i) const { return memorias_[i] ? memorias_[i]->Dados() : nullptr; }
    // Frame i is the page and stays lent.
    uint32_t EntregaComoPagina(size_t i) {
        // Only one slot is the page: a later call replaces which number the destructor keeps.
        pagina_ = numeros_[i];
        return pagina_;
    }

  private:
    TReservaPaginas& reserva_;
    std::array<TMemoriaPagina*, 4> memorias_{};
    std::array<uint32_t, 4> numeros_{};
    std::array<size_t, 4> usados_{};
    // UINT32_MAX until a page is handed over.
    uint32_t pagina_ = UINT32_MAX;
};

// Slot 3 holds pages built by conversion or interleaving, apart from the frames received.
constexpr size_t kPaginaMontada = 3;

// A page of 8-bit samples made of the frames, lines of whole pixels.
bool NovaPagina(int largura, int altura, int canais, TQuadros& quadros, rPaginaScanner& pagina) {
    // The built page's lines have no padding: BytesLinha is width times channels, so 2550 × 3
    // gives 7650. The slot is handed over only after Garante succeeds, so a failed Garante leaves
    // it for the destructor to give back.
    pagina.Largura = largura;
    pagina.Altura = altura;
    pagina.BytesLinha = static_cast<int64_t>(largura) * canais;
    pagina.Formato = canais == 3 ? EFormatoPagina::Rgb888 : EFormatoPagina::Cinza8;
    pagina.Tamanho = static_cast<uint64_t>(pagina.BytesLinha) * static_cast<uint64_t>(altura);
    if (!quadros.Quadro(kPaginaMontada).Garante(static_cast<size_t>(pagina.Tamanho)))
        return false;
    pagina.Memoria = quadros.EntregaComoPagina(kPaginaMontada);
    return true;
}

bool MontaPagina(const SANE_Parameters& p, TQuadros& quadros, rPaginaScanner& pagina) {
    // The height counts whole lines in frame 0; with none there is no page.
    const int altura = Linhas(p, quadros.Usados(0));
    if (altura <= 0)
        return false;
    const bool mono = p.format == SANE_FRAME_GRAY && p.depth == 1;
    const bool cor = p.format == SANE_FRAME_RGB;
    // 8-bit and 1-bit lines are already in the page's layout, whatever their length: the frame is the page.
    if (p.depth == 8 || mono) {
        // The device's bytes_per_line is kept, padding included, so the page must be walked by
        // BytesLinha rather than by its width.
        pagina.Largura = p.pixels_per_line;
        pagina.Altura = altura;
        pagina.BytesLinha = p.bytes_per_line;
        pagina.Formato = mono ? EFormatoPagina::Mono : cor ? EFormatoPagina::Rgb888 : EFormatoPagina::Cinza8;
        pagina.Tamanho = static_cast<uint64_t>(altura) * static_cast<uint64_t>(p.bytes_per_line);
        pagina.Memoria = quadros.EntregaComoPagina(0);
        return true;
    }
    // Sixteen-bit frames and 1-bit RGB frames are converted sample by sample into 8 bits in slot
    // 3. Samples per line count each channel, so 2550 RGB pixels give 7650.
    const int canais = cor ? 3 : 1;
    if (!NovaPagina(p.pixels_per_line, altura, canais, quadros, pagina))
        return false;
    const long amostras = static_cast<long>(p.pixels_per_line) * canais;
    uint8_t* destino = quadros.Quadro(kPaginaMontada).Dados();
    for (int y = 0; y < altura; ++y) {
        const uint8_t* linha = quadros.Dados(0) + static_cast<size_t>(y) * static_cast<size_t>(p.bytes_per_line);
        uint8_t* saida = destino + static_cast<size_t>(y) * static_cast<size_t>(pagina.BytesLinha);
        for (long i = 0; i < amostras; ++i)
            saida[i] = Amostra(linha, p.depth, i);
    }
    return true;
}

bool MontaRgbSeparado(const SANE_Parameters& p, TQuadros& quadros, rPaginaScanner& pagina) {
    // The height is the shortest of the three colour frames, so a short green or blue frame trims
    // the page rather than being read past its data. Red fills byte 0 of each pixel, green byte 1
    // and blue byte 2.
    int altura = Linhas(p, quadros.Usados(0));
    for (size_t c = 1; c < 3; ++c)
        altura = std::min(altura, Linhas(p, quadros.Usados(c)));
    if (altura <= 0 || !quadros.Dados(1) || !quadros.Dados(2) ||
        !NovaPagina(p.pixels_per_line, altura, 3, quadros, pagina))
        return false;
    uint8_t* destino = quadros.Quadro(kPaginaMontada).Dados();
    for (int y = 0; y < altura; ++y) {
        uint8_t* saida = destino + static_cast<size_t>(y) * static_cast<size_t>(pagina.BytesLinha);
        for (size_t c = 0; c < 3; ++c) {
            const uint8_t* linha = quadros.Dados(c) + static_cast<size_t>(y) * static_cast<size_t>(p.bytes_per_line);
            for (long x = 0; x < p.pixels_per_line; ++x)
                saida[3 * x + static_cast<long>(c)] = Amostra(linha, p.depth, x);
        }
    }
    return true;
}

} // namespace

TDispositivoSane::TDispositivoSane(std::vector<rOpcaoDispositivo> opcoes) : opcoes_(std::move(opcoes)) {}

// Also leaves SANE, so a device still open is closed when the object goes.
TDispositivoSane::~TDispositivoSane() {
    Encerra();
}

// sane_init runs once until Encerra; a failed init leaves iniciado_ false, so the next call tries
// again.
bool TDispositivoSane::Inicia() {
    if (iniciado_)
        return true;
    SANE_Int versao = 0;
    iniciado_ = sane_init(&versao, nullptr) == SANE_STATUS_GOOD;
    return iniciado_;
}

// Passing SANE_FALSE asks for network devices as well as local ones; null text fields become empty
// strings.
rStatusDispositivo TDispositivoSane::Lista(std::vector<rDispositivoScanner>& dispositivos) {
    dispositivos.clear();
    if (!Inicia())
        return Status(EStatusScanner::FalhaConexao, "sane_init");
    const SANE_Device** lista = nullptr;
    const SANE_Status st = sane_get_devices(&lista, SANE_FALSE);
    if (st != SANE_STATUS_GOOD)
        return DeSane(st);
    for (const SANE_Device** d = lista; d && *d; ++d)
        dispositivos.push_back({Texto((*d)->name), Texto((*d)->vendor), Texto((*d)->model), Texto((*d)->type)});
    return {};
}

rStatusDispositivo TDispositivoSane::Abre(const std::string& nome, std::string& nomeAberto) {
    // Any open device is closed first, so a failed open leaves none open.
    Fecha();
    std::string alvo = nome;
    if (alvo.empty()) {
        std::vector<rDispositivoScanner> lista;
        rStatusDispositivo r = Lista(lista);
        if (!r.Ok())
            return r;
        if (lista.empty())
            return Status(EStatusScanner::SemDispositivo);
        alvo = lista.front().Nome;
    }
    if (!Inicia())
        return Status(EStatusScanner::FalhaConexao, "sane_init");
    SANE_Handle h = nullptr;
    const SANE_Status st = sane_open(alvo.c_str(), &h);
    if (st != SANE_STATUS_GOOD)
        return Status(EStatusScanner::FalhaConexao, alvo + ": " + sane_strstatus(st));
    h_ = h;
    nomeAberto = alvo;
    // Extra options are written before any Configura, so the station's settings overwrite them
    // wherever both touch the same option. The pixel type falls back to grey until Configura sets
    // it.
    for (const auto& o : opcoes_)
        DefineOpcao(h, o);
    tipoPedido_ = ETipoPixel::Cinza;
    return {};
}

rStatusDispositivo TDispositivoSane::Capacidades(rCapacidadesScanner& capacidades) {
    capacidades = {};
    if (!h_)
        return Status(EStatusScanner::NaoAberto);
    SANE_Int quantidade = 0;
    // Reading the option count checks that the handle still answers before the sources are read.
    const SANE_Status st = sane_control_option(Handle(h_), 0, SANE_ACTION_GET_VALUE, &quantidade, nullptr);
    if (st != SANE_STATUS_GOOD)
        return DeSane(st);
    capacidades = CapacidadesDasFontes(Textos(Handle(h_), SANE_NAME_SCAN_SOURCE));
    return {};
}

rStatusDispositivo TDispositivoSane::Configura(const rConfiguracaoScan& config, rConfiguracaoScan& efetiva) {
    // efetiva starts as the request; duplex and feeder are cleared and are set again only if the
    // source write succeeds.
    efetiva = config;
    if (!h_)
        return Status(EStatusScanner::NaoAberto);
    SANE_Handle h = Handle(h_);
    efetiva.Duplex = false;
    efetiva.Alimentador = false;
    // Each option may change the ranges of the next ones: source first, geometry last.
    if (auto fonte = EscolheFonte(Textos(h, SANE_NAME_SCAN_SOURCE), config.Duplex, config.Alimentador)) {
        if (DefineTexto(h, SANE_NAME_SCAN_SOURCE, fonte->Fonte)) {
            efetiva.Duplex = fonte->Duplex;
            efetiva.Alimentador = fonte->Alimentador;
        }
    }
    // The mode is written before the depth, since a mode change can alter which depths the device
    // offers.
    const rModoEscolhido modo =
        EscolheModo(Textos(h, SANE_NAME_SCAN_MODE), Inteiros(h, SANE_NAME_BIT_DEPTH), config.TipoPixel);
    if (!modo.Modo.empty())
        DefineTexto(h, SANE_NAME_SCAN_MODE, modo.Modo);
    if (modo.Profundidade > 0)
        DefineNumero(h, SANE_NAME_BIT_DEPTH, modo.Profundidade);
    // LePagina uses this to tell whether a black-and-white request got a page that still needs
    // thresholding.
    tipoPedido_ = config.TipoPixel;
    // Devices without a single resolution option get the same value on both axes.
    if (!DefineNumero(h, SANE_NAME_SCAN_RESOLUTION, config.Resolucao)) {
        DefineNumero(h, SANE_NAME_SCAN_X_RESOLUTION, config.Resolucao);
        DefineNumero(h, SANE_NAME_SCAN_Y_RESOLUTION, config.Resolucao);
    }
    if (config.Quadro) {
        // The geometry uses the resolution the device actually took, which may have been snapped,
        // so pixel units match the page.
        const double dpi = ResolucaoAtual(h, config.Resolucao);
        DefineGeometria(h, SANE_NAME_SCAN_TL_X, config.Quadro->Esquerda, dpi);
        DefineGeometria(h, SANE_NAME_SCAN_TL_Y, config.Quadro->Topo, dpi);
        DefineGeometria(h, SANE_NAME_SCAN_BR_X, config.Quadro->Direita, dpi);
        DefineGeometria(h, SANE_NAME_SCAN_BR_Y, config.Quadro->Base, dpi);
    }
    return {};
}

rStatusDispositivo TDispositivoSane::LePagina(TReservaPaginas& reserva, rPaginaScanner& pagina,
                                              const std::atomic<bool>& cancelado,
                                              const std::function<void(int)>& progresso) {
    // pagina is cleared first, so a failed read leaves no description of a lent file.
    pagina = rPaginaScanner{};
    if (!h_)
        return Status(EStatusScanner::NaoAberto);
    SANE_Handle h = Handle(h_);
    TQuadros quadros(reserva);
    SANE_Parameters p{};
    bool ultimo = false;
    bool rgbSeparado = false;
    // Each frame needs its own sane_start; devices sending red, green and blue apart deliver three
    // frames, and last_frame ends the page.
    while (!ultimo) {
        const SANE_Status inicio = sane_start(h);
        if (inicio != SANE_STATUS_GOOD)
            return DeSane(inicio);
        if (sane_get_parameters(h, &p) != SANE_STATUS_GOOD || !ParametrosValidos(p))
            return Status(EStatusScanner::DadosInvalidos);
        const size_t i = IndiceQuadro(p.format);
        // Once any single-colour frame arrives, the page is assembled as separate RGB. p then
        // describes the last frame, and its line length and depth are used for all three.
        rgbSeparado =
            rgbSeparado || p.format == SANE_FRAME_RED || p.format == SANE_FRAME_GREEN || p.format == SANE_FRAME_BLUE;
        rStatusDispositivo r = LeQuadro(&p, quadros.Quadro(i), quadros.Usados(i), cancelado, progresso);
        if (!r.Ok())
            return r;
        ultimo = p.last_frame == SANE_TRUE;
    }
    const bool montada = rgbSeparado ? MontaRgbSeparado(p, quadros, pagina) : MontaPagina(p, quadros, pagina);
    if (!montada) {
        pagina = rPaginaScanner{};
        return Status(EStatusScanner::DadosInvalidos);
    }
    // The resolution is read back from the device, and 0 when neither option can be read.
    pagina.Dpi = ResolucaoAtual(h, 0);
    pagina.ConverteParaMono = tipoPedido_ == ETipoPixel::PretoBranco && pagina.Formato != EFormatoPagina::Mono;
    return {};
}

// Reads straight into the page's memory file: a page is a few megabytes, read ten at a time.
rStatusDispositivo TDispositivoSane::LeQuadro(const void* parametros, TMemoriaPagina& quadro, size_t& usados,
                                              const std::atomic<bool>& cancelado,
                                              const std::function<void(int)>& progresso) {
    // The parameters arrive untyped; the header declares no SANE types.
    const SANE_Parameters& p = *static_cast<const SANE_Parameters*>(parametros);
    SANE_Handle h = Handle(h_);
    // esperado is 0 when the device announces no line count, and reading then starts with 4 MiB.
    const uint64_t esperado =
        p.lines > 0 ? static_cast<uint64_t>(p.bytes_per_line) * static_cast<uint64_t>(p.lines) : 0;
    // A page far beyond any paper size means broken parameters, not a page.
    constexpr uint64_t kMaximo = uint64_t{1} << 31;
    if (esperado > kMaximo)
        return Status(EStatusScanner::DadosInvalidos);
    // The spare end takes the read that reports the end without growing the file.
    constexpr size_t kFolga = 64 * 1024;
    // Each call costs backends that hand over through a pipe a system call and a wake-up of their reader: a call
    // takes whatever they hold, up to a few pipes' worth.
    constexpr size_t kBloco = 256 * 1024;
    usados = 0;
    // An announced size is reserved whole plus the spare end: 7650 × 3300 gives 25,245,000 bytes
    // plus 64 KiB.
    if (!quadro.Garante(esperado > 0 ? static_cast<size_t>(esperado) + kFolga : 4 * 1024 * 1024))
        return Status(EStatusScanner::SemMemoria);
    for (;;) {
        // Checked before every read, so a cancel stops the frame within one block; Termina tells
        // the device to stop too.
        if (cancelado) {
            Termina();
            return Status(EStatusScanner::Cancelado);
        }
        // When the spare end runs short the file doubles, 4 MiB then 8 MiB and so on, refused once
        // doubling would pass 2 GiB.
        if (quadro.Capacidade() - usados < kFolga) {
            if (quadro.Capacidade() * 2 > kMaximo)
                return Status(EStatusScanner::DadosInvalidos);
            if (!quadro.Garante(quadro.Capacidade() * 2))
                return Status(EStatusScanner::SemMemoria);
        }
        // Each read asks for at most 256 KiB, and never more than the file's free room.
        const size_t livre = std::min<size_t>(quadro.Capacidade() - usados, kBloco);
        SANE_Int lidos = 0;
        const SANE_Status st = sane_read(h, quadro.Dados() + usados, static_cast<SANE_Int>(livre), &lidos);
        if (st == SANE_STATUS_EOF)
            return {};
        if (st != SANE_STATUS_GOOD)
            return DeSane(st);
        // A negative count is treated as nothing read.
        usados += static_cast<size_t>(std::max<SANE_Int>(lidos, 0));
        // Progress stays below 100 until the frame ends: 12,622,500 of 25,245,000 bytes gives 50.
        progresso(esperado > 0 ? static_cast<int>(std::min<uint64_t>(99, usados * 100 / esperado)) : 0);
    }
}

void TDispositivoSane::Termina() {
    // sane_cancel stops whatever the device is doing, a feeder batch between pages included.
    if (h_)
        sane_cancel(Handle(h_));
}

// Cancels before closing; h_ is cleared so later calls return NaoAberto.
void TDispositivoSane::Fecha() {
    if (!h_)
        return;
    Termina();
    sane_close(Handle(h_));
    h_ = nullptr;
}

// sane_exit runs only after a successful init, and once; Inicia can start SANE again afterwards.
void TDispositivoSane::Encerra() {
    Fecha();
    if (!iniciado_)
        return;
    iniciado_ = false;
    sane_exit();
}
