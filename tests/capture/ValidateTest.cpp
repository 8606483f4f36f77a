/*
 * Tests index field validation. ValidateField checks one value by type, required flag and a
 * bar-separated rule list, returning code 1 with a message on failure and -1 when valid.
 * ValidaCampos checks a list of fields in passes, reporting the message, whether the field or its
 * confirmation box takes focus, and a position. CheckComparisons evaluates MAIOR, MAIORIGUAL and
 * ENTRE against another field or a range around a given day. Hoje pins that day, so the date-range
 * messages are stable.
 */
#include "capture/Uvalidate.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono;

// With this day, ENTRE(-30,0) spans 14/02/2024 to 15/03/2024: going back 15 days reaches 29/02 in
// the leap year, and 15 more reach 14/02.
const year_month_day Hoje{year(2024), month(3), day(15)};

struct CasoCampo {
    const char* valor;
    const char* tipo;
    int obrigatorio;
    const char* regras;
    const char* mensagem; // nullptr: valid
};

// NU accepts digits with one inner point, blanks around ignored. DT accepts ddmmyyyy or dd/mm/yyyy
// for real calendar days only. CPF and CNPJ take digits without a mask. "#" masks must match in
// length, and ASCII letters count as capitals in either case.
TEST(ValidateField, TypesRequiredAndRules) {
    const CasoCampo casos[] = {
        {"   ", "NU", 1, "", "Indice de Preenchimento Obrigatório"},
        {"   ", "NU", 0, "", nullptr},
        {"", "TX", 0, "CPF", nullptr},
        {"12.5", "NU", 0, "", nullptr},
        {" 12 ", "NU", 0, "", nullptr},
        {".5", "NU", 0, "", "Valor Inválido"},
        {"5.", "NU", 0, "", "Valor Inválido"},
        {"1.2.3", "NU", 0, "", "Valor Inválido"},
        {"-5", "NU", 0, "", "Valor Inválido"},
        {"1,5", "NU", 0, "", "Valor Inválido"},
        {"1 5", "NU", 0, "", "Valor Inválido"},
        {"05032024", "DT", 1, "", nullptr},
        {"05/03/2024", "DT", 1, "", nullptr},
        {"29/02/2024", "DT", 1, "", nullptr},
        {"29/02/2023", "DT", 1, "", "Formato de data Inválido\rUtilize dd/mm/yyyy"},
        {"31/02/2024", "DT", 1, "", "Formato de data Inválido\rUtilize dd/mm/yyyy"},
        {"5/3/2024", "DT", 1, "", "Formato de data Inválido\rUtilize dd/mm/yyyy"},
        {"0503", "DT", 1, "", "Formato de data Inválido\rUtilize dd/mm/yyyy"},
        {"2024-03-05", "DT", 1, "", "Formato de data Inválido\rUtilize dd/mm/yyyy"},
        {"00/03/2024", "DT", 1, "", "Formato de data Inválido\rUtilize dd/mm/yyyy"},
        {"05/03/0000", "DT", 1, "", "Formato de data Inválido\rUtilize dd/mm/yyyy"},
        {"52998224725", "TX", 1, "CPF", nullptr},
        {"00000000000", "TX", 1, "CPF", nullptr},
        {"52998224724", "TX", 1, "CPF", "CPF Inválido"},
        {"529.982.247-25", "TX", 1, "CPF", "CPF Inválido"},
        {"11222333000181", "TX", 1, "CNPJ", nullptr},
        {"11222333000180", "TX", 1, "CNPJ", "CNPJ Inválido"},
        {"11.222.333/0001-81", "TX", 1, "CNPJ", "CNPJ Inválido"},
        {"52998224725", "TX", 1, "CPFCNPJ", nullptr},
        {"11222333000181", "TX", 1, "CPFCNPJ", nullptr},
        {"11222333000180", "TX", 1, "CPFCNPJ", "CPF ou CNPJ Inválido"},
        {"124", "TX", 1, "ETIQUETATS", nullptr},
        {"125", "TX", 1, "ETIQUETATS", "Etiqueta TS inválida"},
        {"TS-12.4", "TX", 1, "ETIQUETATS", nullptr},
        {"4", "TX", 1, "ETIQUETATS", "Etiqueta TS inválida"},
        {"0", "TX", 1, "INT", "Valor inválido, Valor não pode iniciar com zero"},
        {"10", "TX", 1, "INT", nullptr},
        {"1a", "TX", 1, "INT", "Valor deve ser inteiro"},
        {"-5", "TX", 1, "INT", "Valor deve ser inteiro"},
        {"AB123", "TX", 1, "#AAXXX", nullptr},
        {"ab123", "TX", 1, "#AAXXX", nullptr},
        {"A1234", "TX", 1, "#AAXXX", "Valor Inválido"},
        {"ABC12", "TX", 1, "#AAXXX", "Valor Inválido"},
        {"AB12", "TX", 1, "#AAXXX", "Valor Inválido"},
        // Masks count characters, not bytes: each accented capital is one position.
        {"ÇÃ1.2", "TX", 1, "#AAXXX", nullptr},
        {"ÁÉÍÓÚ", "TX", 1, "#AAAAA", nullptr},
        {"ÕÜÀ", "TX", 1, "#CCC", nullptr},
        {"çã1.2", "TX", 1, "#AAXXX", "Valor Inválido"}, // only a-z count as capitals
        {"ÑA123", "TX", 1, "#AAXXX", "Valor Inválido"},
        {"A-1 x", "TX", 1, "#A?X?Z", nullptr},
        // Blanks inside the rule list vanish; the first failing rule wins; unknown rules are ignored.
        {"0", "TX", 1, " INT | CPF ", "Valor inválido, Valor não pode iniciar com zero"},
        {"52998224725", "TX", 1, "LISTVAL(Sim;Não)|CPF|SOURCECODE", nullptr},
        {"1", "TX", 1, "INT|#XX", "Valor Inválido"}, // an integer, but shorter than the two-digit mask
    };
    // A failure must carry code 1 and the exact message; success must carry -1.
    for (const auto& c : casos) {
        rErroIndice r = ValidateField(c.valor, c.tipo, c.obrigatorio, c.regras);
        if (c.mensagem) {
            EXPECT_EQ(r.Codigo, 1) << c.valor << " " << c.regras;
            EXPECT_EQ(r.Mensagem, c.mensagem) << c.valor << " " << c.regras;
        } else {
            EXPECT_EQ(r.Codigo, -1) << c.valor << " " << c.regras << ": " << r.Mensagem;
        }
    }
}

