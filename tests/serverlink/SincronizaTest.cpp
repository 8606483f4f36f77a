// Definition synchronisation against the loopback capture server, on a temporary station's database.
#include "capture/UClasses.h"
#include "capture/USessaoCaptura.h"
#include "foundation/UDbEngine.h"
#include "platform/UEmSegundoPlano.h"
#include "server/CaptureTestServer.h"
#include "serverlink/USincronize.h"
#include "serverlink/Upload_ZR.h"
#include "support/CoreTestApp.h"
#include "support/TabelasTeste.h"
#include "support/TestStation.h"
#include "tests/SessaoCapturaTeste.h"

#include <gtest/gtest.h>

#include <QThread>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// The tables a run replaces. Ativas and NaoAtivas read exactly these, so a table left out here is
// never compared or checked for staged rows.
const std::vector<std::string> Tabelas = {"ProcDef",      "IndexDef",       "DocDef",           "ProcDocDef",
                                          "ProcIndexDef", "ProcCheckItens", "Listas",           "users",
                                          "Sources",      "TypeDef",        "SourcesProcsTypes"};

// The active counts the demo data set gives.
std::map<std::string, size_t> ContagensDemo() {
    // The keys must be the names in Tabelas. Contagens builds its map from Tabelas, so a missing
    // or misspelt key makes the map comparison fail even when every count is right.
    return {{"ProcDef", 3},       {"IndexDef", 11},      {"DocDef", 5},           {"ProcDocDef", 5},
            {"ProcIndexDef", 11}, {"ProcCheckItens", 3}, {"Listas", 7},           {"users", 2},
            {"Sources", 2},       {"TypeDef", 2},        {"SourcesProcsTypes", 5}};
}

// Whether esperadas appear in linhas in their order, other lines between them.
bool EmOrdem(const std::vector<std::string>& linhas, const std::vector<std::string>& esperadas) {
    // A greedy subsequence match: each expected text is consumed by the first later line equal to
    // it. For linhas {A, X, B}, esperadas {A, B} gives true and {B, A} gives false. An empty
    // esperadas gives true, and {A, A} needs A twice in linhas.
    auto e = esperadas.begin();
    for (const std::string& l : linhas) {
        if (e != esperadas.end() && l == *e)
            ++e;
    }
    // True only when every expected text was matched.
    return e == esperadas.end();
}

// The step texts a run of the server's data shows and traces, in their order, from the classes to the end.
std::vector<std::string> PassosDaSincronizacao(const CaptureData& dados) {
    // The thirteen step texts of a run, in order. One "Inserindo Indices" text per server index
    // follows, then "Ativando Processos" again. With the demo data's eleven indexes that makes 25
    // texts. With no indexes, the two "Ativando Processos" would be adjacent, and a recorder that
    // drops consecutive repeats would report them once.
    std::vector<std::string> passos = {"Carregando Tipo Processos",
                                       "Carregando Processos #1",
                                       "Carregando Processos #2",
                                       "Carregados",
                                       "Carregando Indices",
                                       "Carregando Documentos",
                                       "Carregando Def. Processos",
                                       "Carregando Listas",
                                       "Carregando Usuarios",
                                       "Carregando Origens",
                                       "Carregando Definição de Tipos",
                                       "Carregando Classes X Origens X Tipos",
                                       "Ativando Processos"};
    // One text per index, in the order the server's data holds them, not sorted.
    for (const ZRWSIndex26& i : dados.Indexes)
        passos.push_back("Inserindo Indices " + i.IndexName);
    passos.push_back("Ativando Processos");
    return passos;
}

// Records every progress callback a run makes, so a test can compare the limit, the positions, the
// step texts and the message pumps with what it expects. db is the connection the run writes
// through. Its transaction state is sampled on each pump.
struct ProgressoGravado : ProgressoSincronizacao {
    // Only a reference is kept, so the Database must outlive the recorder.
    explicit ProgressoGravado(Database& banco) : db(banco) {}
    Database& db;
    // Stays -1 when DefineMaximo is never called; the tests expect 10.
    int maximo = -1;
    // Every position is kept, repeats included, so a position reported twice would show.
    std::vector<int> posicoes;
    std::vector<std::string> status;
    int bombeadas = 0;
    bool bombeouEmTransacao = false;
    std::function<void()> aoBombear;

    void DefineMaximo(int m) override { maximo = m; }
    void DefinePosicao(int p) override { posicoes.push_back(p); }
    // Consecutive equal texts are kept once, so "A", "A", "B" is recorded as "A", "B". A text
    // repeated after another one is kept again.
    void DefineStatus(const std::string& texto) override {
        if (status.empty() || status.back() != texto)
            status.push_back(texto);
    }
    // Counts each turn the run gives to the message loop. The transaction check comes before
    // aoBombear, so it sees the run's state and not what the hook then does.
    void ProcessaMensagens() override {
        ++bombeadas;
        if (db.InTransaction())
            bombeouEmTransacao = true;
        // The hook lets a test act like a window handling events, for example by writing rows
        // during the run.
        if (aoBombear)
            aoBombear();
    }
};

