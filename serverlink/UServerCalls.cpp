/*
 * Wraps single calls to the capture SOAP service: user validation, location name, capture
 * locations, station registration, delivery receipt number and the version check. Each call turns
 * a thrown exception into an rResultado, or into false, so none reaches the caller. Some calls
 * build the client from the station's configuration with GetZRWSCaptureSoap, others from
 * StationEndpoint with a given url. Failed validation, location lookup and version check calls are
 * written with ServerCallTrace, forced.
 */
#include "serverlink/UServerCalls.h"

#include "foundation/UEstacao.h"
#include "foundation/UTrace.h"
#include "platform/UProgramas.h"
#include "serverlink/zrwscapture.h"

#include <ctime>

namespace {

bool StartsWith(const std::string& text, const char* prefix) {
    // rfind starting at 0 can only match at the start: "ERRO x" starts with "ER", "OK ER" does
    // not.
    return text.rfind(prefix, 0) == 0;
}

// Blanks and control characters around the text, as the server's answers may carry them.
std::string TrimBlanks(const std::string& text) {
    // Every byte up to 0x20 counts as blank; the unsigned cast keeps bytes of 0x80 and above from
    // counting.
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    size_t b = 0, e = text.size();
    while (b < e && blank(text[b]))
        ++b;
    // e > b stops at b, so an all-blank answer gives "".
    while (e > b && blank(text[e - 1]))
        --e;
    return text.substr(b, e - b);
}

} // namespace

std::string ServerCallTraceFile(const TEstacao& estacao) {
    // An empty setting falls back to the program folder's trace.log.
    return estacao.ServerCallTraceFile.empty() ? PastaPrograma() + "trace.log" : estacao.ServerCallTraceFile;
}

bool AppendTextLine(const std::string& fileName, const std::string& line) noexcept {
    return AppendLineNoHeader(fileName, line);
}

void ServerCallTrace(const TEstacao& estacao, const std::string& message, bool force) noexcept {
    try {
        // Tracing is on only when TraceEnabled is exactly 1; any other value needs force.
        if (estacao.Config.TraceEnabled != 1 && !force)
            return;
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        // If the local time cannot be had, the line is dropped.
        if (!localtime_r(&now, &local))
            return;
        AppendTextLine(ServerCallTraceFile(estacao), TraceLine(message, local));
    } catch (...) {
    }
}

rResultado ValidateUserOnServer(const TEstacao& estacao, const std::string& userName, const std::string& password) {
    try {
        ZRWSCaptureSoap servico = GetZRWSCaptureSoap(estacao.Config);
        const std::string resposta = servico.ValidateUser(userName, password);
        if (resposta == "OK")
            return Sucesso();
        return Falha(ECodigoResultado::Falha, "Usuário ou Senha Inválidos", resposta);
    } catch (const std::exception& e) {
        ServerCallTrace(estacao, std::string("Erro :") + e.what(), true);
        const std::string mensagem = std::string("Falha ao validar usuário\r") + e.what();
        return Falha(ECodigoResultado::Servidor, mensagem, e.what());
    }
}

rResultado FetchLocationName(const TEstacao& estacao, std::string& reply, const std::string& userName,
                             const std::string& password) {
    const rFonteCaptura& config = estacao.Config;
    // passo holds the last step reached, so the catch names where the call broke: an exception
    // inside GetLocationNameFromUser reports step "03".
    std::string passo;
    try {
        passo = "01 - Falha ao Criar Conexão SOAP";
        SoapEndpoint endereco = StationEndpoint(config.URL, config);
        passo = "02 - Falha ao Criar Conexão SOAP";
        ZRWSCaptureSoap servico(std::move(endereco), false);
        passo = "03 - Falha ao Executar GetLocationNameFromUser";
        reply = servico.GetLocationNameFromUser(userName, password);
        if (StartsWith(reply, "ER"))
            return Falha(ECodigoResultado::Servidor, reply, reply);
        return Sucesso();
    } catch (const std::exception& e) {
        ServerCallTrace(estacao, "Erro: " + passo + " " + e.what() + " " + "WebService: " + config.URL, true);
        const auto* soapError = dynamic_cast<const SoapError*>(&e);
        // An Xml error means the reply could not be parsed; the operator gets a fixed text with
        // the URL, and the raw reason goes in the detail.
        if (soapError && soapError->Kind() == SoapErrorKind::Xml) {
            return Falha(ECodigoResultado::Servidor,
                         "Erro: " + passo + " Servidor não respondeu a chamada corretamente. " + "\r" +
                             "WebService: " + config.URL,
                         e.what());
        }
        return Falha(ECodigoResultado::Servidor, "Erro: " + passo + " " + e.what(), e.what());
    }
}

rResultado FetchCapLocations(const rFonteCaptura& config, const std::string& url, const std::string& userName,
                             const std::string& password, ZRWSCapLocationDefinition& locations) {
    try {
        ZRWSCaptureSoap servico(StationEndpoint(url, config), false);
        locations = servico.GetCapLocationDefinition(userName, password, false);
        return Sucesso();
    } catch (const std::exception& e) {
        return Falha(ECodigoResultado::Servidor, e.what(), e.what());
    }
}

rResultado RegisterStation(const rFonteCaptura& config, const std::string& url, const std::string& userName,
                           const std::string& password, const std::string& macAddress, const std::string& stationName,
                           int hasWebCam, ZRWSCaptureStationRegister& reply) {
    try {
        ZRWSCaptureSoap servico(StationEndpoint(url, config), true);
        reply = servico.RegisterStation(userName, password, macAddress, stationName, hasWebCam);
        return Sucesso();
    } catch (const std::exception& e) {
        return Falha(ECodigoResultado::Servidor, std::string("Erro: ") + e.what(), e.what());
    }
}

rResultado NewDeliveryProtocol(const SoapEndpoint& via, const std::string& userName, const std::string& password,
                               std::int64_t stationId, const std::string& batches, std::int64_t& number) {
    try {
        ZRWSCaptureSoap servico(via, true);
        number = servico.NewDeliveryProtocol(userName, password, stationId, batches);
        return Sucesso();
    } catch (const std::exception& e) {
        return Falha(ECodigoResultado::Servidor, e.what(), e.what());
    }
}

bool CheckVersionOnServer(const TEstacao& estacao, std::string& url, const std::string& version) {
    try {
        ZRWSCaptureSoap servico = GetZRWSCaptureSoap(estacao.Config);
        const std::string resposta = servico.CaptureVersionCheck(estacao.Config.StationId, version);
        url = resposta;
        // "OK" is tested before trimming, while url already holds the raw answer.
        if (resposta == "OK")
            return false;
        const std::string limpa = TrimBlanks(resposta);
        return !limpa.empty() && limpa != "http";
    } catch (const std::exception& e) {
        // The update check runs on its own thread: nothing may escape, and a failed call starts no updater.
        ServerCallTrace(estacao, std::string("Erro :") + e.what(), true);
    } catch (...) {
        // This catches anything thrown that is not a std::exception, so it cannot leave the update
        // thread either.
        ServerCallTrace(estacao, "Erro : falha desconhecida na verificação de versão", true);
    }
    return false;
}
