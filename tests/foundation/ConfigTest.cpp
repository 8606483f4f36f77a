/*
 * Tests how the station configuration is read from and written to its INI file. LoadConfig fills a
 * TEstacao's Config, Language and PaperSizes from the file, and SaveConfig writes the Config's
 * keys back. The smaller writers (definition id, credentials, form position) change single keys
 * and keep every other line. The ConfigTest fixture gives each test a temporary station.ini
 * through Write, plus a TraceDoPrograma built on the fixture's station Config, so traced messages
 * go where that Config points. Cases are tables run in loops, and each case resets the state it
 * checks before loading, so one case's values cannot pass into the next.
 */
#include "ScopedEnv.h"
#include "foundation/UEstacao.h"
#include "foundation/UProfile.h"
#include "foundation/UTrace.h"
#include "platform/Cp1252.h"
#include "support/TestSupport.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

namespace {

class ConfigTest : public ::testing::Test {
  protected:
    // Overwrites station.ini with the given bytes and returns its path, so a case can pass
    // Write(...) straight to LoadConfig.
    std::string Write(const std::string& text) {
        WriteFileBytes(path, text);
        return path;
    }

    TempDir dir;
    const std::string path = dir.path() + "station.ini";
    TEstacao estacao;
    // Declared after estacao on purpose: members are initialised in declaration order, so the
    // trace is built from a Config that already exists.
    const TraceDoPrograma trace{estacao.Config};
};

// Flattens the paper sizes to Name:WidthxHeight; text, so a whole list compares as one string; a
// width of 8.5 prints as 8.5 through the stream.
std::string Papers(const std::vector<ATypePaper>& papeis) {
    std::ostringstream out;
    for (const ATypePaper& p : papeis)
        out << p.Name << ":" << p.Width << "x" << p.Height << ";";
    return out.str();
}

} // namespace

