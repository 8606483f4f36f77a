/*
 * Tests ConcluiProcesso, which stores an open capture process as rows in CaptureProcs and its
 * related tables plus a package in DirZip whose 5.txt holds the index text. EstadoDe reads both
 * halves back, so tests can check that the row's NOME and the package's NOME agree. The Servicos
 * hook lets a test inspect, fail or alter things at each named step, and a child copy of this
 * program killed with SIGKILL at each step shows what RecuperaProcessosInterrompidos leaves
 * afterwards. Other tests cover index normalisation, capture requirements, refused characters, a
 * full database, customer confirmation retries and deletion.
 */
#include "capture/UConclusao.h"
#include "tests/SessaoCapturaTeste.h"

#include <algorithm>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <sys/file.h>
#include <unistd.h>

#include "capture/ConclusaoTestSupport.h"
#include "capture/UPacote.h"
#include "capture/URecuperaIndices.h"
#include "foundation/UChaves.h"
#include "foundation/Udb.h"
#include "platform/Cp1252.h"
#include "server/CaptureTestServer.h"
#include "station/UInicializacao.h"
#include "station/UInicio.h"
#include "station/ULogin.h"
#include "station/UNotificadorQt.h"
#include "station/UPainelProcesso.h"

namespace {

namespace fs = std::filesystem;
using namespace conclusao_teste;

// What is stored of one process: its row, its index value NOME, and the NOME of its package.
struct rEstado {
    // Linha is whether CaptureProcs has the row; OnSave stays -1 and Nome empty when there is no
    // row or no NOME value; Imagens counts image rows; Pacote is whether the package file exists
    // and NomePacote is the NOME inside it.
    bool Linha = false;
    int OnSave = -1;
    std::string Nome;
    int Imagens = 0;
    bool Pacote = false;
    std::string NomePacote;
};

// Takes what follows "|NOME=" up to the next '|': "A|NOME=Ana|B=1" gives "Ana". With no later '|',
// find returns npos and substr runs to the end; "<sem NOME>" tells a missing field from an empty
// one.
std::string ValorNome(const std::string& texto) {
    const size_t inicio = texto.find("|NOME=");
    if (inicio == std::string::npos)
        return "<sem NOME>";
    return texto.substr(inicio + 6, texto.find('|', inicio + 6) - inicio - 6);
}

// banco: a connection of its own to the station's database, or the station's.
rEstado EstadoDe(TestStation& station, int processo, Database* banco = nullptr) {
    // A separate connection lets a step hook see what other programs see while the conclusion
    // holds its own.
    Database& db = banco ? *banco : station.Db();
    rEstado e;
    Query q(db);
    q.Add("select OnSave from CaptureProcs where CaptureProcId = :Id");
    q.Bind("Id", processo);
    q.Open();
    if (q.Next()) {
        e.Linha = true;
        e.OnSave = q.Int("OnSave");
    }
    Query v(db);
    v.Add("select IndexValue from CaptureProcsIndexValues where CaptureProcId = :Id and IndexCode = 'NOME'");
    v.Bind("Id", processo);
    v.Open();
    if (v.Next())
        e.Nome = v.Text("IndexValue");
    Query i(db);
    i.Add("select count(*) as Total from CaptureProcsImages where CaptureProcId = :Id");
    i.Bind("Id", processo);
    i.Open();
    // count(*) always yields one row, so Next is not checked.
    i.Next();
    e.Imagens = i.Int("Total");
    std::string texto;
    e.Pacote = FileExists(CaminhoPacote(station.Estacao(), processo));
    // 5.txt is read with the key SenhaPacote gives for the station's ini and turned from CP1252 to
    // UTF-8 before NOME is taken; an unreadable package leaves NomePacote empty.
    if (e.Pacote && CarregaTextoPacote(SenhaPacote(station.Estacao().IniFileName),
                                       CaminhoPacote(station.Estacao(), processo), "5.txt", texto))
        e.NomePacote = ValorNome(Cp1252ToUtf8(texto));
    return e;
}

// Any name in DirZip containing ".tmp"; the tests expect a conclusion, failed or not, to leave
// none.
std::vector<std::string> TemporariosDe(TestStation& station) {
    std::vector<std::string> nomes;
    for (const auto& entrada : fs::directory_iterator(station.Estacao().DirZip))
        if (entrada.path().filename().string().find(".tmp") != std::string::npos)
            nomes.push_back(entrada.path().filename().string());
    return nomes;
}

struct ConclusaoTest : ::testing::Test {
    // Folders and definitions for a fresh station; three options are turned off so each test turns
    // on only what it exercises.
    ConclusaoTest() {
        DefinePastas(station.Estacao(), station.Base());
        Definicoes(station.Db());
        station.Estacao().Config.LimparSources = 0;
        station.Estacao().Config.GravarControle = 0;
        station.Estacao().Config.FaroviaExecutar = 0;
    }
    rEstado Estado(int processo, Database* banco = nullptr) { return EstadoDe(station, processo, banco); }
    std::vector<std::string> Temporarios() { return TemporariosDe(station); }
    // A conclusion as the window makes it: a failure's text shown to the operator.
    rResultado Conclui() {
        // The services are passed only when a test set confirma or passo; otherwise the conclusion
        // gets nullptr. MostraFalha then puts any failure's text in notificador, as the window
        // would.
        const rResultado concluido = ConcluiProcesso(station.Estacao(), sessao, sessao, station.Db(), false,
                                                     servicos.confirma || servicos.passo ? &servicos : nullptr);
        MostraFalha(station.Estacao(), concluido);
        return concluido;
    }
    // Page files named by NomePaginaTeste, each written from seed semente + page, so calls with
    // different seeds give different contents.
    std::vector<std::string> Paginas(int processo, int quantas, unsigned semente) {
        std::vector<std::string> nomes;
        for (int p = 1; p <= quantas; ++p) {
            nomes.push_back(NomePaginaTeste(processo, p));
            CriaPagina(station.Estacao().DirImages + nomes.back(), semente + static_cast<unsigned>(p));
        }
        return nomes;
    }
    // A stored process with the value nome, as a first conclusion leaves it.
    void Armazena(int processo, const std::string& nome) {
        // One page with seed 7, concluded; tests that edit later expect this stored process to
        // have one image.
        PreparaProcesso(sessao, processo, nome, Paginas(processo, 1, 7));
        ASSERT_TRUE(Conclui().Ok()) << station.TraceText();
    }
    // The customer's confirmation and the steps' hook, when a test sets them.
    struct Servicos : ServicosConclusao {
        // With no confirma set the customer is never confirmed.
        bool ConfirmaCliente(const rProcesso& processo, const std::string& url) override {
            return confirma && confirma(processo, url);
        }
        void PassoConcluido(const std::string& etapa) override {
            if (passo)
                passo(etapa);
        }
        std::function<bool(const rProcesso&, const std::string&)> confirma;
        std::function<void(const std::string&)> passo;
    };

