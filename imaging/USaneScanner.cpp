#include "imaging/USaneScanner.h"

#include "imaging/UImagem.h"

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

std::string Minusculas(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

bool Contem(const std::string& texto, const char* parte) {
    return Minusculas(texto).find(parte) != std::string::npos;
}

bool EhDuplex(const std::string& fonte) {
    return Contem(fonte, "duplex");
}

bool EhAlimentador(const std::string& fonte) {
    return EhDuplex(fonte) || Contem(fonte, "adf") || Contem(fonte, "feeder") || Contem(fonte, "automatic document") ||
           Contem(fonte, "alimentador");
}

const std::string* PrimeiroModo(const std::vector<std::string>& modos, std::initializer_list<const char*> exatos,
                                std::initializer_list<const char*> partes) {
    for (const char* e : exatos)
        for (const auto& m : modos)
            if (Minusculas(m) == e)
                return &m;
    for (const char* p : partes)
        for (const auto& m : modos)
            if (Contem(m, p))
                return &m;
    return nullptr;
}

bool Tem(const std::vector<int>& lista, int v) {
    return std::find(lista.begin(), lista.end(), v) != lista.end();
}

} // namespace

double PolegadasParaUnidade(double polegadas, EUnidadeOpcao unidade, double dpi) {
    if (unidade == EUnidadeOpcao::Milimetro)
        return polegadas * 25.4;
    if (unidade == EUnidadeOpcao::Pixel)
        return polegadas * dpi;
    return polegadas;
}

double AjustaFaixa(double valor, double minimo, double maximo, double passo) {
    double v = std::clamp(valor, minimo, maximo);
    if (passo > 0) {
        v = minimo + std::round((v - minimo) / passo) * passo;
        if (v > maximo)
            v -= passo;
    }
    return v;
}

double MaisProximo(double valor, const std::vector<double>& permitidos) {
    if (permitidos.empty())
        return valor;
    double melhor = permitidos.front();
    for (double p : permitidos)
        if (std::fabs(p - valor) < std::fabs(melhor - valor))
            melhor = p;
    return melhor;
}

std::optional<rFonteEscolhida> EscolheFonte(const std::vector<std::string>& fontes, bool duplex, bool alimentador) {
    if (fontes.empty())
        return std::nullopt;
    auto acha = [&](auto criterio) -> const std::string* {
        for (const auto& f : fontes)
            if (criterio(f))
                return &f;
        return nullptr;
    };
    const std::string* frenteVerso = acha([](const std::string& f) { return EhDuplex(f); });
    const std::string* simples = acha([](const std::string& f) { return EhAlimentador(f) && !EhDuplex(f); });
    const std::string* mesa = acha([](const std::string& f) { return !EhAlimentador(f); });
    if (duplex && frenteVerso)
        return rFonteEscolhida{*frenteVerso, true, alimentador};
    if (alimentador && simples)
        return rFonteEscolhida{*simples, false, true};
    if (mesa)
        return rFonteEscolhida{*mesa, false, false};
    return rFonteEscolhida{simples ? *simples : fontes.front(), false, false};
}

rCapacidadesScanner CapacidadesDasFontes(const std::vector<std::string>& fontes) {
    rCapacidadesScanner c;
    for (const auto& f : fontes) {
        c.Duplex = c.Duplex || EhDuplex(f);
        c.Alimentador = c.Alimentador || EhAlimentador(f);
    }
    return c;
}

rModoEscolhido EscolheModo(const std::vector<std::string>& modos, const std::vector<int>& profundidades,
                           ETipoPixel tipo) {
    const std::string* cinza = PrimeiroModo(modos, {"gray", "grey"}, {"gray", "grey"});
    const int oito = Tem(profundidades, 8) ? 8 : 0;
    if (tipo == ETipoPixel::RGB) {
        const std::string* cor = PrimeiroModo(modos, {"color", "colour"}, {"color", "colour", "rgb"});
        return {cor ? *cor : std::string(), oito, false};
    }
    if (tipo == ETipoPixel::Cinza)
        return {cinza ? *cinza : std::string(), oito, false};
    if (const std::string* linhas = PrimeiroModo(modos, {"lineart", "binary"}, {"lineart", "line art", "black"}))
        return {*linhas, 0, false};
    if (Tem(profundidades, 1))
        return {cinza ? *cinza : std::string(), 1, false};
    return {cinza ? *cinza : std::string(), oito, true};
}

