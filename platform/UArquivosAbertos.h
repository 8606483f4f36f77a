#pragma once
// Whether some program still writes a file: a device or a scanning program that drops pages into a folder may
// pause for any time between two writes, so only the kernel can tell when it is done with a file.

#include <string>
#include <vector>

// The names (bare, in pasta) that some process holds open for writing, in the order given. The kernel answers
// through a read lease, which it refuses while a writer has the file open, whoever that writer is; where no
// lease can be taken (a file of another user, a file system without leases) the open files of the processes
// this user may see (/proc/<pid>/fd) answer. A name that cannot be opened is left out.
std::vector<std::string> ArquivosAbertosParaEscrita(const std::string& pasta, const std::vector<std::string>& nomes);
// The /proc answer alone: the names that a process this user may see holds open for writing.
std::vector<std::string> ArquivosAbertosPorProcessos(const std::string& pasta, const std::vector<std::string>& nomes);
