// Upload of a 5 MB package in parts of 10 KiB through the upload service (EnviaArquivoWS: cutting, one Upload
// call per part over one connection, Merge) against the loopback server in a process of its own, measured
// against the bound the protocol's round trips set: libcurl alone posting the same requests, built beforehand, the
// Upload envelopes over one kept connection and the Merge over one of its own, as the station sends them. Both
// sides time their Merge: a send is not done until the server has joined the package, and the server holds no
// parts between sends on either side. A second pair shows that bound against libcurl posting the same 5 MB in
// one request to the same server. Each round runs each side `times` times, interleaved, and takes the pair of sends
// of the median ratio (bench::ParMediano): one send lasts a tenth of a second, and a burst of the machine's load that
// held one or two of them moved a sum of them. Throughputs in MB/s.
//
//   UploadBench [megabytes] [part KiB] [rounds] [times]      (defaults 5, 10, 5 and 1)

#include "foundation/UEstacao.h"
#include "foundation/UTrace.h"
#include "platform/UMemoria.h"
#include "server/CaptureTestServer.h"
#include "serverlink/UEnvioWS.h"
#include "serverlink/URodadaExportacao.h"
#include "serverlink/USoapTransport.h"
#include "serverlink/Upload_ZR.h"
#include "serverlink/ZRFileUploadWS.h"

#include "Rodadas.h"
#include "ServidorFilho.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sched.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using bench::Clock;
using bench::Mediana;
using bench::Segundos;

namespace {

const int Rodadas = 5;

size_t Descarta(char*, size_t size, size_t count, void*) {
    return size * count;
}

// One POST of the bytes, as curl sends a file; false when the transfer failed.
bool PostCurl(const std::string& url, const std::string& bytes) {
    CURL* curl = curl_easy_init();
    curl_slist* cabecalhos = curl_slist_append(nullptr, "Content-Type: application/octet-stream");
    cabecalhos = curl_slist_append(cabecalhos, "Expect:");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, bytes.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(bytes.size()));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, cabecalhos);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Descarta);
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    const CURLcode codigo = curl_easy_perform(curl);
    curl_slist_free_all(cabecalhos);
    curl_easy_cleanup(curl);
    return codigo == CURLE_OK;
}

// The Upload request of every part, as the station sends it, and the Merge that joins them.
std::vector<std::string> EnvelopesDasPartes(const rFonteCaptura& config, const std::string& pacote, size_t bytesParte,
                                            const std::string& url, std::string& merge) {
    SoapClient cliente(StationEndpoint(url, config), {kZRFileUploadNamespace, kZRFileUploadNamespace}, false);
    std::vector<std::string> envelopes, nomes;
    for (size_t inicio = 0, ordem = 1; inicio < pacote.size(); inicio += bytesParte, ++ordem) {
        const std::string base64 = CodificaBase64(pacote.substr(inicio, bytesParte));
        nomes.push_back("5002._" + std::to_string(ordem));
        envelopes.push_back(cliente.Envelope("Upload", [&](pugi::xml_node op) {
            soap::Write(op, "fileName", nomes.back());
            soap::Write(op, "fileContent", base64);
        }));
    }
    merge = cliente.Envelope("Merge", [&](pugi::xml_node op) {
        soap::Write(op, "fileNames", nomes);
        soap::Write(op, "finalFileName", std::string("5002.zip"));
    });
    return envelopes;
}

// One envelope posted on the handle with the station's headers; false when it failed or was not answered 200.
bool PostaEnvelope(CURL* curl, const std::string& acao, const std::string& envelope) {
    const std::string soapAction = "SOAPAction: \"http://tempuri.org/" + acao + "\"";
    curl_slist* cabecalhos = curl_slist_append(nullptr, "Content-Type: text/xml");
    cabecalhos = curl_slist_append(cabecalhos, soapAction.c_str());
    cabecalhos = curl_slist_append(cabecalhos, "Expect:");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, cabecalhos);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, envelope.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(envelope.size()));
    long status = 0;
    const bool ok = curl_easy_perform(curl) == CURLE_OK &&
                    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status == 200;
    curl_slist_free_all(cabecalhos);
    return ok;
}

