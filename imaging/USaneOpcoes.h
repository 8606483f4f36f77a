#pragma once
// How the station's scan settings become the options of a SANE device: pure choices over the lists and ranges a
// device offers. The SANE header stays with the scanner helper program, the only program that loads SANE.

#include "imaging/UScannerTipos.h"

#include <optional>
#include <string>
#include <vector>

// A device option by its SANE name with its value as text ("yes"/"no" for switches),
// for settings a particular device needs beyond the station's own.
struct rOpcaoDispositivo {
    std::string Nome;
    std::string Valor;
};

// Units of the device's geometry options.
enum class EUnidadeOpcao { Nenhuma, Pixel, Milimetro, Outra };

// Inches to the device's unit; pixels are counted at dpi.
double PolegadasParaUnidade(double polegadas, EUnidadeOpcao unidade, double dpi);
// Inside [minimo, maximo] and on the device's steps counted from minimo (passo 0: any value).
double AjustaFaixa(double valor, double minimo, double maximo, double passo);
// The allowed value nearest to valor; valor itself when the list is empty.
double MaisProximo(double valor, const std::vector<double>& permitidos);

// The "source" entry for the asked duplex and feeder, and what that entry gives.
struct rFonteEscolhida {
    std::string Fonte;
    bool Duplex = false;
    bool Alimentador = false;
};
std::optional<rFonteEscolhida> EscolheFonte(const std::vector<std::string>& fontes, bool duplex, bool alimentador);
rCapacidadesScanner CapacidadesDasFontes(const std::vector<std::string>& fontes);

// The "mode" entry and "depth" for a pixel type. Modo empty: leave the mode as it is.
// Profundidade 0: leave the depth. ConverteParaMono: the device has no 1-bit form, so the
// page is thresholded after it arrives.
struct rModoEscolhido {
    std::string Modo;
    int Profundidade = 0;
    bool ConverteParaMono = false;
};
rModoEscolhido EscolheModo(const std::vector<std::string>& modos, const std::vector<int>& profundidades,
                           ETipoPixel tipo);

// "yes", "true" and "1", in any letter case.
bool ValorVerdadeiro(const std::string& valor);
