/*
 * Builds, checks, installs and retires the password-protected zip package of a concluded capture
 * process. CriaPacoteProcesso may first merge all pages into one document with renamed files. It
 * then builds the CP1252 index text: a header with the process number, user, time, origin and
 * field values, then a document or attachments line and the check lines. It writes the archive as
 * "<id>.zip.tmp" under DirZip, up to three times until ConfereMembros finds every member as
 * listed. InstalaPacote renames the temporary file into place and syncs the folder.
 * DescartaArquivosPacote then deletes the page files, or moves them with the text into a new
 * control folder, and copies the package to a secondary folder. PacoteCompleto checks an installed
 * package against the stored rows.
 */
#include "capture/UPacote.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "capture/USessaoCaptura.h"
#include "capture/UZip.h"
#include "capture/Uvalidate.h"
#include "foundation/UArquivos.h"
#include "foundation/UChaves.h"
#include "foundation/UDbEngine.h"
#include "foundation/UEstacao.h"
#include "foundation/UNotificador.h"
#include "foundation/UTextos.h"
#include "foundation/UTrace.h"
#include "foundation/UUtils.h"
#include "foundation/Udb.h"
#include "platform/Cp1252.h"

namespace {

namespace fs = std::filesystem;

// Separates the lines of the messages shown to the operator.
const char* const CR = "\r";
// Member name of the inner archive of attached files; the "<|DOC|1|" line of the index text names
// it too.
const char* const NomeAnexos = "Attachs.zip";

// A file and the member name it takes in an archive.
struct rMembro {
    std::string Nome;
    std::string Arquivo;
};

// Splits at '/' only.
std::string NomeBase(const std::string& caminho) {
    const size_t barra = caminho.rfind('/');
    return barra == std::string::npos ? caminho : caminho.substr(barra + 1);
}

std::string PastaDe(const std::string& caminho) {
    const size_t barra = caminho.rfind('/');
    return barra == std::string::npos ? std::string() : caminho.substr(0, barra + 1);
}

// ".pdf" of "a.b.pdf"; "" without a point.
std::string ExtensaoDe(const std::string& nome) {
    const size_t ponto = nome.rfind('.');
    return ponto == std::string::npos ? std::string() : nome.substr(ponto);
}

// lstat, so a link whose target is gone still counts as existing.
bool Existe(const std::string& caminho) {
    struct stat info;
    return lstat(caminho.c_str(), &info) == 0;
}

// An empty path is skipped, and the result of the removal is ignored.
void Remove(const std::string& caminho) {
    if (!caminho.empty())
        std::remove(caminho.c_str());
}

// The first 16 characters of the database date-time text of the local time.
std::string DataHoraPacote() {
    return DbDateTimeText(LocalNow()).substr(0, 16);
}

// A full disk in the words of the file system, libzip, SQLite or MotivoErroArquivo.
bool DiscoCheio(std::string motivo) {
    std::transform(motivo.begin(), motivo.end(), motivo.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const char* sinal : {"no space left", "disk is full", "quota exceeded", "não há espaço livre"})
        if (motivo.find(sinal) != std::string::npos)
            return true;
    return false;
}

std::string MensagemFalhaPacote(const TEstacao& estacao, const std::string& motivo) {
    return MensagemConclusaoInterrompida(estacao, "Falha ao criar arquivo de Processo", motivo);
}

// Throws instead of returning 0, so ConfereMembros reports a listed file that is gone rather than
// comparing sizes with it.
uint64_t TamanhoDe(const std::string& caminho) {
    struct stat info;
    if (stat(caminho.c_str(), &info) != 0)
        throw std::runtime_error("Arquivo não encontrado: " + caminho);
    return static_cast<uint64_t>(info.st_size);
}

void EscreveArquivo(const std::string& caminho, const std::string& bytes) {
    if (!GravaArquivoPrivado(caminho, bytes)) {
        // errno is saved before std::remove, which may change it. The partial file is removed so a
        // half-written text is not left in the control folder.
        const int erro = errno;
        std::remove(caminho.c_str());
        throw std::runtime_error("Não foi possível gravar " + caminho + ": " + std::strerror(erro));
    }
}

// The inner archive of the attached files, without password.
void EscreveAnexos(const std::string& caminho, const std::vector<std::string>& arquivos) {
    Remove(caminho);
    TEscritorZip zip(caminho, "");
    for (const std::string& arquivo : arquivos)
        zip.AdicionaArquivo(NomeBase(arquivo), arquivo);
    zip.Fecha();
    TLeitorZip conferido(caminho, "");
    if (conferido.QuantidadeEntradas() != static_cast<long long>(arquivos.size()))
        throw std::runtime_error(std::string("Arquivo ") + NomeAnexos + " incompleto");
}

// Any earlier file at caminho is removed first, so each attempt starts a new archive. The index
// text is added last, which is where ConfereMembros looks for it.
void EscrevePacote(const std::string& senhaPacote, const std::string& caminho, const std::vector<rMembro>& membros,
                   const std::string& nomeTexto, const std::string& texto) {
    Remove(caminho);
    TEscritorZip zip(caminho, senhaPacote);
    for (const rMembro& m : membros)
        zip.AdicionaArquivo(m.Nome, m.Arquivo);
    zip.AdicionaDados(nomeTexto, texto);
    zip.Fecha();
}

// The archive holds exactly the listed members, in order, each compressed, encrypted and of its file's size,
// and the index text opens with the password. A failure tells the first difference.
rResultado ConfereMembros(const std::string& senhaPacote, const std::string& caminho,
                          const std::vector<rMembro>& membros, const std::string& nomeTexto, const std::string& texto) {
    try {
        TLeitorZip zip(caminho, senhaPacote);
        const auto& lidos = zip.Membros();
        // Both the archive's entry count and the list of members read must equal the listed files
        // plus the index text.
        if (zip.QuantidadeEntradas() != static_cast<long long>(membros.size() + 1) ||
            lidos.size() != membros.size() + 1) {
            return Falha(ECodigoResultado::Pacote, "o arquivo tem " + std::to_string(zip.QuantidadeEntradas()) +
                                                       " membros em vez de " + std::to_string(membros.size() + 1));
        }
        for (size_t i = 0; i < lidos.size(); ++i) {
            const bool ehTexto = i == membros.size();
            const std::string esperado = ehTexto ? nomeTexto : membros[i].Nome;
            // Each file member is compared with the size of its file on disk at the time of the
            // check.
            const uint64_t tamanho = ehTexto ? texto.size() : TamanhoDe(membros[i].Arquivo);
            if (lidos[i].Nome != esperado || lidos[i].Tamanho != tamanho || lidos[i].Compressao != 8 ||
                lidos[i].Criptografia != 1) {
                return Falha(ECodigoResultado::Pacote, "membro " + lidos[i].Nome + " diferente de " + esperado);
            }
        }
        // Reading the text back with the password both decrypts it and compares it byte for byte
        // with what was written.
        if (zip.Le(nomeTexto) != texto) {
            return Falha(ECodigoResultado::Pacote, "texto de índices diferente do gravado");
        }
        return Sucesso();
    } catch (const std::exception& e) {
        return Falha(ECodigoResultado::Pacote, e.what());
    }
}

// The files leave the images folder for the folder; the index text is written beside them. False when one stayed.
bool MoveArquivosPara(const std::string& pasta, const std::vector<std::string>& arquivos) {
    bool todos = true;
    for (const std::string& arquivo : arquivos) {
        if (!Existe(arquivo))
            continue;
        const std::string destino = pasta + NomeBase(arquivo);
        Trace("Arquivo movido para " + destino, true);
        if (!MoveSemSubstituir(arquivo, destino)) {
            Trace("Erro ao Apagar / Mover arquivo: " + arquivo, true);
            todos = false;
        }
    }
    return todos;
}

// Success is judged by whether the file is still there after ApagaArquivos, whatever ApagaArquivos
// itself reports.
bool ApagaListados(const TEstacao& estacao, const std::vector<std::string>& arquivos) {
    bool todos = true;
    for (const std::string& arquivo : arquivos) {
        if (!Existe(arquivo))
            continue;
        ApagaArquivos(estacao.PerguntaApagar, {NomeBase(arquivo)}, PastaDe(arquivo));
        if (Existe(arquivo)) {
            Trace("Erro ao Apagar / Mover arquivo: " + arquivo, true);
            todos = false;
        }
    }
    return todos;
}

// With GravarControle 1 the files are kept in a new control folder for the process; otherwise they
// are deleted. An empty nomeTexto writes no text. A control folder that cannot be created leaves
// every file in place and returns false.
bool DescartaArquivos(const TEstacao& estacao, const std::vector<std::string>& arquivos, int CaptureProcId,
                      const std::string& nomeTexto, const std::string& texto) {
    if (estacao.Config.GravarControle != 1)
        return ApagaListados(estacao, arquivos);
    const std::string pasta = DiretorioControle(estacao, CaptureProcId);
    if (pasta.empty())
        return false;
    bool ok = MoveArquivosPara(pasta, arquivos);
    if (!nomeTexto.empty()) {
        try {
            EscreveArquivo(pasta + nomeTexto, texto);
        } catch (const std::exception& e) {
            Trace(e.what(), true);
            ok = false;
        }
    }
    return ok;
}

// A copy that fails, or a missing folder, is only traced and does not stop the conclusion. An
// earlier copy of the same name is overwritten.
void CopiaDiretorio2(const rFonteCaptura& config, const std::string& pacote, const std::string& nome) {
    if (config.Diretorio2.empty())
        return;
    const std::string pasta = AddTrailingBackslash(config.Diretorio2);
    std::error_code erro;
    if (!fs::is_directory(pasta, erro)) {
        Trace("Diretorio Secundário não encontrado: " + config.Diretorio2, true);
        return;
    }
    fs::copy_file(pacote, pasta + nome, fs::copy_options::overwrite_existing, erro);
    if (erro)
        Trace("Falha ao copiar " + pacote + " para " + pasta + nome + ": " + erro.message(), true);
}

} // namespace

