#include "serverlink/UcheckDefinition.h"

#include "foundation/UEstacao.h"
#include "foundation/UTrace.h"
#include "serverlink/zrwscapture.h"

namespace {

const char* const TextoAtualizacaoNecessaria = "É necessário a atualização das Definições de Processos";

// The notice, hidden again however the check ends.
class Aviso {
  public:
    explicit Aviso(InterfaceVerificacao* ui) : ui_(ui) {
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

rResultado VerificaDefinicoes(TEstacao& estacao, int& definitionId, InterfaceVerificacao* ui, bool mostraAviso) {
    rFonteCaptura& config = estacao.Config;
    if (config.AtualizaNaEntrada == 0)
        return Sucesso();
    try {
        Aviso aviso(mostraAviso ? ui : nullptr);
        if (config.AtualizaNaEntrada == 1) {
            definitionId = 0;
            config.AtualizaNaEntrada = 2;
        }
        Trace("Carregando Indices #1");
        // The client is made and used by whoever runs the call (its own thread, for a window).
        const auto chamada = [&config, pedido = definitionId] {
            ZRWSCaptureSoap servico = GetZRWSCaptureSoap(config);
            return servico.CaptureDefinitionCheck(static_cast<std::int64_t>(config.StationId), pedido);
        };
        const std::int32_t atual = ui ? ui->Consulta(chamada) : chamada();
        const bool emDia = atual == definitionId;
        definitionId = atual;
        return emDia ? Sucesso() : Falha(ECodigoResultado::Configuracao, TextoAtualizacaoNecessaria);
    } catch (const std::exception& e) {
        // The station goes on with the definitions it has: an Ok result that tells why they were not checked.
        rResultado semVerificacao;
        semVerificacao.Mensagem = std::string("Houve um erro ao atualizar os Processos\rErro: ") + e.what();
        Trace(semVerificacao.Mensagem, true);
        return semVerificacao;
    }
}

void PegaMensagemLocalidade(const rFonteCaptura& config, rMsgCapture& msg) {
    try {
        ZRWSCaptureSoap servico = GetZRWSCaptureSoap(config);
        const ZRWSCaptureMessage resposta = servico.GetLocationMessage(static_cast<std::int64_t>(config.StationId));
        msg.URL = resposta.URL;
        msg.Mensagem = resposta.Message;
    } catch (...) {
    }
}
