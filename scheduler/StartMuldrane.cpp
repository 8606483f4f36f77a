#include "foundation/UEstacao.h"
#include "foundation/UTrace.h"
#include "platform/UInstancias.h"
#include "platform/USinais.h"
#include "scheduler/UUserAccountService.h"

#include <QCoreApplication>

#include <exception>
#include <string>
#include <vector>

// The export scheduler, started by the capture window with the station INI file. It has no window: a core
// application whose timer runs until the session ends or the program is stopped.
int main(int argc, char** argv) {
    QCoreApplication aplicacao(argc, argv);
    TEstacao estacao;
    const TraceDoPrograma trace(estacao.Config);
    ServicosPadraoAgendador servicos(estacao);
    std::string PassoInicio = "01";
    try {
        if (MarcadorExiste(TituloAgendador))
            return 0;
        PassoInicio = "02";
        // Two schedulers started together: only one takes the marker.
        if (!DefineTituloAplicacao(TituloAgendador))
            return 0;
        PassoInicio = "05";
        const std::string ini = ArquivoIniDosArgumentos(std::vector<std::string>(argv + 1, argv + argc));
        PassoInicio = "08";
        servicos.Registra("Iniciando StartMuldrane - Arquivo INI: " + ini);
        TFormStartMuldrane FormStartMuldrane(ini, servicos);
        PassoInicio = "09";
        FormStartMuldrane.FormCreate();
        PassoInicio = "10";
        InstalaAvisoTermino([] { QCoreApplication::quit(); });
        const int resultado = QCoreApplication::exec();
        TituloAplicacao().Libera();
        return resultado;
    } catch (const std::exception& e) {
        servicos.Registra("Falha ao Iniciar StartMuldrane - " + PassoInicio + "\rErro: " + e.what());
        return 1;
    }
}
