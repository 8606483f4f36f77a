#include "capture/UTextosIndices.h"

#include "foundation/UDbEngine.h"
#include "support/TestStation.h"

#include <gtest/gtest.h>

namespace {

TEST(TextosIndices, CpfAndCnpjMaskCountsCharactersNotBytes) {
    struct Caso {
        const char* texto;
        const char* esperado;
    };
    const Caso casos[] = {
        {"12345678909", "123.456.789-09"},
        {"12345678000195", "12.345.678/0001-95"},
        {"ABCDEFGHIJK", "ABC.DEF.GHI-JK"},
        {"1234567890", "1234567890"},
        {"123456789012", "123456789012"},
        {"", ""},
        // Eleven characters, twelve bytes: the accented letter stays whole.
        {"1234567890É", "123.456.789-0É"},
        // Eleven bytes, ten characters.
        {"12345678É9", "12345678É9"},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(FormataCPFCNPJ(c.texto), c.esperado) << c.texto;
}

// The active row names a code that also has a deactivated one; a code of a deactivated definition alone still
// gets its name, for the processes stored under it.
TEST(TextosIndices, DocumentNamePrefersTheActiveDefinitionAndKeepsDeactivatedOnes) {
    TestStation estacao;
    Query q(estacao.Db());
    q.Add("insert into DocDef (Ativo, DocId, DocName, CODE) values (0, 1, 'Nome em sincronização', 'CS'), "
          "(1, 2, 'Contrato Social', 'CS'), (1, 3, null, 'SN'), (0, 4, 'Só inativo', 'RG')");
    q.ExecSQL();
    EXPECT_EQ(PegaNomeDocumento(estacao.Db(), "CS"), "Contrato Social");
    EXPECT_EQ(PegaNomeDocumento(estacao.Db(), "SN"), "");
    EXPECT_EQ(PegaNomeDocumento(estacao.Db(), "RG"), "Só inativo");
    EXPECT_EQ(PegaNomeDocumento(estacao.Db(), "XX"), "");
    // A code is a bound value, never part of the statement.
    EXPECT_EQ(PegaNomeDocumento(estacao.Db(), "' or '1'='1"), "");
}

} // namespace
