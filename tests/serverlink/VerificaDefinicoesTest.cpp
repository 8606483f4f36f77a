// The definition check and the location message against the loopback capture server.
#include "server/CaptureTestServer.h"
#include "serverlink/UcheckDefinition.h"
#include "support/TestStation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

namespace {

const std::string Necessaria = "É necessário a atualização das Definições de Processos";
// The \r puts the error text on its own line in the message, after "Erro: ".
const std::string FalhaCheck = "Houve um erro ao atualizar os Processos\rErro: ";

// Records what the check does to the UI. mostrado counts MostraAviso calls, visivel holds whether
// the warning is currently shown, and bombeadas counts Consulta calls. Consulta runs the call at
// once on the calling thread.
struct InterfaceGravada : InterfaceVerificacao {
    void MostraAviso() override {
        ++mostrado;
        visivel = true;
    }
    void EscondeAviso() override { visivel = false; }
    std::int32_t Consulta(const std::function<std::int32_t()>& chamada) override {
        ++bombeadas;
        return chamada();
    }
    int mostrado = 0;
    bool visivel = false;
    int bombeadas = 0;
};

class VerificaDefinicoesTest : public ::testing::Test {
  protected:
    // Each test starts the loopback server and points the station at it directly, with no proxy.
    void SetUp() override {
        ASSERT_TRUE(server.Start());
        estacao.Estacao().Config.URL = server.Url();
        estacao.Estacao().Config.ProxyNeed = 0;
    }
    void TearDown() override { server.Stop(); }
    // The definitionID the last check sent; nullopt when none reached the server.
    std::optional<int> IdEnviado() {
        const auto pedidos = server.Requests("CaptureDefinitionCheck");
        if (pedidos.empty())
            return std::nullopt;
        const std::string& corpo = pedidos.back().Body;
        // 14 is the length of "<definitionID>", so inicio lands on the first digit.
        const auto inicio = corpo.find("<definitionID>") + 14;
        return std::stoi(corpo.substr(inicio, corpo.find("</definitionID>") - inicio));
    }

