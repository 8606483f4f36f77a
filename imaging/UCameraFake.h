#pragma once
// A camera for tests: frames of one colour each, whose red channel counts them, or none at all.
#include "imaging/UCamera.h"

#include <atomic>
#include <memory>

struct rEstadoCameraFake {
    // Abre fails with this reason when it is not empty.
    std::string FalhaAbertura;
    // No frame comes while this is set.
    std::atomic<bool> SemQuadro{false};
    std::atomic<int> Quadros{0};
    std::atomic<int> Aberturas{0};
    std::atomic<bool> Aberta{false};
};

class TDriverCameraFake : public TDriverCamera {
  public:
    explicit TDriverCameraFake(std::shared_ptr<rEstadoCameraFake> estado) : estado_(std::move(estado)) {}
    rResultado Abre() override;
    rResultado LeQuadro(QImage& quadro) override;
    void Fecha() override;

  private:
    std::shared_ptr<rEstadoCameraFake> estado_;
};

// The colour of frame n (from 1): its red channel holds n.
QRgb CorQuadroFake(int n);
