#pragma once
#include <string>
#include <vector>

// Network adapters from sysfs, in place of the adapter list of Windows.

// The hardware addresses ("%.2x" per byte, no separators) of the Ethernet interfaces backed by a device (no
// loopback, wireless, bridge or virtual interface), in interface-index order; raiz is the sysfs class folder.
std::vector<std::string> GetEthernetMacList(const std::string& raiz = "/sys/class/net");
// The first non-empty address of the list, or "".
std::string FirstMacAddress(const std::string& raiz = "/sys/class/net");
