#pragma once
// The scanner's records and statuses as the station and the scanner helper program share them. Neither Qt nor
// a scanner library is included: the helper that loads the device library links none of the station.

#include <cstdint>
#include <optional>
#include <string>

// Pixel types with the codes the station's settings use.
enum class ETipoPixel { PretoBranco = 0, Cinza = 1, RGB = 2 };

// The numbers are the codes the operator's messages show: append, never renumber.
enum class EStatusScanner {
    Ok = 0,
    SemPapel = 1,
    Atolado = 2,
    TampaAberta = 3,
    ErroComunicacao = 4,
    Ocupado = 5,
    SemMemoria = 6,
    AcessoNegado = 7,
    ParametroInvalido = 8,
    NaoSuportado = 9,
    Cancelado = 10,
    SemDispositivo = 11,
    FalhaConexao = 12,
    NaoAberto = 13,
    DadosInvalidos = 14,
    // The scanner program gave no sign of life for too long, or ended: it was stopped.
    SemResposta = 15,
};

struct rDispositivoScanner {
    std::string Nome; // what SelecionaDispositivo takes
    std::string Fabricante;
    std::string Modelo;
    std::string Tipo;
};

struct rCapacidadesScanner {
    bool Duplex = false;
    bool Alimentador = false;
};

// Scan frame in inches from the top left corner of the scan area.
struct rQuadroScanner {
    double Esquerda = 0;
    double Topo = 0;
    double Direita = 0;
    double Base = 0;
};

struct rConfiguracaoScan {
    int BitsPorPixel = 8;
    ETipoPixel TipoPixel = ETipoPixel::Cinza;
    int Resolucao = 200; // dots per inch
    bool Duplex = false;
    bool Alimentador = false;
    std::optional<rQuadroScanner> Quadro; // none: the device keeps its own
};

// 24 with the colour switch on, else 8.
int DefineBitsPorPixel(bool colorido);
// 1: black and white, 24: colour, anything else: grey.
ETipoPixel TipoPixelPorBits(int bitsPorPixel);

// Fixed point 16.16 as scanners take it: the whole part in the upper 16 bits and the
// fraction in the lower 16; v is rounded half up (1.5 gives whole 1, fraction 32768).
int32_t ValorFixo(double v);
double DeValorFixo(int32_t fixo);
int ParteInteiraFixo(int32_t fixo);
int FracaoFixo(int32_t fixo);
