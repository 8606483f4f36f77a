#pragma once
#include <string>
#include <vector>

// The pieces of texto between the separators, empty ones included: "a||b" gives "a", "", "b"; "" gives one "".
std::vector<std::string> DivideTexto(const std::string& texto, char separador);

// Items of a comma text: separated by commas; an item in double quotes may hold commas and blanks ("" is a
// quote); blanks around an item are dropped.
std::vector<std::string> SplitCommaText(const std::string& text);
