/*
 * Checks the MAC list read from a fake /sys/class/net tree built in a temporary folder, whose root
 * is passed in place of the real one, so results do not depend on the machine's interfaces.
 * Interface writes each interface's folder, and the tests compare GetEthernetMacList and
 * FirstMacAddress against the interfaces that should remain.
 */
#include "platform/URedes.h"
#include "support/TestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// One interface folder of a fake /sys/class/net.
void Interface(const std::string& raiz, const std::string& nome, int indice, int tipo, const std::string& endereco,
               bool dispositivo, const char* marca = nullptr) {
    const fs::path pasta = fs::path(raiz) / nome;
    fs::create_directories(pasta);
    // Each value ends in a newline, as the kernel's files do, yet the expected results carry none.
    WriteFileBytes(pasta / "ifindex", std::to_string(indice) + "\n");
    WriteFileBytes(pasta / "type", std::to_string(tipo) + "\n");
    WriteFileBytes(pasta / "address", endereco + "\n");
    if (dispositivo)
        fs::create_directories(pasta / "device");
    if (marca)
        fs::create_directories(pasta / marca);
}

TEST(GetEthernetMacList, SoEthernetComDispositivoNaOrdemDasInterfaces) {
    TempDir raiz;
    Interface(raiz.path(), "lo", 1, 772, "00:00:00:00:00:00", false);
    Interface(raiz.path(), "enp3s0", 3, 1, "52:54:00:AB:cd:0f", true);
    Interface(raiz.path(), "eno1", 2, 1, "00:1b:21:3a:4f:5e", true);
    Interface(raiz.path(), "wlp2s0", 4, 1, "a0:b1:c2:d3:e4:f5", true, "wireless");
    Interface(raiz.path(), "wlan1", 5, 1, "a0:b1:c2:d3:e4:f6", true, "phy80211");
    Interface(raiz.path(), "br0", 6, 1, "02:42:ac:11:00:01", false, "bridge");
    Interface(raiz.path(), "veth9", 7, 1, "02:42:ac:11:00:02", false);
    Interface(raiz.path(), "usb0", 8, 1, "", true);
    Interface(raiz.path(), "ib0", 9, 32, "80:00:02:08:fe:80:00:00:00:00:00:00:00:02:c9:03:00:0a:bc:de", true);
    // Of nine interfaces only eno1 and enp3s0 remain: loopback and InfiniBand types, no device
    // folder, a wireless or bridge marker and an empty address each exclude one. eno1 comes first
    // by its index 2 though created after enp3s0 (index 3); colons are dropped and case lowered.
    EXPECT_EQ(GetEthernetMacList(raiz.path()), (std::vector<std::string>{"001b213a4f5e", "525400abcd0f"}));
    EXPECT_EQ(FirstMacAddress(raiz.path()), "001b213a4f5e");
}

TEST(GetEthernetMacList, SoLoopbackOuSemPastaDaListaVazia) {
    TempDir raiz;
    Interface(raiz.path(), "lo", 1, 772, "00:00:00:00:00:00", false);
    EXPECT_TRUE(GetEthernetMacList(raiz.path()).empty());
    EXPECT_EQ(FirstMacAddress(raiz.path()), "");
    // A root that does not exist yields an empty list rather than an error.
    EXPECT_TRUE(GetEthernetMacList(raiz.path() + "nao-existe").empty());
}

} // namespace
