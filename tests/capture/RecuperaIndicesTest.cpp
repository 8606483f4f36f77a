/*
 * Tests how a capture process gets its index values back from its zip package. The package's text
 * for the class holds a header line: ">", the process number, the operator, a date and time, an
 * origin, then NAME=value fields. CarregaIndicesGravados returns the stored rows, or restores rows
 * from that header when the process has none. CarregaIndicesFormatados returns only values of
 * fields active in the class. Each test gets a fresh TestStation; Pacote writes a package into its
 * zip folder before the loaders run. One test runs a disabled child test in a separate process
 * under time and memory limits, so a header split that never ends fails instead of hanging.
 */
#include "capture/URecuperaIndices.h"

#include <algorithm>
#include <csignal>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "capture/ConclusaoTestSupport.h"
#include "capture/UZip.h"
#include "foundation/UChaves.h"
#include "foundation/UUtils.h"
#include "platform/Cp1252.h"

namespace {

using namespace conclusao_teste;
using Valores = std::vector<std::pair<std::string, std::string>>;

// Keeps the loader's order, so expectations check the order of the values as well as the values.
Valores Pares(const aIndices& indices) {
    Valores pares;
    for (const rIndice& i : indices)
        pares.emplace_back(i.IndexCode, i.IndexValue);
    return pares;
}

// count(*) always yields exactly one row, so a single Next is enough before reading Total.
int Linhas(Database& db, int processo) {
    Query q(db);
    q.Add("select count(*) as Total from CaptureProcsIndexValues where CaptureProcId = :Id");
    q.Bind("Id", processo);
    q.Open();
    q.Next();
    return q.Int("Total");
}

// Counts matching lines, not matches: a line that holds the text twice still adds one.
int Ocorrencias(const std::vector<std::string>& linhas, const std::string& trecho) {
    int n = 0;
    for (const std::string& l : linhas)
        n += l.find(trecho) != std::string::npos ? 1 : 0;
    return n;
}

struct RecuperaIndicesTest : ::testing::Test {
    // Folders and definitions must be set on the station before any loader runs in a test body.
    RecuperaIndicesTest() {
        DefinePastas(station.Estacao(), station.Base());
        Definicoes(station.Db());
    }
    // A package holding an attached text file before the class's index text.
    void Pacote(int processo, const std::string& cabecalho) {
        // The package name is the process number plus ".zip", encrypted with the password derived
        // from the station's ini file.
        TEscritorZip zip(station.Estacao().DirZip + std::to_string(processo) + ".zip",
                         SenhaPacote(station.Estacao().IniFileName));
        // This member's header-like line carries X=1, and no case expects an X value, so only the
        // class's member may be read.
        zip.AdicionaDados("leia.txt", ">|nada|disto|é|índice|X=1\r\n");
        // The index text is stored in Windows-1252, so accented header values have to be converted
        // before zipping.
        zip.AdicionaDados("5.txt", Utf8ToCp1252(cabecalho + "\r\n<|DOC|1|001005000001.jpg\r\n*|CK1=1\r\n"));
        zip.Fecha();
    }
    TestStation station;
};

TEST_F(RecuperaIndicesTest, HeaderLineBecomesTheRowsOfAProcessWithout) {
    struct Caso {
        const char* nome;
        std::string valores;
        bool restaura;
        Valores esperado;
    };
    // "#" stands for the number of the package's own process.
    const std::string fixos = ">|#|operador|2011-03-04 10:20|LOJA";
    // Cases with restaura false must leave no stored rows; the others must store exactly the
    // expected pairs.
    const std::vector<Caso> casos = {
        {"valor com branco", fixos + "|NOME=ABC DEF|CODIGO=7", true, {{"NOME", "ABC DEF"}, {"CODIGO", "7"}}},
        {"dois brancos seguidos", fixos + "|NOME=ABC  DEF", true, {{"NOME", "ABC DEF"}}},
        {"pedaço iniciado por =", fixos + "|NOME=ABC =DEF", true, {{"NOME", "ABC DEF"}}},
        {"acentos em Windows-1252", fixos + "|NOME=Conceição", true, {{"NOME", "Conceição"}}},
        {"origem vazia", ">|#|operador|2011-03-04 10:20||DATA=2011-03-04", true, {{"DATA", "2011-03-04"}}},
        {"usuário com branco", ">|#|joao silva|2011-03-04 10:20|LOJA|NOME=X", false, {}},
        {"sem valores", fixos, false, {}},
        {"cabeçalho de outro processo", ">|999|operador|2011-03-04 10:20|LOJA|NOME=Outro", false, {}},
        {"valor entre aspas com |", fixos + "|\"NOME=A|CPF=1\"", false, {}},
    };
    // Incremented before each case, so the nine cases use processes 61 to 69 in order; the refused
    // ones are 66 to 69.
    int processo = 60;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        ++processo;
        std::string cabecalho = c.valores;
        // Only the first "#" is replaced, and the "other process" case has none, so it keeps 999.
        if (const size_t marca = cabecalho.find('#'); marca != std::string::npos)
            cabecalho.replace(marca, 1, std::to_string(processo));
        Pacote(processo, cabecalho);
        aIndices lidos;
        CarregaIndicesGravados(station.Estacao(), station.Db(), Classe, processo, lidos);
        EXPECT_EQ(Pares(lidos), c.esperado);
        if (!c.restaura) {
            // A refused header must store nothing, not even part of its values.
            EXPECT_EQ(Linhas(station.Db(), processo), 0);
            continue;
        }
        Query q(station.Db());
        q.Add("select ProcId, IndexId, IndexCode from CaptureProcsIndexValues where CaptureProcId = :Id");
        q.Bind("Id", processo);
        q.Open();
        while (q.Next()) {
            // A restored row carries the class as ProcId and the definition's id for its code:
            // NOME 11, DATA 12, and CODIGO 14.
            EXPECT_EQ(q.Int("ProcId"), Classe);
            const std::string codigo = q.Text("IndexCode");
            EXPECT_EQ(q.Int("IndexId"), codigo == "NOME" ? 11 : codigo == "DATA" ? 12 : 14) << codigo;
        }
    }
    // Each refused header was tried three times, each try traced.
    EXPECT_EQ(Ocorrencias(station.TraceMessages(), "Falha Recuperando Indices - CaptureProcId: 66 Classe: 5 Erro: "),
              3);
    // Process 67 has a header with no NAME=value field at all.
    EXPECT_EQ(Ocorrencias(station.TraceMessages(), "Falha Recuperando Indices - CaptureProcId: 67 Classe: 5 Erro: "),
              3);
    // Another process's values never become this one's; a restored value gets the check of a typed one.
    EXPECT_EQ(Ocorrencias(station.TraceMessages(), "Falha Recuperando Indices - CaptureProcId: 68 Classe: 5 Erro: o "
                                                   "cabeçalho do índice é do processo 999, não deste"),
              3);
    // In process 69 the quotes make "NOME=A|CPF=1" one field, so NOME's value contains a bar and
    // gets the same refusal as a typed value.
    EXPECT_EQ(Ocorrencias(station.TraceMessages(), "Falha Recuperando Indices - CaptureProcId: 69 Classe: 5 Erro: O "
                                                   "campo NOME contém caracteres não permitidos"),
              3);