    TestStation station;
    NotificadorDeTeste notificador{station.Estacao()};
    TSessaoCaptura sessao;
    Servicos servicos;
};

TEST_F(ConclusaoTest, StoresRowsAndPackageAndOpensTheNextProcess) {
    // Runs once with LimparSources off and once on, each on its own process (80 and 81).
    for (int limpar : {0, 1}) {
        SCOPED_TRACE(limpar);
        station.Estacao().Config.LimparSources = limpar;
        const int processo = 80 + limpar;
        const auto paginas = Paginas(processo, 2, 1);
        PreparaProcesso(sessao, processo, "Ana", paginas);
        sessao.ProcessoAtual.Indices[0].IsSticky = 1;
        ASSERT_TRUE(Conclui().Ok()) << station.TraceText();

        Query p(station.Db());
        p.Add("select * from CaptureProcs where CaptureProcId = :Id");
        p.Bind("Id", processo);
        p.Open();
        ASSERT_TRUE(p.Next());
        EXPECT_EQ(p.Int("ProcId"), Classe);
        EXPECT_EQ(p.Int("Status"), 1);
        EXPECT_EQ(p.Int("OnSave"), 0);
        EXPECT_EQ(p.Int("LoteId"), 0);
        EXPECT_EQ(p.Int("ProtocoloId"), 0);
        EXPECT_EQ(p.Int("ErrorCount"), 0);
        EXPECT_EQ(p.Text("ErrorDesc"), "Envio Dados");
        EXPECT_EQ(p.Text("UserName"), "operador");
        EXPECT_EQ(p.Text("Version"), "");

        aIndices gravados;
        CarregaIndicesGravados(station.Estacao(), station.Db(), Classe, processo, gravados);
        ASSERT_EQ(gravados.size(), 3u);
        EXPECT_EQ(gravados[1].IndexCode, "DATA");
        EXPECT_EQ(gravados[1].IndexValue, "2011-03-04");
        Query c(station.Db());
        c.Add("select CheckItemCode, Checked from CaptureProcsChecks where CaptureProcId = :Id");
        c.Bind("Id", processo);
        c.Open();
        ASSERT_TRUE(c.Next());
        EXPECT_EQ(c.Text("CheckItemCode"), "CK1");
        EXPECT_EQ(c.Text("Checked"), "1");
        Query i(station.Db());
        i.Add("select * from CaptureProcsImages where CaptureProcId = :Id order by PageNum");
        i.Bind("Id", processo);
        i.Open();
        for (int n = 1; n <= 2; ++n) {
            ASSERT_TRUE(i.Next());
            EXPECT_EQ(i.Int("PageNum"), n);
            EXPECT_EQ(i.Text("ImageFileName"), paginas[static_cast<size_t>(n) - 1]);
            EXPECT_EQ(i.Int("DocId"), 1);
            EXPECT_EQ(i.Text("DocCode"), "DOC");
            EXPECT_EQ(i.Int("IsFile"), 0);
        }

        // The package holds the pages in order and then 5.txt, and the page files leave Images/.
        EXPECT_EQ(NomesZip(CaminhoPacote(station.Estacao(), processo)),
                  (std::vector<std::string>{paginas[0], paginas[1], "5.txt"}));
        for (const std::string& pagina : paginas)
            EXPECT_FALSE(FileExists(station.Estacao().DirImages + pagina));
        EXPECT_TRUE(Temporarios().empty());

        // The sticky value of the stored process is kept for the next one.
        EXPECT_EQ(sessao.Sticks.ProcId, Classe);
        ASSERT_EQ(sessao.Sticks.Valores.size(), 1u);
        EXPECT_EQ(sessao.Sticks.Valores[0].IndexId, 11);
        EXPECT_EQ(sessao.Sticks.Valores[0].Valor, "Ana");
        EXPECT_EQ(sessao.ProcessoAtual.CaptureProcId, 0);
        // With LimparSources on, the class is cleared as well (-1); off, it stays for the next
        // process.
        EXPECT_EQ(sessao.ProcessoAtual.Classe.ProcId, limpar ? -1 : Classe);
        EXPECT_TRUE(sessao.ProcessoAtual.Documentos.empty());
        EXPECT_EQ(sessao.ProcessoAtual.NumDocumentos, 0);
        EXPECT_FALSE(sessao.EditandoProcesso);
        EXPECT_FALSE(sessao.ImagensDigitalizadas);
        EXPECT_TRUE(sessao.PerguntaUnirPDF);
        EXPECT_TRUE(notificador.mensagens.empty());
    }
}

TEST(NormalizaIndices, StoredFormsOfDatesAndNumbers) {
    struct Caso {
        const char* tipo;
        const char* digitado;
        char separador;
        const char* gravado;
    };
    // Dates in dd/mm/yyyy, ddmmyyyy, d/m/yyyy or ISO form are stored as ISO; an empty date stays
    // empty; a number loses its decimal comma only when the separator is ','; text is never
    // changed.
    const Caso casos[] = {
        {"DT", "04/03/2011", '.', "2011-03-04"},
        {"DT", "04032011", '.', "2011-03-04"},
        {"DT", "4/3/2011", '.', "2011-03-04"},
        {"DT", "2011-03-04", '.', "2011-03-04"},
        {"DT", "", '.', ""},
        {"NU", "12,50", ',', "12.50"},
        {"NU", "12,50", '.', "12,50"},
        {"TX", "a,b", ',', "a,b"},
    };
    for (const Caso& c : casos) {
        aIndices indices = {Indice(1, "X", c.tipo, c.digitado)};
        NormalizaIndices(indices, c.separador);
        EXPECT_EQ(indices[0].IndexValue, c.gravado) << c.tipo << " " << c.digitado;
    }
    // An impossible day, letters and a two-digit year each throw runtime_error.
    for (const char* invalida : {"31/02/2011", "abc", "04/03/11"}) {
        aIndices indices = {Indice(1, "X", "DT", invalida)};
        EXPECT_THROW(NormalizaIndices(indices, '.'), std::runtime_error) << invalida;
    }
}

TEST_F(ConclusaoTest, CaptureRequirementsOfTheClass) {
    struct Caso {
        int digitaliza;
        int foto;
        bool fotoTirada;
        bool documentos;
        bool aceita;
        const char* mensagem;
    };
    // A class without scanning and without photo is accepted even with no documents.
    const Caso casos[] = {
        {0, 1, false, true, false, "Foto requerida"},
        {1, 0, false, false, false, "Digitalização de Documentos Obrigatória!?!"},
        {1, 1, true, true, true, ""},
        {0, 0, false, false, true, ""},
    };
    for (const Caso& c : casos) {
        PreparaProcesso(sessao, 1, "X", c.documentos ? std::vector<std::string>{"p.jpg"} : std::vector<std::string>{});
        sessao.ProcessoAtual.Classe.Digitaliza = c.digitaliza;
        sessao.ProcessoAtual.Classe.RequireFoto = c.foto;
        sessao.ProcessoAtual.Foto.Capturada = c.fotoTirada;
        sessao.ImagensDigitalizadas = false;
        const rResultado verificada = VerificaCapturaObrigatoria(sessao);
        EXPECT_EQ(verificada.Ok(), c.aceita);
        EXPECT_EQ(verificada.Mensagem, c.mensagem);
        // A class without capture packs the index text alone, the way of scanned pages.
        EXPECT_EQ(sessao.ImagensDigitalizadas, c.digitaliza == 0 && c.foto == 0);
    }
}

TEST_F(ConclusaoTest, AClassWithoutCaptureStoresTheIndexTextAlone) {
    PreparaProcesso(sessao, 82, "SemPaginas", {});
    sessao.ProcessoAtual.Classe.Digitaliza = 0;
    ASSERT_TRUE(VerificaCapturaObrigatoria(sessao).Ok());
    ASSERT_TRUE(Conclui().Ok()) << station.TraceText();
    // With no pages, the package holds 5.txt alone and its NOME is readable.
    EXPECT_EQ(NomesZip(CaminhoPacote(station.Estacao(), 82)), std::vector<std::string>{"5.txt"});
    EXPECT_EQ(Estado(82).NomePacote, "SemPaginas");
}

TEST_F(ConclusaoTest, APackageFailureKeepsTheProcessOpenWithItsPages) {
    station.Estacao().Config.FaroviaExecutar = 1;
    int confirmacoes = 0;
    // The confirmation counts its calls and always agrees, so the count shows whether it was
    // reached.
    servicos.confirma = [&](const rProcesso&, const std::string&) { return ++confirmacoes > 0; };
    const auto paginas = Paginas(83, 2, 1);
    PreparaProcesso(sessao, 83, "Ana", paginas);
    // Something stands where the package is written.
    fs::create_directories(CaminhoPacoteTemporario(station.Estacao(), 83));
    // A non-empty directory where the temporary package goes makes writing the package fail.
    WriteFileBytes(CaminhoPacoteTemporario(station.Estacao(), 83) + "/ocupado", "x");

    EXPECT_FALSE(Conclui().Ok());
    ASSERT_EQ(notificador.mensagens.size(), 1u);
    // Every page is still open: the operator is told so, not asked to scan again.
    EXPECT_EQ(notificador.mensagens[0], PrefixoVersao(station.Estacao()) +
                                            "\rFalha ao criar arquivo de Processo\rO processo continua "
                                            "aberto com todas as páginas e valores digitados: corrija o "
                                            "problema e clique em \"Concluir\" novamente.");
    const rEstado e = Estado(83);
    EXPECT_FALSE(e.Linha);
    EXPECT_EQ(e.Imagens, 0);
    EXPECT_FALSE(e.Pacote);
    // The failure comes before any row and before the customer is asked.
    EXPECT_EQ(confirmacoes, 0);
    for (const std::string& pagina : paginas)
        EXPECT_TRUE(FileExists(station.Estacao().DirImages + pagina));
    EXPECT_EQ(sessao.ProcessoAtual.CaptureProcId, 83);
    EXPECT_EQ(sessao.ProcessoAtual.Documentos.size(), 1u);
    EXPECT_TRUE(sessao.EditandoProcesso);

    // Concluir again, once the obstacle is gone.
    fs::remove_all(CaminhoPacoteTemporario(station.Estacao(), 83));
    // Once the directory is gone the same session concludes, and the customer is asked exactly
    // once.
    ASSERT_TRUE(Conclui().Ok()) << station.TraceText();
    EXPECT_EQ(Estado(83).NomePacote, "Ana");
    EXPECT_EQ(confirmacoes, 1);
}

// Values the operator did not type get the check the typed ones get: a location code from the server, a code
// of the definitions, a filled-in value that would forge a field or a line of the index text stops the
// conclusion before anything is written.
TEST_F(ConclusaoTest, AValueThatWouldForgeTheIndexTextIsRefusedWhateverItsSource) {
    CaptureTestServer servidor;
    ASSERT_TRUE(servidor.Start());
    station.Estacao().Config.URL = servidor.Url();
    station.Estacao().Config.LocationCodeFromUser = 1;
    servidor.Script("ValidateUser", ScriptedReply::Result("OK"), 1);
    // The location name the server sends carries a '|' and a line break with extra fields.
    servidor.Script("GetLocationNameFromUser", ScriptedReply::Result("AG01|EVIL=1\r\n*|CK9=1"), 1);
    ASSERT_EQ(VerificaLogin(station.Estacao(), "operador", "senha123", false), ResultadoLogin::Aceito);
    const std::string localidade = station.Estacao().Config.LocationCode;
    // The server's value is kept in localidade, and the station's own code is set back to a plain
    // one.
    station.Estacao().Config.LocationCode = "AG01";

    struct Caso {
        const char* nome;
        std::function<void()> prepara;
        std::string motivo;
    };
    const std::vector<Caso> casos = {
        {"localidade do servidor",
         [&] {
             rIndice local = Indice(15, "LOCAL", "TX", "");
             local.FormatType = "LOCATIONCODE";
             local.Ativo = false;
             sessao.ProcessoAtual.Indices.push_back(local);
             // An inactive LOCATIONCODE index takes the server's value without the operator typing
             // it.
             PreencheLocationCode(sessao.ProcessoAtual.Indices, localidade);
         },
         "O campo LOCAL contém caracteres não permitidos (| ou quebra de linha)"},
        {"código de origem", [this] { sessao.ProcessoAtual.Indices.push_back(Indice(16, "ORIGEM", "TX", "S1\nS2")); },
         "O campo ORIGEM contém caracteres não permitidos (| ou quebra de linha)"},
        {"código do campo", [this] { sessao.ProcessoAtual.Indices[0].IndexCode = "NOME|X"; },
         "O código do campo NOME contém caracteres não permitidos (| ou quebra de linha)"},
        {"documento", [this] { sessao.ProcessoAtual.Documentos[0].DocCode = "DOC\r\n*|CK9"; },
         "O código do documento Documento contém caracteres não permitidos (| ou quebra de linha)"},
        {"item de verificação", [this] { sessao.ProcessoAtual.Checks[0].CheckItemCode = "CK1|CK9"; },
         "O item de verificação CK1|CK9 contém caracteres não permitidos (| ou quebra de linha)"},
        {"origem da estação", [this] { station.Estacao().Config.Origem = "EST|X=1"; },
         "A origem da estação ([Geral] Origem) contém caracteres não permitidos (| ou quebra de linha)"},
        {"fora do Windows-1252", [this] { sessao.ProcessoAtual.Indices.push_back(Indice(17, "TIPO", "TX", "中")); },
         "O campo TIPO contém caracteres que não podem ser gravados"},
    };
    int processo = 90;
    // Each case uses a new process number starting at 90, so one case's stored state cannot hide
    // another's.
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        notificador.mensagens.clear();
        const auto paginas = Paginas(processo, 1, 3);
        PreparaProcesso(sessao, processo, "Maria", paginas);
        c.prepara();
        EXPECT_FALSE(Conclui().Ok());
        // Cleared after every case, since only the station-origin case sets it and the station
        // outlives the case.
        station.Estacao().Config.Origem.clear();
        ASSERT_EQ(notificador.mensagens.size(), 1u);
        // Each refusal is one notice starting with "Não foi possível concluir o processo:" and
        // nothing is written: no row, no package, no temporary, and the page stays.
        EXPECT_EQ(notificador.mensagens[0], "Não foi possível concluir o processo:\r" + c.motivo);
        const rEstado e = Estado(processo);
        EXPECT_FALSE(e.Linha);
        EXPECT_FALSE(e.Pacote);
        EXPECT_TRUE(Temporarios().empty());
        EXPECT_TRUE(FileExists(station.Estacao().DirImages + paginas[0]));
        EXPECT_TRUE(sessao.EditandoProcesso);
        ++processo;
    }
    station.Estacao().Config.LocationCodeFromUser = 0;
    station.Estacao().Config.LocationCode.clear();
}

