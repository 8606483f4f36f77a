/*
 * Reopens a process that is already stored. It reads the process's rows from CaptureProcs,
 * CaptureProcsChecks and CaptureProcsImages into an rProcesso. It then copies the page files out
 * of the password-protected package, looking in the inner Attachs.zip when a file is not a
 * top-level member. RestauraEstadoCaptura rebuilds the session flags from the loaded pages.
 * Deleting a waiting process reads its Status and OnSave and removes it inside one transaction run
 * through ComNumeroLivre.
 */
#include "capture/UProcessoGravado.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <stdexcept>
#include <unistd.h>

#include "capture/UClasses.h"
#include "capture/UPacote.h"
#include "capture/URecuperaIndices.h"
#include "capture/USessaoCaptura.h"
#include "capture/UStatusProcesso.h"
#include "capture/UTravaConclusao.h"
#include "capture/UZip.h"
#include "foundation/UArquivos.h"
#include "foundation/UChaves.h"
#include "foundation/UDbEngine.h"
#include "foundation/UEstacao.h"
#include "foundation/UTrace.h"

namespace {

namespace fs = std::filesystem;

const char* const NomeAnexos = "Attachs.zip";

// Writes the bytes under a temporary name beside the file, then renames it into place.
void GravaArquivo(const std::string& caminho, const std::string& bytes) {
    // Both failure paths remove the ".extraindo" file. The final name appears only after every
    // byte has been written, so no half-written page is ever left under it.
    const std::string temporario = caminho + ".extraindo";
    if (!GravaArquivoPrivado(temporario, bytes)) {
        std::remove(temporario.c_str());
        throw std::runtime_error("não foi possível gravar " + caminho);
    }
    if (std::rename(temporario.c_str(), caminho.c_str()) != 0) {
        std::remove(temporario.c_str());
        throw std::runtime_error("não foi possível gravar " + caminho);
    }
}

// The inner archive of attached files, copied out of the package into a private file that goes with the object.
class AnexosExtraidos {
  public:
    // The path is DirTemp + id + ".Attachs.zip." + pid, so process 42 in pid 1234 gives
    // "42.Attachs.zip.1234". The pid keeps two running stations from sharing the file. The inner
    // archive is opened with an empty password.
    AnexosExtraidos(const std::string& pastaTemporaria, const TLeitorZip& pacote, int CaptureProcId)
        : caminho_(pastaTemporaria + std::to_string(CaptureProcId) + "." + NomeAnexos + "." +
                   std::to_string(getpid())) {
        GravaArquivo(caminho_, pacote.Le(NomeAnexos));
        leitor_ = std::make_unique<TLeitorZip>(caminho_, "");
    }
    ~AnexosExtraidos() {
        // The reader is released first so that the file is closed before it is removed.
        leitor_.reset();
        std::remove(caminho_.c_str());
    }
    // A copy would remove the same file twice.
    AnexosExtraidos(const AnexosExtraidos&) = delete;
    AnexosExtraidos& operator=(const AnexosExtraidos&) = delete;
    const TLeitorZip& Leitor() const { return *leitor_; }

  private:
    std::string caminho_;
    std::unique_ptr<TLeitorZip> leitor_;
};

// Keeps document and page order. A file shared by several pages, such as a multi-page file, is
// listed only once.
std::vector<std::string> ArquivosDocumentos(const aDocs& documentos) {
    std::vector<std::string> nomes;
    std::set<std::string> vistos;
    for (const rDocs& documento : documentos)
        for (const rPagina& pagina : documento.Paginas)
            if (vistos.insert(pagina.ImageFileName).second)
                nomes.push_back(pagina.ImageFileName);
    return nomes;
}

void ExtraiArquivos(const TEstacao& estacao, int CaptureProcId, const std::vector<std::string>& nomes,
                    const std::string& destino, std::vector<std::string>& gravados) {
    // Every name is checked before the package is opened, so a rejected name means no file is
    // written.
    for (const std::string& nome : nomes)
        if (!NomeMembroAceitavel(nome))
            throw std::runtime_error("nome de arquivo inválido no processo: " + nome);
    const std::string caminho = CaminhoPacote(estacao, CaptureProcId);
    // The reader would report a missing file as a damaged archive; the operator needs to know which.
    if (!fs::exists(caminho))
        throw std::runtime_error("pacote " + caminho + " não encontrado");
    TLeitorZip pacote(caminho, SenhaPacote(estacao.IniFileName));
    std::unique_ptr<AnexosExtraidos> anexos;
    // Each name is looked for first among the package's own members. Attachs.zip is extracted at
    // most once, and only when a name is missing from the package.
    for (const std::string& nome : nomes) {
        const TLeitorZip* origem = &pacote;
        if (!pacote.Contem(nome)) {
            if (!anexos && pacote.Contem(NomeAnexos))
                anexos = std::make_unique<AnexosExtraidos>(estacao.DirTemp, pacote, CaptureProcId);
            if (!anexos || !anexos->Leitor().Contem(nome))
                throw std::runtime_error("arquivo " + nome + " não encontrado em " + caminho);
            origem = &anexos->Leitor();
        }
        GravaArquivo(destino + nome, origem->Le(nome));
        // Each written path is recorded so that the caller can remove it if a later file fails.
        gravados.push_back(destino + nome);
    }
}

// Returns false when no row exists. On success ProcId receives the class of the stored process.
bool LeProcesso(Database& db, int CaptureProcId, int& ProcId) {
    Query q(db);
    q.Add("select * from CaptureProcs where CaptureProcId = :ProcId ");
    q.Bind("ProcId", CaptureProcId);
    q.Open();
    if (!q.Next())
        return false;
    ProcId = q.Int("ProcId");
    return true;
}

} // namespace