namespace {

std::mutex g_saneMutex;
int g_saneUsuarios = 0;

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

// Page buffers come back when their page image is released, so that a feeder batch
// does not fault in fresh memory for every page (an A4 colour page at 300 dpi is 26 MB). A batch read
// faster than its pages are written has many pages in flight, so the reserve keeps buffers up to a size
// in bytes rather than a count: about a batch of grey pages, two colour ones.
class TReservaBuffers {
  public:
    ~TReservaBuffers() {
        for (auto& [b, tamanho] : livres_)
            std::free(b);
    }

    uint8_t* Pega(size_t minimo, size_t& capacidade) {
        std::lock_guard<std::mutex> trava(m_);
        for (size_t i = 0; i < livres_.size(); ++i) {
            if (livres_[i].second < minimo)
                continue;
            uint8_t* b = livres_[i].first;
            capacidade = livres_[i].second;
            guardados_ -= capacidade;
            livres_.erase(livres_.begin() + static_cast<long>(i));
            return b;
        }
        capacidade = minimo;
        return static_cast<uint8_t*>(std::malloc(minimo));
    }

    void Devolve(uint8_t* b, size_t capacidade) {
        if (!b)
            return;
        std::lock_guard<std::mutex> trava(m_);
        if (livres_.empty() || guardados_ + capacidade <= kBytesGuardados) {
            livres_.emplace_back(b, capacidade);
            guardados_ += capacidade;
            return;
        }
        std::free(b);
    }

  private:
    static constexpr size_t kBytesGuardados = size_t{64} << 20;
    std::mutex m_;
    std::vector<std::pair<uint8_t*, size_t>> livres_;
    size_t guardados_ = 0;
};

// Page bytes as the device sends them, not zeroed first.
struct rQuadroLido {
    std::shared_ptr<TReservaBuffers> Reserva;
    uint8_t* Dados = nullptr;
    size_t Capacidade = 0;
    size_t Usados = 0;

    explicit rQuadroLido(std::shared_ptr<TReservaBuffers> reserva) : Reserva(std::move(reserva)) {}
    rQuadroLido(const rQuadroLido&) = delete;
    rQuadroLido& operator=(const rQuadroLido&) = delete;
    ~rQuadroLido() { Reserva->Devolve(Dados, Capacidade); }

    bool Garante(size_t n) {
        if (n <= Capacidade)
            return true;
        if (!Dados) {
            Dados = Reserva->Pega(n, Capacidade);
            return Dados != nullptr;
        }
        void* novo = std::realloc(Dados, n);
        if (!novo)
            return false;
        Dados = static_cast<uint8_t*>(novo);
        Capacidade = n;
        return true;
    }

    // The bytes for a page image, going back to the reserve when the image lets them go.
    QImage Imagem(int largura, int altura, qsizetype bytesLinha, QImage::Format formato) {
        struct rDevolucao {
            std::shared_ptr<TReservaBuffers> Reserva;
            uint8_t* Dados;
            size_t Capacidade;
        };
        auto* devolucao = new rDevolucao{Reserva, Dados, Capacidade};
        Dados = nullptr;
        Capacidade = Usados = 0;
        return QImage(
            devolucao->Dados, largura, altura, bytesLinha, formato,
            [](void* d) {
                auto* r = static_cast<rDevolucao*>(d);
                r->Reserva->Devolve(r->Dados, r->Capacidade);
                delete r;
            },
            devolucao);
    }
};

rResultado DeSane(SANE_Status st) {
    return ResultadoScanner(StatusDeSane(st), sane_strstatus(st));
}

std::string Texto(SANE_String_Const s) {
    return s ? s : "";
}

class TDriverSane : public TDriverScanner {
  public:
    explicit TDriverSane(std::vector<rOpcaoDispositivo> opcoes) : opcoes_(std::move(opcoes)) {}
    ~TDriverSane() override { Encerra(); }

