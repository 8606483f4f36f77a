#pragma once
// Long work off the user-interface thread: the work runs on the thread pool while the caller waits in a local
// event loop, so the program's windows keep drawing (and, unless told otherwise, answering) meanwhile.
#include <QEventLoop>
#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

// Waits for futuro without blocking the event loop; flags may keep the operator's input out meanwhile. Should the
// program be told to end during the wait, the work still ends before this returns: whatever it writes is never
// cut short.
template <class T>
void AguardaSemBloquear(QFuture<T> futuro, QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents) {
    if (!futuro.isFinished()) {
        QEventLoop laco;
        QFutureWatcher<T> observador;
        QObject::connect(&observador, &QFutureWatcherBase::finished, &laco, &QEventLoop::quit);
        observador.setFuture(futuro);
        if (!futuro.isFinished())
            laco.exec(flags);
    }
    futuro.waitForFinished();
}

// Runs trabalho on the thread pool and waits for its result as AguardaSemBloquear does.
template <class Funcao>
auto ExecutaSemBloquear(Funcao&& trabalho, QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents) {
    auto futuro = QtConcurrent::run(std::forward<Funcao>(trabalho));
    AguardaSemBloquear(futuro, flags);
    return futuro.result();
}
