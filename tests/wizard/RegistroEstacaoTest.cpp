/*
 * Checks the station-registration helpers on their own, with no server or file: rewriting a
 * service address for an instance, judging an IPv4 text, the Lexmark settings and the station
 * name, applying a registration answer to the capture settings, and reading the instance list XML.
 * Each test is a table, so a new case is one more row, and a SCOPED_TRACE or a streamed value
 * names the row that failed.
 */
#include "support/TestSupport.h"
#include "wizard/URegistroEstacao.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(BuildInstanceUrl, TrocaOTrechoAntesDeWSESemWSDeixaComoEsta) {
    struct Caso {
        std::string instancia, endereco, esperado;
    } casos[] = {
        {"abc", "https://server/old/WSCapture/x.asmx", "https://server/abc/WSCapture/x.asmx"},
        {"abc", "https://server/WSCapture/x.asmx", "https://server/abc/WSCapture/x.asmx"},
        {"abc", "http://127.0.0.1:8080/a/b/WSUpload/up.php", "http://127.0.0.1:8080/abc/WSUpload/up.php"},
        // A host whose name holds "WS" is no service segment.
        {"abc", "https://WSserver/old/WSCapture/x.asmx", "https://WSserver/abc/WSCapture/x.asmx"},
        {"abc", "http://127.0.0.1:8080/ZRWSCapture/ZRWSCapture.asmx",
         "http://127.0.0.1:8080/ZRWSCapture/ZRWSCapture.asmx"},
        {"abc", "https://WSserver/captura.asmx", "https://WSserver/captura.asmx"},
        {"abc", "https://server", "https://server"},
        {"abc", "sem barras /WS", "sem barras /WS"},
        {"", "https://server/old/WSCapture/x.asmx", "https://server//WSCapture/x.asmx"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.endereco);
        const std::string uma = BuildInstanceUrl(c.instancia, c.endereco);
        EXPECT_EQ(uma, c.esperado);
        // The instance page rewrites the address before every test: the second time changes nothing.
        EXPECT_EQ(BuildInstanceUrl(c.instancia, uma), uma);
    }
    // An empty instance leaves an empty segment (server//WSCapture), and a later non-empty
    // instance must replace that segment rather than sit beside it.
    EXPECT_EQ(BuildInstanceUrl("abc", BuildInstanceUrl("", "https://server/old/WSCapture/x.asmx")),
              "https://server/abc/WSCapture/x.asmx");
}

TEST(IsInvalidIPv4, SoQuatroNumerosDe0A254SemZerosALesquerda) {
    struct Caso {
        const char* texto;
        bool invalido;
    } casos[] = {
        {"10.0.0.1", false}, {"192.168.0.10", false}, {"1.2.3.254", false}, {"10.0.0.0", false},
        {"0.0.0.0", true},   {"010.0.0.1", true},     {"10.0.0.255", true}, {"192.168.0.300", true},
        {"10.0.0.", true},   {".10.0.0", true},       {"10..0.1", true},    {"10.0.0.1.5", true},
        {"10.0.1", true},    {"10.01.0.1", true},     {"1000.0.0.1", true}, {"10.0.0.a", true},
        {"", true},          {"abc", true},           {" 10.0.0.1", true},  {"10.0.0.99999999999999", true},
    };
    for (const auto& c : casos)
        EXPECT_EQ(IsInvalidIPv4(c.texto), c.invalido) << c.texto;
}

// The address is checked first, so when both are bad only the IP error (Subcodigo 2) comes back.
// The name error is Subcodigo 3, and a name of only spaces counts as empty. The table writes 255
// for an Ok result, whose Subcodigo is not compared.
TEST(ValidateLexmarkSettings, EnderecoAntesDoNome) {
    struct Caso {
        const char *ip, *nome;
        int codigo;
        const char* mensagem;
    } casos[] = {
        {"192.168.0.300", "Estação 1", 2, "Ip da Multifuncional inválido"},
        {"", "", 2, "Ip da Multifuncional inválido"},
        {"192.168.0.10", "", 3, "Identificador da Estação inválido"},
        {"192.168.0.10", "   ", 3, "Identificador da Estação inválido"},
        {"192.168.0.10", "Estação 1", 255, ""},
    };
    for (const auto& c : casos) {
        const rResultado validos = ValidateLexmarkSettings(c.ip, c.nome);
        EXPECT_EQ(validos.Ok() ? 255 : validos.Subcodigo, c.codigo) << c.ip << "/" << c.nome;
        EXPECT_EQ(validos.Mensagem, c.mensagem);
    }
}

// Length is judged in characters, not UTF-8 bytes, so each accented letter counts once. A text of
// only blanks or tabs gets the invalid message, not the too-short one.
TEST(ValidaIdentificacaoEstacao, ContaCaracteresNaoBytes) {
    const std::string curto = "Indentificação da Estação deve ter no mínimo sete caracteres";
    struct Caso {
        std::string texto, mensagem;
    } casos[] = {
        {"Estação 1", ""},
        {"  Estação RH 3  ", ""},
        {"Loja 12", ""},
        {"Estação", curto},
        {" Estação ", curto},
        {"Caixa", curto},
        // Six characters, eight bytes.
        {"Ação 1", curto},
        {"", "Indentificação da Estação inválida"},
        {"   \t ", "Indentificação da Estação inválida"},
    };
    for (const auto& c : casos)
        EXPECT_EQ(ValidaIdentificacaoEstacao(c.texto), c.mensagem) << "'" << c.texto << "'";
}

