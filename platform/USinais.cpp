/*
 * Turns SIGTERM into a call on the event loop through a socket pair. The signal handler only
 * writes one byte to one end; a QSocketNotifier on the other end, owned by the running
 * QCoreApplication, reads that byte on the loop's thread and then calls aoTerminar.
 */
#include "platform/USinais.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Index 0 is written by the signal handler and index 1 is watched by the notifier. Both are -1
// until the pair exists.
int paresSinal[2] = {-1, -1};

void SinalTermino(int) {
    char c = 1;
    // Only an async-signal-safe write happens here; the rest waits for the event loop.
    [[maybe_unused]] ssize_t n = write(paresSinal[0], &c, 1);
}

} // namespace

void InstalaAvisoTermino(std::function<void()> aoTerminar) {
    // The pair is made once. When socketpair fails, no handler is installed and SIGTERM keeps its
    // default action.
    if (paresSinal[0] < 0 && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, paresSinal) != 0)
        return;
    auto* notificador = new QSocketNotifier(paresSinal[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notificador, &QSocketNotifier::activated, notificador, [aoTerminar] {
        char c;
        [[maybe_unused]] ssize_t n = read(paresSinal[1], &c, 1);
        aoTerminar();
    });
    struct sigaction acao {};
    acao.sa_handler = SinalTermino;
    sigemptyset(&acao.sa_mask);
    // SA_RESTART resumes system calls that the signal interrupted instead of failing them.
    acao.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &acao, nullptr);
}