    // Only values of index fields active in the class come back formatted; CODIGO's is inactive.
    aIndices formatados;
    // Process 61 stored NOME and CODIGO; only NOME comes back, with its definition's format rule.
    CarregaIndicesFormatados(station.Estacao(), station.Db(), Classe, 61, formatados);
    ASSERT_EQ(formatados.size(), 1u);
    EXPECT_EQ(formatados[0].IndexCode, "NOME");
    EXPECT_EQ(formatados[0].IndexValue, "ABC DEF");
    EXPECT_EQ(formatados[0].FormatType, "NOMEFMT");
}

TEST_F(RecuperaIndicesTest, StoredRowsAreReadWithoutThePackage) {
    // Rows written directly: the loaders must use them without opening any package.
    Sql(station.Db(),
        "insert into CaptureProcsIndexValues (ProcId, CaptureProcId, IndexId, IndexValue, IndexCode) values "
        "(5, 70, 11, 'Maria', 'NOME'), (5, 70, 12, null, null)");
    aIndices lidos;
    CarregaIndicesGravados(station.Estacao(), station.Db(), Classe, 70, lidos);
    // A row with null code and null value comes back named SemIndexCode_1 with an empty value.
    EXPECT_EQ(Pares(lidos), (Valores{{"NOME", "Maria"}, {"SemIndexCode_1", ""}}));
    aIndices formatados;
    CarregaIndicesFormatados(station.Estacao(), station.Db(), Classe, 70, formatados);
    EXPECT_EQ(formatados.size(), 2u);
    // An empty trace shows no package lookup or retry happened.
    EXPECT_EQ(station.TraceText(), "");
}

