/*
 * Loads the built wizard library to check that WizardVentrix is its only export and that, when
 * called with a null file name, it returns false.
 */
#include "support/BibliotecaTestSupport.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

// TEST_BIN_DIR comes from the build, so the test loads the library just built.
const std::string Biblioteca = std::string(TEST_BIN_DIR) + "/libwizard.so";

TEST(Biblioteca, ExportaSoWizardVentrixENaoUsaONucleoDeQuemACarrega) {
    ConfereExportacaoUnica(Biblioteca, "WizardVentrix");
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