TEST(ValidateField, CheckDigitHelpers) {
    // "12" from the right: 2×2 + 1×3 = 7, and 11 - 7 = 4.
    EXPECT_EQ(Mod11CheckDigit("12"), 4);
    EXPECT_EQ(Mod11CheckDigit("0"), 0);         // 11 - 0 = 11 gives 0
    EXPECT_EQ(Mod11CheckDigit("123456789"), 7); // sum 202: weights 2..9, then 2 again
    EXPECT_EQ(Mod11CheckDigit("5"), 1);         // 11 - 10
    EXPECT_EQ(DigitsOnly("a1-2.3 b"), "123");
    // An empty text counts as 0.
    EXPECT_EQ(CheckInteger(""), 0);
}

// The name "Nome " + code is what messages show. FormatType holds the rule list, and NumControle
// is the position reported on failure.
rIndice Campo(const std::string& codigo, const std::string& tipo, const std::string& valor,
              const std::string& regras = {}, int controle = 0, int obrigatorio = 0) {
    rIndice c;
    c.IndexCode = codigo;
    c.IndexName = "Nome " + codigo;
    c.Type = tipo;
    c.IndexValue = valor;
    c.FormatType = regras;
    c.IsRequire = obrigatorio;
    c.NumControle = controle;
    c.Ativo = true;
    return c;
}

// A bar or a line break would break the package line. Text outside Windows-1252 cannot be stored,
// while "Ação €5" fits it.
TEST(ValidaCampos, RefusesCharactersThatBreakThePackageLine) {
    struct Caso {
        const char* valor;
        const char* mensagem;
    };
    const Caso casos[] = {
        {"a|b", "O campo Nome C1 contém caracteres não permitidos (| ou quebra de linha)"},
        {"linha\nduas", "O campo Nome C1 contém caracteres não permitidos (| ou quebra de linha)"},
        {"linha\r", "O campo Nome C1 contém caracteres não permitidos (| ou quebra de linha)"},
        {"東京", "O campo Nome C1 contém caracteres que não podem ser gravados"},
        {"Ação €5", nullptr},
    };
    for (const auto& c : casos) {
        rResultadoValidacao r = ValidaCampos({Campo("C1", "TX", c.valor, "", 3)}, {}, Hoje);
        if (c.mensagem) {
            EXPECT_FALSE(r.Valido) << c.valor;
            EXPECT_EQ(r.Mensagem, c.mensagem);
            EXPECT_EQ(r.Foco, FocoValidacao::Campo);
            // The reported position is the field's control number, 3.
            EXPECT_EQ(r.Posicao, 3);
        } else {
            EXPECT_TRUE(r.Valido) << c.valor << ": " << r.Mensagem;
        }
    }
}

