#pragma once
#include <string>

// Opening a document with the desktop's application for it, as the core's routines ask it; the windows' services
// and tests implement it.
class ServicosDocumento {
  public:
    virtual ~ServicosDocumento() = default;
    // False when no application took the document.
    virtual bool AbreDocumento(const std::string& arquivo) = 0;
};