// The root joins ZeroPad of docId (3), docType (3) and captureProcId (6). Page 1, or any lower
// number, keeps the extension. Page n above 1 takes "." plus ZeroPad(n - 1, 3) and no extension,
// so page 2 carries ZeroPad(1, 3).
std::string NomeArquivoPagina(int captureProcId, int docId, int docType, int pagina, const std::string& extensao) {
    const std::string raiz = ZeroPad(docId, 3) + ZeroPad(docType, 3) + ZeroPad(captureProcId, 6);
    return pagina <= 1 ? raiz + extensao : raiz + "." + ZeroPad(pagina - 1, 3);
}

// When DiscoCheio recognises the reason, an extra line about free space is added and the advice
// changes from correcting the problem to freeing disk space.
std::string MensagemConclusaoInterrompida(const TEstacao& estacao, const std::string& falha,
                                          const std::string& motivo) {
    const bool cheio = DiscoCheio(motivo);
    return PrefixoVersao(estacao) + CR + falha + CR + (cheio ? std::string("Não há espaço livre em disco.") + CR : "") +
           "O processo continua aberto com todas as páginas e valores digitados: " +
           (cheio ? "libere espaço em disco" : "corrija o problema") + " e clique em \"Concluir\" novamente.";
}

std::string NomePacote(int CaptureProcId) {
    return std::to_string(CaptureProcId) + ".zip";
}

