#pragma once
// A scanner without hardware: pages and failures scripted in advance, settings recorded.

#include "imaging/UScanner.h"

#include <deque>
#include <memory>

struct rPassoScannerFake {
    EStatusScanner Status = EStatusScanner::Ok; // not Ok: what this read answers
    QImage Pagina;
    int EsperaMs = 0; // how long the page takes to arrive
};

// Shared between the test and the driver; set before the commands, read after the answers.
struct rEstadoScannerFake {
    std::vector<rDispositivoScanner> Dispositivos{{"fake:0", "Ordalis", "Scanner de teste", "flatbed scanner"}};
    rCapacidadesScanner Capacidades{true, true};
    EStatusScanner StatusAbertura = EStatusScanner::Ok;
    EStatusScanner StatusCapacidades = EStatusScanner::Ok; // not Ok: the device opens but cannot tell
    // One step per page read; an empty script is an empty feeder.
    std::deque<rPassoScannerFake> Passos;

    std::string NomeAberto;
    std::vector<rConfiguracaoScan> Configuracoes;
    int PaginasLidas = 0;
    int Terminos = 0;
};

class TDriverScannerFake : public TDriverScanner {
  public:
    explicit TDriverScannerFake(std::shared_ptr<rEstadoScannerFake> estado) : estado_(std::move(estado)) {}

    rResultado Lista(std::vector<rDispositivoScanner>& dispositivos) override;
    rResultado Abre(const std::string& nome, std::string& nomeAberto) override;
    rResultado Capacidades(rCapacidadesScanner& capacidades) override;
    void Fecha() override { aberto_ = false; }
    bool Aberto() const override { return aberto_; }
    rResultado Configura(const rConfiguracaoScan& config, rConfiguracaoScan& efetiva) override;
    rResultado LePagina(QImage& pagina, const std::atomic<bool>& cancelado,
                        const std::function<void(int)>& progresso) override;
    void Termina() override { ++estado_->Terminos; }

  private:
    std::shared_ptr<rEstadoScannerFake> estado_;
    bool aberto_ = false;
};