TEST_F(ConclusaoTest, AnEditReplacesRowsAndPackageOnlyOnceTheNewPackageIsWritten) {
    Armazena(84, "ANTIGO");
    Database segunda;
    // A second connection to the same database directory, so each step's state is read as another
    // program would see it.
    segunda.SetParams({"PATH=" + station.DbDir()});
    std::map<std::string, rEstado> vistos;
    servicos.passo = [&](const std::string& passo) { vistos[passo] = Estado(84, &segunda); };

    sessao.CaptureProcIdEmEdicao = 84;
    PreparaProcesso(sessao, 84, "NOVO", Paginas(84, 2, 50));
    ASSERT_TRUE(Conclui().Ok()) << station.TraceText();
    // At PacoteCriado the new package exists only as a temporary: rows and installed package are
    // still the old ones.
    EXPECT_EQ(vistos["PacoteCriado"].Nome, "ANTIGO");
    EXPECT_EQ(vistos["PacoteCriado"].NomePacote, "ANTIGO");
    EXPECT_EQ(vistos["PacoteCriado"].OnSave, 0);
    // Another program sees the new rows marked until the package is in place, and only then unmarked.
    EXPECT_EQ(vistos["RegistrosGravados"].Nome, "NOVO");
    EXPECT_EQ(vistos["RegistrosGravados"].OnSave, 1);
    EXPECT_EQ(vistos["RegistrosGravados"].NomePacote, "ANTIGO");
    EXPECT_EQ(vistos["PacoteInstalado"].NomePacote, "NOVO");
    EXPECT_EQ(vistos["PacoteInstalado"].OnSave, 1);
    // OnSave stays 1 through installing the package and discarding files, and drops to 0 only at
    // ProcessoEncerrado.
    EXPECT_EQ(vistos["ArquivosDescartados"].OnSave, 1);
    EXPECT_EQ(vistos["ProcessoEncerrado"].OnSave, 0);
    EXPECT_EQ(Estado(84).Imagens, 2);
    EXPECT_EQ(sessao.CaptureProcIdEmEdicao, 0);

    // A failure while the rows are written leaves the stored process as it was.
    servicos.passo = [](const std::string& passo) {
        if (passo == "RegistrosInseridos")
            throw DbError("disk I/O error");
    };
    sessao.CaptureProcIdEmEdicao = 84;
    PreparaProcesso(sessao, 84, "TERCEIRO", Paginas(84, 1, 90));
    EXPECT_FALSE(Conclui().Ok());
    const rEstado e = Estado(84);
    // The stored process is still the previous edit in rows and package, unmarked, with its two
    // images.
    EXPECT_EQ(e.Nome, "NOVO");
    EXPECT_EQ(e.NomePacote, "NOVO");
    EXPECT_EQ(e.OnSave, 0);
    EXPECT_EQ(e.Imagens, 2);
    EXPECT_TRUE(Temporarios().empty());
    ASSERT_EQ(notificador.mensagens.size(), 1u);
    EXPECT_NE(notificador.mensagens[0].find("Houve uma falha ao gravar os dados\rO processo continua aberto"),
              std::string::npos);
    EXPECT_NE(station.TraceText().find("Falha ao gravar dados do Processo: 84 disk I/O error"), std::string::npos);
    // The single page took its joined name and stays for the next try.
    ASSERT_EQ(sessao.ProcessoAtual.Documentos.size(), 1u);
    // The page keeps the name it was given while storing and stays on disk for the next try.
    EXPECT_EQ(sessao.ProcessoAtual.Documentos[0].Paginas[0].ImageFileName, "001005000084.jpg");
    EXPECT_TRUE(FileExists(station.Estacao().DirImages + "001005000084.jpg"));
}

