#pragma once
// The receipt library's message boxes, shown on the windows of the program that loaded it.
#include "foundation/UNotificador.h"

class CaixaProtocolo : public Notificador {
  public:
    void Mensagem(const std::string& texto) override;
};

// The boxes, when the program has a QApplication and this is its thread; nullptr otherwise.
Notificador* CaixasDoPrograma(CaixaProtocolo& caixa);