std::string CaminhoPacote(const TEstacao& estacao, int CaptureProcId) {
    return estacao.DirZip + NomePacote(CaptureProcId);
}

// The temporary package sits beside the final one, as "<DirZip><id>.zip.tmp", so InstalaPacote's
// rename stays inside one folder.
std::string CaminhoPacoteTemporario(const TEstacao& estacao, int CaptureProcId) {
    return CaminhoPacote(estacao, CaptureProcId) + ".tmp";
}

// Named after the class's ProcId, not after the process number.
std::string NomeTextoPacote(int ProcId) {
    return std::to_string(ProcId) + ".txt";
}

// The first non-empty answer of ValorForaDoTexto is returned, and the checks after it are skipped.
// The order is user, origin, then each field's code and value. A field without a name is named by
// its code.
std::string VerificaLinhaIndices(const aIndices& Indices, const std::string& Usuario, const std::string& Origem) {
    std::string motivo = ValorForaDoTexto("O usuário", Usuario);
    if (motivo.empty())
        motivo = ValorForaDoTexto("A origem da estação ([Geral] Origem)", Origem);
    for (const rIndice& indice : Indices) {
        if (!motivo.empty())
            break;
        const std::string nome = indice.IndexName.empty() ? indice.IndexCode : indice.IndexName;
        motivo = ValorForaDoTexto("O código do campo " + nome, indice.IndexCode);
        if (motivo.empty())
            motivo = ValorForaDoTexto("O campo " + nome, indice.IndexValue);
    }
    return motivo;
}

