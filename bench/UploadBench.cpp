// Upload of a 5 MB package in parts of 10 KiB through the upload service (EnviaArquivoWS: cutting, one Upload
// call per part over one connection, Merge) against the loopback server, and libcurl posting the same 5 MB in
// one request to the same server. Median of 5 rounds of each; throughputs and their ratio.
//
//   UploadBench [megabytes] [part KiB]      (defaults 5 and 10)

#include "foundation/UConfig.h"
#include "server/CaptureTestServer.h"
#include "serverlink/USoapTransport.h"
#include "serverlink/Upload_ZR.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

const int Rodadas = 5;

double Mediana(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double Segundos(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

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

} // namespace

int main(int argc, char** argv) {
    const int megas = argc > 1 ? std::atoi(argv[1]) : 5;
    const int parteKiB = argc > 2 ? std::atoi(argv[2]) : 10;
    HttpGlobalInit();
    CaptureTestServer server;
    if (!server.Start()) {
        std::fprintf(stderr, "servidor de teste não iniciou\n");
        return 1;
    }
    const fs::path pasta = fs::temp_directory_path() / ("upload-bench-" + std::to_string(getpid()));
    fs::create_directories(pasta / "Temp");
    fs::create_directories(pasta / "Zip");
    Config.Diretorio = pasta.string() + "/";
    Config.SendFile = server.UploadUrl();
    Config.EndFile = server.UploadUrl();
    Config.TamanhoEnvioArquivo = parteKiB;
    Config.TraceEnabled = 0;
    DirZip = Config.Diretorio + "Zip/";
    IniFileName = (pasta / "station.ini").string();
    std::ofstream(IniFileName) << "[WebService]\r\nConnectTimeout=15\r\nTimeOut=120\r\n";

    std::string pacote(static_cast<size_t>(megas) * 1000 * 1000, '\0');
    std::mt19937 aleatorio(7);
    for (char& c : pacote)
        c = static_cast<char>(aleatorio());
    const std::string arquivo = DirZip + "1.zip";
    std::ofstream(arquivo, std::ios::binary) << pacote;

    std::vector<double> ws;
    std::vector<double> curl;
    for (int r = 0; r < Rodadas; ++r) {
        server.ClearRequests();
        auto inicio = Clock::now();
        if (const rResultado envio = EnviaArquivoWS(arquivo, "5001"); !envio.Ok()) {
            std::fprintf(stderr, "o envio falhou: %s %s\n", envio.Mensagem.c_str(), envio.Detalhe.c_str());
            return 1;
        }
        ws.push_back(Segundos(Clock::now() - inicio));
        if (server.DataCopy().UploadedFiles.at("5001.zip") != pacote) {
            std::fprintf(stderr, "o servidor não recebeu o pacote inteiro\n");
            return 1;
        }
        server.ClearRequests();
        inicio = Clock::now();
        if (!PostCurl(server.UploadUrl(), pacote)) {
            std::fprintf(stderr, "o POST do curl falhou\n");
            return 1;
        }
        curl.push_back(Segundos(Clock::now() - inicio));
    }
    const double mb = static_cast<double>(pacote.size()) / 1e6;
    const double tWs = Mediana(ws);
    const double tCurl = Mediana(curl);
    const size_t bytesParte = static_cast<size_t>(parteKiB) * 1024;
    const long partes = static_cast<long>((pacote.size() + bytesParte - 1) / bytesParte);
    std::printf("pacote de %.1f MB em %ld partes de %d KiB\n", mb, partes, parteKiB);
    std::printf("EnviaArquivoWS: %.3f s  %.1f MB/s (mediana de %d)\n", tWs, mb / tWs, Rodadas);
    std::printf("curl, um POST:  %.3f s  %.1f MB/s (mediana de %d)\n", tCurl, mb / tCurl, Rodadas);
    std::printf("razão: %.2f do curl\n", tCurl / tWs);
    fs::remove_all(pasta);
    return 0;
}
