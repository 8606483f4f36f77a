#include "foundation/encrypt.h"
#include "foundation/UChaves.h"
#include "foundation/UConfig.h"
#include "foundation/UTrace.h"
#include "platform/Cp1252.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The key file is looked up beside the INI; point the INI into a folder of the test's own.
class EncryptTest : public ::testing::Test {
  protected:
    TempDir dir;
    const std::string ini = dir.path() + "station.ini";
};

} // namespace

// Expected values made once with: openssl enc -des-ede-ecb -nopad -K <hex of "MarblePonyQuartz"> | base64,
// over hand-laid blocks (text bytes, zeros, count byte).
TEST_F(EncryptTest, KnownAnswersOfTheStoredFormat) {
    struct Case {
        std::string plain;
        std::string stored;
    };
    const Case cases[] = {
        {"", "aWHCjxWdXfM="},
        {"abcdefg", "JchWZZVNLos="},
        {"abcdefgh", "wys4VJ1hocdpYcKPFZ1d8w=="},
        {"abcdefghi", "wys4VJ1hoccwCl/xCd+eSg=="},
        {"Ação é", "VoiETzzBilc="},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EncryptText(c.plain, ini), c.stored) << c.plain;
        EXPECT_EQ(DecryptText(c.stored, ini), c.plain) << c.stored;
    }
    EXPECT_EQ(EncryptText("", ini).size(), 12u);
    EXPECT_EQ(EncryptText("12345678", ini).size(), 24u);
    EXPECT_EQ(DecryptText(EncryptText("senha com 17 car.", ini), ini), "senha com 17 car.");
}

TEST_F(EncryptTest, UndecryptableValuesGiveEmptyText) {
    const char* cases[] = {
        "",              // empty Sec1
        "aWHC jxWdXfM=", // holds a blank
        "MTIzNDU2Nw==",  // 7 bytes: not whole blocks
        "aWHCjxWdXfM",   // not whole Base64 quartets
        "aWHC*xWdXfM=",  // outside the alphabet
        "aWHCjx=dXfM=",  // padding inside
        "====",          // nothing but padding
        "G8XmOievemU=",  // count 8 in the last block
    };
    for (const char* stored : cases)
        EXPECT_EQ(DecryptText(stored, ini), "") << stored;
}

// A key file that others may read or change, or that another user owns, is refused by name: its values are
// not taken.
TEST_F(EncryptTest, KeyFileOpenToOthersIsRefused) {
    rFonteCaptura config;
    config.Diretorio = dir.path();
    const TraceDoPrograma trace(config);
    std::filesystem::create_directories(dir.path() + "executaveis");
    const std::string arquivoTrace = dir.path() + "executaveis/trace.log";
    WriteFileBytes(KeyFilePath(ini), "[Chaves]\r\nPassPhrase=Segredo\r\nSenhaPacote=outra\r\n");
    for (mode_t modo : {0644u, 0640u, 0620u, 0602u}) {
        SCOPED_TRACE(modo);
        std::filesystem::remove(arquivoTrace);
        chmod(KeyFilePath(ini).c_str(), modo);
        EXPECT_EQ(SenhaPacote(ini), "pebblemorrow");
        EXPECT_EQ(PassPhrase(ini), "MarblePonyQuartz");
        EXPECT_NE(Cp1252ToUtf8(ReadFileBytes(arquivoTrace)).find("Arquivo de chaves recusado: " + KeyFilePath(ini)),
                  std::string::npos);
    }
    chmod(KeyFilePath(ini).c_str(), 0600);
    EXPECT_EQ(SenhaPacote(ini), "outra");
    std::string motivo;
    if (const auto outro = SegundoUsuario(motivo)) {
        ASSERT_EQ(chown(KeyFilePath(ini).c_str(), outro->uid, outro->gid), 0);
        EXPECT_EQ(SenhaPacote(ini), "pebblemorrow");
    }
    if (!motivo.empty())
        GTEST_SKIP() << "dono de outro usuário não testado: " << motivo;
}

TEST_F(EncryptTest, KeyFileSettingsReplaceTheDefaults) {
    EXPECT_EQ(PassPhrase(ini), "MarblePonyQuartz");
    EXPECT_EQ(SenhaPacote(ini), "pebblemorrow");
    EXPECT_EQ(KeyFilePath(ini), dir.path() + "ordalis.key");
    EXPECT_FALSE(FileExists(KeyFilePath(ini)));

    WriteFileBytes(dir.path() + "ordalis.key", "[Chaves]\r\nPassPhrase=Segredo\r\nSenhaPacote=outra\r\n");
    chmod(KeyFilePath(ini).c_str(), 0600);
    EXPECT_EQ(SenhaPacote(ini), "outra");
    // "Segredo" zero-filled to 16 bytes, same openssl command.
    EXPECT_EQ(EncryptText("abcdefg", ini), "EU1oULQJfYE=");
    EXPECT_EQ(DecryptText("EU1oULQJfYE=", ini), "abcdefg");
    EXPECT_NE(DecryptText("JchWZZVNLos=", ini), "abcdefg");
}
