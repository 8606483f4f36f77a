#pragma once
// The welcome page fetched for the welcome window, which asks for it and shows what it gets.
#include "foundation/UConfig.h"
#include "foundation/UResultado.h"

#include <QObject>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

// The welcome page as fetched: an http(s) address through libcurl (the station's proxy and time-outs, TLS
// peers verified), a local path or a file:// address from the disk; a page above MaiorTextoRecebido bytes,
// decompressed, is refused.
struct rPaginaBoasVindas {
    rResultado Resultado;  // a failure tells why the page could not be had
    std::string Html;      // UTF-8
    std::string PastaBase; // folder of a local page, ending in "/"; "" for a page from the network
};

// Fetches the page on the station's way (config); cancelar, when given and set, cuts a transfer short.
rPaginaBoasVindas CarregaPaginaBoasVindas(const rFonteCaptura& config, const std::string& endereco,
                                          const std::atomic<bool>* cancelar = nullptr);

// Fetches the page asked for away from the caller's thread and hands it over on the thread it lives in. A new
// request cuts the one under way short; so does the object's end, which waits for the fetch to stop. A fetch goes
// the station's way as config stands when it is asked for; config outlives the object.
class TCargaBoasVindas : public QObject {
    Q_OBJECT
  public:
    explicit TCargaBoasVindas(const rFonteCaptura& config) : config_(config) {}
    ~TCargaBoasVindas() override;

    void Carrega(const std::string& endereco);

  signals:
    void PaginaCarregada(const rPaginaBoasVindas& pagina, const std::string& endereco);

  private:
    void Interrompe();

    const rFonteCaptura& config_;
    std::thread carga_;
    std::shared_ptr<std::atomic<bool>> cancelar_;
};
