/*
 * Plays a scripted device for tests through the shared rEstadoScannerFake. Every call reads what
 * the test scripted there or records what happened there (name opened, settings asked, pages read,
 * batch ends), and only the open flag is kept in the driver. LePagina uses up one scripted step
 * per call, so the order of Passos is the order of the pages and failures.
 */
#include "imaging/UScannerFake.h"

#include <chrono>
#include <thread>

rResultado TDriverScannerFake::Lista(std::vector<rDispositivoScanner>& dispositivos) {
    dispositivos = estado_->Dispositivos;
    return {};
}

// Checks run in order: a scripted open failure wins even over an empty list, then an empty list
// gives SemDispositivo, then an unknown name gives FalhaConexao with that name as detail.
rResultado TDriverScannerFake::Abre(const std::string& nome, std::string& nomeAberto) {
    if (estado_->StatusAbertura != EStatusScanner::Ok)
        return ResultadoScanner(estado_->StatusAbertura);
    if (estado_->Dispositivos.empty())
        return ResultadoScanner(EStatusScanner::SemDispositivo);
    const std::string alvo = nome.empty() ? estado_->Dispositivos.front().Nome : nome;
    bool existe = false;
    for (const auto& d : estado_->Dispositivos)
        existe = existe || d.Nome == alvo;
    if (!existe)
        return ResultadoScanner(EStatusScanner::FalhaConexao, alvo);
    aberto_ = true;
    nomeAberto = alvo;
    estado_->NomeAberto = alvo;
    return {};
}

rResultado TDriverScannerFake::Capacidades(rCapacidadesScanner& capacidades) {
    if (!aberto_)
        return ResultadoScanner(EStatusScanner::NaoAberto);
    if (estado_->StatusCapacidades != EStatusScanner::Ok)
        return ResultadoScanner(estado_->StatusCapacidades);
    capacidades = estado_->Capacidades;
    return {};
}

// Never fails and does not need an open device. It records the settings as asked, not as taken;
// Duplex survives only when asked and Capacidades.Duplex is set.
rResultado TDriverScannerFake::Configura(const rConfiguracaoScan& config, rConfiguracaoScan& efetiva) {
    efetiva = config;
    efetiva.Duplex = config.Duplex && estado_->Capacidades.Duplex;
    efetiva.Alimentador = config.Alimentador && estado_->Capacidades.Alimentador;
    estado_->Configuracoes.push_back(config);
    return {};
}

// The step is consumed before the wait, so a cancelled or failed read still uses it up. Cancel is
// polled every 5 ms and once more after the wait, so EsperaMs 0 with cancel already set still
// answers Cancelado.
rResultado TDriverScannerFake::LePagina(QImage& pagina, const std::atomic<bool>& cancelado,
                                        const std::function<void(int)>& progresso) {
    if (estado_->Passos.empty())
        return ResultadoScanner(EStatusScanner::SemPapel);
    const rPassoScannerFake passo = estado_->Passos.front();
    estado_->Passos.pop_front();
    const auto fim = std::chrono::steady_clock::now() + std::chrono::milliseconds(passo.EsperaMs);
    progresso(0);
    while (std::chrono::steady_clock::now() < fim) {
        if (cancelado)
            return ResultadoScanner(EStatusScanner::Cancelado);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (cancelado)
        return ResultadoScanner(EStatusScanner::Cancelado);
    if (passo.Status != EStatusScanner::Ok)
        return ResultadoScanner(passo.Status);
    ++estado_->PaginasLidas;
    progresso(100);
    pagina = passo.Pagina;
    return {};
}
