#pragma once
#include <cstdint>
#include <optional>
#include <string>

// Disks in place of drive letters.

// Free bytes of the file system holding the folder, as an unprivileged user may use them; none when it cannot
// be measured.
std::optional<uint64_t> EspacoLivre(const std::string& pasta);
// The mount point holding the folder: where the Windows stations named a drive letter.
std::string PontoMontagem(const std::string& pasta);
