#pragma once
// What an open process leaves in the images folder when its capture window stops before concluding or discarding it (a
// crash, a kill, a close over it): its page files, its photo and the copies of its attached files. Page files
// carry their process number in their names; attached copies keep the names they came with, so while a process is
// open the window keeps the list of its files in the station's folder (RegistraArquivosProcesso). The next start of
// the capture window finds them (ReservaProcessoInterrompido) and the operator brings them back into the process
// that opens (AdotaProcessoInterrompido) or has them deleted (DescartaProcessoInterrompido). Other starts (the export
// run, production, Send To) leave them alone.

#include <string>
#include <vector>

#include "capture/UArquivosAnexos.h"
#include "capture/UTipos.h"
#include "foundation/UResultado.h"

struct TProcessoCaptura;

struct TDefinicoesCaptura;

class Database;
struct TEstacao;

// How many pages a page file holds (a multi-page TIFF holds several); the station reads the file, a test says.
class ServicosPaginas {
  public:
    virtual ~ServicosPaginas() = default;
    virtual int PaginasNoArquivo(const std::string& arquivo) = 0;
};

struct rProcessoInterrompido {
    int CaptureProcId = 0;
    // Bare names in the images folder: the page files in page order (the photo among them), the photo, the attached
    // copies.
    std::vector<std::string> Paginas;
    std::string Foto;
    std::vector<std::string> Anexos;
    bool Vazio() const { return Paginas.empty() && Anexos.empty(); }
};

// [Geral] Diretorio + "processo" + the number + ".aberto".
std::string CaminhoRegistroProcesso(const TEstacao& estacao, int CaptureProcId);
// Keeps the list of the process's files (pages, photo, attached copies) for the next start, replacing the earlier
// one; a process without files keeps none. A failure is traced.
void RegistraArquivosProcesso(const TEstacao& estacao, const rProcesso& processo);
// The process was stored or discarded: its list goes.
void ApagaRegistroProcesso(const TEstacao& estacao, int CaptureProcId);
// Every list kept in the station's folder, as written (its files may be gone since).
std::vector<rProcessoInterrompido> LeRegistrosProcessos(const TEstacao& estacao);
// Page file names in page order: by their leading digits, then page 1 (the image extension) before ".001",
// ".002"...
void OrdenaPaginas(std::vector<std::string>& nomes);

// At the start of the capture window: the unfinished process of the lowest number, reserved for this program so
// that no other start offers it too; none (CaptureProcId 0) when there is none. An unfinished process is a number
// whose page files or list are there while it belongs to no stored process and to no number another running
// program holds (ReservaEntreNumerosEmUso). Its listed files come first, in the list's order, then the page files
// of its number the list does not name (pages written after the list), in page order; a page file names its number
// with the last six of its leading digits. Lists whose files are all gone are removed. Errors reach the caller.
rProcessoInterrompido ReservaProcessoInterrompido(const TEstacao& estacao, Database& db);

// Deletes its files (the operator is asked while one resists) and its list, and gives its number back. Each
// file deleted is traced.
void DescartaProcessoInterrompido(const TEstacao& estacao, const rProcessoInterrompido& interrompido);

// Brings it into the session's open process, which must have a class and a number: its page files become the
// next pages of the current document (made from the class's first document definition when there is none),
// renamed to the open process's number and document; the photo stays the photo; the attached copies become
// attached files (caixa: the merge box, or none). paginas counts the pages a file holds. A page that cannot be renamed
// keeps its name (traced). Its list goes and its number is given back.
rResultado AdotaProcessoInterrompido(const TEstacao& estacao, TDefinicoesCaptura& definicoes,
                                     TProcessoCaptura& processo, Database& db,
                                     const rProcessoInterrompido& interrompido, rCaixaUnirPDF* caixa,
                                     ServicosPaginas& paginas);
