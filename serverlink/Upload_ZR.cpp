#include "serverlink/Upload_ZR.h"

#include "foundation/UConfig.h"
#include "serverlink/zrwscapture.h"

bool TestaConexao(std::string& passo) {
    try {
        passo = "Criando Instância de Comunicação";
        SoapEndpoint endereco = StationEndpoint(Config.URL);
        passo = "Carregando Definição de WebService";
        ZRWSCaptureSoap servico(std::move(endereco), false);
        passo = "Executando Conexão";
        return servico.ConnectivityTest("Teste") == "Teste";
    } catch (const std::exception& e) {
        passo = passo + "\r" + "Falha ao comunicar com o servidor - Erro: " + e.what();
    }
    return false;
}
