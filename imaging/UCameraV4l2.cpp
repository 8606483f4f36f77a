// The web camera through V4L2. libv4l2 converts what the device sends into RGB24 and reads frames for devices
// that only stream.
#include "imaging/UCamera.h"

#include <libv4l2.h>
#include <linux/videodev2.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <vector>

namespace {

// Upper bound for one wait in LeQuadro, so the worker checks its stop flag at least this often
// when no frame comes.
constexpr int kEsperaQuadroMs = 200;

// Reads errno when called, so it must come right after the failing call.
std::string Erro(const std::string& passo) {
    return passo + ": " + std::strerror(errno);
}

// /dev/video0, /dev/video1, ... in the order of their numbers.
std::vector<std::string> NosDeVideo() {
    std::vector<std::pair<int, std::string>> nos;
    std::error_code ec;
    for (const auto& entrada : std::filesystem::directory_iterator("/dev", ec)) {
        const std::string nome = entrada.path().filename().string();
        if (nome.rfind("video", 0) != 0 || nome.size() == 5 ||
            !std::all_of(nome.begin() + 5, nome.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        nos.emplace_back(std::stoi(nome.substr(5)), entrada.path().string());
    }
    std::sort(nos.begin(), nos.end());
    std::vector<std::string> caminhos;
    for (auto& no : nos)
        caminhos.push_back(std::move(no.second));
    return caminhos;
}

bool Captura(int fd) {
    v4l2_capability cap{};
    if (v4l2_ioctl(fd, VIDIOC_QUERYCAP, &cap) != 0)
        return false;
    // When the capabilities carry V4L2_CAP_DEVICE_CAPS, device_caps describes this node rather
    // than the whole device.
    const unsigned caps = cap.capabilities & V4L2_CAP_DEVICE_CAPS ? cap.device_caps : cap.capabilities;
    return (caps & V4L2_CAP_VIDEO_CAPTURE) && (caps & (V4L2_CAP_READWRITE | V4L2_CAP_STREAMING));
}

class TDriverV4l2 : public TDriverCamera {
  public:
    ~TDriverV4l2() override { Fecha(); }

    // Tries the nodes in order and keeps the first that captures and accepts the format. The
    // message returned is the last failure met, or "no camera" when no node failed to open or
    // format.
    rResultado Abre() override {
        std::string erro = "Nenhuma câmera encontrada";
        for (const std::string& no : NosDeVideo()) {
            const int fd = v4l2_open(no.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) {
                erro = Erro(no);
                continue;
            }
            if (Captura(fd)) {
                const rResultado formato = Formata(fd);
                if (formato.Ok()) {
                    fd_ = fd;
                    return formato;
                }
                erro = formato.Mensagem;
            }
            // A node that opened but was not taken is closed before the next one is tried.
            v4l2_close(fd);
        }
        return Falha(ECodigoResultado::Falha, erro);
    }

    rResultado LeQuadro(QImage& quadro) override {
        pollfd p{fd_, POLLIN, 0};
        const int pronto = poll(&p, 1, kEsperaQuadroMs);
        // A timeout or an interrupted wait is success with no frame. Any other poll error falls
        // through with lidos -1 and errno still from poll.
        if (pronto == 0 || (pronto < 0 && errno == EINTR))
            return Sucesso();
        const ssize_t lidos = pronto < 0 ? -1 : v4l2_read(fd_, buffer_.data(), buffer_.size());
        if (lidos < 0) {
            if (errno == EAGAIN || errno == EINTR)
                return Sucesso();
            return Falha(ECodigoResultado::Falha, Erro("Falha ao ler a câmera"));
        }
        // A read shorter than the rows of a whole frame yields no frame.
        if (static_cast<size_t>(lidos) < static_cast<size_t>(linha_) * static_cast<size_t>(altura_))
            return Sucesso();
        // copy() detaches the image from buffer_, which the next read overwrites.
        quadro = QImage(buffer_.data(), largura_, altura_, linha_, QImage::Format_RGB888).copy();
        return Sucesso();
    }

    // Setting fd_ to -1 makes a second call, such as the one from the destructor, do nothing.
    void Fecha() override {
        if (fd_ >= 0)
            v4l2_close(fd_);
        fd_ = -1;
    }

  private:
    // Asks for 640x480 RGB24. The device may change the size, so the sizes are taken from what
    // VIDIOC_S_FMT hands back.
    rResultado Formata(int fd) {
        v4l2_format f{};
        f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        f.fmt.pix.width = 640;
        f.fmt.pix.height = 480;
        f.fmt.pix.pixelformat = V4L2_PIX_FMT_RGB24;
        f.fmt.pix.field = V4L2_FIELD_ANY;
        if (v4l2_ioctl(fd, VIDIOC_S_FMT, &f) != 0)
            return Falha(ECodigoResultado::Falha, Erro("Formato de imagem recusado pela câmera"));
        if (f.fmt.pix.pixelformat != V4L2_PIX_FMT_RGB24 || f.fmt.pix.width == 0 || f.fmt.pix.height == 0)
            return Falha(ECodigoResultado::Falha, "A câmera não entrega imagens RGB");
        largura_ = static_cast<int>(f.fmt.pix.width);
        altura_ = static_cast<int>(f.fmt.pix.height);
        // Rows are at least width * 3 bytes. For example, 640 wide gives 1920 unless the driver
        // reports a longer line.
        linha_ = static_cast<int>(std::max(f.fmt.pix.bytesperline, f.fmt.pix.width * 3));
        // The buffer holds the larger of the driver's image size and line * height, so a full
        // frame always fits.
        buffer_.assign(std::max<size_t>(f.fmt.pix.sizeimage, static_cast<size_t>(linha_) * f.fmt.pix.height), 0);
        return Sucesso();
    }

    int fd_ = -1;
    int largura_ = 0, altura_ = 0, linha_ = 0;
    std::vector<uchar> buffer_;
};

} // namespace

std::unique_ptr<TDriverCamera> CriaDriverV4l2() {
    return std::make_unique<TDriverV4l2>();
}