// Only the first document and its pages are checked, because LinhasDocumentos writes only that
// document. For checks, only the item code enters the text as text.
std::string VerificaTextoPacote(const TEstacao& estacao, const rProcesso& ProcessoAtual) {
    std::string motivo = VerificaLinhaIndices(ProcessoAtual.Indices, estacao.SessionUserName, estacao.Config.Origem);
    const aDocs& docs = ProcessoAtual.Documentos;
    if (motivo.empty() && !docs.empty()) {
        motivo = ValorForaDoTexto("O código do documento " + docs[0].DocName, docs[0].DocCode);
        for (size_t p = 0; motivo.empty() && p < docs[0].Paginas.size(); ++p)
            motivo = ValorForaDoTexto("O arquivo da página", docs[0].Paginas[p].ImageFileName);
    }
    for (const rCaptureProcChecks& c : ProcessoAtual.Checks) {
        if (!motivo.empty())
            break;
        motivo = ValorForaDoTexto("O item de verificação " + c.CheckItemCode, c.CheckItemCode);
    }
    return motivo;
}

// The header has five fixed parts (">", process number, user, date-time, origin) before the
// "code=value" pairs; PacoteCompleto counts on this. Example: process 42 with user u, origin O and
// field A=1 gives ">|42|u|<DataHora>|O|A=1". Double quotes are removed from the whole line after
// the check.
std::string MontaLinhaIndices(int CaptureProcId, const aIndices& Indices, const std::string& Usuario,
                              const std::string& DataHora, const std::string& Origem) {
    if (const std::string motivo = VerificaLinhaIndices(Indices, Usuario, Origem); !motivo.empty())
        throw std::invalid_argument(motivo);
    std::string linha = ">|" + std::to_string(CaptureProcId) + "|" + Usuario + "|" + DataHora + "|" + Origem;
    for (const rIndice& indice : Indices)
        linha += "|" + indice.IndexCode + "=" + indice.IndexValue;
    std::erase(linha, '"');
    return linha;
}

// Only a class that captures a document or a photo gets a line, and it names only the first page's
// file of the first document.
std::vector<std::string> LinhasDocumentos(const rProcesso& ProcessoAtual) {
    const rClasse& classe = ProcessoAtual.Classe;
    const aDocs& docs = ProcessoAtual.Documentos;
    if ((classe.Digitaliza == 0 && classe.RequireFoto == 0) || docs.empty() || docs[0].Paginas.empty())
        return {};
    return {"<|" + docs[0].DocCode + "|" + std::to_string(docs[0].DocId) + "|" + docs[0].Paginas[0].ImageFileName};
}

// Checked is written as its integer value.
std::vector<std::string> LinhasChecks(const rProcesso& ProcessoAtual) {
    std::vector<std::string> linhas;
    for (const rCaptureProcChecks& c : ProcessoAtual.Checks)
        linhas.push_back("*|" + c.CheckItemCode + "=" + std::to_string(c.Checked));
    return linhas;
}

// The whole text is checked before any line is built, so a refused value throws
// std::invalid_argument with the reason. Every line, the last included, ends in CRLF. The result
// is converted to CP1252 at the end.
std::string CriaTextoPacote(const TEstacao& estacao, const rProcesso& ProcessoAtual, bool Anexos) {
    if (const std::string motivo = VerificaTextoPacote(estacao, ProcessoAtual); !motivo.empty())
        throw std::invalid_argument(motivo);
    std::vector<std::string> linhas = {MontaLinhaIndices(ProcessoAtual.CaptureProcId, ProcessoAtual.Indices,
                                                         estacao.SessionUserName, DataHoraPacote(),
                                                         estacao.Config.Origem)};
    // With attachments, one line naming the inner archive replaces the document line.
    if (Anexos) {
        linhas.push_back(std::string("<|DOC|1|") + NomeAnexos);
    } else {
        for (std::string& l : LinhasDocumentos(ProcessoAtual))
            linhas.push_back(std::move(l));
    }
    for (std::string& l : LinhasChecks(ProcessoAtual))
        linhas.push_back(std::move(l));
    std::string texto;
    for (const std::string& l : linhas)
        texto += l + "\r\n";
    return Utf8ToCp1252(texto);
}

