#pragma once
// What the station's windows ask of the operator's desktop: a question with Yes and No, and opening a document
// with its application. Each window's own services extend it; tests put fake classes in place.
#include <string>

class ServicosOperador {
  public:
    virtual ~ServicosOperador() = default;
    // A question with Yes and No; true for Yes.
    virtual bool Pergunta(const std::string& texto) = 0;
    // Opens a document with the desktop's application for it.
    virtual bool AbreDocumento(const std::string& arquivo) = 0;
};

// The station's: a box parented to the window that asks, and the desktop's opener.
class ServicosOperadorEstacao : public ServicosOperador {
  public:
    bool Pergunta(const std::string& texto) override;
    bool AbreDocumento(const std::string& arquivo) override;
};
