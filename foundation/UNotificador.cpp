/*
 * Routes operator messages to the notifier given to DefineNotificador, falling back to one that
 * writes them to the trace while none is set or null was given.
 */
#include "foundation/UNotificador.h"

#include "foundation/UTrace.h"

namespace {

struct NotificadorTrace : Notificador {
    void Mensagem(const std::string& texto) override { Trace(texto, true); }
};

NotificadorTrace padrao;
Notificador* atual = nullptr;

} // namespace

void DefineNotificador(Notificador* notificador) {
    atual = notificador;
}

Notificador& NotificadorAtual() {
    return atual ? *atual : padrao;
}

void MostraMensagem(const std::string& texto) {
    NotificadorAtual().Mensagem(texto);
}
