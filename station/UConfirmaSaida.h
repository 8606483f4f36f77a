#pragma once
// The exit warning's owner: decides whether the operator is warned before the program closes and answers the
// warning's request for the counts from the process statuses.
#include "foundation/UConfig.h"
#include "foundation/UDbEngine.h"
#include "station/TfrmMensagemSaida.h"

// True when the operator is to be warned before the program closes: the open process of the window holds pages,
// a photo, attached files or typed values (whatever [Geral] ShowExitMessage says); or ShowExitMessage is 1 and some
// process awaits its data, its images or a receipt. Fills the counts and the open process then (Importacao only
// then).
bool PrecisaAvisoSaida(const rFonteCaptura& config, Database& db, const rProcessoAberto& aberto,
                       rPendenciasSaida& pendencias);

// Shows the warning and answers the dialog's result; a test answers for the operator in its place.
class ExibicaoAvisoSaida {
  public:
    virtual ~ExibicaoAvisoSaida() = default;
    virtual int Exibe(TfrmMensagemSaida& aviso) = 0;
};

// The station's: the warning shown modally (exec()).
class ExibicaoModalAvisoSaida final : public ExibicaoAvisoSaida {
  public:
    int Exibe(TfrmMensagemSaida& aviso) override;
};

// True when the program may close: no warning was due, or the operator chose "Fechar o Ventrix". aberto: what the
// capture window's open process holds (nothing from the other windows).
bool ConfirmaSaida(const rFonteCaptura& config, Database& db, const rProcessoAberto& aberto,
                   ExibicaoAvisoSaida& exibicao);
