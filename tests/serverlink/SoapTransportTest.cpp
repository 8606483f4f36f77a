// Failures as the callers see them, time-outs, and the proxy of [Proxy].
#include "SoapTestSupport.h"
#include "foundation/UUtils.h"
#include "platform/Cp1252.h"
#include "server/DroppingHttpServer.h"
#include "serverlink/USoapTransport.h"
#include "serverlink/Upload_ZR.h"
#include "serverlink/ZRFileUploadWS.h"
#include "serverlink/zrwscapture.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <thread>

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
            ZRWSCaptureSoap service(StationEndpoint(estacao.Config.URL, estacao.Config), false);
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
    estacao.Config.URL = gone.Url();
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
    ZRWSCaptureSoap service(StationEndpoint(estacao.Config.URL, estacao.Config), false);
    EXPECT_EQ(service.ConnectivityTest("Teste").size(), MaiorTextoRecebido - 1024);
}

// Reply buffers are used again by later calls: each reply still holds its own text whole, however the sizes of
// the replies before it went, and while an earlier reply is still held.
TEST_F(SoapTransportTest, EachReplyHoldsItsOwnTextWhenBuffersAreUsedAgain) {
    const std::vector<std::string> texts = {std::string(300000, 'a'), "b", std::string(70000, 'c'),
                                            std::string(900000, 'd'), std::string(5, 'e')};
    for (const auto& t : texts)
        server.Script("ConnectivityTest", ScriptedReply::Result(t), 1);
    SoapClient client(StationEndpoint(estacao.Config.URL, estacao.Config),
                      {kZRWSCaptureNamespace, std::string(kZRWSCaptureNamespace) + "/"}, false);
    const auto call = [&] {
        return client.Call("ConnectivityTest", [](pugi::xml_node op) { op.append_child("message").text() = "x"; });
    };
    const SoapReply held = call();
    for (size_t i = 1; i < texts.size(); ++i)
        EXPECT_EQ(std::string(call().Result().text().get()), texts[i]) << i;
    EXPECT_EQ(std::string(held.Result().text().get()), texts[0]);
}

// libcurl sends a request again by itself when the kept connection it went out on dies before the reply.
TEST_F(SoapTransportTest, ResentRequestsAreTracedAndBatchCreationIsNeverResent) {
    DroppingHttpServer hostil;
    hostil.Answer("ConnectivityTest", "Teste");
    hostil.Answer("NewBatchAndObject", "5001");
    estacao.Config.URL = hostil.Url();
    estacao.Config.Diretorio = dir.path();
    std::filesystem::create_directories(dir.path() + "executaveis");
    ZRWSCaptureSoap service(StationEndpoint(estacao.Config.URL, estacao.Config), true);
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
    EXPECT_EQ(ReadHttpTimeOuts(estacao.IniFileName).ConnectTimeout, 7);
    EXPECT_EQ(ReadHttpTimeOuts(estacao.IniFileName).TimeOut, 33);
    WriteFileBytes(estacao.IniFileName, "[WebService]\r\nConnectTimeout=0\r\nTimeOut=abc\r\n");
    EXPECT_EQ(ReadHttpTimeOuts(estacao.IniFileName).ConnectTimeout, 15);
    EXPECT_EQ(ReadHttpTimeOuts(estacao.IniFileName).TimeOut, 120);
}

TEST_F(SoapTransportTest, TimeOutsChangeWhenTheConfigurationIsLoadedAgain) {
    struct Case {
        const char* connect;
        const char* total;
        long expectedConnect;
        long expectedTotal;
    };
    const std::vector<Case> cases = {{"7", "33", 7, 33}, {"9", "44", 9, 44}, {"0", "abc", 15, 120}};
    HttpTimeOuts loaded = StationEndpoint(estacao.Config.URL, estacao.Config).TimeOuts;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.connect);
        WriteFileBytes(estacao.IniFileName, "[Geral]\r\nDiretorio=" + dir.path() +
                                                "\r\n[WebService]\r\nConnectTimeout=" + c.connect +
                                                "\r\nTimeOut=" + c.total + "\r\n");
        // The file alone changes nothing: the time-outs are those of the last load.
        EXPECT_EQ(StationEndpoint(estacao.Config.URL, estacao.Config).TimeOuts.ConnectTimeout, loaded.ConnectTimeout);
        EXPECT_EQ(StationEndpoint(estacao.Config.URL, estacao.Config).TimeOuts.TimeOut, loaded.TimeOut);
        ASSERT_TRUE(LoadConfig(estacao.IniFileName, estacao).Ok());
        loaded = StationEndpoint(estacao.Config.URL, estacao.Config).TimeOuts;
        EXPECT_EQ(loaded.ConnectTimeout, c.expectedConnect);
        EXPECT_EQ(loaded.TimeOut, c.expectedTotal);
    }
}

