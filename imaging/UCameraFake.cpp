#include "imaging/UCameraFake.h"

#include <chrono>
#include <thread>

QRgb CorQuadroFake(int n) {
    return qRgb(n % 256, 120, 200);
}

bool TDriverCameraFake::Abre(std::string& erro) {
    if (!estado_->FalhaAbertura.empty()) {
        erro = estado_->FalhaAbertura;
        return false;
    }
    ++estado_->Aberturas;
    estado_->Aberta = true;
    return true;
}

bool TDriverCameraFake::LeQuadro(QImage& quadro, std::string&) {
    // About 50 frames a second, as a camera paces its reader.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (estado_->SemQuadro)
        return false;
    quadro = QImage(64, 48, QImage::Format_RGB32);
    quadro.fill(CorQuadroFake(++estado_->Quadros));
    return true;
}

void TDriverCameraFake::Fecha() {
    estado_->Aberta = false;
}
