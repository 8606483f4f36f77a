#pragma once
// What the station's windows ask of the operator's desktop: a question with Yes and No, and opening a document
// with its application. Each window's own services extend it; tests put fake classes in place.
#include "capture/UServicosDocumento.h"
#include "capture/UServicosPergunta.h"

#include <memory>
#include <string>

class ServicosConclusao;
struct TEstacao;

// The question with Yes and No and the opener are the ones the core's routines ask.
class ServicosOperador : public ServicosPergunta, public ServicosDocumento {
  public:
    // What a conclusion asks outside the core (the customer's confirmation); nullptr: the step is skipped.
    virtual ServicosConclusao* Conclusao() { return nullptr; }
};

// The station's, for the program's context estacao (which outlives them): a box parented to the window that
// asks, the desktop's opener and the customer's confirmation.
class ServicosOperadorEstacao : public ServicosOperador {
  public:
    explicit ServicosOperadorEstacao(TEstacao& estacao);
    ~ServicosOperadorEstacao() override;
    bool Pergunta(const std::string& texto) override;
    bool AbreDocumento(const std::string& arquivo) override;
    ServicosConclusao* Conclusao() override;

  protected:
    TEstacao& estacao_;

  private:
    std::unique_ptr<ServicosConclusao> conclusao_;
};
