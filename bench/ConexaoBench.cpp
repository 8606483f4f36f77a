// 1,000 connection tests (TestaConexao: a new client, one ConnectivityTest call, the client released) against
// the loopback capture server in a process of its own, and curl posting the same envelope 1,000 times from a config
// file of 1,000 requests (one curl process, which keeps its connection between requests). Each round runs each side
// `times` times, interleaved, and takes the pair of runs of the median ratio (bench::ParMediano): a burst of the
// machine's load, longer than one run, then touches both sides alike, and one pair that a burst held does not move
// the round.
//
//   ConexaoBench [calls] [rounds] [times]      (default 1000, 5 and 1)

#include "foundation/UConfig.h"
#include "platform/UMemoria.h"
#include "server/CaptureTestServer.h"
#include "serverlink/USoapTransport.h"
#include "serverlink/Upload_ZR.h"

#include "Rodadas.h"
#include "ServidorFilho.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using bench::Clock;
using bench::Mediana;
using bench::Segundos;

namespace {

const int Rodadas = 5;

std::string CurlConfig(const std::string& url, const std::string& envelope, int requests) {
    std::string text;
    for (int i = 0; i < requests; ++i) {
        if (i)
            text += "next\n";
        text += "url = \"" + url + "\"\n";
        text += "data-binary = \"@" + envelope + "\"\n";
        text += "header = \"Content-Type: text/xml\"\n";
        text += "header = \"SOAPAction: \\\"urn:ZRWSCapture/ConnectivityTest\\\"\"\n";
        text += "header = \"Expect:\"\n";
        text += "output = \"/dev/null\"\n";
        text += "silent\nfail\n";
    }
    return text;
}

} // namespace

int main(int argc, char** argv) {
    RetemMemoriaLiberada(); // as the station's program does
    const int chamadas = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int rodadas = argc > 2 ? std::max(1, std::atoi(argv[2])) : Rodadas;
    const int vezes = argc > 3 ? std::max(1, std::atoi(argv[3])) : 1;
    HttpGlobalInit();
    const fs::path pasta = fs::temp_directory_path() / ("conexao-bench-" + std::to_string(getpid()));
    fs::create_directories(pasta);
    rFonteCaptura configuracao;
    std::ofstream((pasta / "station.ini").string()) << "[WebService]\r\nConnectTimeout=15\r\nTimeOut=120\r\n";

    // The very envelope the station sends, as a server in this process received it.
    const std::string envelope = (pasta / "envelope.xml").string();
    {
        CaptureTestServer gravador;
        if (!gravador.Start()) {
            std::fprintf(stderr, "servidor de teste não iniciou\n");
            return 1;
        }
        configuracao.URL = gravador.Url();
        const rResultado conexao = TestaConexao(configuracao);
        const auto pedidos = conexao.Ok() ? gravador.Requests("ConnectivityTest") : std::vector<RecordedRequest>{};
        if (pedidos.empty()) {
            std::fprintf(stderr, "o teste de conexão falhou: %s\n", conexao.Mensagem.c_str());
            return 1;
        }
        std::ofstream(envelope, std::ios::binary) << pedidos.back().Body;
    }

    bench::ServidorFilho server;
    if (!server.Inicia()) {
        std::fprintf(stderr, "capture-test-server não iniciou\n");
        return 1;
    }
    configuracao.URL = server.Url();
    for (int i = 0; i < 20; ++i) {
        if (const rResultado conexao = TestaConexao(configuracao); !conexao.Ok()) {
            std::fprintf(stderr, "o teste de conexão falhou: %s\n", conexao.Mensagem.c_str());
            return 1;
        }
    }
    const std::string config = (pasta / "curl.cfg").string();
    std::ofstream(config) << CurlConfig(server.Url(), envelope, chamadas);

    std::vector<double> estacao, curl, razao;
    bench::ImprimePar("conexao", "TestaConexao x" + std::to_string(chamadas), "curl, conexão mantida", "razão <= 1.0",
                      "s");
    const bool feito = bench::ExecutaRodadas(rodadas, [&](bool referenciaPrimeiro, bool imprime) {
        std::vector<double> estacaoRodada, curlRodada;
        int falhas = 0, saida = 0;
        bench::Intercala(
            vezes, referenciaPrimeiro,
            [&] {
                const auto inicio = Clock::now();
                for (int i = 0; i < chamadas; ++i)
                    falhas += TestaConexao(configuracao).Ok() ? 0 : 1;
                estacaoRodada.push_back(Segundos(Clock::now() - inicio));
                return true;
            },
            [&] {
                const auto inicio = Clock::now();
                saida |= std::system(("curl --config " + config).c_str());
                curlRodada.push_back(Segundos(Clock::now() - inicio));
                return true;
            });
        if (falhas || saida != 0) {
            std::fprintf(stderr, "falhas %d, curl %d\n", falhas, saida);
            return false;
        }
        if (imprime) {
            const bench::rParDeExecucoes par = bench::ParMediano(estacaoRodada, curlRodada);
            estacao.push_back(par.Medida);
            curl.push_back(par.Referencia);
            razao.push_back(estacao.back() / curl.back());
            bench::ImprimeRodada("conexao", estacao.back(), curl.back());
        }
        return true;
    });
    if (!feito)
        return 1;
    fs::remove_all(pasta);

    std::fprintf(stderr,
                 "TestaConexao, %d chamadas (um cliente novo por chamada): mediana %.3f s, média %.1f us por chamada\n",
                 chamadas, Mediana(estacao), Mediana(estacao) * 1e6 / chamadas);
    std::fprintf(stderr, "curl --config com %d pedidos (um processo): mediana %.3f s, média %.1f us por pedido\n",
                 chamadas, Mediana(curl), Mediana(curl) * 1e6 / chamadas);
    std::fprintf(stderr, "razão TestaConexao / curl: mediana %.2f (mín %.2f, máx %.2f) em %d rodadas\n", Mediana(razao),
                 *std::min_element(razao.begin(), razao.end()), *std::max_element(razao.begin(), razao.end()), rodadas);
    return 0;
}
