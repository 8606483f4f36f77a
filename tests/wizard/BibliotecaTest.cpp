#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <sstream>

namespace {

const std::string Biblioteca = std::string(TEST_BIN_DIR) + "/libwizard.so";

std::vector<std::string> Simbolos(const std::string& opcao) {
    std::string saida;
    EXPECT_EQ(RunCommand("nm -D --format=just-symbols " + opcao + " '" + Biblioteca + "'", &saida), 0) << saida;
    std::vector<std::string> nomes;
    std::istringstream linhas(saida);
    for (std::string nome; std::getline(linhas, nome);)
        nomes.push_back(nome);
    return nomes;
}

TEST(Biblioteca, ExportaSoWizardVentrixENaoUsaONucleoDeQuemACarrega) {
    std::vector<std::string> definidos;
    for (const std::string& nome : Simbolos("--defined-only")) {
        // The linker's own markers of the data segments.
        if (nome != "__bss_start" && nome != "_edata" && nome != "_end")
            definidos.push_back(nome);
    }
    EXPECT_EQ(definidos, std::vector<std::string>{"WizardVentrix"});
    for (const std::string& nome : Simbolos("--undefined-only --demangle")) {
        for (const char* proprio :
             {"Config", "IniFileName", "LoadConfig(", "Trace(", "Query::", "ZRWSCaptureSoap::", "FindDatabase("})
            EXPECT_NE(nome.rfind(proprio, 0), 0u) << nome;
    }
}

TEST(Biblioteca, CarregadaSemNomeDeArquivoRecusa) {
    void* biblioteca = dlopen(Biblioteca.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(biblioteca, nullptr) << dlerror();
    using Entrada = bool (*)(const char*);
    auto entrada = reinterpret_cast<Entrada>(dlsym(biblioteca, "WizardVentrix"));
    ASSERT_NE(entrada, nullptr);
    EXPECT_FALSE(entrada(nullptr));
    dlclose(biblioteca);
}

} // namespace