// Takes the first class with that ProcId. When there is none, classe is left untouched and false
// is returned.
bool PegaClasse(const std::vector<rClasse>& classes, int ProcId, rClasse& classe) {
    const int posicao = PosicaoClasse(classes, ProcId);
    if (posicao < 0)
        return false;
    classe = classes[static_cast<size_t>(posicao)];
    return true;
}

int PosicaoClasse(const std::vector<rClasse>& classes, int ProcId) {
    const auto it =
        std::find_if(classes.begin(), classes.end(), [ProcId](const rClasse& c) { return c.ProcId == ProcId; });
    return it == classes.end() ? -1 : static_cast<int>(it - classes.begin());
}

aChecks CarregaChecksProcessoGravado(Database& db, int CaptureProcId) {
    Query q(db);
    q.Add("select * from CaptureProcsChecks where CaptureProcId = :ProcId ");
    q.Bind("ProcId", CaptureProcId);
    q.Open();
    aChecks checks;
    while (q.Next())
        checks.push_back({q.Text("CheckItemCode"), q.Text("Checked") == "1" ? 1 : 0});
    return checks;
}

aDocs CarregaDocsProcessoGravado(Database& db, int CaptureProcId) {
    Query q(db);
    // One name per page row, whatever the definitions hold: a page is never left out nor read twice.
    q.Add("select CaptureProcsImages.*, (select DocName from DocDef where DocDef.DocId = CaptureProcsImages.DocType "
          "order by Ativo desc limit 1) as DocName from CaptureProcsImages where CaptureProcId = :ProcId "
          "order by DocType, DocId, PageNum");
    q.Bind("ProcId", CaptureProcId);
    q.Open();
    aDocs documentos;
    int tipoAnterior = 0;
    int docAnterior = 0;
    while (q.Next()) {
        const int tipo = q.Int("DocType");
        const int doc = q.Int("DocId");
        // Rows arrive grouped by DocType and then DocId, so a new document starts whenever either
        // value changes. For example, (1,1,p1),(1,1,p2),(1,2,p1) make two documents. The empty()
        // test keeps a first row of 0/0 from being merged into no document.
        if (documentos.empty() || tipo != tipoAnterior || doc != docAnterior) {
            rDocs novo;
            novo.DocId = doc;
            novo.DocName = q.Text("DocName");
            novo.DocType = tipo;
            novo.DocCode = q.Text("DocCode");
            documentos.push_back(std::move(novo));
            tipoAnterior = tipo;
            docAnterior = doc;
        }
        rDocs& atual = documentos.back();
        const bool arquivo = q.Int("IsFile") == 1;
        // Imagem is the opposite of IsFile. The document's IsFile ends up as that of its last page
        // row.
        atual.Paginas.push_back({q.Int("PageNum"), q.Text("ImageFileName"), q.Int("IsFoto"), !arquivo});
        atual.IsFile = arquivo;
    }
    return documentos;
}

rResultado CarregaProcessoGravado(const TEstacao& estacao, Database& db, int CaptureProcId,
                                  const std::vector<rClasse>& classes, rProcesso& processo) {
    try {
        int ProcId = 0;
        if (!LeProcesso(db, CaptureProcId, ProcId)) {
            const std::string motivo = "Processo " + std::to_string(CaptureProcId) + " não encontrado";
            return Falha(ECodigoResultado::Falha, motivo, motivo);
        }
        // The work is done on a copy, so the caller's process stays unchanged on every failure
        // path. Classe is reset so that a class missing from the list leaves it empty. Indices is
        // cleared, and the stored values go to IndicesGravados.
        rProcesso lido = processo;
        lido.Classe = rClasse{};
        PegaClasse(classes, ProcId, lido.Classe);
        lido.CaptureProcId = CaptureProcId;
        lido.Indices.clear();
        if (rResultado indices = CarregaIndicesFormatados(estacao, db, ProcId, CaptureProcId, lido.IndicesGravados);
            !indices.Ok())
            return indices;
        lido.Checks = CarregaChecksProcessoGravado(db, CaptureProcId);
        lido.Documentos = CarregaDocsProcessoGravado(db, CaptureProcId);
        lido.NumDocumentos = static_cast<int>(lido.Documentos.size());
        processo = std::move(lido);
        return Sucesso();
    } catch (const std::exception& e) {
        // Any exception, from the database or from formatting, becomes a Pacote result carrying
        // its message.
        return FalhaExcecao(e, ECodigoResultado::Pacote, e.what());
    }
}

