#include "serverlink/Upload_ZR.h"

#include "capture/UStatusProcesso.h"
#include "foundation/UArquivos.h"
#include "foundation/UConfig.h"
#include "foundation/UTrace.h"
#include "serverlink/UReservaProcesso.h"
#include "serverlink/ZRFileUploadWS.h"
#include "serverlink/funcs.h"
#include "serverlink/zrwscapture.h"

#include <QCoreApplication>
#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <netdb.h>
#include <optional>
#include <poll.h>
#include <set>
#include <stdexcept>
#include <strings.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

rResultado TestaConexao() {
    std::string passo;
    try {
        passo = "Criando Instância de Comunicação";
        SoapEndpoint endereco = StationEndpoint(Config.URL);
        passo = "Carregando Definição de WebService";
        ZRWSCaptureSoap servico(std::move(endereco), false);
        passo = "Executando Conexão";
        const std::string eco = servico.ConnectivityTest("Teste");
        if (eco == "Teste")
            return Sucesso();
        return Falha(ECodigoResultado::Servidor, passo, "resposta: \"" + eco + "\"");
    } catch (const std::exception& e) {
        return Falha(ECodigoResultado::Servidor, passo + "\r" + "Falha ao comunicar com o servidor - Erro: " + e.what(),
                     e.what());
    }
}