// Each test gets a fresh station and its own loopback server. SetUp points the station at the
// server, with no proxy. It also keeps the station file's contents from before any time-out
// section, so DefineTempos can rewrite that section instead of stacking copies of it.
class SincronizaTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure here ends the test before any run can reach a real address.
        ASSERT_TRUE(server.Start());
        estacao.Estacao().Config.URL = server.Url();
        estacao.Estacao().Config.ProxyNeed = 0;
        // Read before the first DefineTempos, so iniBase holds no [WebService] section.
        iniBase = ReadFileBytes(estacao.Ini());
        // Defaults are a 5 s connect time-out and a 20 s total time-out. Tests that script delays
        // lower the total to 1 s.
        DefineTempos(5, 20);
    }
    void TearDown() override { server.Stop(); }
    // The station file's time-outs, and the configuration as if loaded from it again.
    void DefineTempos(int conexao, int total) {
        // The file is rebuilt from iniBase each time, so only the last call's values are in it.
        // The in-memory configuration is set to the same values, so the file and the loaded
        // settings agree.
        WriteFileBytes(estacao.Ini(), iniBase + "[WebService]\r\nConnectTimeout=" + std::to_string(conexao) +
                                          "\r\nTimeOut=" + std::to_string(total) + "\r\n");
        estacao.Estacao().Config.ConnectTimeout = conexao;
        estacao.Estacao().Config.TimeOut = total;
    }
    rResultado Sincroniza(ProgressoSincronizacao* progresso = nullptr) {
        // Fixed credentials. The first test checks that users.UserPwd ends up as Md5UpperHex of
        // the password passed here.
        return SincronizaDefinicoes(estacao.Estacao(), estacao.Db(), "operador", "senha123", progresso);
    }
    // A fatal failure in this helper only returns from it, as with any gtest ASSERT in a void
    // helper. The calling test goes on, so later expectations run against whatever set is active.
    void SincronizaOuFalha() {
        const rResultado sincronia = Sincroniza();
        ASSERT_TRUE(sincronia.Ok()) << sincronia.Mensagem;
    }

    // Every row of the table whose Ativo is ativo (or, for -1, is not 1), as sorted texts.
    std::vector<std::string> Linhas(const std::string& tabela, int ativo) {
        // With ativo -1 the filter is "Ativo is not 1", which also takes rows whose Ativo is NULL,
        // not just 0. The table name is pasted into the SQL, so only the fixed names are passed.
        Query q(estacao.Db());
        q.Add("select * from " + tabela + (ativo < 0 ? " where Ativo is not 1" : " where Ativo = :Ativo"));
        if (ativo >= 0)
            q.Bind("Ativo", ativo);
        q.Open();
        std::vector<std::string> linhas;
        while (q.Next()) {
            std::string linha;
            for (const auto& campo : q.FieldNames())
                linha += (q.IsNull(campo) ? std::string("<null>") : q.Text(campo)) + "|";
            linhas.push_back(linha);
        }
        // Sorting makes the comparison independent of the query's row order. It is lexicographic,
        // so "10|..." sorts before "2|...".
        std::sort(linhas.begin(), linhas.end());
        return linhas;
    }

    // A snapshot of every active row per table. Two snapshots are equal only if no active row was
    // added, removed or changed.
    std::map<std::string, std::vector<std::string>> Ativas() {
        std::map<std::string, std::vector<std::string>> todas;
        for (const auto& t : Tabelas)
            todas[t] = Linhas(t, 1);
        return todas;
    }

    // Rows of any table that are not active: staged rows a run left behind.
    size_t NaoAtivas() {
        // Any row not active after a run is a staged row left behind; the tests expect 0 after
        // every run, failed or not.
        size_t n = 0;
        for (const auto& t : Tabelas)
            n += Linhas(t, -1).size();
        return n;
    }

    std::map<std::string, size_t> Contagens() {
        // Counts taken from Ativas, so the keys are the names in Tabelas.
        std::map<std::string, size_t> n;
        for (const auto& [tabela, linhas] : Ativas())
            n[tabela] = linhas.size();
        return n;
    }

    // First column of the first row. "<sem linha>" tells "no row" apart from a NULL value, which
    // gives "<null>".
    std::string Valor(const std::string& sql) {
        Query q(estacao.Db());
        q.Add(sql);
        q.Open();
        if (!q.Next())
            return "<sem linha>";
        const std::string campo = q.FieldNames().front();
        return q.IsNull(campo) ? "<null>" : q.Text(campo);
    }

    void Executa(const std::string& sql) { ExecutaSql(estacao.Db(), sql); }

    // TearDown stops the server before the members are destroyed, so no reply is still being
    // served when the station's files go.
    TestStation estacao;
    CaptureTestServer server;
    std::string iniBase;
};

