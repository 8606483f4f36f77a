#include "imaging/UCamera.h"

TCamera::TCamera(std::unique_ptr<TDriverCamera> driver, QObject* parent)
    : QObject(parent), driver_(std::move(driver)) {}

TCamera::~TCamera() {
    Para();
}

void TCamera::Inicia() {
    if (rodando_)
        return;
    // A worker that stopped by itself is gathered before the next one starts.
    if (worker_.joinable())
        worker_.join();
    {
        std::lock_guard lock(mutex_);
        ultimo_ = QImage();
    }
    parar_ = false;
    rodando_ = true;
    worker_ = std::thread([this] { Le(); });
}

void TCamera::Para() {
    parar_ = true;
    if (worker_.joinable())
        worker_.join();
}

QImage TCamera::UltimoQuadro() const {
    std::lock_guard lock(mutex_);
    return ultimo_;
}

void TCamera::Le() {
    // Nothing may leave the worker: a failure becomes Falha, and the device is released in every case.
    try {
        std::string erro;
        if (!driver_->Abre(erro))
            emit Falha(QString::fromStdString(erro));
        else
            LeQuadros();
    } catch (const std::exception& e) {
        emit Falha(QString::fromStdString(e.what()));
    }
    driver_->Fecha();
    rodando_ = false;
}

void TCamera::LeQuadros() {
    std::string erro;
    while (!parar_) {
        QImage quadro;
        if (!driver_->LeQuadro(quadro, erro)) {
            if (erro.empty())
                continue;
            emit Falha(QString::fromStdString(erro));
            return;
        }
        {
            std::lock_guard lock(mutex_);
            ultimo_ = quadro;
        }
        emit Quadro(quadro);
    }
}
