#pragma once
#include <string>

// Opens a document with the desktop's handler of its type (xdg-open), as ShellExecute "open" did; false when
// none took it. Needs the GUI application object.
bool AbreDocumento(const std::string& arquivo);

// Whether the desktop names an application for PDF files (xdg-mime), as the station once looked for the PDF
// reader's registry key. False also when the probe cannot run.
bool LeitorPdfAssociado();