// A field the server no longer sends keeps its id; where a code has an active and a deactivated row, the active
// one gives it.
TEST_F(RecuperaIndicesTest, IndexIdOfACodeIncludesDeactivatedDefinitions) {
    // CODIGO's existing definition becomes inactive under id 15, and an active CODIGO is added
    // under id 17.
    Sql(station.Db(), "update IndexDef set Ativo = 0, IndexID = 15 where CODE = 'CODIGO'");
    Sql(station.Db(), "insert into IndexDef (IndexID, IndexName, IndexSize, CODE, Type, Ativo) values "
                      "(16, 'Velho', 10, 'VELHO', 'TX', 0), (17, 'Codigo', 10, 'CODIGO', 'TX', 1)");
    // A code with only an inactive definition still gets its id; an unknown code gives 0.
    EXPECT_EQ(PegaIndexIdPorCodigo(station.Db(), "VELHO"), 16);
    EXPECT_EQ(PegaIndexIdPorCodigo(station.Db(), "CODIGO"), 17);
    EXPECT_EQ(PegaIndexIdPorCodigo(station.Db(), "NADA"), 0);
}

TEST_F(RecuperaIndicesTest, WithoutAPackageThreeTracedAttemptsGiveNothing) {
    // The list is filled beforehand to check that the loader empties it when nothing is found.
    aIndices lidos = {Indice(1, "VELHO", "TX", "x")};
    CarregaIndicesFormatados(station.Estacao(), station.Db(), Classe, 71, lidos);
    EXPECT_TRUE(lidos.empty());
    const auto traco = station.TraceMessages();
    // Each of the three attempts traces its start and its failure; the summary line comes last.
    EXPECT_EQ(std::count(traco.begin(), traco.end(), "Recuperando Indices - CaptureProcId: 71 Classe: 5"), 3);
    EXPECT_EQ(Ocorrencias(traco, "Falha Recuperando Indices - CaptureProcId: 71 Classe: 5 Erro: Não foi encontrado " +
                                     station.Estacao().DirZip + "71.zip"),
              3);
    ASSERT_FALSE(traco.empty());
    EXPECT_EQ(traco.back(), "Não foi possivel encontrar indices para o CaptureProcId:71 ClassId:5 Tentativas de "
                            "Recuperar:3");
}

TEST_F(RecuperaIndicesTest, RowsAreRestoredOnlyWhenTheProcessHasNone) {
    // Rows whose definition is no longer active are not found by the formatted loader, but they stay.
    Sql(station.Db(),
        "insert into CaptureProcsIndexValues (ProcId, CaptureProcId, IndexId, IndexValue, IndexCode) values "
        "(5, 72, 14, 'guardado', 'CODIGO')");
    Pacote(72, ">|72|operador|2011-03-04 10:20|LOJA|NOME=DoPacote");
    aIndices formatados;
    CarregaIndicesFormatados(station.Estacao(), station.Db(), Classe, 72, formatados);
    EXPECT_TRUE(formatados.empty());
    aIndices gravados;
    CarregaIndicesGravados(station.Estacao(), station.Db(), Classe, 72, gravados);
    // The existing row stays as it was, and NOME from the package is never added.
    EXPECT_EQ(Pares(gravados), (Valores{{"CODIGO", "guardado"}}));
    EXPECT_EQ(Ocorrencias(station.TraceMessages(), "o processo já possui índices gravados"), 3);
}

