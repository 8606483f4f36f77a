#pragma once
#include "foundation/UNotificador.h"

// Operator messages as modal boxes, for the modes with an operator in front of the screen.
class NotificadorQt : public Notificador {
  public:
    void Mensagem(const std::string& texto) override;
};

// The question of a file that resists deletion: "&Sim" tries again (true), "Cancelar" keeps the file (false).
bool PerguntaTentarNovamente(const std::string& texto);
// A question with Yes (true) and No.
bool PerguntaSimNao(const std::string& texto);
