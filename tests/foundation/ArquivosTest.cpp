/*
 * Tests two file routines: ListaArquivos, which lists the files of a folder by extension and
 * minimum size, and ApagaArquivos, which deletes a list of names from a folder. When a name
 * resists deletion, ApagaArquivos asks a PerguntaApagarArquivo whether to try again; with no
 * question object, it writes a forced warning to the trace and keeps the file. The deletion tests
 * share the ApagaArquivosTest fixture. Its TempDir is the folder deleted from, and its Preso
 * helper makes a name that cannot be removed until the test empties it. PerguntaDeTeste turns a
 * lambda into the operator's answers, so a test can count the questions and change the folder
 * between them.
 */
#include "foundation/UArquivos.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

#include "foundation/UConfig.h"
#include "foundation/UTrace.h"
#include "platform/Cp1252.h"
#include "support/TestStation.h"

namespace {

namespace fs = std::filesystem;

TEST(ListaArquivos, ExtensionSizeAndOrder) {
    TempDir dir;
    WriteFileBytes(dir.path() + "b.tif", std::string(20000, 'x'));
    WriteFileBytes(dir.path() + "A.TIF", std::string(15001, 'x'));
    WriteFileBytes(dir.path() + "c.tif", std::string(15000, 'x')); // not larger than the minimum
    WriteFileBytes(dir.path() + "d.jpg", std::string(20000, 'x'));
    WriteFileBytes(dir.path() + "e.tiff", std::string(20000, 'x'));
    // A folder whose name ends in .tif must not be listed, and the first expectation below checks
    // this.
    fs::create_directories(dir.path() + "pasta.tif");

    // Drops the trailing slash, so the listing must accept a folder path both with and without it.
    std::string semBarra = dir.path().substr(0, dir.path().size() - 1);
    // The extension matches without case and without a leading dot, and .tiff does not match. Only
    // sizes above 15000 count (15001 passes, 15000 does not). The names come back as A.TIF then
    // b.tif.
    EXPECT_EQ(ListaArquivos(semBarra, 63, "tif", 15000), (std::vector<std::string>{"A.TIF", "b.tif"}));
    EXPECT_EQ(ListaArquivos(dir.path(), 63, ".JPG", 0), (std::vector<std::string>{"d.jpg"}));

    EXPECT_TRUE(ListaArquivos(dir.path(), 63, "png", 0).empty());
    // A folder that does not exist gives an empty list, not an error.
    EXPECT_TRUE(ListaArquivos(dir.path() + "nada/", 63, "tif", 0).empty());
}

// The operator's answers, as a test gives them.
struct PerguntaDeTeste : PerguntaApagarArquivo {
    explicit PerguntaDeTeste(std::function<bool(const std::string&)> responde) : responde_(std::move(responde)) {}
    // True asks for another try ([Sim]); false keeps the file ([Cancelar]), as the tests below use
    // it.
    bool TentaNovamente(const std::string& texto) override { return responde_(texto); }
    std::function<bool(const std::string&)> responde_;
};

struct ApagaArquivosTest : ::testing::Test {
    // A name that resists deletion even for root: a folder that is not empty.
    std::string Preso(const std::string& nome) {
        // The file placed inside makes removing the folder fail until a test deletes that file.
        fs::create_directories(dir.path() + nome);
        WriteFileBytes(dir.path() + nome + "/dentro", "x");
        return nome;
    }
    TempDir dir;
};

TEST_F(ApagaArquivosTest, DeletesTheListKeepingThePhotoAndTheFolderBounds) {
    TempDir fora;
    WriteFileBytes(dir.path() + "p1.jpg", "1");
    WriteFileBytes(dir.path() + "p2.jpg", "2");
    WriteFileBytes(dir.path() + "foto.jpg", "f");
    WriteFileBytes(dir.path() + "fica.jpg", "x");
    WriteFileBytes(fora.path() + "alheio.jpg", "a");
    // A ../ name that climbs out of dir into the sibling fora folder; the expectations require it
    // to be left untouched.
    std::string escape =
        "../" + fs::path(fora.path().substr(0, fora.path().size() - 1)).filename().string() + "/alheio.jpg";

    // With no question object, the missing name and the name equal to the last argument are
    // skipped, and the list goes on past each of them to p2.jpg.
    ApagaArquivos(nullptr, {"p1.jpg", "ausente.jpg", "foto.jpg", escape, "p2.jpg"}, dir.path(), "foto.jpg");
    EXPECT_FALSE(FileExists(dir.path() + "p1.jpg"));
    EXPECT_FALSE(FileExists(dir.path() + "p2.jpg"));
    EXPECT_TRUE(FileExists(dir.path() + "foto.jpg"));
    EXPECT_TRUE(FileExists(dir.path() + "fica.jpg"));
    EXPECT_TRUE(FileExists(fora.path() + "alheio.jpg"));
}

TEST_F(ApagaArquivosTest, AsksAgainWhileTheFileResists) {
    std::string nome = Preso("preso.jpg");
    std::vector<std::string> perguntas;
    // "Sim" twice while the file stays, then it can go.
    PerguntaDeTeste pergunta([&](const std::string& texto) {
        perguntas.push_back(texto);
        if (perguntas.size() == 2)
            fs::remove(dir.path() + nome + "/dentro");
        return true;
    });
    ApagaArquivos(&pergunta, {nome}, dir.path());
    EXPECT_FALSE(fs::exists(dir.path() + nome));
    ASSERT_EQ(perguntas.size(), 2u);
    // The message separates its lines with CR alone.
    EXPECT_EQ(perguntas[0], "O Arquivo \"preso.jpg\" não pode ser Apagado\r"
                            "Se o arquivo estiver aberto por outro programa ele não pode ser Removido\r"
                            "Feche o programa com o arquivo aberto e [Sim] para tentar novamente ou [Cancelar] "
                            "para manter o arquivo");
}

TEST_F(ApagaArquivosTest, CancelKeepsTheFileAndTheNextNameFollows) {
    std::string nome = Preso("preso.jpg");
    WriteFileBytes(dir.path() + "depois.jpg", "x");
    int perguntas = 0;
    // Answering false at once gives one question, the folder stays, and deletion still moves on to
    // depois.jpg.
    PerguntaDeTeste pergunta([&](const std::string&) {
        ++perguntas;
        return false;
    });
    ApagaArquivos(&pergunta, {nome, "depois.jpg"}, dir.path());
    EXPECT_EQ(perguntas, 1);
    EXPECT_TRUE(fs::exists(dir.path() + nome));
    EXPECT_FALSE(FileExists(dir.path() + "depois.jpg"));
}

// Nobody to ask (the export run): the warning goes to the trace, forced, and the file is kept.
TEST_F(ApagaArquivosTest, WithoutAQuestionTheTraceIsToldAndTheFileKept) {
    // The trace writes to executaveis/trace.log under the configured Diretorio, so that folder is
    // made first and the trace object lives for the whole test.
    TempDir base;
    fs::create_directories(base.path() + "executaveis");
    rFonteCaptura config;
    config.Diretorio = base.path();
    const TraceDoPrograma trace(config);
    std::string nome = Preso("preso.jpg");
    ApagaArquivos(nullptr, {nome}, dir.path());
    EXPECT_TRUE(fs::exists(dir.path() + nome));
    // The log is read as CP1252 and converted to UTF-8, so the message can be searched for;
    // NoTrace gives the form the message takes in the trace.
    const std::string linhas = Cp1252ToUtf8(ReadFileBytes(base.path() + "executaveis/trace.log"));
    EXPECT_NE(linhas.find(NoTrace(MensagemArquivoNaoApagado(nome))), std::string::npos) << linhas;
}

} // namespace
