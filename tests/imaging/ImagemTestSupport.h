#pragma once
// Application object and event waiting for the imaging and scanner tests.

#include "imaging/UScanner.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <optional>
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
