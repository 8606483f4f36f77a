#pragma once
#include <string>

// Operator messages of the core. The window layer installs an implementation that shows a modal box; without
// one (export run, libraries, tests) a message goes to the trace, forced, because nobody is there to read it.
struct Notificador {
    virtual ~Notificador() = default;
    virtual void Mensagem(const std::string& texto) = 0;
};

// nullptr restores the trace-only default. The caller keeps the object alive while it is installed.
void DefineNotificador(Notificador* notificador);
Notificador& NotificadorAtual();

// Shorthand for NotificadorAtual().Mensagem(texto).
void MostraMensagem(const std::string& texto);
