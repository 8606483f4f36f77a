/*
 * Validates the index values typed for a process in three passes that stop at the first failure:
 * each active field alone (characters, required, type, then its single-value rules), then each
 * DUPLDIG field against its confirmation box, then each comparison rule against today or another
 * field. Rules come from FormatType, split at "|" by ListaRegras; CheckRules acts on the CPF,
 * CNPJ, ETIQUETATS, INT and mask rules, and EvaluateComparison on MAIOR, MAIORIGUAL and ENTRE.
 * Each check returns an rErroIndice whose Codigo ValidaCampos turns into an rResultadoValidacao
 * naming the control that takes the focus. The strict readers LeData, LeInteiro and LeNumero back
 * every conversion.
 */
#include "capture/Uvalidate.h"

#include <charconv>
#include <ctime>

#include "capture/UParametros.h"
#include "foundation/UTextos.h"
#include "foundation/UTrace.h"
#include "foundation/UUtils.h"
#include "foundation/cpfcnpj.h"
#include "platform/Cp1252.h"

namespace {

using std::chrono::year_month_day;

// Codigo values of rErroIndice: ValidaCampos and CheckComparisons treat anything but Valido as a
// failure, and only ConfirmacaoDifere sends the focus to a confirmation box.
const int Valido = -1;
const int Invalido = 1;
const int ConfirmacaoDifere = -2;

// A plain failure; Posicao is -1 because no confirmation box is involved.
rErroIndice Erro(const std::string& mensagem) {
    return {Invalido, mensagem, -1};
}

// Only ASCII a-z are raised, so any other byte, accented letters included, stays as it is.
std::string MaiusculasAscii(std::string texto) {
    for (char& c : texto)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return texto;
}

// The search resumes at the erased spot, so adjacent repeats go too: "a  b" without " " becomes
// "ab".
std::string RemoveTodos(std::string texto, const std::string& trecho) {
    for (size_t p = texto.find(trecho); p != std::string::npos; p = texto.find(trecho, p))
        texto.erase(p, trecho.size());
    return texto;
}

bool EhDigito(char c) {
    return c >= '0' && c <= '9';
}

// An empty range counts as not digits, so "" or a lone sign never reads as a number.
bool SoDigitos(const std::string& texto, size_t inicio) {
    if (inicio >= texto.size())
        return false;
    for (size_t i = inicio; i < texto.size(); ++i)
        if (!EhDigito(texto[i]))
            return false;
    return true;
}

// Day, month and year are zero-padded, matching the dd/mm/yyyy form typed into the fields.
std::string DataTexto(year_month_day data) {
    return ZeroPad(static_cast<int>(static_cast<unsigned>(data.day())), 2) + "/" +
           ZeroPad(static_cast<int>(static_cast<unsigned>(data.month())), 2) + "/" +
           ZeroPad(static_cast<int>(data.year()), 4);
}

// Used for "NU" values, which arrive trimmed and non-empty: "1.5" passes, while ".5", "5.",
// "1.2.3" and "-1" are refused, the last because a sign is neither a digit nor ".".
bool ValorNumerico(const std::string& valor) {
    size_t ponto = valor.find('.');
    if (ponto == 0 || ponto == valor.size() - 1)
        return false;
    if (ponto != std::string::npos && valor.find('.', ponto + 1) != std::string::npos)
        return false;
    for (char c : valor)
        if (!EhDigito(c) && c != '.')
            return false;
    return true;
}

// A bound or value that the conversion refuses ends the validation with the reason.
rErroIndice FalhaConversao(const rIndice& field, const std::string& texto) {
    return Erro("Não foi possível comparar o campo " + field.IndexName + ": \"" + texto + "\" não é um valor válido");
}

// The value is trimmed and passed through CompactDateToBr before the strict dd/mm/yyyy reader.
bool DataDoValor(const std::string& valor, year_month_day& data) {
    return LeData(CompactDateToBr(Trim(valor)), data);
}

// c arrives upper-cased and in Windows-1252, so the accented capitals are looked up in that code
// page; a mask character other than X, A or C accepts any byte.
bool ConfereCaracteresMascara(unsigned char c, char mascara) {
    static const std::string acentuadas = Utf8ToCp1252("ÇÁÀÃÕÉÍÓÚÜ");
    bool digito = EhDigito(static_cast<char>(c)) || c == '.';
    bool letra = (c >= 'A' && c <= 'Z') || acentuadas.find(static_cast<char>(c)) != std::string::npos;
    switch (mascara) {
    case 'X':
        return digito;
    case 'A':
        return letra;
    case 'C':
        return digito || letra;
    default:
        return true;
    }
}

// Bounds are inclusive. For "DT" they are whole-day offsets from hoje, so ENTRE(-30,0) accepts
// dates from 30 days before hoje up to hoje itself; for "NU" they are numbers; for any other type
// the value is compared as text.
rErroIndice ComparaEntre(const rIndice& field, const std::vector<std::string>& argumentos, year_month_day hoje) {
    const std::string& baixo = argumentos[0];
    const std::string& alto = argumentos[1];
    auto foraDoIntervalo = [](const std::string& menor, const std::string& maior) {
        return Erro("Valor do campo deve ser maior que " + menor + " e menor que " + maior);
    };
    if (field.Type == "DT") {
        year_month_day valor;
        long long diasBaixo = 0;
        long long diasAlto = 0;
        if (!DataDoValor(field.IndexValue, valor))
            return FalhaConversao(field, field.IndexValue);
        if (!LeInteiro(baixo, diasBaixo))
            return FalhaConversao(field, baixo);
        if (!LeInteiro(alto, diasAlto))
            return FalhaConversao(field, alto);
        // Beyond any calendar date the bounds could name.
        const long long limiteDias = 3000000;
        if (diasBaixo < -limiteDias || diasBaixo > limiteDias)
            return FalhaConversao(field, baixo);
        if (diasAlto < -limiteDias || diasAlto > limiteDias)
            return FalhaConversao(field, alto);
        std::chrono::sys_days dia = hoje;
        // Offsets go through sys_days so that crossing a month or year end lands on the correct
        // calendar day.
        year_month_day menor{dia + std::chrono::days(diasBaixo)};
        year_month_day maior{dia + std::chrono::days(diasAlto)};
        std::chrono::sys_days v = valor;
        if (v < std::chrono::sys_days(menor) || v > std::chrono::sys_days(maior))
            return foraDoIntervalo(DataTexto(menor), DataTexto(maior));
        return {};
    }
    if (field.Type == "NU") {
        rErroIndice resultado;
        long long inteiro = 0;
        // The value must be a whole number; one that is not is compared as 0 and, when 0 lies in
        // range, still fails with "Valor inválido". With ENTRE(1,10), "2.5" gives the out-of-range
        // message; with ENTRE(0,10) it gives "Valor inválido".
        if (!LeInteiro(Trim(field.IndexValue), inteiro)) {
            resultado = Erro("Valor inválido");
            inteiro = 0;
        }
        double menor = 0;
        double maior = 0;
        if (!LeNumero(baixo, menor))
            return FalhaConversao(field, baixo);
        if (!LeNumero(alto, maior))
            return FalhaConversao(field, alto);
        auto v = static_cast<double>(inteiro);
        if (v < menor || v > maior)
            return foraDoIntervalo(baixo, alto);
        return resultado;
    }
    // Text: character-code order of the station's code page, letter case counting.
    std::string valor = Utf8ToCp1252(field.IndexValue);
    // A byte comparison of the Windows-1252 texts, so "B" sorts before "a".
    if (valor < Utf8ToCp1252(baixo) || valor > Utf8ToCp1252(alto))
        return foraDoIntervalo(baixo, alto);
    return {};
}

// codigo names the other field; diferenca is this value minus the other (in days for dates). A
// missing field or one of another type is traced and passes, and so does an optional other field
// left blank.
rErroIndice ComparaCampos(const rIndice& field, const std::string& funcao, const std::string& codigo,
                          const aIndices& campos) {
    rIndice outro = FindIndexByCode(campos, codigo);
    if (outro.Type == "NF") {
        Trace("Falha ao Avaliar Valores de Campos, Tipo de Campos Diferentes - Indice de Comparacao: " +
                  outro.IndexCode + " e " + field.IndexCode,
              true);
        return {};
    }
    if (outro.IsRequire != 1 && Trim(outro.IndexValue).empty())
        return {};
    if (outro.Type != field.Type) {
        Trace("Falha ao Avaliar Valores de Campos, Tipo de Campos Diferentes - Indice de Comparacao: " +
                  outro.IndexCode + " e " + field.IndexCode,
              true);
        return {};
    }
    double diferenca = 0;
    if (field.Type == "DT") {
        year_month_day este;
        year_month_day aquele;
        if (!DataDoValor(field.IndexValue, este))
            return FalhaConversao(field, field.IndexValue);
        if (!DataDoValor(outro.IndexValue, aquele))
            return FalhaConversao(field, outro.IndexValue);
        diferenca = static_cast<double>((std::chrono::sys_days(este) - std::chrono::sys_days(aquele)).count());
    } else if (field.Type == "NU") {
        double este = 0;
        double aquele = 0;
        if (!LeNumero(Trim(field.IndexValue), este))
            return FalhaConversao(field, field.IndexValue);
        if (!LeNumero(Trim(outro.IndexValue), aquele))
            return FalhaConversao(field, outro.IndexValue);
        diferenca = este - aquele;
    }
    // MAIOR needs diferenca above 0 and MAIORIGUAL at least 0; for "TX" diferenca stays 0, so
    // MAIOR always fails and MAIORIGUAL always passes. Any other funcao passes.
    if (funcao == "MAIOR" && diferenca <= 0)
        return Erro("Campo deve ser Maior que " + outro.IndexName);
    if (funcao == "MAIORIGUAL" && diferenca < 0)
        return Erro("Campo deve ser Maior ou igual a " + outro.IndexName);
    return {};
}

// The station's local calendar date; localtime_r fills the caller's std::tm instead of a shared
// buffer.
year_month_day DataDeHoje() {
    std::time_t agora = std::time(nullptr);
    std::tm local{};
    localtime_r(&agora, &local);
    return year_month_day{std::chrono::year(local.tm_year + 1900),
                          std::chrono::month(static_cast<unsigned>(local.tm_mon + 1)),
                          std::chrono::day(static_cast<unsigned>(local.tm_mday))};
}

} // namespace