// The state of this machine's IPv4 TCP connection from localPort to remotePort (/proc/net/tcp), 0 when none.
int TcpState(int localPort, int remotePort) {
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line)) {
        unsigned local = 0, remote = 0, state = 0;
        if (std::sscanf(line.c_str(), " %*u: %*8X:%X %*8X:%X %X", &local, &remote, &state) == 3 &&
            static_cast<int>(local) == localPort && static_cast<int>(remote) == remotePort)
            return static_cast<int>(state);
    }
    return 0;
}
constexpr int kEstablished = 1;

// This process's descriptor of the IPv4 connection from localPort to remotePort, -1 when none.
int SocketOf(int localPort, int remotePort) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        const int fd = std::atoi(entry.path().filename().c_str());
        sockaddr_in local{}, peer{};
        socklen_t localSize = sizeof local, peerSize = sizeof peer;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localSize) == 0 && local.sin_family == AF_INET &&
            ntohs(local.sin_port) == localPort && getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) == 0 &&
            ntohs(peer.sin_port) == remotePort)
            return fd;
    }
    return -1;
}

std::set<int> Ports(const std::vector<RecordedRequest>& requests) {
    std::set<int> ports;
    for (const auto& r : requests)
        ports.insert(r.RemotePort);
    return ports;
}

// Clients that follow one another reuse the connection the last one kept, except for the two calls that must
// never be sent twice: those still open a connection of their own.
TEST_F(SoapTransportTest, ClientsShareKeptConnectionsButCreatingCallsOpenTheirOwn) {
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ZRWSCaptureSoap(StationEndpoint(estacao.Config.URL, estacao.Config), false).ConnectivityTest("Teste"),
                  "Teste");
    const std::set<int> kept = Ports(server.Requests("ConnectivityTest"));
    ASSERT_EQ(kept.size(), 1u);
    const int fd = SocketOf(*kept.begin(), server.Port());
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC) << "programs the station starts would inherit the connection";

    server.Script("NewBatchAndObject", ScriptedReply::Result("5001"));
    const std::set<int> before = Ports(server.Requests());
    EXPECT_EQ(ZRWSCaptureSoap(StationEndpoint(estacao.Config.URL, estacao.Config), true)
                  .NewBatchAndObject("operador", "senha123", 12, 1, ">|1"),
              5001);
    EXPECT_EQ(before.count(OnlyRequest("NewBatchAndObject").RemotePort), 0u);

    ZRFileUploadWSSoap upload(StationEndpoint(server.UploadUrl(), estacao.Config));
    EXPECT_EQ(upload.Upload("9._1", "parte"), "OK");
    EXPECT_EQ(Ports(server.Requests()).size(), 2u) << "the part went out on a kept connection";
    const std::set<int> beforeMerge = Ports(server.Requests());
    EXPECT_EQ(ZRFileUploadWSSoap(StationEndpoint(server.UploadUrl(), estacao.Config)).Merge({"9._1"}, "9.zip"), "OK");
    EXPECT_EQ(beforeMerge.count(OnlyRequest("Merge").RemotePort), 0u);
}

// Threads that call at once keep connections of their own: a connection handed from one thread's cache to another
// while both transfer is what libcurl does not support.
TEST_F(SoapTransportTest, ThreadsCallingAtOnceNeverShareAConnection) {
    const auto chama = [&](const std::string& marca) {
        for (int i = 0; i < 30; ++i)
            EXPECT_EQ(
                ZRWSCaptureSoap(StationEndpoint(estacao.Config.URL, estacao.Config), false).ConnectivityTest(marca),
                marca);
    };
    std::thread outra(chama, "fio-b");
    chama("fio-a");
    outra.join();
    std::map<std::string, std::set<int>> portas;
    for (const RecordedRequest& r : server.Requests("ConnectivityTest"))
        portas[r.Body.find("fio-a") != std::string::npos ? "fio-a" : "fio-b"].insert(r.RemotePort);
    ASSERT_EQ(portas.size(), 2u);
    for (int porta : portas["fio-a"])
        EXPECT_EQ(portas["fio-b"].count(porta), 0u) << "connection " << porta << " went to both threads";
    EXPECT_EQ(portas["fio-a"].size(), 1u) << "a thread's clients reuse the connection the last one kept";
    EXPECT_EQ(portas["fio-b"].size(), 1u);
}