    rResultado Lista(std::vector<rDispositivoScanner>& dispositivos) override {
        dispositivos.clear();
        if (!Inicia())
            return ResultadoScanner(EStatusScanner::FalhaConexao, "sane_init");
        const SANE_Device** lista = nullptr;
        const SANE_Status st = sane_get_devices(&lista, SANE_FALSE);
        if (st != SANE_STATUS_GOOD)
            return DeSane(st);
        for (const SANE_Device** d = lista; d && *d; ++d)
            dispositivos.push_back({Texto((*d)->name), Texto((*d)->vendor), Texto((*d)->model), Texto((*d)->type)});
        return {};
    }

    rResultado Abre(const std::string& nome, rCapacidadesScanner& capacidades, std::string& nomeAberto) override {
        Fecha();
        std::string alvo = nome;
        if (alvo.empty()) {
            std::vector<rDispositivoScanner> lista;
            rResultado r = Lista(lista);
            if (!r.Ok())
                return r;
            if (lista.empty())
                return ResultadoScanner(EStatusScanner::SemDispositivo);
            alvo = lista.front().Nome;
        }
        if (!Inicia())
            return ResultadoScanner(EStatusScanner::FalhaConexao, "sane_init");
        const SANE_Status st = sane_open(alvo.c_str(), &h_);
        if (st != SANE_STATUS_GOOD) {
            h_ = nullptr;
            return ResultadoScanner(EStatusScanner::FalhaConexao, alvo + ": " + sane_strstatus(st));
        }
        nomeAberto = alvo;
        for (const auto& o : opcoes_)
            DefineOpcao(o);
        capacidades = CapacidadesDasFontes(Textos(SANE_NAME_SCAN_SOURCE));
        tipoPedido_ = ETipoPixel::Cinza;
        return {};
    }

    void Fecha() override {
        if (!h_)
            return;
        sane_cancel(h_);
        sane_close(h_);
        h_ = nullptr;
    }

    bool Aberto() const override { return h_ != nullptr; }

    rResultado Configura(const rConfiguracaoScan& config, rConfiguracaoScan& efetiva) override {
        efetiva = config;
        if (!h_)
            return ResultadoScanner(EStatusScanner::NaoAberto);
        efetiva.Duplex = false;
        efetiva.Alimentador = false;
        // Each option may change the ranges of the next ones: source first, geometry last.
        if (auto fonte = EscolheFonte(Textos(SANE_NAME_SCAN_SOURCE), config.Duplex, config.Alimentador)) {
            if (DefineTexto(SANE_NAME_SCAN_SOURCE, fonte->Fonte)) {
                efetiva.Duplex = fonte->Duplex;
                efetiva.Alimentador = fonte->Alimentador;
            }
        }
        const rModoEscolhido modo =
            EscolheModo(Textos(SANE_NAME_SCAN_MODE), Inteiros(SANE_NAME_BIT_DEPTH), config.TipoPixel);
        if (!modo.Modo.empty())
            DefineTexto(SANE_NAME_SCAN_MODE, modo.Modo);
        if (modo.Profundidade > 0)
            DefineNumero(SANE_NAME_BIT_DEPTH, modo.Profundidade);
        tipoPedido_ = config.TipoPixel;
        if (!DefineNumero(SANE_NAME_SCAN_RESOLUTION, config.Resolucao)) {
            DefineNumero(SANE_NAME_SCAN_X_RESOLUTION, config.Resolucao);
            DefineNumero(SANE_NAME_SCAN_Y_RESOLUTION, config.Resolucao);
        }
        if (config.Quadro) {
            const double dpi = ResolucaoAtual(config.Resolucao);
            DefineGeometria(SANE_NAME_SCAN_TL_X, config.Quadro->Esquerda, dpi);
            DefineGeometria(SANE_NAME_SCAN_TL_Y, config.Quadro->Topo, dpi);
            DefineGeometria(SANE_NAME_SCAN_BR_X, config.Quadro->Direita, dpi);
            DefineGeometria(SANE_NAME_SCAN_BR_Y, config.Quadro->Base, dpi);
        }
        return {};
    }

