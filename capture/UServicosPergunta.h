#pragma once
#include <string>

// The operator's question with Yes and No, as the core's routines ask it; the windows' services and tests
// implement it.
class ServicosPergunta {
  public:
    virtual ~ServicosPergunta() = default;
    // True for Yes.
    virtual bool Pergunta(const std::string& texto) = 0;
};