TEST_F(ConfigTest, LoadsFieldsFromTheFile) {
    using Field = std::function<std::string(const rFonteCaptura&)>;
    // num and txt turn a pointer to an int or string member into a Field that reads that member as
    // text, so every case can share one table.
    auto num = [](int rFonteCaptura::*f) {
        return Field([f](const rFonteCaptura& c) { return std::to_string(c.*f); });
    };
    auto txt = [](std::string rFonteCaptura::*f) { return Field([f](const rFonteCaptura& c) { return c.*f; }); };
    // Every case starts from this minimal [Geral] section. LoadConfig needs Diretorio, because
    // without it nothing is read, as WithoutDiretorioNothingIsRead shows.
    const std::string geral = "[Geral]\r\nDiretorio=/base\r\n";
    struct Case {
        std::string ini;
        Field field;
        std::string expected;
    };
    // The cases expect several rules. Directories gain a trailing slash, and section and key names
    // match without case. The first of two equal keys wins. A malformed or empty number falls back
    // to the default (30 for DiasLimpeza), and hex is read (0x3D is 61). AltoVolume 2 reads as 0.
    // Values are trimmed and their quotes removed. Keys of a second section whose name differs
    // only in case are not read.
    const Case cases[] = {
        {geral, txt(&rFonteCaptura::Diretorio), "/base/"},
        {"[Geral]\r\nDiretorio=/base/\r\n", txt(&rFonteCaptura::Diretorio), "/base/"},
        {geral, txt(&rFonteCaptura::Diretorio2), ""},
        {geral + "Diretorio2=/copia\r\n", txt(&rFonteCaptura::Diretorio2), "/copia/"},
        {"[geral]\r\ndiretorio=/b\r\ndiaslimpeza=7\r\n", num(&rFonteCaptura::DiasLimpeza), "7"},
        {geral + "DiasLimpeza=5\r\nDiasLimpeza=9\r\n", num(&rFonteCaptura::DiasLimpeza), "5"},
        {geral + "DiasLimpeza=12abc\r\n", num(&rFonteCaptura::DiasLimpeza), "30"},
        {geral + "DiasLimpeza=\r\n", num(&rFonteCaptura::DiasLimpeza), "30"},
        {geral + "TraceEnabled=0x1\r\n", num(&rFonteCaptura::TraceEnabled), "1"},
        {geral + "TempoExport=0x3D\r\n", num(&rFonteCaptura::TempoExport), "61"},
        {geral + "TempoExport=-5\r\n", num(&rFonteCaptura::TempoExport), "-5"},
        {geral + "AltoVolume=2\r\n", [](auto& c) { return std::to_string(c.AltoVolume); }, "0"},
        {geral + "AltoVolume=1\r\n", [](auto& c) { return std::to_string(c.AltoVolume); }, "1"},
        {geral + "DisplayName=\"Minha Esta\xE7\xE3o\"\r\n", txt(&rFonteCaptura::DisplayName), "Minha Estação"},
        {geral, txt(&rFonteCaptura::DisplayName), "Captura Eletrônica de Documentos - Ordalis"},
        {geral + "[LexMark]\r\nNomeJob = Balcão 1 \r\nIp=10.0.0.9\r\n", txt(&rFonteCaptura::NomeJob), "Balcão 1"},
        {geral + "[LexMark]\r\nIp=10.0.0.9\r\n", txt(&rFonteCaptura::LexmarkIp), "10.0.0.9"},
        {geral + "[lexmark]\r\nNomeJob=A\r\n[LEXMARK]\r\nNomeJob=B\r\nIp=1.2.3.4\r\n", txt(&rFonteCaptura::LexmarkIp),
         ""},
        {geral + "[WorkStation]\r\nId=42\r\n", num(&rFonteCaptura::StationId), "42"},
        {geral + "[Upload]\r\nPort=8443\r\n", num(&rFonteCaptura::UploadPort), "8443"},
        {geral + "[FTP]\r\nDIR=/in\r\n", txt(&rFonteCaptura::FTPDir), "/in"},
        {geral + "[Farovia]\r\nExecutar=1\r\n", num(&rFonteCaptura::FaroviaExecutar), "1"},
        {geral, txt(&rFonteCaptura::FaroviaNamespaceHost), "tempuri.org"},
        {geral + "[Farovia]\r\nNamespaceHost=ws.cliente.example\r\n", txt(&rFonteCaptura::FaroviaNamespaceHost),
         "ws.cliente.example"},
        {geral, txt(&rFonteCaptura::SendFile), "https://capture.example/HalcyraBPM/uploadwszr.php"},
        {geral, txt(&rFonteCaptura::MSGCapturaDir), "Coloque as imagens no diretório"},
        {geral, num(&rFonteCaptura::LoginLocal), "1"},
        {geral, num(&rFonteCaptura::TempoSemResposta), "120"},
        {geral + "[TWAIN]\r\nTempoSemResposta=300\r\n", num(&rFonteCaptura::TempoSemResposta), "300"},
        // Derived TWAIN settings.
        {geral, txt(&rFonteCaptura::Colors), "GRAY"},
        {geral, num(&rFonteCaptura::OutPutFileMultiPage), "0"},
        {geral + "[TWAIN]\r\nOutputType=JPG\r\nBitsPerPixel=24\r\n", txt(&rFonteCaptura::Colors), "RGB"},
        {geral + "[TWAIN]\r\nOutputType=JPG\r\nBitsPerPixel=24\r\n", num(&rFonteCaptura::BitsPerPixel), "24"},
        {geral + "[TWAIN]\r\nOutputType=JPG\r\nBitsPerPixel=16\r\nColors=RGB\r\nOutPutFileMultiPage=1\r\n",
         [](auto& c) {
             // JPG at 16 bits is expected to come out as GRAY, 8 bits and single page, overriding
             // the Colors and OutPutFileMultiPage written in the file.
             return c.Colors + "/" + std::to_string(c.BitsPerPixel) + "/" + std::to_string(c.OutPutFileMultiPage);
         },
         "GRAY/8/0"},
        {geral + "[TWAIN]\r\nOutputType=jpg\r\nBitsPerPixel=24\r\n",
         [](auto& c) {
             // Lowercase jpg does not take the JPG path: 24 bits gives BW, 1 bit and multipage.
             return c.Colors + "/" + std::to_string(c.BitsPerPixel) + "/" + std::to_string(c.OutPutFileMultiPage);
         },
         "BW/1/1"},
        {geral + "[TWAIN]\r\nOutputType=TIF\r\nBitsPerPixel=8\r\nColors=GRAY\r\nOutPutFileMultiPage=0\r\n",
         [](auto& c) {
             // TIF with 8 bits and GRAY is expected to end as GRAY with 1 bit and single page, so
             // the bit depth in the file is not kept.
             return c.Colors + "/" + std::to_string(c.BitsPerPixel) + "/" + std::to_string(c.OutPutFileMultiPage);
         },
         "GRAY/1/0"},
    };
    for (const Case& c : cases) {
        // Resetting Config makes each expected default come from LoadConfig itself, not from the
        // case before.
        estacao.Config = rFonteCaptura{};
        // The case text is converted from UTF-8 to CP1252 before it is written, and the fields are
        // compared as UTF-8 after loading.
        ASSERT_TRUE(LoadConfig(Write(Utf8ToCp1252(c.ini)), estacao).Ok()) << c.ini;
        EXPECT_EQ(c.field(estacao.Config), c.expected) << c.ini;
    }
}

