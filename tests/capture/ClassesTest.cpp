/*
 * Tests the loading of classes, sources, types and document definitions from a temporary station
 * database, and the handing out of process numbers. TSessaoCaptura stands both as the shown
 * definitions and as the open process. A new number must exceed every CaptureProcId and every
 * number found in file names under the Images and Zip folders. Reservations recorded under the
 * station base hold across programs, and child test programs joined by pipes show that programs
 * opening at once never share a number.
 */
#include "capture/UClasses.h"
#include "tests/SessaoCapturaTeste.h"

#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

#include "capture/USessaoCaptura.h"
#include "foundation/UDbEngine.h"
#include "foundation/Udb.h"
#include "support/TabelasTeste.h"
#include "support/TestStation.h"

namespace {

namespace fs = std::filesystem;

// Class names in the order CarregaClasses left them.
std::vector<std::string> NomesClasses(const TSessaoCaptura& sessao) {
    std::vector<std::string> nomes;
    for (const rClasse& c : sessao.ListaClasses)
        nomes.push_back(c.ProcName);
    return nomes;
}

struct ClassesTest : ::testing::Test {
    // The number search reads these two folders, so each test gets them empty under its own
    // station base.
    ClassesTest() {
        station.Estacao().DirImages = station.Base() + "Images/";
        station.Estacao().DirZip = station.Base() + "Zip/";
        fs::create_directories(station.Estacao().DirImages);
        fs::create_directories(station.Estacao().DirZip);
    }
    void Executa(const std::string& sql) { ExecutaSql(station.Db(), sql); }
    int Novo() { return NovoCaptureProcId(station.Estacao(), station.Db()); }
    void Libera(int numero) { LiberaCaptureProcId(station.Estacao(), numero); }
    void Classes() {
        // Beta and Alfa are of types FD and DC, Gama of type XX, and Delta is inactive; Alfa's
        // TypeIndexCode is null.
        Executa("insert into ProcDef (ProcID, ProcName, Code, Ativo, ProcType, Digitaliza, RequireFoto, Protocolo, "
                "TypeIndexCode) values (1, 'Beta', 'B', 1, 'FD', 1, 0, 1, 'TIPO'), "
                "(2, 'Alfa', 'A', 1, 'DC', 0, 1, 0, null), (3, 'Gama', 'G', 1, 'XX', 1, 0, 0, ''), "
                "(4, 'Delta', 'D', 0, 'FD', 1, 0, 0, '')");
        // Source 1 links Beta, Gama and Delta; Alfa's link to source 1 is inactive, and source 2
        // links Alfa only.
        Executa("insert into SourcesProcsTypes (SourceId, ProcId, TypeId, Ativo) values (1, 1, 0, 1), "
                "(1, 3, 0, 1), (1, 4, 0, 1), (1, 2, 0, 0), (2, 2, 0, 1)");
    }
    TestStation station;
    TSessaoCaptura sessao;
};

TEST_F(ClassesTest, CarregaClassesFiltersBySourceAndActiveRows) {
    Classes();
    // -1 is a station without a source: the list comes by name, Delta is out as inactive and Gama,
    // of type XX, is not listed either.
    CarregaClasses(sessao, station.Db(), -1);
    EXPECT_EQ(NomesClasses(sessao), (std::vector<std::string>{"Alfa", "Beta"}));
    ASSERT_EQ(sessao.ListaClasses.size(), 2u);
    const rClasse& beta = sessao.ListaClasses[1];
    EXPECT_EQ(beta.ProcId, 1);
    EXPECT_EQ(beta.Code, "B");
    EXPECT_EQ(beta.ProcType, "FD");
    EXPECT_EQ(beta.Digitaliza, 1);
    EXPECT_EQ(beta.Protocolo, 1);
    EXPECT_EQ(beta.TypeIndexCode, "TIPO");
    EXPECT_EQ(sessao.ListaClasses[0].TypeIndexCode, "");
    EXPECT_EQ(sessao.ListaClasses[0].RequireFoto, 1);

    // A source lists its linked active classes whatever their type; inactive classes and links never.
    CarregaClasses(sessao, station.Db(), 1);
    EXPECT_EQ(NomesClasses(sessao), (std::vector<std::string>{"Beta", "Gama"}));
    CarregaClasses(sessao, station.Db(), 2);
    EXPECT_EQ(NomesClasses(sessao), (std::vector<std::string>{"Alfa"}));
}

TEST_F(ClassesTest, OneActiveWildcardRowDropsTheSourceFilter) {
    Classes();
    // One active row of source, class and type 0 lifts the filter, so source 2 sees the unfiltered
    // list.
    Executa("insert into SourcesProcsTypes (SourceId, ProcId, TypeId, Ativo) values (0, 0, 0, 1)");
    CarregaClasses(sessao, station.Db(), 2);
    EXPECT_EQ(NomesClasses(sessao), (std::vector<std::string>{"Alfa", "Beta"}));

    // A second one, still being loaded by the synchronisation, does not count.
    Executa("insert into SourcesProcsTypes (SourceId, ProcId, TypeId, Ativo) values (0, 0, 0, 0)");
    CarregaClasses(sessao, station.Db(), 2);
    EXPECT_EQ(NomesClasses(sessao), (std::vector<std::string>{"Alfa", "Beta"}));

    // With two active wildcard rows the filter holds again and source 2 sees only Alfa.
    Executa("update SourcesProcsTypes set Ativo = 1 where SourceId = 0");
    CarregaClasses(sessao, station.Db(), 2);
    EXPECT_EQ(NomesClasses(sessao), (std::vector<std::string>{"Alfa"}));
}

TEST_F(ClassesTest, NullClassColumnIsAnError) {
    Executa("insert into ProcDef (ProcID, ProcName, Ativo, ProcType, Digitaliza, RequireFoto, Protocolo) values "
            "(9, 'Sem', 1, 'FD', null, 0, 0)");
    // Digitaliza is null here, and the whole load reports BancoDeDados.
    EXPECT_EQ(CarregaClasses(sessao, station.Db(), -1).Codigo, ECodigoResultado::BancoDeDados);
}

TEST_F(ClassesTest, SourcesAndTypes) {
    Executa("insert into Sources (SourceId, SourceName, SourceCode, Ativo) values (1, 'Loja B', 'LB', 1), "
            "(2, 'Loja A', 'LA', 1), (3, 'Nova', 'NV', 0)");
    // Inactive source 3 is left out and the rest come by name, Loja A first.
    CarregaSources(sessao, station.Db());
    ASSERT_EQ(sessao.ListaSources.size(), 2u);
    EXPECT_EQ(sessao.ListaSources[0].SourceName, "Loja A");
    EXPECT_EQ(sessao.ListaSources[0].SourceCode, "LA");
    EXPECT_EQ(sessao.ListaSources[0].SourceId, 2);

    Executa("insert into TypeDef (TypeId, TypeName, TypeCode, Ativo) values (10, 'Zeta', 'Z', 1), "
            "(11, 'Eta', 'E', 1), (12, 'Teta', 'T', 0), (13, 'Iota', 'I', 1)");
    Executa("insert into SourcesProcsTypes (SourceId, ProcId, TypeId, Ativo) values (1, 5, 10, 1), "
            "(1, 5, 11, 1), (1, 5, 12, 1), (1, 5, 13, 0), (2, 5, 13, 1)");
    // For source 1 and class 5, type 12 is inactive in TypeDef and the link to 13 is inactive,
    // leaving Eta and Zeta by name; names are returned and full rows kept in ListaTypes.
    EXPECT_EQ(CarregaTypes(sessao, station.Db(), 1, 5), (std::vector<std::string>{"Eta", "Zeta"}));
    ASSERT_EQ(sessao.ListaTypes.size(), 2u);
    EXPECT_EQ(sessao.ListaTypes[0].TypeCode, "E");
    EXPECT_EQ(sessao.ListaTypes[0].TypeId, 11);
    // Source 3 has no links, and the list from the previous call is emptied as well.
    EXPECT_TRUE(CarregaTypes(sessao, station.Db(), 3, 5).empty());
    EXPECT_TRUE(sessao.ListaTypes.empty());

    // A database error is traced and leaves the lists as read.
    Executa("drop table TypeDef");
    EXPECT_NO_THROW(EXPECT_TRUE(CarregaTypes(sessao, station.Db(), 1, 5).empty()));
}

TEST_F(ClassesTest, DocumentsOfTheClassAndTheDefaultDocument) {
    Executa("insert into DocDef (Ativo, DocId, DocName, CODE) values (1, 7, 'RG', 'RG'), (1, 8, 'CPF', 'CP'), "
            "(0, 9, 'Antigo', 'AN'), (1, 10, 'Outro', 'OU')");
    Executa("insert into ProcDocDef (Ativo, ProcId, DocId, IsRequire, DocOrder) values (1, 1, 8, 0, 2), "
            "(1, 1, 7, 0, 1), (1, 1, 9, 1, 0), (1, 2, 9, 1, 0), (0, 3, 10, 1, 0)");
    // Documents come in DocOrder, RG (1) before CPF (2); DocId 9 is out because its definition is
    // inactive, though its link is active.
    EXPECT_EQ(CarregaDocTypes(sessao, station.Db(), 1), (std::vector<std::string>{"RG", "CPF"}));
    ASSERT_EQ(sessao.ListaDocTypes.size(), 2u);
    EXPECT_EQ(sessao.ListaDocTypes[1].code, "CP");

    struct Caso {
        int procId;
        const char* nome;
        const char* codigo;
        int tipo;
        int obrigatorio;
    };
    const Caso casos[] = {
        {1, "RG", "RG", 7, 0},
        {2, "Documento", "DOC", 1, 1}, // its only definition is inactive
        {3, "Documento", "DOC", 1, 1}, // its only link is inactive
        {4, "Documento", "DOC", 1, 1}, // no definition at all
    };
    // Whatever DocId and pages it brings, the document leaves with DocId 1 and no pages; class 1
    // takes RG, its first active document in DocOrder, and the others fall back to Documento, DOC,
    // type 1, required.
    for (const auto& c : casos) {
        sessao.ProcessoAtual.Classe.ProcId = c.procId;
        rDocs doc;
        doc.DocId = 5;
        doc.Paginas.push_back({1, "x.jpg", 0, true});
        PegaDocumentoClasse(sessao, station.Db(), doc);
        EXPECT_EQ(doc.DocId, 1) << c.procId;
        EXPECT_EQ(doc.DocName, c.nome) << c.procId;
        EXPECT_EQ(doc.DocCode, c.codigo) << c.procId;
        EXPECT_EQ(doc.DocType, c.tipo) << c.procId;
        EXPECT_EQ(doc.IsRequire, c.obrigatorio) << c.procId;
        EXPECT_TRUE(doc.Paginas.empty());
    }
}

TEST_F(ClassesTest, NumberIsAboveEveryNumberInUse) {
    // With no rows and no files the first number is 1, and a number given back is handed out
    // again.
    EXPECT_EQ(Novo(), 1);
    Libera(1);
    EXPECT_EQ(Novo(), 1); // given back, so handed out again
    Libera(1);

    Executa("insert into CaptureProcs (CaptureProcId, ProcId, Status) values (41, 1, 1), (7, 1, 4)");
    // 41 is the highest CaptureProcId, so the next is 42.
    EXPECT_EQ(Novo(), 42);
    Libera(42);

    struct Caso {
        const char* pasta; // "I" images, "Z" packages
        const char* arquivo;
        int esperado;
    };
    // Files stay from case to case, so each expectation is one above the highest seen so far:
    // 40.txt, below 70, changes nothing; 90.inc and Attachs.zip add no number; 95.ZIP counts
    // despite its upper case.
    const Caso casos[] = {
        {"I", "001001000050.jpg", 51},
        {"I", "001001000060.002", 61},
        {"I", "0010123000070.tif", 71}, // a DocType of four digits
        {"I", "40.txt", 71},            // the index text is named after the class
        {"Z", "80.zip", 81},
        {"Z", "90.inc", 81},
        {"Z", "Attachs.zip", 81},
        {"Z", "95.ZIP", 96},
    };
    for (const auto& c : casos) {
        WriteFileBytes((c.pasta[0] == 'I' ? station.Estacao().DirImages : station.Estacao().DirZip) + c.arquivo, "x");
        int numero = Novo();
        EXPECT_EQ(numero, c.esperado) << c.arquivo;
        Libera(numero);
    }
}

// The last 32-bit number is handed out once; then opening a process is refused with a message for the operator.
TEST_F(ClassesTest, NoNumberAfterTheLargestOfThirtyTwoBits) {
    // One below the largest int, so that largest is still handed out once.
    Executa("insert into CaptureProcs (CaptureProcId, ProcId, Status) values (2147483646, 1, 1)");
    EXPECT_EQ(Novo(), 2147483647);
    for (const char* numero : {"2147483647", "2147483648"}) {
        SCOPED_TRACE(numero);
        // With the highest CaptureProcId at the largest int or above, no number is left and Novo
        // throws.
        Executa(std::string("update CaptureProcs set CaptureProcId = ") + numero);
        try {
            Novo();
            ADD_FAILURE() << "número entregue";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Não é possível abrir um novo processo: a numeração de processos da estação "
                                   "chegou ao limite de 2147483647. Por favor contate o suporte técnico");
        }
    }
}

