/*
 * Prepares a station before login. InicializaSistema wraps PassosInicializacao, which loads the
 * ini, stops on a refused key file and traces the versions. It then creates the folders, empties
 * the mode's private folder and opens the database. Next it creates and upgrades tables, may
 * verify them, checks disk space and widens the index-values table. Each failing step returns
 * false and skips the rest, and an exception becomes a traced message. interativo decides whether
 * failures are also shown to the operator. Both disk checks share one routine with 200 MB and 500
 * MB thresholds, and TamanhoArquivo measures the last-named file matching a wildcard path.
 */
#include "station/UInicializacao.h"

#include "capture/UTipos.h"
#include "foundation/UChaves.h"
#include "foundation/UDbEngine.h"
#include "foundation/UEstacao.h"
#include "foundation/UTabelas.h"
#include "foundation/UTrace.h"
#include "foundation/UUtils.h"
#include "foundation/UVerificaTabelas.h"
#include "foundation/Udb.h"
#include "platform/UDisco.h"
#include "platform/UInstancias.h"
#include "platform/UProgramas.h"
#include "station/UInicio.h"
#include "station/UNotificadorQt.h"

#include <algorithm>
#include <cctype>
#include <dirent.h>
#include <fnmatch.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Bytes in a megabyte (2^20), for the disk thresholds.
constexpr uint64_t kMegabyte = 1048576;

// Shown to the operator when interactive, always left in the trace otherwise.
void AvisaOuRegistra(const TEstacao& estacao, const std::string& texto, bool interativo) {
    if (interativo)
        MostraMensagem(estacao, texto);
    else
        Trace(texto, true);
}

// A failure of the database upkeep: always traced (by the upkeep), shown when interactive.
bool Mantido(const TEstacao& estacao, const rResultado& resultado, bool interativo) {
    if (interativo)
        MostraFalha(estacao, resultado);
    return resultado.Ok();
}

void CriaPasta(const std::string& pasta) {
    struct stat st {};
    // An existing path of any kind is left as it is; otherwise a folder with owner-only access
    // (0700) is made.
    if (stat(pasta.c_str(), &st) == 0)
        return;
    mkdir(pasta.c_str(), 0700);
}

