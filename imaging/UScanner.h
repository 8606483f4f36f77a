#pragma once
// The scanner as the station sees it: a device driver that does blocking I/O, and
// TScanner, which runs that driver on a worker thread of its own and answers with signals.
// No scanner library header is included here.

#include "foundation/UResultado.h"
#include "imaging/UScannerTipos.h"

#include <QImage>
#include <QMetaType>
#include <QObject>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class QThread;

// The operator's message for a status ("Scanner sem papel", ...); empty for Ok.
std::string MensagemStatusScanner(EStatusScanner status);
// Success for Ok; otherwise Scanner (Cancelado for a cancel) with the status in Subcodigo and its message.
rResultado ResultadoScanner(EStatusScanner status, std::string detalhe = {});
// The device status a result carries: Ok for a success.
EStatusScanner StatusScanner(const rResultado& resultado);

// Blocking access to one kind of device. Every call but the constructor and destructor
// comes from one thread, the scanner's worker.
class TDriverScanner {
  public:
    virtual ~TDriverScanner() = default;
    virtual rResultado Lista(std::vector<rDispositivoScanner>& dispositivos) = 0;
    // An empty name opens the first device found.
    virtual rResultado Abre(const std::string& nome, std::string& nomeAberto) = 0;
    // What the open device can do.
    virtual rResultado Capacidades(rCapacidadesScanner& capacidades) = 0;
    virtual void Fecha() = 0;
    virtual bool Aberto() const = 0;
    // Sets what the device can take; efetiva tells what it will do (no duplex or feeder
    // where the device has none).
    virtual rResultado Configura(const rConfiguracaoScan& config, rConfiguracaoScan& efetiva) = 0;
    // Starts and reads one whole page. SemPapel when the feeder is empty; Cancelado as soon
    // as cancelado is seen. progresso gets 0..100.
    virtual rResultado LePagina(QImage& pagina, const std::atomic<bool>& cancelado,
                                const std::function<void(int)>& progresso) = 0;
    // Ends the batch (after the last page, a failure or a cancel).
    virtual void Termina() = 0;
    // Leaves the device library; called on the worker before it stops.
    virtual void Encerra() {}
};

// Commands in, answers out as signals emitted on the thread that owns the scanner.
// Commands are carried out in the order given; Cancela acts at once.
class TScanner : public QObject {
    Q_OBJECT
  public:
    explicit TScanner(std::unique_ptr<TDriverScanner> driver, QObject* parent = nullptr);
    ~TScanner() override;

    // -> DispositivosListados
    void ListaDispositivos();
    // Kept for the next Abre; a device already open under another name is closed.
    void SelecionaDispositivo(const std::string& nome);
    // The name asked for, or once opened the name of the device in use.
    std::string DispositivoSelecionado() const;
    // -> Aberto
    void Abre();
    // -> CapacidadesConsultadas; opens the device when needed.
    void ConsultaCapacidades();
    // -> Configurado; opens the device when needed.
    void Configura(const rConfiguracaoScan& config);
    // One page; with duplex one sheet (two pages); with the feeder every page in it.
    // -> PaginaRecebida for each page, then AquisicaoTerminada.
    void Adquire();
    // Stops an acquisition; the pages already handed out stay valid.
    void Cancela();
    // -> Fechado
    void Fecha();

  signals:
    void DispositivosListados(std::vector<rDispositivoScanner> dispositivos, rResultado resultado);
    void Aberto(rResultado resultado);
    void CapacidadesConsultadas(rResultado resultado, rCapacidadesScanner capacidades);
    void Configurado(rResultado resultado, rConfiguracaoScan efetiva);
    void PaginaRecebida(QImage pagina, int numero);
    void Progresso(int pagina, int percentual);
    // paginas: how many PaginaRecebida came before. An empty feeder at the first page
    // is SemPapel; after pages it is the feeder's normal end, Ok.
    void AquisicaoTerminada(rResultado resultado, int paginas);
    void Fechado();

  private:
    // seFalhar answers for the task when it throws.
    void NoTrabalhador(std::function<void()> tarefa, std::function<void(const rResultado&)> seFalhar);
    void NoDono(std::function<void()> tarefa);
    // reconfigura: a device that had to be opened gets the last settings asked.
    bool GaranteAberto(rResultado& resultado, bool reconfigura = true);
    void AdquireNoTrabalhador();

    std::unique_ptr<TDriverScanner> driver_;
    QThread* thread_;
    QObject* trabalhador_;
    std::atomic<bool> cancelado_{false};
    // Owned by the worker.
    rConfiguracaoScan efetiva_;
    std::optional<rConfiguracaoScan> pedida_;
    std::string nomeAberto_;
    // Written on the owner's thread and by the worker when it opens.
    mutable std::mutex nomeMutex_;
    std::string nome_;
};

Q_DECLARE_METATYPE(rResultado)
Q_DECLARE_METATYPE(rCapacidadesScanner)
Q_DECLARE_METATYPE(rConfiguracaoScan)
Q_DECLARE_METATYPE(std::vector<rDispositivoScanner>)
