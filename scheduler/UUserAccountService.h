#pragma once
#include "foundation/UResultado.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct TEstacao;
class QTimer;

// The export scheduler: starts the export run ("<Diretorio>executaveis/Muldrane" with a station INI file) at
// once and then on every tick of its timer, one station instance after the other. It never waits for a run:
// a run still working makes the next one end at once on the export marker.

// The scheduler's marker on the instance bus: one scheduler per user.
inline const std::string TituloAgendador = "Exportação de Captura";
// The list of station instances: a bare name, looked up in the profile folder as the station INI is.
inline const std::string ArquivoListaInstancias = "startmuldrane.ini";

// The station INI file of the command line: the last argument ending exactly in ".ini", else
// "rizividuzur.ini". argumentos exclude the program's own name.
std::string ArquivoIniDosArgumentos(const std::vector<std::string>& argumentos);

// [Instancias] Instancia1, Instancia2, ... of the list file, up to the first number missing; iniFileName
// alone when the list names none.
std::vector<std::string> CarregaInstancias(const std::string& iniFileName);

// Timer interval for [Geral] TempoExport seconds, capped at the longest a timer waits; 0 for none.
std::chrono::milliseconds IntervaloExportacao(int tempoExport);

// What the scheduler takes from one station INI file.
struct ConfigInstancia {
    // LoadConfig's result: a failure tells why the file gave no base directory.
    rResultado Resultado;
    std::string Diretorio;
    int TempoExport = 60;
};

// What the scheduler asks outside its core; tests put a fake class in place.
class ServicosAgendador {
  public:
    virtual ~ServicosAgendador() = default;
    virtual ConfigInstancia LeConfiguracao(const std::string& ini) = 0;
    // Starts a program without waiting; false when it did not start.
    virtual bool IniciaPrograma(const std::string& programa, const std::vector<std::string>& argumentos) = 0;
    // Calls aoTocar on every tick, intervalo apart, from now on.
    virtual void IniciaRelogio(std::chrono::milliseconds intervalo, std::function<void()> aoTocar) = 0;
    // One line of the scheduler's trace.
    virtual void Registra(const std::string& linha) = 0;
};

// The real services, once the core application exists: LoadConfig, a detached process, a Qt timer and
// "trace.log" beside the program, its lines without date and time. Each station file is read into estacao, the
// scheduler's context, which outlives them (its last station heads a new trace file).
class ServicosPadraoAgendador : public ServicosAgendador {
  public:
    explicit ServicosPadraoAgendador(TEstacao& estacao);
    ~ServicosPadraoAgendador() override;

    ConfigInstancia LeConfiguracao(const std::string& ini) override;
    bool IniciaPrograma(const std::string& programa, const std::vector<std::string>& argumentos) override;
    void IniciaRelogio(std::chrono::milliseconds intervalo, std::function<void()> aoTocar) override;
    void Registra(const std::string& linha) override;

  private:
    TEstacao& estacao_;
    std::unique_ptr<QTimer> timer_;
    std::string trace_;
};

// The scheduler's work, with no window: FormCreate starts the first instance and the timer; every tick
// starts the next instance, back to the first after the last.
class TFormStartMuldrane {
  public:
    TFormStartMuldrane(std::string iniFileName, ServicosAgendador& servicos);

    void FormCreate();
    void Timer1Timer();

  private:
    void IniciaExportacao(const std::string& ini, const ConfigInstancia& config);

    std::string IniFileName_;
    ServicosAgendador& servicos_;
    std::vector<std::string> ListaInstancias;
    size_t ContadorInstancia = 0;
};