TEST_F(ConfigTest, DefaultConfDbNamesTheHomeFolder) {
    // The default ConfDb names $HOME/CaptureData/db. When HOME holds a space, the whole PATH item
    // is put in quotes.
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    ASSERT_FALSE(home.empty());
    const std::string expected =
        home.find(' ') == std::string::npos
            ? "PATH=" + home + "/CaptureData/db,\"DEFAULT DRIVER=PARADOX\",ENABLE BCD=TRUE"
            : "\"PATH=" + home + "/CaptureData/db\",\"DEFAULT DRIVER=PARADOX\",ENABLE BCD=TRUE";
    EXPECT_EQ(rFonteCaptura{}.ConfDb, expected);
}

TEST_F(ConfigTest, LoadsLanguage) {
    ASSERT_TRUE(LoadConfig(Write("[Geral]\r\nDiretorio=/b\r\n[Language]\r\nLabelCliente=Segurado\r\n"), estacao).Ok());
    EXPECT_EQ(estacao.Language.LabelCliente, "Segurado");
    // Keys absent from [Language] keep their defaults, as LabelProcesso shows.
    EXPECT_EQ(estacao.Language.LabelProcesso, "Processo");
}

TEST_F(ConfigTest, WithoutDiretorioNothingIsRead) {
    const std::string withoutBase = "[Geral]\r\nDiretorio=\r\nDiasLimpeza=7\r\n[LexMark]\r\nNomeJob=Novo\r\n";
    TempDir root;
    // SYSTEMROOT points at a temporary folder that holds bare.ini, so the bare name in the first
    // case has a file to find there.
    ScopedEnv systemRoot("SYSTEMROOT", root.path().c_str());
    WriteFileBytes(root.path() + "bare.ini", withoutBase);
    struct Case {
        std::string name;
        std::string expected;
    };
    // An empty Diretorio is reported like a missing file: "Não encontrado" followed by the name as
    // it was given.
    const Case cases[] = {
        {"bare.ini", "Não encontrado bare.ini"},
        {Write(withoutBase), "Não encontrado " + path},
        {dir.path() + "missing.ini", "Não encontrado " + dir.path() + "missing.ini"},
    };
    for (const Case& c : cases) {
        // Set before each load to show that a refused file changes nothing in Config.
        estacao.Config.NomeJob = "Antes";
        estacao.Config.DiasLimpeza = 3;
        EXPECT_EQ(LoadConfig(c.name, estacao).Mensagem, c.expected);
        EXPECT_EQ(estacao.Config.NomeJob, "Antes");
        EXPECT_EQ(estacao.Config.DiasLimpeza, 3);
    }
    // A failed load must not leave a .lock file beside the name it looked for.
    EXPECT_FALSE(FileExists(dir.path() + "missing.ini.lock"));
}