// The demo set becomes the active set with no staged rows. The run's progress matches the step
// texts, and no pump happens inside a transaction. The capture loaders read the new rows, and a
// second run replaces the set rather than adding to it.
TEST_F(SincronizaTest, DemoDataBecomesTheActiveSetAndTheLookupsReadIt) {
    TSessaoCaptura sessao;
    ProgressoGravado progresso(estacao.Db());
    const rResultado sincronia = Sincroniza(&progresso);
    const std::string& mensagem = sincronia.Mensagem;
    ASSERT_TRUE(sincronia.Ok()) << mensagem;
    // A successful run leaves an empty message, not just an Ok result.
    EXPECT_EQ(mensagem, "");
    EXPECT_EQ(Contagens(), ContagensDemo());
    EXPECT_EQ(NaoAtivas(), 0u);

    // Sorted row texts of ProcDef, one field per "|" in column order. Empty fields are empty
    // strings; a NULL would show as "<null>".
    EXPECT_EQ(Linhas("ProcDef", 1),
              (std::vector<std::string>{"1|Cadastro de Cliente||CAD|1|DC|1|0|1|0|||",
                                        "2|Contrato Empresarial||CONTR|1|DC|1|1|1|1|NUMCONTR|TIPO|",
                                        "3|Documentos Diversos||DIV|1|ANEXO|0|0|0|0|||"}));
    // The stored password is the uppercase MD5 hex of the one given to the run, not the text
    // itself.
    EXPECT_EQ(Valor("select UserPwd from users where UserId = 1"), Md5UpperHex("senha123"));
    EXPECT_EQ(
        Valor("select IndexName || '/' || IndexSize || '/' || CODE || '/' || Type from IndexDef where IndexID = 4"),
        "Estado Civil/20/ESTCIVIL/TX");
    EXPECT_EQ(Valor("select IsRequire || '/' || IndexOrder || '/' || IsSticky || '/' || FormatType || '/' || ListBoxId "
                    "from ProcIndexDef where ProcId = 1 and IndexId = 1"),
              "1/1/0/CPFCNPJ|DUPLDIG/0");
    EXPECT_EQ(Valor("select IsSticky || '/' || ListBoxId from ProcIndexDef where ProcId = 1 and IndexId = 4"), "1/1");
    EXPECT_EQ(Valor("select IsRequire || '/' || IsOverriable || '/' || DocOrder from ProcDocDef where ProcId = 1 and "
                    "DocId = 2"),
              "0/1/2");
    EXPECT_EQ(Valor("select CheckItemName || '/' || Code || '/' || CheckItemOrder || '/' || isrequired || '/' || "
                    "IsOverridable from ProcCheckItens where ProcId = 1 and CheckItemID = 2"),
              "Documento original apresentado/ORIG/2/0/1");
    EXPECT_EQ(Valor("select group_concat(ListValue, ';') from (select ListValue from Listas where ListId = 1 order by "
                    "ListOrder)"),
              "Solteiro(a);Casado(a);Divorciado(a);Viúvo(a)");

    // Eleven positions, 0 through 10, each once and in order, against a limit of 10.
    EXPECT_EQ(progresso.maximo, 10);
    EXPECT_EQ(progresso.posicoes, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(progresso.status, PassosDaSincronizacao(server.DataCopy()));
    // At least one pump per position step. bombeouEmTransacao staying false shows every pump came
    // outside the run's transactions.
    EXPECT_GE(progresso.bombeadas, 10);
    EXPECT_FALSE(progresso.bombeouEmTransacao);

    // What the capture windows read.
    CarregaSources(sessao, estacao.Db());
    ASSERT_EQ(sessao.ListaSources.size(), 2u);
    EXPECT_EQ(sessao.ListaSources[0].SourceName, "Agência Centro");
    CarregaClasses(sessao, estacao.Db(), 1);
    ASSERT_EQ(sessao.ListaClasses.size(), 2u);
    // Class index 1 of this list carries the contract class's TIPO code, matching ProcDef row 2
    // above.
    EXPECT_EQ(sessao.ListaClasses[1].TypeIndexCode, "TIPO");
    EXPECT_EQ(CarregaDocTypes(sessao, estacao.Db(), 1),
              (std::vector<std::string>{"Carteira de Identidade", "Cartão do CPF", "Comprovante de Residência"}));

    // A second run replaces the set: nothing doubles.
    const rResultado segunda = Sincroniza();
    ASSERT_TRUE(segunda.Ok()) << segunda.Mensagem;
    EXPECT_EQ(Contagens(), ContagensDemo());
    EXPECT_EQ(NaoAtivas(), 0u);
}

// A run on a worker thread, as the windows start it: its reports reach the user-interface thread queued, every one
// and in the order the run made them, and the run's own connection writes the new set.
TEST_F(SincronizaTest, ProgressFromAWorkerThreadArrivesInOrder) {
    // The application object is set up before any signal is connected.
    CoreTestApp();
    TProgressoPorSinal progresso;
    std::vector<std::string> recebidos;
    std::vector<int> posicoes;
    int maximo = -1;
    bool foraDaThread = false;
    // A latch: it turns true once any slot runs on a thread other than the one progresso belongs
    // to, and never goes back to false.
    const auto nestaThread = [&] { foraDaThread = foraDaThread || QThread::currentThread() != progresso.thread(); };
    // With progresso as the context object, a signal sent from another thread is queued to
    // progresso's thread. This is what the test relies on for order and thread.
    QObject::connect(&progresso, &TProgressoPorSinal::Status, &progresso, [&](const QString& texto) {
        nestaThread();
        // Drops consecutive repeats the same way as ProgressoGravado, so the result compares with
        // PassosDaSincronizacao.
        if (recebidos.empty() || recebidos.back() != texto.toStdString())
            recebidos.push_back(texto.toStdString());
    });
    QObject::connect(&progresso, &TProgressoPorSinal::Posicao, &progresso, [&](int p) {
        nestaThread();
        posicoes.push_back(p);
    });
    QObject::connect(&progresso, &TProgressoPorSinal::Maximo, &progresso, [&](int m) {
        nestaThread();
        maximo = m;
    });
    // The parameters are copied here. The lambda opens its own Database from them rather than
    // sharing the fixture's connection across threads.
    std::vector<std::string> banco = estacao.Db().Params();
    const rResultado sincronia = ExecutaSemBloquear([&] {
        // Built inside the lambda, so the run's connection is opened and closed on the thread that
        // runs it.
        Database propria;
        propria.SetParams(banco);
        return SincronizaDefinicoes(estacao.Estacao(), propria, "operador", "senha123", &progresso);
    });
    ASSERT_TRUE(sincronia.Ok()) << sincronia.Mensagem;
    EXPECT_FALSE(foraDaThread);
    EXPECT_EQ(maximo, 10);
    EXPECT_EQ(posicoes, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(recebidos, PassosDaSincronizacao(server.DataCopy()));
    // Read through the fixture's connection, so this also shows the other connection's writes were
    // committed.
    for (const auto& [tabela, ativas] : ContagensDemo()) {
        SCOPED_TRACE(tabela);
        EXPECT_EQ(Linhas(tabela, 1).size(), ativas);
        EXPECT_TRUE(Linhas(tabela, -1).empty());
    }
}

// Each failure leaves the active set as it was and no staged row; the next run then brings the server's
// changed set, each row once.
TEST_F(SincronizaTest, AFailedRunKeepsTheActiveSetAndLeavesNothingStaged) {
    // A well-formed reply with an ErrorMessage and zero users. The run takes the ErrorMessage text
    // as its failure message, as the eighth case expects.
    const std::string refusedUsers =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
        "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><GetUsersDefinitionResponse "
        "xmlns=\"urn:ZRWSCapture\"><GetUsersDefinitionResult><ErrorMessage>Estação não "
        "cadastrada</ErrorMessage><numUsers>0</numUsers><SourceUsers /></GetUsersDefinitionResult>"
        "</GetUsersDefinitionResponse></soap:Body></soap:Envelope>";
    // nivelClasses is the newest class operation the server answers, 28 by default. At level 26
    // GetClass26Definition is the class list's own operation, so its fault stops the class step.
    // At 28 the same operation serves only the class details, which is why the fifth case expects
    // a different message.
    struct Case {
        const char* nome;
        const char* operacao;
        std::function<ScriptedReply()> resposta;
        // Prefix cases are those whose message goes on with detail that varies, such as a time-out
        // or a parse error.
        std::string mensagem; // exact, or the beginning when prefixo
        bool prefixo;
        int nivelClasses = 28;
    };
    // Steps join their heading and the error with "\r".
    const std::string falhaClasses = "Falha ao Carregar Definições de processos\rErro:";
    const std::vector<Case> cases = {
        {"classes: as três operações com fault", "GetClass26Definition",
         [] { return ScriptedReply::SoapFault("Classes indisponíveis"); }, falhaClasses + "Classes indisponíveis",
         false, 26},
        {"índices: fault", "GetIndexDefinition", [] { return ScriptedReply::SoapFault("Índices em manutenção"); },
         "Índices em manutenção", false},
        {"índices: resposta truncada", "GetIndexDefinition", [] { return ScriptedReply::MalformedBody(); },
         "Web Service retornou um erro\rResposta do servidor não é XML válido", true},
        {"documentos: HTTP 500", "GetDocTypeDefinition", [] { return ScriptedReply::HttpStatus(500, "falhou"); },
         "Erro HTTP 500", false},
        {"detalhes das classes: fault", "GetClass26Definition",
         [] { return ScriptedReply::SoapFault("Banco do servidor fora do ar"); },
         "Falha ao Receber Processos\rErro: Banco do servidor fora do ar", false},
        {"listas: tempo esgotado", "GetListBoxDefinition", [] { return ScriptedReply::Delayed(10s); },
         "Erro: Tempo esgotado na comunicação com o servidor", true},
        {"usuários: fault", "GetUsersDefinition", [] { return ScriptedReply::SoapFault("Sem permissão"); },
         "Erro: Sem permissão", false},
        {"usuários: ErrorMessage", "GetUsersDefinition", [&] { return ScriptedReply::RawBody(refusedUsers); },
         "Estação não cadastrada", false},
        {"origens: resposta truncada", "GetSourceDefinition", [] { return ScriptedReply::MalformedBody(); },
         "Erro: Resposta do servidor não é XML válido", true},
        {"tipos: HTTP 500", "GetTypeDefinition", [] { return ScriptedReply::HttpStatus(500, "falhou"); },
         "Erro: Erro HTTP 500", false},
        {"origens x classes x tipos: fault", "GetSourceClassTypeDefinition",
         [] { return ScriptedReply::SoapFault("Tabela ausente"); }, "Erro: Tabela ausente", false},
    };
    // A 1 s total time-out, so the Delayed(10s) case fails well before the reply would come.
    DefineTempos(5, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nome);
        // Each case starts from the demo data and a successful run, so antes is always the demo
        // active set.
        server.ClearScripts();
        server.EditData([](CaptureData& d) { d = DemoCaptureData(); });
        SincronizaOuFalha();
        const auto antes = Ativas();

        // The server's set changes; a run that activated part of it would show.
        server.EditData([&](CaptureData& d) {
            d.ClassDefinitionLevel = c.nivelClasses;
            d.Classes[0].ClassName = "Cadastro Novo";
            d.Users.push_back({3, "auditor", "Aud#1"});
            d.Lists[0].ListBoxItems.push_back({5, "União Estável"});
        });
        server.ClearRequests();
        // Only the operation under test gets the scripted reply; every other call is answered from
        // the edited data.
        server.Script(c.operacao, c.resposta(), 1);
        const rResultado sincronia = Sincroniza();
        const std::string& mensagem = sincronia.Mensagem;
        EXPECT_FALSE(sincronia.Ok());
        if (c.prefixo) {
            // rfind at position 0 is a starts-with check.
            EXPECT_EQ(mensagem.rfind(c.mensagem, 0), 0u) << mensagem;
        } else {
            EXPECT_EQ(mensagem, c.mensagem);
        }
        EXPECT_EQ(Ativas(), antes);
        EXPECT_EQ(NaoAtivas(), 0u);

        server.ClearScripts();
        // With the scripts cleared, the changed set must arrive in full and each row only once.
        // That means one "Cadastro Novo", 3 users (the demo's 2 plus auditor) and 5 items in list
        // 1 (4 plus the new one). ProcIndexDef stays at 11, not doubled.
        const rResultado outra = Sincroniza();
        ASSERT_TRUE(outra.Ok()) << outra.Mensagem;
        EXPECT_EQ(NaoAtivas(), 0u);
        EXPECT_EQ(Valor("select count(*) from ProcDef where ProcName = 'Cadastro Novo' and Ativo = 1"), "1");
        EXPECT_EQ(Valor("select count(*) from users where Ativo = 1"), "3");
        EXPECT_EQ(Valor("select count(*) from Listas where ListId = 1 and Ativo = 1"), "5");
        EXPECT_EQ(Valor("select count(*) from ProcIndexDef where Ativo = 1"), "11");
    }
}

// A server that does not know the newer class operations: the run uses the newest it knows.
TEST_F(SincronizaTest, OlderServerFallsBackToTheClassOperationItKnows) {
    // contrato reads ConfirmaProtocolo, CPIndexCode and TypeIndexCode of class 2. Level 28 fills
    // all three, 27 leaves TypeIndexCode NULL, and 26 gives 0 and an empty code. Only level 28
    // brings SourcesProcsTypes rows.
    struct Case {
        int nivel;
        std::vector<std::string> pedidos; // class operations asked, in order
        std::string contrato;             // ConfirmaProtocolo/CPIndexCode/TypeIndexCode of class 2
        size_t origensClassesTipos;
    };
    const std::vector<Case> cases = {
        {28, {"GetClass28Definition"}, "1/NUMCONTR/TIPO", 5},
        {27, {"GetClass28Definition", "GetClass27Definition"}, "1/NUMCONTR/<null>", 0},
        {26, {"GetClass28Definition", "GetClass27Definition", "GetClass26Definition"}, "0//<null>", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nivel);
        // Each case starts from a full level-28 set, so the SourcesProcsTypes rows exist before a
        // lower level runs.
        server.EditData([&](CaptureData& d) { d.ClassDefinitionLevel = 28; });
        SincronizaOuFalha();
        // Rows a crashed run left staged must not be activated with this run's.
        Executa("insert into SourcesProcsTypes (SourceId, ProcId, TypeId, Ativo) values (9, 9, 9, 0)");
        Executa("insert into ProcDef (ProcID, ProcName, Ativo) values (99, 'Sobra', 0)");
        server.EditData([&](CaptureData& d) { d.ClassDefinitionLevel = c.nivel; });
        server.ClearRequests();
        const rResultado sincronia = Sincroniza();
        const std::string& mensagem = sincronia.Mensagem;
        ASSERT_TRUE(sincronia.Ok()) << mensagem;
        EXPECT_EQ(mensagem, "");
        std::vector<std::string> pedidos;
        // The "GetClass2" prefix takes GetClass26, 27 and 28 requests, in the order the server got
        // them.
        for (const auto& r : server.Requests()) {
            if (r.Operation.rfind("GetClass2", 0) == 0)
                pedidos.push_back(r.Operation);
        }
        // The last one is the class details' GetClass26Definition of step 4.
        ASSERT_FALSE(pedidos.empty());
        EXPECT_EQ(pedidos.back(), "GetClass26Definition");
        // Removing the details call leaves the class list's attempts: newest first, then one level
        // down after each refusal.
        pedidos.pop_back();
        EXPECT_EQ(pedidos, c.pedidos);
        EXPECT_EQ(Valor("select ConfirmaProtocolo || '/' || CPIndexCode || '/' || ifnull(TypeIndexCode, '<null>') "
                        "from ProcDef where ProcID = 2 and Ativo = 1"),
                  c.contrato);
        EXPECT_EQ(Linhas("SourcesProcsTypes", 1).size(), c.origensClassesTipos);
        EXPECT_EQ(Valor("select count(*) from ProcDef where Ativo = 1"), "3");
        EXPECT_EQ(NaoAtivas(), 0u);
        // The source-class-type operation is only asked for at level 28. At lower levels that
        // table ends up empty.
        EXPECT_EQ(server.Requests("GetSourceClassTypeDefinition").size(), c.nivel == 28 ? 1u : 0u);
    }
}

// Whatever way the newest class operation fails, the run falls back to the next one and succeeds with its classes;
// the failure goes to the trace with the class loaders' step texts. All three failing give the oldest one's message.
TEST_F(SincronizaTest, NewestClassOperationFailingAnyWayFallsBack) {
    // A well-formed GetClass28 reply carrying an ErrorMessage and no classes. The run treats it
    // like a transport failure and falls back.
    const std::string recusadas =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
        "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><GetClass28DefinitionResponse "
        "xmlns=\"urn:ZRWSCapture\"><GetClass28DefinitionResult><ErrorMessage>Classes em manutenção</ErrorMessage>"
        "<numClasses>0</numClasses><Classes /></GetClass28DefinitionResult></GetClass28DefinitionResponse>"
        "</soap:Body></soap:Envelope>";
    const std::string falhaClasses = "Falha ao Carregar Definições de processos\rErro:";
    struct Case {
        const char* nome;
        std::function<ScriptedReply()> resposta;
        // The text the trace is expected to hold for the failed GetClass28 call.
        std::string falha; // the trace line of the newest operation's failure
    };
    // Each way fails only GetClass28Definition, once. GetClass27Definition then answers, so every
    // case ends with the level-27 results: class 2 without TypeIndexCode and no SourcesProcsTypes
    // rows.
    const std::vector<Case> cases = {
        {"HTTP 500 sem fault", [] { return ScriptedReply::HttpStatus(500, "<html>Erro interno</html>"); },
         falhaClasses + "Erro HTTP 500"},
        {"resposta truncada", [] { return ScriptedReply::MalformedBody(); },
         "Web Service retornou um erro\rResposta do servidor não é XML válido"},
        {"conexão fechada", [] { return ScriptedReply::CloseConnection(); },
         falhaClasses + "Falha de conexão com o servidor"},
        {"tempo esgotado", [] { return ScriptedReply::Delayed(10s); },
         falhaClasses + "Tempo esgotado na comunicação com o servidor"},
        {"ErrorMessage", [&] { return ScriptedReply::RawBody(recusadas); }, "Classes em manutenção"},
    };
    // 1 s total time-out, so Delayed(10s) becomes a time-out; tracing is turned on so the failure
    // line can be read.
    DefineTempos(5, 1);
    estacao.Estacao().Config.TraceEnabled = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nome);
        server.ClearScripts();
        server.ClearRequests();
        server.Script("GetClass28Definition", c.resposta(), 1);
        // Removing the trace file leaves only this run's lines to check.
        std::filesystem::remove(estacao.TraceFile());
        ProgressoGravado progresso(estacao.Db());
        const rResultado sincronia = Sincroniza(&progresso);
        const std::string& mensagem = sincronia.Mensagem;
        ASSERT_TRUE(sincronia.Ok()) << mensagem;
        EXPECT_EQ(mensagem, "");
        // Exactly one fallback request, so the run neither skipped level 27 nor asked it again.
        EXPECT_EQ(server.Requests("GetClass27Definition").size(), 1u);
        EXPECT_EQ(Valor("select ConfirmaProtocolo || '/' || CPIndexCode || '/' || ifnull(TypeIndexCode, '<null>') "
                        "from ProcDef where ProcID = 2 and Ativo = 1"),
                  "1/NUMCONTR/<null>");
        EXPECT_EQ(Valor("select count(*) from ProcDef where Ativo = 1"), "3");
        EXPECT_EQ(Linhas("SourcesProcsTypes", 1).size(), 0u);
        EXPECT_EQ(NaoAtivas(), 0u);

        std::vector<std::string> trace = estacao.TraceMessages();
        // The failure's trace line begins with the text the run kept.
        for (std::string& linha : trace) {
            // A trace line that starts with NoTrace(c.falha) is replaced by c.falha. A failure
            // line with more text after the kept part then matches exactly in EmOrdem.
            if (linha.rfind(NoTrace(c.falha), 0) == 0)
                linha = c.falha;
        }
        // "Carregando Processos #1" is expected twice, once before the failure and once for the
        // fallback, and EmOrdem needs both. The progress texts are not required to show the
        // failure.
        EXPECT_TRUE(
            EmOrdem(trace, {"Carregando Tipo Processos", "Carregando Processos #1", c.falha, "Carregando Processos #1",
                            "Carregando Processos #2", "Carregados", "Carregando Indices", "Carregando Indices #1",
                            "Carregando Indices #2", "Ativando Processos", "Inserindo Indices CPF/CNPJ do Cliente"}))
            << estacao.TraceText();
        EXPECT_TRUE(EmOrdem(progresso.status,
                            {"Carregando Processos #1", "Carregando Processos #2", "Carregados", "Carregando Indices",
                             "Inserindo Indices CPF/CNPJ do Cliente", "Ativando Processos"}));
    }

    server.ClearScripts();
    // All three levels fail, each once. The message is the oldest operation's failure, shaped as
    // the class step's heading plus the HTTP error.
    for (const char* operacao : {"GetClass28Definition", "GetClass27Definition", "GetClass26Definition"})
        server.Script(operacao, ScriptedReply::HttpStatus(500, "falhou"), 1);
    const rResultado sincronia = Sincroniza();
    const std::string& mensagem = sincronia.Mensagem;
    EXPECT_FALSE(sincronia.Ok());
    EXPECT_EQ(mensagem, falhaClasses + "Erro HTTP 500");
}

