/*
 * Tests the building of a process package. CriaPacoteProcesso writes the pages or the attached
 * files, plus an index text named after the class, into a temporary archive. InstalaPacote leaves
 * it in DirZip as <process>.zip, and DescartaArquivosPacote later takes the source files out of
 * DirImages, into a control folder when that is on, and copies the archive to a second folder when
 * one is set. The archives are checked from outside with unzip, 7z, libzip and a central-directory
 * walker written here. The zip reader's refusal of escaping names and the header line builders are
 * covered too.
 */
#include "capture/UPacote.h"
#include "tests/SessaoCapturaTeste.h"

#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <zip.h>

#include "capture/ConclusaoTestSupport.h"
#include "capture/UZip.h"
#include "foundation/UChaves.h"
#include "platform/Cp1252.h"

namespace {

namespace fs = std::filesystem;
using namespace conclusao_teste;

// One entry of an archive's central directory, read from its bytes without any zip library.
struct rEntrada {
    std::string Nome;
    // General-purpose flag bits of the ZIP format; bit 0 set means the member is encrypted.
    uint16_t Flags = 0;
    // ZIP compression method; 8 is deflate.
    uint16_t Metodo = 0;
};

// Little-endian read, as every ZIP field is stored. There is no bounds check, so p + 3 must lie
// inside b.
uint32_t Le32(const std::string& b, size_t p) {
    return static_cast<uint32_t>(static_cast<unsigned char>(b[p])) |
           static_cast<uint32_t>(static_cast<unsigned char>(b[p + 1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(b[p + 2])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(b[p + 3])) << 24;
}

uint16_t Le16(const std::string& b, size_t p) {
    return static_cast<uint16_t>(static_cast<unsigned char>(b[p]) | static_cast<unsigned char>(b[p + 1]) << 8);
}

// Takes the entry count at offset 10 and the directory start at offset 16 of the end record, then
// walks 46-byte fixed headers. Each is followed by its name, extra field and comment, whose
// lengths sit at offsets 28, 30 and 32. Returns nothing without an end record, and stops early at
// a short file or a header lacking the central-directory signature.
std::vector<rEntrada> DiretorioCentral(const std::string& zip) {
    const std::string b = ReadFileBytes(zip);
    // rfind takes the last match, since the end-of-central-directory record sits at the end of the
    // archive.
    const size_t fim = b.rfind(std::string("PK\x05\x06", 4));
    if (fim == std::string::npos)
        return {};
    std::vector<rEntrada> entradas;
    size_t p = Le32(b, fim + 16);
    for (int n = Le16(b, fim + 10); n > 0 && p + 46 <= b.size() && Le32(b, p) == 0x02014b50; --n) {
        rEntrada e;
        e.Flags = Le16(b, p + 8);
        e.Metodo = Le16(b, p + 10);
        const size_t nome = Le16(b, p + 28);
        e.Nome = b.substr(p + 46, nome);
        entradas.push_back(e);
        p += 46 + nome + Le16(b, p + 30) + Le16(b, p + 32);
    }
    return entradas;
}

struct PacoteTest : ::testing::Test {
    // No control folder and no second folder by default, so packages stay in DirZip unless a test
    // turns them on; Origem is the value expected in the index line.
    PacoteTest() {
        DefinePastas(station.Estacao(), station.Base());
        station.Estacao().Config.GravarControle = 0;
        station.Estacao().Config.Diretorio2.clear();
        station.Estacao().Config.Origem = "LOJA 1";
    }
    // Writes a test page in DirImages and returns its bare name, e.g. 001001000042.jpg for page 1
    // and 001001000042.001 for page 2 of process 42.
    std::string Pagina(int processo, int pagina, unsigned semente) {
        const std::string nome = NomePaginaTeste(processo, pagina);
        CriaPagina(station.Estacao().DirImages + nome, semente);
        return nome;
    }
    TestStation station;
    TSessaoCaptura sessao;
};

TEST_F(PacoteTest, ScannedPagesAreReadBackByUnzipAnd7z) {
    const std::vector<std::string> paginas = {Pagina(42, 1, 1), Pagina(42, 2, 2)};
    const std::vector<std::string> bytes = {ReadFileBytes(station.Estacao().DirImages + paginas[0]),
                                            ReadFileBytes(station.Estacao().DirImages + paginas[1])};
    PreparaProcesso(sessao, 42, "José da \"Conceição\"", paginas);
    // Turns the index values into the forms the text stores, with '.' passed as the separator, as
    // DATA=2011-03-04 and VALOR=12.50 below expect.
    NormalizaIndices(sessao.ProcessoAtual.Indices, '.');
    rPacoteProcesso pacote;
    ASSERT_TRUE(CriaPacoteProcesso(station.Estacao(), sessao, false, pacote).Ok()) << station.TraceText();
    const rResultado instalado = InstalaPacote(station.Estacao(), pacote, false);
    ASSERT_TRUE(instalado.Ok()) << instalado.Mensagem;
    const std::string zip = station.Estacao().DirZip + "42.zip";
    EXPECT_FALSE(FileExists(pacote.Temporario));

    // Pages come first in document order, and the index text, named after class 5, comes last.
    EXPECT_EQ(NomesZip(zip), (std::vector<std::string>{paginas[0], paginas[1], "5.txt"}));
    for (const rEntrada& e : DiretorioCentral(zip)) {
        // Every member, the index text included, is expected deflated and encrypted.
        EXPECT_EQ(e.Metodo, 8) << e.Nome;
        EXPECT_EQ(e.Flags & 1, 1) << e.Nome;
    }
    // The password comes from SenhaPacote applied to the station's ini file name, the same value
    // each read below uses.
    const std::string senha = SenhaPacote(station.Estacao().IniFileName);
    for (size_t i = 0; i < paginas.size(); ++i) {
        EXPECT_EQ(ExtraiComUnzip(zip, paginas[i], senha), bytes[i]);
        std::string saida;
        // 7z must also read the encryption, not only unzip.
        EXPECT_EQ(RunCommand("{ 7z e -so -p'" + senha + "' '" + zip + "' '" + paginas[i] + "' 2>/dev/null; }", &saida),
                  0);
        EXPECT_EQ(saida, bytes[i]);
    }

    // The index text, byte for byte: Windows-1252, CR LF, the quotes gone, the stored forms of the values.
    const std::string texto = ExtraiComUnzip(zip, "5.txt", senha);
    // The header holds a marker, the process number and the user, then a minute-precision date and
    // time the test cannot fix; that part is matched by pattern and spliced into the expected
    // text.
    const std::string cabeca = ">|42|operador|";
    ASSERT_EQ(texto.substr(0, cabeca.size()), cabeca);
    const std::string dataHora = texto.substr(cabeca.size(), 16);
    EXPECT_TRUE(std::regex_match(dataHora, std::regex("\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}"))) << dataHora;
    // The accented letters are single Windows-1252 bytes, the quotes around Conceição are dropped,
    // and only the first page is named in the document line.
    EXPECT_EQ(texto, cabeca + dataHora +
                         "|LOJA 1|NOME=Jos\xE9 da Concei\xE7\xE3o|DATA=2011-03-04|VALOR=12.50\r\n"
                         "<|DOC|1|001001000042.jpg\r\n*|CK1=1\r\n");

    // A wrong password opens nothing.
    EXPECT_NE(RunCommand("{ unzip -t -P errada '" + zip + "' >/dev/null 2>&1; }"), 0);
    EXPECT_NE(RunCommand("{ 7z t -perrada '" + zip + "' >/dev/null 2>&1; }"), 0);
    // The pages stay until the process is stored.
    EXPECT_TRUE(FileExists(station.Estacao().DirImages + paginas[0]));
}

TEST_F(PacoteTest, AttachedFilesGoIntoAFreshInnerArchive) {
    // Another client's files left behind by an interrupted run must not ship with this process.
    CriaPagina(station.Estacao().DirTemp + "outro-cliente.pdf", 9);
    // Two leftovers: a stale Attachs.zip holding the other file, and a stale inner archive under
    // 43.zip's temporary name, which must be gone afterwards.
    ASSERT_EQ(RunCommand("{ cd '" + station.Estacao().DirTemp + "' && zip -q '" + station.Estacao().DirZip +
                         "Attachs.zip' outro-cliente.pdf; }"),
              0);
    WriteFileBytes(station.Estacao().DirZip + "43.zip.tmp.Attachs.zip", "restos");
    const std::vector<std::string> arquivos = {"contrato.pdf", "rg.pdf", "carta.docx"};
    for (size_t i = 0; i < arquivos.size(); ++i)
        CriaPagina(station.Estacao().DirImages + arquivos[i], 20 + static_cast<unsigned>(i));
    PreparaAnexos(sessao, 43, arquivos);

    rPacoteProcesso pacote;
    ASSERT_TRUE(CriaPacoteProcesso(station.Estacao(), sessao, false, pacote).Ok()) << station.TraceText();
    const rResultado instalado = InstalaPacote(station.Estacao(), pacote, false);
    ASSERT_TRUE(instalado.Ok()) << instalado.Mensagem;
    const std::string zip = station.Estacao().DirZip + "43.zip";
    // The attached files travel as one inner archive, and the document line names it instead of
    // the files.
    EXPECT_EQ(NomesZip(zip), (std::vector<std::string>{"Attachs.zip", "5.txt"}));
    const std::string interno = station.Estacao().DirTemp + "interno.zip";
    WriteFileBytes(interno, ExtraiComUnzip(zip, "Attachs.zip", SenhaPacote(station.Estacao().IniFileName)));
    EXPECT_EQ(NomesZip(interno), arquivos);
    // Inner members are deflated but not encrypted, so unzip reads them with no password.
    for (const rEntrada& e : DiretorioCentral(interno)) {
        EXPECT_EQ(e.Metodo, 8) << e.Nome;
        EXPECT_EQ(e.Flags & 1, 0) << e.Nome;
    }
    EXPECT_EQ(ExtraiComUnzip(interno, "rg.pdf", ""), ReadFileBytes(station.Estacao().DirImages + "rg.pdf"));
    const std::string texto = ExtraiComUnzip(zip, "5.txt", SenhaPacote(station.Estacao().IniFileName));
    EXPECT_NE(texto.find("\r\n<|DOC|1|Attachs.zip\r\n"), std::string::npos) << texto;
    EXPECT_FALSE(FileExists(station.Estacao().DirZip + "43.zip.tmp.Attachs.zip"));

    // The attached files leave station.Estacao().DirImages only once the process is stored.
    for (const std::string& a : arquivos)
        EXPECT_TRUE(FileExists(station.Estacao().DirImages + a)) << a;
    // Only disposal removes the attached files from DirImages.
    DescartaArquivosPacote(station.Estacao(), pacote);
    for (const std::string& a : arquivos)
        EXPECT_FALSE(FileExists(station.Estacao().DirImages + a)) << a;
}

// With unir on, the attached files are joined as pages of one document and renamed after class 5:
// 001005 plus the six-digit process number. The first file keeps its extension and later ones
// become .001, .002. A single scanned page or a single attachment is renamed the same way without
// joining.
TEST_F(PacoteTest, JoinedFilesBecomePagesOfTheFirstDocument) {
    struct Caso {
        const char* nome;
        int processo;
        bool anexos;
        bool unir;
        std::vector<std::string> arquivos;
        std::vector<std::string> membros;
    };
    const std::vector<Caso> casos = {
        {"três PDF unidos",
         44,
         true,
         true,
         {"a.pdf", "b.pdf", "c.pdf"},
         {"001005000044.pdf", "001005000044.001", "001005000044.002"}},
        {"página única digitalizada", 45, false, false, {"001001000045.jpg"}, {"001005000045.jpg"}},
        {"anexo único", 46, true, false, {"leia.txt"}, {"001005000046.txt"}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        for (size_t i = 0; i < c.arquivos.size(); ++i)
            CriaPagina(station.Estacao().DirImages + c.arquivos[i], 30 + static_cast<unsigned>(i));
        const std::string primeiro = ReadFileBytes(station.Estacao().DirImages + c.arquivos[0]);
        if (c.anexos)
            PreparaAnexos(sessao, c.processo, c.arquivos);
        else
            PreparaProcesso(sessao, c.processo, "X", c.arquivos);
        rPacoteProcesso pacote;
        // The session is changed in place, so the checks below read the renamed pages back from
        // ProcessoAtual.
        ASSERT_TRUE(CriaPacoteProcesso(station.Estacao(), sessao, c.unir, pacote).Ok()) << station.TraceText();
        const rResultado instalado = InstalaPacote(station.Estacao(), pacote, false);
        ASSERT_TRUE(instalado.Ok()) << instalado.Mensagem;
        std::vector<std::string> esperados = c.membros;
        esperados.push_back("5.txt");
        const std::string zip = station.Estacao().DirZip + std::to_string(c.processo) + ".zip";
        EXPECT_EQ(NomesZip(zip), esperados);
        EXPECT_EQ(ExtraiComUnzip(zip, c.membros[0], SenhaPacote(station.Estacao().IniFileName)), primeiro);
        ASSERT_EQ(sessao.ProcessoAtual.Documentos.size(), 1u);
        ASSERT_EQ(sessao.ProcessoAtual.Documentos[0].Paginas.size(), c.membros.size());
        for (size_t i = 0; i < c.membros.size(); ++i) {
            EXPECT_EQ(sessao.ProcessoAtual.Documentos[0].Paginas[i].ImageFileName, c.membros[i]);
            EXPECT_EQ(sessao.ProcessoAtual.Documentos[0].Paginas[i].PageNum, static_cast<int>(i) + 1);
            // The renamed files are kept in DirImages as well as in the archive.
            EXPECT_TRUE(FileExists(station.Estacao().DirImages + c.membros[i]));
        }
        const std::string texto = ExtraiComUnzip(zip, "5.txt", SenhaPacote(station.Estacao().IniFileName));
        EXPECT_NE(texto.find("\r\n<|DOC|1|" + c.membros[0] + "\r\n"), std::string::npos) << texto;
    }
}

// The occupied target name makes the rename fail. The package then fails with no temporary or
// final archive, and the blocking file is left untouched.
TEST_F(PacoteTest, AFileThatCannotBeRenamedFailsThePackage) {
    for (const char* nome : {"a.pdf", "b.pdf"})
        CriaPagina(station.Estacao().DirImages + nome, 40);
    // The name that b.pdf should take is held by another file.
    WriteFileBytes(station.Estacao().DirImages + "001005000047.001", "outro");
    PreparaAnexos(sessao, 47, {"a.pdf", "b.pdf"});
    rPacoteProcesso pacote;
    const rResultado criado = CriaPacoteProcesso(station.Estacao(), sessao, true, pacote);
    EXPECT_FALSE(criado.Ok());
    EXPECT_NE(criado.Mensagem.find("Falha ao criar arquivo de Processo\rO processo continua aberto"),
              std::string::npos);
    EXPECT_FALSE(FileExists(station.Estacao().DirZip + "47.zip.tmp"));
    EXPECT_FALSE(FileExists(station.Estacao().DirZip + "47.zip"));
    EXPECT_EQ(ReadFileBytes(station.Estacao().DirImages + "001005000047.001"), "outro");
    // The process still names every file as it is on disk.
    ASSERT_EQ(sessao.ProcessoAtual.Documentos.size(), 2u);
    for (const rDocs& doc : sessao.ProcessoAtual.Documentos)
        EXPECT_TRUE(FileExists(station.Estacao().DirImages + doc.Paginas[0].ImageFileName))
            << doc.Paginas[0].ImageFileName;
}

TEST_F(PacoteTest, AMissingPageFailsThePackageWithTheOperatorTold) {
    // The second page is named but never created.
    PreparaProcesso(sessao, 48, "X", {Pagina(48, 1, 1), "001001000048.001"});
    rPacoteProcesso pacote;
    const rResultado criado = CriaPacoteProcesso(station.Estacao(), sessao, false, pacote);
    EXPECT_FALSE(criado.Ok());
    EXPECT_FALSE(criado.Mensagem.empty());
    const auto traco = station.TraceMessages();
    ASSERT_FALSE(traco.empty());
    // The failure is traced with the archive name and the error text.
    EXPECT_NE(station.TraceText().find("Falha ao gravar Zip:48.zip Erro:"), std::string::npos) << station.TraceText();
    EXPECT_FALSE(FileExists(station.Estacao().DirZip + "48.zip.tmp"));
    // The page that exists survives the failure.
    EXPECT_TRUE(FileExists(station.Estacao().DirImages + "001001000048.jpg"));
}

TEST_F(PacoteTest, ControlFolderNumberingAndDisposal) {
    // Asking twice for process 7 expects Processo007 first and Processo007-001 next; numbers are
    // padded to three digits, and longer ones are kept whole.
    EXPECT_EQ(DiretorioControle(station.Estacao(), 7), station.Estacao().DirControle + "Processo007/");
    EXPECT_EQ(DiretorioControle(station.Estacao(), 7), station.Estacao().DirControle + "Processo007-001/");
    EXPECT_EQ(DiretorioControle(station.Estacao(), 1234), station.Estacao().DirControle + "Processo1234/");

    // With GravarControle on, disposal moves the pages and writes the index text into Processo049,
    // taking the pages out of DirImages.
    station.Estacao().Config.GravarControle = 1;
    PreparaProcesso(sessao, 49, "X", {Pagina(49, 1, 1), Pagina(49, 2, 2)});
    rPacoteProcesso pacote;
    ASSERT_TRUE(CriaPacoteProcesso(station.Estacao(), sessao, false, pacote).Ok());
    ASSERT_TRUE(InstalaPacote(station.Estacao(), pacote, false).Ok());
    DescartaArquivosPacote(station.Estacao(), pacote);
    const std::string pasta = station.Estacao().DirControle + "Processo049/";
    EXPECT_TRUE(FileExists(pasta + "001001000049.jpg"));
    EXPECT_TRUE(FileExists(pasta + "001001000049.001"));
    EXPECT_EQ(ReadFileBytes(pasta + "5.txt"), pacote.Texto);
    EXPECT_FALSE(FileExists(station.Estacao().DirImages + "001001000049.jpg"));

    // Without a control folder the files stay where they are.
    WriteFileBytes(station.Base() + "arquivo", "x");
    station.Estacao().DirControle = station.Base() + "arquivo/Controle/";
    const std::string pagina = Pagina(50, 1, 3);
    EXPECT_FALSE(MoveArquivo(station.Estacao(), {station.Estacao().DirImages + pagina}, 50));
    EXPECT_TRUE(FileExists(station.Estacao().DirImages + pagina));
    EXPECT_NE(station.TraceText().find("Impossível criar Diretorio de Controle | " + station.Estacao().DirControle),
              std::string::npos)
        << station.TraceText();
}

TEST_F(PacoteTest, SecondFolderGetsACopyOrIsOnlyTraced) {
    PreparaProcesso(sessao, 51, "X", {Pagina(51, 1, 1), Pagina(51, 2, 2)});
    rPacoteProcesso pacote;
    ASSERT_TRUE(CriaPacoteProcesso(station.Estacao(), sessao, false, pacote).Ok());
    ASSERT_TRUE(InstalaPacote(station.Estacao(), pacote, false).Ok());
    // A missing second folder is only traced, and the archive stays in DirZip.
    station.Estacao().Config.Diretorio2 = station.Base() + "naoexiste";
    DescartaArquivosPacote(station.Estacao(), pacote);
    EXPECT_NE(station.TraceText().find("Diretorio Secundário não encontrado: " + station.Estacao().Config.Diretorio2),
              std::string::npos);
    EXPECT_TRUE(FileExists(station.Estacao().DirZip + "51.zip"));

    station.Estacao().Config.Diretorio2 = station.Base() + "Espelho";
    fs::create_directories(station.Estacao().Config.Diretorio2);
    // An older copy in the second folder is overwritten with the current archive.
    WriteFileBytes(station.Estacao().Config.Diretorio2 + "/51.zip", "antigo");
    DescartaArquivosPacote(station.Estacao(), pacote);
    EXPECT_EQ(ReadFileBytes(station.Estacao().Config.Diretorio2 + "/51.zip"),
              ReadFileBytes(station.Estacao().DirZip + "51.zip"));
    station.Estacao().Config.Diretorio2.clear();
}

TEST_F(PacoteTest, ReaderRefusesMembersThatLeaveTheirFolder) {
    const std::string zip = station.Estacao().DirTemp + "malicioso.zip";
    // Python's zipfile writes names the reader must refuse: a parent-relative path, a subfolder, a
    // bare .. and a backslash form. a..b.pdf only contains dots and is kept.
    ASSERT_EQ(RunCommand(
                  "python3 -c \"import zipfile; z = zipfile.ZipFile('" + zip +
                  "', 'w'); z.writestr('../fora.txt', 'x'); z.writestr('sub/dentro.txt', 'y'); "
                  "z.writestr('..', 'z'); z.writestr('..' + chr(92) + 'fora.txt', 'w'); z.writestr('a..b.pdf', 'pdf'); "
                  "z.writestr('5.txt', 'ok'); z.close()\""),
              0);
    TLeitorZip leitor(zip, "");
    // All six entries are counted, but only the two whose names stay in the folder are listed and
    // readable.
    EXPECT_EQ(leitor.QuantidadeEntradas(), 6);
    ASSERT_EQ(leitor.Membros().size(), 2u);
    EXPECT_EQ(leitor.Membros()[0].Nome, "a..b.pdf");
    EXPECT_EQ(leitor.Membros()[1].Nome, "5.txt");
    EXPECT_EQ(leitor.Le("5.txt"), "ok");
    EXPECT_THROW(leitor.Le("../fora.txt"), ErroZip);
    EXPECT_THROW(leitor.Le("sub/dentro.txt"), ErroZip);
    // Opening an archive that does not exist throws ErroZip too.
    EXPECT_THROW(TLeitorZip(station.Estacao().DirTemp + "nenhum.zip", ""), ErroZip);
}

// The files deflated side by side make, byte for byte, the archive libzip writes reading them one by one.
TEST_F(PacoteTest, WriterMakesTheArchiveLibzipWritesAlone) {
    // An empty file, a long run of one byte and nine pages from 70000 to 630000 bytes give members
    // of very different sizes.
    std::vector<std::string> arquivos = {station.Estacao().DirImages + "vazio.jpg",
                                         station.Estacao().DirImages + "texto.txt"};
    WriteFileBytes(arquivos[0], "");
    WriteFileBytes(arquivos[1], std::string(300000, 'x'));
    for (unsigned i = 1; i <= 9; ++i) {
        arquivos.push_back(station.Estacao().DirImages + "pagina" + std::to_string(i) + ".jpg");
        CriaPagina(arquivos.back(), i, 70000 * i);
    }
    const std::string nosso = station.Estacao().DirTemp + "nosso.zip",
                      referencia = station.Estacao().DirTemp + "libzip.zip";
    TEscritorZip escritor(nosso, "");
    for (const std::string& a : arquivos)
        escritor.AdicionaArquivo(fs::path(a).filename().string(), a);
    escritor.Fecha();

    int erro = 0;
    // The reference adds the same files in the same order, deflated at level 9, with the name
    // encoding guessed.
    zip_t* z = zip_open(referencia.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &erro);
    ASSERT_NE(z, nullptr);
    for (const std::string& a : arquivos) {
        const zip_int64_t i =
            zip_file_add(z, fs::path(a).filename().c_str(), zip_source_file(z, a.c_str(), 0, -1), ZIP_FL_ENC_GUESS);
        ASSERT_GE(i, 0);
        ASSERT_EQ(zip_set_file_compression(z, static_cast<zip_uint64_t>(i), ZIP_CM_DEFLATE, 9), 0);
    }
    ASSERT_EQ(zip_close(z), 0);
    // The comparison is made with == inside EXPECT_TRUE, so a mismatch does not print both
    // archives.
    EXPECT_TRUE(ReadFileBytes(nosso) == ReadFileBytes(referencia));
}

// MontaLinhaIndices drops double quotes but keeps inner spaces, and with no indices the line ends
// at the origin.
TEST_F(PacoteTest, HeaderLineBuilders) {
    station.Estacao().Config.Origem = "ORIG";
    aIndices indices = {Indice(1, "A", "TX", "com \"aspas\""), Indice(2, "B", "TX", "dois  brancos")};
    EXPECT_EQ(MontaLinhaIndices(9, indices, "us", "2011-03-04 10:20", station.Estacao().Config.Origem),
              ">|9|us|2011-03-04 10:20|ORIG|A=com aspas|B=dois  brancos");
    EXPECT_EQ(MontaLinhaIndices(9, {}, "us", "d", station.Estacao().Config.Origem), ">|9|us|d|ORIG");

    PreparaProcesso(sessao, 52, "X", {"001001000052.jpg"});
    sessao.ProcessoAtual.Checks = {{"C1", 1}, {"C2", 0}};
    // Each check becomes a *| line carrying its value, zero included.
    EXPECT_EQ(LinhasChecks(sessao.ProcessoAtual), (std::vector<std::string>{"*|C1=1", "*|C2=0"}));
    EXPECT_EQ(LinhasDocumentos(sessao.ProcessoAtual), (std::vector<std::string>{"<|DOC|1|001001000052.jpg"}));
    // Without Digitaliza there is no document line, and RequireFoto brings it back.
    sessao.ProcessoAtual.Classe.Digitaliza = 0;
    EXPECT_TRUE(LinhasDocumentos(sessao.ProcessoAtual).empty());
    sessao.ProcessoAtual.Classe.RequireFoto = 1;
    EXPECT_EQ(LinhasDocumentos(sessao.ProcessoAtual).size(), 1u);
}

} // namespace
