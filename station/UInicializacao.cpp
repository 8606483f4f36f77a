#include "station/UInicializacao.h"

#include "capture/UTipos.h"
#include "foundation/UChaves.h"
#include "foundation/UConfig.h"
#include "foundation/UDbEngine.h"
#include "foundation/UNotificador.h"
#include "foundation/UTabelas.h"
#include "foundation/UTrace.h"
#include "foundation/UUtils.h"
#include "foundation/UVerificaTabelas.h"
#include "foundation/Udb.h"
#include "platform/UDisco.h"
#include "platform/UInstancias.h"
#include "platform/UProgramas.h"
#include "station/UInicio.h"

#include <algorithm>
#include <cctype>
#include <dirent.h>
#include <fnmatch.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uint64_t kMegabyte = 1048576;

SondaEspacoLivre& Sonda() {
    static SondaEspacoLivre sonda = EspacoLivre;
    return sonda;
}

// An export run of another program: the export run itself holds the marker while it initialises.
bool OutraExportacao() {
    return TituloAplicacao().Titulo() != TituloExportacao && MarcadorExiste(TituloExportacao);
}

std::function<bool()>& SondaExportacao() {
    static std::function<bool()> sonda = OutraExportacao;
    return sonda;
}

// Shown to the operator when interactive, always left in the trace otherwise.
void AvisaOuRegistra(const std::string& texto, bool interativo) {
    if (interativo)
        MostraMensagem(texto);
    else
        Trace(texto, true);
}

void CriaPasta(const std::string& pasta) {
    struct stat st {};
    if (stat(pasta.c_str(), &st) == 0)
        return;
    mkdir(pasta.c_str(), 0700);
}

