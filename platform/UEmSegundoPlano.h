#pragma once
// Long work off the user-interface thread: the work runs on the thread pool while the caller waits in a local
// event loop, so the program's windows keep drawing (and, unless told otherwise, answering) meanwhile.
#include <QEventLoop>
#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

// Waits for futuro without blocking the event loop; flags may keep the operator's input out meanwhile. The loop
// runs at least once, so the windows get their turn however quick the work is. Should the program be told to end
// during the wait, the work still ends before this returns: whatever it writes is never cut short.
template <class T>
void AguardaSemBloquear(QFuture<T> futuro, QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents) {
    QEventLoop laco;
    QFutureWatcher<T> observador;
    // A future already finished is reported at once, through the loop.
    QObject::connect(&observador, &QFutureWatcherBase::finished, &laco, &QEventLoop::quit);
    observador.setFuture(futuro);
    laco.exec(flags);
    futuro.waitForFinished();
}

// Runs trabalho on the thread pool and waits for its result as AguardaSemBloquear does; what trabalho throws is
// thrown again here, on the caller's thread.
template <class Funcao>
auto ExecutaSemBloquear(Funcao trabalho, QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents) {
    using Valor = std::invoke_result_t<Funcao&>;
    struct Desfecho {
        std::optional<Valor> valor;
        std::exception_ptr falha;
    };
    QFuture<Desfecho> futuro = QtConcurrent::run([trabalho = std::move(trabalho)]() mutable {
        Desfecho desfecho;
        try {
            desfecho.valor.emplace(trabalho());
        } catch (...) {
            desfecho.falha = std::current_exception();
        }
        return desfecho;
    });
    AguardaSemBloquear(futuro, flags);
    Desfecho desfecho = futuro.result();
    if (desfecho.falha)
        std::rethrow_exception(desfecho.falha);
    return std::move(*desfecho.valor);
}