TEST_F(ClassesTest, ReservationsHoldUntilGivenBackOrTheirProgramEnds) {
    EXPECT_EQ(Novo(), 1);
    EXPECT_EQ(Novo(), 2);
    Libera(2);
    EXPECT_EQ(Novo(), 2);
    Libera(99); // not ours: nothing happens
    Libera(1);
    Libera(2);

    // A reservation of a program that ended no longer counts.
    const pid_t morto = IniciaTesteFilho("DISABLED_ClassesFilho.Termina");
    EsperaTesteFilho(morto);
    // Each line of the reservation file holds a number and the process that reserved it; the dead
    // process's 500 is ignored, so 1 comes back.
    WriteFileBytes(station.Base() + "captureprocid.res", "500 " + std::to_string(morto) + "\n");
    EXPECT_EQ(Novo(), 1);
    // The test's parent is running, so its reservation of 500 counts and the next is 501.
    WriteFileBytes(station.Base() + "captureprocid.res", "500 " + std::to_string(getppid()) + "\n");
    EXPECT_EQ(Novo(), 501);
}

// The descriptors of a child of ProgramsOpeningAtOnceGetDifferentNumbers.
constexpr int kLargada = 20, kResultado = 21, kEspera = 22;

// A program that has ended: its reservation no longer counts.
TEST(DISABLED_ClassesFilho, Termina) {
    TerminaFilho(0);
}