// A file that is there but cannot be read as a station file says what is wrong with it, at once and in little
// memory however large it is; the writers leave it alone.
TEST_F(ConfigTest, AFileThatIsThereButCannotBeReadSaysWhy) {
    const std::string texto = "[Geral]\r\nDiretorio=/base/\r\n";
    // Builds a UTF-16LE copy of texto: the byte-order mark, then each ASCII character followed by
    // a zero byte.
    std::string utf16 = "\xFF\xFE";
    for (const char c : texto)
        utf16 += std::string(1, c) + '\0';
    struct Case {
        const char* name;
        std::string bytes;
        std::string reason;
    };
    const Case cases[] = {
        {"UTF-16", utf16,
         "está gravado em UTF-16 (ou tem caracteres nulos): grave-o como texto Windows-1252 (ANSI) ou UTF-8"},
        {"linhas terminadas só por CR", "[Geral]\rDiretorio=/base/\r",
         "tem linhas terminadas só por CR (linha 1): grave-o com as linhas terminadas por CR LF"},
        {"linha longa demais", texto + "Caption=" + std::string(70000, 'a') + "\r\n",
         "tem na linha 3 mais de 65536 caracteres: não é um arquivo de configuração"},
        {"50 MB numa linha", texto + "Caption=" + std::string(50u << 20, 'a') + "\r\n",
         "tem mais de 4194304 bytes: não é um arquivo de configuração"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write(c.bytes);
        estacao.Config.Diretorio = "/antes/";
        // The load is timed to show that a large file is refused at once rather than read through.
        const auto inicio = std::chrono::steady_clock::now();
        EXPECT_EQ(LoadConfig(path, estacao).Mensagem, "Arquivo de configuração " + path + " " + c.reason);
        EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(1));
        // The refused file leaves Config as it was.
        EXPECT_EQ(estacao.Config.Diretorio, "/antes/");
        const rResultado gravado = WriteProfileString(path, "Geral", "TraceEnabled", "1");
        EXPECT_FALSE(gravado.Ok());
        EXPECT_EQ(gravado.Mensagem, "Não foi possível gravar " + path + ": o arquivo " + c.reason);
        // The writer refused, so the file keeps exactly its original bytes.
        EXPECT_EQ(ReadFileBytes(path), c.bytes);
    }
    // A directory with an .ini name is refused as not a regular file.
    std::filesystem::create_directory(dir.path() + "pasta.ini");
    EXPECT_EQ(LoadConfig(dir.path() + "pasta.ini", estacao).Mensagem,
              "Arquivo de configuração " + dir.path() + "pasta.ini não é um arquivo comum");
}

TEST_F(ConfigTest, PaperList) {
    const std::string geral = "[Geral]\r\nDiretorio=/b\r\n";
    struct Case {
        const char* name;
        std::string ini;
        std::string expected;
    };
    // A4 at 9x12 is always first, and the old entry set before each load is gone, so the list is
    // rebuilt rather than appended to. A decimal comma or point both read as 8.5, and a section
    // header in capitals still matches its accented paper name. A zero, negative or missing size
    // skips that paper. _Erro or a gap in the PaperNameN numbering ends the list.
    const Case cases[] = {
        {"no papers", geral, "A4:9x12;"},
        {"decimals with comma and point",
         geral + "[PaperSizes]\r\nPaperName1=Carta\r\nPaperName2=Of\xED"
                 "cio\r\n[Carta]\r\nWidth=8,5\r\nHeight=11\r\n"
                 "[OF\xCD"
                 "CIO]\r\nWidth=8.5\r\nHeight=14\r\n",
         "A4:9x12;Carta:8.5x11;Of\xC3\xAD"
         "cio:8.5x14;"},
        {"zero width skipped, scan goes on",
         geral + "[PaperSizes]\r\nPaperName1=Zero\r\nPaperName2=Carta\r\n[Zero]\r\nWidth=0\r\nHeight=5\r\n"
                 "[Carta]\r\nWidth=8.5\r\nHeight=11\r\n",
         "A4:9x12;Carta:8.5x11;"},
        {"negative and missing sizes skipped",
         geral +
             "[PaperSizes]\r\nPaperName1=Neg\r\nPaperName2=Sem\r\nPaperName3=Ok\r\n[Neg]\r\nWidth=5\r\nHeight=-1\r\n"
             "[Ok]\r\nWidth=1\r\nHeight=2\r\n",
         "A4:9x12;Ok:1x2;"},
        {"_Erro ends the list",
         geral + "[PaperSizes]\r\nPaperName1=_Erro\r\nPaperName2=Carta\r\n[Carta]\r\nWidth=8.5\r\nHeight=11\r\n",
         "A4:9x12;"},
        {"a gap ends the list",
         geral + "[PaperSizes]\r\nPaperName1=Carta\r\nPaperName3=Ok\r\n[Carta]\r\nWidth=8.5\r\nHeight=11\r\n"
                 "[Ok]\r\nWidth=1\r\nHeight=2\r\n",
         "A4:9x12;Carta:8.5x11;"},
    };
    for (const Case& c : cases) {
        // A stale entry that must not survive the load.
        estacao.PaperSizes = {{1, 1, "old"}};
        ASSERT_TRUE(LoadConfig(Write(c.ini), estacao).Ok()) << c.name;
        EXPECT_EQ(Papers(estacao.PaperSizes), c.expected) << c.name;
    }
}

