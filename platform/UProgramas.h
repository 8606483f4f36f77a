#pragma once
#include <string>
#include <vector>

// Programs of the desktop in place of WinExec, ShellExecute and the registry's App Paths.

// Starts a program without waiting for it, with an argument list (never a shell string); false when it did not
// start.
bool IniciaPrograma(const std::string& programa, const std::vector<std::string>& argumentos);
// The folder of the running program, ending in "/".
std::string PastaPrograma();
