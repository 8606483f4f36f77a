/*
 * Tests the attaching of loose files to a capture process in a real temporary folder. Each file is
 * copied into the Images folder as a document of its own, the sum of sizes is capped, the merge
 * box follows the file types, and removals keep numbering and the scanned photo. The fixture is
 * also the question service, and Avisos collects the refusal texts.
 */
#include "capture/UArquivosAnexos.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The operator's texts of the refusals, as the window would show them.
struct Avisos {
    // Only non-empty messages are kept, so a silent success leaves the list alone; returning Ok
    // lets one expression both test and note a call.
    bool Anota(const rResultado& resultado) {
        if (!resultado.Mensagem.empty())
            mensagens.push_back(resultado.Mensagem);
        return resultado.Ok();
    }
    std::vector<std::string> mensagens;
};

// Compared byte for byte with the refusal, \r breaks included.
const std::string LimiteExcedido = "Com este arquivo o tamanho total permitido foi execedido\rConclua este conjunto de "
                                   "arquivos e crie um novo com esse arquivo";

class ArquivosAnexos : public ::testing::Test, public ServicosPergunta {
  protected:
    void SetUp() override {
        fs::create_directories(Imagens());
        fs::create_directories(Origem());
    }
    // Every question is recorded and answered with resposta, which a test may change between
    // steps.
    bool Pergunta(const std::string& texto) override {
        perguntas.push_back(texto);
        return resposta;
    }
    std::string Imagens() const { return dir.path() + "Images/"; }
    std::string Origem() const { return dir.path() + "origem/"; }

    // A sparse file: the size counts, no disk is used.
    std::string Esparso(const std::string& nome, std::int64_t tamanho) {
        const std::string caminho = Origem() + nome;
        WriteFileBytes(caminho, "");
        // truncate grows the empty file to the wanted size without writing, so even sizes above 32
        // bits cost no disk.
        EXPECT_EQ(truncate(caminho.c_str(), tamanho), 0);
        return caminho;
    }
    std::string Pequeno(const std::string& nome) {
        WriteFileBytes(Origem() + nome, "conteudo de " + nome);
        return Origem() + nome;
    }
    std::vector<int> DocIds() const {
        std::vector<int> ids;
        for (const rDocs& d : processo.Documentos)
            ids.push_back(d.DocId);
        return ids;
    }

    TempDir dir;
    rProcesso processo;
    bool anexados = false;
    bool pergunta = true;
    bool resposta = true;
    std::vector<std::string> perguntas;
    // Declared after dir and every member it binds, so Imagens() and the references are valid when
    // it is built; the fixture goes in as the question service.
    rSessaoAnexos sessao{processo, anexados, pergunta, false, Imagens(), this, nullptr, nullptr};
    rCaixaUnirPDF caixa;
    Avisos avisos;
};

struct CasoLimite {
    const char* nome;
    std::vector<std::int64_t> tamanhos;
    // How many of them are attached before the first refusal.
    size_t aceitos;
};

TEST_F(ArquivosAnexos, TotalSizeLimitCountsEveryAttachedFileAndTheNewOne) {
    // The cap is 25000000 bytes on the attached files plus the new one: 25000000 passes, 25000001
    // fails; 24000000 and 1000000 reach it exactly, so the one-byte third is refused; 5000000000
    // checks the sum is not held in 32 bits.
    const CasoLimite casos[] = {
        {"exatamente o limite", {25000000}, 1},
        {"um byte acima", {25000001}, 0},
        {"24 milhões e 1 milhão, depois um byte", {24000000, 1000000, 1}, 2},
        {"acima de 32 bits", {5000000000LL}, 0},
    };
    for (const CasoLimite& caso : casos) {
        SCOPED_TRACE(caso.nome);
        // Each case starts from an empty process and Images folder, or earlier sizes would count
        // against it.
        processo = rProcesso{};
        avisos.mensagens.clear();
        fs::remove_all(Imagens());
        fs::create_directories(Imagens());
        size_t aceitos = 0;
        for (size_t i = 0; i < caso.tamanhos.size(); ++i) {
            const std::string origem = Esparso("a" + std::to_string(i) + ".bin", caso.tamanhos[i]);
            if (!avisos.Anota(AnexaArquivo(sessao, &caixa, origem)))
                break;
            ++aceitos;
        }
        EXPECT_EQ(aceitos, caso.aceitos);
        EXPECT_EQ(processo.Documentos.size(), caso.aceitos);
        if (aceitos < caso.tamanhos.size()) {
            EXPECT_EQ(avisos.mensagens, std::vector<std::string>{LimiteExcedido});
            // A refused file leaves no copy behind.
            EXPECT_FALSE(fs::exists(Imagens() + "a" + std::to_string(aceitos) + ".bin"));
        }
    }
}

