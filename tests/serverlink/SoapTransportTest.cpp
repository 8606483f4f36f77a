// Failures as the callers see them, time-outs, and the proxy of [Proxy].
#include "SoapTestSupport.h"
#include "foundation/UUtils.h"
#include "platform/Cp1252.h"
#include "server/DroppingHttpServer.h"
#include "serverlink/Upload_ZR.h"
#include "serverlink/zrwscapture.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace {

class HttpEnvironment : public ::testing::Environment {
  public:
    void SetUp() override { HttpGlobalInit(); }
};
const auto* const kHttpEnvironment = ::testing::AddGlobalTestEnvironment(new HttpEnvironment);

class SoapTransportTest : public CaptureServerTest {
  protected:
    // What a call of ConnectivityTest fails with; Kind Xml with "no failure" when it did not fail.
    SoapError Failure() {
        try {
            ZRWSCaptureSoap service(StationEndpoint(Config.URL), false);
            service.ConnectivityTest("Teste");
        } catch (const SoapError& e) {
            return e;
        }
        return SoapError(SoapErrorKind::Xml, "no failure", -1);
    }
};

TEST_F(SoapTransportTest, EachFailureReachesTheCallerWithItsKindAndText) {
    struct Case {
        const char* name;
        ScriptedReply reply;
        SoapErrorKind kind;
        const char* text; // the whole message, or a part of it when partial
        bool partial;
        long status;
    };
    const std::vector<Case> cases = {
        {"fault", ScriptedReply::SoapFault("Usuário bloqueado & <sem> acesso"), SoapErrorKind::Fault,
         "Usuário bloqueado & <sem> acesso", false, 500},
        {"fault fixture", ScriptedReply::RawBody(SoapFixture("replies/fault_500.xml"), 500), SoapErrorKind::Fault,
         "Server was unable to process request. ---> Usuário bloqueado & sem acesso", false, 500},
        {"html 500", ScriptedReply::HttpStatus(500, SoapFixture("replies/html_page.html")), SoapErrorKind::Http,
         "Erro HTTP 500", false, 500},
        {"empty 404", ScriptedReply::HttpStatus(404, ""), SoapErrorKind::Http, "Erro HTTP 404", false, 404},
        {"html 200", ScriptedReply::HttpStatus(200, SoapFixture("replies/html_page.html")), SoapErrorKind::Xml,
         "Resposta", true, 200},
        {"malformed", ScriptedReply::MalformedBody(), SoapErrorKind::Xml, "não é XML válido", true, 200},
        {"closed", ScriptedReply::CloseConnection(), SoapErrorKind::Connection, "Falha de conexão com o servidor", true,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.ClearScripts();
        server.Script("ConnectivityTest", c.reply);
        const SoapError e = Failure();
        EXPECT_EQ(e.Kind(), c.kind) << e.what();
        if (c.partial) {
            EXPECT_NE(std::string(e.what()).find(c.text), std::string::npos) << e.what();
        } else {
            EXPECT_EQ(std::string(e.what()), c.text);
        }
        if (c.status) {
            EXPECT_EQ(e.HttpStatus(), c.status);
        }
    }
}

TEST_F(SoapTransportTest, RefusedConnection) {
    CaptureTestServer gone;
    ASSERT_TRUE(gone.Start());
    Config.URL = gone.Url();
    gone.Stop();
    const SoapError e = Failure();
    EXPECT_EQ(e.Kind(), SoapErrorKind::Connection);
    EXPECT_NE(std::string(e.what()).find("Falha de conexão com o servidor: "), std::string::npos) << e.what();
}

// A silent server and one that sends a byte now and then (which keeps libcurl's speed check content) both end
// the call at [WebService] TimeOut.
TEST_F(SoapTransportTest, SlowServersEndTheCallAtTheTimeOut) {
    WriteTimeOuts(5, 2);
    for (const ScriptedReply& reply :
         {ScriptedReply::Delayed(std::chrono::seconds(30)), ScriptedReply::Drip(std::chrono::milliseconds(400))}) {
        server.ClearScripts();
        server.Script("ConnectivityTest", reply);
        const auto start = std::chrono::steady_clock::now();
        const SoapError e = Failure();
        const auto elapsed = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(e.Kind(), SoapErrorKind::Connection);
        EXPECT_NE(std::string(e.what()).find("Tempo esgotado"), std::string::npos) << e.what();
        EXPECT_LT(elapsed, std::chrono::seconds(5));
    }
}

// A reply above the limit is refused, announced or chunked; one below it is read.
TEST_F(SoapTransportTest, RepliesAboveTheLimitAreRefused) {
    for (bool declared : {true, false}) {
        SCOPED_TRACE(declared ? "com Content-Length" : "em pedaços");
        server.ClearScripts();
        server.Script("ConnectivityTest", ScriptedReply::Oversized(size_t{50} << 20, declared));
        const SoapError e = Failure();
        EXPECT_EQ(e.Kind(), SoapErrorKind::Xml);
        EXPECT_NE(std::string(e.what()).find("maior que o limite"), std::string::npos) << e.what();
    }
    server.ClearScripts();
    server.Script("ConnectivityTest", ScriptedReply::Oversized(MaiorTextoRecebido - 1024, false));
    ZRWSCaptureSoap service(StationEndpoint(Config.URL), false);
    EXPECT_EQ(service.ConnectivityTest("Teste").size(), MaiorTextoRecebido - 1024);
}

// libcurl sends a request again by itself when the kept connection it went out on dies before the reply.
TEST_F(SoapTransportTest, ResentRequestsAreTracedAndBatchCreationIsNeverResent) {
    DroppingHttpServer hostil;
    hostil.Answer("ConnectivityTest", "Teste");
    hostil.Answer("NewBatchAndObject", "5001");
    Config.URL = hostil.Url();
    Config.Diretorio = dir.path();
    std::filesystem::create_directories(dir.path() + "executaveis");
    ZRWSCaptureSoap service(StationEndpoint(Config.URL), true);
    ASSERT_EQ(service.ConnectivityTest("Teste"), "Teste");

    hostil.Drop("QueueBatch");
    EXPECT_EQ(service.QueueBatch("operador", "senha123", 5001), "OK");
    EXPECT_EQ(hostil.Count("QueueBatch"), 2);
    EXPECT_NE(Cp1252ToUtf8(ReadFileBytes(dir.path() + "executaveis/trace.log"))
                  .find("Requisição QueueBatch reenviada pelo cliente HTTP (2 envios)"),
              std::string::npos);

    hostil.Drop("NewBatchAndObject");
    EXPECT_THROW(service.NewBatchAndObject("operador", "senha123", 12, 1, ">|1"), SoapError);
    EXPECT_EQ(hostil.Count("NewBatchAndObject"), 1);
    EXPECT_EQ(service.NewBatchAndObject("operador", "senha123", 12, 1, ">|1"), 5001);
    EXPECT_EQ(hostil.Count("NewBatchAndObject"), 2);
}

TEST_F(SoapTransportTest, TimeOutsComeFromTheStationFileWithDefaults) {
    WriteTimeOuts(7, 33);
    EXPECT_EQ(ReadHttpTimeOuts().ConnectTimeout, 7);
    EXPECT_EQ(ReadHttpTimeOuts().TimeOut, 33);
    WriteFileBytes(IniFileName, "[WebService]\r\nConnectTimeout=0\r\nTimeOut=abc\r\n");
    EXPECT_EQ(ReadHttpTimeOuts().ConnectTimeout, 15);
    EXPECT_EQ(ReadHttpTimeOuts().TimeOut, 120);
}

class ProxyTest : public CaptureServerTest {
  protected:
    void SetUp() override {
        CaptureServerTest::SetUp();
        ASSERT_TRUE(proxy.Start());
        proxy.RequireProxyAuthorization("usuário", "s3nh@:x");
        Config.ProxyNeed = 1;
        Config.ProxyServer = "127.0.0.1:" + std::to_string(proxy.Port());
        Config.ProxyUser = "usuário";
        // The host of the service does not resolve: only the proxy can reach it.
        Config.URL = "http://capture.invalid/ZRWSCapture/ZRWSCapture.asmx";
    }
    CaptureTestServer proxy;
};

TEST_F(ProxyTest, CallsGoThroughTheProxyWithItsCredentials) {
    Config.ProxyPassWord = "s3nh@:x";
    const rResultado conexao = TestaConexao();
    EXPECT_TRUE(conexao.Ok()) << conexao.Mensagem;
    const auto requests = proxy.Requests("ConnectivityTest");
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().Target, Config.URL);
    EXPECT_EQ(requests.back().Header("Proxy-Authorization"), "Basic dXN1w6FyaW86czNuaEA6eA==");
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(ProxyTest, ProxyRefusalIsAnHttpFailure) {
    Config.ProxyPassWord = "errada";
    try {
        GetZRWSCaptureSoap().ConnectivityTest("Teste");
        ADD_FAILURE() << "no failure";
    } catch (const SoapError& e) {
        EXPECT_EQ(e.Kind(), SoapErrorKind::Http);
        EXPECT_EQ(e.HttpStatus(), 407);
    }
    EXPECT_EQ(proxy.Requests().back().Header("Proxy-Authorization"), "Basic dXN1w6FyaW86ZXJyYWRh");
}

// Without ProxyNeed the station connects directly, whatever the environment names as proxy.
TEST_F(ProxyTest, WithoutProxyNeedTheEnvironmentProxyIsIgnored) {
    Config.ProxyNeed = 0;
    Config.URL = server.Url();
    setenv("http_proxy", proxy.BaseUrl().c_str(), 1);
    const rResultado conexao = TestaConexao();
    unsetenv("http_proxy");
    EXPECT_TRUE(conexao.Ok()) << conexao.Mensagem;
    EXPECT_TRUE(proxy.Requests().empty());
    EXPECT_EQ(server.Requests("ConnectivityTest").size(), 1u);
}

} // namespace