TEST(ValidaCampos, PassesRunInOrderOverShownFieldsOnly) {
    rIndice oculto = Campo("H", "NU", "x|y");
    oculto.Ativo = false;
    // The comparison of the first field fails, but the later field's own check runs in the first pass.
    aIndices campos = {oculto, Campo("A", "NU", "1", "MAIOR(B)", 0), Campo("B", "NU", "abc", "", 1)};
    rResultadoValidacao r = ValidaCampos(campos, {}, Hoje);
    EXPECT_FALSE(r.Valido);
    EXPECT_EQ(r.Mensagem, "Valor Inválido");
    EXPECT_EQ(r.Posicao, 1);

    campos[2].IndexValue = "2";
    r = ValidaCampos(campos, {}, Hoje);
    EXPECT_EQ(r.Mensagem, "Campo deve ser Maior que Nome B");
    EXPECT_EQ(r.Foco, FocoValidacao::Campo);
    EXPECT_EQ(r.Posicao, 0);

    // With A = 3 above B = 2, both passes succeed.
    campos[1].IndexValue = "3";
    EXPECT_TRUE(ValidaCampos(campos, {}, Hoje).Valido);
}

TEST(ValidaCampos, DoubleKeyingComparesExactly) {
    // The blanks around B's DUPLDIG still name the rule.
    aIndices campos = {Campo("A", "TX", "123", "DUPLDIG", 0), Campo("B", "TX", "xyz", " DUPLDIG ", 1)};
    std::vector<rConfirmacao> confirmacoes = {{"A", "123"}, {"B", "xyz "}};
    // "xyz " differs from "xyz" by its trailing blank, so the comparison trims nothing and the
    // focus goes to B's confirmation box.
    rResultadoValidacao r = ValidaCampos(campos, confirmacoes, Hoje);
    EXPECT_FALSE(r.Valido);
    EXPECT_EQ(r.Mensagem, "Valor de Confirmação Inválido");
    EXPECT_EQ(r.Foco, FocoValidacao::Confirmacao);
    EXPECT_EQ(r.Posicao, 1);

    confirmacoes[1].Texto = "xyz";
    EXPECT_TRUE(ValidaCampos(campos, confirmacoes, Hoje).Valido);
    // Without the rule the confirmation is not looked at; a field without a box passes.
    campos[1].FormatType.clear();
    confirmacoes[1].Texto = "outro";
    EXPECT_TRUE(ValidaCampos(campos, confirmacoes, Hoje).Valido);
    EXPECT_TRUE(ValidaCampos({Campo("C", "TX", "1", "DUPLDIG")}, confirmacoes, Hoje).Valido);
}

struct CasoComparacao {
    const char* tipo;
    const char* valor;
    const char* regra;
    // B gets control 1 and takes the required flag from the case.
    const char* outro; // value of field B
    int outroObrigatorio;
    const char* mensagem; // nullptr: valid
};

