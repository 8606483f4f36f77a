// The customer's confirmation service against the loopback server: the request as it goes on the wire, the
// document-type table, and what the service's answers and failures make of the result.
#include "SoapTestSupport.h"
#include "serverlink/UFarovia.h"
#include "support/TestStation.h"

namespace {

// Namespace the fake server registers the operation under; the SOAPAction header and the default
// namespace of the request body are both checked against it.
constexpr const char* kNamespace = "http://farovia.test/Farovia/";

// Builds one index pair; the tests put several in a process on purpose, duplicates included, to
// see which ones the request takes.
rIndice Campo(const std::string& codigo, const std::string& valor) {
    rIndice i;
    i.IndexCode = codigo;
    i.IndexValue = valor;
    return i;
}

// Each test gets a loopback server and a station with abreBanco off; the handler answers with
// codigo and mensagem, so a test sets those fields before calling the service.
class FaroviaTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server.Start());
        estacao.Estacao().Config.FaroviaNamespaceHost = "farovia.test";
        // The station's proxy is never used for this service.
        estacao.Estacao().Config.ProxyNeed = 1;
        estacao.Estacao().Config.ProxyServer = "http://127.0.0.1:9";
        // Appends the service's connect and overall timeouts to the station's ini file; SetUp runs
        // before each test, so the section is there before any call reads it.
        WriteFileBytes(estacao.Estacao().IniFileName,
                       ReadFileBytes(estacao.Estacao().IniFileName) + "[Farovia]\r\nConnectTimeout=3\r\nTimeOut=5\r\n");
        // The handler reads codigo and mensagem through this when the request arrives, not when
        // SetUp runs, which is why the tests can change them afterwards; pDadosRetorno is sent
        // empty.
        server.AddService(kNamespace, {{"ConfirmaDigitalizacaoDoc", [this](SoapExchange& troca) {
                                            auto r = troca.Response.append_child("ConfirmaDigitalizacaoDocResult");
                                            r.append_child("pCodRetorno").text().set(codigo);
                                            r.append_child("pMsgRetorno").text().set(mensagem.c_str());
                                            r.append_child("pDadosRetorno");
                                        }}});
    }
    std::string Url() const { return server.BaseUrl() + "/Farovia/Farovia.asmx"; }

    static TestStationOptions SemBanco() {
        TestStationOptions o;
        o.abreBanco = false;
        return o;
    }
    TestStation estacao{SemBanco()};
    CaptureTestServer server;
    int codigo = 0;
    std::string mensagem = "Documento recebido";
};

