#pragma once
#include "foundation/UResultado.h"
#include "serverlink/zrwscapture.h"

struct TEstacao;

#include <cstdint>
#include <string>

// Login and version calls to the capture service. Their failures go to a trace file of their own,
// "trace.log" in the running program's folder, written without header lines.

// Success only when the server answers exactly "OK"; any other answer is a refusal (Falha, the answer in
// Detalhe). A failed call (Servidor) traces "Erro :" + reason, forced, and comes back with "Falha ao validar
// usuário\r" + reason for the operator.
rResultado ValidateUserOnServer(const TEstacao& estacao, const std::string& userName, const std::string& password);

// Success when the server named a location; reply then holds it. A failure (Servidor) when the server's answer
// begins with "ER" (reply keeps it, and so does the message) or the call failed (the message is "Erro: " + the
// step + the reason; reply untouched).
rResultado FetchLocationName(const TEstacao& estacao, std::string& reply, const std::string& userName,
                             const std::string& password);

// The capture locations the server offers, on the station's way (config) to url. A failed call is Servidor with the
// call's error as its text; nothing is traced.
rResultado FetchCapLocations(const rFonteCaptura& config, const std::string& url, const std::string& userName,
                             const std::string& password, ZRWSCapLocationDefinition& locations);

// Registers the station with the server on the station's way (config) to url; reply holds the server's answer. A failed
// call is Servidor with "Erro: " + the call's error as its text.
rResultado RegisterStation(const rFonteCaptura& config, const std::string& url, const std::string& userName,
                           const std::string& password, const std::string& macAddress, const std::string& stationName,
                           int hasWebCam, ZRWSCaptureStationRegister& reply);

// A new delivery receipt number for the batches (comma-separated) through via. A failed call is Servidor with
// the call's error as its text; number untouched.
rResultado NewDeliveryProtocol(const SoapEndpoint& via, const std::string& userName, const std::string& password,
                               std::int64_t stationId, const std::string& batches, std::int64_t& number);

// True when the caller is to start the updater with url, which receives the server's answer untrimmed.
// "OK", blanks only and "http" mean no update; a failed call is no update either (traced, url untouched).
bool CheckVersionOnServer(const TEstacao& estacao, std::string& url, const std::string& version);

// Writes date, time and message to ServerCallTraceFile() when [Geral] TraceEnabled is 1 or force is true.
// A line that cannot be written is dropped: tracing never fails the routine whose failure it records.
void ServerCallTrace(const TEstacao& estacao, const std::string& message, bool force) noexcept;

// Appends the line and a line end (Windows-1252, CR LF), creating the file without a header;
// true when the whole line was written.
bool AppendTextLine(const std::string& fileName, const std::string& line) noexcept;

// "trace.log" in the folder of the running program's executable, or the context's ServerCallTraceFile.
std::string ServerCallTraceFile(const TEstacao& estacao);