    rResultado LePagina(QImage& pagina, const std::atomic<bool>& cancelado,
                        const std::function<void(int)>& progresso) override {
        if (!h_)
            return ResultadoScanner(EStatusScanner::NaoAberto);
        std::array<rQuadroLido, 3> quadros{rQuadroLido(reserva_), rQuadroLido(reserva_), rQuadroLido(reserva_)};
        SANE_Parameters p{};
        bool ultimo = false;
        bool rgbSeparado = false;
        while (!ultimo) {
            const SANE_Status inicio = sane_start(h_);
            if (inicio != SANE_STATUS_GOOD)
                return DeSane(inicio);
            if (sane_get_parameters(h_, &p) != SANE_STATUS_GOOD || !ParametrosValidos(p))
                return ResultadoScanner(EStatusScanner::DadosInvalidos);
            rQuadroLido& destino = quadros[IndiceQuadro(p.format)];
            rgbSeparado = rgbSeparado || p.format == SANE_FRAME_RED || p.format == SANE_FRAME_GREEN ||
                          p.format == SANE_FRAME_BLUE;
            rResultado r = LeQuadro(p, destino, cancelado, progresso);
            if (!r.Ok())
                return r;
            ultimo = p.last_frame == SANE_TRUE;
        }
        QImage img = rgbSeparado ? MontaRgbSeparado(p, quadros) : MontaImagem(p, quadros[0]);
        if (img.isNull())
            return ResultadoScanner(EStatusScanner::DadosInvalidos);
        const double dpi = ResolucaoAtual(0);
        if (dpi > 0) {
            img.setDotsPerMeterX(static_cast<int>(std::lround(dpi / 0.0254)));
            img.setDotsPerMeterY(static_cast<int>(std::lround(dpi / 0.0254)));
        }
        if (tipoPedido_ == ETipoPixel::PretoBranco && img.depth() != 1)
            img = ConverteBits(img, 1);
        progresso(100);
        pagina = img;
        return {};
    }

    void Termina() override {
        if (h_)
            sane_cancel(h_);
    }

    void Encerra() override {
        Fecha();
        if (!iniciado_)
            return;
        iniciado_ = false;
        std::lock_guard<std::mutex> trava(g_saneMutex);
        if (--g_saneUsuarios == 0)
            sane_exit();
    }

  private:
    bool Inicia() {
        if (iniciado_)
            return true;
        std::lock_guard<std::mutex> trava(g_saneMutex);
        if (g_saneUsuarios == 0) {
            SANE_Int versao = 0;
            if (sane_init(&versao, nullptr) != SANE_STATUS_GOOD)
                return false;
        }
        ++g_saneUsuarios;
        iniciado_ = true;
        return true;
    }

    int AchaOpcao(const char* nome, const SANE_Option_Descriptor** descritor) const {
        SANE_Int quantidade = 0;
        if (sane_control_option(h_, 0, SANE_ACTION_GET_VALUE, &quantidade, nullptr) != SANE_STATUS_GOOD)
            return -1;
        for (SANE_Int i = 1; i < quantidade; ++i) {
            const SANE_Option_Descriptor* d = sane_get_option_descriptor(h_, i);
            if (d && d->name && std::strcmp(d->name, nome) == 0) {
                *descritor = d;
                return i;
            }
        }
        return -1;
    }

    static bool Ajustavel(const SANE_Option_Descriptor* d) {
        return SANE_OPTION_IS_ACTIVE(d->cap) && SANE_OPTION_IS_SETTABLE(d->cap);
    }

