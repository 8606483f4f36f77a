#include "serverlink/UExportacao.h"

#include "foundation/UArquivos.h"
#include "foundation/UConfig.h"
#include "foundation/UNotificador.h"
#include "foundation/UTrace.h"
#include "foundation/encrypt.h"
#include "serverlink/ULimpeza.h"
#include "serverlink/UServerCalls.h"
#include "serverlink/Upload_ZR.h"
#include "serverlink/funcs.h"

#include <QCoreApplication>
#include <QStringList>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct NotificadorExportacao : Notificador {
    void Mensagem(const std::string& texto) override { Trace(texto, true); }
};

// Nobody watches an export run: a message box or a question would hold it, and every later scheduled start
// would end at once on the export marker. For the run's length every operator text becomes a forced trace line
// and a file that resists deletion is kept, as "Cancelar" would.
class SemDialogos {
  public:
    SemDialogos() : anterior_(&NotificadorAtual()) {
        DefineNotificador(&trace_);
        DefinePerguntaApagarArquivo({});
    }
    ~SemDialogos() { DefineNotificador(anterior_); }
    SemDialogos(const SemDialogos&) = delete;
    SemDialogos& operator=(const SemDialogos&) = delete;

  private:
    Notificador* anterior_;
    NotificadorExportacao trace_;
};

bool ExtensaoIni(const std::string& argumento) {
    const std::string nome = std::filesystem::path(argumento).filename().string();
    const size_t ponto = nome.rfind('.');
    return ponto != std::string::npos && nome.substr(ponto) == ".ini";
}

// A run that did not do its work says why on standard error, for whoever started it, and in the trace.
int Encerra(const std::string& motivo) {
    Trace(motivo, true);
    std::cerr << motivo << std::endl;
    return 1;
}

// A clean-up that fails ends the run before any transmission: the passes work on what the clean-ups leave.
void Limpeza(const char* nome, void (*limpeza)(Database&, DbDateTime), Database& db, const TRelogio& relogio) {
    try {
        limpeza(db, relogio());
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("Falha em ") + nome + " - Erro: " + e.what());
    }
}

} // namespace

bool RotacionaTrace(const std::string& arquivoTrace, DbDate hoje) {
    try {
        struct stat info;
        if (stat(arquivoTrace.c_str(), &info) != 0 || info.st_size <= 1000000)
            return true;
        const std::filesystem::path caminho(arquivoTrace);
        const std::string rotacionado = (caminho.parent_path() / ("trace " + DbDateText(hoje) + ".log")).string();
        // A second rotation on the same day finds the name taken: the log grows on until the next day.
        MoveSemSubstituir(arquivoTrace, rotacionado);
        return true;
    } catch (...) {
        return false;
    }
}

bool RotacionaTrace() {
    return RotacionaTrace(ServerCallTraceFile(), DateOf(LocalNow()));
}

int ExecutaExportacao() {
    std::vector<std::string> argumentos;
    if (QCoreApplication::instance()) {
        const QStringList lista = QCoreApplication::arguments();
        for (qsizetype i = 1; i < lista.size(); ++i)
            argumentos.push_back(lista[i].toStdString());
    }
    return ExecutaExportacao(argumentos);
}

int ExecutaExportacao(const std::vector<std::string>& argumentos) {
    SemDialogos semDialogos;
    if (!RotacionaTrace()) {
        // The run ends without a trace line: the trace is what could not be handled.
        std::cerr << "Falha ao rotacionar " << ServerCallTraceFile() << ": exportação encerrada" << std::endl;
        return 1;
    }
    try {
        const std::string ini =
            !argumentos.empty() && ExtensaoIni(argumentos.front()) ? argumentos.front() : "rizividuzur.ini";
        Trace("Arquivo INI " + ini + " Caption " + Config.Caption);
        Trace("TraceEnabled" + std::to_string(Config.TraceEnabled), true);
        Trace("Muldrane Iniciado");
        Trace("Envio de arquivos atráves de " + Config.TipoUpload, true);
        if (Config.Sec1.empty() || Config.Sec2.empty())
            return Encerra("Não existe usuário configurado para executar o Muldrane");
        SessionUserName = DecryptText(Config.Sec1);
        SessionPassword = DecryptText(Config.Sec2);
        Trace("Ultimo Usuário - " + SessionUserName);

        ReiniciaServidorInacessivel();
        std::string falhas;
        if (const rResultado conexao = TestaConexao(); !conexao.Ok()) {
            Trace("ConnectivityTest - Falha no teste de Conexão - Erro: " + conexao.Mensagem, true);
            falhas = "sem conexão com o servidor";
        } else {
            Trace("ConnectivityTest - Teste de Conexão - OK");
            Trace("Verificando status de Processos");
            Database& db = FindDatabase();
            const TRelogio relogio = LocalNow;
            Limpeza("LimpaProtocolosAntigos", LimpaProtocolosAntigos, db, relogio);
            Limpeza("LimpaProcessosComProtocolo", LimpaProcessosComProtocolo, db, relogio);
            Limpeza("LimpaProcessosSemProtocolo", LimpaProcessosSemProtocolo, db, relogio);
            Limpeza("LimpaProcessosCancelados", LimpaProcessosCancelados, db, relogio);
            const auto passo = [&falhas](bool feito, const char* nome) {
                if (!feito)
                    falhas += std::string(falhas.empty() ? "" : ", ") + nome;
            };
            passo(VerificaConfirmacaoProtocolos(db, relogio), "VerificaConfirmacaoProtocolos");
            passo(VerificaStatusLotes(SessionUserName, SessionPassword, db, relogio), "VerificaStatusLotes");
            Trace("Criando Lotes");
            passo(CriaBatchs(SessionUserName, SessionPassword, 100, db, relogio), "CriaBatchs");
            passo(ReenfileiraLotes(db, relogio), "ReenfileiraLotes");
            passo(EnviaImagensLotes(SessionUserName, SessionPassword, Config.EnviarImagens == 1, db, relogio),
                  "EnviaImagensLotes");
            passo(VerificaConfirmacaoProtocolos(db, relogio), "VerificaConfirmacaoProtocolos");
            if (ServidorInacessivel())
                passo(false, "servidor inacessível");
        }
        const int resultado = falhas.empty() ? 0 : Encerra("Exportação incompleta: " + falhas);
        Trace("Muldrane Encerrado");
        return resultado;
    } catch (const std::exception& e) {
        return Encerra(std::string("Falha no muldrane - Erro: ") + e.what());
    }
}
