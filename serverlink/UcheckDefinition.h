#pragma once
// The definition check and the location message: two short capture-service calls a capture window makes while
// it opens. No widget is referenced here: the window layer hands over what shows the notice.
#include "capture/UTipos.h"
#include "foundation/UResultado.h"

#include <cstdint>
#include <functional>
#include <string>

struct TEstacao;
struct rFonteCaptura;

// The notice window shown while the check waits (TfrmCheckDefinition), and the user interface's turn.
class InterfaceVerificacao {
  public:
    virtual ~InterfaceVerificacao() = default;
    virtual void MostraAviso() = 0;
    // Hides and frees the notice; called once after every MostraAviso.
    virtual void EscondeAviso() = 0;
    // Runs the server call once and gives its answer, or throws what it threw; the user interface keeps handling
    // its events meanwhile.
    virtual std::int32_t Consulta(const std::function<std::int32_t()>& chamada) = 0;
};

// Ok when the station's definitions are current, no check is configured ([Geral] AtualizaNaEntrada 0) or the
// check failed (its text then tells why); a failure when a synchronisation is needed, with the text "É necessário a
// atualização das Definições de Processos". definitionId receives the server's id. AtualizaNaEntrada 1 makes
// the first check of a run ask with id 0 and sets the value in memory to 2. ui, when given, runs the server call
// (the user interface handling its events meanwhile), and shows the notice when mostraAviso; nullptr: the call runs
// here, with no notice. Never throws.
rResultado VerificaDefinicoes(TEstacao& estacao, int& definitionId, InterfaceVerificacao* ui, bool mostraAviso);

// The location's welcome page address and message; every failure is swallowed. Never throws.
void PegaMensagemLocalidade(const rFonteCaptura& config, rMsgCapture& msg);