    std::vector<std::string> Textos(const char* nome) const {
        const SANE_Option_Descriptor* d = nullptr;
        std::vector<std::string> lista;
        if (AchaOpcao(nome, &d) < 0 || d->type != SANE_TYPE_STRING || d->constraint_type != SANE_CONSTRAINT_STRING_LIST)
            return lista;
        for (const SANE_String_Const* s = d->constraint.string_list; s && *s; ++s)
            lista.emplace_back(*s);
        return lista;
    }

    std::vector<int> Inteiros(const char* nome) const {
        const SANE_Option_Descriptor* d = nullptr;
        std::vector<int> lista;
        if (AchaOpcao(nome, &d) < 0 || d->type != SANE_TYPE_INT || d->constraint_type != SANE_CONSTRAINT_WORD_LIST ||
            !Ajustavel(d))
            return lista;
        for (SANE_Int i = 1; i <= d->constraint.word_list[0]; ++i)
            lista.push_back(d->constraint.word_list[i]);
        return lista;
    }

    bool DefineTexto(const char* nome, const std::string& valor) {
        const SANE_Option_Descriptor* d = nullptr;
        const int i = AchaOpcao(nome, &d);
        if (i < 0 || d->type != SANE_TYPE_STRING || !Ajustavel(d) || d->size <= 0)
            return false;
        std::vector<char> buf(static_cast<size_t>(d->size), '\0');
        std::strncpy(buf.data(), valor.c_str(), buf.size() - 1);
        return sane_control_option(h_, i, SANE_ACTION_SET_VALUE, buf.data(), nullptr) == SANE_STATUS_GOOD;
    }

    // Whole numbers and fixed point alike, brought inside the option's constraint.
    bool DefineNumero(const char* nome, double valor) {
        const SANE_Option_Descriptor* d = nullptr;
        const int i = AchaOpcao(nome, &d);
        if (i < 0 || (d->type != SANE_TYPE_INT && d->type != SANE_TYPE_FIXED) || !Ajustavel(d) ||
            d->size != static_cast<SANE_Int>(sizeof(SANE_Word)))
            return false;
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
        return sane_control_option(h_, i, SANE_ACTION_SET_VALUE, &w, nullptr) == SANE_STATUS_GOOD;
    }

    void DefineOpcao(const rOpcaoDispositivo& o) {
        const SANE_Option_Descriptor* d = nullptr;
        const int i = AchaOpcao(o.Nome.c_str(), &d);
        if (i < 0)
            return;
        if (d->type == SANE_TYPE_STRING) {
            DefineTexto(o.Nome.c_str(), o.Valor);
        } else if (d->type == SANE_TYPE_BOOL && Ajustavel(d)) {
            const std::string v = Minusculas(o.Valor);
            SANE_Bool b = v == "yes" || v == "true" || v == "1" ? SANE_TRUE : SANE_FALSE;
            sane_control_option(h_, i, SANE_ACTION_SET_VALUE, &b, nullptr);
        } else if (d->type == SANE_TYPE_INT || d->type == SANE_TYPE_FIXED) {
            char* fim = nullptr;
            const double v = std::strtod(o.Valor.c_str(), &fim);
            if (fim && *fim == '\0' && fim != o.Valor.c_str())
                DefineNumero(o.Nome.c_str(), v);
        }
    }

    bool LeNumero(const char* nome, double& valor) const {
        const SANE_Option_Descriptor* d = nullptr;
        const int i = AchaOpcao(nome, &d);
        if (i < 0 || (d->type != SANE_TYPE_INT && d->type != SANE_TYPE_FIXED) || !SANE_OPTION_IS_ACTIVE(d->cap) ||
            d->size != static_cast<SANE_Int>(sizeof(SANE_Word)))
            return false;
        SANE_Word w = 0;
        if (sane_control_option(h_, i, SANE_ACTION_GET_VALUE, &w, nullptr) != SANE_STATUS_GOOD)
            return false;
        valor = d->type == SANE_TYPE_FIXED ? DeValorFixo(w) : static_cast<double>(w);
        return true;
    }

