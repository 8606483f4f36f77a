#pragma once
// How the station prints a stored index value: the CPF/CNPJ mask and the name a document code stands for. The
// status lists and the receipts show values through these, so they need no window.
#include <string>

class Database;

// An 11-character text as a CPF (999.999.999-99), a 14-character one as a CNPJ (99.999.999/9999-99), counted in
// characters, not bytes; any other length comes back unchanged. The characters are not checked to be digits.
std::string FormataCPFCNPJ(const std::string& texto);

// The name a code stands for in a definition table (tabela and the two columns are fixed texts of the caller):
// the name column of the first row with that code, an active row before others. A definition the server no
// longer sends still names the processes stored under it. "" when no row has the code, its name is null or the
// lookup fails.
std::string PegaNomePorCodigo(Database& db, const char* tabela, const char* colunaCodigo, const char* colunaNome,
                              const std::string& codigo);

// DocName of the document definition with that code, as PegaNomePorCodigo finds it.
std::string PegaNomeDocumento(Database& db, const std::string& codigo);
