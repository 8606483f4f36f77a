#include "capture/UConclusao.h"
#include "foundation/UConfig.h"
#include "foundation/Udb.h"
#include "platform/UInstancias.h"
#include "platform/USinais.h"
#include "serverlink/UExportacao.h"
#include "serverlink/UFarovia.h"
#include "serverlink/USoapTransport.h"
#include "station/Quorvane.h"
#include "station/TfrmCheckDefinition.h"
#include "station/UInicializacao.h"
#include "station/UInicio.h"
#include "station/ULogin.h"
#include "station/UNotificadorQt.h"
#include "station/UTraducoes.h"

#include <QApplication>
#include <QCoreApplication>

#include <iostream>
#include <memory>
#include <sys/stat.h>

namespace {

bool ExisteArquivo(const std::string& caminho) {
    struct stat st {};
    return stat(caminho.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The capture window as the main form, until the program really closes.
int ExecutaJanelaCaptura() {
    RecuperaProcessosInterrompidos();
    InterfaceVerificacaoQt avisoVerificacao;
    TFrmMainTrivela janela;
    InstalaAvisoTermino([&janela] { janela.WMEndSession(); });
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, &janela, [&janela] { janela.WMEndSession(); });
    // The last window closing does not end the loop while a progress window still winds down its device.
    bool laco = false;
    QObject::connect(
        &janela, &TFrmMainTrivela::Encerrada, qApp,
        [&laco] {
            if (laco)
                QCoreApplication::quit();
        },
        Qt::QueuedConnection);
    janela.show();
    if (!janela.FormShow())
        return 0;
    laco = true;
    return QApplication::exec();
}

// The start as this build can run it; a step whose work this build lacks says so and ends the start.
class ServicosPrograma : public ServicosInicio {
  public:
    bool MarcadorExiste(const std::string& titulo) override { return ::MarcadorExiste(titulo); }
    bool EnviaArquivoJanela(const std::string& titulo, const std::string& arquivo) override {
        return EnviaMensagem(titulo, TipoMensagem::Arquivo, arquivo);
    }
    bool PedeFechamento(const std::string& titulo) override { return EnviaMensagem(titulo, TipoMensagem::Fechar); }
    bool RestauraJanela(const std::string& titulo) override { return EnviaMensagem(titulo, TipoMensagem::Restaurar); }
    bool EsperaMarcadorSumir(const std::string& titulo) override { return ::EsperaMarcadorSumir(titulo, 10000); }
    bool DefineTitulo(const std::string& titulo) override { return DefineTituloAplicacao(titulo); }
    bool InicializaSistema(const std::string& modo, bool verifica, bool interativo, const std::string& ini) override {
        return ::InicializaSistema(modo, verifica, interativo, ini);
    }
    void RegistraParametros(const std::vector<std::string>& tokens) override { ::RegistraParametros(tokens); }
    bool EfetuaLogin(const std::string& ini, bool captura) override { return ::EfetuaLogin(ini, captura); }
    bool EfetuaLoginProducao(const std::string& ini) override { return ::EfetuaLoginProducao(ini); }
    int AbreJanelaCaptura() override { return ExecutaJanelaCaptura(); }
    int AbreJanelaProducao() override { return Indisponivel("a janela de indexação"); }
    int AbreJanelaEnvio() override { return Indisponivel("a janela de envio"); }
    int ExecutaExportacao() override { return ::ExecutaExportacao(); }

  private:
    // Returns the exit code of a start that stops at this step.
    static int Indisponivel(const std::string& etapa) {
        std::cerr << "captureordalis: " << etapa << " ainda não faz parte desta versão; a execução para aqui.\n";
        return 1;
    }
};

} // namespace

int main(int argc, char** argv) {
    // libcurl's global set-up is not thread-safe: it runs before any thread exists.
    HttpGlobalInit();
    DefineConfirmacaoCliente(SendFeedBack);
    // Owned here, so that the connection closes before the program's static objects go.
    TDataModule1 modulo;
    std::vector<std::string> argumentos(argv, argv + argc);
    ApagaSenhaArgumentos(argc, argv);
    ArgumentosInicio inicio = AnalisaArgumentos(argumentos, ExisteArquivo);
    IniFileName = inicio.IniFileName;
    ModoExecucao = inicio.ModoExecucao;
    EncerrarSessao = inicio.EncerrarSessao;
    TemParametros = inicio.TemParametros;
    ApagaArquivoOrigem = inicio.ApagaArquivoOrigem;
    ArquivosParametro = inicio.ArquivosParametro;
    SeparaParametros(inicio.Tokens);
    if (!VerificaPastaMarcadores())
        return 1;

    // The export run works unattended, often with no display: it never loads the widget layer.
    std::unique_ptr<QCoreApplication> aplicacao;
    NotificadorQt notificador;
    if (ModoExecucao == ModoExportacao) {
        aplicacao = std::make_unique<QCoreApplication>(argc, argv);
    } else {
        aplicacao = std::make_unique<QApplication>(argc, argv);
        CarregaTraducoesQt();
        DefineNotificador(&notificador);
    }

    ServicosPrograma servicos;
    int resultado = ExecutaModo(inicio, servicos);
    TituloAplicacao().Libera();
    DefineNotificador(nullptr);
    return resultado;
}
