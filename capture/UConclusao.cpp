/*
 * Concludes a capture process and recovers conclusions that were cut short. ConcluiProcesso sets
 * the order: index values are normalised and the number checked (PreparaGravacao), the index text
 * is verified, a temporary package is built and flushed to disk, then GravaProcesso stores every
 * row in one transaction with OnSave 1. Only after that is the package installed, the page files
 * discarded, the client confirmed, OnSave set to 0 and the session reset. The conclusion lock
 * (TravaConclusao) is shared by both paths. At start, RecuperaProcessosInterrompidos revisits rows
 * still marked OnSave 1 and either puts a complete package in place or leaves the process for the
 * status screen.
 */
#include "capture/UConclusao.h"

#include <QLocale>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

#include "capture/UClasses.h"
#include "capture/UPacote.h"
#include "capture/UProcessoGravado.h"
#include "capture/UProcessoInterrompido.h"
#include "capture/USessaoCaptura.h"
#include "capture/UStatusProcesso.h"
#include "capture/UTravaConclusao.h"
#include "foundation/UArquivos.h"
#include "foundation/UDbEngine.h"
#include "foundation/UEstacao.h"
#include "foundation/UTrace.h"
#include "foundation/UUtils.h"

namespace {

namespace fs = std::filesystem;

// Separates the version prefix from the message in traced failures.
const char* const CR = "\r";

// Trims spaces and tabs at both ends, so "  5/3/2024\t" becomes "5/3/2024". A value that is all
// blanks gives an empty string.
std::string TiraBrancos(const std::string& texto) {
    const size_t inicio = texto.find_first_not_of(" \t");
    if (inicio == std::string::npos)
        return {};
    return texto.substr(inicio, texto.find_last_not_of(" \t") - inicio + 1);
}

// An empty string is not counted as digits, so an empty day, month or year part is refused.
bool SoDigitos(const std::string& texto) {
    return !texto.empty() && std::all_of(texto.begin(), texto.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Checks the layout only: four digits, a dash, two digits, a dash, two digits.
bool DataIso(const std::string& valor) {
    return valor.size() == 10 && valor[4] == '-' && valor[7] == '-' && SoDigitos(valor.substr(0, 4)) &&
           SoDigitos(valor.substr(5, 2)) && SoDigitos(valor.substr(8, 2));
}

// "d/M/yyyy" (after the compact form is expanded) to "YYYY-MM-DD".
std::string DataGravada(const std::string& digitado) {
    // A value already in ISO layout is returned as it stands. Any other value is expanded by
    // CompactDateToBr and then split at its first two slashes. The day and month may have one or
    // two digits and the year must have exactly four. For example, "5/3/2024" splits into d "5", m
    // "3" and a "2024".
    const std::string valor = TiraBrancos(digitado);
    if (DataIso(valor))
        return valor;
    const std::string br = CompactDateToBr(valor);
    const size_t b1 = br.find('/');
    // b2 is npos when the value has no slash or only one, and both cases are refused.
    const size_t b2 = b1 == std::string::npos ? b1 : br.find('/', b1 + 1);
    if (b2 == std::string::npos)
        throw std::runtime_error("'" + digitado + "' não é uma data válida");
    // The year takes everything after the second slash, so "1/2/2024/9" gives "2024/9" and is
    // refused by SoDigitos.
    const std::string d = br.substr(0, b1), m = br.substr(b1 + 1, b2 - b1 - 1), a = br.substr(b2 + 1);
    if (!SoDigitos(d) || !SoDigitos(m) || !SoDigitos(a) || d.size() > 2 || m.size() > 2 || a.size() != 4)
        throw std::runtime_error("'" + digitado + "' não é uma data válida");
    using namespace std::chrono;
    // std::stoi cannot overflow here, because each part was checked to be at most four digits.
    const year_month_day data{year{std::stoi(a)}, month{static_cast<unsigned>(std::stoi(m))},
                              day{static_cast<unsigned>(std::stoi(d))}};
    // ok() refuses days and months that do not exist, such as 29/2/2023, 0/1/2024 or 1/13/2024.
    if (!data.ok())
        throw std::runtime_error("'" + digitado + "' não é uma data válida");
    return DbDateText(data);
}

// An edited process may be stored again only while it is stored and still awaits transmission; a stop of its own
// earlier storing (OnSave 1) does not stand in the way.
// The operator is told why, not asked to capture again: the stored process stands as it was.
class EdicaoRecusada : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Throws EdicaoRecusada when the stored process has been deleted or already sent. Every other
// situation lets the edit be stored. GravaProcesso catches this exception on its own, so the
// operator sees this text instead of the interrupted-conclusion message.
void ConfereProcessoEditado(const TEstacao& estacao, Database& db, int CaptureProcId) {
    const EApagaProcesso situacao = SituacaoProcessoAguardando(estacao, db, CaptureProcId);
    const std::string processo = "O processo " + std::to_string(CaptureProcId);
    if (situacao == EApagaProcesso::NaoEncontrado)
        throw EdicaoRecusada(processo + " foi apagado enquanto era editado: as alterações não foram gravadas.");
    if (situacao == EApagaProcesso::JaEnviado)
        throw EdicaoRecusada(processo +
                             " já foi enviado ao servidor enquanto era editado: as alterações não foram gravadas.");
}

// Returns false when no CaptureProcs row has the number.
bool ProcessoGravado(Database& db, int CaptureProcId) {
    Query q(db);
    q.Add("select count(*) as Total from CaptureProcs where CaptureProcId = :CaptureProcId");
    q.Bind("CaptureProcId", CaptureProcId);
    q.Open();
    return q.Next() && q.Int("Total") > 0;
}

// OnSave 1 marks a process whose rows are stored but whose conclusion has not finished. 0 ends
// that state. The number of updated rows is not checked.
void MarcaOnSave(Database& db, int CaptureProcId, int valor) {
    Query q(db);
    q.Add("update CaptureProcs set OnSave = :OnSave where CaptureProcId = :CaptureProcId ");
    q.Bind("OnSave", valor);
    q.Bind("CaptureProcId", CaptureProcId);
    q.ExecSQL();
}

// Traces the failure; the result carries the operator's text and the reason.
rResultado FalhaGravacao(const TEstacao& estacao, int CaptureProcId, const std::exception& e) {
    Trace(PrefixoVersao(estacao) + CR + "Falha ao gravar dados do Processo: " + std::to_string(CaptureProcId) + " " +
              e.what(),
          true);
    const std::string mensagem = MensagemConclusaoInterrompida(estacao, "Houve uma falha ao gravar os dados", e.what());
    return FalhaExcecao(e, ECodigoResultado::Falha, mensagem);
}

// servicos may be null, in which case progress steps are simply not reported.
void Passo(ServicosConclusao* servicos, const std::string& passo) {
    if (servicos)
        servicos->PassoConcluido(passo);
}

// Before any file is written: the values in their stored form (the package carries them too), and a number
// that belongs to this window.
rResultado PreparaGravacao(const TEstacao& estacao, TProcessoCaptura& processo, Database& db, int CaptureProcId,
                           bool edicao) {
    // Normalisation changes Indices in place, so the package and the rows both carry the stored
    // form. A bad date throws and becomes a failure. A new process whose number already has a row
    // or an installed package is refused, so that it cannot overwrite another window's process.
    try {
        NormalizaIndices(processo.ProcessoAtual.Indices, SeparadorDecimalEstacao());
        if (!edicao && (ProcessoGravado(db, CaptureProcId) || fs::exists(CaminhoPacote(estacao, CaptureProcId))))
            throw std::runtime_error("o processo já está gravado e não foi aberto para edição nesta janela");
        return Sucesso();
    } catch (const std::exception& e) {
        return FalhaGravacao(estacao, CaptureProcId, e);
    }
}

// Flushes the temporary package before the rows are committed, so that a recovery finding OnSave 1
// also finds the file on disk. If the file cannot be opened, the flush is skipped without notice.
void Sincroniza(const std::string& arquivo) {
    const int fd = open(arquivo.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

// Runs only when FaroviaExecutar is 1. It makes up to three attempts and stops at the first
// confirmation. An exception counts as a failed attempt. After three failures the conclusion still
// goes on, because nothing is returned.
void ConfirmaCliente(const TEstacao& estacao, const TProcessoCaptura& processo, ServicosConclusao* servicos) {
    if (estacao.Config.FaroviaExecutar != 1)
        return;
    if (!servicos) {
        Trace("Confirmação da digitalização não enviada: serviço de confirmação do cliente indisponível", true);
        return;
    }
    for (int tentativa = 1; tentativa <= 3; ++tentativa) {
        Trace("Tentativa " + std::to_string(tentativa) + " de 3 ", true);
        bool confirmado = false;
        try {
            confirmado = servicos->ConfirmaCliente(processo.ProcessoAtual, estacao.Config.FaroviaURL);
        } catch (const std::exception& e) {
            Trace(std::string("Confirmação: ") + e.what(), true);
        }
        if (confirmado)
            return;
        Trace("Falha na Confirmação", true);
    }
}

// The session after a stored process: empty, its values kept when sticky, ready for the next process of the
// same class or for no class at all ([Geral] LimparSources 1).
void PreparaProximoProcesso(const TEstacao& estacao, TDefinicoesCaptura& definicoes, TProcessoCaptura& aberto,
                            int CaptureProcId) {
    // The sticky values are kept, and the number is released while it is still known, before it is
    // set to 0. ConcluiProcesso refuses any process numbered 0 or below until a new one is
    // started.
    rProcesso& processo = aberto.ProcessoAtual;
    processo.Foto = rFoto{};
    processo.Documentos.clear();
    aberto.FotoCapturada = false;
    aberto.EditandoProcesso = false;
    GuardaSticks(definicoes, aberto);
    ApagaRegistroProcesso(estacao, CaptureProcId);
    LiberaCaptureProcId(estacao, CaptureProcId);
    processo.CaptureProcId = 0;
    if (estacao.Config.LimparSources == 1)
        processo.Classe.ProcId = -1;
    processo.NumDocumentos = 0;
    aberto.PerguntaUnirPDF = true;
    aberto.ImagensDigitalizadas = false;
    aberto.ArquivosAnexados = false;
}

// Files named by the stored rows of a recovered process that are still in the images folder.
std::vector<std::string> ArquivosGravados(const TEstacao& estacao, Database& db, int CaptureProcId) {
    // distinct lists a file named on several rows only once. Names containing '/' are skipped, so
    // only files directly inside DirImages are moved.
    const std::string& pasta = estacao.DirImages;
    Query q(db);
    q.Add("select distinct ImageFileName from CaptureProcsImages where CaptureProcId = :CaptureProcId");
    q.Bind("CaptureProcId", CaptureProcId);
    q.Open();
    std::vector<std::string> arquivos;
    while (q.Next()) {
        const std::string nome = q.Text("ImageFileName");
        if (!nome.empty() && nome.find('/') == std::string::npos && fs::exists(pasta + nome))
            arquivos.push_back(pasta + nome);
    }
    return arquivos;
}

// The temporary package is examined first. If complete, it is renamed over the installed package;
// otherwise it is deleted. The package in place then decides: if it is missing or incomplete, the
// process keeps OnSave 1 and is traced for the operator. If it is complete, OnSave is cleared and
// any page files still named by the rows are moved.
void RecuperaProcesso(const TEstacao& estacao, Database& db, int CaptureProcId) {
    const std::string numero = std::to_string(CaptureProcId);
    const std::string temporario = CaminhoPacoteTemporario(estacao, CaptureProcId);
    const std::string pacote = CaminhoPacote(estacao, CaptureProcId);
    // A finished temporary package is newer than any package in place: its rows were stored.
    if (fs::exists(temporario)) {
        const rResultado completo = PacoteCompleto(estacao, db, temporario, CaptureProcId);
        // A failed rename also discards the temporary package, and any package already in place
        // then decides the outcome.
        if (completo.Ok() && std::rename(temporario.c_str(), pacote.c_str()) == 0) {
            Trace("Processo " + numero + ": pacote temporário completo colocado em " + pacote, true);
        } else {
            Trace("Processo " + numero + ": pacote temporário descartado (" + completo.Mensagem + ")", true);
            std::remove(temporario.c_str());
        }
    }
    const rResultado completo = fs::exists(pacote) ? PacoteCompleto(estacao, db, pacote, CaptureProcId)
                                                   : Falha(ECodigoResultado::Pacote, "pacote não encontrado");
    if (!completo.Ok()) {
        Trace("Processo " + numero + " com gravação interrompida e sem pacote completo (" + completo.Mensagem +
                  "): edite ou apague o processo na tela de status",
              true);
        return;
    }
    // OnSave is cleared only after a complete package is confirmed, and this frees the process for
    // export.
    MarcaOnSave(db, CaptureProcId, 0);
    Trace("Processo " + numero + " com gravação interrompida recuperado: pacote completo, liberado para exportação",
          true);
    const std::vector<std::string> restantes = ArquivosGravados(estacao, db, CaptureProcId);
    if (!restantes.empty())
        MoveArquivo(estacao, restantes, CaptureProcId);
}

// "<number>.zip.tmp" and what starts so (libzip's own temporary files, the inner attachments archive).
bool NomeTemporario(const std::string& nome) {
    // For example, "42.zip.tmp" and "42.zip.tmpA1" match. ".zip.tmp" does not match because ponto
    // is 0, and "x42.zip.tmp" does not match because of the non-digit.
    const size_t ponto = nome.find(".zip.tmp");
    return ponto != std::string::npos && ponto > 0 && SoDigitos(nome.substr(0, ponto));
}

// A directory error ends the scan silently, and failed removals are ignored. The function runs
// after every OnSave 1 process has been handled, so the temporaries that recovery needed have
// already been renamed or deleted.
void RemoveTemporariosOrfaos(const std::string& pastaZip) {
    std::error_code erro;
    for (fs::directory_iterator it(pastaZip, erro); !erro && it != fs::directory_iterator(); it.increment(erro)) {
        const std::string nome = it->path().filename().string();
        if (!NomeTemporario(nome))
            continue;
        Trace("Pacote temporário de conclusão interrompida removido: " + pastaZip + nome, true);
        std::error_code e;
        fs::remove(it->path(), e);
    }
}

} // namespace

// Reads the system locale, and any separator other than a comma is treated as '.'.
char SeparadorDecimalEstacao() {
    const QString ponto = QLocale::system().decimalPoint();
    return ponto == QStringLiteral(",") ? ',' : '.';
}

// Number fields have commas turned into points only under a comma locale, so "12,5" becomes
// "12.5". Non-empty date fields go through DataGravada, which throws on an invalid date and leaves
// the fields before it already converted. Text fields are left untouched.
void NormalizaIndices(aIndices& Indices, char separadorDecimal) {
    for (rIndice& indice : Indices) {
        if (indice.Type == "NU" && separadorDecimal == ',')
            std::replace(indice.IndexValue.begin(), indice.IndexValue.end(), ',', '.');
        if (indice.Type == "DT" && !indice.IndexValue.empty())
            indice.IndexValue = DataGravada(indice.IndexValue);
    }
}

// The photo is checked first. A class with Digitaliza 1 needs at least one document.
// ImagensDigitalizadas is set to true only for classes that do not require digitalisation.
rResultado VerificaCapturaObrigatoria(TProcessoCaptura& processo) {
    const rClasse& classe = processo.ProcessoAtual.Classe;
    if (classe.RequireFoto == 1 && !processo.ProcessoAtual.Foto.Capturada)
        return Falha(ECodigoResultado::Falha, "Foto requerida");
    if (classe.Digitaliza == 1) {
        if (!processo.ProcessoAtual.Documentos.empty())
            return Sucesso();
        return Falha(ECodigoResultado::Falha, "Digitalização de Documentos Obrigatória!?!");
    }
    processo.ImagensDigitalizadas = true;
    return Sucesso();
}

// Writes one row per field, including fields with empty values. It runs inside the transaction of
// GravaProcesso.
void GravaIndicesProcesso(const TProcessoCaptura& processo, Database& db) {
    for (const rIndice& indice : processo.ProcessoAtual.Indices) {
        Query q(db);
        q.Add(" insert into CaptureProcsIndexValues (ProcId, CaptureProcId, IndexId, IndexValue, IndexCode) values (");
        q.Add(" :ProcId, :CaptureProcId, :IndexId, :IndexValue, :IndexCode) ");
        q.Bind("Procid", processo.ProcessoAtual.Classe.ProcId);
        q.Bind("CaptureProcId", processo.ProcessoAtual.CaptureProcId);
        q.Bind("IndexId", indice.IndexId);
        q.Bind("IndexCode", indice.IndexCode);
        q.Bind("IndexValue", indice.IndexValue);
        q.ExecSQL();
    }
}

// Response is always stored empty, and Checked is stored as the text "1" or "0".
void GravaChecksProcesso(const TProcessoCaptura& processo, Database& db) {
    for (const rCaptureProcChecks& check : processo.ProcessoAtual.Checks) {
        Query q(db);
        q.Add("insert into CaptureProcsChecks (ProcId, CaptureProcId, CheckItemCode, Response, Checked) values "
              "(:ProcId, :CaptureProcId, :CheckItemCode, :Response, :Checked) ");
        q.Bind("ProcId", processo.ProcessoAtual.Classe.ProcId);
        q.Bind("CaptureProcId", processo.ProcessoAtual.CaptureProcId);
        q.Bind("CheckItemCode", check.CheckItemCode);
        q.Bind("Response", "");
        q.Bind("Checked", check.Checked == 1 ? "1" : "0");
        q.ExecSQL();
    }
}

// PageNum restarts at 1 for each document and follows the order of Paginas. Two documents with
// three and two pages give PageNum 1–3 and 1–2.
void GravaImagensProcesso(const TProcessoCaptura& processo, Database& db) {
    for (const rDocs& doc : processo.ProcessoAtual.Documentos) {
        int pagina = 0;
        for (const rPagina& p : doc.Paginas) {
            Query q(db);
            q.Add("insert into CaptureProcsImages (ProcId, CaptureProcId, DocId, PageNum, ImageFileName, DocType, "
                  "DocCode, IsFoto, IsFile) values (:ProcId, :CaptureId, :DodcId, :PageNum, :ImageFileName, "
                  ":DocType, :DocCode, :IsFoto, :IsFile)");
            q.Bind("ProcId", processo.ProcessoAtual.Classe.ProcId);
            q.Bind("CaptureId", processo.ProcessoAtual.CaptureProcId);
            q.Bind("DodcId", doc.DocId);
            q.Bind("PageNum", ++pagina);
            q.Bind("ImageFileName", p.ImageFileName);
            q.Bind("DocType", doc.DocType);
            q.Bind("DocCode", doc.DocCode);
            q.Bind("IsFoto", p.IsFoto);
            q.Bind("IsFile", doc.IsFile ? 1 : 0);
            q.ExecSQL();
        }
    }
}

// Everything between Transaction and Commit either becomes visible together or not at all, because
// any exception leaves before the commit. The process row is inserted with OnSave 1, LoteId 0 and
// ProtocoloId 0, followed by the index, check and image rows. For an edited process, deleting the
// rows of the number replaces its earlier rows.
rResultado GravaProcesso(const TEstacao& estacao, TProcessoCaptura& aberto, Database& db, ServicosConclusao* servicos) {
    const int processo = aberto.ProcessoAtual.CaptureProcId;
    try {
        Transaction t(db);
        // This check is repeated inside the transaction because PreparaGravacao ran earlier,
        // outside it.
        if (processo != aberto.CaptureProcIdEmEdicao && ProcessoGravado(db, processo))
            throw std::runtime_error("o processo já está gravado e não foi aberto para edição nesta janela");
        if (processo == aberto.CaptureProcIdEmEdicao)
            ConfereProcessoEditado(estacao, db, processo);
        // Rows of the number without a process row are leftovers: they must not mix with this process.
        ApagaRegistros(db, processo);
        Query q(db);
        for (const char* linha : {"insert into ",
                                  " CaptureProcs ",
                                  " ( ",
                                  " CaptureProcId, ",
                                  " ProcId, ",
                                  " Version, ",
                                  " Status, ",
                                  " LoteId, ",
                                  " UserName, ",
                                  " DataHora, ",
                                  " ProtocoloId, ",
                                  " ErrorCount, ",
                                  " ErrorDesc, ",
                                  " Hora, ",
                                  " OnSave ",
                                  " ) ",
                                  " values ",
                                  " ( ",
                                  " :CaptureProcId, ",
                                  " :ProcId, ",
                                  " :Version, ",
                                  " :Status, ",
                                  " 0, ",
                                  " :UserName, ",
                                  " :DataHora, ",
                                  " 0, ",
                                  " :ErrorCount, ",
                                  " :ErrorDesc, ",
                                  " :Hora, ",
                                  " 1 ",
                                  " ) "})
            q.Add(linha);
        // A single timestamp feeds both DataHora and Hora, so the two columns agree.
        const DbDateTime agora = LocalNow();
        q.Bind("CaptureProcId", processo);
        q.Bind("ProcId", aberto.ProcessoAtual.Classe.ProcId);
        q.Bind("Version", "");
        q.Bind("Status", Numero(EStatusProcesso::AguardandoLote));
        q.Bind("UserName", estacao.SessionUserName);
        q.Bind("DataHora", agora);
        q.Bind("ErrorCount", 0);
        q.Bind("ErrorDesc", "Envio Dados");
        q.Bind("Hora", TimeOf(agora));
        q.ExecSQL();
        GravaIndicesProcesso(aberto, db);
        GravaChecksProcesso(aberto, db);
        GravaImagensProcesso(aberto, db);
        Passo(servicos, "RegistrosInseridos");
        t.Commit();
        return Sucesso();
    } catch (const EdicaoRecusada& e) {
        Trace("Falha ao gravar dados do Processo: " + std::to_string(processo) + " " + e.what(), true);
        // Both the message and the detail carry the refusal text, so the operator is not told to
        // capture again.
        return Falha(ECodigoResultado::Falha, e.what(), e.what());
    } catch (const std::exception& e) {
        return FalhaGravacao(estacao, processo, e);
    }
}

// A failure is only traced. ConcluiProcesso ignores the result, so the process keeps OnSave 1 and
// the next recovery finds its installed package.
bool EncerraProcesso(const TProcessoCaptura& processo, Database& db) {
    try {
        MarcaOnSave(db, processo.ProcessoAtual.CaptureProcId, 0);
        return true;
    } catch (const std::exception& e) {
        Trace("Falha no Encerramento de Processo: " + std::to_string(processo.ProcessoAtual.CaptureProcId) +
                  " Erro: " + e.what(),
              true);
        return false;
    }
}

rResultado ConcluiProcesso(const TEstacao& estacao, TDefinicoesCaptura& definicoes, TProcessoCaptura& aberto,
                           Database& db, bool UnirPDF, ServicosConclusao* servicos) {
    const int processo = aberto.ProcessoAtual.CaptureProcId;
    // A process numbered 0 or below was never started or was already concluded.
    if (processo <= 0)
        return FalhaGravacao(estacao, processo, std::runtime_error("processo sem número"));
    const bool edicao = processo == aberto.CaptureProcIdEmEdicao;
    // The lock is held until the function returns. Without it the conclusion still proceeds, and
    // the fact is only traced.
    TravaConclusao trava(estacao, false);
    if (!trava.Travada())
        Trace("Conclusão do processo " + std::to_string(processo) + " sem a trava de conclusão", true);
    if (rResultado preparado = PreparaGravacao(estacao, aberto, db, processo, edicao); !preparado.Ok())
        return preparado;
    // Values the operator did not type (filled in by the station, chosen from lists, sent by the server) get
    // the same check as the typed ones: none may forge a field or a line of the index text.
    if (const std::string motivo = VerificaTextoPacote(estacao, aberto.ProcessoAtual); !motivo.empty()) {
        Trace("Conclusão do processo " + std::to_string(processo) + " recusada: " + motivo, true);
        return Falha(ECodigoResultado::Pacote, "Não foi possível concluir o processo:\r" + motivo, motivo);
    }
    rPacoteProcesso pacote;
    if (rResultado criado = CriaPacoteProcesso(estacao, aberto, UnirPDF, pacote); !criado.Ok())
        return criado;
    // The package must be on disk before the rows that mark it OnSave 1 exist.
    Sincroniza(pacote.Temporario);
    Passo(servicos, "PacoteCriado");
    // The rows were not committed, so removing the temporary package leaves nothing of this
    // attempt behind.
    if (rResultado gravado = GravaProcesso(estacao, aberto, db, servicos); !gravado.Ok()) {
        std::remove(pacote.Temporario.c_str());
        return gravado;
    }
    Passo(servicos, "RegistrosGravados");
    if (rResultado instalado = InstalaPacote(estacao, pacote, edicao); !instalado.Ok()) {
        Trace(PrefixoVersao(estacao) + CR + "Falha ao gravar Zip:" + NomePacote(processo) +
                  " Erro:" + instalado.Mensagem,
              true);
        instalado.Mensagem =
            MensagemConclusaoInterrompida(estacao, "Falha ao criar arquivo de Processo", instalado.Detalhe);
        // A new process goes back to not stored. An edited one keeps its rows marked OnSave 1 beside the
        // finished package, which the next start puts in place.
        if (!edicao) {
            // If this cleanup itself fails, the rows stay marked OnSave 1 and the next recovery
            // examines them.
            try {
                Transaction t(db);
                ApagaRegistros(db, processo);
                t.Commit();
                std::remove(pacote.Temporario.c_str());
            } catch (const std::exception& e) {
                Trace("Falha ao Apagar processo: " + std::to_string(processo) + " Erro: " + e.what(), true);
            }
        }
        return instalado;
    }
    Passo(servicos, "PacoteInstalado");
    // The page files are discarded only after the package holding them is installed.
    DescartaArquivosPacote(estacao, pacote);
    Passo(servicos, "ArquivosDescartados");
    ConfirmaCliente(estacao, aberto, servicos);
    EncerraProcesso(aberto, db);
    Passo(servicos, "ProcessoEncerrado");
    // The edit marker is cleared before the reset, so the next process is treated as new.
    if (edicao)
        aberto.CaptureProcIdEmEdicao = 0;
    PreparaProximoProcesso(estacao, definicoes, aberto, processo);
    return Sucesso();
}

// Returns false when the lock cannot be taken or when any step throws. An exception while handling
// one process stops the processes after it, and the orphaned temporaries are then not removed.
// Processes are handled in number order.
bool RecuperaProcessosInterrompidos(const TEstacao& estacao, Database& db) {
    TravaConclusao trava(estacao, true);
    if (!trava.Travada()) {
        Trace("Recuperação de processos interrompidos adiada: outro programa está concluindo um processo", true);
        return false;
    }
    try {
        Query q(db);
        q.Add("select CaptureProcId from CaptureProcs where OnSave = 1 order by CaptureProcId");
        q.Open();
        while (q.Next())
            RecuperaProcesso(estacao, db, q.Int("CaptureProcId"));
        // Runs only after every interrupted process has been handled.
        RemoveTemporariosOrfaos(estacao.DirZip);
        return true;
    } catch (const std::exception& e) {
        Trace("Falha na recuperação de processos interrompidos: " + std::string(e.what()), true);
        return false;
    }
}
