// The demo station folder of scripts/start: its settings are made once and then belong to the operator.
#include "platform/Cp1252.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

const std::string Raiz = std::string(TEST_FIXTURES) + "/../..";

// The user's desktop folders of the test: installing the programs puts the Send To entry there.
std::string Desktop(const TempDir& pasta) {
    return "XDG_DATA_HOME='" + pasta.path() + "dados' XDG_DATA_DIRS='" + pasta.path() + "sistema' XDG_CONFIG_HOME='" +
           pasta.path() + "config' ";
}

int PastaDemo(const TempDir& pasta, const std::string& argumentos, std::string* saida = nullptr) {
    return RunCommand(Desktop(pasta) + "bash '" + Raiz + "/scripts/demo-folder' " + argumentos + " 2>&1", saida);
}

TEST(PastaDemo, ConfiguracoesFeitasUmaVezEReiniciaveis) {
    TempDir pasta;
    const std::string demo = pasta.path() + "demo";
    const std::string build = std::string(TEST_BIN_DIR) + "/..";
    ASSERT_EQ(PastaDemo(pasta, "prepara '" + build + "' '" + demo + "'"), 0);
    std::string caminho;
    ASSERT_EQ(PastaDemo(pasta, "ini '" + demo + "' 41001", &caminho), 0);
    const std::string ini = demo + "/executaveis/estacao-demo.ini";
    ASSERT_EQ(caminho, ini + "\n");
    EXPECT_TRUE(FileExists(demo + "/executaveis/captureordalis"));
    EXPECT_EQ(std::filesystem::status(ini).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // What the operator changed and the credentials the capture window stored stay; only the demo server's
    // address follows a new port. An address pointed elsewhere stays too.
    std::string texto = Cp1252ToUtf8(ReadFileBytes(ini));
    ASSERT_NE(texto.find("URL=http://127.0.0.1:41001/ZRWSCapture/ZRWSCapture.asmx\r\n"), std::string::npos);
    texto += "[Geral]\r\nDisplayName=Balcão 3\r\n[WebService]\r\nSec1=QUJD\r\n";
    const std::string sane = demo + "/sane/test.conf";
    WriteFileBytes(ini, Utf8ToCp1252(texto));
    WriteFileBytes(sane, "number_of_devices 1\n");
    ASSERT_EQ(PastaDemo(pasta, "prepara '" + build + "' '" + demo + "'"), 0);
    ASSERT_EQ(PastaDemo(pasta, "ini '" + demo + "' 41002"), 0);
    std::string esperado = texto;
    for (const char* servico : {"ZRWSCapture/ZRWSCapture", "ZRFileUploadWS/ZRFileUploadWS"}) {
        const std::string antes = std::string("127.0.0.1:41001/") + servico;
        for (size_t p = esperado.find(antes); p != std::string::npos; p = esperado.find(antes, p))
            esperado.replace(p + 10, 5, "41002");
    }
    EXPECT_EQ(Cp1252ToUtf8(ReadFileBytes(ini)), esperado);
    EXPECT_EQ(ReadFileBytes(sane), "number_of_devices 1\n");

    ASSERT_EQ(PastaDemo(pasta, "reset '" + demo + "'"), 0);
    EXPECT_FALSE(FileExists(ini));
    ASSERT_EQ(PastaDemo(pasta, "prepara '" + build + "' '" + demo + "'"), 0);
    EXPECT_NE(ReadFileBytes(sane), "number_of_devices 1\n");
}

// The Send To entry is offered for every file but never becomes a file type's default opener: a receipt
// opened from the status window must reach the PDF reader, not come back to the station.
TEST(PastaDemo, EnviarParaNaoViraOAbridorPadrao) {
    TempDir pasta;
    const std::string demo = pasta.path() + "demo";
    ASSERT_EQ(PastaDemo(pasta, "prepara '" + std::string(TEST_BIN_DIR) + "/..' '" + demo + "'"), 0);
    const std::string entrada = ReadFileBytes(pasta.path() + "dados/applications/ordalis-enviar.desktop");
    EXPECT_NE(entrada.find("Exec=\"" + demo + "/executaveis/captureordalis\" /SENDTO %F"), std::string::npos);
    for (const char* tipo : {"application/pdf", "image/tiff", "image/jpeg", "text/plain"}) {
        std::string padrao;
        RunCommand(Desktop(pasta) + "xdg-mime query default " + tipo + " 2>/dev/null", &padrao);
        EXPECT_EQ(padrao.find("ordalis"), std::string::npos) << tipo;
    }
}

} // namespace
