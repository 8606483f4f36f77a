#pragma once
// The server calls of a synchronisation run, under way side by side on threads of their own, each with a service
// client of its own, so that the replies download and parse side by side. The database is only ever used on the
// run's thread.
#include "foundation/UConfig.h"
#include "serverlink/USincronize.h"
#include "serverlink/zrwscapture.h"

#include <chrono>
#include <future>
#include <memory>
#include <semaphore>
#include <utility>

// The calls of a run that may talk to the server at once: a few side by side hide the parsing, and a burst of
// connections could overflow a server's queue of connections not yet accepted.
class Vagas {
  public:
    void Ocupa() { vagas_.acquire(); }
    void Libera() { vagas_.release(); }

  private:
    std::counting_semaphore<> vagas_{4};
};

// A server call under way on a thread of its own, with a service client of its own, so that the replies of
// a run download and parse side by side. The database is only ever used on the caller's thread.
template <class Definicao> struct Chamada {
    std::future<void> recebida; // the transfer ended: nothing more to wait for from the server
    std::future<Definicao> resposta;
};

// Ends the call's turn with the server once: its slot goes to the next call while the reply is parsed.
class FimTransferencia {
  public:
    FimTransferencia(Vagas& vagas, std::promise<void>& aviso) : vagas_(vagas), aviso_(aviso) { vagas_.Ocupa(); }
    ~FimTransferencia() { Termina(); }
    FimTransferencia(const FimTransferencia&) = delete;
    FimTransferencia& operator=(const FimTransferencia&) = delete;
    void Termina() {
        if (terminou_)
            return;
        terminou_ = true;
        vagas_.Libera();
        aviso_.set_value();
    }

  private:
    Vagas& vagas_;
    std::promise<void>& aviso_;
    bool terminou_ = false;
};

// The call runs with a copy of config: the caller's record may change while the call is under way.
template <class Operacao>
auto IniciaChamada(Vagas& vagas, const rFonteCaptura& config, Operacao operacao)
    -> Chamada<decltype(operacao(std::declval<ZRWSCaptureSoap&>()))> {
    auto aviso = std::make_shared<std::promise<void>>();
    Chamada<decltype(operacao(std::declval<ZRWSCaptureSoap&>()))> chamada;
    chamada.recebida = aviso->get_future();
    chamada.resposta = std::async(std::launch::async, [&vagas, aviso, config, operacao = std::move(operacao)] {
        FimTransferencia fim(vagas, *aviso);
        ZRWSCaptureSoap servico = GetZRWSCaptureSoap(config);
        servico.OnReceived([&fim] { fim.Termina(); });
        return operacao(servico);
    });
    return chamada;
}

// Waits while the window, when one shows the run (progresso), keeps handling its events.
template <class T> void Aguarda(const std::future<T>& futuro, ProgressoSincronizacao* progresso) {
    if (!futuro.valid())
        return;
    while (futuro.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
        if (progresso)
            progresso->ProcessaMensagens();
}

// The reply, or the call's failure thrown here, waiting as long as the server takes.
template <class Definicao> Definicao Resposta(Chamada<Definicao>& chamada, ProgressoSincronizacao* progresso) {
    Aguarda(chamada.resposta, progresso);
    return chamada.resposta.get();
}
