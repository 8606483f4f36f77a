#pragma once
// The dynamic symbols of the station's libraries, read with nm: each exports its one function and binds to no
// copy of the core held by the program that loads it.
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

inline std::vector<std::string> SimbolosDinamicos(const std::string& biblioteca, const std::string& opcao) {
    std::string saida;
    EXPECT_EQ(RunCommand("nm -D --format=just-symbols " + opcao + " '" + biblioteca + "'", &saida), 0) << saida;
    std::vector<std::string> nomes;
    std::istringstream linhas(saida);
    for (std::string nome; std::getline(linhas, nome);)
        nomes.push_back(nome);
    return nomes;
}

inline void ConfereExportacaoUnica(const std::string& biblioteca, const std::string& exportacao) {
    std::vector<std::string> definidos;
    for (const std::string& nome : SimbolosDinamicos(biblioteca, "--defined-only")) {
        // The linker's own markers of the data segments.
        if (nome != "__bss_start" && nome != "_edata" && nome != "_end")
            definidos.push_back(nome);
    }
    EXPECT_EQ(definidos, std::vector<std::string>{exportacao});
    for (const std::string& nome : SimbolosDinamicos(biblioteca, "--undefined-only --demangle")) {
        for (const char* proprio : {"Config", "IniFileName", "LoadConfig(", "Trace(", "Query::", "ZRWSCaptureSoap::",
                                    "FindDatabase(", "ListaClasses", "CarregaIndicesFormatados("})
            EXPECT_NE(nome.rfind(proprio, 0), 0u) << nome;
    }
}