// Paths are built from the images folder and each page's file name. A file named by several pages
// is listed once, in order of first appearance.
std::vector<std::string> ArquivosProcesso(const std::string& pastaImagens, const rProcesso& ProcessoAtual) {
    std::vector<std::string> arquivos;
    for (const rDocs& doc : ProcessoAtual.Documentos)
        for (const rPagina& pagina : doc.Paginas) {
            const std::string caminho = pastaImagens + pagina.ImageFileName;
            if (std::find(arquivos.begin(), arquivos.end(), caminho) == arquivos.end())
                arquivos.push_back(caminho);
        }
    return arquivos;
}

// Example: documents [a.jpg, b.jpg] and [b.jpg, c.pdf] become one document with three pages
// numbered 1 to 3. All three are named with the first document's DocId and the class's ProcId in
// the docType place.
void UnePaginasDocumento(const std::string& pastaImagens, rProcesso& ProcessoAtual) {
    aDocs& docs = ProcessoAtual.Documentos;
    if (docs.empty())
        return;
    const int processo = ProcessoAtual.CaptureProcId;
    const int docId = docs[0].DocId;
    // One page per distinct file, numbered across the documents in order.
    std::vector<std::pair<std::string, rPagina>> paginas;
    for (const rDocs& doc : docs)
        for (const rPagina& p : doc.Paginas) {
            const bool vista = std::any_of(paginas.begin(), paginas.end(),
                                           [&](const auto& par) { return par.first == p.ImageFileName; });
            if (vista)
                continue;
            rPagina nova = p;
            // Page numbers follow the distinct files, so a file shared by two documents counts
            // once.
            nova.PageNum = static_cast<int>(paginas.size()) + 1;
            nova.ImageFileName = NomeArquivoPagina(processo, docId, ProcessoAtual.Classe.ProcId, nova.PageNum,
                                                   ExtensaoDe(p.ImageFileName));
            nova.Imagem = true;
            paginas.emplace_back(p.ImageFileName, nova);
        }
    for (const auto& [antigo, nova] : paginas) {
        // A file that already has its new name needs no rename. Such a move would fail because
        // MoveSemSubstituir does not replace.
        if (antigo == nova.ImageFileName)
            continue;
        // A failed rename throws, and the pages already renamed keep their new names both on disk
        // and in ProcessoAtual.
        if (!MoveSemSubstituir(pastaImagens + antigo, pastaImagens + nova.ImageFileName))
            throw std::runtime_error("Não foi possível renomear " + pastaImagens + antigo + " para " +
                                     nova.ImageFileName + ": " + std::strerror(errno));
        // Every entry keeps naming its file as it is on disk, whatever happens to the next one.
        for (rDocs& doc : docs)
            for (rPagina& p : doc.Paginas)
                if (p.ImageFileName == antigo)
                    p.ImageFileName = nova.ImageFileName;
        // The photo entry follows its file as well, so it keeps naming an existing file.
        if (ProcessoAtual.Foto.Arquivo == antigo)
            ProcessoAtual.Foto.Arquivo = nova.ImageFileName;
    }
    // The merged document keeps every other field of the first document.
    rDocs primeiro = docs[0];
    primeiro.Paginas.clear();
    for (const auto& par : paginas)
        primeiro.Paginas.push_back(par.second);
    docs.assign(1, primeiro);
    ProcessoAtual.NumDocumentos = 1;
}

