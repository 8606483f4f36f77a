#pragma once
#include <string>
#include <vector>

// The start parameters another program passes (pairs name=value separated by "|"): names and values at
// equal positions. Window-free, so that every part of the station reads them alike.
struct rParametros {
    std::vector<std::string> NomesParametros;
    std::vector<std::string> ValoresParametros;
};

rParametros SeparaParametros(const std::vector<std::string>& tokens);
// The value of the first parameter whose name equals nome exactly; "" when there is none.
std::string PegaParametro(const rParametros& parametros, const std::string& nome);
// True when a parameter of exactly that name was received.
bool ExisteParametro(const rParametros& parametros, const std::string& nome);
// Takes the value of every PassWord= pair (any letter case) out of the program's own argument memory, which
// other users see (ps, /proc/<pid>/cmdline) for the whole session. Call it once the arguments are read.
void ApagaSenhaArgumentos(int argc, char** argv);