// Blanks are dropped everywhere, inside masks too: "CPF | #XX X" gives "CPF" and "#XXX".
std::vector<std::string> ListaRegras(const std::string& formatType) {
    return DivideTexto(RemoveTodos(formatType, " "), '|');
}

std::string ValorForaDoTexto(const std::string& descricao, const std::string& valor) {
    // The index texts separate fields with "|" and lines with line breaks.
    if (valor.find_first_of("|\r\n") != std::string::npos)
        return descricao + " contém caracteres não permitidos (| ou quebra de linha)";
    if (!FitsCp1252(valor))
        return descricao + " contém caracteres que não podem ser gravados";
    return {};
}

rErroIndice CheckCaracteres(const std::string& indexName, const std::string& value) {
    const std::string motivo = ValorForaDoTexto("O campo " + indexName, value);
    return motivo.empty() ? rErroIndice{} : Erro(motivo);
}

// The value is trimmed before every check, so blanks around it neither fail "NU" nor count toward
// a mask's length, and the rules see the trimmed text.
rErroIndice ValidateField(const std::string& value, const std::string& type, int isRequire,
                          const std::string& formatType) {
    std::string valor = Trim(value);
    if (valor.empty())
        return isRequire == 1 ? Erro("Indice de Preenchimento Obrigatório") : rErroIndice{};
    if (type == "NU" && !ValorNumerico(valor))
        return Erro("Valor Inválido");
    year_month_day data;
    // Only the form is checked here; the date read is discarded.
    if (type == "DT" && !LeData(CompactDateToBr(valor), data))
        return Erro("Formato de data Inválido\rUtilize dd/mm/yyyy");
    if (!Trim(formatType).empty())
        return CheckRules(valor, formatType);
    return {};
}