// A database failure while the rows are written or activated: the run's one transaction is undone.
TEST_F(SincronizaTest, ADatabaseFailureLeavesTheOldSet) {
    // gatilho is the timing clause of a trigger that aborts the statement. trace is whether "Erro
    // - Ativando Processos" must appear in the trace.
    struct Case {
        const char* gatilho;
        std::string mensagem;
        bool trace; // "Erro - Ativando Processos", forced
    };
    // Insert triggers fire while the new rows are written; delete triggers fire during activation,
    // as the old set is removed. The three insert cases give each step's own message, and the two
    // delete cases give the activation message.
    const std::vector<Case> cases = {
        {"before insert on Listas", "Erro: falha simulada", false},
        {"before insert on ProcIndexDef", "Erro ao inserir Indice de Processo \rErro: falha simulada", false},
        {"before insert on ProcCheckItens", "Erro ao inserrir CheckItem de PRocesso\rErro: falha simulada", false},
        // The old set goes first, before any new row is written.
        {"before delete on ProcDef", "Houve um erro ao atualizar os Processos\rErro: falha simulada", true},
        // Half the old set already gone: the run's rollback brings it back.
        {"before delete on Listas", "Houve um erro ao atualizar os Processos\rErro: falha simulada", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gatilho);
        // Each case starts from the demo set. Then one class is removed on the server, so a run
        // that succeeds activates 2 ProcDef rows where the old set had 3.
        server.EditData([](CaptureData& d) { d = DemoCaptureData(); });
        SincronizaOuFalha();
        const auto antes = Ativas();
        server.EditData([](CaptureData& d) { d.Classes.pop_back(); });
        // raise(abort) ends the statement with 'falha simulada', which appears at the end of each
        // expected message. The trigger is always named Falha, so it must be dropped before the
        // next case creates it.
        Executa(std::string("create trigger Falha ") + c.gatilho + " begin select raise(abort, 'falha simulada'); end");
        std::filesystem::remove(estacao.TraceFile());
        // The run's larger page cache is its own: the connection keeps the size it had.
        Executa("pragma cache_size = -1234");
        const rResultado sincronia = Sincroniza();
        const std::string& mensagem = sincronia.Mensagem;
        EXPECT_FALSE(sincronia.Ok());
        EXPECT_EQ(mensagem, c.mensagem);
        EXPECT_EQ(Valor("pragma cache_size"), "-1234");
        // The failed run leaves the old three-class set active and no staged rows.
        EXPECT_EQ(Ativas(), antes);
        EXPECT_EQ(NaoAtivas(), 0u);
        const auto trace = estacao.TraceMessages();
        EXPECT_EQ(std::find(trace.begin(), trace.end(), "Erro - Ativando Processos") != trace.end(), c.trace);

        // Without the trigger the same data succeeds, leaving the server's two classes active.
        Executa("drop trigger Falha");
        const rResultado segunda = Sincroniza();
        ASSERT_TRUE(segunda.Ok()) << segunda.Mensagem;
        EXPECT_EQ(Valor("pragma cache_size"), "-1234");
        EXPECT_EQ(Valor("select count(*) from ProcDef where Ativo = 1"), "2");
        EXPECT_EQ(NaoAtivas(), 0u);
    }
}

