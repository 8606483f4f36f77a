#include "serverlink/UcheckDefinition.h"

#include "foundation/UConfig.h"
#include "foundation/UTrace.h"
#include "serverlink/zrwscapture.h"

namespace {

const char* const TextoAtualizacaoNecessaria = "É necessário a atualização das Definições de Processos";

InterfaceVerificacao* interfaceAtual = nullptr;

// The notice, hidden again however the check ends.
class Aviso {
  public:
    explicit Aviso(bool mostra) : ui_(mostra ? interfaceAtual : nullptr) {
        if (ui_)
            ui_->MostraAviso();
    }
    ~Aviso() {
        if (ui_)
            ui_->EscondeAviso();
    }
    Aviso(const Aviso&) = delete;
    Aviso& operator=(const Aviso&) = delete;

  private:
    InterfaceVerificacao* ui_;
};

} // namespace

void DefineInterfaceVerificacao(InterfaceVerificacao* interfaceVerificacao) {
    interfaceAtual = interfaceVerificacao;
}

bool VerificaDefinicoes(int& definitionId, std::string& message, bool showWindow) {
    if (Config.AtualizaNaEntrada == 0)
        return true;
    try {
        Aviso aviso(showWindow);
        if (Config.AtualizaNaEntrada == 1) {
            definitionId = 0;
            message = TextoAtualizacaoNecessaria;
            Config.AtualizaNaEntrada = 2;
        }
        if (interfaceAtual)
            interfaceAtual->ProcessaMensagens();
        Trace("Carregando Indices #1");
        ZRWSCaptureSoap servico = GetZRWSCaptureSoap();
        const std::int32_t atual =
            servico.CaptureDefinitionCheck(static_cast<std::int64_t>(Config.StationId), definitionId);
        const bool emDia = atual == definitionId;
        message = emDia ? "" : TextoAtualizacaoNecessaria;
        definitionId = atual;
        return emDia;
    } catch (const std::exception& e) {
        message = std::string("Houve um erro ao atualizar os Processos\rErro: ") + e.what();
        Trace(message, true);
        return true;
    }
}

void PegaMensagemLocalidade(rMsgCapture& msg) {
    try {
        ZRWSCaptureSoap servico = GetZRWSCaptureSoap();
        const ZRWSCaptureMessage resposta = servico.GetLocationMessage(static_cast<std::int64_t>(Config.StationId));
        msg.URL = resposta.URL;
        msg.Mensagem = resposta.Message;
    } catch (...) {
    }
}