// Every rule also reaches MatchesMask, which passes any rule not starting with "#", so DUPLDIG and
// the comparison rules go through untouched here and are judged in the later passes.
rErroIndice CheckRules(const std::string& value, const std::string& formatType) {
    for (const std::string& regra : ListaRegras(formatType)) {
        if (regra == "CPFCNPJ" && !IsValidCPF(value) && !IsValidCNPJ(value))
            return Erro("CPF ou CNPJ Inválido");
        if (regra == "CPF" && !IsValidCPF(value))
            return Erro("CPF Inválido");
        if (regra == "CNPJ" && !IsValidCNPJ(value))
            return Erro("CNPJ Inválido");
        if (regra == "ETIQUETATS" && !IsValidLabel(value))
            return Erro("Etiqueta TS inválida");
        // CheckInteger refuses any leading "0", "0" itself included, and any sign.
        if (regra == "INT") {
            int inteiro = CheckInteger(value);
            if (inteiro == -1)
                return Erro("Valor deve ser inteiro");
            if (inteiro == -2)
                return Erro("Valor inválido, Valor não pode iniciar com zero");
        }
        if (!MatchesMask(value, regra))
            return Erro("Valor Inválido");
    }
    return {};
}

std::string DigitsOnly(const std::string& text) {
    std::string digitos;
    for (char c : text)
        if (EhDigito(c))
            digitos += c;
    return digitos;
}