TEST_F(ArquivosAnexos, CopiesTheFileAsADocumentOfItsOwnAndLeavesTheSource) {
    const std::string origem = Pequeno("contrato.pdf");
    fs::permissions(origem,
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    ASSERT_TRUE(avisos.Anota(AnexaArquivo(sessao, &caixa, origem)));
    ASSERT_EQ(processo.Documentos.size(), 1u);
    const rDocs& d = processo.Documentos[0];
    EXPECT_TRUE(d.IsFile);
    // The first file of an empty process gets number 1 and code DOC, with one page holding the
    // file name, not an image.
    EXPECT_EQ(d.DocId, 1);
    EXPECT_EQ(d.DocCode, "DOC");
    ASSERT_EQ(d.Paginas.size(), 1u);
    EXPECT_EQ(d.Paginas[0].ImageFileName, "contrato.pdf");
    EXPECT_FALSE(d.Paginas[0].Imagem);
    EXPECT_TRUE(anexados);
    EXPECT_EQ(ReadFileBytes(Imagens() + "contrato.pdf"), "conteudo de contrato.pdf");
    // The copy is the station user's alone, whatever the source's mode.
    EXPECT_EQ(fs::status(Imagens() + "contrato.pdf").permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(fs::exists(origem));
    EXPECT_EQ(processo.NumDocumentos, 1);
}

TEST_F(ArquivosAnexos, RefusesNamesAlreadyInTheFolderScannedPagesAndWhatIsNoFile) {
    WriteFileBytes(Imagens() + "laudo.pdf", "de outro processo");
    // A name already in the Images folder is refused, and the file there is left untouched.
    EXPECT_FALSE(avisos.Anota(AnexaArquivo(sessao, &caixa, Pequeno("laudo.pdf"))));
    EXPECT_EQ(ReadFileBytes(Imagens() + "laudo.pdf"), "de outro processo");
    // A folder and a missing path both fail the copy; only the folder's message is checked below.
    EXPECT_FALSE(avisos.Anota(AnexaArquivo(sessao, &caixa, Origem())));
    EXPECT_FALSE(avisos.Anota(AnexaArquivo(sessao, &caixa, Origem() + "sumiu.pdf")));
    // Once scanned images are in the session, no file may be attached.
    sessao.ImagensDigitalizadas = true;
    EXPECT_FALSE(avisos.Anota(AnexaArquivo(sessao, &caixa, Pequeno("novo.pdf"))));
    EXPECT_TRUE(processo.Documentos.empty());
    EXPECT_FALSE(anexados);
    ASSERT_EQ(avisos.mensagens.size(), 4u);
    EXPECT_EQ(avisos.mensagens[0], "Arquivo laudo.pdf Já existe no diretório do capture,\rApague o arquivo " +
                                       Imagens() + "laudo.pdf e tente novamente");
    EXPECT_EQ(avisos.mensagens[1], "Falha: Não foi possível copiar o arquivo\r" + Origem());
    EXPECT_EQ(avisos.mensagens[3], "Não é permitido criar lotes com documentos Digitalizados e documentos Anexados");
}

TEST_F(ArquivosAnexos, MergeBoxFollowsWhetherEveryFileIsPdf) {
    ASSERT_TRUE(avisos.Anota(AnexaArquivo(sessao, &caixa, Pequeno("a.pdf"))));
    // One PDF leaves the merge box disabled; the second enables it and, after a question answered
    // yes, ticks it.
    EXPECT_FALSE(caixa.Habilitada);
    ASSERT_TRUE(avisos.Anota(AnexaArquivo(sessao, &caixa, Pequeno("b.pdf"))));
    EXPECT_TRUE(caixa.Habilitada);
    EXPECT_TRUE(caixa.Marcada);
    EXPECT_EQ(perguntas, std::vector<std::string>{"Deseja que os arquivos PDF sejam unidos pelo servidor?\r"});
    // A third file of another type (an upper-case ".PDF" is one) unticks and disables the box.
    ASSERT_TRUE(avisos.Anota(AnexaArquivo(sessao, &caixa, Pequeno("c.PDF"))));
    EXPECT_FALSE(caixa.Habilitada);
    EXPECT_FALSE(caixa.Marcada);
    // Removing it asks again.
    resposta = false;
    // Position 2 is c.PDF; with only PDFs left the box is enabled again and the question asked
    // anew, now answered no.
    ASSERT_TRUE(avisos.Anota(RemoveArquivo(sessao, 2, &caixa)));
    EXPECT_TRUE(caixa.Habilitada);
    EXPECT_FALSE(caixa.Marcada);
    EXPECT_EQ(perguntas.size(), 2u);
    // Answered: a further PDF keeps the box as it is, without asking.
    caixa.Marcada = true;
    // The question already answered for this set, another PDF asks nothing and keeps the tick as
    // set.
    ASSERT_TRUE(avisos.Anota(AnexaArquivo(sessao, &caixa, Pequeno("d.pdf"))));
    EXPECT_TRUE(caixa.Marcada);
    EXPECT_EQ(perguntas.size(), 2u);
}

TEST_F(ArquivosAnexos, RemovedDocumentNumbersAreNeverGivenAgain) {
    for (const char* nome : {"a.txt", "b.txt", "c.txt"})
        ASSERT_TRUE(avisos.Anota(AnexaArquivo(sessao, &caixa, Pequeno(nome))));
    // Removing position 1 deletes the copy of b.txt; a.txt and c.txt keep numbers 1 and 3.
    ASSERT_TRUE(avisos.Anota(RemoveArquivo(sessao, 1, &caixa)));
    EXPECT_FALSE(fs::exists(Imagens() + "b.txt"));
    EXPECT_EQ(DocIds(), (std::vector<int>{1, 3}));
    ASSERT_TRUE(avisos.Anota(AnexaArquivo(sessao, &caixa, Pequeno("d.txt"))));
    EXPECT_EQ(DocIds(), (std::vector<int>{1, 3, 4}));
    // Three documents remain, so position 3 is out of range; NumDocumentos counts documents
    // present, not the highest number.
    EXPECT_FALSE(avisos.Anota(RemoveArquivo(sessao, 3, &caixa)));
    EXPECT_EQ(processo.NumDocumentos, 3);
}

TEST_F(ArquivosAnexos, PositionsCountAttachedFilesOnlyAndRemoveAllKeepsThePhotoDocument) {
    rDocs foto;
    foto.DocId = 1;
    // A scanned photo document comes first, with its image in the same folder.
    foto.Paginas = {rPagina{1, "001001000042.jpg", 1, true}};
    processo.Documentos = {foto};
    processo.NumDocumentos = 1;
    WriteFileBytes(Imagens() + "001001000042.jpg", "foto");
    ASSERT_TRUE(avisos.Anota(AnexaArquivo(sessao, &caixa, Pequeno("x.doc"))));
    ASSERT_TRUE(avisos.Anota(AnexaArquivo(sessao, &caixa, Pequeno("y.doc"))));
    // Positions count attached files only: 0 is x.doc though the photo is document 0, and 2 lies
    // past the two attached files, giving an empty path.
    EXPECT_EQ(CaminhoArquivoAnexado(sessao, 0), Imagens() + "x.doc");
    EXPECT_EQ(CaminhoArquivoAnexado(sessao, 2), "");
    ASSERT_TRUE(avisos.Anota(RemoveArquivo(sessao, 0, &caixa)));
    EXPECT_TRUE(fs::exists(Imagens() + "001001000042.jpg"));
    EXPECT_EQ(NomesArquivosAnexados(processo), std::vector<std::string>{"y.doc"});
    // Removes every attached copy but leaves the photo document, its image and a count of 1, and
    // clears the attached flag.
    RemoveTodosArquivos(sessao);
    EXPECT_FALSE(fs::exists(Imagens() + "y.doc"));
    EXPECT_TRUE(fs::exists(Imagens() + "001001000042.jpg"));
    ASSERT_EQ(processo.Documentos.size(), 1u);
    EXPECT_FALSE(processo.Documentos[0].IsFile);
    EXPECT_EQ(processo.NumDocumentos, 1);
    EXPECT_FALSE(anexados);
}

TEST_F(ArquivosAnexos, SourcesAreDeletedOnlyWhenHandedOverWithTheSwitch) {
    const std::string a = Pequeno("a.pdf");
    const std::string b = Pequeno("b.pdf");
    // Each pair is a source path and whether to delete it; only the one marked true is deleted.
    ApagaArquivosOrigem({{a, true}, {b, false}});
    EXPECT_FALSE(fs::exists(a));
    EXPECT_TRUE(fs::exists(b));
    // False for a deleted file and for a folder.
    EXPECT_TRUE(ArquivoRegularExistente(b));
    EXPECT_FALSE(ArquivoRegularExistente(a));
    EXPECT_FALSE(ArquivoRegularExistente(Origem()));
}

} // namespace