    TestStation estacao;
    CaptureTestServer server;
    InterfaceGravada ui;
};

// AtualizaNaEntrada 0 skips the check. 1 sends definitionID 0 whatever id holds, so it always
// requires an update, then switches to 2. 2 and 3 send id and compare it with the server's value.
TEST_F(VerificaDefinicoesTest, Cases) {
    enum class Servidor { Responde, Fault, Parado };
    struct Case {
        const char* nome;
        int atualizaNaEntrada;
        int idServidor;
        Servidor servidor;
        bool janela;
        int id; // in
        bool resultado;
        int idDepois;
        std::string mensagem;       // exact, or the beginning for a failure
        std::optional<int> enviado; // definitionID that reached the server
        int atualizaDepois;
    };
    // Row fields, in order: name, AtualizaNaEntrada, server ID, server behaviour, window, id in,
    // result, id after, message, ID sent, AtualizaNaEntrada after. For example, "uma vez por
    // início" sends 0 against the server's 7, returns false with id still 7, and leaves the
    // setting at 2.
    const std::vector<Case> cases = {
        {"sem verificação", 0, 7, Servidor::Responde, true, 5, true, 5, "", std::nullopt, 0},
        {"uma vez por início", 1, 7, Servidor::Responde, true, 7, false, 7, Necessaria, 0, 2},
        {"em dia", 2, 5, Servidor::Responde, false, 5, true, 5, "", 5, 2},
        {"desatualizada", 2, 9, Servidor::Responde, true, 5, false, 9, Necessaria, 5, 2},
        {"outro valor pergunta ao servidor", 3, 5, Servidor::Responde, false, 5, true, 5, "", 5, 3},
        {"servidor com fault", 2, 5, Servidor::Fault, true, 4, true, 4, FalhaCheck + "Serviço parado", 4, 2},
        {"servidor fora do ar", 2, 5, Servidor::Parado, true, 4, true, 4, FalhaCheck + "Falha de conexão", std::nullopt,
         2},
        {"uma vez por início, servidor fora do ar", 1, 5, Servidor::Parado, false, 4, true, 0,
         FalhaCheck + "Falha de conexão", std::nullopt, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nome);
        // Nothing listens on port 1.
        estacao.Estacao().Config.URL =
            c.servidor == Servidor::Parado ? std::string("http://127.0.0.1:1/ZRWSCapture") : server.Url();
        // Requests and scripts are cleared so each case sees only its own requests and replies.
        server.ClearRequests();
        server.ClearScripts();
        // Sets the server's current definition ID that the sent one is compared against.
        server.EditData([&](CaptureData& d) { d.DefinitionId = c.idServidor; });
        if (c.servidor == Servidor::Fault)
            server.Script("CaptureDefinitionCheck", ScriptedReply::SoapFault("Serviço parado"));
        // The trace file is removed so this case's trace is read alone.
        std::filesystem::remove(estacao.TraceFile());
        estacao.Estacao().Config.AtualizaNaEntrada = c.atualizaNaEntrada;
        ui.mostrado = 0;
        ui.bombeadas = 0;

        int id = c.id;
        const rResultado verificacao = VerificaDefinicoes(estacao.Estacao(), id, &ui, c.janela);
        const std::string& mensagem = verificacao.Mensagem;
        EXPECT_EQ(verificacao.Ok(), c.resultado);
        EXPECT_EQ(id, c.idDepois);
        const bool falha = c.servidor != Servidor::Responde;
        if (falha) {
            // rfind(prefix, 0) == 0 is a prefix test, because failure messages end with the fault
            // or transport text.
            EXPECT_EQ(mensagem.rfind(c.mensagem, 0), 0u) << mensagem;
            const auto trace = estacao.TraceMessages();
            ASSERT_EQ(trace.size(), 1u);
            EXPECT_EQ(trace[0].rfind(NoTrace(FalhaCheck), 0), 0u) << trace[0];
        } else {
            EXPECT_EQ(mensagem, c.mensagem);
            EXPECT_EQ(estacao.TraceText(), "");
        }
        EXPECT_EQ(IdEnviado(), c.enviado);
        EXPECT_EQ(estacao.Estacao().Config.AtualizaNaEntrada, c.atualizaDepois);
        // The warning is shown once, and only when a window is requested and the check runs.
        // visivel being false shows it was hidden again every time.
        EXPECT_EQ(ui.mostrado, c.janela && c.atualizaNaEntrada != 0 ? 1 : 0);
        EXPECT_FALSE(ui.visivel);
        // Each check that runs calls the server through Consulta exactly once.
        EXPECT_EQ(ui.bombeadas, c.atualizaNaEntrada != 0 ? 1 : 0);
    }
}

TEST_F(VerificaDefinicoesTest, OncePerStartAsksTheServerOnTheSecondCall) {
    estacao.Estacao().Config.AtualizaNaEntrada = 1;
    server.EditData([](CaptureData& d) { d.DefinitionId = 7; });
    int id = 7;
    const rResultado primeira = VerificaDefinicoes(estacao.Estacao(), id, &ui, false);
    EXPECT_FALSE(primeira.Ok());
    EXPECT_EQ(id, 7);
    EXPECT_EQ(primeira.Mensagem, Necessaria);
    // After the first call the in-memory setting is 2, so the second call sends 7 and compares it
    // with the server's 7.
    const rResultado segunda = VerificaDefinicoes(estacao.Estacao(), id, &ui, false);
    EXPECT_TRUE(segunda.Ok());
    EXPECT_EQ(segunda.Mensagem, "");
    EXPECT_EQ(IdEnviado(), 7);
    // Only the record in memory changed.
    EXPECT_EQ(ReadFileBytes(estacao.Ini()).find("AtualizaNaEntrada"), std::string::npos);
}

TEST_F(VerificaDefinicoesTest, LocationMessage) {
    // Builds a complete GetLocationMessage response whose three fields are filled in verbatim.
    const auto resposta = [](const char* mensagem, const char* url, const char* erro) {
        return std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
                           "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
                           "<GetLocationMessageResponse xmlns=\"urn:ZRWSCapture\"><GetLocationMessageResult>"
                           "<Message>") +
               mensagem + "</Message><URL>" + url + "</URL><ErrorMessage>" + erro +
               "</ErrorMessage></GetLocationMessageResult></GetLocationMessageResponse></soap:Body></soap:Envelope>";
    };
    struct Case {
        const char* nome;
        std::optional<ScriptedReply> resposta;
        bool parado;
        std::string url;
        std::string mensagem;
    };
    // With no script, the server's own data answers. &amp; must come back decoded. An ErrorMessage
    // clears both fields. A fault or an unreachable server leaves msg untouched.
    const std::vector<Case> cases = {
        {"dados do servidor", std::nullopt, false, "", "Bem-vindo à captura da Agência Centro"},
        {"página e mensagem", ScriptedReply::RawBody(resposta("Olá &amp; bom dia", "http://intra/boas-vindas", "")),
         false, "http://intra/boas-vindas", "Olá & bom dia"},
        {"ErrorMessage sem dados", ScriptedReply::RawBody(resposta("", "", "Estação desconhecida")), false, "", ""},
        {"fault: nada muda", ScriptedReply::SoapFault("Erro interno"), false, "antiga", "anterior"},
        {"servidor fora do ar: nada muda", std::nullopt, true, "antiga", "anterior"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nome);
        server.ClearScripts();
        if (c.resposta)
            server.Script("GetLocationMessage", *c.resposta, 1);
        estacao.Estacao().Config.URL = c.parado ? std::string("http://127.0.0.1:1/ZRWSCapture") : server.Url();
        std::filesystem::remove(estacao.TraceFile());
        rMsgCapture msg{"antiga", "anterior"};
        PegaMensagemLocalidade(estacao.Estacao().Config, msg);
        EXPECT_EQ(msg.URL, c.url);
        EXPECT_EQ(msg.Mensagem, c.mensagem);
        // No case writes to the trace, failures included.
        EXPECT_EQ(estacao.TraceText(), "");
        const auto pedidos = server.Requests("GetLocationMessage");
        if (!c.parado) {
            ASSERT_FALSE(pedidos.empty());
            // Each request carries the test station's stationID 7.
            EXPECT_NE(pedidos.back().Body.find("<stationID>7</stationID>"), std::string::npos);
        }
    }
}

} // namespace
