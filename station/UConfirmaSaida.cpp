#include "station/UConfirmaSaida.h"

#include "capture/UStatusProcesso.h"
#include "foundation/UConfig.h"

#include <QCoreApplication>
#include <QPointer>

#include <utility>

namespace {

QPointer<TfrmMensagemSaida> frmMensagemSaida;
ExibicaoAvisoSaida exibicaoAviso;

// The warning outlives every window; it goes with the application object, not after it.
void LiberaAvisoSaida() {
    delete frmMensagemSaida.data();
}

rPendenciasSaida ContaPendencias(Database& db) {
    rPendenciasSaida pendencias;
    pendencias.Dados = ContaAguardandoDados(db);
    pendencias.Imagens = ContaAguardandoImagens(db);
    pendencias.Importacao = ContaAguardandoImportacao(db);
    pendencias.Protocolo = ContaAguardandoProtocolo(db);
    return pendencias;
}

TfrmMensagemSaida& AvisoSaida(Database& db) {
    if (!frmMensagemSaida) {
        frmMensagemSaida = new TfrmMensagemSaida;
        static const bool registrado = (qAddPostRoutine(LiberaAvisoSaida), true);
        (void)registrado;
    }
    // The warning is kept, but each exit counts in the database of the window that closes.
    TfrmMensagemSaida* aviso = frmMensagemSaida.data();
    QObject::disconnect(aviso, &TfrmMensagemSaida::PendenciasPedidas, nullptr, nullptr);
    QObject::connect(aviso, &TfrmMensagemSaida::PendenciasPedidas, aviso,
                     [aviso, &db] { aviso->MostraPendencias(ContaPendencias(db)); });
    return *aviso;
}

} // namespace

bool PrecisaAvisoSaida(Database& db, rPendenciasSaida& pendencias) {
    if (Config.ShowExitMessage != 1)
        return false;
    pendencias.Imagens = ContaAguardandoImagens(db);
    pendencias.Dados = ContaAguardandoDados(db);
    pendencias.Protocolo = ContaAguardandoProtocolo(db);
    if (pendencias.Imagens <= 0 && pendencias.Dados <= 0 && pendencias.Protocolo <= 0)
        return false;
    pendencias.Importacao = ContaAguardandoImportacao(db);
    return true;
}

void DefineExibicaoAvisoSaida(ExibicaoAvisoSaida exibicao) {
    exibicaoAviso = std::move(exibicao);
}

bool ConfirmaSaida(Database& db) {
    rPendenciasSaida pendencias;
    if (!PrecisaAvisoSaida(db, pendencias))
        return true;
    TfrmMensagemSaida& aviso = AvisoSaida(db);
    aviso.PedePendencias();
    const int resultado = exibicaoAviso ? exibicaoAviso(aviso) : aviso.exec();
    return resultado == QDialog::Accepted;
}
