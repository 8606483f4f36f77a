#pragma once
#include <functional>
#include <string>

#include "capture/UStatusProcesso.h"
#include "capture/UTipos.h"

// Concluding the open process: its rows in the local tables and its package, stored so that the export run
// (which takes no process whose CaptureProcs.OnSave is 1) only ever sees a whole process.
//
// Order of a conclusion: the package is written and verified under a temporary name; the rows are replaced in
// one transaction with OnSave 1; the package is renamed into place; the packed files leave DirImages; the
// customer's confirmation; OnSave becomes 0. Until the rename the earlier package and rows of an edited process
// stand. A failure before the rename leaves the process open on the window with its pages, tells the operator,
// and returns false; a stop after it (a crash) is finished by RecuperaProcessosInterrompidos.

// What the conclusion needs from the capture window. Every member may be empty: the control is absent.
struct rJanelaConclusao {
    std::function<void(bool habilitada)> HabilitaJanela;
    // The conclude button's steps before storing.
    std::function<void()> ColetaValoresIndices;
    // ValidateFields with the window's confirmation boxes; an absent check passes.
    std::function<bool()> ValidaCampos;
    std::function<void()> AjustaLarguraPaineis;
    // The free-disk check of the station's folder; an absent check passes.
    std::function<bool()> VerificaEspacoDisco;
    // Empties the page and photo viewers, the attached-files list and the page menu items.
    std::function<void()> LimpaVisualizacao;
    std::function<void()> LimpaCamposIndices;
    // Keeps the sticky values of the stored process.
    std::function<void()> GuardaSticks;
    // [Geral] LimparSources 1: the panel around the class combo box is disabled, both combo boxes lose their
    // selection and the source-name label is emptied.
    std::function<void()> LimpaSelecao;
    // [Geral] LimparSources 0: AbreProcesso for the selected class, the next process of the same class.
    std::function<void()> AbreProcesso;
    std::function<void()> LimpaNumeroPagina;
    // The start parameter Encerra is "AoConcluir": the program closes after a conclusion.
    std::function<void()> Fecha;
};

// The stored process this program opened for editing (set by the saved-process edit), 0 when none. Storing
// replaces the rows and package of this number only; any other stored number is never overwritten.
extern int CaptureProcIdEmEdicao;

// The conclude button: a class must be open; ColetaValoresIndices, ValidaCampos, VerificaCapturaObrigatoria,
// AjustaLarguraPaineis and the free-disk check, stopping at the first refusal; then ConcluiProcesso and, when
// it succeeded and the start parameter Encerra is "AoConcluir", Fecha. The window is disabled meanwhile.
bool BotaoConcluir(const rJanelaConclusao& janela, bool UnirPDF);

// The class's capture requirements: the photo when RequireFoto is 1, a document when Digitaliza is 1 (messages
// "Foto requerida", "Digitalização de Documentos Obrigatória!?!"). A class without capture sets
// ImagensDigitalizadas so that its package holds the index text alone.
bool VerificaCapturaObrigatoria();

// Stores ProcessoAtual (see above), confirms the capture with the customer's service when [Farovia] Executar
// is 1, and starts the next process of the same class or clears the selection ([Geral] LimparSources). A value
// that VerificaTextoPacote refuses stops it before anything is written, with the reason shown.
bool ConcluiProcesso(const rJanelaConclusao& janela, bool UnirPDF);

// The rows of ProcessoAtual in one transaction, CaptureProcs with Status 1 and OnSave 1, replacing earlier rows
// of the number only for the process opened for editing, and only while that process is still stored and
// awaiting transmission (the export run may have sent it, or the status window deleted it, meanwhile). A failure is
// traced, the operator told, nothing changed, and the result false.
bool GravaProcesso();
// The three row writers, run inside GravaProcesso's transaction; they throw on failure. GravaIndicesProcesso
// first normalises the values (NormalizaIndices) and writes them back into ProcessoAtual.Indices.
void GravaIndicesProcesso();
void GravaChecksProcesso();
void GravaImagensProcesso();
// OnSave 0 for ProcessoAtual. A failure is traced; the row keeps OnSave 1 until the next start recovers it.
bool EncerraProcesso();

// True while a program of the station is concluding a process (it holds the conclusion lock).
bool ConclusaoEmAndamento();

// Dates ("DT") from dd/mm/yyyy or ddmmyyyy to "YYYY-MM-DD" (a stored form stays as it is); numbers ("NU")
// with "," turned into "." when separadorDecimal is ",". Throws std::runtime_error for a date that is no date.
void NormalizaIndices(aIndices& Indices, char separadorDecimal);
// The workstation's decimal separator (system locale).
char SeparadorDecimalEstacao();

// At the start of a capture program, once its working folders and database are set up: a process left with OnSave 1 by
// a conclusion that stopped midway gets OnSave 0 when its package is complete (putting a finished temporary package in
// place first); one without a complete package is traced and left to the status window's edit or delete. Temporary
// packages of conclusions that never stored their rows are removed, and so are the page files of processes never
// concluded (RemovePaginasOrfas). Skipped (traced) while another program is concluding. False when the recovery
// could not run.
bool RecuperaProcessosInterrompidos();

// Confirms a stored process with the customer's service; true when confirmed.
using ConfirmacaoCliente = std::function<bool(const rProcesso& processo, const std::string& url)>;
// The confirmation service plugs itself in here; without it the step is traced and skipped.
void DefineConfirmacaoCliente(ConfirmacaoCliente confirmacao);

// Called with the name of each step a conclusion has just finished: "PacoteCriado", "RegistrosInseridos"
// (inside the open transaction), "RegistrosGravados", "PacoteInstalado", "ArquivosDescartados",
// "ProcessoEncerrado". For tests that stop a conclusion midway.
void DefineGanchoConclusao(std::function<void(const std::string& passo)> gancho);