// The caller's work while the server answers runs once, before the reply is in, also when the transfer fails; an
// exception of it reaches the caller and leaves the client usable.
TEST_F(SoapTransportTest, WorkMeanwhileRunsOnceWhileTheServerAnswers) {
    using Clock = std::chrono::steady_clock;
    ZRFileUploadWSSoap upload(StationEndpoint(server.UploadUrl(), estacao.Config));
    const std::string pedido = upload.EnvelopeUpload("9._1", "parte");
    server.Script("Upload", ScriptedReply::Delayed(std::chrono::milliseconds(400)), 1);
    int chamadas = 0;
    Clock::time_point chamada;
    EXPECT_EQ(upload.SendUpload(pedido,
                                [&] {
                                    ++chamadas;
                                    chamada = Clock::now();
                                }),
              "OK");
    EXPECT_EQ(chamadas, 1);
    EXPECT_GE(Clock::now() - chamada, std::chrono::milliseconds(300)) << "did not overlap the server's work";

    EXPECT_THROW(upload.SendUpload(pedido, [] { throw std::runtime_error("disco"); }), std::runtime_error);
    EXPECT_EQ(upload.SendUpload(pedido, [] {}), "OK");
    EXPECT_EQ(server.DataCopy().UploadParts.count("9._1"), 1u);

    CaptureTestServer gone;
    ASSERT_TRUE(gone.Start());
    ZRFileUploadWSSoap semServidor(StationEndpoint(gone.UploadUrl(), estacao.Config));
    gone.Stop();
    chamadas = 0;
    try {
        semServidor.SendUpload(pedido, [&] { ++chamadas; });
        ADD_FAILURE() << "no failure";
    } catch (const SoapError& e) {
        EXPECT_EQ(e.Kind(), SoapErrorKind::Connection) << e.what();
    }
    EXPECT_EQ(chamadas, 1);
}

// A change of the server's address, of the proxy or of its credentials closes the connections kept on the
// old way, and the next call goes the new way.
TEST_F(SoapTransportTest, KeptConnectionsCloseWhenTheWayToTheServerChanges) {
    CaptureTestServer other, proxy;
    ASSERT_TRUE(other.Start());
    ASSERT_TRUE(proxy.Start());
    auto viaProxy = [this, &proxy](const char* user) {
        return [this, &proxy, user] {
            estacao.Config.ProxyNeed = 1;
            estacao.Config.ProxyServer = "127.0.0.1:" + std::to_string(proxy.Port());
            estacao.Config.ProxyUser = user;
            estacao.Config.ProxyPassWord = "senha";
        };
    };
    struct Case {
        const char* name;
        std::function<void()> first;
        CaptureTestServer* firstReached;
        std::function<void()> change;
        CaptureTestServer* reached;
    };
    const std::vector<Case> cases = {
        {"address", [] {}, &server, [this, &other] { estacao.Config.URL = other.Url(); }, &other},
        {"proxy turned on", [] {}, &server, viaProxy("ana"), &proxy},
        {"proxy turned off", viaProxy("ana"), &proxy, [this] { estacao.Config.ProxyNeed = 0; }, &server},
        {"proxy credentials", viaProxy("ana"), &proxy, viaProxy("bia"), &proxy},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (CaptureTestServer* s : {&server, &other, &proxy})
            s->ClearRequests();
        estacao.Config.URL = server.Url();
        estacao.Config.ProxyNeed = 0;
        c.first();
        const rResultado primeira = TestaConexao(estacao.Config);
        ASSERT_TRUE(primeira.Ok()) << primeira.Mensagem;
        const auto first = c.firstReached->Requests("ConnectivityTest");
        ASSERT_EQ(first.size(), 1u);
        const int kept = first[0].RemotePort;
        EXPECT_EQ(TcpState(kept, c.firstReached->Port()), kEstablished) << "the connection was not kept";

        c.change();
        const rResultado segunda = TestaConexao(estacao.Config);
        ASSERT_TRUE(segunda.Ok()) << segunda.Mensagem;
        const auto after = c.reached->Requests("ConnectivityTest");
        ASSERT_EQ(after.size(), c.reached == c.firstReached ? 2u : 1u);
        EXPECT_NE(after.back().RemotePort, kept);
        EXPECT_NE(TcpState(kept, c.firstReached->Port()), kEstablished) << "the old connection is still open";
    }
}

