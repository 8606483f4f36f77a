// The connection test, the login and version calls, and their trace file beside the program.
#include "SoapTestSupport.h"
#include "platform/Cp1252.h"
#include "serverlink/UServerCalls.h"
#include "serverlink/Upload_ZR.h"

#include <atomic>
#include <thread>
#include <utility>

namespace {

// Lines of the server-call trace that hold the marker (the file is shared with other test programs).
std::vector<std::string> LinhasDoTrace(const TEstacao& estacao, const std::string& marker) {
    // The trace is read whole and turned from CP-1252 to UTF-8, so markers with accented letters
    // match, then split on CRLF, the ending each trace line gets.
    const std::string text = Cp1252ToUtf8(ReadFileBytes(ServerCallTraceFile(estacao)));
    std::vector<std::string> found;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        // A last line with no CRLF runs to the end of the text. Example: "a\r\nb" gives "a" (end
        // 1, start 3), then "b" (end 4, the size, start 6), and the loop stops.
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        if (line.find(marker) != std::string::npos)
            found.push_back(line);
        // Skips both bytes of the CRLF; past the last line, start exceeds the size and the loop
        // ends.
        start = end + 2;
    }
    return found;
}

// Adds trace helpers to the fixture whose estacao and server every test here uses.
class ServerCallsTest : public CaptureServerTest {
  protected:
    std::vector<std::string> TraceLinesWith(const std::string& marker) const { return LinhasDoTrace(estacao, marker); }
    // A fault text no other run writes.
    static std::string UniqueText(const char* what) {
        // The steady_clock count makes the text differ from run to run, so a line holding it in
        // the shared trace comes from this run and can be counted as exactly one.
        return std::string(what) + " " + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    }
};

TEST_F(ServerCallsTest, TestaConexaoWantsTheExactEcho) {
    struct Case {
        const char* reply;
        bool ok;
    };
    // Only the exact echo "Teste" passes: other case, a trailing space and empty all fail, each as
    // a server result carrying the step name alone.
    for (const Case& c : {Case{"Teste", true}, Case{"teste", false}, Case{"Teste ", false}, Case{"", false}}) {
        SCOPED_TRACE(c.reply);
        // Clears the previous case's script so this case's reply is the one served.
        server.ClearScripts();
        server.Script("ConnectivityTest", ScriptedReply::Result(c.reply));
        const rResultado conexao = TestaConexao(estacao.Config);
        EXPECT_EQ(conexao.Ok(), c.ok);
        if (!c.ok) {
            EXPECT_EQ(conexao.Codigo, ECodigoResultado::Servidor);
            EXPECT_EQ(conexao.Mensagem, "Executando Conexão");
        }
    }
    // The last request comes from the empty-reply case; header and message are the same in every
    // case.
    const auto requests = server.Requests("ConnectivityTest");
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().Header("Content-Type"), "text/xml");
    EXPECT_NE(requests.back().Body.find("<message>Teste</message>"), std::string::npos);
}

TEST_F(ServerCallsTest, TestaConexaoFailureCarriesStepAndReason) {
    // A SOAP fault's text becomes the Detalhe and also follows the step name in Mensagem, after a
    // \r.
    server.Script("ConnectivityTest", ScriptedReply::SoapFault("Serviço em manutenção"));
    const rResultado falha = TestaConexao(estacao.Config);
    EXPECT_EQ(falha.Codigo, ECodigoResultado::Servidor);
    EXPECT_EQ(falha.Mensagem, "Executando Conexão\rFalha ao comunicar com o servidor - Erro: Serviço em manutenção");
    EXPECT_EQ(falha.Detalhe, "Serviço em manutenção");

    server.Stop();
    const std::string passo = TestaConexao(estacao.Config).Mensagem;
    // rfind at position 0 is a starts-with test; only the prefix is fixed, since the rest of a
    // connection failure's text can vary.
    EXPECT_EQ(passo.rfind("Executando Conexão\rFalha ao comunicar com o servidor - Erro: Falha de conexão", 0), 0u)
        << passo;
}

TEST_F(ServerCallsTest, ValidateUserOnServerAcceptsOnlyExactOK) {
    struct Case {
        const char* reply;
        bool ok;
    };
    // Only the exact "OK" validates; the other replies fail, but none is classed as a server
    // fault, unlike the SOAP fault in the next test.
    for (const Case& c : {Case{"OK", true}, Case{"ok", false}, Case{"OK ", false}, Case{" OK", false}, Case{"", false},
                          Case{"ER - Usuário inválido", false}}) {
        SCOPED_TRACE(c.reply);
        server.ClearScripts();
        server.Script("ValidateUser", ScriptedReply::Result(c.reply));
        const rResultado validacao = ValidateUserOnServer(estacao, "operador", "senha123");
        EXPECT_EQ(validacao.Ok(), c.ok);
        EXPECT_NE(validacao.Codigo, ECodigoResultado::Servidor);
    }
    const RecordedRequest last = server.Requests("ValidateUser").back();
    EXPECT_EQ(last.Header("Content-Type"), "text/xml");
    EXPECT_NE(last.Body.find("<userPWD>senha123</userPWD>"), std::string::npos);
}

