#pragma once
// A SANE device as the scanner helper program drives it: the only code of the station that calls SANE, linked
// into the helper alone. The SANE header stays inside the .cpp.

#include "imaging/USaneOpcoes.h"
#include "imaging/UScannerProtocolo.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

struct rStatusDispositivo {
    EStatusScanner Status = EStatusScanner::Ok;
    std::string Detalhe; // the device library's own words
    bool Ok() const { return Status == EStatusScanner::Ok; }
};

class TDispositivoSane {
  public:
    // opcoes are set on every device opened, after it opens.
    explicit TDispositivoSane(std::vector<rOpcaoDispositivo> opcoes);
    ~TDispositivoSane();
    TDispositivoSane(const TDispositivoSane&) = delete;
    TDispositivoSane& operator=(const TDispositivoSane&) = delete;

    rStatusDispositivo Lista(std::vector<rDispositivoScanner>& dispositivos);
    // An empty name opens the first device found.
    rStatusDispositivo Abre(const std::string& nome, std::string& nomeAberto);
    // Duplex and feeder from the device's sources.
    rStatusDispositivo Capacidades(rCapacidadesScanner& capacidades);
    // What the device can take of the settings; efetiva tells what it will do.
    rStatusDispositivo Configura(const rConfiguracaoScan& config, rConfiguracaoScan& efetiva);
    // Starts and reads one whole page into a memory file of reserva, lent from then on, as pagina describes
    // it; a failed page lends none. SemPapel when the feeder is empty; Cancelado as soon as cancelado is seen.
    // progresso gets 0..99 after every read (0 while the page's length is not known).
    rStatusDispositivo LePagina(TReservaPaginas& reserva, rPaginaScanner& pagina, const std::atomic<bool>& cancelado,
                                const std::function<void(int)>& progresso);
    // Ends the batch (after the last page, a failure or a cancel).
    void Termina();
    void Fecha();
    // Leaves SANE.
    void Encerra();

  private:
    bool Inicia();
    rStatusDispositivo LeQuadro(const void* parametros, TMemoriaPagina& quadro, size_t& usados,
                                const std::atomic<bool>& cancelado, const std::function<void(int)>& progresso);

    std::vector<rOpcaoDispositivo> opcoes_;
    void* h_ = nullptr;
    bool iniciado_ = false;
    ETipoPixel tipoPedido_ = ETipoPixel::Cinza;
};
