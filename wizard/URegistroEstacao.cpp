/*
 * Turns the server's registration answer into settings: first a refusal test on the error text and
 * the id, then ScannerIP mapped to a capture type. A Lexmark address is accepted by the same IPv4
 * check that ValidateLexmarkSettings uses. Instance addresses are rebuilt by splicing a name in
 * before "/WS". The instance list is read with pugixml from the root's child elements. The
 * station-name checks test the text against Windows-1252 and a minimum length.
 */
#include "wizard/URegistroEstacao.h"

#include "foundation/UUtils.h"
#include "platform/Cp1252.h"

#include <pugixml.hpp>

#include <algorithm>
#include <climits>

namespace {

bool ComecaCom(const std::string& texto, const char* prefixo) {
    // rfind from position 0 can only match at the start, so this is a prefix test.
    return texto.rfind(prefixo, 0) == 0;
}

// The capture type the server gave the station by its ScannerIP.
void AplicaTipoCaptura(const std::string& scannerIp, rFonteCaptura& config) {
    // Both are reset first, so a ScannerIP that matches no case leaves TipoFonte empty and the
    // wizard then asks for the type on its own page. Extension keeps its old value in that case.
    config.TipoFonte = "";
    config.LexmarkIp = "0.0.0.0";
    if (scannerIp == "TWAIN") {
        config.TipoFonte = "TWAIN";
    } else if (scannerIp == "DIR=JPG" || scannerIp == "DIR=TIF") {
        config.TipoFonte = "DIRETORIO";
        config.Extension = scannerIp == "DIR=JPG" ? "jpg" : "tif";
    } else if (!IsInvalidIPv4(scannerIp) || scannerIp == "0.0.0.0") {
        config.TipoFonte = "LEXMARK";
        config.Extension = "tif";
        config.LexmarkIp = scannerIp;
    }
}

// The value of a run of digits, held at 1000 once it passes any valid part.
int ValorParte(const std::string& parte) {
    int valor = 0;
    for (char c : parte)
        valor = std::min(valor * 10 + (c - '0'), 1000);
    return valor;
}

} // namespace

rResultado AplicaRegistroEstacao(const ZRWSCaptureStationRegister& resposta, const std::string& nomeEstacao,
                                 rFonteCaptura& config) {
    if (ComecaCom(resposta.ErrorMessage, "ER"))
        return Falha(ECodigoResultado::Servidor, resposta.ErrorMessage);
    // A station kept with such an id would pass for registered and run the wizard again at the next start.
    if (resposta.StationID <= 0 || resposta.StationID > INT_MAX) {
        std::string mensagem = "O servidor não atribuiu uma identificação válida à estação (Id " +
                               std::to_string(resposta.StationID) + ")";
        if (!resposta.ErrorMessage.empty())
            mensagem += "\r" + resposta.ErrorMessage;
        return Falha(ECodigoResultado::Servidor, mensagem);
    }
    AplicaTipoCaptura(resposta.ScannerIP, config);
    config.NomeJob = nomeEstacao;
    config.StationId = static_cast<int>(resposta.StationID);
    config.LocationName = resposta.LocationName;
    config.LocationCode = resposta.LocationCode;
    return Sucesso();
}

std::string BuildInstanceUrl(const std::string& instancia, const std::string& endereco) {
    const size_t barras = endereco.find("//");
    if (barras == std::string::npos)
        return endereco;
    const size_t fimServidor = endereco.find('/', barras + 2);
    if (fimServidor == std::string::npos)
        return endereco;
    const size_t servico = endereco.find("/WS", fimServidor);
    if (servico == std::string::npos)
        return endereco;
    return endereco.substr(0, fimServidor + 1) + instancia + endereco.substr(servico);
}

rResultado LeListaInstancias(const std::string& xml, std::vector<TInstance>& instancias) {
    // Cleared first, so a parse failure leaves the list empty.
    instancias.clear();
    pugi::xml_document documento;
    const pugi::xml_parse_result lido = documento.load_buffer(xml.data(), xml.size());
    if (!lido)
        return Falha(ECodigoResultado::Configuracao,
                     std::string("Lista de instâncias inválida: ") + lido.description());
    for (pugi::xml_node no : documento.document_element().children()) {
        if (no.type() != pugi::node_element)
            continue;
        TInstance instancia;
        instancia.name = no.attribute("name").as_string();
        // The name falls back to the instance attribute; a missing attribute reads as an empty
        // string.
        if (instancia.name.empty())
            instancia.name = no.attribute("instance").as_string();
        instancia.URLWS = no.attribute("URLWS").as_string();
        instancia.URLWSUPLOAD = no.attribute("URLWSUPLOAD").as_string();
        instancias.push_back(std::move(instancia));
    }
    return Sucesso();
}

bool IsInvalidIPv4(const std::string& texto) {
    // An empty text has no dots and returns here, before front() and back() are read.
    if (std::count(texto.begin(), texto.end(), '.') != 3 || texto.front() == '.' || texto.back() == '.')
        return true;
    if (!std::all_of(texto.begin(), texto.end(), [](char c) { return c == '.' || (c >= '0' && c <= '9'); }))
        return true;
    size_t inicio = 0;
    for (int n = 0; n < 4; ++n) {
        const size_t fim = n < 3 ? texto.find('.', inicio) : texto.size();
        const std::string parte = texto.substr(inicio, fim - inicio);
        // The last part has no length limit here; ValorParte's cap still brings a long one above
        // 254.
        if (parte.empty() || (n < 3 && parte.size() > 3))
            return true;
        const int valor = ValorParte(parte);
        if (valor > 254 || (parte[0] == '0' && (n == 0 || valor != 0)))
            return true;
        inicio = fim + 1;
    }
    return false;
}

rResultado ValidateLexmarkSettings(const std::string& ip, const std::string& nomeEstacao) {
    if (ip.empty() || IsInvalidIPv4(ip))
        return Falha(ECodigoResultado::Configuracao, "Ip da Multifuncional inválido", "", 2);
    // The settings file is Windows-1252: a name it cannot hold would be stored other than the server knows it.
    if (Trim(nomeEstacao).empty() || !FitsCp1252(nomeEstacao))
        return Falha(ECodigoResultado::Configuracao, "Identificador da Estação inválido", "", 3);
    return Sucesso();
}

std::string ValidaIdentificacaoEstacao(const std::string& texto) {
    const std::string t = Trim(texto);
    // The settings file is Windows-1252: a name it cannot hold would be registered as typed but stored with "?".
    if (t.empty() || !FitsCp1252(texto))
        return "Indentificação da Estação inválida";
    // Length is counted on the trimmed text, so surrounding blanks do not count. The default word
    // alone is refused whatever its count.
    if (t == "Estação" || CharCount(t) <= 6)
        return "Indentificação da Estação deve ter no mínimo sete caracteres";
    return "";
}
