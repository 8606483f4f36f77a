#pragma once
// The scanner device behind the scanner helper program, a process of its own: no device library is ever loaded
// into the station's programs, and a backend that hangs or crashes takes only the helper with it. A watchdog ends
// a helper that gives no sign of life for too long, that dies, or that leaves a cancel unanswered: the command
// ends with SemResposta, the pages already handed out stay valid, and the next command starts a fresh helper.

#include "imaging/USaneOpcoes.h"
#include "imaging/UScanner.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

// The helper's file name, looked up beside the running program.
inline constexpr const char* ProgramaScannerAuxiliar = "scannerordalis";

struct rOpcoesScannerRemoto {
    // The helper program; empty: ProgramaScannerAuxiliar beside the running program.
    std::string Programa;
    // No answer and no progress for this long ends the helper.
    std::chrono::milliseconds SemResposta{std::chrono::seconds(120)};
    // How long a cancel, or the end of a batch or a close, may go unanswered (never beyond SemResposta).
    std::chrono::milliseconds Cancelamento{std::chrono::seconds(10)};
    // Set on every device opened, after it opens.
    std::vector<rOpcaoDispositivo> Opcoes;
};

std::unique_ptr<TDriverScanner> CriaDriverRemoto(rOpcoesScannerRemoto opcoes = {});
