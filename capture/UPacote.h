#pragma once
#include <string>
#include <vector>

#include "capture/UTipos.h"
#include "foundation/UResultado.h"

class Database;
struct TEstacao;
struct TProcessoCaptura;

// The process package DirZip + CaptureProcId + ".zip": the server imports its bytes. Members under bare names,
// Deflate level 9, traditional PKWARE encryption with the package password (SenhaPacote): the page files, or
// the inner "Attachs.zip" (no password) of the attached files, and then the index text PRTXT, named after the
// class (ProcId + ".txt"), in Windows-1252 with CR LF.
//
// A package is written under a temporary name and verified; only the conclusion (UConclusao) puts it in place,
// once the process rows are stored. The packed files stay where they are until then.

// What the operator is told when a conclusion stops before the process is stored: the version line, falha, and that
// the process is still open with all its pages and values, so that "Concluir" again is enough once the cause is
// gone; a full disk (as motivo, the lower layer's words, names it) is said so.
std::string MensagemConclusaoInterrompida(const TEstacao& estacao, const std::string& falha, const std::string& motivo);

// CaptureProcId + ".zip".
std::string NomePacote(int CaptureProcId);
// DirZip + NomePacote.
std::string CaminhoPacote(const TEstacao& estacao, int CaptureProcId);
// Where a package is written before it is put in place: DirZip + NomePacote + ".tmp".
std::string CaminhoPacoteTemporario(const TEstacao& estacao, int CaptureProcId);
// The class's index text member: ProcId + ".txt".
std::string NomeTextoPacote(int ProcId);

// A verified package of the session's ProcessoAtual, not yet in place.
struct rPacoteProcesso {
    int CaptureProcId = 0;
    std::string Temporario;
    // The files packed (full paths), disposed of only once the process is stored.
    std::vector<std::string> Arquivos;
    std::string NomeTexto;
    // The PRTXT bytes, also kept in the control folder.
    std::string Texto;
};

// Writes and verifies the package of ProcessoAtual under CaminhoPacoteTemporario (three attempts when the
// archive does not hold every listed member). UnirPDF (or a process of one document with one page) gathers
// every page and attached file into the first document first. On any failure the failure is traced, no
// temporary file remains, the packed files stay in place, and the result is Pacote with the operator's message
// and the archive's reason in Detalhe.
rResultado CriaPacoteProcesso(const TEstacao& estacao, TProcessoCaptura& processo, bool UnirPDF,
                              rPacoteProcesso& pacote);
// Puts the package in place under CaminhoPacote. With substitui (a stored process opened for editing) an
// earlier package is replaced in one step; otherwise an existing file is never replaced. Arquivo with the reason
// and the destination otherwise (errno in Subcodigo).
rResultado InstalaPacote(const TEstacao& estacao, const rPacoteProcesso& pacote, bool substitui);
// After the process is stored: the packed files go to a new control folder ([Geral] GravarControle 1, with
// the index text) or are deleted, and the package is copied to [Geral] Diretorio2 when set.
void DescartaArquivosPacote(const TEstacao& estacao, const rPacoteProcesso& pacote);

// The index text of ProcessoAtual: the header line, "<|DOC|1|Attachs.zip" (Anexos) or LinhasDocumentos, then
// LinhasChecks; Windows-1252, every line ending in CR LF. Throws std::invalid_argument when VerificaTextoPacote
// refuses a value.
std::string CriaTextoPacote(const TEstacao& estacao, const rProcesso& ProcessoAtual, bool Anexos);
// ">|" + CaptureProcId|Usuario|DataHora|[Geral] Origem|IndexCode=IndexValue... with every '"' removed. Throws
// std::invalid_argument (the reason of VerificaLinhaIndices) rather than let a value forge a field or a line.
std::string MontaLinhaIndices(int CaptureProcId, const aIndices& Indices, const std::string& Usuario,
                              const std::string& DataHora, const std::string& Origem);
// Why a value of the header line cannot go into it ("" when all can): the user, [Geral] Origem, and every
// index code and value, whether typed, chosen, filled in by the station or read from the server.
std::string VerificaLinhaIndices(const aIndices& Indices, const std::string& Usuario, const std::string& Origem);
// The same for the whole index text of ProcessoAtual: the header, the document code and file, the check items.
std::string VerificaTextoPacote(const TEstacao& estacao, const rProcesso& ProcessoAtual);
// "<|" + DocCode|DocId|first page's file of the first document, when the class captures pages and there is one.
std::vector<std::string> LinhasDocumentos(const rProcesso& ProcessoAtual);
// "*|" + CheckItemCode=Checked per check item.
std::vector<std::string> LinhasChecks(const rProcesso& ProcessoAtual);

// Gathers the files of every document into the first document, renamed as its pages 1, 2, ... (the stem of
// the first document with the class ProcId in place of the document type). A file that cannot be renamed
// throws std::runtime_error; ProcessoAtual then still names every file as it is on disk.
void UnePaginasDocumento(const std::string& pastaImagens, rProcesso& ProcessoAtual);
// The distinct page files of ProcessoAtual in document and page order, with the images folder: a multi-page file
// counts once, and every attached file is there.
std::vector<std::string> ArquivosProcesso(const std::string& pastaImagens, const rProcesso& ProcessoAtual);

// A new folder DirControle + "Processo" + the number in 3 digits, "-001", "-002"... when taken, ending in
// "/"; "" (traced) when it cannot be created.
std::string DiretorioControle(const TEstacao& estacao, int CaptureProcId);
// Moves the files into a new control folder ([Geral] GravarControle 1) or deletes them, asking the operator
// while one resists. With no control folder the files stay where they are. False when a file was not disposed of.
bool MoveArquivo(const TEstacao& estacao, const std::vector<std::string>& Arquivos, int CaptureProcId);

// The package at caminho opens with the password, holds the class's index text for this process and every
// file the stored rows of CaptureProcId name. A failure tells what is missing. Reads the database.
rResultado PacoteCompleto(const TEstacao& estacao, Database& db, const std::string& caminho, int CaptureProcId);

// The positional name of a page file: DocId and DocType in 3 digits, the process in 6 (longer numbers are not
// cut), then the extension for page 1 or "." + page - 1 in 3 digits.
std::string NomeArquivoPagina(int captureProcId, int docId, int docType, int pagina, const std::string& extensao);