TEST_F(ServerCallsTest, ValidateUserOnServerFailureIsShownAndTraced) {
    const std::string fault = UniqueText("Usuário bloqueado");
    server.Script("ValidateUser", ScriptedReply::SoapFault(fault));
    const rResultado validacao = ValidateUserOnServer(estacao, "operador", "senha123");
    EXPECT_EQ(validacao.Codigo, ECodigoResultado::Servidor);
    EXPECT_EQ(validacao.Mensagem, "Falha ao validar usuário\r" + fault);
    const auto lines = TraceLinesWith(fault);
    ASSERT_EQ(lines.size(), 1u);
    // The line opens with the date (ten characters and a space). Searching from 11 finds the space
    // after the time, so everything after it must be exactly "Erro :" and the fault.
    EXPECT_EQ(lines[0].substr(lines[0].find(' ', 11) + 1), "Erro :" + fault);
}

TEST_F(ServerCallsTest, FetchLocationNameReadsTheReply) {
    struct Case {
        const char* reply;
        bool ok;
    };
    // A reply fails only when it starts with capital "ER": "E", lowercase "er" and empty all pass.
    // Every reply, failing or not, replaces the preset "LOC01".
    for (const Case& c : {Case{"Agência Centro", true}, Case{"ER - Usuário sem localidade", false}, Case{"ER", false},
                          Case{"E", true}, Case{"er - minúsculas", true}, Case{"", true}}) {
        SCOPED_TRACE(c.reply);
        server.ClearScripts();
        server.Script("GetLocationNameFromUser", ScriptedReply::Result(c.reply));
        std::string reply = "LOC01";
        EXPECT_EQ(FetchLocationName(estacao, reply, "operador", "senha123").Ok(), c.ok);
        EXPECT_EQ(reply, c.reply);
    }
}

TEST_F(ServerCallsTest, FetchLocationNameFailures) {
    const std::string step = "03 - Falha ao Executar GetLocationNameFromUser";
    server.Script("GetLocationNameFromUser", ScriptedReply::MalformedBody(), 1);
    std::string reply;
    rResultado falha = FetchLocationName(estacao, reply, "operador", "senha123");
    EXPECT_FALSE(falha.Ok());
    EXPECT_EQ(falha.Mensagem,
              "Erro: " + step + " Servidor não respondeu a chamada corretamente. \rWebService: " + estacao.Config.URL);

    const std::string fault = UniqueText("Base indisponível");
    server.Script("GetLocationNameFromUser", ScriptedReply::SoapFault(fault), 1);
    falha = FetchLocationName(estacao, reply, "operador", "senha123");
    EXPECT_EQ(falha.Codigo, ECodigoResultado::Servidor);
    EXPECT_EQ(falha.Mensagem, "Erro: " + step + " " + fault);
    const auto lines = TraceLinesWith(fault);
    ASSERT_EQ(lines.size(), 1u);
    // In the trace, the URL follows the fault after a space instead of a \r.
    EXPECT_NE(lines[0].find("Erro: " + step + " " + fault + " WebService: " + estacao.Config.URL), std::string::npos);

    server.Stop();
    falha = FetchLocationName(estacao, reply, "operador", "senha123");
    // With the server stopped, the message must start with the step and the connection failure.
    EXPECT_EQ(falha.Mensagem.rfind("Erro: " + step + " Falha de conexão com o servidor", 0), 0u) << falha.Mensagem;
}

TEST_F(ServerCallsTest, CheckVersionOnServerReplies) {
    struct Case {
        const char* reply;
        bool update;
    };
    // An update is offered unless the reply, trimmed, is empty, exactly "OK" or exactly "http".
    // Thus "ok" and "httpx" count as updates, and url always gets the reply untrimmed.
    for (const Case& c :
         {Case{"OK", false}, Case{"", false}, Case{"   ", false}, Case{"http", false}, Case{" http ", false},
          Case{"http://x/setup", true}, Case{" http://x ", true}, Case{"httpx", true}, Case{"ok", true}}) {
        SCOPED_TRACE(c.reply);
        server.ClearScripts();
        server.Script("CaptureVersionCheck", ScriptedReply::Result(c.reply));
        std::string url = "antes";
        EXPECT_EQ(CheckVersionOnServer(estacao, url, "3.7.0.31"), c.update);
        EXPECT_EQ(url, c.reply);
    }
    const RecordedRequest last = server.Requests("CaptureVersionCheck").back();
    // The request carries the fixture station's id, 12, and the version string as given.
    EXPECT_NE(last.Body.find("<stationID>12</stationID><versionCode>3.7.0.31</versionCode>"), std::string::npos);
}