// An HTTPS server whose certificate no authority of the machine signed.
class SelfSignedServer {
  public:
    explicit SelfSignedServer(const std::string& folder) {
        const std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
                                    "-addext subjectAltName=IP:127.0.0.1 -keyout " +
                                    folder + "key.pem -out " + folder + "cert.pem 2>/dev/null";
        if (std::system(command.c_str()) != 0)
            return;
        server_ = std::make_unique<httplib::SSLServer>((folder + "cert.pem").c_str(), (folder + "key.pem").c_str());
        server_->Post(".*", [this](const httplib::Request&, httplib::Response& res) {
            ++answered;
            res.set_content("", "text/xml");
        });
        port_ = server_->bind_to_any_port("127.0.0.1");
        if (port_ > 0)
            thread_ = std::thread([this] { server_->listen_after_bind(); });
    }
    ~SelfSignedServer() {
        if (thread_.joinable()) {
            server_->stop();
            thread_.join();
        }
    }
    bool Running() const { return thread_.joinable(); }
    std::string Url() const { return "https://127.0.0.1:" + std::to_string(port_) + CaptureTestServer::kServicePath; }
    std::atomic<int> answered{0};

  private:
    std::unique_ptr<httplib::SSLServer> server_;
    int port_ = 0;
    std::thread thread_;
};

// Every client checks the server's certificate, the first of a route and those that follow it alike.
TEST_F(SoapTransportTest, EveryClientVerifiesTheServersCertificate) {
    SelfSignedServer tls(dir.path());
    ASSERT_TRUE(tls.Running());
    estacao.Config.URL = tls.Url();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const SoapError e = Failure();
        EXPECT_EQ(e.Kind(), SoapErrorKind::Connection);
        EXPECT_NE(std::string(e.what()).find("certificate"), std::string::npos) << e.what();
    }
    EXPECT_EQ(tls.answered.load(), 0);
}

class ProxyTest : public CaptureServerTest {
  protected:
    void SetUp() override {
        CaptureServerTest::SetUp();
        ASSERT_TRUE(proxy.Start());
        proxy.RequireProxyAuthorization("usuário", "s3nh@:x");
        estacao.Config.ProxyNeed = 1;
        estacao.Config.ProxyServer = "127.0.0.1:" + std::to_string(proxy.Port());
        estacao.Config.ProxyUser = "usuário";
        // The host of the service does not resolve: only the proxy can reach it.
        estacao.Config.URL = "http://capture.invalid/ZRWSCapture/ZRWSCapture.asmx";
    }
    CaptureTestServer proxy;
};

TEST_F(ProxyTest, CallsGoThroughTheProxyWithItsCredentials) {
    estacao.Config.ProxyPassWord = "s3nh@:x";
    const rResultado conexao = TestaConexao(estacao.Config);
    EXPECT_TRUE(conexao.Ok()) << conexao.Mensagem;
    const auto requests = proxy.Requests("ConnectivityTest");
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().Target, estacao.Config.URL);
    EXPECT_EQ(requests.back().Header("Proxy-Authorization"), "Basic dXN1w6FyaW86czNuaEA6eA==");
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(ProxyTest, ProxyRefusalIsAnHttpFailure) {
    estacao.Config.ProxyPassWord = "errada";
    try {
        GetZRWSCaptureSoap(estacao.Config).ConnectivityTest("Teste");
        ADD_FAILURE() << "no failure";
    } catch (const SoapError& e) {
        EXPECT_EQ(e.Kind(), SoapErrorKind::Http);
        EXPECT_EQ(e.HttpStatus(), 407);
    }
    EXPECT_EQ(proxy.Requests().back().Header("Proxy-Authorization"), "Basic dXN1w6FyaW86ZXJyYWRh");
}

// Without ProxyNeed the station connects directly, whatever the environment names as proxy.
TEST_F(ProxyTest, WithoutProxyNeedTheEnvironmentProxyIsIgnored) {
    estacao.Config.ProxyNeed = 0;
    estacao.Config.URL = server.Url();
    setenv("http_proxy", proxy.BaseUrl().c_str(), 1);
    const rResultado conexao = TestaConexao(estacao.Config);
    unsetenv("http_proxy");
    EXPECT_TRUE(conexao.Ok()) << conexao.Mensagem;
    EXPECT_TRUE(proxy.Requests().empty());
    EXPECT_EQ(server.Requests("ConnectivityTest").size(), 1u);
}

} // namespace
