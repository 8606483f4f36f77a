/*
 * Runs the scheduler's core and its real services. ArquivoIniDosArgumentos picks the INI file,
 * CarregaInstancias reads the instance list, and IntervaloExportacao turns TempoExport into a
 * timer interval. TFormStartMuldrane::FormCreate loads the list once, starts the first instance's
 * export at once and sets the timer from that instance's TempoExport. Each tick of Timer1Timer
 * starts the next instance. ContadorInstancia, shared by both methods, always holds the position
 * of the next instance to start. Failures are traced with the step reached and never propagate out
 * of either method.
 */
#include "scheduler/UUserAccountService.h"

#include "foundation/UEstacao.h"
#include "foundation/UProfile.h"
#include "foundation/UTrace.h"
#include "platform/UProgramas.h"

#include <QTimer>

#include <algorithm>
#include <climits>
#include <exception>
#include <memory>

namespace {

// The message of the exception being handled; call only inside a catch block.
std::string MensagemDaExcecao() {
    // Rethrowing the active exception lets one catch ladder read its message; with no active
    // exception, `throw;` calls std::terminate.
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "erro desconhecido";
    }
}

} // namespace

std::string ArquivoIniDosArgumentos(const std::vector<std::string>& argumentos) {
    // A later match overwrites an earlier one: {"a.ini", "b.ini"} gives "b.ini", and no match
    // keeps the default.
    std::string ini = ArquivoIniPadrao;
    for (const std::string& argumento : argumentos)
        if (argumento.ends_with(".ini"))
            ini = argumento;
    return ini;
}

std::vector<std::string> CarregaInstancias(const std::string& iniFileName) {
    const ProfileFile lista = ProfileFile::Load(ArquivoListaInstancias);
    std::vector<std::string> instancias;
    // Numbering stops at the first gap: Instancia1 and Instancia3 yield only the first.
    for (int n = 1;; ++n) {
        std::string valor = lista.ReadString("Instancias", "Instancia" + std::to_string(n), "_ERRO");
        // A missing key returns "_ERRO", so a value that is literally "_ERRO" also ends the list.
        if (valor == "_ERRO")
            break;
        instancias.push_back(std::move(valor));
    }
    if (instancias.empty())
        instancias.push_back(iniFileName);
    return instancias;
}

std::chrono::milliseconds IntervaloExportacao(int tempoExport) {
    if (tempoExport <= 0)
        return std::chrono::milliseconds(0);
    // A Qt timer takes an int of milliseconds: about 24 days at most.
    const long long ms = static_cast<long long>(tempoExport) * 1000;
    return std::chrono::milliseconds(std::min<long long>(ms, INT_MAX));
}

ServicosPadraoAgendador::ServicosPadraoAgendador(TEstacao& estacao)
    : estacao_(estacao), timer_(std::make_unique<QTimer>()), trace_(PastaPrograma() + "trace.log") {}

ServicosPadraoAgendador::~ServicosPadraoAgendador() = default;

ConfigInstancia ServicosPadraoAgendador::LeConfiguracao(const std::string& ini) {
    ConfigInstancia config;
    // LoadConfig fills the shared estacao_; on failure Diretorio stays "" and TempoExport stays
    // 60.
    config.Resultado = LoadConfig(ini, estacao_);
    if (config.Resultado.Ok()) {
        config.Diretorio = estacao_.Config.Diretorio;
        config.TempoExport = estacao_.Config.TempoExport;
    }
    return config;
}

bool ServicosPadraoAgendador::IniciaPrograma(const std::string& programa, const std::vector<std::string>& argumentos) {
    return ::IniciaPrograma(programa, argumentos);
}

void ServicosPadraoAgendador::IniciaRelogio(std::chrono::milliseconds intervalo, std::function<void()> aoTocar) {
    // Dropping earlier connections keeps a repeated call from running two callbacks on one tick.
    QObject::disconnect(timer_.get(), &QTimer::timeout, nullptr, nullptr);
    QObject::connect(timer_.get(), &QTimer::timeout, timer_.get(), std::move(aoTocar));
    timer_->start(static_cast<int>(intervalo.count()));
}

void ServicosPadraoAgendador::Registra(const std::string& linha) {
    AppendTraceLine(trace_, linha);
}

TFormStartMuldrane::TFormStartMuldrane(std::string iniFileName, ServicosAgendador& servicos)
    : IniFileName_(std::move(iniFileName)), servicos_(servicos) {}

void TFormStartMuldrane::FormCreate() {
    int passo = 1;
    try {
        ContadorInstancia = 0;
        ListaInstancias = CarregaInstancias(IniFileName_);
        passo = 2;
        // CarregaInstancias never returns an empty list, so position 0 exists.
        const std::string& primeira = ListaInstancias[ContadorInstancia];
        const ConfigInstancia config = servicos_.LeConfiguracao(primeira);
        passo = 3;
        IniciaExportacao(primeira, config);
        passo = 4;
        // Only the first instance's file sets the pace.
        const std::chrono::milliseconds intervalo = IntervaloExportacao(config.TempoExport);
        if (intervalo.count() > 0)
            servicos_.IniciaRelogio(intervalo, [this] { Timer1Timer(); });
        else
            servicos_.Registra("TempoExport inválido (" + std::to_string(config.TempoExport) +
                               "): exportação somente ao iniciar o StartMuldrane");
        // With three instances, the first tick now starts the second one; with one instance, the
        // tick wraps back to it.
        ContadorInstancia = ContadorInstancia + 1;
    } catch (...) {
        servicos_.Registra("Falha ao Criar Form StartMuldrane - " + std::to_string(passo) +
                           "\rErro:" + MensagemDaExcecao());
    }
}

void TFormStartMuldrane::Timer1Timer() {
    int passo = 1;
    try {
        // Wrapping here gives the order 0, then 1, 2, 0, 1 on the ticks when there are three
        // instances.
        if (ContadorInstancia >= ListaInstancias.size())
            ContadorInstancia = 0;
        passo = 2;
        const std::string& instancia = ListaInstancias.at(ContadorInstancia);
        // Each tick reads the instance's file again, so Diretorio reflects the file at that
        // moment.
        IniciaExportacao(instancia, servicos_.LeConfiguracao(instancia));
        passo = 3;
        ContadorInstancia = ContadorInstancia + 1;
    } catch (...) {
        servicos_.Registra("Falha em Timer do StartMuldrane - " + std::to_string(passo) +
                           "\rErro:" + MensagemDaExcecao());
    }
}

void TFormStartMuldrane::IniciaExportacao(const std::string& ini, const ConfigInstancia& config) {
    // Without a base directory the program would be looked up wherever the scheduler was started.
    if (!config.Resultado.Ok()) {
        servicos_.Registra("Exportação não iniciada - " + config.Resultado.Mensagem);
        return;
    }
    // Diretorio is joined with no separator, so it must already end with one.
    const std::string programa = config.Diretorio + "executaveis/Muldrane";
    if (!servicos_.IniciaPrograma(programa, {ini}))
        servicos_.Registra("Falha ao iniciar " + programa + " - Arquivo INI: " + ini);
}
