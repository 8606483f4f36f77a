#pragma once
#include <string>

// Operator messages. The window layer implements it with modal boxes and puts it in the station context (Caixas) in
// the modes with an operator in front of the screen; the core never calls it: it returns its texts to the window.
struct Notificador {
    virtual ~Notificador() = default;
    virtual void Mensagem(const std::string& texto) = 0;
};
