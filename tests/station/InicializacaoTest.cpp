/*
 * Tests for InicializaSistema: the folders it creates, which capture folder it picks, the
 * free-space limits, how it treats another export run, a missing configuration, an over-open key
 * file and the page extension, plus TamanhoArquivo. The fixture plugs a free-space probe and
 * system services into the start-up. Both hold references to the fields livre and exportando, so a
 * test changes those fields between calls without rebuilding anything. Results are read from the
 * return value, the messages collected by NotificadorDeTeste and the lines of the station trace.
 */
#include "capture/USessaoCaptura.h"
#include "capture/UTipos.h"
#include "foundation/UConfig.h"
#include "foundation/UProfile.h"
#include "platform/UInstancias.h"
#include "station/UInicializacao.h"
#include "station/UInicio.h"
#include "support/QtTestApp.h"
#include "support/TestStation.h"
#include "tests/SessaoCapturaTeste.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// Compares whole trace lines, so a text that appears only inside a longer line does not count.
bool TemLinha(const TestStation& e, const std::string& texto) {
    auto linhas = e.TraceMessages();
    return std::find(linhas.begin(), linhas.end(), texto) != linhas.end();
}

struct Inicializacao : ::testing::Test {
    // Runs after every member is built, so &disco is already valid here.
    Inicializacao() : estacao(Opcoes()) { estacao.Estacao().Disco = &disco; }
    static TestStationOptions Opcoes() {
        TestStationOptions o;
        // The station does not open the database itself; the tests check whether InicializaSistema
        // created the database file.
        o.abreBanco = false;
        return o;
    }
    // 10 GiB, above every free-space limit, so only LimitesDeEspacoLivre and the export test reach
    // them.
    uint64_t livre = uint64_t(10) << 30;
    bool exportando = false;
    TestStation estacao;
    // The free space is livre, and another export run holds its marker while exportando.
    struct Disco : SondaEspacoLivre {
        explicit Disco(const uint64_t& bytes) : livre(bytes) {}
        std::optional<uint64_t> Livre(const std::string&) const override { return livre; }
        // A reference to the fixture's livre, declared earlier, so later assignments to livre are
        // what Livre returns.
        const uint64_t& livre;
    } disco{livre};
    struct Sistema : ServicosSistemaInicio {
        explicit Sistema(const bool& outra) : outra_(outra) {}
        // No file is ever reported as present, so start-up sees none of the files it asks about.
        bool ExisteArquivo(const std::string&) override { return false; }
        bool OutraExportacao() override { return outra_; }
        const bool& outra_;
    } sistema{exportando};
};

TEST_F(Inicializacao, CriaPastasEEsvaziaAPastaPrivada) {
    fs::create_directories(estacao.Base() + "TmpCapture/sub");
    WriteFileBytes(estacao.Base() + "TmpCapture/velho.tmp", "x");
    // Files under the private folder are removed but its subfolders stay, as the list below
    // expects "TmpCapture/sub".
    ASSERT_TRUE(InicializaSistema(estacao.Estacao(), "Capture", true, false, estacao.Ini(), sistema));
    for (const char* pasta :
         {"Temp", "Images", "Images/Repositorio", "Relatorios", "Zip", "Controle", "TmpCapture/sub"})
        EXPECT_TRUE(fs::is_directory(estacao.Base() + pasta)) << pasta;
    EXPECT_FALSE(FileExists(estacao.Base() + "TmpCapture/velho.tmp"));
    EXPECT_TRUE(FileExists(estacao.DbFile()));
    // The station's folders end in a slash.
    EXPECT_EQ(estacao.Estacao().DirCaptura, estacao.Base() + "Images/Repositorio/");
    EXPECT_EQ(estacao.Estacao().DirZip, estacao.Base() + "Zip/");
    EXPECT_TRUE(TemLinha(estacao, "Versão Capture: 3.7.0.31"));
    EXPECT_TRUE(TemLinha(estacao, "INI: " + estacao.Ini()));
}