// Rule names are read in any case, and ENTRE bounds are inclusive. For dates, ENTRE bounds are
// days counted from Hoje, and text bounds are read in capitals while the value is not. Dates
// compare in either format.
TEST(EvaluateComparison, FieldsAndRanges) {
    const CasoComparacao casos[] = {
        {"NU", "10", "MAIOR(B)", "10", 0, "Campo deve ser Maior que Nome B"},
        {"NU", "10", "maior(b)", "9.5", 0, nullptr},
        {"NU", "10", "MAIORIGUAL(B)", "10", 0, nullptr},
        {"NU", "9.99", "MAIORIGUAL(B)", "10", 0, "Campo deve ser Maior ou igual a Nome B"},
        {"NU", "10", "MAIOR(B)", "", 0, nullptr},    // empty optional B: nothing is tested
        {"NU", "10", "MAIOR(NADA)", "", 0, nullptr}, // unknown field: traced, valid
        {"DT", "02/01/2024", "MAIOR(B)", "01012024", 0, nullptr},
        {"DT", "01/01/2024", "MAIOR(B)", "01/01/2024", 0, "Campo deve ser Maior que Nome B"},
        {"DT", "31/12/2023", "MAIORIGUAL(B)", "01/01/2024", 0, "Campo deve ser Maior ou igual a Nome B"},
        {"TX", "b", "MAIORIGUAL(B)", "a", 0, nullptr}, // texts both count as 0
        {"TX", "b", "MAIOR(B)", "a", 0, "Campo deve ser Maior que Nome B"},
        {"DT", "14/02/2024", "ENTRE(-30,0)", "", 0, nullptr}, // 30 days ago: at the bound
        {"DT", "13/02/2024", "ENTRE(-30,0)", "", 0,
         "Valor do campo deve ser maior que 14/02/2024 e menor que 15/03/2024"},
        {"DT", "15032024", "ENTRE(-30,0)", "", 0, nullptr},
        {"DT", "16/03/2024", "ENTRE(-30,0)", "", 0,
         "Valor do campo deve ser maior que 14/02/2024 e menor que 15/03/2024"},
        {"NU", "1", "ENTRE(1,10)", "", 0, nullptr},
        {"NU", "10", "ENTRE(1,10)", "", 0, nullptr},
        {"NU", "0", "ENTRE(1,10)", "", 0, "Valor do campo deve ser maior que 1 e menor que 10"},
        {"NU", "11", "ENTRE(1,10)", "", 0, "Valor do campo deve ser maior que 1 e menor que 10"},
        // Not a whole number: compared as 0, and refused even when 0 lies inside.
        {"NU", "5.5", "ENTRE(0,10)", "", 0, "Valor inválido"},
        {"NU", "5.5", "ENTRE(1,4)", "", 0, "Valor do campo deve ser maior que 1 e menor que 4"},
        {"NU", "5", "ENTRE(-2.5,5.5)", "", 0, nullptr},
        {"TX", "C", "ENTRE(b,d)", "", 0, nullptr}, // the rule is read in capitals
        {"TX", "B", "ENTRE(B,D)", "", 0, nullptr},
        {"TX", "E", "ENTRE(B,D)", "", 0, "Valor do campo deve ser maior que B e menor que D"},
        {"TX", "c", "ENTRE(B,D)", "", 0, "Valor do campo deve ser maior que B e menor que D"},
        {"NU", "5", "ENTRE(5)", "", 0, nullptr}, // too few bounds: traced, valid
        {"NU", "5", "ENTRE(a,10)", "", 0, "Não foi possível comparar o campo Nome A: \"A\" não é um valor válido"},
        {"NU", "5", "CPF", "", 0, nullptr},
    };
    for (const auto& c : casos) {
        // Only A carries a rule; the whole list is passed so that MAIOR(B) can find B by code.
        aIndices campos = {Campo("A", c.tipo, c.valor, c.regra),
                           Campo("B", c.tipo, c.outro, "", 1, c.outroObrigatorio)};
        rErroIndice r = CheckComparisons(campos[0], campos, Hoje);
        if (c.mensagem) {
            EXPECT_EQ(r.Codigo, 1) << c.tipo << " " << c.valor << " " << c.regra;
            EXPECT_EQ(r.Mensagem, c.mensagem) << c.tipo << " " << c.valor << " " << c.regra;
        } else {
            EXPECT_EQ(r.Codigo, -1) << c.tipo << " " << c.valor << " " << c.regra << ": " << r.Mensagem;
        }
    }
}

TEST(EvaluateComparison, EmptyOptionalFieldAndUnknownTypeAreNotCompared) {
    aIndices campos = {Campo("A", "NU", " ", "ENTRE(1,10)"), Campo("B", "XX", "5", "ENTRE(1,2)")};
    // A blank optional value is not compared, and a field of unknown type XX is not compared even
    // though 5 lies outside 1 to 2.
    EXPECT_EQ(CheckComparisons(campos[0], campos, Hoje).Codigo, -1);
    EXPECT_EQ(CheckComparisons(campos[1], campos, Hoje).Codigo, -1);
    campos[0].IsRequire = 1;
    campos[0].IndexValue = "0";
    // Once required, the value is compared, and 0 falls below 1.
    EXPECT_EQ(CheckComparisons(campos[0], campos, Hoje).Codigo, 1);
}

TEST(ValidateFields, GivesTheMessageAndTheControlThatTakesTheFocus) {
    std::vector<rConfirmacao> confirmacoes = {{"A", "12"}};
    aIndices campos = {Campo("A", "NU", "123", "DUPLDIG", 4)};
    // Takes no day, unlike ValidaCampos. Here it reports position 0 for a field whose control
    // number is 4.
    const rResultadoValidacao falha = ValidateFields(campos, confirmacoes);
    EXPECT_FALSE(falha.Valido);
    EXPECT_EQ(falha.Mensagem, "Valor de Confirmação Inválido");
    EXPECT_EQ(falha.Foco, FocoValidacao::Confirmacao);
    EXPECT_EQ(falha.Posicao, 0);

    confirmacoes[0].Texto = "123";
    const rResultadoValidacao valido = ValidateFields(campos, confirmacoes);
    EXPECT_TRUE(valido.Valido);
    EXPECT_EQ(valido.Mensagem, "");
}

} // namespace