// The member is read into memory only: nothing is extracted into the images folder.
TEST_F(RecuperaIndicesTest, PackageTextIsTheClassMemberReadInMemory) {
    Pacote(73, ">|73|operador|2011-03-04 10:20|LOJA|NOME=Y");
    std::string texto;
    ASSERT_TRUE(CarregaTextoPacote(SenhaPacote(station.Estacao().IniFileName), station.Estacao().DirZip + "73.zip",
                                   "5.txt", texto));
    EXPECT_EQ(texto.substr(0, 5), ">|73|");
    // A missing member and a missing package both return false; only the missing package is
    // checked in the trace here.
    EXPECT_FALSE(CarregaTextoPacote(SenhaPacote(station.Estacao().IniFileName), station.Estacao().DirZip + "73.zip",
                                    "9.txt", texto));
    EXPECT_FALSE(FileExists(station.Estacao().DirImages + "5.txt"));
    EXPECT_FALSE(CarregaTextoPacote(SenhaPacote(station.Estacao().IniFileName), station.Estacao().DirZip + "74.zip",
                                    "5.txt", texto));
    EXPECT_NE(station.TraceText().find("Falha ao carregar PRTXT, não encontrado arquivo " + station.Estacao().DirZip +
                                       "74.zip"),
              std::string::npos);
}

// Runs the child test in a process of its own, killed when it runs past five seconds or grows by 300 MB: a
// splitter that never ends must fail the test, not exhaust the machine. The child's exit code, or -1 when it was
// killed.
int RodaComLimite(const std::string& teste, const std::vector<std::string>& ambiente) {
    // The child process starts at once; the checks below poll it every 10 ms.
    const pid_t filho = IniciaTesteFilho(teste, ambiente);
    auto residente = [filho] {
        // The second number in statm is resident pages, turned into bytes with the page size.
        std::ifstream statm("/proc/" + std::to_string(filho) + "/statm");
        long long paginas = 0, residentes = 0;
        statm >> paginas >> residentes;
        return residentes * sysconf(_SC_PAGESIZE);
    };
    // Growth is measured against the child's size just after start, not as an absolute size.
    const long long inicio = residente();
    // 500 steps of 10 ms give the five-second limit.
    for (int passo = 0; passo < 500; ++passo) {
        int status = 0;
        if (waitpid(filho, &status, WNOHANG) == filho)
            return ResultadoFilho(status);
        // 300ll << 20 is 300 MiB.
        if (residente() - inicio > (300ll << 20))
            break;
        usleep(10000);
    }
    kill(filho, SIGKILL);
    // The killed child is reaped, so no zombie is left behind.
    waitpid(filho, nullptr, 0);
    return -1;
}

// The child half: the number of header fields of the package's index text, 100 when it could not be read.
TEST(DISABLED_RecuperaIndicesFilho, ContaCamposDoCabecalho) {
    // The DISABLED_ prefix keeps gtest from running this by default; RodaComLimite runs it with
    // the ini and package paths in its environment.
    TEstacao estacao;
    estacao.IniFileName = VariavelFilho("CAPTURE_INI");
    // Exit 101 means the station config could not be loaded.
    if (!LoadConfig(estacao.IniFileName, estacao).Ok())
        TerminaFilho(101);
    std::string texto;
    if (!CarregaTextoPacote(SenhaPacote(estacao.IniFileName), VariavelFilho("CAPTURE_PACOTE"), "5.txt", texto))
        TerminaFilho(100);
    // Only the first line, up to the first CR or LF, is split; the field count becomes the exit
    // code.
    TerminaFilho(static_cast<int>(SeparaCamposCabecalho(texto.substr(0, texto.find_first_of("\r\n"))).size()));
}

