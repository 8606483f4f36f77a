#include "serverlink/UExportacao.h"

#include "foundation/UArquivos.h"
#include "foundation/UEstacao.h"
#include "foundation/UTrace.h"
#include "foundation/encrypt.h"
#include "serverlink/ULimpeza.h"
#include "serverlink/UServerCalls.h"
#include "serverlink/Upload_ZR.h"
#include "serverlink/funcs.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// Nobody watches an export run: a question would hold it, and every later scheduled start would end at once on
// the export marker. For the run's length a file that resists deletion is kept, as "Cancelar" would.
class SemPerguntas {
  public:
    explicit SemPerguntas(TEstacao& estacao)
        : estacao_(estacao), pergunta_(std::exchange(estacao.PerguntaApagar, nullptr)) {}
    ~SemPerguntas() { estacao_.PerguntaApagar = pergunta_; }
    SemPerguntas(const SemPerguntas&) = delete;
    SemPerguntas& operator=(const SemPerguntas&) = delete;

  private:
    TEstacao& estacao_;
    PerguntaApagarArquivo* pergunta_;
};

// A run that did not do its work says why on standard error, for whoever started it, and in the trace.
int Encerra(const std::string& motivo) {
    Trace(motivo, true);
    std::cerr << motivo << std::endl;
    return 1;
}

// A clean-up that fails ends the run before any transmission: the passes work on what the clean-ups leave.
void Limpeza(const char* nome, void (*limpeza)(const TEstacao&, Database&, DbDateTime), rRodadaExportacao& rodada) {
    try {
        limpeza(rodada.Estacao, rodada.Db, rodada.Relogio.Agora());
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

int ExecutaExportacao(TEstacao& estacao) {
    const SemPerguntas semPerguntas(estacao);
    const std::string arquivoTrace = ServerCallTraceFile(estacao);
    if (!RotacionaTrace(arquivoTrace, DateOf(LocalNow()))) {
        // The run ends without a trace line: the trace is what could not be handled.
        std::cerr << "Falha ao rotacionar " << arquivoTrace << ": exportação encerrada" << std::endl;
        return 1;
    }
    try {
        const rFonteCaptura& config = estacao.Config;
        Trace("Arquivo INI " + estacao.IniFileName + " Caption " + config.Caption);
        Trace("TraceEnabled" + std::to_string(config.TraceEnabled), true);
        Trace("Muldrane Iniciado");
        Trace("Envio de arquivos atráves de " + config.TipoUpload, true);
        if (config.Sec1.empty() || config.Sec2.empty())
            return Encerra("Não existe usuário configurado para executar o Muldrane");
        estacao.SessionUserName = DecryptText(config.Sec1, estacao.IniFileName);
        estacao.SessionPassword = DecryptText(config.Sec2, estacao.IniFileName);
        Trace("Ultimo Usuário - " + estacao.SessionUserName);

        const RelogioLocal relogio;
        rRodadaExportacao rodada(estacao, estacao.DB, relogio, estacao.SessionUserName, estacao.SessionPassword);
        std::string falhas;
        if (const rResultado conexao = TestaConexao(config); !conexao.Ok()) {
            Trace("ConnectivityTest - Falha no teste de Conexão - Erro: " + conexao.Mensagem, true);
            falhas = "sem conexão com o servidor";
        } else {
            Trace("ConnectivityTest - Teste de Conexão - OK");
            Trace("Verificando status de Processos");
            Limpeza("LimpaProtocolosAntigos", LimpaProtocolosAntigos, rodada);
            Limpeza("LimpaProcessosComProtocolo", LimpaProcessosComProtocolo, rodada);
            Limpeza("LimpaProcessosSemProtocolo", LimpaProcessosSemProtocolo, rodada);
            Limpeza("LimpaProcessosCancelados", LimpaProcessosCancelados, rodada);
            const auto passo = [&falhas](bool feito, const char* nome) {
                if (!feito)
                    falhas += std::string(falhas.empty() ? "" : ", ") + nome;
            };
            passo(VerificaConfirmacaoProtocolos(rodada), "VerificaConfirmacaoProtocolos");
            passo(VerificaStatusLotes(rodada), "VerificaStatusLotes");
            Trace("Criando Lotes");
            passo(CriaBatchs(rodada, 100), "CriaBatchs");
            passo(ReenfileiraLotes(rodada), "ReenfileiraLotes");
            passo(EnviaImagensLotes(rodada, config.EnviarImagens == 1), "EnviaImagensLotes");
            passo(VerificaConfirmacaoProtocolos(rodada), "VerificaConfirmacaoProtocolos");
            if (rodada.ServidorInacessivel)
                passo(false, "servidor inacessível");
        }
        const int resultado = falhas.empty() ? 0 : Encerra("Exportação incompleta: " + falhas);
        Trace("Muldrane Encerrado");
        return resultado;
    } catch (const std::exception& e) {
        return Encerra(std::string("Falha no muldrane - Erro: ") + e.what());
    }
}
