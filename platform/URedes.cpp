/*
 * Lists the hardware addresses of physical Ethernet interfaces found under a folder laid out like
 * Linux's sysfs network class. Results are ordered by interface index and written as bare
 * lowercase hex. FirstMacAddress takes the first address of that list.
 */
#include "platform/URedes.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <utility>

namespace {

namespace fs = std::filesystem;

std::string PrimeiraLinha(const fs::path& arquivo) {
    std::ifstream entrada(arquivo);
    std::string linha;
    std::getline(entrada, linha);
    return linha;
}

// Ethernet by its link type (ARPHRD_ETHER), backed by a device of its own: virtual interfaces (bridges,
// bonds, tunnels, containers) have no device link, and a wireless card says so by its own entries.
bool EthernetFisica(const fs::path& pasta) {
    std::error_code erro;
    // A missing or unreadable type file reads as an empty line and fails the "1" test.
    if (PrimeiraLinha(pasta / "type") != "1" || !fs::exists(pasta / "device", erro))
        return false;
    for (const char* marca : {"wireless", "phy80211", "bridge"}) {
        if (fs::exists(pasta / marca, erro))
            return false;
    }
    return true;
}

// "52:54:00:ab:cd:ef" as "525400abcdef"; "" when a byte is unreadable.
std::string EnderecoSemSeparadores(const std::string& texto) {
    std::string resultado;
    size_t inicio = 0;
    while (inicio < texto.size()) {
        size_t fim = texto.find(':', inicio);
        if (fim == std::string::npos)
            fim = texto.size();
        unsigned valor = 0;
        int lidos = 0;
        const std::string parte = texto.substr(inicio, fim - inicio);
        // Each part must be one or two hex digits consumed whole, which %n checks: "0g" stops
        // after one character and fails.
        if (parte.empty() || parte.size() > 2 || std::sscanf(parte.c_str(), "%x%n", &valor, &lidos) != 1 ||
            lidos != static_cast<int>(parte.size()))
            return "";
        char byte[3];
        // Single digits are padded, so "a:b" gives "0a0b".
        std::snprintf(byte, sizeof byte, "%.2x", valor);
        resultado += byte;
        inicio = fim + 1;
    }
    return resultado;
}

} // namespace

std::vector<std::string> GetEthernetMacList(const std::string& raiz) {
    std::vector<std::pair<long, std::string>> encontrados;
    std::error_code erro;
    // An unreadable root ends the loop with no entries.
    for (const fs::directory_entry& entrada : fs::directory_iterator(raiz, erro)) {
        const fs::path pasta = entrada.path();
        if (!EthernetFisica(pasta))
            continue;
        const std::string endereco = EnderecoSemSeparadores(PrimeiraLinha(pasta / "address"));
        if (!endereco.empty())
            encontrados.emplace_back(std::atol(PrimeiraLinha(pasta / "ifindex").c_str()), endereco);
    }
    // Sorting the pairs orders them by index, then by address for equal indexes.
    std::sort(encontrados.begin(), encontrados.end());
    std::vector<std::string> lista;
    for (auto& [indice, endereco] : encontrados)
        lista.push_back(std::move(endereco));
    return lista;
}

std::string FirstMacAddress(const std::string& raiz) {
    const std::vector<std::string> lista = GetEthernetMacList(raiz);
    // Empty when no interface qualifies.
    return lista.empty() ? std::string() : lista.front();
}
