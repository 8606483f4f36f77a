#include "station/UServicosJanela.h"

#include "platform/UAbreDocumento.h"
#include "station/UNotificadorQt.h"

bool ServicosOperadorEstacao::Pergunta(const std::string& texto) {
    return PerguntaSimNao(texto);
}

bool ServicosOperadorEstacao::AbreDocumento(const std::string& arquivo) {
    return ::AbreDocumento(arquivo);
}