TEST_F(ConclusaoTest, AStoredProcessNotOpenedForEditingIsNeverOverwritten) {
    Armazena(85, "DONO");
    const std::string pacote = ReadFileBytes(CaminhoPacote(station.Estacao(), 85));
    const auto paginas = Paginas(85, 1, 60);
    PreparaProcesso(sessao, 85, "INTRUSO", paginas);
    // No CaptureProcIdEmEdicao is set, so concluding number 85 again is refused and its package
    // stays byte for byte.
    EXPECT_FALSE(Conclui().Ok());
    EXPECT_EQ(Estado(85).Nome, "DONO");
    EXPECT_EQ(ReadFileBytes(CaminhoPacote(station.Estacao(), 85)), pacote);
    EXPECT_TRUE(FileExists(station.Estacao().DirImages + paginas[0]));
    EXPECT_TRUE(Temporarios().empty());
    EXPECT_EQ(notificador.mensagens.size(), 1u);

    // A package that appears under a new number while the rows are written is not replaced either: the
    // process goes back to not stored, with its pages.
    notificador.mensagens.clear();
    const auto outras = Paginas(87, 2, 70);
    PreparaProcesso(sessao, 87, "NOVO", outras);
    // Another package is written under 87 once the rows are written, before this conclusion
    // installs its own.
    servicos.passo = [this](const std::string& passo) {
        if (passo == "RegistrosGravados")
            WriteFileBytes(CaminhoPacote(station.Estacao(), 87), "de outro");
    };
    EXPECT_FALSE(Conclui().Ok());
    EXPECT_EQ(ReadFileBytes(CaminhoPacote(station.Estacao(), 87)), "de outro");
    // The rows are taken back: no row, no images, the other package untouched and the pages still
    // in Images/.
    EXPECT_FALSE(Estado(87).Linha);
    EXPECT_EQ(Estado(87).Imagens, 0);
    EXPECT_TRUE(Temporarios().empty());
    for (const std::string& pagina : outras)
        EXPECT_TRUE(FileExists(station.Estacao().DirImages + pagina));
    ASSERT_EQ(notificador.mensagens.size(), 1u);
    EXPECT_NE(notificador.mensagens[0].find("Falha ao criar arquivo de Processo"), std::string::npos);
}

