#pragma once
// A new station (Id 0) for the wizard against the loopback capture server, as the library finds it: the
// program's tables exist, but the wizard's queries reach the database through its own configuration.
#include "foundation/UProfile.h"
#include "server/CaptureTestServer.h"
#include "support/QtTestApp.h"
#include "support/TestStation.h"
#include "wizard/UWizardNucleo.h"
#include "wizard/UWizardServicos.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The station's services with the operator's boxes recorded and the cancel question answered by the test.
class ServicosDeTeste : public ServicosWizardEstacao {
  public:
    using ServicosWizardEstacao::ServicosWizardEstacao;
    void Mensagem(const std::string& texto) override { mensagens.push_back(texto); }
    bool Pergunta(const std::string& texto) override {
        perguntas.push_back(texto);
        return resposta;
    }
    std::vector<std::string> mensagens;
    std::vector<std::string> perguntas;
    bool resposta = true;
};

inline TestStationOptions EstacaoNova() {
    TestStationOptions opcoes;
    opcoes.stationId = 0;
    opcoes.geralExtra = "AtualizaNaEntrada=2\r\n";
    return opcoes;
}

class EstacaoNovaTest : public ::testing::Test {
  protected:
    EstacaoNovaTest() {
        TestApp();
        estacao.FechaModulo();
        EXPECT_TRUE(servidor.Start());
        EXPECT_TRUE(WriteProfileString(estacao.Ini(), "WebService", "URL", servidor.Url()).Ok());
        sessao.IniFileName = estacao.Ini();
        CarregaConfiguracao(sessao);
        sessao.Usuario = "operador";
        sessao.Senha = "senha123";
        sessao.Config.NomeJob = "Estação 1";
    }

    std::string Ini(const char* secao, const char* chave) const {
        return ProfileFile::Load(estacao.Ini()).ReadString(secao, chave, "<ausente>");
    }

    TestStation estacao{EstacaoNova()};
    CaptureTestServer servidor;
    SessaoWizard sessao;
    ServicosDeTeste servicos{sessao};
};
