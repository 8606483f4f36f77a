// A device that pauses between two writes of a page, whatever the pause: the file is still open for writing
// until the device closes it, and only then is it done.
#include "platform/UArquivosAbertos.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

TEST(ArquivosAbertos, UmArquivoSoFicaProntoQuandoQuemEscreveOFecha) {
    TempDir pasta;
    WriteFileBytes(pasta.path() + "antigo.tif", std::string(30000, 'a'));
    // Open only for reading by someone else: nobody writes it.
    const int leitor = open((pasta.path() + "antigo.tif").c_str(), O_RDONLY);
    ASSERT_GE(leitor, 0);
    const std::vector<std::string> nomes = {"antigo.tif", "lento.tif", "sumiu.tif"};
    EscritorLento escritor(pasta.path() + "lento.tif", std::string(60000, 'b'), 20000);
    // Longer than any pause a clock could wait for.
    sleep(3);
    EXPECT_EQ(ArquivosAbertosParaEscrita(pasta.path(), nomes), std::vector<std::string>{"lento.tif"});
    // Where no lease answers (another user's file), the processes this user sees do.
    EXPECT_EQ(ArquivosAbertosPorProcessos(pasta.path(), nomes), std::vector<std::string>{"lento.tif"});
    ASSERT_TRUE(escritor.Termina());
    EXPECT_EQ(ReadFileBytes(pasta.path() + "lento.tif").size(), 60000u);
    EXPECT_TRUE(ArquivosAbertosParaEscrita(pasta.path(), nomes).empty());
    EXPECT_TRUE(ArquivosAbertosPorProcessos(pasta.path(), nomes).empty());
    close(leitor);
}

} // namespace
