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

rPendenciasSaida ContaPendencias() {
    Database& db = FindDatabase();
    rPendenciasSaida pendencias;
    pendencias.Dados = ContaAguardandoDados(db);
    pendencias.Imagens = ContaAguardandoImagens(db);
    pendencias.Importacao = ContaAguardandoImportacao(db);
    pendencias.Protocolo = ContaAguardandoProtocolo(db);
    return pendencias;
}

TfrmMensagemSaida& AvisoSaida() {
    if (!frmMensagemSaida) {
        frmMensagemSaida = new TfrmMensagemSaida;
        TfrmMensagemSaida* aviso = frmMensagemSaida.data();
        QObject::connect(aviso, &TfrmMensagemSaida::PendenciasPedidas, aviso,
                         [aviso] { aviso->MostraPendencias(ContaPendencias()); });
        static const bool registrado = (qAddPostRoutine(LiberaAvisoSaida), true);
        (void)registrado;
    }
    return *frmMensagemSaida;
}

} // namespace

bool PrecisaAvisoSaida(rPendenciasSaida& pendencias) {
    if (Config.ShowExitMessage != 1)
        return false;
    Database& db = FindDatabase();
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

bool ConfirmaSaida() {
    rPendenciasSaida pendencias;
    if (!PrecisaAvisoSaida(pendencias))
        return true;
    TfrmMensagemSaida& aviso = AvisoSaida();
    aviso.PedePendencias();
    const int resultado = exibicaoAviso ? exibicaoAviso(aviso) : aviso.exec();
    return resultado == QDialog::Accepted;
}