TEST_F(ConfigTest, SaveConfigWritesItsKeysInOrder) {
    estacao.Config.TipoFonte = "DIRETORIO";
    estacao.Config.LexmarkIp = "10.1.1.1";
    estacao.Config.NomeJob = "Balcão";
    estacao.Config.Extension = "tif";
    estacao.Config.BitsPerPixel = 1;
    estacao.Config.Diretorio = "/base/";
    estacao.Config.Diretorio2 = "";
    estacao.Config.URL = "https://capture.example/ws";
    estacao.Config.ConfDb = "PATH=/db";
    estacao.Config.TraceEnabled = 1;
    estacao.Config.DiasLimpeza = 15;
    const rResultado gravado = SaveConfig(estacao.Config, path);
    ASSERT_TRUE(gravado.Ok()) << gravado.Mensagem;
    // Keys come out in fixed sections and in fixed order, with CRLF line ends and NomeJob in
    // CP1252. The empty Diretorio2 is still written. OutputType, the flags and the upload
    // addresses appear with the values an rFonteCaptura carries when the test does not set them.
    EXPECT_EQ(ReadFileBytes(path), "[Geral]\r\nTipoFonte=DIRETORIO\r\nDiretorio=/base/\r\nDiretorio2=\r\n"
                                   "TraceEnabled=1\r\nDiasLimpeza=15\r\nWebCamInstaled=0\r\nGravarControle=0\r\n"
                                   "[LexMark]\r\nIp=10.1.1.1\r\nNomeJob=Balc\xE3o\r\nExtension=tif\r\n"
                                   "[TWAIN]\r\nBitsPerPixel=1\r\nOutputType=TIF\r\n"
                                   "[WebService]\r\nURL=https://capture.example/ws\r\n"
                                   "[DB]\r\nConfDb=PATH=/db\r\n"
                                   "[Upload]\r\nSendFile=https://capture.example/HalcyraBPM/uploadwszr.php\r\n"
                                   "EndFile=https://capture.example/HalcyraBPM/fimarquivo.php\r\n");
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // A new configuration file is created readable and writable by its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Round trip: loading the saved file gives back NomeJob and OutputType.
    rFonteCaptura saved = estacao.Config;
    estacao.Config = rFonteCaptura{};
    ASSERT_TRUE(LoadConfig(path, estacao).Ok());
    EXPECT_EQ(estacao.Config.NomeJob, saved.NomeJob);
    EXPECT_EQ(estacao.Config.OutputType, "TIF");
}

TEST_F(ConfigTest, SaveConfigReportsFailure) {
    const rResultado gravado = SaveConfig(estacao.Config, dir.path() + "no/such/folder.ini");
    const std::string& erro = gravado.Mensagem;
    EXPECT_FALSE(gravado.Ok());
    // The message starts with a fixed prefix whose parts are joined by CR, and has more text after
    // it, the error from the failed write.
    EXPECT_EQ(erro.rfind("Falha ao gravar configs\rErro: ", 0), 0u) << erro;
    EXPECT_GT(erro.size(), std::string("Falha ao gravar configs\rErro: ").size());
}