// The window is told what failed: the operator's text as shown, and the lower layer's own words for the trace.
TEST_F(ConclusaoTest, AFailureComesBackWithItsKindAndTheLowerLayersWords) {
    struct Caso {
        const char* nome;
        int processo;
        std::function<void()> prepara;
        ECodigoResultado codigo;
        const char* mensagem;
        const char* detalhe;
    };
    const Caso casos[] = {
        {"pacote de outro", 89,
         [this] {
             // A package written by someone else during the conclusion makes a file failure whose
             // detail holds "File exists".
             servicos.passo = [this](const std::string& passo) {
                 if (passo == "RegistrosGravados")
                     WriteFileBytes(CaminhoPacote(station.Estacao(), 89), "de outro");
             };
         },
         ECodigoResultado::Arquivo, "Falha ao criar arquivo de Processo", "File exists"},
        {"tabela perdida", 88,
         [this] {
             // Clears the hook the first case installed, which would otherwise run again here.
             servicos.passo = {};
             Query q(station.Db());
             // With the table gone, writing the rows fails as a database failure whose detail
             // holds "no such table".
             q.Add("drop table CaptureProcsIndexValues");
             q.ExecSQL();
         },
         ECodigoResultado::BancoDeDados, "Houve uma falha ao gravar os dados", "no such table"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        notificador.mensagens.clear();
        PreparaProcesso(sessao, c.processo, "Ana", Paginas(c.processo, 1, 3));
        c.prepara();
        const rResultado r = Conclui();
        EXPECT_EQ(r.Codigo, c.codigo);
        ASSERT_EQ(notificador.mensagens.size(), 1u);
        // The message returned is the notice shown; the lower layer's words travel only in
        // Detalhe.
        EXPECT_EQ(r.Mensagem, notificador.mensagens[0]);
        EXPECT_NE(r.Mensagem.find(c.mensagem), std::string::npos) << r.Mensagem;
        EXPECT_NE(r.Detalhe.find(c.detalhe), std::string::npos) << r.Detalhe;
    }
}

// A database that fills up while the rows are written stops the conclusion with every page and value still open:
// the operator is told the disk is full and that "Concluir" again is enough, and once there is room it is.
TEST_F(ConclusaoTest, AFullDiskLeavesTheProcessOpenAndConcludingAgainStoresIt) {
    const auto paginas = Paginas(92, 2, 11);
    // A value long enough to need pages of its own in the database.
    PreparaProcesso(sessao, 92, std::string(20000, 'A'), paginas);
    Query tamanho(station.Db());
    tamanho.Add("PRAGMA page_count");
    tamanho.Open();
    ASSERT_TRUE(tamanho.Next());
    // Caps the database at its current size, so any growth while the rows are written fails as
    // full.
    Sql(station.Db(), "PRAGMA max_page_count = " + std::to_string(tamanho.Int64("page_count")));

    EXPECT_FALSE(Conclui().Ok());
    // Raised back before checking, so the second Conclui has room.
    Sql(station.Db(), "PRAGMA max_page_count = 1073741823");
    ASSERT_EQ(notificador.mensagens.size(), 1u);
    EXPECT_EQ(notificador.mensagens[0],
              PrefixoVersao(station.Estacao()) +
                  "\rHouve uma falha ao gravar os dados\rNão há espaço livre em disco.\rO processo "
                  "continua aberto com todas as páginas e valores digitados: libere espaço em disco e "
                  "clique em \"Concluir\" novamente.");
    EXPECT_FALSE(Estado(92).Linha);
    EXPECT_TRUE(Temporarios().empty());
    for (const std::string& pagina : paginas)
        EXPECT_TRUE(FileExists(station.Estacao().DirImages + pagina)) << pagina;

    // With room again, concluding the same open session stores both images and the whole value.
    ASSERT_TRUE(Conclui().Ok()) << station.TraceText();
    EXPECT_EQ(Estado(92).Imagens, 2);
    EXPECT_EQ(Estado(92).NomePacote, std::string(20000, 'A'));
}

TEST_F(ConclusaoTest, CustomerConfirmationTries) {
    struct Caso {
        const char* nome;
        bool servico;
        int confirmaNa;
        int tentativas;
        int falhas;
    };
    // Without a service nothing is tried; a confirmation that never agrees is tried three times
    // and fails three; one agreeing on the second call gives two tries and one failure.
    const Caso casos[] = {
        {"sem serviço", false, 0, 0, 0},
        {"inacessível", true, 0, 3, 3},
        {"na segunda", true, 2, 2, 1},
    };
    int processo = 86;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // The trace is deleted per case so its counts do not add up across cases.
        fs::remove(station.TraceFile());
        station.Estacao().Config.FaroviaExecutar = 1;
        station.Estacao().Config.FaroviaURL = "http://127.0.0.1:9/farovia";
        int chamadas = 0;
        if (c.servico)
            servicos.confirma = [&](const rProcesso& p, const std::string& url) {
                EXPECT_EQ(url, station.Estacao().Config.FaroviaURL);
                EXPECT_EQ(p.CaptureProcId, processo);
                return ++chamadas == c.confirmaNa;
            };
        else
            servicos.confirma = {};
        PreparaProcesso(sessao, processo, "X", Paginas(processo, 1, 3));
        // The conclusion succeeds in every case, and the process is left unmarked whatever the
        // confirmation did.
        ASSERT_TRUE(Conclui().Ok());
        const auto traco = station.TraceMessages();
        EXPECT_EQ(std::count(traco.begin(), traco.end(), "Falha na Confirmação"), c.falhas);
        int tentativas = 0;
        for (const std::string& l : traco)
            tentativas += l.rfind("Tentativa ", 0) == 0 && l.size() > 14 && l.substr(11) == " de 3 " ? 1 : 0;
        EXPECT_EQ(tentativas, c.tentativas);
        if (!c.servico) {
            EXPECT_NE(station.TraceText().find("Confirmação da digitalização não enviada"), std::string::npos);
        }
        EXPECT_EQ(Estado(processo).OnSave, 0);
        ++processo;
    }
}