std::string PastaCaptura() {
    if (!Config.DirRepositorio.empty()) {
        Config.DirRepositorio = AddTrailingBackslash(Config.DirRepositorio);
        return Config.DirRepositorio;
    }
    struct stat st {};
    const std::string lexmark = DirImages + "Lexmark/";
    if (stat(lexmark.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return lexmark;
    const std::string repositorio = DirImages + "Repositorio/";
    CriaPasta(repositorio);
    return repositorio;
}

bool PassosInicializacao(const std::string& modo, bool verificaTabelas, bool interativo, const std::string& ini) {
    std::string resultado = LoadConfig(ini);
    if (resultado != "OK") {
        // Nobody may be there to read it, but the trace folder is not known either: the notifier decides.
        MostraMensagem("Falha na Inicialização do Sistema\r" + resultado);
        return false;
    }
    if (resultado = RecusaArquivoChaves(); !resultado.empty()) {
        Trace(resultado, true);
        MostraMensagem("Falha na Inicialização do Sistema\r" + resultado);
        return false;
    }
    Trace("Iniciando  Programa");
    Trace("Versão " + modo + ": " + VersaoPrograma, true);
    Trace("INI: " + ini, true);
    Trace("Versão BDE: " + EngineVersion(), true);

    const std::string privada = PastaPrivada(modo);
    CriaDiretorios(privada);
    LimpaDiretorio(privada);
    if (!OpenDatabase(privada, interativo))
        return false;
    if (SondaExportacao()()) {
        Trace("Muldrane em execução - validação de tabelas desnecessária", true);
        verificaTabelas = false;
    }
    if (!CreateMissingTables(interativo) || !UpgradeTables(interativo))
        return false;
    if (verificaTabelas && Config.IgnoreValidateTables == 0 && !VerifyTables(interativo))
        return false;
    if (!VerificaEspacoDisco(Config.Diretorio, interativo))
        return false;
    if (!CheckIndexValuesTable(interativo))
        return false;
    return true;
}

} // namespace

void DefineSondaEspacoLivre(SondaEspacoLivre sonda) {
    Sonda() = sonda ? std::move(sonda) : EspacoLivre;
}

void DefineSondaExportacao(std::function<bool()> sonda) {
    SondaExportacao() = sonda ? std::move(sonda) : OutraExportacao;
}

std::string PastaPrivada(const std::string& modo) {
    return Config.Diretorio + "Tmp" + modo;
}

bool InicializaSistema(const std::string& modo, bool verificaTabelas, bool interativo, const std::string& ini) {
    try {
        return PassosInicializacao(modo, verificaTabelas, interativo, ini);
    } catch (const std::exception& e) {
        std::string texto = "V." + VersaoPrograma + " - Estação: " + std::to_string(Config.StationId) +
                            "\rErro ao inicializar o sistema \rErro: " + e.what();
        Trace(texto, true);
        if (interativo)
            MostraMensagem(texto);
        return false;
    }
}

void CriaDiretorios(const std::string& pastaPrivada) {
    std::string atual = pastaPrivada;
    try {
        CriaPasta(pastaPrivada);
        DirTemp = Config.Diretorio + "Temp/";
        CriaPasta(atual = DirTemp);
        DirImages = Config.Diretorio + "Images/";
        CriaPasta(atual = DirImages);
        DirCaptura = PastaCaptura();
        DirRelatorios = Config.Diretorio + "Relatorios/";
        CriaPasta(atual = DirRelatorios);
        DirZip = Config.Diretorio + "Zip/";
        CriaPasta(atual = DirZip);
        DirControle = Config.Diretorio + "Controle/";
        CriaPasta(atual = DirControle);
    } catch (const std::exception& e) {
        Trace("Falha ao Criar Diretorio: " + atual + " Erro: " + e.what(), true);
    }
}

void LimpaDiretorio(const std::string& pasta) {
    DIR* dir = opendir(pasta.c_str());
    if (!dir)
        return;
    std::string base = AddTrailingBackslash(pasta);
    while (struct dirent* e = readdir(dir)) {
        std::string caminho = base + e->d_name;
        struct stat st {};
        if (lstat(caminho.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
            unlink(caminho.c_str());
    }
    closedir(dir);
}

namespace {

// consequencia: what a stop below 200 MB means for the operator.
bool VerificaEspaco(const std::string& pasta, bool interativo, const std::string& consequencia) {
    std::optional<uint64_t> livre = Sonda()(pasta);
    if (!livre) {
        MostraMensagem("Falha ao verificar o espaço em disco\rErro: " + pasta + " não pôde ser medido");
        return false;
    }
    const uint64_t megas = *livre / kMegabyte;
    const std::string unidade = PontoMontagem(pasta);
    if (megas < 200) {
        AvisaOuRegistra("Espaço em disco na unidade" + unidade + ": menor que 200Mb\r" + consequencia, interativo);
        return false;
    }
    if (megas < 500)
        AvisaOuRegistra("Espaço em disco na unidade" + unidade +
                            ": menor que 500Mb\rPor favor contate o suporte técnico",
                        interativo);
    return true;
}

} // namespace

bool VerificaEspacoDisco(const std::string& pasta, bool interativo) {
    return VerificaEspaco(pasta, interativo, "Por favor contate o suporte técnico, o sistema será encerrado");
}

bool VerificaEspacoDiscoConclusao(const std::string& pasta) {
    // The program goes on: the process stays open and is concluded once there is room.
    return VerificaEspaco(pasta, true,
                          "O processo continua aberto com todas as páginas e valores digitados: libere espaço em "
                          "disco e clique em \"Concluir\" novamente.");
}

int64_t TamanhoArquivo(const std::string& caminho) {
    const size_t barra = caminho.rfind('/');
    const std::string pasta = barra == std::string::npos ? "." : caminho.substr(0, barra + 1);
    const std::string padrao = barra == std::string::npos ? caminho : caminho.substr(barra + 1);
    DIR* dir = opendir(pasta.c_str());
    if (!dir)
        return 0;
    // Search order of the Windows stations was the directory's own; here it is the name order.
    std::string ultimo;
    int64_t tamanho = 0;
    while (struct dirent* e = readdir(dir)) {
        std::string nome = e->d_name;
        if (nome.empty() || nome[0] == '.' || fnmatch(padrao.c_str(), nome.c_str(), FNM_PERIOD) != 0)
            continue;
        struct stat st {};
        if (stat((AddTrailingBackslash(pasta) + nome).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (ultimo.empty() || nome > ultimo) {
            ultimo = nome;
            tamanho = static_cast<int64_t>(st.st_size);
        }
    }
    closedir(dir);
    return tamanho;
}
