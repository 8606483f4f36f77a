#pragma once
// The receipt library's message boxes, shown on the windows of the program that loaded it.
#include "foundation/UNotificador.h"

#include <string>
#include <utility>

class CaixaProtocolo : public Notificador {
  public:
    // arquivoIni: the station file of the receipt, whose [Geral] DisplayName titles the boxes.
    explicit CaixaProtocolo(std::string arquivoIni) : arquivoIni_(std::move(arquivoIni)) {}
    void Mensagem(const std::string& texto) override;

  private:
    std::string arquivoIni_;
};

// The boxes, when the program has a QApplication and this is its thread; nullptr otherwise.
Notificador* CaixasDoPrograma(CaixaProtocolo& caixa);
