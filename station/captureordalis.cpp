#include "capture/UConclusao.h"
#include "foundation/UEstacao.h"
#include "foundation/UTrace.h"
#include "platform/UEmSegundoPlano.h"
#include "platform/UInstancias.h"
#include "platform/UMemoria.h"
#include "platform/USinais.h"
#include "serverlink/UExportacao.h"
#include "serverlink/USoapTransport.h"
#include "station/Quorvane.h"
#include "station/TfrmAnexarArquivoOrdalis.h"
#include "station/TfrmCheckDefinition.h"
#include "station/TfrmOrdalisCapProd.h"
#include "station/UInicializacao.h"
#include "station/UInicio.h"
#include "station/ULogin.h"
#include "station/UNotificadorQt.h"
#include "station/UTraducoes.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>

#include <iostream>
#include <memory>
#include <utility>

namespace {

// The capture window as the main form, until the program really closes.
int ExecutaJanelaCaptura(TEstacao& estacao, const rParametros& parametros) {
    RecuperaProcessosInterrompidos(estacao, estacao.DB);
    ServicosCapturaEstacao servicos(estacao);
    TFrmMainTrivela janela(estacao, servicos);
    const JanelaDasCaixas caixas(&janela);
    janela.Definicoes().Parametros = parametros;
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

// The Send To window as the main form: the files named on the command line are its first process; files that
// later starts handed to the login meanwhile wait in its queue.
int ExecutaJanelaEnvio(TEstacao& estacao, const rParametros& parametros, const ArgumentosInicio& inicio,
                       std::vector<rArquivoEnvio> fila) {
    std::vector<rArquivoEnvio> arquivos;
    for (const std::string& arquivo : inicio.ArquivosParametro)
        arquivos.push_back({arquivo, inicio.ApagaArquivoOrigem});
    if (arquivos.empty() && !fila.empty()) {
        arquivos.push_back(fila.front());
        fila.erase(fila.begin());
    }
    if (arquivos.empty()) {
        Trace("Envio de Documentos sem arquivo para indexar: a janela não abre", true);
        return 0;
    }
    ServicosOperadorEstacao servicos(estacao);
    TfrmAnexarArquivoOrdalis janela(estacao, arquivos, fila, servicos);
    janela.Definicoes().Parametros = parametros;
    if (!janela.AssumeMarcador()) {
        Trace("Outra janela de envio de documentos já está aberta: este início termina", true);
        return 1;
    }
    InstalaAvisoTermino([&janela] { janela.WMEndSession(); });
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, &janela, [&janela] { janela.WMEndSession(); });
    QObject::connect(&janela, &TfrmAnexarArquivoOrdalis::Encerrada, qApp, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    janela.show();
    janela.FormShow();
    return QApplication::exec();
}

// The production window as the main form, until the program really closes.
int ExecutaJanelaProducao(TEstacao& estacao, const rParametros& parametros) {
    RecuperaProcessosInterrompidos(estacao, estacao.DB);
    ServicosCapturaEstacao servicos(estacao);
    TfrmOrdalisCapProd janela(estacao, servicos);
    janela.Definicoes().Parametros = parametros;
    InstalaAvisoTermino([&janela] { janela.WMEndSession(); });
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, &janela, [&janela] { janela.WMEndSession(); });
    QObject::connect(&janela, &TfrmOrdalisCapProd::Encerrada, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    janela.showMaximized();
    if (!janela.FormShow())
        return 0;
    return QApplication::exec();
}

// The start as this build can run it; a step whose work this build lacks says so and ends the start.
class ServicosPrograma : public ServicosInicio {
  public:
    ServicosPrograma(TEstacao& estacao, rParametros parametros, const ArgumentosInicio& inicio,
                     ServicosSistemaInicio& sistema)
        : estacao_(estacao), parametros_(std::move(parametros)), inicio_(inicio), sistema_(sistema) {}
    bool MarcadorExiste(const std::string& titulo) override { return ::MarcadorExiste(titulo); }
    bool EnviaArquivoJanela(const std::string& titulo, const std::string& arquivo, bool apagaOrigem) override {
        // The running program has its own working folder: it gets the whole path.
        const std::string caminho = QFileInfo(QString::fromStdString(arquivo)).absoluteFilePath().toStdString();
        return EnviaMensagem(titulo, apagaOrigem ? TipoMensagem::ArquivoApagar : TipoMensagem::Arquivo, caminho);
    }
    bool PedeFechamento(const std::string& titulo) override { return EnviaMensagem(titulo, TipoMensagem::Fechar); }
    bool RestauraJanela(const std::string& titulo) override { return EnviaMensagem(titulo, TipoMensagem::Restaurar); }
    bool EsperaMarcadorSumir(const std::string& titulo) override { return ::EsperaMarcadorSumir(titulo, 10000); }
    bool DefineTitulo(const std::string& titulo) override { return DefineTituloAplicacao(titulo); }
    bool InicializaSistema(const std::string& modo, bool verifica, bool interativo, const std::string& ini) override {
        return ::InicializaSistema(estacao_, modo, verifica, interativo, ini, sistema_);
    }
    void RegistraParametros(const std::vector<std::string>& tokens) override {
        ::RegistraParametros(estacao_.Config, tokens);
    }
    bool EfetuaLogin(const std::string& ini, bool captura) override {
        return ::EfetuaLogin(estacao_, parametros_, ini, captura, WizardVentrix, &recebidos_);
    }
    bool AssumeUsuarioGuardado() override { return ::AssumeUsuarioGuardado(estacao_); }
    bool EfetuaLoginProducao(const std::string& ini) override {
        return ::EfetuaLoginProducao(estacao_, parametros_, ini);
    }
    int AbreJanelaCaptura() override { return ExecutaJanelaCaptura(estacao_, parametros_); }
    int AbreJanelaProducao() override { return ExecutaJanelaProducao(estacao_, parametros_); }
    int AbreJanelaEnvio() override { return ExecutaJanelaEnvio(estacao_, parametros_, inicio_, std::move(recebidos_)); }
    // The run has a thread of its own: the instance bus and the timers answer on this one meanwhile.
    int ExecutaExportacao() override {
        return ExecutaSemBloquear([this] { return ::ExecutaExportacao(estacao_); });
    }

  private:
    TEstacao& estacao_;
    rParametros parametros_;
    const ArgumentosInicio& inicio_;
    ServicosSistemaInicio& sistema_;
    // Files handed over by later starts while the Send To login ran, oldest first.
    std::vector<rArquivoEnvio> recebidos_;
};

} // namespace

int main(int argc, char** argv) {
    RetemMemoriaLiberada();
    // libcurl's global set-up is not thread-safe: it runs before any thread exists.
    HttpGlobalInit();
    std::vector<std::string> argumentos(argv, argv + argc);
    ApagaSenhaArgumentos(argc, argv);
    ServicosSistemaInicioEstacao sistema;
    ArgumentosInicio inicio = AnalisaArgumentos(argumentos, sistema);
    // What the whole run works on; its database connection closes before the program's static objects go.
    TEstacao estacao;
    estacao.IniFileName = inicio.IniFileName;
    const TraceDoPrograma trace(estacao.Config);
    if (!VerificaPastaMarcadores(estacao))
        return 1;

    // The export run works unattended, often with no display: it never loads the widget layer, and nobody is there
    // to see a box or answer a question.
    std::unique_ptr<QCoreApplication> aplicacao;
    NotificadorQt notificador(estacao);
    AvisoArquivoPreso arquivoPreso(estacao);
    if (inicio.ModoExecucao == ModoExportacao) {
        aplicacao = std::make_unique<QCoreApplication>(argc, argv);
    } else {
        aplicacao = std::make_unique<QApplication>(argc, argv);
        CarregaTraducoesQt();
        estacao.Caixas = &notificador;
        estacao.PerguntaApagar = &arquivoPreso;
    }

    ServicosPrograma servicos(estacao, SeparaParametros(inicio.Tokens), inicio, sistema);
    int resultado = ExecutaModo(inicio, servicos);
    TituloAplicacao().Libera();
    estacao.Caixas = nullptr;
    estacao.PerguntaApagar = nullptr;
    return resultado;
}