TEST_F(FaroviaTest, RequestInItsWireForm) {
    rProcesso p;
    // The CPF given last, 12345678909, is the one expected in pCPF, not 111; NOME is not sent; the
    // token carries XML special characters and the proposal a colon, and both must arrive
    // unchanged apart from escaping.
    p.Indices = {Campo("PTOKEN", "NS1:abc<&>\"ç"), Campo("CPF", "111"),         Campo("NOME", "x"),
                 Campo("NPROPOSTA", "P-77 :NS1"),  Campo("CPF", "12345678909"), Campo("TIPODOC", "PROPOSTA")};
    ASSERT_TRUE(SendFeedBack(estacao.Estacao(), p, Url()));

    const auto pedidos = server.Requests("ConfirmaDigitalizacaoDoc");
    ASSERT_EQ(pedidos.size(), 1u);
    const RecordedRequest& r = pedidos[0];
    EXPECT_EQ(r.Target, "/Farovia/Farovia.asmx");
    EXPECT_EQ(r.Header("SOAPAction"), "\"http://farovia.test/Farovia/ConfirmaDigitalizacaoDoc\"");
    EXPECT_EQ(r.Header("Content-Type"), "text/xml; charset=\"utf-8\"");
    // rfind with position 0 only matches at the start, so this requires the body to begin with the
    // XML declaration.
    EXPECT_EQ(r.Body.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>", 0), 0u) << r.Body;
    // Unprefixed operation in the service namespace as default namespace; children in order, no types; values
    // intact and escaped.
    EXPECT_NE(r.Body.find("<ConfirmaDigitalizacaoDoc xmlns=\"http://farovia.test/Farovia/\"><pToken>"
                          "NS1:abc&lt;&amp;&gt;\"ç</pToken><pCodAcao>1</pCodAcao><pCPF>12345678909</pCPF>"
                          "<pProposta>P-77 :NS1</pProposta><pTipoDoc>7</pTipoDoc></ConfirmaDigitalizacaoDoc>"),
              std::string::npos)
        << r.Body;
    EXPECT_EQ(r.Body.find("type="), std::string::npos);
    // The same envelope is written here with its own e: and f: prefixes; both sides go through
    // CanonicalXml before they are compared.
    EXPECT_EQ(CanonicalXml(r.Body),
              CanonicalXml("<e:Envelope xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\"><e:Body>"
                           "<f:ConfirmaDigitalizacaoDoc xmlns:f=\"http://farovia.test/Farovia/\">"
                           "<f:pToken>NS1:abc&lt;&amp;&gt;\"ç</f:pToken><f:pCodAcao>1</f:pCodAcao>"
                           "<f:pCPF>12345678909</f:pCPF><f:pProposta>P-77 :NS1</f:pProposta>"
                           "<f:pTipoDoc>7</f:pTipoDoc></f:ConfirmaDigitalizacaoDoc></e:Body></e:Envelope>"));
    // With the default codigo 0 and mensagem, the last trace line must report the answer as code,
    // dash, message.
    EXPECT_NE(estacao.TraceMessages().back().find("Retorno FeedBack: 0 - Documento recebido"), std::string::npos);
}

// A TIPODOC value only maps on an exact match: "rg", "RG " and "" all give 5, a process without
// TIPODOC gives 0, and with two TIPODOC fields the later one (CPF, 4) wins; CodAcao is 1 and Token
// is empty in every case.
TEST(FaroviaTabelaTest, DocumentTypeCodes) {
    struct Caso {
        std::vector<rIndice> campos;
        int tipo;
    };
    const Caso casos[] = {
        {{Campo("TIPODOC", "PROPOSTA")}, 7},
        {{Campo("TIPODOC", "RG")}, 3},
        {{Campo("TIPODOC", "DOCEMANCIPACAO")}, 8},
        {{Campo("TIPODOC", "rg")}, 5},
        {{Campo("TIPODOC", "RG ")}, 5},
        {{Campo("TIPODOC", "")}, 5},
        {{Campo("CPF", "1")}, 0},
        {{Campo("TIPODOC", "RG"), Campo("TIPODOC", "CPF")}, 4},
    };
    for (const Caso& c : casos) {
        rProcesso p;
        p.Indices = c.campos;
        SCOPED_TRACE(c.campos.front().IndexValue);
        const rConfirmacaoFarovia d = DadosConfirmacao(p);
        EXPECT_EQ(d.TipoDoc, c.tipo);
        EXPECT_EQ(d.CodAcao, 1);
        EXPECT_EQ(d.Token, "");
    }
    EXPECT_EQ(TabelaDocFarovia().size(), 8u);
}

// An error code of the customer's side is still an answer: true, and the code traced.
TEST_F(FaroviaTest, AnyAnswerIsTrueAndTraced) {
    codigo = 99;
    mensagem = "Proposta inexistente";
    // Even an empty process is sent, and code 99 from the service still returns true.
    EXPECT_TRUE(SendFeedBack(estacao.Estacao(), rProcesso{}, Url()));
    EXPECT_EQ(estacao.TraceMessages().back(), "Retorno FeedBack: 99 - Proposta inexistente");
}

TEST_F(FaroviaTest, FailuresAreFalseAndTraced) {
    rProcesso p;
    p.Indices = {Campo("CPF", "12345678909"), Campo("NPROPOSTA", "P-1")};
    struct Caso {
        const char* nome;
        std::function<void()> prepara;
        const char* motivo;
    };
    const Caso casos[] = {
        {"falha SOAP",
         [this] { server.Script("ConfirmaDigitalizacaoDoc", ScriptedReply::SoapFault("Token inválido")); },
         "Token inválido"},
        {"resposta cortada", [this] { server.Script("ConfirmaDigitalizacaoDoc", ScriptedReply::MalformedBody()); },
         "XML"},
        {"sem código de retorno", [this] { server.Script("ConfirmaDigitalizacaoDoc", ScriptedReply::Result("x")); },
         "sem o resultado"},
        {"inacessível", [this] { server.Stop(); }, "Falha de conexão"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // Clears the reply scripted by the previous case so that it cannot answer this one.
        server.ClearScripts();
        c.prepara();
        EXPECT_FALSE(SendFeedBack(estacao.Estacao(), p, Url()));
        const std::string linha = estacao.TraceMessages().back();
        // The failure line begins with the CPF and the proposal taken from the process indices,
        // whatever the cause; the cause itself is checked on the next line.
        EXPECT_EQ(linha.rfind("Falha Atualizando Processo, CPF: 12345678909 Proposta: P-1 Erro:", 0), 0u) << linha;
        EXPECT_NE(linha.find(c.motivo), std::string::npos) << linha;
    }
}

} // namespace