rResultado CriaPacoteProcesso(const TEstacao& estacao, TProcessoCaptura& aberto, bool UnirPDF,
                              rPacoteProcesso& pacote) {
    rProcesso& ProcessoAtual = aberto.ProcessoAtual;
    const int processo = ProcessoAtual.CaptureProcId;
    const std::string nome = NomePacote(processo);
    // pacote is reset first, so no field of an earlier process survives a failure.
    pacote = rPacoteProcesso{};
    pacote.CaptureProcId = processo;
    pacote.Temporario = CaminhoPacoteTemporario(estacao, processo);
    // A fresh inner archive per process, never one left by another.
    const std::string anexos = pacote.Temporario + "." + NomeAnexos;
    try {
        const aDocs& docs = ProcessoAtual.Documentos;
        // A single page is always packed as a merged document, and never as attachments.
        if (docs.size() == 1 && docs[0].Paginas.size() == 1)
            UnirPDF = true;
        // Merging renames the page files and rewrites ProcessoAtual before the archive exists; a
        // later failure leaves them renamed.
        if (UnirPDF)
            UnePaginasDocumento(estacao.DirImages, ProcessoAtual);
        pacote.Arquivos = ArquivosProcesso(estacao.DirImages, ProcessoAtual);
        // Files go into an inner archive only for an unmerged process with files and with
        // ImagensDigitalizadas false. Otherwise each file becomes a member under its base name.
        const bool comAnexos = !aberto.ImagensDigitalizadas && !UnirPDF && !pacote.Arquivos.empty();
        pacote.NomeTexto = NomeTextoPacote(ProcessoAtual.Classe.ProcId);
        pacote.Texto = CriaTextoPacote(estacao, ProcessoAtual, comAnexos);
        std::vector<rMembro> membros;
        if (comAnexos) {
            EscreveAnexos(anexos, pacote.Arquivos);
            membros.push_back({NomeAnexos, anexos});
        } else {
            for (const std::string& arquivo : pacote.Arquivos)
                membros.push_back({NomeBase(arquivo), arquivo});
        }
        rResultado conferido;
        const std::string senha = SenhaPacote(estacao.IniFileName);
        // Each attempt rewrites the whole archive, and a failed one removes its temporary file.
        // After three failed attempts the last reason is returned.
        for (int tentativa = 1; tentativa <= 3; ++tentativa) {
            EscrevePacote(senha, pacote.Temporario, membros, pacote.NomeTexto, pacote.Texto);
            conferido = ConfereMembros(senha, pacote.Temporario, membros, pacote.NomeTexto, pacote.Texto);
            if (conferido.Ok())
                break;
            Trace("Falha na criação do Arquivo Zip: " + nome, true);
            Trace("Arquivo Zip " + nome + ": " + conferido.Mensagem, true);
            Remove(pacote.Temporario);
        }
        // The inner archive is only an input to the package, so it is removed whether the package
        // succeeded or not.
        Remove(anexos);
        if (conferido.Ok())
            return Sucesso();
        const std::string& motivo = conferido.Mensagem;
        Trace("Não foi possível criar e/ou adicionar arquivos digitalizados ao arquivo " + nome +
                  " Verifique no diretório se há problemas ou se já existe um arquivo com esse nome",
              true);
        // The message is the operator's text, and the reason from the lower layer travels beside
        // it.
        return Falha(ECodigoResultado::Pacote, MensagemFalhaPacote(estacao, motivo), motivo);
    } catch (const std::exception& e) {
        // Any exception, including a value that CriaTextoPacote refuses or a failed rename,
        // removes both temporary files.
        Remove(pacote.Temporario);
        Remove(anexos);
        Trace(PrefixoVersao(estacao) + CR + "Falha ao gravar Zip:" + nome + " Erro:" + e.what(), true);
        return Falha(ECodigoResultado::Pacote, MensagemFalhaPacote(estacao, e.what()), e.what());
    }
}