// The requests of the station's send, made beforehand: the Upload envelopes one after another on one kept
// connection, then the Merge on a connection of its own, as the station sends it; false when one failed.
bool PostaEnvio(const std::string& url, const std::vector<std::string>& envelopes, const std::string& merge) {
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Descarta);
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    bool todos = true;
    for (const std::string& envelope : envelopes)
        todos = todos && PostaEnvelope(curl, "Upload", envelope);
    curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
    todos = todos && PostaEnvelope(curl, "Merge", merge);
    curl_easy_cleanup(curl);
    return todos;
}

// Each request waits for the server's answer, and how long a round trip takes depends on where the scheduler puts
// the two ends: for a whole round, this thread stays on the processor it runs on and the server on another of those
// kept, both sides of the round alike.
bool FixaClienteEServidor(const bench::ServidorFilho& servidor) {
    const int cliente = bench::ProcessadorAtual();
    cpu_set_t mantidos;
    if (cliente < 0 || sched_getaffinity(0, sizeof mantidos, &mantidos) != 0)
        return false;
    int outro = cliente;
    for (int p = 0; p < CPU_SETSIZE && outro == cliente; ++p)
        if (p != cliente && CPU_ISSET(static_cast<size_t>(p), &mantidos))
            outro = p;
    const cpu_set_t um = bench::SoProcessador(cliente);
    if (sched_setaffinity(0, sizeof um, &um) != 0 || !servidor.FixaProcessador(outro)) {
        std::fprintf(stderr, "o cliente e o servidor não ficaram nos processadores %d e %d\n", cliente, outro);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    RetemMemoriaLiberada(); // as the station's program does
    const int megas = argc > 1 ? std::atoi(argv[1]) : 5;
    const int parteKiB = argc > 2 ? std::atoi(argv[2]) : 10;
    const int rodadas = argc > 3 ? std::max(1, std::atoi(argv[3])) : Rodadas;
    const int vezes = argc > 4 ? std::max(1, std::atoi(argv[4])) : 1;
    HttpGlobalInit();
    const fs::path pasta = fs::temp_directory_path() / ("upload-bench-" + std::to_string(getpid()));
    fs::create_directories(pasta / "Temp");
    fs::create_directories(pasta / "Zip");
    TEstacao estacao;
    estacao.Config.Diretorio = pasta.string() + "/";
    estacao.Config.TamanhoEnvioArquivo = parteKiB;
    estacao.Config.TraceEnabled = 0;
    estacao.DirZip = estacao.Config.Diretorio + "Zip/";
    estacao.IniFileName = (pasta / "station.ini").string();
    const TraceDoPrograma trace(estacao.Config);
    const RelogioLocal relogio;
    rRodadaExportacao rodada(estacao, estacao.DB, relogio, "operador", "senha123");
    std::ofstream(estacao.IniFileName) << "[WebService]\r\nConnectTimeout=15\r\nTimeOut=120\r\n";

    std::string pacote(static_cast<size_t>(megas) * 1000 * 1000, '\0');
    std::mt19937 aleatorio(7);
    for (char& c : pacote)
        c = static_cast<char>(aleatorio());
    const std::string arquivo = estacao.DirZip + "1.zip";
    std::ofstream(arquivo, std::ios::binary) << pacote;

    // Once, against a server in this process that shows what it joined: the package arrives whole.
    {
        CaptureTestServer conferente;
        if (!conferente.Start()) {
            std::fprintf(stderr, "servidor de teste não iniciou\n");
            return 1;
        }
        estacao.Config.SendFile = estacao.Config.EndFile = conferente.UploadUrl();
        const rResultado envio = EnviaArquivoWS(rodada, arquivo, "5001");
        if (!envio.Ok() || conferente.DataCopy().UploadedFiles["5001.zip"] != pacote) {
            std::fprintf(stderr, "o servidor não recebeu o pacote inteiro: %s\n", envio.Mensagem.c_str());
            return 1;
        }
    }

    bench::ServidorFilho server;
    if (!server.Inicia()) {
        std::fprintf(stderr, "capture-test-server não iniciou\n");
        return 1;
    }
    estacao.Config.SendFile = estacao.Config.EndFile = server.UploadUrl();
    const double mb = static_cast<double>(pacote.size()) / 1e6;
    const size_t bytesParte = static_cast<size_t>(parteKiB) * 1024;
    const long partes = static_cast<long>((pacote.size() + bytesParte - 1) / bytesParte);
    bench::ImprimePar("upload",
                      "EnviaArquivoWS " + std::to_string(megas) + " MB em " + std::to_string(partes) + " partes de " +
                          std::to_string(parteKiB) + " KiB",
                      "curl, os mesmos " + std::to_string(partes) + " Upload numa conexão", "razão >= 0.8", "MB/s");
    bench::ImprimePar("upload-limite", "curl, os mesmos " + std::to_string(partes) + " Upload numa conexão",
                      "curl, um POST", "-", "MB/s");
    std::string merge;
    const std::vector<std::string> envelopes =
        EnvelopesDasPartes(estacao.Config, pacote, bytesParte, server.UploadUrl(), merge);
    // Seconds of one send added to tempos; false when it failed.
    auto mede = [](const char* falha, std::vector<double>& tempos, const std::function<bool()>& envia) {
        const auto inicio = Clock::now();
        if (!envia()) {
            std::fprintf(stderr, "%s\n", falha);
            return false;
        }
        tempos.push_back(Segundos(Clock::now() - inicio));
        return true;
    };
    std::vector<double> ws, curl, limite;
    const bool feito = bench::ExecutaRodadas(rodadas, [&](bool referenciaPrimeiro, bool imprime) {
        if (!FixaClienteEServidor(server))
            return false;
        std::vector<double> wsRodada, curlRodada, limiteRodada;
        const bool ok = bench::Intercala(
            vezes, referenciaPrimeiro,
            [&] {
                return mede("o envio falhou", wsRodada, [&] {
                    const rResultado envio = EnviaArquivoWS(rodada, arquivo, "5001");
                    if (!envio.Ok())
                        std::fprintf(stderr, "%s %s\n", envio.Mensagem.c_str(), envio.Detalhe.c_str());
                    return envio.Ok();
                });
            },
            [&] {
                return mede("os POSTs do curl falharam", limiteRodada,
                            [&] { return PostaEnvio(server.UploadUrl(), envelopes, merge); }) &&
                       mede("o POST do curl falhou", curlRodada, [&] { return PostCurl(server.UploadUrl(), pacote); });
            });
        if (!ok)
            return false;
        if (imprime) {
            const bench::rParDeExecucoes envio = bench::ParMediano(wsRodada, limiteRodada),
                                         porPartes = bench::ParMediano(limiteRodada, curlRodada);
            ws.push_back(mb / envio.Medida);
            limite.push_back(mb / envio.Referencia);
            curl.push_back(mb / porPartes.Referencia);
            bench::ImprimeRodada("upload", ws.back(), limite.back());
            bench::ImprimeRodada("upload-limite", mb / porPartes.Medida, curl.back());
        }
        return true;
    });
    if (!feito)
        return 1;
    std::fprintf(stderr, "pacote de %.1f MB em %ld partes de %d KiB\n", mb, partes, parteKiB);
    std::fprintf(stderr, "EnviaArquivoWS: %.1f MB/s (mediana de %d)\n", Mediana(ws), rodadas);
    std::fprintf(stderr, "curl, um POST:  %.1f MB/s (mediana de %d)\n", Mediana(curl), rodadas);
    std::fprintf(stderr, "curl, as partes:  %.1f MB/s (mediana de %d)\n", Mediana(limite), rodadas);
    std::fprintf(stderr, "razão: %.2f do limite do servidor (o limite: %.2f do curl)\n", Mediana(ws) / Mediana(limite),
                 Mediana(limite) / Mediana(curl));
    fs::remove_all(pasta);
    return 0;
}