    double ResolucaoAtual(double padrao) const {
        double v = 0;
        if (LeNumero(SANE_NAME_SCAN_RESOLUTION, v) || LeNumero(SANE_NAME_SCAN_Y_RESOLUTION, v))
            return v;
        return padrao;
    }

    void DefineGeometria(const char* nome, double polegadas, double dpi) {
        const SANE_Option_Descriptor* d = nullptr;
        if (AchaOpcao(nome, &d) < 0)
            return;
        const EUnidadeOpcao unidade = d->unit == SANE_UNIT_MM      ? EUnidadeOpcao::Milimetro
                                      : d->unit == SANE_UNIT_PIXEL ? EUnidadeOpcao::Pixel
                                                                   : EUnidadeOpcao::Outra;
        if (unidade == EUnidadeOpcao::Outra)
            return;
        DefineNumero(nome, PolegadasParaUnidade(polegadas, unidade, dpi));
    }

    static bool ParametrosValidos(const SANE_Parameters& p) {
        const bool formato = p.format == SANE_FRAME_GRAY || p.format == SANE_FRAME_RGB || p.format == SANE_FRAME_RED ||
                             p.format == SANE_FRAME_GREEN || p.format == SANE_FRAME_BLUE;
        const bool profundidade = p.depth == 1 || p.depth == 8 || p.depth == 16;
        const int canais = p.format == SANE_FRAME_RGB ? 3 : 1;
        const long minimoLinha = (static_cast<long>(p.pixels_per_line) * canais * p.depth + 7) / 8;
        return formato && profundidade && p.pixels_per_line > 0 && p.bytes_per_line >= minimoLinha;
    }

    static size_t IndiceQuadro(SANE_Frame f) {
        if (f == SANE_FRAME_GREEN)
            return 1;
        if (f == SANE_FRAME_BLUE)
            return 2;
        return 0;
    }

    // Reads straight into the page buffer: a page is a few megabytes, read ten at a time.
    rResultado LeQuadro(const SANE_Parameters& p, rQuadroLido& quadro, const std::atomic<bool>& cancelado,
                        const std::function<void(int)>& progresso) {
        const uint64_t esperado =
            p.lines > 0 ? static_cast<uint64_t>(p.bytes_per_line) * static_cast<uint64_t>(p.lines) : 0;
        // A page far beyond any paper size means broken parameters, not a page.
        constexpr uint64_t kMaximo = uint64_t{1} << 31;
        if (esperado > kMaximo)
            return ResultadoScanner(EStatusScanner::DadosInvalidos);
        // The spare end takes the read that reports the end without growing the buffer.
        constexpr size_t kFolga = 64 * 1024;
        // Backends copy and buffer per call: the size scanimage reads with.
        constexpr size_t kBloco = 32 * 1024;
        quadro.Usados = 0;
        if (!quadro.Garante(esperado > 0 ? static_cast<size_t>(esperado) + kFolga : 4 * 1024 * 1024))
            return ResultadoScanner(EStatusScanner::SemMemoria);
        for (;;) {
            if (cancelado) {
                sane_cancel(h_);
                return ResultadoScanner(EStatusScanner::Cancelado);
            }
            if (quadro.Capacidade - quadro.Usados < kFolga) {
                if (quadro.Capacidade * 2 > kMaximo)
                    return ResultadoScanner(EStatusScanner::DadosInvalidos);
                if (!quadro.Garante(quadro.Capacidade * 2))
                    return ResultadoScanner(EStatusScanner::SemMemoria);
            }
            const size_t livre = std::min<size_t>(quadro.Capacidade - quadro.Usados, kBloco);
            SANE_Int lidos = 0;
            const SANE_Status st = sane_read(h_, quadro.Dados + quadro.Usados, static_cast<SANE_Int>(livre), &lidos);
            if (st == SANE_STATUS_EOF)
                return {};
            if (st != SANE_STATUS_GOOD)
                return DeSane(st);
            quadro.Usados += static_cast<size_t>(std::max<SANE_Int>(lidos, 0));
            if (esperado > 0)
                progresso(static_cast<int>(std::min<uint64_t>(99, quadro.Usados * 100 / esperado)));
        }
    }