// The export run holds its own marker while it initialises: only another program's export run counts.
TEST_F(Inicializacao, ExportacaoNaoSeContaComoOutra) {
    TestApp();
    ServicosSistemaInicioEstacao real;
    const std::string linha = "Muldrane em execução - validação de tabelas desnecessária";
    ASSERT_TRUE(DefineTituloAplicacao(TituloExportacao));
    // This program holds the export title itself, so the skip line must not appear.
    ASSERT_TRUE(InicializaSistema(estacao.Estacao(), "Muldrane", false, false, estacao.Ini(), real));
    EXPECT_FALSE(TemLinha(estacao, linha)) << estacao.TraceText();
    // Released so that outroPrograma can take the same title.
    TituloAplicacao().Libera();

    MarcadorInstancia outroPrograma;
    ASSERT_TRUE(outroPrograma.Assume(TituloExportacao));
    ASSERT_TRUE(InicializaSistema(estacao.Estacao(), "Capture", true, false, estacao.Ini(), real));
    EXPECT_TRUE(TemLinha(estacao, linha)) << estacao.TraceText();
}

// An existing subfolder of Images is chosen over Repositorio, and a configured DirRepositorio wins
// over both. Only the station's copy gains the trailing slash.
TEST_F(Inicializacao, PastaDeCapturaPrefereLexmarkEAConfigurada) {
    fs::create_directories(estacao.Base() + "Images/Lexmark");
    ASSERT_TRUE(InicializaSistema(estacao.Estacao(), "Capture", false, false, estacao.Ini(), sistema));
    EXPECT_EQ(estacao.Estacao().DirCaptura, estacao.Base() + "Images/Lexmark/");

    ASSERT_TRUE(WriteProfileString(estacao.Ini(), "Geral", "DirRepositorio", "/srv/entrada").Ok());
    ASSERT_TRUE(InicializaSistema(estacao.Estacao(), "Capture", false, false, estacao.Ini(), sistema));
    EXPECT_EQ(estacao.Estacao().DirCaptura, "/srv/entrada/");
    // The configuration stays as the file has it.
    EXPECT_EQ(estacao.Estacao().Config.DirRepositorio, "/srv/entrada");
}

TEST_F(Inicializacao, LimitesDeEspacoLivre) {
    struct Caso {
        uint64_t megas;
        bool resultado;
        const char* aviso;
    } casos[] = {{199, false, "menor que 200Mb"},
                 {200, true, "menor que 500Mb"},
                 {499, true, "menor que 500Mb"},
                 {500, true, nullptr}};
    for (const auto& c : casos) {
        SCOPED_TRACE(c.megas);
        NotificadorDeTeste notificador{estacao.Estacao()};
        // One byte short of the next whole megabyte: for 199, 199 × 1048576 + 1048575 = 209715199,
        // one byte under 200 MiB, and the start still fails. The limits therefore compare whole
        // megabytes.
        livre = c.megas * 1048576 + 1048575;
        EXPECT_EQ(InicializaSistema(estacao.Estacao(), "Capture", false, true, estacao.Ini(), sistema), c.resultado);
        if (!c.aviso) {
            EXPECT_TRUE(notificador.mensagens.empty());
            continue;
        }
        ASSERT_EQ(notificador.mensagens.size(), 1u);
        // rfind with position 0 tests only whether the message starts with that text.
        EXPECT_EQ(notificador.mensagens[0].rfind("Espaço em disco na unidade/", 0), 0u);
        EXPECT_NE(notificador.mensagens[0].find(c.aviso), std::string::npos);
    }
}

// With 100 MB free during an export run the start fails, but the refusal goes to the trace instead
// of a message box.
TEST_F(Inicializacao, ExportacaoNaoMostraCaixaEPulaVerificacao) {
    NotificadorDeTeste notificador{estacao.Estacao()};
    livre = 100 * 1048576;
    exportando = true;
    EXPECT_FALSE(InicializaSistema(estacao.Estacao(), "Muldrane", true, false, estacao.Ini(), sistema));
    EXPECT_TRUE(notificador.mensagens.empty());
    EXPECT_TRUE(TemLinha(estacao, "Muldrane em execução - validação de tabelas desnecessária"));
    EXPECT_NE(
        estacao.TraceText().find(": menor que 200Mb | Por favor contate o suporte técnico, o sistema será encerrado"),
        std::string::npos);
}

