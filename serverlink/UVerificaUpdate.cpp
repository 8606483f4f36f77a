/*
 * Starts the updater program when the server names a version. The check runs once on a QThread,
 * which reports a started updater by signal and traces any exception rather than letting it leave
 * the thread.
 */
#include "serverlink/UVerificaUpdate.h"

#include "foundation/UTrace.h"
#include "platform/UProgramas.h"
#include "serverlink/UServerCalls.h"

std::string ProgramaAtualizador() {
    return PastaPrograma() + "download";
}

bool VerificaAtualizacao(const TEstacao& estacao, const std::string& versao, const std::string& atualizador) {
    std::string url;
    // No version named, or a failed call, returns false without a trace here.
    if (!CheckVersionOnServer(estacao, url, versao))
        return false;
    if (IniciaPrograma(atualizador, {url}))
        return true;
    ServerCallTrace(estacao, "Atualizador não iniciado: " + atualizador, true);
    return false;
}

TVerificaUpdate::TVerificaUpdate(const TEstacao& estacao, std::string versao, ServicosAtualizacao& servicos,
                                 QObject* parent)
    : QThread(parent), estacao_(estacao), versao_(std::move(versao)), servicos_(servicos) {
    // Qt gives the thread this name, which debuggers and ps show.
    setObjectName(QStringLiteral("VerificaUpdate"));
}

TVerificaUpdate::~TVerificaUpdate() {
    // Blocks until run returns, so the thread never outlives the members it reads.
    wait();
}

void TVerificaUpdate::run() {
    // Anything thrown by the service is traced, forced, and goes no further.
    try {
        if (servicos_.VerificaAtualizacao(versao_))
            emit AtualizacaoIniciada();
    } catch (const std::exception& e) {
        ServerCallTrace(estacao_, std::string("Erro :") + e.what(), true);
    } catch (...) {
        ServerCallTrace(estacao_, "Erro : falha desconhecida na verificação de atualização", true);
    }
}