// A failed version call starts no updater: false, the address untouched, one forced trace line.
TEST_F(ServerCallsTest, CheckVersionOnServerFailureIsNoUpdate) {
    const std::string fault = UniqueText("Versão indisponível");
    server.Script("CaptureVersionCheck", ScriptedReply::SoapFault(fault));
    std::string url = "antes";
    EXPECT_FALSE(CheckVersionOnServer(estacao, url, "3.7.0.31"));
    EXPECT_EQ(url, "antes");
    ASSERT_EQ(TraceLinesWith(fault).size(), 1u);
    EXPECT_NE(TraceLinesWith(fault)[0].find("Erro :" + fault), std::string::npos);

    server.Stop();
    // A stopped server also gives false and leaves the address as it was.
    EXPECT_FALSE(CheckVersionOnServer(estacao, url, "3.7.0.31"));
    EXPECT_EQ(url, "antes");
}

// The update check runs on its own thread while the window thread calls the server.
TEST_F(ServerCallsTest, CallsFromTwoThreadsAtOnce) {
    // Both threads share one estacao and one server; all 20 calls on each side must succeed. The
    // counter the update thread bumps is atomic.
    server.Script("CaptureVersionCheck", ScriptedReply::Result("http://x/setup"));
    std::atomic<int> updates{0};
    std::thread update([&] {
        for (int i = 0; i < 20; ++i) {
            std::string url;
            if (CheckVersionOnServer(estacao, url, "1"))
                ++updates;
        }
    });
    int logins = 0;
    for (int i = 0; i < 20; ++i)
        logins += ValidateUserOnServer(estacao, "operador", "senha123").Ok() ? 1 : 0;
    update.join();
    EXPECT_EQ(updates.load(), 20);
    EXPECT_EQ(logins, 20);
}

// A context whose server-call trace is the test program's.
struct EstacaoDoTeste : TEstacao {
    EstacaoDoTeste() {
        // When the variable is set, this program's trace goes to the file it names instead of the
        // default.
        if (const char* traceServidor = std::getenv("CAPTURE_TRACE_SERVIDOR"))
            ServerCallTraceFile = traceServidor;
    }
};

TEST(ServerCallTraceTest, WritesWhenEnabledOrForcedAsOneLine) {
    EstacaoDoTeste estacao;
    const std::string marker = "marca " + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    estacao.Config.TraceEnabled = 0;
    // With tracing off, only the forced call writes; its CRLF becomes " | ", so the text stays on
    // one trace line.
    ServerCallTrace(estacao, marker + " sem força", false);
    ServerCallTrace(estacao, marker + " a\r\nb", true);
    estacao.Config.TraceEnabled = 1;
    ServerCallTrace(estacao, marker + " ligado", false);

    const std::string text = Cp1252ToUtf8(ReadFileBytes(ServerCallTraceFile(estacao)));
    EXPECT_EQ(text.find(marker + " sem força"), std::string::npos);
    EXPECT_NE(text.find(marker + " a | b\r\n"), std::string::npos);
    EXPECT_NE(text.find(marker + " ligado\r\n"), std::string::npos);
    // The writes add no "Localidade : " line.
    EXPECT_EQ(text.find("Localidade : "), std::string::npos);
}

TEST(ServerCallTraceTest, TraceFileIsBesideTheProgram) {
    TEstacao estacao;
    // By default the trace file is trace.log in the test binaries' folder.
    EXPECT_EQ(ServerCallTraceFile(estacao), std::string(TEST_BIN_DIR) + "/trace.log");
}

// A trace that cannot be written fails nobody.
TEST(ServerCallTraceTest, AppendTextLineReportsInsteadOfThrowing) {
    // Checked at compile time: neither call may throw, so a failed write can only be reported.
    static_assert(noexcept(ServerCallTrace(std::declval<const TEstacao&>(), std::declval<const std::string&>(), true)));
    static_assert(noexcept(AppendTextLine(std::declval<const std::string&>(), std::declval<const std::string&>())));
    TempDir dir;
    // A missing folder and a directory given as the file both give false.
    EXPECT_FALSE(AppendTextLine(dir.path() + "sem-pasta/trace.log", "x"));
    EXPECT_FALSE(AppendTextLine(dir.path(), "x"));
    ASSERT_TRUE(AppendTextLine(dir.path() + "t.log", "Ação"));
    ASSERT_TRUE(AppendTextLine(dir.path() + "t.log", "b"));
    // The text is written as CP-1252, each accented letter one byte, every line ends in CRLF, and
    // the second call appends.
    EXPECT_EQ(ReadFileBytes(dir.path() + "t.log"), "A\xE7\xE3o\r\nb\r\n");
}

} // namespace
