/*
 * Attaches files of any kind to the open capture process, lists them and removes them, and keeps
 * the "Unir arquivos PDF" box in step with the result. AnexaArquivo refuses the file or copies it
 * under its bare name into the session's images folder, then AdicionaDocumentoArquivo adds a
 * one-page document that names the copy and calls AjustaUnirPDF. RemoveArquivo and
 * RemoveTodosArquivos delete the copies and their documents. Every routine works through
 * rSessaoAnexos, whose reference fields write straight into the capture session's process and
 * flags. Positions given to CaptureArquivoAnexado and RemoveArquivo count attached-file documents
 * only, skipping scanned ones.
 */
#include "capture/UArquivosAnexos.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "capture/UClasses.h"
#include "capture/USessaoCaptura.h"
#include "foundation/UDbEngine.h"
#include "foundation/UEstacao.h"
#include "foundation/UTrace.h"

namespace {

const char* const MensagemMisturaCaptura =
    "Não é permitido criar lotes com documentos Digitalizados e documentos Anexados";

// A name that stays inside the images folder.
bool NomeSeguro(const std::string& nome) {
    // Rejecting any "/" keeps the name a single entry of the folder, so DirImages + nome can never
    // point elsewhere.
    return !nome.empty() && nome != "." && nome != ".." && nome.find('/') == std::string::npos;
}

bool Existe(const std::string& caminho) {
    struct stat st {};
    // lstat rather than stat: a dangling link under the name still counts as taken, and O_EXCL in
    // the copy would refuse it anyway.
    return lstat(caminho.c_str(), &st) == 0;
}

bool EscreveTudo(int fd, const char* dados, ssize_t tamanho) {
    // write may take fewer bytes than asked, so the loop advances past what was written until
    // nothing remains; a zero return is treated as a failure so the loop cannot spin.
    while (tamanho > 0) {
        const ssize_t escrito = write(fd, dados, static_cast<size_t>(tamanho));
        if (escrito < 0 && errno == EINTR)
            continue;
        if (escrito <= 0)
            return false;
        dados += escrito;
        tamanho -= escrito;
    }
    return true;
}

bool CopiaConteudo(int origem, int destino) {
    char bloco[65536];
    for (;;) {
        const ssize_t lido = read(origem, bloco, sizeof bloco);
        if (lido < 0 && errno == EINTR)
            continue;
        if (lido < 0)
            return false;
        // End of the source: the copy is reported good only once its data has reached the disk.
        if (lido == 0)
            return fsync(destino) == 0;
        if (!EscreveTudo(destino, bloco, lido))
            return false;
    }
}

// Copies a regular file to a new file, never over an existing one; a half-written copy is removed.
bool CopiaSemSubstituir(const std::string& origem, const std::string& destino) {
    // O_CLOEXEC keeps the descriptors out of any program this process starts.
    const int in = open(origem.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat st {};
    // fstat on the opened descriptor checks the very file that will be read; a folder or device is
    // refused before the destination is created.
    if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(in);
        return false;
    }
    // The copy is part of the process: its user's alone, whatever the source's mode.
    const int out = open(destino.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        close(in);
        return false;
    }
    const bool ok = CopiaConteudo(in, out);
    const bool fechado = close(out) == 0;
    close(in);
    if (ok && fechado)
        return true;
    // Only a destination this call created gets here, since O_EXCL refused any other.
    unlink(destino.c_str());
    return false;
}

bool Pergunta(const rSessaoAnexos& sessao, const std::string& texto) {
    // No services means the answer is No.
    return sessao.Servicos && sessao.Servicos->Pergunta(texto);
}

// Position in Documentos of the attached file at posicao (attached files counted from 0); -1 when none.
int DocumentoAnexado(const rProcesso& processo, int posicao) {
    // Example: Documentos holds a scanned document, then two files; posicao 1 skips the scanned
    // one and returns index 2.
    int n = 0;
    for (size_t i = 0; i < processo.Documentos.size(); ++i) {
        if (!processo.Documentos[i].IsFile)
            continue;
        if (n++ == posicao)
            return static_cast<int>(i);
    }
    return -1;
}

bool ExtensaoPdf(const std::string& nome) {
    // Case-sensitive, so "x.PDF" does not count as a PDF.
    return nome.size() >= 4 && nome.compare(nome.size() - 4, 4, ".pdf") == 0;
}

} // namespace

std::string NomeArquivoCaminho(const std::string& caminho) {
    const size_t barra = caminho.rfind('/');
    // "a/b/c.pdf" gives "c.pdf", a path without "/" comes back whole, and one ending in "/" gives
    // "".
    return barra == std::string::npos ? caminho : caminho.substr(barra + 1);
}