// One program opening a process: its number goes to the parent, and its reservation stays until the parent says.
TEST(DISABLED_ClassesFilho, ReservaUmNumero) {
    TEstacao estacao;
    // Distinct exit codes mark which set-up step failed.
    if (!LoadConfig(VariavelFilho("CAPTURE_INI"), estacao).Ok())
        TerminaFilho(2);
    if (!OpenDatabase(estacao, estacao.DB, estacao.Config.Diretorio + "TmpCapture", false).Ok())
        TerminaFilho(3);
    estacao.DirImages = estacao.Config.Diretorio + "Images/";
    estacao.DirZip = estacao.Config.Diretorio + "Zip/";
    char c;
    (void)!read(kLargada, &c, 1); // all start when the parent closes the pipe
    int numero = -1;
    try {
        // A refusal leaves -1, which then shows up in the parent's set.
        numero = NovoCaptureProcId(estacao, estacao.DB);
    } catch (...) {
    }
    (void)!write(kResultado, &numero, sizeof numero);
    (void)!read(kEspera, &c, 1); // keep the reservation until every child has one
    TerminaFilho(0);
}

TEST_F(ClassesTest, ProgramsOpeningAtOnceGetDifferentNumbers) {
    // The row at 10 puts every child's number above 10.
    Executa("insert into CaptureProcs (CaptureProcId, ProcId, Status) values (10, 1, 1)");
    // Every child program opens its own connection.
    station.Db().Close();
    const int filhos = 8;
    int largada[2], resultados[2], espera[2];
    ASSERT_EQ(pipe2(largada, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(resultados, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(espera, O_CLOEXEC), 0);
    std::vector<pid_t> pids;
    for (int i = 0; i < filhos; ++i)
        pids.push_back(IniciaTesteFilho("DISABLED_ClassesFilho.ReservaUmNumero", {"CAPTURE_INI=" + station.Ini()},
                                        {{largada[0], kLargada}, {resultados[1], kResultado}, {espera[0], kEspera}}));
    // The parent drops its copies of the children's ends; closing largada's write end gives every
    // child end of file at once, so all ask for a number together.
    close(largada[0]);
    close(largada[1]);
    close(resultados[1]);
    close(espera[0]);
    std::set<int> numeros;
    for (int i = 0; i < filhos; ++i) {
        int numero = 0;
        ASSERT_EQ(read(resultados[0], &numero, sizeof numero), static_cast<ssize_t>(sizeof numero));
        numeros.insert(numero);
    }
    // Closing espera's write end releases the children only after all numbers are in, so no
    // reservation ends while another child still looks for one.
    close(espera[1]);
    close(resultados[0]);
    for (pid_t pid : pids)
        EsperaTesteFilho(pid);
    // Eight distinct numbers right after 10 show no two children took the same one.
    EXPECT_EQ(numeros, (std::set<int>{11, 12, 13, 14, 15, 16, 17, 18}));
}

TEST_F(ClassesTest, IniciaProcessoStartsTheChosenClass) {
    Classes();
    CarregaClasses(sessao, station.Db(), -1);
    std::string rotulo;
    sessao.ProcessoAtual.Documentos.push_back(rDocs{});
    sessao.ProcessoAtual.Indices.push_back(rIndice{});
    sessao.ProcessoAtual.IndicesGravados.push_back(rIndice{});
    sessao.ProcessoAtual.Checks.push_back({"C", 1});
    sessao.ProcessoAtual.Foto = {true, "foto.jpg"};
    // Every part of a previous process is set, to see which parts IniciaProcesso clears.
    sessao.ProcessoAtual.NumDocumentos = 3;

    // Position 1 of the list by name is Beta; the callback receives the class name for the label.
    IniciaProcesso(station.Estacao(), sessao, sessao, station.Db(), 1,
                   [&](const std::string& texto) { rotulo = texto; });
    EXPECT_EQ(rotulo, "Beta");
    EXPECT_EQ(sessao.ProcessoAtual.Classe.ProcId, 1);
    EXPECT_EQ(sessao.ProcessoAtual.SourceId, -1); // no source at the station
    EXPECT_EQ(sessao.ProcessoAtual.SourceCode, "");
    EXPECT_EQ(sessao.ProcessoAtual.CaptureProcId, 1);
    EXPECT_TRUE(sessao.ProcessoAtual.Documentos.empty());
    EXPECT_TRUE(sessao.ProcessoAtual.Indices.empty());
    EXPECT_TRUE(sessao.ProcessoAtual.IndicesGravados.empty());
    EXPECT_TRUE(sessao.ProcessoAtual.Checks.empty());
    EXPECT_FALSE(sessao.ProcessoAtual.Foto.Capturada);
    EXPECT_EQ(sessao.ProcessoAtual.Foto.Arquivo, "");
    EXPECT_EQ(sessao.ProcessoAtual.NumDocumentos, 3);

    // A change of class gives the number back before taking one.
    IniciaProcesso(station.Estacao(), sessao, sessao, station.Db(), 0);
    EXPECT_EQ(sessao.ProcessoAtual.CaptureProcId, 1);
    EXPECT_EQ(sessao.ProcessoAtual.Classe.ProcName, "Alfa");

    // A station with a single source takes it without being told.
    sessao.ListaSources = {{4, "Única", "UN"}};
    IniciaProcesso(station.Estacao(), sessao, sessao, station.Db(), 0);
    EXPECT_EQ(sessao.ProcessoAtual.SourceId, 4);
    EXPECT_EQ(sessao.ProcessoAtual.SourceCode, "UN");

    // With several sources, SourceIdAtual and SourceCodeAtual decide.
    sessao.ListaSources = {{4, "Uma", "UN"}, {5, "Outra", "OT"}};
    sessao.SourceCodeAtual = "OT";
    sessao.SourceIdAtual = 5;
    sessao.UsaDiretorioCaptura = true;
    sessao.ProcessoAtual.Documentos.push_back(rDocs{});
    IniciaProcesso(station.Estacao(), sessao, sessao, station.Db(), 0);
    EXPECT_EQ(sessao.ProcessoAtual.SourceId, 5);
    EXPECT_EQ(sessao.ProcessoAtual.SourceCode, "OT");
    EXPECT_EQ(sessao.ProcessoAtual.Documentos.size(), 1u); // production keeps the pages of the capture folder
    sessao.UsaDiretorioCaptura = false;

    // The list has two classes, so position 5 is refused.
    EXPECT_FALSE(IniciaProcesso(station.Estacao(), sessao, sessao, station.Db(), 5).Ok());
}

TEST_F(ClassesTest, KeptValuesSurviveAChangeOfClassUnlessTheSettingClearsThem) {
    Classes();
    CarregaClasses(sessao, station.Db(), -1); // Alfa (2), Beta (1)
    struct Caso {
        int limpa;
        int posicao;
        bool mantidos;
    };
    // LimpaDadosSticky 0 keeps the values; 1 keeps them when the class started is theirs, Beta at
    // position 1, and clears them, ProcId included, for Alfa.
    const Caso casos[] = {{0, 0, true}, {1, 1, true}, {1, 0, false}};
    for (const auto& c : casos) {
        station.Estacao().Config.LimpaDadosSticky = c.limpa;
        sessao.Sticks = {1, {{3, "2011-03-04"}}};
        IniciaProcesso(station.Estacao(), sessao, sessao, station.Db(), c.posicao);
        EXPECT_EQ(sessao.Sticks.Valores.size(), c.mantidos ? 1u : 0u) << c.limpa << " " << c.posicao;
        EXPECT_EQ(sessao.Sticks.ProcId, c.mantidos ? 1 : 0);
    }
    station.Estacao().Config.LimpaDadosSticky = 0;
}

} // namespace