// The replies download side by side, yet the run reports the failure of the earliest step, whichever call
// failed first, and writes nothing.
TEST_F(SincronizaTest, TheEarliestFailingStepGivesTheMessage) {
    // A demo set is active first, so a run that wrote anything would change Ativas.
    SincronizaOuFalha();
    const auto antes = Ativas();
    server.EditData([](CaptureData& d) { d.Classes[0].ClassName = "Cadastro Novo"; });
    DefineTempos(5, 1);
    // The index reply takes 3 s against a 1 s time-out, while the users fault comes back at once.
    // The message still comes from the index step, because it comes earlier in the run.
    server.Script("GetIndexDefinition", ScriptedReply::Delayed(3s), 1);
    server.Script("GetUsersDefinition", ScriptedReply::SoapFault("Sem permissão"), 1);
    const rResultado sincronia = SincronizaDefinicoes(estacao.Estacao(), estacao.Db(), "operador", "senha123", nullptr);
    EXPECT_EQ(sincronia.Codigo, ECodigoResultado::Servidor);
    EXPECT_EQ(sincronia.Mensagem.rfind("Tempo esgotado na comunicação com o servidor", 0), 0u) << sincronia.Mensagem;
    EXPECT_EQ(Ativas(), antes);
    EXPECT_EQ(NaoAtivas(), 0u);
}