std::int64_t TamanhoArquivoRegular(const std::string& caminho) {
    struct stat st {};
    // stat follows links, so a link to a regular file reports the file's size.
    if (stat(caminho.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return static_cast<std::int64_t>(st.st_size);
}

bool ArquivoRegularExistente(const std::string& caminho) {
    return TamanhoArquivoRegular(caminho) >= 0;
}

std::int64_t TamanhoTotalAnexos(const rProcesso& processo, const std::string& pasta) {
    std::int64_t total = 0;
    for (const rDocs& documento : processo.Documentos) {
        if (documento.Paginas.empty())
            continue;
        // A missing or non-regular file adds 0 instead of its -1. Only the first page of each
        // document is counted.
        total += std::max<std::int64_t>(0, TamanhoArquivoRegular(pasta + documento.Paginas.front().ImageFileName));
    }
    return total;
}

rResultado AnexaArquivo(rSessaoAnexos& sessao, rCaixaUnirPDF* caixa, const std::string& origem) {
    if (sessao.ImagensDigitalizadas)
        return Falha(ECodigoResultado::Falha, MensagemMisturaCaptura);
    const std::string nome = NomeArquivoCaminho(origem);
    const std::string destino = sessao.DirImages + nome;
    // An unsafe name is not looked up here; it fails below with the copy error text.
    if (NomeSeguro(nome) && Existe(destino))
        return Falha(ECodigoResultado::Arquivo, "Arquivo " + nome +
                                                    " Já existe no diretório do capture,\rApague o arquivo " + destino +
                                                    " e tente novamente");
    // The size of the very file chosen: a folder or a missing file is no attachment and fails as a copy.
    const std::int64_t tamanho = TamanhoArquivoRegular(origem);
    // Example: 20000000 bytes already attached plus a 6000000-byte file gives 26000000, above
    // TamanhoMaximoAnexos, so the file is refused before anything is copied.
    if (tamanho >= 0 && tamanho + TamanhoTotalAnexos(sessao.Processo, sessao.DirImages) > TamanhoMaximoAnexos)
        return Falha(ECodigoResultado::Arquivo,
                     "Com este arquivo o tamanho total permitido foi execedido\rConclua este conjunto de arquivos "
                     "e crie um novo com esse arquivo");
    if (!NomeSeguro(nome) || tamanho < 0 || !CopiaSemSubstituir(origem, destino)) {
        const std::string motivo = std::strerror(errno);
        Trace("Falha ao copiar o anexo " + origem + " para " + destino + ": " + motivo, true);
        return Falha(ECodigoResultado::Arquivo, "Falha: Não foi possível copiar o arquivo\r" + origem, motivo);
    }
    // Only after the copy exists does the process gain the document, so every refusal above leaves
    // the process as it was.
    AdicionaDocumentoArquivo(sessao, nome, caixa);
    return Sucesso();
}

void AdicionaDocumentoArquivo(rSessaoAnexos& sessao, const std::string& nome, rCaixaUnirPDF* caixa) {
    rProcesso& processo = sessao.Processo;
    sessao.ArquivosAnexados = true;
    rDocs documento;
    documento.DocName = "Documento";
    documento.IsRequire = 1;
    documento.DocCode = "DOC";
    documento.DocType = 1;
    // The class's first document in DocOrder replaces the defaults just set; its DocId is
    // overwritten below.
    if (sessao.Classe && sessao.Db && sessao.Classe->ProcessoAtual.Classe.ProcId > 0)
        PegaDocumentoClasse(*sessao.Classe, *sessao.Db, documento);
    // A removed document's number is never given again: the stored rows and the index text name documents by it.
    int maior = 0;
    for (const rDocs& d : processo.Documentos)
        maior = std::max(maior, d.DocId);
    // Example: documents with DocId 1, 2 and 5 give 6 to the new one, even though 3 and 4 are
    // free.
    documento.DocId = maior + 1;
    documento.IsFile = true;
    rPagina pagina;
    pagina.ImageFileName = nome;
    documento.Paginas = {pagina};
    processo.Documentos.push_back(documento);
    // NumDocumentos is kept equal to the vector size, which AjustaUnirPDF reads.
    processo.NumDocumentos = static_cast<int>(processo.Documentos.size());
    AjustaUnirPDF(sessao, caixa);
}

void AjustaUnirPDF(rSessaoAnexos& sessao, rCaixaUnirPDF* caixa) {
    if (!caixa)
        return;
    const rProcesso& processo = sessao.Processo;
    // With one document or none, the box is cleared but PerguntaUnirPDF stays as it is.
    if (processo.NumDocumentos <= 1) {
        *caixa = rCaixaUnirPDF{};
        return;
    }
    const bool todosPdf = std::all_of(processo.Documentos.begin(), processo.Documentos.end(), [](const rDocs& d) {
        return !d.Paginas.empty() && ExtensaoPdf(d.Paginas.front().ImageFileName);
    });
    if (!todosPdf) {
        *caixa = rCaixaUnirPDF{};
        // Rearms the question, so the next time every document is a PDF it is asked again.
        sessao.PerguntaUnirPDF = true;
        return;
    }
    caixa->Habilitada = true;
    if (!sessao.PerguntaUnirPDF)
        return;
    // Asked only on the step into an all-PDF state; later additions of PDFs keep the box enabled
    // and leave Marcada as the operator set it.
    caixa->Marcada = Pergunta(sessao, "Deseja que os arquivos PDF sejam unidos pelo servidor?\r");
    sessao.PerguntaUnirPDF = false;
}

std::vector<std::string> NomesArquivosAnexados(const rProcesso& processo) {
    std::vector<std::string> nomes;
    for (const rDocs& documento : processo.Documentos)
        if (documento.IsFile && !documento.Paginas.empty())
            nomes.push_back(documento.Paginas.front().ImageFileName);
    return nomes;
}

std::string CaminhoArquivoAnexado(const rSessaoAnexos& sessao, int posicao) {
    const int i = DocumentoAnexado(sessao.Processo, posicao);
    if (i < 0)
        return {};
    const rDocs& documento = sessao.Processo.Documentos[static_cast<size_t>(i)];
    return documento.Paginas.empty() ? std::string() : sessao.DirImages + documento.Paginas.front().ImageFileName;
}

rResultado RemoveArquivo(rSessaoAnexos& sessao, int posicao, rCaixaUnirPDF* caixa) {
    const int i = DocumentoAnexado(sessao.Processo, posicao);
    if (i < 0)
        return Falha(ECodigoResultado::Falha, "");
    auto& documentos = sessao.Processo.Documentos;
    const rDocs& documento = documentos[static_cast<size_t>(i)];
    if (!documento.Paginas.empty()) {
        const std::string nome = documento.Paginas.front().ImageFileName;
        // The result of unlink is not used; whether the name still exists afterwards decides, so a
        // file already gone counts as removed.
        unlink((sessao.DirImages + nome).c_str());
        if (Existe(sessao.DirImages + nome))
            return Falha(ECodigoResultado::Arquivo, "Não foi possivel remover o arquivo - " + nome);
    }
    // documento is not used after this point, since erase invalidates it.
    documentos.erase(documentos.begin() + i);
    sessao.Processo.NumDocumentos = static_cast<int>(documentos.size());
    // The flag that blocks scanning goes down only when no attached-file document remains.
    if (std::none_of(documentos.begin(), documentos.end(), [](const rDocs& d) { return d.IsFile; }))
        sessao.ArquivosAnexados = false;
    AjustaUnirPDF(sessao, caixa);
    return Sucesso();
}

void RemoveTodosArquivos(rSessaoAnexos& sessao) {
    auto& documentos = sessao.Processo.Documentos;
    aDocs restantes;
    for (rDocs& documento : documentos) {
        if (!documento.IsFile) {
            // Each document that is no attached file replaces restantes, so only the last of them
            // survives.
            restantes = {documento};
            continue;
        }
        // A merge before a failed conclusion may have gathered several files into one document.
        for (const rPagina& pagina : documento.Paginas)
            unlink((sessao.DirImages + pagina.ImageFileName).c_str());
    }
    documentos = restantes;
    sessao.Processo.NumDocumentos = static_cast<int>(documentos.size());
    sessao.ArquivosAnexados = false;
}

void ApagaArquivosOrigem(const std::vector<rArquivoEnvio>& arquivos) {
    for (const rArquivoEnvio& arquivo : arquivos) {
        if (!arquivo.ApagaOrigem)
            continue;
        if (unlink(arquivo.Caminho.c_str()) != 0)
            Trace("Falha ao apagar o arquivo de origem " + arquivo.Caminho + ": " + std::strerror(errno), true);
    }
}

rSessaoAnexos SessaoAnexos(const TEstacao& estacao, TProcessoCaptura& processo, Database& db,
                           ServicosPergunta* servicos) {
    // The first three fields bind to processo's own members, so changes made through the view land
    // in the session.
    return {processo.ProcessoAtual,
            processo.ArquivosAnexados,
            processo.PerguntaUnirPDF,
            processo.ImagensDigitalizadas,
            estacao.DirImages,
            servicos,
            &processo,
            &db};
}
