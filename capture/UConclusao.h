#pragma once
#include <string>

#include "capture/UStatusProcesso.h"
#include "capture/UTipos.h"
#include "foundation/UResultado.h"

struct TDefinicoesCaptura;

class Database;
struct TEstacao;
struct TProcessoCaptura;

// Concluding the open process: its rows in the local tables and its package, stored so that the export run
// (which takes no process whose CaptureProcs.OnSave is 1) only ever sees a whole process.
//
// Order of a conclusion: the package is written and verified under a temporary name; the rows are replaced in
// one transaction with OnSave 1; the package is renamed into place; the packed files leave DirImages; the
// customer's confirmation; OnSave becomes 0. Until the rename the earlier package and rows of an edited process
// stand. A failure before the rename leaves the process open on the window with its pages and returns the
// operator's text, which the window shows; a stop after it (a crash) is finished by RecuperaProcessosInterrompidos.

// What a conclusion asks outside the capture core.
class ServicosConclusao {
  public:
    virtual ~ServicosConclusao() = default;
    // Confirms a stored process with the customer's service at url; true when confirmed.
    virtual bool ConfirmaCliente(const rProcesso& processo, const std::string& url) = 0;
    // Called with the name of each step a conclusion has just finished: "PacoteCriado", "RegistrosInseridos"
    // (inside the open transaction), "RegistrosGravados", "PacoteInstalado", "ArquivosDescartados",
    // "ProcessoEncerrado". Tests stop a conclusion midway here.
    virtual void PassoConcluido(const std::string& passo) { (void)passo; }
};

// The class's capture requirements: the photo when RequireFoto is 1, a document when Digitaliza is 1 (failures
// "Foto requerida", "Digitalização de Documentos Obrigatória!?!"). A class without capture sets
// ImagensDigitalizadas so that its package holds the index text alone.
rResultado VerificaCapturaObrigatoria(TProcessoCaptura& processo);

// Stores the session's ProcessoAtual (see above) and confirms the capture with the customer's service when
// [Farovia] Executar is 1 (skipped, traced, without servicos). A value that VerificaTextoPacote refuses stops it
// before anything is written, with the reason. On success the session is left for the next process: no pages,
// no number, the sticky values kept (GuardaSticks), and no class when [Geral] LimparSources is 1; the window then
// clears its viewers and panel and opens the next process of the class or clears its selection. A failure comes
// back with the operator's text and the lower layer's words (BancoDeDados for the database, Pacote, Arquivo...).
rResultado ConcluiProcesso(const TEstacao& estacao, TDefinicoesCaptura& definicoes, TProcessoCaptura& processo,
                           Database& db, bool UnirPDF, ServicosConclusao* servicos);

// The rows of ProcessoAtual in one transaction, CaptureProcs with Status 1 and OnSave 1, replacing earlier rows
// of the number only for the process opened for editing, and only while that process is still stored and
// awaiting transmission (the export run may have sent it, or the status window deleted it, meanwhile). A failure is
// traced, nothing changed, and the result carries the operator's text.
rResultado GravaProcesso(const TEstacao& estacao, TProcessoCaptura& processo, Database& db,
                         ServicosConclusao* servicos = nullptr);
// The three row writers, run inside GravaProcesso's transaction; they throw on failure. The values are stored
// as they stand: ConcluiProcesso normalised them once (NormalizaIndices) before the package took them.
void GravaIndicesProcesso(const TProcessoCaptura& processo, Database& db);
void GravaChecksProcesso(const TProcessoCaptura& processo, Database& db);
void GravaImagensProcesso(const TProcessoCaptura& processo, Database& db);
// OnSave 0 for ProcessoAtual. A failure is traced; the row keeps OnSave 1 until the next start recovers it.
bool EncerraProcesso(const TProcessoCaptura& processo, Database& db);

// Dates ("DT") from dd/mm/yyyy or ddmmyyyy to "YYYY-MM-DD" (a stored form stays as it is); numbers ("NU")
// with "," turned into "." when separadorDecimal is ",". Throws std::runtime_error for a date that is no date.
void NormalizaIndices(aIndices& Indices, char separadorDecimal);
// The workstation's decimal separator (system locale).
char SeparadorDecimalEstacao();

// At the start of a capture program, once its working folders and database are set up: a process left with OnSave 1 by
// a conclusion that stopped midway gets OnSave 0 when its package is complete (putting a finished temporary package in
// place first); one without a complete package is traced and left to the status window's edit or delete. Temporary
// packages of conclusions that never stored their rows are removed. The files of processes never concluded stay:
// the capture window offers them back (ReservaProcessoInterrompido). Skipped (traced) while another program is
// concluding. False when the recovery could not run.
bool RecuperaProcessosInterrompidos(const TEstacao& estacao, Database& db);