TEST_F(Inicializacao, ConfiguracaoAusenteFalha) {
    NotificadorDeTeste notificador{estacao.Estacao()};
    EXPECT_FALSE(
        InicializaSistema(estacao.Estacao(), "Capture", true, true, estacao.Base() + "nao-existe.ini", sistema));
    ASSERT_EQ(notificador.mensagens.size(), 1u);
    // The message and the missing path are separated by \r.
    EXPECT_EQ(notificador.mensagens[0],
              "Falha na Inicialização do Sistema\rNão encontrado " + estacao.Base() + "nao-existe.ini");
}

// Default keys in place of the station's own would write packages the server cannot open: the start stops.
TEST_F(Inicializacao, ArquivoDeChavesAbertoAOutrosParaOInicio) {
    const std::string chaves = estacao.Base() + "executaveis/ordalis.key";
    WriteFileBytes(chaves, "[Chaves]\r\nSenhaPacote=propria\r\n");
    // Mode 0644 (others can read the file) comes first, so the check that no database file exists
    // runs before a successful start creates it.
    for (const auto& [modo, inicia] : {std::pair{0644, false}, {0600, true}}) {
        NotificadorDeTeste notificador{estacao.Estacao()};
        ASSERT_EQ(chmod(chaves.c_str(), static_cast<mode_t>(modo)), 0);
        EXPECT_EQ(InicializaSistema(estacao.Estacao(), "Capture", false, true, estacao.Ini(), sistema), inicia)
            << std::oct << modo;
        if (inicia)
            continue;
        ASSERT_EQ(notificador.mensagens.size(), 1u);
        EXPECT_EQ(notificador.mensagens[0].rfind(
                      "Falha na Inicialização do Sistema\rArquivo de chaves recusado: " + chaves, 0),
                  0u);
        EXPECT_FALSE(FileExists(estacao.DbFile()));
    }
}

TEST_F(Inicializacao, ExtensaoDasPaginas) {
    struct Caso {
        const char* tipo;
        const char* extensao;
        int formato;
    } casos[] = {{"JPG", ".jpg", 10}, {"jpg", ".tif", 3}, {"TIF", ".tif", 3}, {"", ".tif", 3}};
    // Each case writes the original file plus one TWAIN section, so sections from earlier cases do
    // not pile up.
    const std::string original = ReadFileBytes(estacao.Ini());
    for (const auto& c : casos) {
        SCOPED_TRACE(c.tipo);
        WriteFileBytes(estacao.Ini(), original + "[TWAIN]\r\nOutputType=" + c.tipo + "\r\n");
        ASSERT_TRUE(InicializaSistema(estacao.Estacao(), "Capture", false, false, estacao.Ini(), sistema));
        TSessaoCaptura sessao;
        DefineImagemPrograma(sessao, estacao.Estacao().Config);
        EXPECT_EQ(sessao.ExtensaoImagem, c.extensao);
        EXPECT_EQ(sessao.FormatoImagem, c.formato);
    }
}

// With a pattern, the last visible match counts: a1 then a2 gives 5, while the hidden .a3 and the
// folder a4 are skipped. Named directly, a hidden file still gives 0, and so does a missing file
// or folder.
TEST(TamanhoArquivo, UltimaOcorrenciaVisivel) {
    TempDir pasta;
    WriteFileBytes(pasta.path() + "a1.tif", "12");
    WriteFileBytes(pasta.path() + "a2.tif", "12345");
    WriteFileBytes(pasta.path() + ".a3.tif", "1234567");
    fs::create_directories(pasta.path() + "a4.tif");
    EXPECT_EQ(TamanhoArquivo(pasta.path() + "a*.tif"), 5);
    EXPECT_EQ(TamanhoArquivo(pasta.path() + "a1.tif"), 2);
    EXPECT_EQ(TamanhoArquivo(pasta.path() + ".a3.tif"), 0);
    EXPECT_EQ(TamanhoArquivo(pasta.path() + "nada.tif"), 0);
    EXPECT_EQ(TamanhoArquivo("/nao/existe/x"), 0);
}

TEST(TamanhoArquivo, MaiorQue4GB) {
    TempDir pasta;
    const std::string arquivo = pasta.path() + "grande.zip";
    WriteFileBytes(arquivo, "");
    // truncate makes a 5 GiB file without writing data, beyond what 32 bits can hold, so the size
    // must come back as 64-bit.
    ASSERT_EQ(truncate(arquivo.c_str(), (int64_t(5) << 30)), 0);
    EXPECT_EQ(TamanhoArquivo(arquivo), int64_t(5) << 30);
}

} // namespace