TEST_F(ConclusaoTest, ApagaProcessoRemovesRowsAndPackage) {
    Armazena(89, "X");
    // A files row is added by hand so its removal is checked too.
    Sql(station.Db(), "insert into CaptureProcsFiles (CaptureProcId, DocCode) values (89, 'DOC')");
    ASSERT_TRUE(ApagaProcesso(station.Estacao(), station.Db(), 89));
    const rEstado e = Estado(89);
    EXPECT_FALSE(e.Linha);
    EXPECT_EQ(e.Imagens, 0);
    EXPECT_EQ(e.Nome, "");
    EXPECT_FALSE(e.Pacote);
    // None of these tables keep any row for 89.
    for (const char* tabela : {"CaptureProcsFiles", "CaptureProcsChecks", "CaptureProcsIndexValues"}) {
        Query q(station.Db());
        q.Add(std::string("select count(*) as Total from ") + tabela + " where CaptureProcId = 89");
        q.Open();
        q.Next();
        EXPECT_EQ(q.Int("Total"), 0) << tabela;
    }
}

TEST_F(ConclusaoTest, StrandedProcessesAreRecoveredAtTheNextStart) {
    // 90 is left marked with a whole package, and 91 marked with its package removed.
    Armazena(90, "COMPLETO");
    Sql(station.Db(), "update CaptureProcs set OnSave = 1 where CaptureProcId = 90");
    Armazena(91, "SEMPACOTE");
    Sql(station.Db(), "update CaptureProcs set OnSave = 1 where CaptureProcId = 91");
    fs::remove(CaminhoPacote(station.Estacao(), 91));
    // Two temporaries named after package 95 are expected to go; "outro.tmp" is expected to stay.
    WriteFileBytes(station.Estacao().DirZip + "95.zip.tmp", "meio pacote");
    WriteFileBytes(station.Estacao().DirZip + "95.zip.tmp.Ab12Cd", "do libzip");
    WriteFileBytes(station.Estacao().DirZip + "outro.tmp", "não é nosso");

    // Not while another program is concluding.
    {
        const int fd = open((station.Estacao().Config.Diretorio + "conclusao.lock").c_str(), O_RDWR | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        // A shared lock on conclusao.lock makes recovery give up and change nothing.
        ASSERT_EQ(flock(fd, LOCK_SH), 0);
        EXPECT_FALSE(RecuperaProcessosInterrompidos(station.Estacao(), station.Db()));
        close(fd);
        EXPECT_EQ(Estado(90).OnSave, 1);
    }

    ASSERT_TRUE(RecuperaProcessosInterrompidos(station.Estacao(), station.Db()));
    // A marked process whose package is whole is unmarked; one without a package stays marked and
    // is traced.
    EXPECT_EQ(Estado(90).OnSave, 0);
    EXPECT_EQ(Estado(91).OnSave, 1);
    EXPECT_NE(station.TraceText().find("Processo 91 com gravação interrompida e sem pacote completo"),
              std::string::npos);
    EXPECT_EQ(Temporarios(), std::vector<std::string>{"outro.tmp"});
}

// A conclusion run in a program of its own, killed at one step (see the test below).
TEST(DISABLED_ConclusaoFilho, Conclui) {
    TSessaoCaptura sessao;
    const char* base = std::getenv("CONCLUSAO_BASE");
    ASSERT_NE(base, nullptr);
    const std::string passo = std::getenv("CONCLUSAO_PASSO");
    const int processo = std::stoi(std::getenv("CONCLUSAO_NUMERO"));
    TEstacao estacao;
    estacao.IniFileName = std::string(base) + "executaveis/station.ini";
    ASSERT_TRUE(LoadConfig(estacao.IniFileName, estacao).Ok());
    const TraceDoPrograma trace(estacao.Config);
    ASSERT_TRUE(OpenDatabase(estacao, estacao.DB, std::string(base) + "TmpCapture", false).Ok());
    DefinePastas(estacao, base);
    // The same page names the parent created, so the child concludes the parent's files.
    PreparaProcesso(sessao, processo, std::getenv("CONCLUSAO_NOME"),
                    {NomePaginaTeste(processo, 1), NomePaginaTeste(processo, 2)});
    if (std::string(std::getenv("CONCLUSAO_EDICAO")) == "1")
        sessao.CaptureProcIdEmEdicao = processo;
    // The customer is never confirmed, and the process kills itself with SIGKILL on reaching the
    // named step.
    struct MorreNoPasso : ServicosConclusao {
        explicit MorreNoPasso(std::string p) : passo(std::move(p)) {}
        bool ConfirmaCliente(const rProcesso&, const std::string&) override { return false; }
        void PassoConcluido(const std::string& p) override {
            if (p == passo)
                raise(SIGKILL);
        }
        std::string passo;
    } servicos(passo);
    ConcluiProcesso(estacao, sessao, sessao, estacao.DB, false, &servicos);
}

TEST_F(ConclusaoTest, AConclusionKilledAtAnyStepLeavesAWholeProcess) {
    char programa[PATH_MAX] = {};
    // The path of this very program, so the child is started from the same build.
    ASSERT_GT(readlink("/proc/self/exe", programa, sizeof programa - 1), 0);
    const std::vector<std::string> passos = {"PacoteCriado",    "RegistrosInseridos",  "RegistrosGravados",
                                             "PacoteInstalado", "ArquivosDescartados", "ProcessoEncerrado"};
    int processo = 100;
    for (bool edicao : {false, true}) {
        // Every step is tried for a new process and for an edit of a stored one, each on its own
        // number from 101.
        for (size_t k = 0; k < passos.size(); ++k) {
            SCOPED_TRACE(std::string(edicao ? "edição, " : "novo, ") + passos[k]);
            ++processo;
            if (edicao)
                Armazena(processo, "ANTIGO");
            const auto paginas = Paginas(processo, 2, 200);
            const std::string nome = edicao ? "NOVO" : "PRIMEIRO";
            // Starts the child with the step to die at; its output is thrown away.
            const int rc = RunCommand("CONCLUSAO_BASE='" + station.Base() + "' CONCLUSAO_PASSO=" + passos[k] +
                                      " CONCLUSAO_NUMERO=" + std::to_string(processo) + " CONCLUSAO_NOME=" + nome +
                                      " CONCLUSAO_EDICAO=" + (edicao ? "1" : "0") + " '" + programa +
                                      "' --gtest_also_run_disabled_tests --gtest_filter=DISABLED_ConclusaoFilho.Conclui"
                                      " >/dev/null 2>&1");
            EXPECT_TRUE(rc == -1 || rc == 128 + SIGKILL) << rc;

            // Whatever the export run may take (OnSave 0) is whole, before any recovery.
            rEstado e = Estado(processo);
            // Before recovery, any row left unmarked must already match its package.
            if (e.Linha && e.OnSave == 0) {
                EXPECT_EQ(e.NomePacote, e.Nome);
            }
            ASSERT_TRUE(RecuperaProcessosInterrompidos(station.Estacao(), station.Db()));
            e = Estado(processo);
            // A kill at RegistrosGravados or later leaves the new process stored after recovery;
            // an earlier kill leaves the edit's old process or, for a new one, nothing.
            const bool concluido = k >= 2;
            if (concluido) {
                EXPECT_EQ(e.Nome, nome);
                EXPECT_EQ(e.NomePacote, nome);
                EXPECT_EQ(e.OnSave, 0);
                EXPECT_EQ(e.Imagens, 2);
            } else if (edicao) {
                EXPECT_EQ(e.Nome, "ANTIGO");
                EXPECT_EQ(e.NomePacote, "ANTIGO");
                EXPECT_EQ(e.OnSave, 0);
                EXPECT_EQ(e.Imagens, 1);
            } else {
                EXPECT_FALSE(e.Linha);
                EXPECT_EQ(e.Nome, "");
                EXPECT_EQ(e.Imagens, 0);
                EXPECT_FALSE(e.Pacote);
            }
            // Pages of a new process that was never stored stay for the capture window to offer back.
            for (const std::string& p : paginas)
                EXPECT_EQ(FileExists(station.Estacao().DirImages + p), !concluido) << p;
            EXPECT_TRUE(Temporarios().empty());
            // Removes any page left behind before the next pass.
            for (const std::string& p : paginas)
                fs::remove(station.Estacao().DirImages + p);
        }
    }
}

} // namespace