// Crafted packages: a NUL in the header line ends the line; an index text above the limit is not read at all.
TEST_F(RecuperaIndicesTest, CraftedPackagesEndOrAreRefused) {
    {
        TEscritorZip zip(station.Estacao().DirZip + "60.zip", SenhaPacote(station.Estacao().IniFileName));
        // The explicit length 55 keeps the NUL and everything after it, up to the CR, in the
        // stored text.
        zip.AdicionaDados("5.txt", std::string(">|60|operador|2024-03-07 10:20|AG01|NOME=Ana\0|CODIGO=7\r\n", 55));
        zip.Fecha();
    }
    const int campos =
        RodaComLimite("DISABLED_RecuperaIndicesFilho.ContaCamposDoCabecalho",
                      {"CAPTURE_INI=" + station.Ini(), "CAPTURE_PACOTE=" + station.Estacao().DirZip + "60.zip"});
    // Seven fields: ">", "60", "operador", "2024-03-07", "10:20", "AG01", "NOME=Ana". The blank
    // splits the date, and the NUL drops CODIGO. A killed child gives -1 and stops the test here.
    ASSERT_EQ(campos, 7);
    ASSERT_TRUE(RecuperaIndices(station.Estacao(), station.Db(), Classe, 60)) << station.TraceText();
    aIndices indices;
    CarregaIndicesGravados(station.Estacao(), station.Db(), Classe, 60, indices);
    EXPECT_EQ(Pares(indices), (Valores{{"NOME", "Ana"}}));

    {
        TEscritorZip zip(station.Estacao().DirZip + "61.zip", SenhaPacote(station.Estacao().IniFileName));
        // 20u << 20 is 20 MiB of value, far above the text limit.
        zip.AdicionaDados("5.txt", ">|61|operador|2024-03-07 10:20|AG01|NOME=" + std::string(20u << 20, 'A') + "\r\n");
        zip.Fecha();
    }
    std::string texto;
    EXPECT_FALSE(CarregaTextoPacote(SenhaPacote(station.Estacao().IniFileName), station.Estacao().DirZip + "61.zip",
                                    "5.txt", texto));
    // A refused text leaves the output empty, not partly filled.
    EXPECT_TRUE(texto.empty());
    EXPECT_FALSE(RecuperaIndices(station.Estacao(), station.Db(), Classe, 61));
    EXPECT_NE(station.TraceText().find("maior que o limite de " + std::to_string(MaiorTextoRecebido) + " bytes"),
              std::string::npos);
    EXPECT_EQ(Linhas(station.Db(), 61), 0);
}

// Bars and blanks or tabs separate fields, and blanks around a field are dropped. Empty fields
// between or after bars are kept. Quotes group a field, and doubled quotes inside stand for one
// quote.
TEST(CamposCabecalho, DelimitedTextRule) {
    struct Caso {
        std::string linha;
        std::vector<std::string> campos;
    };
    const std::vector<Caso> casos = {
        {">|1|a b|c", {">", "1", "a", "b", "c"}},
        {"a||b", {"a", "", "b"}},
        {"a|", {"a", ""}},
        {"  a  |  b  ", {"a", "b"}},
        {"\"x | y\"|z", {"x | y", "z"}},
        {"\"com \"\"aspas\"\"\"|z", {"com \"aspas\"", "z"}},
        {"N=v\tw", {"N=v", "w"}},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(SeparaCamposCabecalho(c.linha), c.campos) << c.linha;
    // The name runs up to the first "="; without one it is empty.
    EXPECT_EQ(NomeCampo("NOME=A=B"), "NOME");
    EXPECT_EQ(NomeCampo("semigual"), "");
    // In a value, a later piece's "NAME=" prefix is dropped and the pieces are joined by one
    // blank.
    EXPECT_EQ(ValorCampo("NOME=A NOME=B"), "A B");
    EXPECT_EQ(ValorCampo("=x"), "x");
}

} // namespace