TEST_F(SincronizaTest, EdgesOfTheServerData) {
    // Empty document list, one class not offered at capture, and one list with no items.
    server.EditData([](CaptureData& d) {
        d.Documents.clear();
        d.Classes[2].IsCapture = false;
        d.Lists = {
            {1, "Vazia", {}}, {2, "A", {{1, "a1"}, {2, "a2"}, {3, "a3"}}}, {3, "B", {{1, "b1"}, {2, "b2"}, {3, "b3"}}}};
    });
    SincronizaOuFalha();
    // Even with no documents on the server, one active DocDef row is left, with the values shown.
    EXPECT_EQ(Linhas("DocDef", 1), (std::vector<std::string>{"1|1|Documento|DOC|"}));
    // The class not offered at capture has no class row, but its details are there.
    EXPECT_EQ(Valor("select count(*) from ProcDef where ProcID = 3"), "0");
    EXPECT_EQ(Valor("select count(*) from ProcDocDef where ProcId = 3 and Ativo = 1"), "1");
    EXPECT_EQ(Valor("select count(*) from ProcIndexDef where ProcId = 3 and Ativo = 1"), "2");
    // Listas holds one row per item: lists 2 and 3 give 3 each, and the empty list 1 gives none.
    EXPECT_EQ(Valor("select count(*) from Listas where Ativo = 1"), "6");
    EXPECT_EQ(Valor("select count(*) from Listas where ListId = 1"), "0");
}

