/*
 * Forwards the operator's question and document opening to the station's free functions, with the
 * station as context for the question; the confirmation service is built with this object and
 * owned by it.
 */
#include "station/UServicosJanela.h"

#include "platform/UAbreDocumento.h"
#include "serverlink/UFarovia.h"
#include "station/UNotificadorQt.h"

ServicosOperadorEstacao::ServicosOperadorEstacao(TEstacao& estacao)
    : estacao_(estacao), conclusao_(std::make_unique<ConfirmacaoFarovia>(estacao)) {}

ServicosOperadorEstacao::~ServicosOperadorEstacao() = default;

bool ServicosOperadorEstacao::Pergunta(const std::string& texto) {
    return PerguntaSimNao(estacao_, texto);
}

bool ServicosOperadorEstacao::AbreDocumento(const std::string& arquivo) {
    // The leading :: picks the free function; unqualified, the call would reach this method again.
    return ::AbreDocumento(arquivo);
}

ServicosConclusao* ServicosOperadorEstacao::Conclusao() {
    // A non-owning pointer, valid only while this object lives.
    return conclusao_.get();
}