    static int Linhas(const SANE_Parameters& p, size_t bytes) {
        const auto completas = static_cast<long>(bytes / static_cast<size_t>(p.bytes_per_line));
        return static_cast<int>(p.lines > 0 ? std::min<long>(p.lines, completas) : completas);
    }

    // One sample of a line as 8 bits; 16-bit samples come in the machine's byte order.
    static uint8_t Amostra(const uint8_t* linha, int depth, long indice) {
        if (depth == 8)
            return linha[indice];
        if (depth == 16) {
            uint16_t v = 0;
            std::memcpy(&v, linha + 2 * indice, 2);
            return static_cast<uint8_t>(v >> 8);
        }
        return (linha[indice / 8] >> (7 - indice % 8)) & 1 ? 255 : 0;
    }

    static QImage MontaImagem(const SANE_Parameters& p, rQuadroLido& quadro) {
        const int altura = Linhas(p, quadro.Usados);
        const uint8_t* dados = quadro.Dados;
        const int largura = p.pixels_per_line;
        if (altura <= 0)
            return {};
        const bool mono = p.format == SANE_FRAME_GRAY && p.depth == 1;
        const bool cor = p.format == SANE_FRAME_RGB;
        // 8-bit and 1-bit lines are already in the image's layout, whatever their length: the page keeps the
        // buffer, and its lines go to the encoder from there.
        if (p.depth == 8 || mono) {
            QImage img = quadro.Imagem(largura, altura, p.bytes_per_line,
                                       mono  ? QImage::Format_Mono
                                       : cor ? QImage::Format_RGB888
                                             : QImage::Format_Grayscale8);
            if (mono)
                img.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)}); // SANE's 1 is black
            return img;
        }
        QImage img(largura, altura, cor ? QImage::Format_RGB888 : QImage::Format_Grayscale8);
        const long amostras = static_cast<long>(largura) * (cor ? 3 : 1);
        for (int y = 0; y < altura; ++y) {
            const uint8_t* linha = dados + static_cast<size_t>(y) * static_cast<size_t>(p.bytes_per_line);
            uchar* destino = img.scanLine(y);
            for (long i = 0; i < amostras; ++i)
                destino[i] = Amostra(linha, p.depth, i);
        }
        return img;
    }

    static QImage MontaRgbSeparado(const SANE_Parameters& p, const std::array<rQuadroLido, 3>& quadros) {
        int altura = Linhas(p, quadros[0].Usados);
        for (const auto& q : quadros)
            altura = std::min(altura, Linhas(p, q.Usados));
        if (altura <= 0)
            return {};
        QImage img(p.pixels_per_line, altura, QImage::Format_RGB888);
        for (int y = 0; y < altura; ++y) {
            uchar* destino = img.scanLine(y);
            for (size_t c = 0; c < 3; ++c) {
                const uint8_t* linha =
                    quadros[c].Dados + static_cast<size_t>(y) * static_cast<size_t>(p.bytes_per_line);
                for (long x = 0; x < p.pixels_per_line; ++x)
                    destino[3 * x + static_cast<long>(c)] = Amostra(linha, p.depth, x);
            }
        }
        return img;
    }

    std::vector<rOpcaoDispositivo> opcoes_;
    std::shared_ptr<TReservaBuffers> reserva_ = std::make_shared<TReservaBuffers>();
    SANE_Handle h_ = nullptr;
    bool iniciado_ = false;
    ETipoPixel tipoPedido_ = ETipoPixel::Cinza;
};

} // namespace

std::unique_ptr<TDriverScanner> CriaDriverSane(std::vector<rOpcaoDispositivo> opcoes) {
    return std::make_unique<TDriverSane>(std::move(opcoes));
}