// A code or name holding "|" or a line break would make every later index text that uses it refuse itself: such
// rows stay out, each named in the trace (line breaks written visibly; the XML reply brings a CR LF as LF), and
// every other definition arrives.
TEST_F(SincronizaTest, DefinicoesComBarraOuQuebraDeLinhaFicamDeFora) {
    // Eight edits, each putting "|" or a line break into one definition. Two of them (the index
    // and the user) are the ones checked in the trace below. Index 0 is IndexID 1, Classes[1] is
    // ProcID 2, and the new user is refused outright.
    server.EditData([](CaptureData& d) {
        d.Indexes[0].IndexCode = "CPF|FORGED=1\r\n*|X";
        d.Users.push_back({3, "operador|x", "abc"});
        d.Documents[1].Name = "Cartão\ndo CPF";
        d.Classes[1].ClassName = "Contrato | Empresarial";
        d.Classes[0].CheckItems[0].Code = "ASSIN\r";
        d.Lists[1].ListBoxItems[0].ItemText = "Prestação|de Serviços";
        d.Sources[1].SourceCode = "MAL\nOTE";
        d.Types[0].TypeName = "Novo|Cadastro";
    });
    SincronizaOuFalha();
    // Seven tables lose one active row each. users keeps the demo's two rows, because user 3 was
    // refused, and ProcIndexDef keeps 11.
    std::map<std::string, size_t> esperadas = ContagensDemo();
    for (const char* tabela : {"IndexDef", "DocDef", "ProcDef", "ProcCheckItens", "Listas", "Sources", "TypeDef"})
        --esperadas[tabela];
    EXPECT_EQ(Contagens(), esperadas);
    EXPECT_EQ(Valor("select count(*) from users where UserName like 'operador%'"), "1");
    EXPECT_EQ(Valor("select count(*) from ProcDef where ProcID = 2"), "0");
    EXPECT_EQ(Valor("select count(*) from IndexDef where IndexID = 1"), "0");

    std::vector<std::string> recusas;
    for (const std::string& linha : estacao.TraceMessages())
        if (linha.rfind("Definição recusada na sincronização - ", 0) == 0)
            recusas.push_back(linha);
    // One refusal line per edit, eight in all.
    EXPECT_EQ(recusas.size(), 8u) << estacao.TraceText();
    // The "\r\n" in the index code is traced as a visible "\n", since the reply brings it as LF.
    EXPECT_NE(std::find(recusas.begin(), recusas.end(),
                        "Definição recusada na sincronização - Índice 1 com \"|\" ou quebra de linha no código ou "
                        "nome: \"CPF|FORGED=1\\n*|X\" \"CPF/CNPJ do Cliente\""),
              recusas.end());
    EXPECT_NE(std::find(recusas.begin(), recusas.end(),
                        "Definição recusada na sincronização - Usuário 3 com \"|\" ou quebra de linha no código ou "
                        "nome: \"operador|x\""),
              recusas.end());
}