// Example: "123" sums 3×2 + 2×3 + 1×4 = 16; 16 mod 11 = 5; 11 − 5 = 6, so the label "1236" is
// valid. An empty string sums 0, and 11 gives 0.
int Mod11CheckDigit(const std::string& digits) {
    int soma = 0;
    int peso = 2;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        soma += (*it - '0') * peso;
        peso = peso == 9 ? 2 : peso + 1;
    }
    int digito = 11 - soma % 11;
    return digito >= 10 ? 0 : digito;
}

// Separators such as "." or "-" are ignored, and at least two digits are needed: the body and the
// check digit.
bool IsValidLabel(const std::string& text) {
    std::string digitos = DigitsOnly(text);
    if (digitos.size() < 2)
        return false;
    return Mod11CheckDigit(digitos.substr(0, digitos.size() - 1)) == digitos.back() - '0';
}

// Empty passes here because ValidateField has already handled blank values.
int CheckInteger(const std::string& text) {
    if (text.empty())
        return 0;
    if (text[0] == '0')
        return -2;
    return SoDigitos(text, 0) ? 0 : -1;
}

// Lengths are compared after conversion, so an accented letter takes one position, and the value's
// a-z are raised to meet "A" and "C".
bool MatchesMask(const std::string& value, const std::string& rule) {
    if (rule.empty() || rule[0] != '#')
        return true;
    // One byte per character in the station's code page; a value it cannot hold was refused before.
    std::string mascara = Utf8ToCp1252(rule.substr(1));
    std::string valor = MaiusculasAscii(Utf8ToCp1252(value));
    if (valor.size() != mascara.size())
        return false;
    for (size_t i = 0; i < valor.size(); ++i)
        if (!ConfereCaracteresMascara(static_cast<unsigned char>(valor[i]), mascara[i]))
            return false;
    return true;
}

// The first box with the code wins; any later box with the same code is never consulted.
int FindDuplDig(const std::vector<rConfirmacao>& confirmacoes, const std::string& code) {
    for (size_t i = 0; i < confirmacoes.size(); ++i)
        if (confirmacoes[i].IndexCode == code)
            return static_cast<int>(i);
    return -1;
}