TEST(AplicaRegistroEstacao, TipoDeCapturaPeloScannerIP) {
    struct Caso {
        std::string scannerIp, tipoFonte, extensao, ip;
    } casos[] = {
        {"TWAIN", "TWAIN", "xxx", "0.0.0.0"},
        {"DIR=JPG", "DIRETORIO", "jpg", "0.0.0.0"},
        {"DIR=TIF", "DIRETORIO", "tif", "0.0.0.0"},
        {"192.168.0.10", "LEXMARK", "tif", "192.168.0.10"},
        {"0.0.0.0", "LEXMARK", "tif", "0.0.0.0"},
        {"dir=jpg", "", "xxx", "0.0.0.0"},
        {"abc", "", "xxx", "0.0.0.0"},
        {"", "", "xxx", "0.0.0.0"},
        {"10.0.0.255", "", "xxx", "0.0.0.0"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.scannerIp);
        // These starting values differ from what most rows expect, so TipoFonte, Extension and
        // LexmarkIp show whether the function kept or replaced them.
        rFonteCaptura config;
        config.TipoFonte = "TWAIN";
        config.Extension = "xxx";
        config.LexmarkIp = "1.1.1.1";
        ZRWSCaptureStationRegister resposta;
        resposta.StationID = 42;
        resposta.LocationName = "Agência Centro";
        resposta.LocationCode = "LOC01";
        resposta.ScannerIP = c.scannerIp;
        // The job name is stored exactly as passed, surrounding spaces included.
        ASSERT_TRUE(AplicaRegistroEstacao(resposta, " Estação 1 ", config).Ok());
        EXPECT_EQ(config.TipoFonte, c.tipoFonte);
        EXPECT_EQ(config.Extension, c.extensao);
        EXPECT_EQ(config.LexmarkIp, c.ip);
        EXPECT_EQ(config.NomeJob, " Estação 1 ");
        EXPECT_EQ(config.StationId, 42);
        EXPECT_EQ(config.LocationName, "Agência Centro");
        EXPECT_EQ(config.LocationCode, "LOC01");
    }
}

// An answer is refused for a server error of the "ER - ..." form, or for a StationID outside
// 1..INT_MAX, which the station's int field cannot hold. With a valid id, other server text is
// ignored. With a refused id, that text follows the id message after a carriage return.
TEST(AplicaRegistroEstacao, RecusaPorEROuPorIdQueAEstacaoNaoGuarda) {
    struct Caso {
        std::int64_t id;
        std::string erro;
        bool aceito;
        std::string mensagem;
    } casos[] = {
        {7, "", true, ""},
        {7, "Aviso do servidor", true, ""},
        {7, "ER - Usuário sem permissão", false, "ER - Usuário sem permissão"},
        {0, "", false, "O servidor não atribuiu uma identificação válida à estação (Id 0)"},
        {-3, "Cadastro pendente", false,
         "O servidor não atribuiu uma identificação válida à estação (Id -3)\rCadastro pendente"},
        {std::int64_t{INT_MAX} + 1, "", false,
         "O servidor não atribuiu uma identificação válida à estação (Id 2147483648)"},
        {INT_MAX, "", true, ""},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.id);
        rFonteCaptura config;
        ZRWSCaptureStationRegister resposta;
        resposta.StationID = c.id;
        resposta.ErrorMessage = c.erro;
        resposta.ScannerIP = "TWAIN";
        const rResultado registro = AplicaRegistroEstacao(resposta, "Estação 1", config);
        EXPECT_EQ(registro.Ok(), c.aceito);
        EXPECT_EQ(registro.Mensagem, c.mensagem);
        // On refusal the settings are left alone: StationId stays 0 and NomeJob stays empty.
        EXPECT_EQ(config.StationId, c.aceito ? static_cast<int>(c.id) : 0);
        EXPECT_EQ(config.NomeJob, c.aceito ? "Estação 1" : "");
    }
}

// Instancia children of the root are read in document order and comments are skipped. An empty
// name falls back to the instance attribute, and a missing URLWSUPLOAD reads as empty.
TEST(LeListaInstancias, FilhosDaRaizNaOrdem) {
    std::vector<TInstance> instancias;
    ASSERT_TRUE(LeListaInstancias("<?xml version=\"1.0\"?><Instancias>"
                                  "<Instancia name=\"Centro\" URLWS=\"https://s/centro/WSCapture/c.asmx\" "
                                  "URLWSUPLOAD=\"https://s/centro/WSUp\"/>"
                                  "<!-- desativada -->"
                                  "<Instancia name=\"\" instance=\"Norte\" URLWS=\"https://s/norte/WSCapture/c.asmx\"/>"
                                  "</Instancias>",
                                  instancias)
                    .Ok());
    ASSERT_EQ(instancias.size(), 2u);
    EXPECT_EQ(instancias[0].name, "Centro");
    EXPECT_EQ(instancias[0].URLWSUPLOAD, "https://s/centro/WSUp");
    EXPECT_EQ(instancias[1].name, "Norte");
    EXPECT_EQ(instancias[1].URLWS, "https://s/norte/WSCapture/c.asmx");
    EXPECT_EQ(instancias[1].URLWSUPLOAD, "");

    // Unclosed XML fails and also empties the vector, which still held the two entries read above.
    const rResultado invalida = LeListaInstancias("<Instancias><Instancia name=\"x\">", instancias);
    EXPECT_FALSE(invalida.Ok());
    EXPECT_TRUE(instancias.empty());
    EXPECT_EQ(invalida.Mensagem.rfind("Lista de instâncias inválida: ", 0), 0u) << invalida.Mensagem;
}

} // namespace
