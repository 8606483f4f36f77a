#pragma once
#include <string>

struct TEstacao;

// The station's conclusion lock, [Geral] Diretorio + "conclusao.lock": conclusions hold it shared; the recovery of
// interrupted conclusions takes it exclusively, so it never touches a process that a running program is storing.
// The lock goes with the program that holds it.
class TravaConclusao {
  public:
    // exclusiva does not wait: Travada() tells whether it was had.
    TravaConclusao(const TEstacao& estacao, bool exclusiva);
    ~TravaConclusao();
    TravaConclusao(const TravaConclusao&) = delete;
    TravaConclusao& operator=(const TravaConclusao&) = delete;
    bool Travada() const { return travada_; }

  private:
    int fd_ = -1;
    bool travada_ = false;
};

// True while a program of the station is concluding a process (it holds the conclusion lock).
bool ConclusaoEmAndamento(const TEstacao& estacao);
