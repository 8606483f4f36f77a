#pragma once
// The web camera as the station sees it: a device driver that does blocking I/O, and TCamera, which reads its
// frames on a worker thread of its own while the preview runs and keeps the last one for the photo. No video
// library header is included here.
#include "foundation/UResultado.h"

#include <QImage>
#include <QObject>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// Blocking access to one video device. Abre, LeQuadro and Fecha come from the camera's worker thread.
class TDriverCamera {
  public:
    virtual ~TDriverCamera() = default;
    // Opens the first device that can capture; a failure tells why.
    virtual rResultado Abre() = 0;
    // Waits a short while for the next frame: success with quadro left null when none came, a failure when the
    // device failed.
    virtual rResultado LeQuadro(QImage& quadro) = 0;
    // Releases the device.
    virtual void Fecha() = 0;
};

class TCamera : public QObject {
    Q_OBJECT
  public:
    explicit TCamera(std::unique_ptr<TDriverCamera> driver, QObject* parent = nullptr);
    // Stops the preview and releases the device.
    ~TCamera() override;

    // Opens the device and reads frames until Para; a running preview goes on. -> Quadro for each frame, Falha
    // when the device cannot be opened or stops delivering.
    void Inicia();
    // Stops reading and releases the device; waits for the worker.
    void Para();
    // The preview is reading frames (it stops by itself when the device fails).
    bool Ativa() const { return rodando_; }
    // The last frame of the running preview; null when none came since Inicia.
    QImage UltimoQuadro() const;

  signals:
    // Only frames of the preview running now, on the camera's own thread: a frame still queued when its preview
    // stopped is dropped.
    void Quadro(QImage quadro);
    void Falha(QString mensagem);
    // A frame as the worker of preview number previa read it.
    void QuadroLido(QImage quadro, int previa);

  private:
    void Le(int previa);
    void LeQuadros(int previa);

    std::unique_ptr<TDriverCamera> driver_;
    std::thread worker_;
    std::atomic<bool> parar_{false};
    std::atomic<bool> rodando_{false};
    // Counts the previews started; read and written on the camera's own thread only.
    int previa_ = 0;
    mutable std::mutex mutex_;
    QImage ultimo_;
};

// The station's camera: the first video device of the machine that can capture (V4L2).
std::unique_ptr<TDriverCamera> CriaDriverV4l2();
