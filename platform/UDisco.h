#pragma once
#include <cstdint>
#include <optional>
#include <string>

// Disks in place of drive letters.

// Free bytes of the file system holding the folder, as an unprivileged user may use them; none when it cannot
// be measured.
std::optional<uint64_t> EspacoLivre(const std::string& pasta);

// The measure of free space a program uses: EspacoLivre, or what a test puts in its place.
class SondaEspacoLivre {
  public:
    virtual ~SondaEspacoLivre() = default;
    virtual std::optional<uint64_t> Livre(const std::string& pasta) const = 0;
};
// The mount point holding the folder: where the Windows stations named a drive letter.
std::string PontoMontagem(const std::string& pasta);