std::string PastaCaptura(const TEstacao& estacao) {
    // A configured repository comes first, then an existing Images/Lexmark folder, and otherwise
    // Images/Repositorio, created when missing.
    if (!estacao.Config.DirRepositorio.empty())
        return AddTrailingBackslash(estacao.Config.DirRepositorio);
    struct stat st {};
    const std::string lexmark = estacao.DirImages + "Lexmark/";
    if (stat(lexmark.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return lexmark;
    const std::string repositorio = estacao.DirImages + "Repositorio/";
    CriaPasta(repositorio);
    return repositorio;
}

bool PassosInicializacao(TEstacao& estacao, const std::string& modo, bool verificaTabelas, bool interativo,
                         const std::string& ini, ServicosSistemaInicio& sistema) {
    const rResultado carregada = LoadConfig(ini, estacao);
    if (!carregada.Ok()) {
        // Nobody may be there to read it, but the trace folder is not known either: the context decides.
        MostraMensagem(estacao, "Falha na Inicialização do Sistema\r" + carregada.Mensagem);
        return false;
    }
    // A non-empty refusal text from the key-file check stops the start; it is both traced and
    // shown.
    if (const std::string recusa = RecusaArquivoChaves(ini); !recusa.empty()) {
        Trace(recusa, true);
        MostraMensagem(estacao, "Falha na Inicialização do Sistema\r" + recusa);
        return false;
    }
    const rFonteCaptura& config = estacao.Config;
    Trace("Iniciando  Programa");
    Trace("Versão " + modo + ": " + estacao.VersaoPrograma, true);
    Trace("INI: " + ini, true);
    Trace("Versão BDE: " + EngineVersion(), true);

    const std::string privada = PastaPrivada(estacao, modo);
    CriaDiretorios(estacao, privada);
    // The private folder loses its files on every start, before the database is opened on it.
    LimpaDiretorio(privada);
    Database& db = estacao.DB;
    if (!Mantido(estacao, OpenDatabase(estacao, db, privada, interativo), interativo))
        return false;
    // With another program's export marker held, only the verification is skipped; table creation
    // and upgrade below still run.
    if (sistema.OutraExportacao()) {
        Trace("Muldrane em execução - validação de tabelas desnecessária", true);
        verificaTabelas = false;
    }
    if (!Mantido(estacao, CreateMissingTables(estacao, db), interativo) ||
        !Mantido(estacao, UpgradeTables(estacao, db), interativo))
        return false;
    // Verification runs only when requested and when IgnoreValidateTables is 0.
    if (verificaTabelas && config.IgnoreValidateTables == 0 && !Mantido(estacao, VerifyTables(db), interativo))
        return false;
    // The configured base folder is measured once the database is ready; below 200 MB the start
    // fails.
    if (!VerificaEspacoDisco(estacao, config.Diretorio, interativo))
        return false;
    // A table that could not be widened stays as it is: the start goes on.
    Mantido(estacao, CheckIndexValuesTable(estacao, db), interativo);
    return true;
}

} // namespace

// No separator is added: with Diretorio "/data/" and mode "Capture" this gives "/data/TmpCapture".
std::string PastaPrivada(const TEstacao& estacao, const std::string& modo) {
    return estacao.Config.Diretorio + "Tmp" + modo;
}

bool InicializaSistema(TEstacao& estacao, const std::string& modo, bool verificaTabelas, bool interativo,
                       const std::string& ini, ServicosSistemaInicio& sistema) {
    try {
        return PassosInicializacao(estacao, modo, verificaTabelas, interativo, ini, sistema);
    } catch (const std::exception& e) {
        // An exception from any step is always traced, with the version prefix, and shown only
        // when interactive.
        std::string texto = PrefixoVersao(estacao) + "\rErro ao inicializar o sistema \rErro: " + e.what();
        Trace(texto, true);
        if (interativo)
            MostraMensagem(estacao, texto);
        return false;
    }
}

void CriaDiretorios(TEstacao& estacao, const std::string& pastaPrivada) {
    // atual holds the folder being made, so the trace names it if an exception interrupts the
    // sequence.
    std::string atual = pastaPrivada;
    const std::string& base = estacao.Config.Diretorio;
    try {
        CriaPasta(pastaPrivada);
        estacao.DirTemp = base + "Temp/";
        CriaPasta(atual = estacao.DirTemp);
        estacao.DirImages = base + "Images/";
        CriaPasta(atual = estacao.DirImages);
        // Must come after DirImages is set, since PastaCaptura builds its fallbacks from it.
        estacao.DirCaptura = PastaCaptura(estacao);
        estacao.DirRelatorios = base + "Relatorios/";
        CriaPasta(atual = estacao.DirRelatorios);
        estacao.DirZip = base + "Zip/";
        CriaPasta(atual = estacao.DirZip);
        estacao.DirControle = base + "Controle/";
        CriaPasta(atual = estacao.DirControle);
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
        // lstat does not follow links, so a link is removed rather than its target; "." and ".."
        // are folders and stay.
        if (lstat(caminho.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
            unlink(caminho.c_str());
    }
    closedir(dir);
}

namespace {

// consequencia: what a stop below 200 MB means for the operator.
bool VerificaEspaco(const TEstacao& estacao, const std::string& pasta, bool interativo,
                    const std::string& consequencia) {
    // A folder that cannot be measured is always shown, whatever interativo says, and fails the
    // check.
    std::optional<uint64_t> livre = EspacoLivre(estacao, pasta);
    if (!livre) {
        MostraMensagem(estacao, "Falha ao verificar o espaço em disco\rErro: " + pasta + " não pôde ser medido");
        return false;
    }
    // Whole megabytes rounded down: 209,715,199 free bytes give 199, which is below the 200 stop.
    const uint64_t megas = *livre / kMegabyte;
    const std::string unidade = PontoMontagem(pasta);
    if (megas < 200) {
        AvisaOuRegistra(estacao, "Espaço em disco na unidade" + unidade + ": menor que 200Mb\r" + consequencia,
                        interativo);
        return false;
    }
    // From 200 to 499 MB the check passes after a warning.
    if (megas < 500)
        AvisaOuRegistra(
            estacao, "Espaço em disco na unidade" + unidade + ": menor que 500Mb\rPor favor contate o suporte técnico",
            interativo);
    return true;
}

} // namespace

bool VerificaEspacoDisco(const TEstacao& estacao, const std::string& pasta, bool interativo) {
    return VerificaEspaco(estacao, pasta, interativo, "Por favor contate o suporte técnico, o sistema será encerrado");
}

bool VerificaEspacoDiscoConclusao(const TEstacao& estacao, const std::string& pasta) {
    // The program goes on: the process stays open and is concluded once there is room.
    return VerificaEspaco(estacao, pasta, true,
                          "O processo continua aberto com todas as páginas e valores digitados: libere espaço em "
                          "disco e clique em \"Concluir\" novamente.");
}

int64_t TamanhoArquivo(const std::string& caminho) {
    // Splits at the last '/': the folder keeps its slash and the rest becomes the fnmatch pattern.
    // A path without '/' searches the current folder.
    const size_t barra = caminho.rfind('/');
    const std::string pasta = barra == std::string::npos ? "." : caminho.substr(0, barra + 1);
    const std::string padrao = barra == std::string::npos ? caminho : caminho.substr(barra + 1);
    DIR* dir = opendir(pasta.c_str());
    // An unreadable folder gives 0, the same as no match.
    if (!dir)
        return 0;
    // Search order of the Windows stations was the directory's own; here it is the name order.
    std::string ultimo;
    int64_t tamanho = 0;
    while (struct dirent* e = readdir(dir)) {
        std::string nome = e->d_name;
        // The leading-dot test plus FNM_PERIOD skip hidden entries, "." and "..".
        if (nome.empty() || nome[0] == '.' || fnmatch(padrao.c_str(), nome.c_str(), FNM_PERIOD) != 0)
            continue;
        struct stat st {};
        // Only regular files count; stat follows links, so a link to a file counts with its
        // target's size.
        if (stat((AddTrailingBackslash(pasta) + nome).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        // The greatest name in byte order wins: of "a1.txt" and "a2.txt", the size of a2.txt is
        // returned.
        if (ultimo.empty() || nome > ultimo) {
            ultimo = nome;
            tamanho = static_cast<int64_t>(st.st_size);
        }
    }
    closedir(dir);
    return tamanho;
}
