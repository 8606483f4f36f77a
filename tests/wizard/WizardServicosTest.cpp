/*
 * Runs the wizard's network and file services against the fake capture server, session and station
 * files of EstacaoNovaTest. RegistraESincroniza is driven end to end: it registers the station,
 * fetches processes and users, then writes the INI. The tests check the requests the server saw,
 * the rows in the station database and the keys in the file, including what must stay unwritten on
 * failure. The rest covers saving instance addresses, read-only files, location lookup and reading
 * the instance list from a file or over HTTP.
 */
#include "WizardTestSupport.h"
#include "platform/URedes.h"

#include "foundation/UDbEngine.h"
#include "foundation/encrypt.h"
#include "wizard/URegistroEstacao.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <sys/stat.h>
#include <thread>

namespace {

// Counts the active rows (Ativo = 1) of a table. The name is pasted into the SQL, so it must be a
// literal table name.
int Linhas(Database& db, const char* tabela) {
    Query q(db);
    q.Add(std::string("select count(*) as n from ") + tabela + " where Ativo = 1");
    q.Open();
    q.Next();
    return q.Int("n");
}

// Lowers ASCII letters only; the cast to unsigned char keeps the high bytes of UTF-8 text out of
// tolower's undefined negative range.
std::string Minusculas(std::string texto) {
    std::transform(texto.begin(), texto.end(), texto.begin(), [](unsigned char c) { return std::tolower(c); });
    return texto;
}

// Counts overlapping matches, since each search resumes one byte after the last hit: "aaa" holds
// "aa" twice.
size_t Ocorrencias(const std::string& texto, const std::string& trecho) {
    size_t n = 0;
    for (size_t p = texto.find(trecho); p != std::string::npos; p = texto.find(trecho, p + 1))
        ++n;
    return n;
}

using RegistraESincronizaTest = EstacaoNovaTest;

// On the happy path the fake server hands out id 31, definition 9 and a directory scanner. The
// webcam flag set in the session must reach both the registered station and the file.
TEST_F(RegistraESincronizaTest, RegistraSincronizaEGravaAEstacao) {
    servidor.EditData([](CaptureData& d) {
        d.NextStationId = 31;
        d.DefinitionId = 9;
        d.ScannerIP = "DIR=JPG";
    });
    // The INI already has the section under another spelling: the wizard's keys join it.
    ASSERT_TRUE(WriteProfileString(estacao.Ini(), "LEXMARK", "Brightness", "3").Ok());
    sessao.Config.WebCamInstaled = 1;

    const ResultadoSincronia resultado = RegistraESincroniza(sessao, servicos, nullptr);

    EXPECT_TRUE(resultado.Ok) << resultado.Mensagem;
    EXPECT_EQ(resultado.Status, "Sincronização Encerrada");
    EXPECT_EQ(resultado.Mensagem, "");
    EXPECT_TRUE(servicos.mensagens.empty());
    EXPECT_GT(Linhas(estacao.Db(), "ProcDef"), 0);
    EXPECT_GT(Linhas(estacao.Db(), "Users"), 0);

    const auto registros = servidor.Requests("RegisterStation");
    ASSERT_EQ(registros.size(), 1u);
    // The RegisterStation request must declare utf-8 so the accented station name arrives intact;
    // the GetCapLocationDefinition request below expects no charset at all.
    EXPECT_NE(registros[0].Header("Content-Type").find("charset=\"utf-8\""), std::string::npos);
    const auto estacoes = servidor.DataCopy().Stations;
    ASSERT_EQ(estacoes.size(), 1u);
    EXPECT_EQ(estacoes[0].StationName, "Estação 1");
    EXPECT_EQ(estacoes[0].MacAddress, FirstMacAddress());
    EXPECT_EQ(estacoes[0].HasWebCam, 1);

    EXPECT_EQ(Ini("WorkStation", "Id"), "31");
    EXPECT_EQ(Ini("WorkStation", "LocationName"), "Agência Centro - São Paulo");
    EXPECT_EQ(Ini("WorkStation", "LocationCode"), "LOC01");
    EXPECT_EQ(Ini("Geral", "TipoFonte"), "DIRETORIO");
    EXPECT_EQ(Ini("LexMark", "Extension"), "jpg");
    EXPECT_EQ(Ini("LexMark", "Ip"), "0.0.0.0");
    EXPECT_EQ(Ini("LexMark", "NomeJob"), "Estação 1");
    EXPECT_EQ(Ini("Geral", "WebCamInstaled"), "1");
    EXPECT_EQ(Ini("Geral", "DefinitionId"), "9");
    // The credentials are stored encrypted, and DecryptText is given the INI path to read them
    // back.
    EXPECT_EQ(DecryptText(Ini("WebService", "Sec1"), estacao.Ini()), "operador");
    EXPECT_EQ(DecryptText(Ini("WebService", "Sec2"), estacao.Ini()), "senha123");
    // Exactly one [lexmark] header in any case: the wizard's LexMark keys joined the existing
    // LEXMARK section instead of opening a second one.
    EXPECT_EQ(Ocorrencias(Minusculas(ReadFileBytes(estacao.Ini())), "[lexmark]"), 1u);
}

TEST_F(RegistraESincronizaTest, NovaTentativaNaoRegistraDeNovo) {
    // The fault is scripted for one call only, so the first run fails after RegisterStation has
    // already succeeded, and the second run gets the users normally.
    servidor.Script("GetUsersDefinition", ScriptedReply::SoapFault("Sem permissão"), 1);

    const ResultadoSincronia falha = RegistraESincroniza(sessao, servicos, nullptr);
    EXPECT_FALSE(falha.Ok);
    EXPECT_EQ(falha.Status, "Falha na sincronização");
    EXPECT_NE(falha.Mensagem.find("Sem permissão"), std::string::npos) << falha.Mensagem;
    // Nothing reaches the file before the settings step.
    EXPECT_EQ(Ini("WorkStation", "Id"), "0");
    EXPECT_EQ(Ini("WebService", "Sec1"), "<ausente>");

    // The retry reuses the id from the first registration. The server still saw one
    // RegisterStation and holds one station, and the file gets Id 1.
    const ResultadoSincronia nova = RegistraESincroniza(sessao, servicos, nullptr);
    EXPECT_TRUE(nova.Ok) << nova.Mensagem;
    EXPECT_EQ(servidor.Requests("RegisterStation").size(), 1u);
    EXPECT_EQ(servidor.DataCopy().Stations.size(), 1u);
    EXPECT_EQ(Ini("WorkStation", "Id"), "1");
}

TEST_F(RegistraESincronizaTest, SemClassesOuSemUsuariosNaoConfigura) {
    // A well-formed SOAP answer with numUsers 0 and an empty SourceUsers.
    const std::string semUsuarios =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
        "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><GetUsersDefinitionResponse "
        "xmlns=\"urn:ZRWSCapture\"><GetUsersDefinitionResult><ErrorMessage /><numUsers>0</numUsers><SourceUsers />"
        "</GetUsersDefinitionResult></GetUsersDefinitionResponse></soap:Body></soap:Envelope>";
    struct Caso {
        const char* nome;
        std::function<void()> prepara;
        std::string mensagem;
    } casos[] = {
        {"sem classes", [&] { servidor.EditData([](CaptureData& d) { d.Classes.clear(); }); },
         "Não foram retornados Processos, entre em contato com o suporte técnico"},
        {"sem usuários", [&] { servidor.Script("GetUsersDefinition", ScriptedReply::RawBody(semUsuarios)); },
         "Não foram retornados Usuários, entre em contato com o suporte técnico"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        // Each row restarts from the demo data with no scripts, so the previous row's change does
        // not leak into this one.
        servidor.EditData([](CaptureData& d) { d = DemoCaptureData(); });
        servidor.ClearScripts();
        c.prepara();
        const ResultadoSincronia resultado = RegistraESincroniza(sessao, servicos, nullptr);
        EXPECT_FALSE(resultado.Ok);
        EXPECT_EQ(resultado.Status, "Falha na sincronização");
        EXPECT_EQ(resultado.Mensagem, c.mensagem);
        EXPECT_EQ(Ini("WorkStation", "Id"), "0");
        EXPECT_EQ(Ini("WebService", "Sec1"), "<ausente>");
    }
}

// Covers three refusals: the server's own error for a wrong password, and ids 0 and -4 that the
// station cannot use. None may reach synchronisation (no GetClass28Definition request), the
// session's StationId or the file.
TEST_F(RegistraESincronizaTest, RegistroRecusadoNaoSincronizaNemGrava) {
    struct Caso {
        const char* nome;
        std::string senha;
        std::int64_t proximoId;
        std::string mensagem;
    } casos[] = {
        {"senha errada", "errada", 1, "ER - Usuário ou senha inválidos"},
        {"id zero", "senha123", 0, "O servidor não atribuiu uma identificação válida à estação (Id 0)"},
        {"id negativo", "senha123", -4, "O servidor não atribuiu uma identificação válida à estação (Id -4)"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        // Requests are cleared for each row, so the GetClass28Definition check sees only this
        // row's traffic.
        servidor.ClearRequests();
        servidor.EditData([&](CaptureData& d) { d.NextStationId = c.proximoId; });
        sessao.Senha = c.senha;
        const ResultadoSincronia resultado = RegistraESincroniza(sessao, servicos, nullptr);
        EXPECT_FALSE(resultado.Ok);
        EXPECT_EQ(resultado.Status, "Falha no Registro da Estação");
        EXPECT_EQ(resultado.Mensagem, c.mensagem);
        EXPECT_EQ(sessao.Config.StationId, 0);
        EXPECT_TRUE(servidor.Requests("GetClass28Definition").empty());
        EXPECT_EQ(Ini("WorkStation", "Id"), "0");
    }
}

TEST_F(RegistraESincronizaTest, ServidorInacessivelDizOErro) {
    // Port 1 on loopback normally has no listener, so the connection fails at once. The transport
    // error must come back with the "Erro: " prefix, and FetchCapLocations must return false.
    sessao.Config.URL = "http://127.0.0.1:1/ZRWSCapture/ZRWSCapture.asmx";
    const rResultado registro = servicos.RegisterStationOnServer("operador", "senha123", "Estação 1");
    EXPECT_FALSE(registro.Ok());
    EXPECT_EQ(registro.Mensagem.rfind("Erro: ", 0), 0u) << registro.Mensagem;
    ZRWSCapLocationDefinition locais;
    EXPECT_FALSE(servicos.FetchCapLocations("operador", "senha123", locais));
}

using ServicosWizardTest = EstacaoNovaTest;

// The upload address goes to both SendFile and EndFile, and the session config follows what was
// written to the file.
TEST_F(ServicosWizardTest, EnderecosDaInstanciaNoArquivoENoRegistro) {
    ASSERT_TRUE(servicos.SaveInstanceUrls("https://s/abc/WSCapture/c.asmx", "https://s/abc/WSUpload/u.php"));
    EXPECT_EQ(Ini("WebService", "URL"), "https://s/abc/WSCapture/c.asmx");
    EXPECT_EQ(Ini("Upload", "SendFile"), "https://s/abc/WSUpload/u.php");
    EXPECT_EQ(Ini("Upload", "EndFile"), "https://s/abc/WSUpload/u.php");
    EXPECT_EQ(sessao.Config.URL, "https://s/abc/WSCapture/c.asmx");
    EXPECT_EQ(sessao.Config.EndFile, "https://s/abc/WSUpload/u.php");

    // A file that cannot be written leaves the record as it was.
    sessao.IniFileName = estacao.Base() + "sem-pasta/station.ini";
    EXPECT_FALSE(servicos.SaveInstanceUrls("https://outro/x/WSCapture/c.asmx", "https://outro/x/WSUpload/u.php"));
    EXPECT_EQ(sessao.Config.URL, "https://s/abc/WSCapture/c.asmx");
    // SaveWizardConfig writes to the same path under the missing folder, so it fails as well.
    EXPECT_FALSE(servicos.SaveWizardConfig());
}

// The wizard never reports as saved a station it could not write: a read-only station file stays as it was.
TEST_F(ServicosWizardTest, ArquivoSomenteLeituraNaoEGravado) {
    // Whole file bytes are compared, not keys, so any change at all to the read-only file would
    // show.
    const std::string antes = ReadFileBytes(sessao.IniFileName);
    chmod(sessao.IniFileName.c_str(), 0400);
    sessao.Config.StationId = 1234;
    EXPECT_FALSE(servicos.SaveWizardConfig());
    EXPECT_EQ(ReadFileBytes(sessao.IniFileName), antes);
}

TEST_F(ServicosWizardTest, LocalidadesDoServidor) {
    ZRWSCapLocationDefinition locais;
    ASSERT_TRUE(servicos.FetchCapLocations("operador", "senha123", locais));
    EXPECT_EQ(locais.ErrorMessage, "");
    ASSERT_EQ(locais.numCapLocations, 2);
    EXPECT_EQ(locais.DocTypes[1].Code, "LOC02");
    const auto pedidos = servidor.Requests("GetCapLocationDefinition");
    ASSERT_EQ(pedidos.size(), 1u);
    // Unlike RegisterStation, this request carries no charset parameter, and it sends
    // includeCaptureWeb as false.
    EXPECT_EQ(pedidos[0].Header("Content-Type").find("charset"), std::string::npos);
    EXPECT_NE(pedidos[0].Body.find("<includeCaptureWeb>false</includeCaptureWeb>"), std::string::npos);

    // A wrong password is still a completed call: the function returns true and the refusal comes
    // back in ErrorMessage. A transport failure, by contrast, returns false.
    ASSERT_TRUE(servicos.FetchCapLocations("operador", "errada", locais));
    EXPECT_NE(locais.ErrorMessage, "");
}

TEST_F(ServicosWizardTest, ListaDeInstanciasDeArquivo) {
    const std::string arquivo = estacao.Base() + "Instancias.xml";
    WriteFileBytes(arquivo, "<Instancias><Instancia name=\"Centro\" URLWS=\"a\" URLWSUPLOAD=\"b\"/></Instancias>");
    std::string xml;
    // A local path is read as a file, and a missing one fails with a message that names the path.
    const rResultado lida = servicos.LeFonteInstancias(arquivo, xml);
    ASSERT_TRUE(lida.Ok()) << lida.Mensagem;
    EXPECT_NE(xml.find("Centro"), std::string::npos);
    const rResultado faltando = servicos.LeFonteInstancias(estacao.Base() + "nao-existe.xml", xml);
    EXPECT_FALSE(faltando.Ok());
    EXPECT_NE(faltando.Mensagem.find("nao-existe.xml"), std::string::npos);
}

// A list on the network comes through the station's HTTP set-up: a missing one and one above 4 MiB are refused
// with the reason.
TEST_F(ServicosWizardTest, ListaDeInstanciasDaRede) {
    httplib::Server paginas;
    paginas.Get("/lista.xml", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<Instancias><Instancia name=\"Centro\" URLWS=\"a\" URLWSUPLOAD=\"b\"/></Instancias>",
                        "text/xml");
    });
    paginas.Get("/grande.xml", [](const httplib::Request&, httplib::Response& res) {
        // (4u << 20) + 1 is 4,194,305 bytes, one byte above 4 MiB.
        res.set_content(std::string((4u << 20) + 1, 'x'), "text/xml");
    });
    // bind_to_any_port picks a free port and returns it, or a negative value if binding failed.
    const int porta = paginas.bind_to_any_port("127.0.0.1");
    ASSERT_GT(porta, 0);
    // listen_after_bind blocks, so it runs on its own thread. The stop and join at the end must
    // run before paginas and the lambda's captures go out of scope.
    std::thread linha([&] { paginas.listen_after_bind(); });
    const std::string base = "http://127.0.0.1:" + std::to_string(porta);
    const struct {
        std::string caminho;
        bool lida;
        std::string trecho;
    } casos[] = {
        {"/lista.xml", true, "Centro"},
        {"/nada.xml", false, "HTTP 404"},
        {"/grande.xml", false, "maior que o limite"},
    };
    for (const auto& c : casos) {
        std::string xml;
        const rResultado lida = servicos.LeFonteInstancias(base + c.caminho, xml);
        EXPECT_EQ(lida.Ok(), c.lida) << c.caminho;
        EXPECT_NE((c.lida ? xml : lida.Mensagem).find(c.trecho), std::string::npos)
            << c.caminho << ": " << lida.Mensagem;
    }
    paginas.stop();
    linha.join();
}

} // namespace
