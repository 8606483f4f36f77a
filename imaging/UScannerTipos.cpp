/*
 * Converts between the colour switch, bit depth and pixel type, and between doubles and 16.16
 * fixed point.
 */
#include "imaging/UScannerTipos.h"

#include <climits>
#include <cmath>

int DefineBitsPorPixel(bool colorido) {
    return colorido ? 24 : 8;
}

ETipoPixel TipoPixelPorBits(int bitsPorPixel) {
    if (bitsPorPixel == 1)
        return ETipoPixel::PretoBranco;
    if (bitsPorPixel == 24)
        return ETipoPixel::RGB;
    return ETipoPixel::Cinza;
}

int32_t ValorFixo(double v) {
    // Rounds half up, then saturates at the int32 range: -1.5 gives floor(-98303.5) = -98304,
    // whose whole part is -2 and whose fraction is 32768.
    const double escalado = std::floor(v * 65536.0 + 0.5);
    if (escalado >= static_cast<double>(INT32_MAX))
        return INT32_MAX;
    if (escalado <= static_cast<double>(INT32_MIN))
        return INT32_MIN;
    return static_cast<int32_t>(escalado);
}

double DeValorFixo(int32_t fixo) {
    return fixo / 65536.0;
}

int ParteInteiraFixo(int32_t fixo) {
    return fixo >> 16;
}

int FracaoFixo(int32_t fixo) {
    return static_cast<int>(static_cast<uint32_t>(fixo) & 0xFFFFu);
}
