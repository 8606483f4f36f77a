/*
 * Fake driver for tests. Through the shared rEstadoCameraFake a test can make Abre fail or
 * withhold frames, and can read how many opens and frames there were and whether the device is
 * open.
 */
#include "imaging/UCameraFake.h"

#include <chrono>
#include <thread>

QRgb CorQuadroFake(int n) {
    // Red is n modulo 256, so frame 300 has red 44.
    return qRgb(n % 256, 120, 200);
}

rResultado TDriverCameraFake::Abre() {
    if (!estado_->FalhaAbertura.empty())
        return Falha(ECodigoResultado::Falha, estado_->FalhaAbertura);
    ++estado_->Aberturas;
    estado_->Aberta = true;
    return Sucesso();
}

rResultado TDriverCameraFake::LeQuadro(QImage& quadro) {
    // About 50 frames a second, as a camera paces its reader.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (estado_->SemQuadro)
        return Sucesso();
    quadro = QImage(64, 48, QImage::Format_RGB32);
    // The counter is incremented before colouring, so the first frame is frame 1.
    quadro.fill(CorQuadroFake(++estado_->Quadros));
    return Sucesso();
}

void TDriverCameraFake::Fecha() {
    estado_->Aberta = false;
}
