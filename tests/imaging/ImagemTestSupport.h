#pragma once
// Application object and event waiting for the imaging and scanner tests, and what the scanner tests look for
// in /proc: the scanner helper programs and SANE in this process.

#include "imaging/UScanner.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

// A widget application under the offscreen platform, made once for the whole run.
inline QApplication* GaranteAplicacao() {
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        return app;
    if (QCoreApplication::instance())
        return nullptr;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char nome[] = "test_station";
    static char* argv[] = {nome, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return app;
}

// Runs the event loop until pronto holds or the time is up.
template <class F> bool EsperaAte(F pronto, int limiteMs = 30000) {
    QElapsedTimer relogio;
    relogio.start();
    while (!pronto()) {
        if (relogio.elapsed() > limiteMs)
            return false;
        QEventLoop laco;
        QTimer::singleShot(5, &laco, &QEventLoop::quit);
        laco.exec();
    }
    return true;
}

// Everything one acquisition handed out.
struct rColetaScan {
    std::vector<QImage> Paginas;
    std::vector<int> Numeros;
    std::optional<rResultado> Fim;
    int PaginasNoFim = -1;
    std::optional<rConfiguracaoScan> Efetiva;
    std::optional<rResultado> Configuracao;
};

// Configures (when given) and acquires, collecting the signals until the end is reported.
inline rColetaScan Digitaliza(TScanner& scanner, const std::optional<rConfiguracaoScan>& config,
                              std::function<void(TScanner&, int)> aCadaPagina = {}) {
    rColetaScan c;
    QObject contexto;
    QObject::connect(&scanner, &TScanner::Configurado, &contexto, [&c](rResultado r, rConfiguracaoScan e) {
        c.Configuracao = r;
        c.Efetiva = e;
    });
    QObject::connect(&scanner, &TScanner::PaginaRecebida, &contexto, [&](QImage p, int n) {
        c.Paginas.push_back(p);
        c.Numeros.push_back(n);
        if (aCadaPagina)
            aCadaPagina(scanner, n);
    });
    QObject::connect(&scanner, &TScanner::AquisicaoTerminada, &contexto, [&c](rResultado r, int n) {
        c.Fim = r;
        c.PaginasNoFim = n;
    });
    if (config)
        scanner.Configura(*config);
    scanner.Adquire();
    EsperaAte([&c] { return c.Fim.has_value(); });
    return c;
}

// The scanner helper programs this process started and has not reaped, by process id.
inline std::vector<pid_t> AuxiliaresScanner() {
    std::vector<pid_t> ids;
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
        const std::string nome = e.path().filename().string();
        if (nome.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(e.path() / "stat");
        std::string linha;
        if (!std::getline(stat, linha))
            continue;
        const size_t abre = linha.find('('), fecha = linha.rfind(')');
        if (abre == std::string::npos || fecha == std::string::npos || fecha + 4 > linha.size())
            continue;
        std::istringstream resto(linha.substr(fecha + 2));
        char estado = 0;
        long pai = 0;
        resto >> estado >> pai;
        if (pai == getpid() && linha.substr(abre + 1, fecha - abre - 1) == "scannerordalis")
            ids.push_back(static_cast<pid_t>(std::stol(nome)));
    }
    return ids;
}

// The only helper of this process; -1 when there is none or more than one.
inline pid_t AuxiliarScanner() {
    const std::vector<pid_t> ids = AuxiliaresScanner();
    return ids.size() == 1 ? ids.front() : -1;
}

// The state letter of a process ('R', 'S', 'T', 'Z', ...); 0 once it is gone.
inline char EstadoProcesso(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string linha;
    if (!std::getline(stat, linha))
        return 0;
    const size_t fecha = linha.rfind(')');
    return fecha != std::string::npos && fecha + 2 < linha.size() ? linha[fecha + 2] : 0;
}

// Lines of this process's memory map that name a SANE library (libsane and its backends).
inline std::vector<std::string> SaneMapeado() {
    std::ifstream mapas("/proc/self/maps");
    std::vector<std::string> linhas;
    for (std::string linha; std::getline(mapas, linha);)
        if (linha.find("libsane") != std::string::npos)
            linhas.push_back(linha);
    return linhas;
}