rResultado ExtraiPaginasProcesso(const TEstacao& estacao, int CaptureProcId, const aDocs& documentos,
                                 const std::string& destino) {
    // The list is declared outside the try so the catch can remove files that were already
    // extracted, leaving nothing partial in destino.
    std::vector<std::string> gravados;
    try {
        ExtraiArquivos(estacao, CaptureProcId, ArquivosDocumentos(documentos), destino, gravados);
        return Sucesso();
    } catch (const std::exception& e) {
        for (const std::string& arquivo : gravados)
            std::remove(arquivo.c_str());
        return FalhaExcecao(e, ECodigoResultado::Pacote, e.what());
    }
}

// The flags come only from the loaded pages. ArquivosAnexados is set when any document is a file,
// and ImagensDigitalizadas when any page is an image. Foto is the last page marked IsFoto == 1.
void RestauraEstadoCaptura(TProcessoCaptura& aberto) {
    rProcesso& processo = aberto.ProcessoAtual;
    aberto.ImagensDigitalizadas = false;
    aberto.ArquivosAnexados = false;
    processo.Foto = rFoto{};
    for (const rDocs& documento : processo.Documentos) {
        aberto.ArquivosAnexados = aberto.ArquivosAnexados || documento.IsFile;
        for (const rPagina& pagina : documento.Paginas) {
            aberto.ImagensDigitalizadas = aberto.ImagensDigitalizadas || pagina.Imagem;
            if (pagina.IsFoto == 1)
                processo.Foto = {true, pagina.ImageFileName};
        }
    }
    aberto.FotoCapturada = processo.Foto.Capturada;
}

EApagaProcesso SituacaoProcessoAguardando(const TEstacao& estacao, Database& db, int CaptureProcId) {
    Query q(db);
    q.Add("select Status, OnSave from CaptureProcs where CaptureProcId = :CaptureProcId");
    q.Bind("CaptureProcId", CaptureProcId);
    q.Open();
    if (!q.Next())
        return EApagaProcesso::NaoEncontrado;
    // A null Status is treated as already sent.
    if (q.IsNull("Status") || q.Int("Status") >= Numero(StatusEnviado))
        return EApagaProcesso::JaEnviado;
    // A process whose storing stopped midway and was left so by the recovery may go; one being stored may not.
    if (q.Int("OnSave") != 0 && ConclusaoEmAndamento(estacao))
        return EApagaProcesso::EmUso;
    return EApagaProcesso::Apagado;
}

EApagaProcesso ApagaProcessoAguardando(const TEstacao& estacao, Database& db, int CaptureProcId) {
    // EmUso is returned whenever the callback does not get to assign resultado.
    EApagaProcesso resultado = EApagaProcesso::EmUso;
    try {
        ComNumeroLivre(estacao, CaptureProcId, [&] {
            // Reading the status and deleting share one transaction. It is committed only after
            // ApagaProcesso succeeds, so any state other than Apagado, or a failed delete, commits
            // nothing.
            Transaction t(db);
            resultado = SituacaoProcessoAguardando(estacao, db, CaptureProcId);
            if (resultado != EApagaProcesso::Apagado)
                return;
            if (!ApagaProcesso(estacao, db, CaptureProcId)) {
                resultado = EApagaProcesso::Falhou;
                return;
            }
            t.Commit();
        });
    } catch (const std::exception& e) {
        Trace("Falha ao Apagar processo: " + std::to_string(CaptureProcId) + " Erro: " + e.what(), true);
        resultado = EApagaProcesso::Falhou;
    }
    return resultado;
}

// Apagado gives "". Falhou, and any value not listed, fall through to the generic failure text.
std::string MensagemApagaProcesso(EApagaProcesso resultado, int CaptureProcId) {
    const std::string processo = "Processo " + std::to_string(CaptureProcId);
    switch (resultado) {
    case EApagaProcesso::Apagado:
        return {};
    case EApagaProcesso::NaoEncontrado:
        return processo + " não encontrado: já foi apagado.";
    case EApagaProcesso::JaEnviado:
        return processo + " já foi enviado ao servidor e não pode ser apagado.";
    case EApagaProcesso::EmUso:
        return processo + " está aberto ou sendo concluído e não pode ser apagado agora.";
    case EApagaProcesso::Falhou:
        break;
    }
    return "Falha ao Apagar processo: " + std::to_string(CaptureProcId);
}