// "DUPLDIG" is found anywhere in the blank-free rules text; a field without a box passes; the
// value is compared untrimmed, so a trailing blank in only one of the two fails.
rErroIndice CheckDuplDig(const std::string& code, const std::string& value, const std::string& formatType,
                         const std::vector<rConfirmacao>& confirmacoes) {
    if (RemoveTodos(formatType, " ").find("DUPLDIG") == std::string::npos)
        return {};
    int posicao = FindDuplDig(confirmacoes, code);
    if (posicao < 0 || confirmacoes[static_cast<size_t>(posicao)].Texto == value)
        return {};
    return {ConfirmacaoDifere, "Valor de Confirmação Inválido", posicao};
}

// Letter case is ignored (ASCII only), which matters because EvaluateComparison upper-cases the
// whole rule, field code included.
rIndice FindIndexByCode(const aIndices& campos, const std::string& code) {
    std::string procurado = MaiusculasAscii(code);
    for (const rIndice& campo : campos)
        if (MaiusculasAscii(campo.IndexCode) == procurado)
            return campo;
    rIndice ausente;
    ausente.IndexCode = "NOTFOUND";
    // Moved in: GCC 12 at -O2 takes copying a literal into a fresh string for a read of unset bytes.
    ausente.Type = std::string("NF");
    return ausente;
}

// The rule is upper-cased, so "maior(campo)" works too; rules without MAIOR or ENTRE pass, and an
// optional field left blank skips every comparison.
rErroIndice EvaluateComparison(const rIndice& field, const std::string& rule, const aIndices& campos,
                               year_month_day hoje) {
    std::string regra = MaiusculasAscii(rule);
    if (regra.find("MAIOR") == std::string::npos && regra.find("ENTRE") == std::string::npos)
        return {};
    if (field.IsRequire != 1 && Trim(field.IndexValue).empty())
        return {};
    if (field.Type != "NU" && field.Type != "DT" && field.Type != "TX") {
        Trace("Falha ao Avaliar Valores de Campos, Campo - Indice de Comparacao: " + std::string(" e ") +
                  field.IndexCode,
              true);
        return {};
    }
    // Example: "MAIORIGUAL(DATAINI)" loses "MAIORIGUAL(" and ")", leaving "DATAINI"; removing
    // "(DATAINI)" from the rule then leaves "MAIORIGUAL". "MAIOR(" never matches inside
    // "MAIORIGUAL(" because "I" follows "MAIOR".
    std::string argumentos = regra;
    for (const char* funcaoAberta : {"MAIOR(", "MAIORIGUAL(", "ENTRE(", ")"})
        argumentos = RemoveTodos(argumentos, funcaoAberta);
    std::string funcao = RemoveTodos(regra, "(" + argumentos + ")");
    if (funcao == "ENTRE") {
        // Bounds beyond the first two are ignored; fewer than two are traced and the rule passes.
        std::vector<std::string> limites = DivideTexto(argumentos, ',');
        if (limites.size() < 2) {
            Trace("Parametros inválidos: Campo " + field.IndexCode + " Função Mascara", true);
            return {};
        }
        return ComparaEntre(field, limites, hoje);
    }
    return ComparaCampos(field, funcao, argumentos, campos);
}

rErroIndice CheckComparisons(const rIndice& field, const aIndices& campos, year_month_day hoje) {
    for (const std::string& regra : ListaRegras(field.FormatType)) {
        rErroIndice resultado = EvaluateComparison(field, regra, campos, hoje);
        if (resultado.Codigo != Valido)
            return resultado;
    }
    return {};
}

