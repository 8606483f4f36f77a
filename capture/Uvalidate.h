#pragma once
#include <chrono>
#include <string>
#include <vector>

#include "capture/UTipos.h"

// Validation of the index values of the open process before it is concluded. The checks are pure: they
// return the outcome, its message and the control that should take the focus; the window shows the message and
// moves the focus.

// Where the focus goes after a failure.
enum class FocoValidacao {
    Nenhum,
    // The field's control on the panel (Posicao is its NumControle).
    Campo,
    // The confirmation box at Posicao of DuplDigs.
    Confirmacao,
};

struct rResultadoValidacao {
    bool Valido = true;
    std::string Mensagem;
    FocoValidacao Foco = FocoValidacao::Nenhum;
    int Posicao = -1;
};

// One confirmation box as validation sees it: the code of the field it confirms and the text typed in it.
using rConfirmacao = rDuplDig;

// The three passes (each field, double keying, comparisons) over the shown fields; the first failure wins.
// campos is also the list in which comparison rules look up other fields; hoje is the date the ENTRE bounds
// of date fields count from.
rResultadoValidacao ValidaCampos(const aIndices& campos, const std::vector<rConfirmacao>& confirmacoes,
                                 std::chrono::year_month_day hoje);

// Validates the index fields of the open process, with the texts of its confirmation boxes, against today's
// date (ValidaCampos).
rResultadoValidacao ValidateFields(const aIndices& campos, const std::vector<rConfirmacao>& confirmacoes);

// The checks of one value (trimmed): required, type ("NU" digits with at most one inner ".", "DT" a real
// calendar date typed as dd/mm/yyyy or ddmmyyyy), then the single-value rules of formatType.
rErroIndice ValidateField(const std::string& value, const std::string& type, int isRequire,
                          const std::string& formatType);
// A value must not break the package's index line nor hold a character that Windows-1252 cannot store.
rErroIndice CheckCaracteres(const std::string& indexName, const std::string& value);
// The same check for any value that goes into the package's index text or a batch's index text, whatever its
// source: "" when the value may go, otherwise the reason, beginning with descricao ("O campo Nome", ...).
std::string ValorForaDoTexto(const std::string& descricao, const std::string& valor);
// "CPFCNPJ", "CPF", "CNPJ", "ETIQUETATS", "INT" and "#" masks, in list order until one fails.
rErroIndice CheckRules(const std::string& value, const std::string& formatType);

// FormatType without blanks, split at "|".
std::vector<std::string> ListaRegras(const std::string& formatType);

// Rule "ETIQUETATS": the digits of the text; the last is the modulo-11 check digit of the others.
bool IsValidLabel(const std::string& text);
// 0 for an empty text or a whole number; -2 when it starts with "0"; -1 when a character is not a digit.
int CheckInteger(const std::string& text);
// Rule "#mask": as many characters as the mask; "X" a digit or ".", "A" a letter A-Z or an accented capital
// of ÇÁÀÃÕÉÍÓÚÜ, "C" either; a-z count as capitals. A rule without "#" always matches.
bool MatchesMask(const std::string& value, const std::string& rule);
std::string DigitsOnly(const std::string& text);
// Weights 2..9 from the right, repeated; 11 - (sum mod 11), where 10 and 11 give 0.
int Mod11CheckDigit(const std::string& digits);

// Double keying: when the rules hold "DUPLDIG" and the field has a confirmation box whose text differs from
// the value (exactly), Codigo -2 with Posicao = that box's position.
rErroIndice CheckDuplDig(const std::string& code, const std::string& value, const std::string& formatType,
                         const std::vector<rConfirmacao>& confirmacoes);
// Position of the field's confirmation box, or -1 (codes compared exactly).
int FindDuplDig(const std::vector<rConfirmacao>& confirmacoes, const std::string& code);

// Every comparison rule of the field (MAIOR, MAIORIGUAL, ENTRE), in list order, until one fails.
rErroIndice CheckComparisons(const rIndice& field, const aIndices& campos, std::chrono::year_month_day hoje);
rErroIndice EvaluateComparison(const rIndice& field, const std::string& rule, const aIndices& campos,
                               std::chrono::year_month_day hoje);
// The field of campos whose IndexCode equals code without regard to letter case, or a field with IndexCode
// "NOTFOUND" and Type "NF".
rIndice FindIndexByCode(const aIndices& campos, const std::string& code);

// Strict readers: "dd/mm/yyyy" of a real date; an optional sign, digits and at most one "." with digits on
// both sides; an optional sign and digits.
bool LeData(const std::string& text, std::chrono::year_month_day& data);
bool LeNumero(const std::string& text, double& numero);
bool LeInteiro(const std::string& text, long long& numero);
