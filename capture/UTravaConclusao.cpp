/*
 * Implements the conclusion lock with flock on one file in the station directory. The lock lives
 * as long as the open descriptor, and the destructor's close releases it.
 */
#include "capture/UTravaConclusao.h"

#include "foundation/UEstacao.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

TravaConclusao::TravaConclusao(const TEstacao& estacao, bool exclusiva) {
    const std::string caminho = estacao.Config.Diretorio + "conclusao.lock";
    fd_ = open(caminho.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // When the file cannot be opened, Travada stays false, so ConclusaoEmAndamento reports a
    // conclusion running.
    if (fd_ < 0)
        return;
    const int modo = exclusiva ? LOCK_EX | LOCK_NB : LOCK_SH;
    int r;
    // Retries only when a signal interrupts the call. The shared mode blocks while an exclusive
    // holder remains.
    while ((r = flock(fd_, modo)) != 0 && errno == EINTR) {
    }
    travada_ = r == 0;
}

TravaConclusao::~TravaConclusao() {
    if (fd_ >= 0)
        close(fd_);
}

bool ConclusaoEmAndamento(const TEstacao& estacao) {
    // A temporary exclusive attempt that is released at once: it fails while any shared holder
    // exists.
    return !TravaConclusao(estacao, true).Travada();
}