// Exactly ten characters with slashes at positions 2 and 5 and digits elsewhere, so std::stoi
// cannot fail; year 0000 and a 31st of February are refused by the ok() check.
bool LeData(const std::string& text, year_month_day& data) {
    if (text.size() != 10 || text[2] != '/' || text[5] != '/')
        return false;
    for (size_t i : {0u, 1u, 3u, 4u, 6u, 7u, 8u, 9u})
        if (!EhDigito(text[i]))
            return false;
    int dia = std::stoi(text.substr(0, 2));
    int mes = std::stoi(text.substr(3, 2));
    int ano = std::stoi(text.substr(6, 4));
    year_month_day lida{std::chrono::year(ano), std::chrono::month(static_cast<unsigned>(mes)),
                        std::chrono::day(static_cast<unsigned>(dia))};
    if (ano < 1 || !lida.ok())
        return false;
    data = lida;
    return true;
}

// The sign is skipped and applied after reading; from_chars reports a value beyond long long as an
// error, so "99999999999999999999" is refused instead of wrapping.
bool LeInteiro(const std::string& text, long long& numero) {
    size_t inicio = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    if (!SoDigitos(text, inicio))
        return false;
    long long lido = 0;
    auto [fim, erro] = std::from_chars(text.data() + inicio, text.data() + text.size(), lido);
    if (erro != std::errc() || fim != text.data() + text.size())
        return false;
    numero = text[0] == '-' ? -lido : lido;
    return true;
}

// A missing "." reads as fraction "0", so "5" passes, while "5." and ".5" leave an empty part and
// fail; chars_format::fixed keeps "1e5" out.
bool LeNumero(const std::string& text, double& numero) {
    size_t inicio = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    std::string corpo = text.substr(inicio);
    size_t ponto = corpo.find('.');
    std::string inteira = corpo.substr(0, ponto);
    std::string fracao = ponto == std::string::npos ? "0" : corpo.substr(ponto + 1);
    if (!SoDigitos(inteira, 0) || !SoDigitos(fracao, 0))
        return false;
    double lido = 0;
    auto [fim, erro] = std::from_chars(corpo.data(), corpo.data() + corpo.size(), lido, std::chars_format::fixed);
    if (erro != std::errc() || fim != corpo.data() + corpo.size())
        return false;
    numero = text[0] == '-' ? -lido : lido;
    return true;
}

// Each pass runs over all fields before the next starts, so a field's own error always wins over
// any confirmation mismatch, which wins over any comparison. Inactive fields are skipped in every
// pass, yet stay in campos, where comparison rules can still find them.
rResultadoValidacao ValidaCampos(const aIndices& campos, const std::vector<rConfirmacao>& confirmacoes,
                                 year_month_day hoje) {
    for (const rIndice& campo : campos) {
        if (!campo.Ativo)
            continue;
        rErroIndice erro = CheckCaracteres(campo.IndexName, campo.IndexValue);
        if (erro.Codigo == Valido)
            erro = ValidateField(campo.IndexValue, campo.Type, campo.IsRequire, campo.FormatType);
        if (erro.Codigo != Valido)
            return {false, erro.Mensagem, FocoValidacao::Campo, campo.NumControle};
    }
    for (const rIndice& campo : campos) {
        if (!campo.Ativo)
            continue;
        rErroIndice erro = CheckDuplDig(campo.IndexCode, campo.IndexValue, campo.FormatType, confirmacoes);
        // Posicao here is the box's index in confirmacoes, not a NumControle.
        if (erro.Codigo == ConfirmacaoDifere)
            return {false, "Valor de Confirmação Inválido", FocoValidacao::Confirmacao, erro.Posicao};
    }
    for (const rIndice& campo : campos) {
        if (!campo.Ativo)
            continue;
        rErroIndice erro = CheckComparisons(campo, campos, hoje);
        if (erro.Codigo != Valido)
            return {false, erro.Mensagem, FocoValidacao::Campo, campo.NumControle};
    }
    return {};
}

// The date is read once, so every ENTRE of the run counts from the same day.
rResultadoValidacao ValidateFields(const aIndices& campos, const std::vector<rConfirmacao>& confirmacoes) {
    return ValidaCampos(campos, confirmacoes, DataDeHoje());
}
