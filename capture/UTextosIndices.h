#pragma once
// How the station prints a stored index value: the CPF/CNPJ mask and the name a document code stands for. The
// status lists and the receipts show values through these, so they need no window.
#include <string>

// An 11-character text as a CPF (999.999.999-99), a 14-character one as a CNPJ (99.999.999/9999-99), counted in
// characters, not bytes; any other length comes back unchanged. The characters are not checked to be digits.
std::string FormataCPFCNPJ(const std::string& texto);

// DocName of the active document definition with that code; "" when there is none or the lookup fails.
std::string PegaNomeDocumento(const std::string& codigo);
