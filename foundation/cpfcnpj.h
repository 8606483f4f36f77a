#pragma once
#include <string>

// Check digits of the Brazilian taxpayer numbers typed on the index panel.

// Exactly 11 digits whose two last digits are the check digits (a formatted CPF with "." or "-" fails).
bool IsValidCPF(const std::string& texto);
// Exactly 14 characters; "/", "-" and "." among the first twelve are skipped, any other non-digit fails.
bool IsValidCNPJ(const std::string& texto);
