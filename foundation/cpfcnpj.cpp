/*
 * Validates CPF and CNPJ numbers: weighted sums of the leading digits, taken modulo 11, give two
 * check digits that must match the last two characters of the text.
 */
#include "foundation/cpfcnpj.h"

namespace {

bool EhDigito(char c) {
    return c >= '0' && c <= '9';
}

int Valor(char c) {
    return c - '0';
}

// A remainder of 0 or 1 gives digit 0, any other remainder r gives 11 - r; for example soma 25
// leaves 3 and gives 8.
int DigitoCNPJ(int soma) {
    int resto = soma % 11;
    return resto < 2 ? 0 : 11 - resto;
}

} // namespace

bool IsValidCPF(const std::string& texto) {
    if (texto.size() != 11)
        return false;
    for (char c : texto)
        if (!EhDigito(c))
            return false;
    int soma = 0;
    for (int i = 1; i <= 9; ++i)
        soma += Valor(texto[static_cast<size_t>(i - 1)]) * i;
    // For 11144477735 the weights 1..9 give 234, and 234 % 11 is 3; weights 11..3 plus 3 * 2 give
    // 204, and 2040 % 11 is 5. The value is valid.
    int primeiro = soma % 11 % 10;
    soma = 0;
    for (int j = 1; j <= 9; ++j)
        soma += Valor(texto[static_cast<size_t>(j - 1)]) * (12 - j);
    soma += primeiro * 2;
    int segundo = soma * 10 % 11 % 10;
    return Valor(texto[9]) == primeiro && Valor(texto[10]) == segundo;
}

bool IsValidCNPJ(const std::string& texto) {
    if (texto.size() != 14)
        return false;
    int soma1 = 0;
    int soma2 = 0;
    int k = 0;
    for (size_t i = 0; i < 12; ++i) {
        char c = texto[i];
        if (c == '/' || c == '-' || c == '.')
            continue;
        if (!EhDigito(c))
            return false;
        ++k;
        // k counts only digits, so separators do not shift the weights: soma1 uses 5,4,3,2 then
        // 9..2, and soma2 uses 6..2 then 9..3.
        soma1 += Valor(c) * (k < 5 ? 6 - k : 14 - k);
        soma2 += Valor(c) * (k < 6 ? 7 - k : 15 - k);
    }
    if (!EhDigito(texto[12]) || !EhDigito(texto[13]))
        return false;
    int primeiro = DigitoCNPJ(soma1);
    int segundo = DigitoCNPJ(soma2 + 2 * primeiro);
    return Valor(texto[12]) == primeiro && Valor(texto[13]) == segundo;
}
