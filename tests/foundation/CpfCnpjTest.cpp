/*
 * Checks IsValidCPF and IsValidCNPJ against one table of strings, where each row says which of the
 * two should accept it. Only bare digit strings of the right length pass: 11 digits for CPF, 14
 * for CNPJ, with correct check digits. Punctuated forms, letters, wrong lengths and the empty
 * string are refused by both.
 */
#include "foundation/cpfcnpj.h"

#include <gtest/gtest.h>

namespace {

struct CasoDocumento {
    const char* texto;
    bool cpf;
    bool cnpj;
};

TEST(CpfCnpj, CheckDigitsAndShape) {
    const CasoDocumento casos[] = {
        {"52998224725", true, false},
        {"11144477735", true, false},
        {"52998224724", false, false},    // last digit changed
        {"52998224715", false, false},    // first check digit changed
        {"529.982.247-25", false, false}, // formatted CPF is refused
        {"00000000000", true, false},     // its check digits are right
        {"5299822472", false, false},
        {"5299822472a", false, false},
        {"11222333000181", false, true},
        {"45723174000110", false, true},
        {"11222333000180", false, false},
        {"11222333000191", false, false},
        {"11.222.333/0001-81", false, false}, // 18 characters
        {"1122233300018a", false, false},
        {"11222333x00181", false, false},
        {"", false, false},
    };
    // Every string goes through both checks, so a valid CPF must also fail as a CNPJ, and the
    // reverse.
    for (const auto& c : casos) {
        EXPECT_EQ(IsValidCPF(c.texto), c.cpf) << c.texto;
        EXPECT_EQ(IsValidCNPJ(c.texto), c.cnpj) << c.texto;
    }
}

} // namespace