TEST_F(ConfigTest, WritersKeepEveryOtherLine) {
    // The file holds a leading comment, a commented-out DefinitionId, a blank line and a value
    // with " ; " inside. After the writers run, only the live DefinitionId changes. New keys are
    // appended at the end of their section, and the absent [FrmMain] section is added at the end
    // of the file.
    const std::string before = "; Estação de captura\r\n[Geral]\r\nDiretorio=/base/\r\n;DefinitionId=99\r\n"
                               "DefinitionId=3\r\n\r\n[WebService]\r\nURL=x ; not a comment\r\n";
    Write(before);
    ASSERT_TRUE(SaveDefinitionId(17, path));
    const rResultado credenciais = SaveUserCredentials("dXNlcg==", "cGFzcw==", path);
    ASSERT_TRUE(credenciais.Ok()) << credenciais.Mensagem;
    ASSERT_TRUE(SaveFormPosition("FrmMain", 10, 20, 800, 600, path).Ok());
    EXPECT_EQ(ReadFileBytes(path), "; Estação de captura\r\n[Geral]\r\nDiretorio=/base/\r\n;DefinitionId=99\r\n"
                                   "DefinitionId=17\r\n\r\n[WebService]\r\nURL=x ; not a comment\r\n"
                                   "Sec1=dXNlcg==\r\nSec2=cGFzcw==\r\nExport=1\r\n"
                                   "[FrmMain]\r\nTop=10\r\nLeft=20\r\nWidth=800\r\nHeight=600\r\nSalvo=1\r\n");

    int top = 1, left = 2, width = 3, height = 4;
    // The section is found without regard to case, and a saved section overwrites all four values.
    ASSERT_TRUE(LoadFormPosition("frmmain", top, left, width, height, path));
    EXPECT_EQ((std::vector<int>{top, left, width, height}), (std::vector<int>{10, 20, 800, 600}));
    top = 1, left = 2, width = 3, height = 4;
    // An absent section returns false and leaves the caller's values alone.
    EXPECT_FALSE(LoadFormPosition("Outra", top, left, width, height, path));
    EXPECT_EQ((std::vector<int>{top, left, width, height}), (std::vector<int>{1, 2, 3, 4}));
}

// Credentials never stay in a file other users can read: the file becomes the station user's alone, and the
// trace says so.
TEST_F(ConfigTest, CredentialsTightenAFileOthersCanRead) {
    TempDir base;
    std::filesystem::create_directories(base.path() + "executaveis");
    estacao.Config.Diretorio = base.path();
    // Modes 0660 and 0644 let others read the file, so saving credentials must bring it down to
    // 0600 and trace the change; a file already at 0600 gets no trace line.
    for (const mode_t modo : {0660u, 0644u, 0600u}) {
        SCOPED_TRACE(modo);
        Write("[Geral]\r\nDiretorio=" + base.path() + "\r\n");
        chmod(path.c_str(), modo);
        // The log is removed each round, so any line found comes from this save.
        std::filesystem::remove(base.path() + "executaveis/trace.log");
        ASSERT_TRUE(SaveUserCredentials("dXNlcg==", "cGFzcw==", path).Ok());
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        char texto[8];
        // Formats the old mode as four octal digits, such as 0644, the form the trace message
        // uses.
        std::snprintf(texto, sizeof texto, "%04o", static_cast<unsigned>(modo));
        const std::string linhas = Cp1252ToUtf8(ReadFileBytes(base.path() + "executaveis/trace.log"));
        EXPECT_EQ(linhas.find("Arquivo de configuração " + path + " podia ser lido por outros usuários (modo " + texto +
                              "): passou ao modo 0600 para guardar as credenciais") != std::string::npos,
                  modo != 0600)
            << linhas;
    }
}

TEST_F(ConfigTest, WriterFailuresReachTheirCallers) {
    const std::string bad = dir.path() + "no/such/station.ini";
    EXPECT_FALSE(SaveDefinitionId(1, bad));
    const rResultado credenciais = SaveUserCredentials("a", "b", bad);
    EXPECT_FALSE(credenciais.Ok());
    // The credentials writer reports a fixed message, without the system error.
    EXPECT_EQ(credenciais.Mensagem, "Falha ao gravar Configuração de Usuário");
    EXPECT_FALSE(SaveFormPosition("F", 1, 2, 3, 4, bad).Ok());
}

TEST_F(ConfigTest, LoadFormPositionKeepsCallerValuesAsDefaults) {
    // Left is not a number, and Width and Height are absent, so each keeps the caller's value and
    // only Top becomes 5.
    Write("[F]\r\nSalvo=1\r\nTop=5\r\nLeft=abc\r\n");
    int top = 1, left = 2, width = 3, height = 4;
    ASSERT_TRUE(LoadFormPosition("F", top, left, width, height, path));
    EXPECT_EQ((std::vector<int>{top, left, width, height}), (std::vector<int>{5, 2, 3, 4}));
}
