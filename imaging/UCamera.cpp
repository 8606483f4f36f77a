/*
 * Runs a TDriverCamera on one worker thread per preview and hands its frames back to the thread
 * that owns the camera. The worker opens the device, stores each frame in ultimo_ under mutex_ and
 * emits QuadroLido. The connection made in the constructor turns that signal into Quadro only for
 * the preview running now. Inicia and Para start and stop the worker, and the worker clears
 * rodando_ itself when it ends.
 */
#include "imaging/UCamera.h"

TCamera::TCamera(std::unique_ptr<TDriverCamera> driver, QObject* parent) : QObject(parent), driver_(std::move(driver)) {
    // With this as context, the worker's emit is queued to the camera's thread. There, a frame
    // tagged with an older preview number, or arriving after the worker ended, is dropped.
    connect(this, &TCamera::QuadroLido, this, [this](const QImage& quadro, int previa) {
        if (previa == previa_ && rodando_)
            emit Quadro(quadro);
    });
}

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
    // The worker gets its own preview number by value, so its frames keep that tag even after a
    // later Inicia increments previa_.
    worker_ = std::thread([this, previa = ++previa_] { Le(previa); });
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

void TCamera::Le(int previa) {
    // Nothing may leave the worker: a failure becomes Falha, and the device is released in every case.
    try {
        if (const rResultado aberta = driver_->Abre(); !aberta.Ok())
            emit Falha(QString::fromStdString(aberta.Mensagem));
        else
            LeQuadros(previa);
    } catch (const std::exception& e) {
        emit Falha(QString::fromStdString(e.what()));
    }
    // Fecha runs after success, a driver failure or an exception alike. rodando_ is cleared last,
    // so Ativa stays true until the device has been released.
    driver_->Fecha();
    rodando_ = false;
}

void TCamera::LeQuadros(int previa) {
    while (!parar_) {
        QImage quadro;
        if (const rResultado lido = driver_->LeQuadro(quadro); !lido.Ok()) {
            emit Falha(QString::fromStdString(lido.Mensagem));
            return;
        }
        // A null frame means the driver's short wait ran out; the loop goes back to check parar_.
        if (quadro.isNull())
            continue;
        {
            std::lock_guard lock(mutex_);
            ultimo_ = quadro;
        }
        emit QuadroLido(quadro, previa);
    }
}
