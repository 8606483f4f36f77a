#pragma once
// The exit warning's owner: decides whether the operator is warned before the program closes and answers the
// warning's request for the counts from the process statuses.
#include "foundation/UConfig.h"
#include "foundation/UDbEngine.h"
#include "station/TfrmMensagemSaida.h"

#include <functional>

// True when the operator is to be warned before the program closes: the open process of the window holds pages,
// a photo, attached files or typed values (whatever [Geral] ShowExitMessage says); or ShowExitMessage is 1 and some
// process awaits its data, its images or a receipt. Fills the counts and the open process then (Importacao only
// then).
bool PrecisaAvisoSaida(const rFonteCaptura& config, Database& db, const rProcessoAberto& aberto,
                       rPendenciasSaida& pendencias);

// Shows the warning modally and answers the dialog's result: exec() unless the caller (a test answering for the
// operator) gives another.
using ExibicaoAvisoSaida = std::function<int(TfrmMensagemSaida&)>;

// True when the program may close: no warning was due, or the operator chose "Fechar o Ventrix". aberto: what the
// capture window's open process holds (nothing from the other windows).
bool ConfirmaSaida(const rFonteCaptura& config, Database& db, const rProcessoAberto& aberto = {},
                   const ExibicaoAvisoSaida& exibicao = {});
