/*
 * Turns the station's scan settings into values a SANE device accepts, working only on the plain
 * lists and ranges the device reports. Geometry is converted and snapped into ranges, and the
 * "source", "mode" and "depth" entries are chosen by words in their names, ignoring letter case.
 * Nothing here touches a device, so each function gives the same answer for the same lists.
 */
#include "imaging/USaneOpcoes.h"

#include <algorithm>
#include <cctype>
#include <cmath>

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

// Every mode is tried against each exact name, in the order given, before any substring is tried:
// "Gray" matches the exact "gray" at once, while "16-bit Gray" is found only by the second pass.
// The result points into modos.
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

// Clamps first, then rounds to the nearest step counted from minimo, and goes back one step if
// that passes maximo. With minimo 50, maximo 620 and passo 100, 305 becomes 350, and 620 rounds to
// 650 and drops to 550.
double AjustaFaixa(double valor, double minimo, double maximo, double passo) {
    double v = std::clamp(valor, minimo, maximo);
    if (passo > 0) {
        v = minimo + std::round((v - minimo) / passo) * passo;
        if (v > maximo)
            v -= passo;
    }
    return v;
}

// Ties keep the earlier entry because the comparison is strict: 250 among {200, 300} gives 200.
double MaisProximo(double valor, const std::vector<double>& permitidos) {
    if (permitidos.empty())
        return valor;
    double melhor = permitidos.front();
    for (double p : permitidos)
        if (std::fabs(p - valor) < std::fabs(melhor - valor))
            melhor = p;
    return melhor;
}

// With {"Flatbed","ADF Front","ADF Duplex"}, duplex gives "ADF Duplex", feeder alone gives "ADF
// Front", and neither gives "Flatbed". With no flatbed-like entry, the fallback reports both flags
// false.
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
        // A capability holds when any entry names it, and duplex entries count as feeders too.
        c.Duplex = c.Duplex || EhDuplex(f);
        c.Alimentador = c.Alimentador || EhAlimentador(f);
    }
    return c;
}

// Colour and grey take depth 8 when it is offered, else depth 0. For any other type: lineart if
// the device has it, else grey at 1 bit, else grey at 8 bits with thresholding afterwards.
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

bool ValorVerdadeiro(const std::string& valor) {
    const std::string v = Minusculas(valor);
    return v == "yes" || v == "true" || v == "1";
}