namespace {

namespace fs = std::filesystem;

bool servidorInacessivel = false;
// Batch numbers the server gave twice in this run: whatever index text it now keeps under one, no process goes
// out under it, even after the processes that held it went back to batch creation.
std::set<std::int64_t> lotesRepetidos;

// Lets the instance bus and timers of the export program answer during long server work.
void ProcessaMensagens() {
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

std::string HoraAtual() {
    return DbTimeText(TimeOf(LocalNow()));
}

std::string Decimal(std::int64_t numero) {
    return std::to_string(numero);
}

bool ExisteArquivo(const std::string& caminho) {
    std::error_code erro;
    return fs::is_regular_file(caminho, erro);
}

std::string NomeSemPasta(const std::string& caminho) {
    return fs::path(caminho).filename().string();
}

// Deletes whatever part files of the package are still there.
void ApagaPartes(const std::vector<std::string>& partes) {
    if (partes.empty())
        return;
    std::vector<std::string> nomes;
    for (const std::string& parte : partes)
        nomes.push_back(NomeSemPasta(parte));
    ApagaArquivos(nomes, fs::path(partes.front()).parent_path().string() + "/");
}

} // namespace

bool ServidorInacessivel() {
    return servidorInacessivel;
}

void ReiniciaServidorInacessivel() {
    servidorInacessivel = false;
    lotesRepetidos.clear();
}

void AnotaFalhaServidor(const std::exception& falha) {
    const auto* soap = dynamic_cast<const SoapError*>(&falha);
    if (!soap || soap->Kind() != SoapErrorKind::Connection || servidorInacessivel)
        return;
    servidorInacessivel = true;
    Trace(std::string("Servidor inacessível - os processos restantes ficam para a próxima exportação - Erro: ") +
              falha.what(),
          true);
}

// ---- Batch creation ----

namespace {

bool BancoTravado(const std::exception& e) {
    const auto* erro = dynamic_cast<const DbError*>(&e);
    return erro && erro->Busy();
}

void AvisaBancoTravado(const std::exception& e) {
    Trace("Banco de dados travado por outro programa - criação de lotes adiada para a próxima exportação - Erro: " +
              std::string(e.what()),
          true);
}

// The other process that holds the batch number, 0 when none does.
int DonoDoLote(Database& db, std::int64_t lote, int CaptureProcId) {
    Query q(db);
    q.Add("select CaptureProcId from CaptureProcs where LoteId = :LoteId and CaptureProcId <> :CaptureProcId");
    q.Bind("LoteId", lote);
    q.Bind("CaptureProcId", CaptureProcId);
    q.Open();
    return q.Next() ? q.Int("CaptureProcId") : 0;
}

int StatusAtual(Database& db, int CaptureProcId) {
    Query q(db);
    q.Add("select Status from CaptureProcs where CaptureProcId = :CaptureProcId");
    q.Bind("CaptureProcId", CaptureProcId);
    q.Open();
    return q.Next() ? q.Int("Status") : 0;
}

// The process goes back to batch creation with the text (inside the caller's transaction).
void VoltaACriacaoDeLote(Database& db, int CaptureProcId, const std::string& texto, DbDateTime agora) {
    GravaLoteProcesso(db, CaptureProcId, 0);
    GravaStatusProcesso(db, EStatusProcesso::AguardandoLote, CaptureProcId, texto, 0, agora);
}

// The server gave a batch number that another process holds. The index text it keeps under that number may now
// be either process's, so the holder, while its package has not gone out, gets a new batch too.
void TrataLoteRepetido(Database& db, int dono, std::int64_t lote, int CaptureProcId, DbDateTime agora) {
    const std::string outro =
        " - o servidor deu o mesmo lote " + Decimal(lote) + " ao processo " + std::to_string(CaptureProcId);
    if (StatusAtual(db, dono) != Numero(EStatusProcesso::AguardandoEnvio)) {
        Trace("Processo " + std::to_string(dono) + " já enviado sob o lote " + Decimal(lote) + outro, true);
        return;
    }
    VoltaACriacaoDeLote(db, dono, "Lote " + Decimal(lote) + " repetido pelo servidor: novo lote", agora);
    Trace("Processo " + std::to_string(dono) + " volta à criação de lotes" + outro, true);
}

// Why the batch number is refused: the server's refusal code (below 1), or a number another process holds (dono)
// or that the server gave twice in this run.
std::string TextoRecusaLote(std::int64_t lote, int dono, int ProcId, int CaptureProcId) {
    if (lote < 1)
        return MensagemErroLote(lote, ProcId, CaptureProcId, "NBAObj", SessionUserName);
    if (dono != 0)
        return "Lote " + Decimal(lote) + " repetido: já é do processo " + std::to_string(dono);
    return "Lote " + Decimal(lote) + " repetido pelo servidor";
}

// Records the server's answer for the claimed process in one transaction: the batch number with its status, or
// the refusal (a number below 1, or one another process holds) in Status 1. Nothing is recorded when the claim
// no longer stands. Throws DbError.
void GravaRespostaLote(Database& db, int CaptureProcId, int ProcId, int vaga, std::int64_t lote, bool imagens,
                       DbDateTime agora) {
    Transaction t(db);
    if (!ReservaMantida(db, CaptureProcId, vaga)) {
        Trace("Lote " + Decimal(lote) + " do processo " + std::to_string(CaptureProcId) +
                  " não gravado: o processo mudou enquanto o servidor respondia",
              true);
        return;
    }
    const int dono = lote < 1 ? 0 : DonoDoLote(db, lote, CaptureProcId);
    if (lote < 1 || dono != 0 || lotesRepetidos.count(lote)) {
        const std::string recusa = TextoRecusaLote(lote, dono, ProcId, CaptureProcId);
        VoltaACriacaoDeLote(db, CaptureProcId, recusa, agora);
        if (dono != 0) {
            lotesRepetidos.insert(lote);
            TrataLoteRepetido(db, dono, lote, CaptureProcId, agora);
        }
        t.Commit();
        Trace(lote < 1 ? recusa : "Falha em NBAObj - CaptureProcId: " + std::to_string(CaptureProcId) + " - " + recusa,
              true);
        return;
    }
    // The batch number and the status stand or fall together: a number stored without its status would send the
    // process to the server again as a new batch.
    GravaLoteProcesso(db, CaptureProcId, lote);
    const rMudancaStatus& mudanca = imagens ? StatusEnvioImagens : StatusImportado;
    GravaStatusProcesso(db, mudanca.Status, CaptureProcId, mudanca.Texto, mudanca.IncErro, agora);
    t.Commit();
}

// Values the station cannot send: the process stays in Status 1 with the reason, which the status window shows.
void RecusaValores(Database& db, int CaptureProcId, int vaga, const std::string& motivo, DbDateTime agora) {
    Trace("Falha em CriaBatch - CaptureProcId: " + std::to_string(CaptureProcId) + " Erro: " + motivo, true);
    Transaction t(db);
    if (!ReservaMantida(db, CaptureProcId, vaga))
        return;
    VoltaACriacaoDeLote(db, CaptureProcId, motivo, agora);
    t.Commit();
}

// Every process that awaits the upload of a package under the batch number: each goes back to batch creation,
// nothing goes out under a number two processes hold. Throws DbError.
void DevolveLoteRepetido(Database& db, std::int64_t lote, DbDateTime agora) {
    lotesRepetidos.insert(lote);
    Transaction t(db);
    Query q(db);
    q.Add("select CaptureProcId from CaptureProcs where LoteId = :LoteId and Status = :Status");
    q.Bind("LoteId", lote);
    q.Bind("Status", Numero(EStatusProcesso::AguardandoEnvio));
    q.Open();
    while (q.Next()) {
        const int processo = q.Int("CaptureProcId");
        VoltaACriacaoDeLote(db, processo, "Lote " + Decimal(lote) + " repetido pelo servidor: novo lote", agora);
        Trace("Processo " + std::to_string(processo) + " volta à criação de lotes: o lote " + Decimal(lote) +
                  " é também de outro processo",
              true);
    }
    t.Commit();
}

// The process still awaits the upload of its package under that batch: another run may have sent it since the
// pass read its rows.
bool AguardaEnvio(Database& db, int CaptureProcId, std::int64_t lote) {
    Query q(db);
    q.Add("select count(*) as Total from CaptureProcs where CaptureProcId = :CaptureProcId and Status = :Status and "
          "LoteId = :LoteId");
    q.Bind("CaptureProcId", CaptureProcId);
    q.Bind("Status", Numero(EStatusProcesso::AguardandoEnvio));
    q.Bind("LoteId", lote);
    q.Open();
    return q.Next() && q.Int("Total") == 1;
}

} // namespace

bool CriaBatchs(const std::string& usuario, const std::string& senha, int maximo, Database& db,
                const TRelogio& relogio) {
    if (servidorInacessivel)
        return true;
    try {
        std::string motivo;
        const int vaga = VagaExportacao(db, motivo);
        if (vaga == 0) {
            Trace("Criação de lotes adiada: " + motivo, true);
            return false;
        }
        LiberaReservasAbandonadas(db, vaga);
        ZRWSCaptureSoap servico = GetZRWSCaptureSoap(true);
        const std::string aguardando = "from CaptureProcs where Status = :Status and LoteId = 0 and (OnSave = 0 or "
                                       "OnSave is null)";
        // The count is for the trace alone; the pass reads no more rows than it may take.
        if (Config.TraceEnabled == 1) {
            Query total(db);
            total.Add("select count(*) as Total " + aguardando);
            total.Bind("Status", Numero(EStatusProcesso::AguardandoLote));
            total.Open();
            Trace("Processos Status 1 = " + std::to_string(total.Next() ? total.Int("Total") : 0));
        }
        Query q(db);
        q.Add("select CaptureProcId, ProcId " + aguardando + " order by CaptureProcId limit :Maximo");
        q.Bind("Status", Numero(EStatusProcesso::AguardandoLote));
        q.Bind("Maximo", std::max(maximo, 0));
        q.Open();
        while (q.Next() && !servidorInacessivel) {
            if (!CriaBatch(servico, usuario, senha, q.Int("CaptureProcId"), q.Int("ProcId"), vaga, db, relogio))
                return false;
            ProcessaMensagens();
        }
        return true;
    } catch (const std::exception& e) {
        if (BancoTravado(e))
            AvisaBancoTravado(e);
        else
            Trace(std::string("Falha em CriaBatchs ") + e.what(), true);
        return false;
    }
}

bool CriaBatch(ZRWSCaptureSoap& servico, const std::string& usuario, const std::string& senha, int CaptureProcId,
               int ProcId, int vaga, Database& db, const TRelogio& relogio) {
    const std::string falha = "Falha em CriaBatch - CaptureProcId: " + std::to_string(CaptureProcId) + " Erro: ";
    try {
        // Claimed before the server is asked: a batch the station could not record would be left on the server,
        // and another run would ask for a second batch of the same process.
        if (!ReservaProcesso(db, CaptureProcId, vaga))
            return true;
    } catch (const std::exception& e) {
        if (BancoTravado(e)) {
            AvisaBancoTravado(e);
            return false;
        }
        Trace(falha + e.what(), true);
        return true;
    }
    try {
        std::string indices;
        try {
            MontaIndicesLote(ProcId, CaptureProcId, indices, relogio());
        } catch (const std::invalid_argument& e) {
            RecusaValores(db, CaptureProcId, vaga, e.what(), relogio());
            return true;
        }
        const bool imagens = ClasseDigitaliza(ProcId);
        // No transaction is open while the server works: the capture window goes on storing processes.
        const std::int64_t lote = ExecutaNewBatchAndObject(servico, usuario, senha, indices, ProcId, Config.StationId);
        if (lote >= 1)
            Trace("Executado NewBatchAndObject - " + std::to_string(CaptureProcId) + " BatchId = " + Decimal(lote));
        // A program that keeps the database a while longer is waited out: the batch exists on the server now.
        for (int tentativa = 1;; ++tentativa) {
            try {
                GravaRespostaLote(db, CaptureProcId, ProcId, vaga, lote, imagens, relogio());
                return true;
            } catch (const DbError& e) {
                if (!e.Busy() || tentativa == 3)
                    throw;
            }
        }
    } catch (const std::exception& e) {
        Trace(falha + e.what(), true);
        AnotaFalhaServidor(e);
        DevolveReserva(db, CaptureProcId, vaga);
        return !BancoTravado(e);
    }
}

std::int64_t ExecutaNewBatchAndObject(ZRWSCaptureSoap& servico, const std::string& usuario, const std::string& senha,
                                      const std::string& indices, int ProcId, std::int64_t estacao) {
    return servico.NewBatchAndObject(usuario, senha, estacao, ProcId, indices);
}

bool ClasseDigitaliza(int ProcId) {
    try {
        Query q;
        // A class the server no longer sends still decides for the processes captured under it.
        q.Add("select Digitaliza from ProcDef where ProcId = :ProcId order by Ativo desc");
        q.Bind("ProcId", ProcId);
        q.Open();
        return !(q.Next() && !q.IsNull("Digitaliza") && q.Int("Digitaliza") != 1);
    } catch (const std::exception& e) {
        Trace(std::string("Erro: ") + e.what(), true);
        return true;
    }
}

// ---- Package upload ----

std::string PastaPartes() {
    const std::string temp = Config.Diretorio + "Temp/";
    std::error_code erro;
    return fs::is_directory(temp, erro) ? temp : DirZip;
}

std::int64_t TamanhoParteEnvio() {
    if (Config.TamanhoEnvioArquivo < 10)
        Config.TamanhoEnvioArquivo = 10;
    return static_cast<std::int64_t>(Config.TamanhoEnvioArquivo) * 1024;
}

namespace {

struct Descritor {
    int fd;
    ~Descritor() {
        if (fd >= 0)
            close(fd);
    }
};

// The whole file, read straight into a buffer sized to it. Throws std::runtime_error.
std::string LeArquivoInteiro(const std::string& caminho) {
    const Descritor arquivo{open(caminho.c_str(), O_RDONLY | O_CLOEXEC)};
    if (arquivo.fd < 0)
        throw std::runtime_error("Não foi possível abrir " + caminho + ": " + std::strerror(errno));
    struct stat dados {};
    if (fstat(arquivo.fd, &dados) != 0)
        throw std::runtime_error("Falha ao ler " + caminho);
    std::string bytes(static_cast<size_t>(dados.st_size), '\0');
    size_t lidos = 0;
    while (lidos < bytes.size()) {
        const ssize_t n = read(arquivo.fd, bytes.data() + lidos, bytes.size() - lidos);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw std::runtime_error("Falha ao ler " + caminho);
        if (n == 0)
            break;
        lidos += static_cast<size_t>(n);
    }
    bytes.resize(lidos);
    return bytes;
}

} // namespace

std::vector<std::string> DivideArquivo(const std::string& origem, const std::string& nomeBase,
                                       std::int64_t tamanhoParte) {
    if (tamanhoParte <= 0)
        throw std::invalid_argument("tamanho de parte inválido: " + std::to_string(tamanhoParte));
    // Read once; each part is written from its place in the package.
    const std::string pacote = LeArquivoInteiro(origem);
    const auto tamanho = static_cast<std::int64_t>(pacote.size());
    const std::int64_t numero = tamanho == 0 ? 1 : (tamanho + tamanhoParte - 1) / tamanhoParte;
    std::vector<std::string> partes;
    partes.reserve(static_cast<size_t>(numero));
    for (std::int64_t ordem = 1; ordem <= numero; ++ordem) {
        partes.push_back(nomeBase + "._" + std::to_string(ordem));
        const std::int64_t inicio = (ordem - 1) * tamanhoParte;
        // A part is as private as the package it comes from.
        if (!GravaArquivoPrivado(partes.back(), std::string_view(pacote).substr(
                                                    static_cast<size_t>(inicio),
                                                    static_cast<size_t>(std::min(tamanho - inicio, tamanhoParte)))))
            throw std::runtime_error("Falha ao gravar " + partes.back() + ": " + std::strerror(errno));
        ProcessaMensagens();
    }
    return partes;
}

std::string LeArquivoBytes(const std::string& caminho) {
    return LeArquivoInteiro(caminho);
}

rResultado EnviaArquivoWS(const std::string& arquivo, const std::string& lote) {
    std::string passo = "Inicio envio de Arquivo";
    Trace(passo);
    ProcessaMensagens();
    std::vector<std::string> partes;
    try {
        ZRFileUploadWSSoap servico = GetZRFileUploadWSSoap();
        passo = "Gerando Arquivos para Envio";
        Trace(passo);
        const std::string pasta = PastaPartes();
        if (!ExisteArquivo(arquivo))
            return Falha(ECodigoResultado::Arquivo, passo, "pacote ausente: " + arquivo);
        partes = DivideArquivo(arquivo, pasta + lote, TamanhoParteEnvio());
        passo = "Carregando numero total de arquivos";
        Trace(passo);
        passo = "Total de arquivos " + std::to_string(partes.size() - 1);
        Trace(passo);
        passo = "Atualizando ProgressBar";
        Trace(passo);
        ProcessaMensagens();
        passo = "Inicio Envio = " + HoraAtual();
        std::string resumo = "Lote: " + lote + " " + passo;
        Trace(passo);

        using Relogio = std::chrono::steady_clock;
        Relogio::duration anterior{};
        std::vector<std::string> nomes;
        for (size_t i = 0; i < partes.size(); ++i) {
            const auto inicio = Relogio::now();
            const std::string bytes = LeArquivoBytes(partes[i]);
            const auto restante = (static_cast<long long>(partes.size()) - static_cast<long long>(i)) * anterior;
            passo = "Enviando Arquivo - " + partes[i] + " Tempo Restante de Envio: " +
                    HoraDoDia(std::chrono::duration_cast<std::chrono::seconds>(restante));
            Trace(passo);
            nomes.push_back(NomeSemPasta(partes[i]));
            passo = servico.Upload(nomes.back(), bytes);
            if (passo != "OK") {
                const std::string recusa = "ZRWsCapture.Upload - Erro no envio de arquivo";
                Trace(recusa + ": " + passo, true);
                ApagaPartes(partes);
                return Falha(ECodigoResultado::Servidor, recusa, passo);
            }
            anterior = Relogio::now() - inicio;
            ProcessaMensagens();
            std::remove(partes[i].c_str());
        }
        passo = "Encerramento Envio = " + HoraAtual();
        resumo += " " + passo;
        Trace(passo);
        passo = "Gerando arquivo no Servidor";
        Trace(passo);
        ProcessaMensagens();

        servico.SetUrl(Config.EndFile);
        passo = servico.Merge(nomes, lote + ".zip");
        passo = "Retorno Merge " + lote + ".zip" + " " + passo;
        Trace(passo);

        ProcessaMensagens();
        passo = "Gerando Arquivo no Servidor";
        Trace(passo);
        Trace(resumo);
        Trace("Apagando Arquivos temporários");
        ApagaPartes(partes);
        ProcessaMensagens();
        return Sucesso();
    } catch (const std::exception& e) {
        ApagaPartes(partes);
        Trace("Falha " + passo + " " + e.what(), true);
        AnotaFalhaServidor(e);
        ProcessaMensagens();
        const bool doServico = dynamic_cast<const SoapError*>(&e) != nullptr;
        return Falha(doServico ? ECodigoResultado::Servidor : ECodigoResultado::Arquivo, passo, e.what());
    }
}

void LimpaDiretorioTemp(const std::string& pasta) {
    try {
        std::error_code erro;
        if (pasta.empty() || !fs::is_directory(pasta, erro))
            return;
        // Emptying the package folder would lose every process not yet sent.
        if (!DirZip.empty() && fs::equivalent(pasta, DirZip, erro)) {
            Trace("Erro apagando arquivos do diretorio " + pasta + " - é a pasta dos pacotes", true);
            return;
        }
        std::vector<std::string> nomes;
        for (const auto& entrada : fs::directory_iterator(pasta)) {
            if (entrada.is_regular_file())
                nomes.push_back(entrada.path().filename().string());
        }
        ApagaArquivos(nomes, pasta.back() == '/' ? pasta : pasta + "/");
    } catch (const std::exception&) {
        Trace("Erro apagando arquivos do diretorio " + pasta, true);
    }
}

// ---- Image pass, queueing, status follow-up ----

bool EnviaImagensLotes(const std::string& usuario, const std::string& senha, bool enviaImagens, Database& db,
                       const TRelogio& relogio) {
    ProcessaMensagens();
    if (servidorInacessivel)
        return true;
    // The step under way, which a failure's trace repeats.
    std::string passoEnvio;
    bool feito = true;
    try {
        Query q(db);
        q.Add(" select CaptureProcId, ProcId, LoteId from CaptureProcs where Status = :Status ");
        q.Bind("Status", Numero(EStatusProcesso::AguardandoEnvio));
        q.Open();
        const int total = q.RecordCount();
        if (total == 0)
            return true;
        Trace("Processos Status 2 = " + std::to_string(total));
        LimpaDiretorioTemp(Config.Diretorio + "Temp/");
        ZRWSCaptureSoap servico = GetZRWSCaptureSoap(true);
        passoEnvio = "Usuario Exportação: " + usuario;
        Trace(passoEnvio);
        try {
            const std::string resposta = servico.StationLogMessage(Config.StationId, 1, std::to_string(total));
            if (resposta.compare(0, 2, "ER") == 0)
                Trace("Erro : " + resposta, true);
        } catch (const std::exception& e) {
            // The uploads go on: the count of processes is only a notice to the server.
            Trace(std::string("StationLogMessage - Falha ao executar: ") + e.what(), true);
        }

        bool classeEnvia = enviaImagens;
        int ultimaClasse = 0;
        while (!servidorInacessivel && q.Next()) {
            const std::string passo = "#0001";
            try {
                ProcessaMensagens();
                const int ProcId = q.Int("ProcId");
                if (ProcId != ultimaClasse && enviaImagens) {
                    classeEnvia = ClasseDigitaliza(ProcId);
                    ultimaClasse = ProcId;
                }
                const std::int64_t lote = q.Int64("LoteId");
                const int CaptureProcId = q.Int("CaptureProcId");
                const std::string nome = std::to_string(CaptureProcId) + ".zip";
                passoEnvio = "Upload " + nome;
                Trace(passoEnvio);
                passoEnvio = "Id do Processo:" + Decimal(lote);
                Trace(passoEnvio);
                const std::string caminho = DirZip + nome;
                if (!ExisteArquivo(caminho)) {
                    Trace("Não foi encontrado o arquivo " + caminho, true);
                    AtualizaStatusProcesso(db, StatusZipNaoEncontrado, CaptureProcId, relogio());
                    continue;
                }
                // Held until its status is written: no other run sends it meanwhile.
                const TPacoteReservado reserva(caminho);
                if (reserva.Ocupado()) {
                    Trace("Pacote " + caminho + " em envio por outra exportação", true);
                    continue;
                }
                if (!AguardaEnvio(db, CaptureProcId, lote))
                    continue;
                if (DonoDoLote(db, lote, CaptureProcId) != 0) {
                    DevolveLoteRepetido(db, lote, relogio());
                    continue;
                }
                if (!classeEnvia) {
                    if (!enviaImagens) {
                        Trace("Envio de imagens desligado ([Geral] EnviarImagens): Lote " + Decimal(lote) +
                                  " - CaptureProcId " + std::to_string(CaptureProcId) +
                                  " marcado Importado sem envio do arquivo " + caminho,
                              true);
                    }
                    AtualizaStatusProcesso(db, StatusImportado, CaptureProcId, relogio());
                    continue;
                }
                const rResultado enviado = Config.TipoUpload == "WS" ? EnviaArquivoWS(caminho, Decimal(lote))
                                                                     : EnviaArquivoFTP(caminho, Decimal(lote));
                if (!enviado.Ok()) {
                    passoEnvio = StatusFalhaEnvio.Texto;
                    AtualizaStatusProcesso(db, StatusFalhaEnvio, CaptureProcId, relogio());
                    continue;
                }
                std::string resposta;
                if (const rResultado fila = ExecutaQueueBatch(lote, resposta); !fila.Ok()) {
                    AtualizaStatusProcesso(db, StatusAguardandoFila, CaptureProcId, relogio());
                    GravaArquivoInc(lote, CaptureProcId);
                    Trace("Falha no QueueBatch: Lote " + Decimal(lote) + " Erro: " + fila.Mensagem, true);
                    continue;
                }
                TrataRetornoQueueBatch(CaptureProcId, lote, resposta, db, relogio);
            } catch (const std::exception& e) {
                Trace("Falha " + passo + " " + passoEnvio + " " + e.what(), true);
                AnotaFalhaServidor(e);
            }
            feito = CriaBatchs(usuario, senha, 5, db, relogio) && feito;
            ProcessaMensagens();
        }
        passoEnvio = "Registros = " + std::to_string(total);
        Trace(passoEnvio);
        return feito;
    } catch (const std::exception& e) {
        Trace("Falha " + passoEnvio + " " + e.what(), true);
        return false;
    }
}

rResultado ExecutaQueueBatch(std::int64_t lote, std::string& retorno) {
    try {
        ZRWSCaptureSoap servico = GetZRWSCaptureSoap(true);
        retorno = servico.QueueBatch(SessionUserName, SessionPassword, lote);
        return Sucesso();
    } catch (const std::exception& e) {
        AnotaFalhaServidor(e);
        return Falha(ECodigoResultado::Servidor, e.what(), e.what());
    }
}

void TrataRetornoQueueBatch(int CaptureProcId, std::int64_t lote, const std::string& retorno, Database& db,
                            const TRelogio& relogio) {
    if (retorno == "OK") {
        GravaArquivoInc(lote, CaptureProcId);
        AtualizaStatusProcesso(db, StatusNaFila, CaptureProcId, relogio());
    } else if (retorno == "BK") {
        GravaArquivoInc(lote, CaptureProcId);
        AtualizaStatusProcesso(db, StatusImportado, CaptureProcId, relogio());
    } else {
        Trace("Falha no QueueBatch: Lote " + Decimal(lote) + " Erro: " + retorno, true);
        AtualizaStatusProcesso(db, StatusErroQueueBatch, CaptureProcId, relogio());
    }
}

void GravaArquivoInc(std::int64_t lote, int CaptureProcId) {
    const std::string nome = std::to_string(CaptureProcId) + ".inc";
    if (!GravaArquivoPrivado(DirZip + nome, Decimal(lote) + "\r\n"))
        Trace("Falha ao criar arquivo \"" + nome, true);
}

bool ReenfileiraLotes(Database& db, const TRelogio& relogio) {
    if (servidorInacessivel)
        return true;
    try {
        ZRWSCaptureSoap servico = GetZRWSCaptureSoap(true);
        Query q(db);
        q.Add("select CaptureProcId, LoteId from CaptureProcs where Status = :Status ");
        q.Bind("Status", Numero(EStatusProcesso::AguardandoFila));
        q.Open();
        while (!servidorInacessivel && q.Next()) {
            try {
                const std::int64_t lote = q.Int64("LoteId");
                const std::string resposta = servico.QueueBatch(SessionUserName, SessionPassword, lote);
                TrataRetornoQueueBatch(q.Int("CaptureProcId"), lote, resposta, db, relogio);
            } catch (const std::exception& e) {
                AnotaFalhaServidor(e);
            }
            ProcessaMensagens();
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool VerificaStatusLotes(const std::string& usuario, const std::string& senha, Database& db, const TRelogio& relogio) {
    ProcessaMensagens();
    if (servidorInacessivel)
        return true;
    try {
        Query q(db);
        q.Add("select LoteId from CaptureProcs where Status = :Status and LoteId > 0 order by CaptureProcId");
        q.Bind("Status", Numero(EStatusProcesso::NaFila));
        q.Open();
        Trace("Processos Status 3 = " + std::to_string(q.RecordCount()));
        ZRWSCaptureSoap servico = GetZRWSCaptureSoap(true);
        std::vector<std::int64_t> lotes;
        auto consulta = [&] {
            const std::vector<ZRWSBatchStatus> estados = servico.CheckStatusArray(usuario, senha, lotes);
            for (const ZRWSBatchStatus& estado : estados) {
                int CaptureProcId = 0;
                if (ProcessoDaResposta("CheckStatusArray", lotes, estado.BatchID, CaptureProcId))
                    TrataStatusLote(estado.Status, CaptureProcId, db, relogio);
            }
            lotes.clear();
            ProcessaMensagens();
        };
        while (q.Next()) {
            lotes.push_back(q.Int64("LoteId"));
            if (Config.NumCheckStatus > 0 && lotes.size() == static_cast<size_t>(Config.NumCheckStatus))
                consulta();
        }
        if (!lotes.empty())
            consulta();
        return true;
    } catch (const std::exception& e) {
        Trace("Falha  " + std::string(e.what()), true);
        AnotaFalhaServidor(e);
        return false;
    }
}

bool PegaCaptureProcIdDoLote(std::int64_t lote, int& CaptureProcId) {
    // LoteId 0 is every process without a batch yet.
    if (lote < 1)
        return false;
    try {
        Query q;
        q.Add("select CaptureProcId from CaptureProcs where loteId = :LoteId");
        q.Bind("LoteId", lote);
        q.Open();
        if (q.RecordCount() != 1 || !q.Next())
            return false;
        CaptureProcId = q.Int("CaptureProcId");
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool ProcessoDaResposta(const std::string& operacao, const std::vector<std::int64_t>& consultados, std::int64_t lote,
                        int& CaptureProcId) {
    const bool consultado = lote > 0 && std::find(consultados.begin(), consultados.end(), lote) != consultados.end();
    if (consultado && PegaCaptureProcIdDoLote(lote, CaptureProcId))
        return true;
    if (consultado)
        Trace("Capture ProcId não encontrado: LoteId " + Decimal(lote), true);
    else
        Trace("Resposta de " + operacao + " ignorada: LoteId " + Decimal(lote) + " não foi consultado", true);
    return false;
}

void TrataStatusLote(const std::string& status, int CaptureProcId, Database& db, const TRelogio& relogio) {
    if (status == "BATCHNOTFOUND") {
        try {
            Transaction t(db);
            GravaLoteProcesso(db, CaptureProcId, 0);
            GravaStatusProcesso(db, EStatusProcesso::AguardandoLote, CaptureProcId, "Envio de Dados", 0, relogio());
            t.Commit();
        } catch (const std::exception& e) {
            Trace(std::string("Erro ao gravar status do Processo: ") + e.what(), true);
        }
    }
    if (status == "OB")
        AtualizaStatusProcesso(db, StatusReenvioImagens, CaptureProcId, relogio());
    if (status == "OK" || status == "WB") {
        const int confirma = PegaConfirmaProtocolo(CaptureProcId);
        if (confirma == 1)
            AtualizaStatusProcesso(db, StatusAguardandoPermissao, CaptureProcId, relogio());
        else if (confirma == 0)
            AtualizaStatusProcesso(db, StatusImportado, CaptureProcId, relogio());
    }
    if (status == "GI" || status == "IM")
        AtualizaStatusProcesso(db, StatusNaFila, CaptureProcId, relogio());
    if (status.compare(0, 2, "ER") == 0)
        AtualizaStatusProcesso(db, EStatusProcesso::AguardandoEnvio, CaptureProcId, "Erro na Importação - " + status, 1,
                               relogio());
}

int PegaConfirmaProtocolo(int CaptureProcId) {
    try {
        Query q;
        q.Add(" select ConfirmaProtocolo from ProcDef PD, CaptureProcs CP where CP.ProcId = PD.ProcId and PD.Ativo = 1 "
              "and CaptureProcId = :CaptureProcId ");
        q.Bind("CaptureProcId", CaptureProcId);
        q.Open();
        if (!q.Next())
            return -1;
        return q.Int("ConfirmaProtocolo") == 1 ? 1 : 0;
    } catch (const std::exception&) {
        Trace("Falha ao Tentar verificar se necessita de Confirmação de Protocolo - CaptureProcId: " +
                  std::to_string(CaptureProcId) + " assumido SIM ",
              true);
        return 1;
    }
}

bool VerificaConfirmacaoProtocolos(Database& db, const TRelogio& relogio) {
    if (servidorInacessivel)
        return true;
    try {
        Query q(db);
        q.Add("select LoteId, CaptureProcId, CPIndexCode from CaptureProcs CP, ProcDef PD where PD.ProcId = CP.ProcId  "
              "and PD.Ativo = 1 and  (Status = :AguardandoPermissao or Status = :Cancelado) order by LoteId");
        q.Bind("AguardandoPermissao", Numero(EStatusProcesso::AguardandoPermissao));
        q.Bind("Cancelado", Numero(EStatusProcesso::Cancelado));
        q.Open();
        std::vector<std::string> codigos;
        std::vector<std::int64_t> lotes;
        bool feito = true;
        auto pesquisa = [&] {
            Trace("Nova Pesquisa de Protocolos");
            feito = VerificaPermissaoProtocolo(codigos, lotes, db, relogio) && feito;
            codigos.clear();
            lotes.clear();
        };
        while (q.Next()) {
            if (q.IsNull("CPIndexCode"))
                continue;
            codigos.push_back(q.Text("CPIndexCode"));
            lotes.push_back(q.Int64("LoteId"));
            if (lotes.size() > 100)
                pesquisa();
        }
        if (!lotes.empty())
            pesquisa();
        return feito;
    } catch (const std::exception& e) {
        Trace(std::string("Falha verificando Confirmação de Protocolo de Processos - Erro: ") + e.what(), true);
        return false;
    }
}

bool VerificaPermissaoProtocolo(const std::vector<std::string>& codigos, const std::vector<std::int64_t>& lotes,
                                Database& db, const TRelogio& relogio) {
    if (servidorInacessivel)
        return true;
    try {
        ZRWSCaptureSoap servico = GetZRWSCaptureSoap(true);
        const std::vector<ZRBatchIndex> respostas =
            servico.GetIndexByBatchArray(SessionUserName, SessionPassword, codigos, lotes);
        for (const ZRBatchIndex& resposta : respostas) {
            int CaptureProcId = 0;
            if (!ProcessoDaResposta("GetIndexByBatchArray", lotes, resposta.BatchID, CaptureProcId))
                continue;
            std::string resultado = " Sem alteracao";
            if (resposta.IndexValue == "1") {
                resultado = " Importado - Emitir Protocolo";
                AtualizaStatusProcesso(db, StatusEmitirProtocolo, CaptureProcId, relogio());
            } else if (resposta.IndexValue == "2") {
                resultado = " Cancelado Remotamente";
                AtualizaStatusProcesso(db, StatusCanceladoRemotamente, CaptureProcId, relogio());
            }
            Trace("BatchId: " + Decimal(resposta.BatchID) + " CaptureProcId : " + std::to_string(CaptureProcId) +
                      " Status: " + resposta.IndexValue + resultado,
                  true);
        }
        return true;
    } catch (const std::exception& e) {
        Trace(std::string("Falha verificando Confirmação de Protocolo Lotes - Erro: ") + e.what(), true);
        AnotaFalhaServidor(e);
        return false;
    }
}