// A hand-written reply whose count and array disagree: never more elements than either says.
TEST_F(SincronizaTest, CountAndArrayLengthDisagree) {
    // A reply holding two source elements, whatever numSources says. "&amp;" must arrive as "&".
    auto origens = [](int quantos) {
        return std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
                           "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
                           "<GetSourceDefinitionResponse xmlns=\"urn:ZRWSCapture\"><GetSourceDefinitionResult>"
                           "<ErrorMessage /><numSources>") +
               std::to_string(quantos) +
               "</numSources><Sources><ZRWSSource><SourceID>4</SourceID><SourceCode>AG04</SourceCode>"
               "<SourceName>Agência Sul</SourceName></ZRWSSource><ZRWSSource><SourceID>5</SourceID>"
               "<SourceCode>AG05</SourceCode><SourceName>Agência &amp; Posto</SourceName></ZRWSSource></Sources>"
               "</GetSourceDefinitionResult></GetSourceDefinitionResponse></soap:Body></soap:Envelope>";
    };
    struct Case {
        int quantos;
        std::vector<std::string> linhas;
    };
    // A count of 1 takes only the first element, and 7 takes both (limited by the array). A count
    // of -1 takes none and the run still succeeds, leaving no active source.
    for (const Case& c : {Case{1, {"4|Agência Sul|AG04|1|"}},
                          Case{7, {"4|Agência Sul|AG04|1|", "5|Agência & Posto|AG05|1|"}}, Case{-1, {}}}) {
        SCOPED_TRACE(c.quantos);
        // Scripted for one reply, so each case's run gets its own hand-written sources in place of
        // the server's.
        server.Script("GetSourceDefinition", ScriptedReply::RawBody(origens(c.quantos)), 1);
        SincronizaOuFalha();
        EXPECT_EQ(Linhas("Sources", 1), c.linhas);
    }
}

// The window gets its turns outside the staging transactions, so what its events write is never rolled
// back with a failed run, and it keeps getting them while the server takes its time.
TEST_F(SincronizaTest, TheWindowsTurnsComeOutsideTransactionsAndDuringSlowCalls) {
    // On each pump the hook writes a Lotes row through the fixture's connection, like a window
    // handling an event.
    ProgressoGravado progresso(estacao.Db());
    int escritas = 0;
    int durantePausa = 0;
    progresso.aoBombear = [&] {
        Query q(estacao.Db());
        q.Add("insert into Lotes (LoteId) values (:LoteId)");
        q.Bind("LoteId", ++escritas);
        q.ExecSQL();
        // Counts only pumps while the last step text is "Carregando Indices", that is, while the
        // delayed index reply is still pending. Consecutive repeats are not recorded, so the text
        // stays last until the next step.
        if (!progresso.status.empty() && progresso.status.back() == "Carregando Indices")
            ++durantePausa;
    };
    // The index reply waits 600 ms, within the 20 s default, and the users fault then makes the
    // run fail after the pause.
    server.Script("GetIndexDefinition", ScriptedReply::Delayed(600ms), 1);
    server.Script("GetUsersDefinition", ScriptedReply::SoapFault("Sem permissão"), 1);
    const rResultado sincronia = Sincroniza(&progresso);
    const std::string& mensagem = sincronia.Mensagem;
    EXPECT_FALSE(sincronia.Ok());
    EXPECT_EQ(mensagem, "Erro: Sem permissão");
    EXPECT_FALSE(progresso.bombeouEmTransacao);
    // Every row the hook wrote is still there after the failed run, so none was written inside a
    // transaction the run rolled back.
    EXPECT_EQ(Valor("select count(*) from Lotes"), std::to_string(escritas));
    // At least 10 turns during the 600 ms wait, so the window kept getting them while the call was
    // pending.
    EXPECT_GE(durantePausa, 10);
    EXPECT_EQ(NaoAtivas(), 0u);
}

} // namespace