rResultado InstalaPacote(const TEstacao& estacao, const rPacoteProcesso& pacote, bool substitui) {
    const std::string destino = CaminhoPacote(estacao, pacote.CaptureProcId);
    // With substitui, rename replaces an existing package, as for an edited process. Otherwise
    // MoveSemSubstituir fails when a package of that number already exists.
    const bool ok = substitui ? std::rename(pacote.Temporario.c_str(), destino.c_str()) == 0
                              : MoveSemSubstituir(pacote.Temporario, destino);
    if (!ok) {
        // errno is read right after the failing call, before any other call can change it.
        const int numero = errno;
        const std::string motivo = std::strerror(numero);
        return Falha(ECodigoResultado::Arquivo, motivo + ": " + destino, motivo, numero);
    }
    // The new name reaches the disk before the process is taken as stored.
    const int pasta = open(estacao.DirZip.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (pasta >= 0) {
        fsync(pasta);
        close(pasta);
    }
    return Sucesso();
}

// The result of DescartaArquivos is not checked here, and the secondary copy is made from the
// installed package either way.
void DescartaArquivosPacote(const TEstacao& estacao, const rPacoteProcesso& pacote) {
    DescartaArquivos(estacao, pacote.Arquivos, pacote.CaptureProcId, pacote.NomeTexto, pacote.Texto);
    CopiaDiretorio2(estacao.Config, CaminhoPacote(estacao, pacote.CaptureProcId), NomePacote(pacote.CaptureProcId));
}

// Tries base, then base + "-" + ZeroPad(1, 3) and upward, up to 100000 names. A name already taken
// (file_exists) moves on to the next one. Any other error, including one from create_directories,
// stops the loop and returns "". A found folder comes back with a trailing "/".
std::string DiretorioControle(const TEstacao& estacao, int CaptureProcId) {
    const std::string base = estacao.DirControle + "Processo" + ZeroPad(CaptureProcId, 3);
    std::error_code erro;
    fs::create_directories(estacao.DirControle, erro);
    for (int contador = 0; contador < 100000 && (!erro || erro == std::errc::file_exists); ++contador) {
        const std::string pasta = contador == 0 ? base : base + "-" + ZeroPad(contador, 3);
        erro.clear();
        // Creating the folder itself is what claims the name; the packed pages are the station user's alone.
        if (mkdir(pasta.c_str(), 0700) == 0)
            return pasta + "/";
        erro = std::error_code(errno, std::generic_category());
    }
    Trace(std::string("Impossível criar Diretorio de Controle") + CR + estacao.DirControle, true);
    return {};
}

// Same as DescartaArquivos without an index text, so no text file is written in the control
// folder.
bool MoveArquivo(const TEstacao& estacao, const std::vector<std::string>& Arquivos, int CaptureProcId) {
    return DescartaArquivos(estacao, Arquivos, CaptureProcId, "", "");
}

// The fields of each stored value are joined as "code=value", with quotes removed. Each pair then
// goes through the same CP1252 conversion as the package text and back, so both sides are compared
// in one form.
rResultado PacoteCompleto(const TEstacao& estacao, Database& db, const std::string& caminho, int CaptureProcId) {
    Query processo(db);
    processo.Add("select ProcId from CaptureProcs where CaptureProcId = :CaptureProcId");
    processo.Bind("CaptureProcId", CaptureProcId);
    processo.Open();
    if (!processo.Next()) {
        return Falha(ECodigoResultado::Pacote, "processo sem registro");
    }
    const std::string nomeTexto = NomeTextoPacote(processo.Int("ProcId"));
    Query imagens(db);
    imagens.Add("select ImageFileName, IsFile from CaptureProcsImages where CaptureProcId = :CaptureProcId");
    imagens.Bind("CaptureProcId", CaptureProcId);
    imagens.Open();
    Query indices(db);
    // "order by rowid" gives the values in the order they were inserted, which must match their
    // order in the header.
    indices.Add("select IndexCode, IndexValue from CaptureProcsIndexValues where CaptureProcId = :CaptureProcId "
                "order by rowid");
    indices.Bind("CaptureProcId", CaptureProcId);
    indices.Open();
    std::vector<std::string> valores;
    while (indices.Next()) {
        std::string campo = indices.Text("IndexCode") + "=" + indices.Text("IndexValue");
        std::erase(campo, '"');
        valores.push_back(Cp1252ToUtf8(Utf8ToCp1252(campo)));
    }
    try {
        TLeitorZip zip(caminho, SenhaPacote(estacao.IniFileName));
        // The text is read with the MaiorTextoRecebido limit, and only its first line, split at
        // '|', is compared.
        const std::string texto = Cp1252ToUtf8(zip.Le(nomeTexto, MaiorTextoRecebido));
        const std::vector<std::string> campos = DivideTexto(texto.substr(0, texto.find_first_of("\r\n")), '|');
        if (campos.size() < 2 || campos[0] != ">" || campos[1] != std::to_string(CaptureProcId)) {
            return Falha(ECodigoResultado::Pacote, "o texto de índices é de outro processo");
        }
        // The header ends with the stored values in their order; an older package of an edited process does not.
        if (campos.size() < valores.size() + 5 ||
            !std::equal(valores.begin(), valores.end(), campos.end() - static_cast<long>(valores.size()))) {
            return Falha(ECodigoResultado::Pacote, "os índices do pacote diferem dos gravados");
        }
        // When the package holds the inner archive, image rows with IsFile 1 count as covered by
        // it. Every other stored file must be a member by its own name.
        const bool temAnexos = zip.Contem(NomeAnexos);
        while (imagens.Next()) {
            const std::string arquivo = imagens.Text("ImageFileName");
            if (!zip.Contem(arquivo) && !(temAnexos && imagens.Int("IsFile") == 1)) {
                return Falha(ECodigoResultado::Pacote, "falta o arquivo " + arquivo);
            }
        }
        return Sucesso();
    } catch (const std::exception& e) {
        return Falha(ECodigoResultado::Pacote, e.what());
    }
}
