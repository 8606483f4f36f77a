#pragma once
#include <string>

// Opens a document with the desktop's handler of its type (xdg-open), as ShellExecute "open" did; false when
// none took it. Needs the GUI application object.
bool AbreDocumento(const std::string& arquivo);
