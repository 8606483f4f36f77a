/*
 * Decides whether closing a window needs the exit warning, and shows it. Only one warning dialog
 * exists at a time. It is held by a guarded pointer, created on first use and deleted at
 * application shutdown. Each request rewires the dialog's request for pending counts to the
 * database and open process of the closing window. The display step goes through
 * ExibicaoAvisoSaida, so the modal exec can be replaced.
 */
#include "station/UConfirmaSaida.h"

#include "capture/UStatusProcesso.h"

#include <QCoreApplication>
#include <QPointer>

namespace {

// The guarded pointer turns null if the dialog is deleted elsewhere, and AvisoSaida then creates a
// new one.
QPointer<TfrmMensagemSaida> frmMensagemSaida;

// The warning outlives every window; it goes with the application object, not after it.
void LiberaAvisoSaida() {
    delete frmMensagemSaida.data();
}

rPendenciasSaida ContaPendencias(Database& db, const rProcessoAberto& aberto) {
    rPendenciasSaida pendencias;
    pendencias.Aberto = aberto;
    pendencias.Dados = ContaAguardandoDados(db);
    pendencias.Imagens = ContaAguardandoImagens(db);
    pendencias.Importacao = ContaAguardandoImportacao(db);
    pendencias.Protocolo = ContaAguardandoProtocolo(db);
    return pendencias;
}

TfrmMensagemSaida& AvisoSaida(Database& db, const rProcessoAberto& aberto) {
    if (!frmMensagemSaida) {
        frmMensagemSaida = new TfrmMensagemSaida;
        // Because the flag is a function-local static, the shutdown routine is registered once,
        // even when the dialog is recreated.
        static const bool registrado = (qAddPostRoutine(LiberaAvisoSaida), true);
        (void)registrado;
    }
    // The warning is kept, but each exit counts in the database of the window that closes.
    TfrmMensagemSaida* aviso = frmMensagemSaida.data();
    // The connection from the previous exit is removed first. Without this, each call would add
    // another handler, and the counts would be shown once per earlier database.
    QObject::disconnect(aviso, &TfrmMensagemSaida::PendenciasPedidas, nullptr, nullptr);
    QObject::connect(aviso, &TfrmMensagemSaida::PendenciasPedidas, aviso,
                     [aviso, &db, aberto] { aviso->MostraPendencias(ContaPendencias(db, aberto)); });
    return *aviso;
}

} // namespace

// Import counts alone never trigger the warning. With nothing open, ShowExitMessage 1 and Imagens
// 0, Dados 0, Protocolo 0, Importacao 5, the result is false.
bool PrecisaAvisoSaida(const rFonteCaptura& config, Database& db, const rProcessoAberto& aberto,
                       rPendenciasSaida& pendencias) {
    // An open process with pages or values is never closed over without the operator's word.
    if (aberto.TemConteudo()) {
        pendencias = ContaPendencias(db, aberto);
        return true;
    }
    if (config.ShowExitMessage != 1)
        return false;
    pendencias.Imagens = ContaAguardandoImagens(db);
    pendencias.Dados = ContaAguardandoDados(db);
    pendencias.Protocolo = ContaAguardandoProtocolo(db);
    if (pendencias.Imagens <= 0 && pendencias.Dados <= 0 && pendencias.Protocolo <= 0)
        return false;
    pendencias.Importacao = ContaAguardandoImportacao(db);
    return true;
}

int ExibicaoModalAvisoSaida::Exibe(TfrmMensagemSaida& aviso) {
    return aviso.exec();
}

bool ConfirmaSaida(const rFonteCaptura& config, Database& db, const rProcessoAberto& aberto,
                   ExibicaoAvisoSaida& exibicao) {
    rPendenciasSaida pendencias;
    if (!PrecisaAvisoSaida(config, db, aberto, pendencias))
        return true;
    TfrmMensagemSaida& aviso = AvisoSaida(db, aberto);
    aviso.PedePendencias();
    const int resultado = exibicao.Exibe(aviso);
    // Only Accepted allows the exit; a rejection or any other result keeps the window open.
    return resultado == QDialog::Accepted;
}
