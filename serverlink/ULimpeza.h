#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/UDbEngine.h"

struct TEstacao;
struct rFonteCaptura;

// Clean-ups of the export run: old receipts no process names, imported processes with and without receipts,
// cancelled processes. Of each process the package and the queue mark are deleted first, then it is written to
// a CSV report in the reports folder ("L" imported, "C" cancelled + "yyyy-mm-dd hh-nn-nn" + ".csv", begun with the
// trace file's header lines), then its rows go; a process whose package or queue mark resists, or whose report
// line could not be written, keeps its rows for a later run.
// Query failures throw (DbError); the export run catches each clean-up on its own.

// agora + (1 - dias) days; agora itself when [Geral] DiasLimpeza is 0, whatever dias is.
DbDateTime DataLimite(const rFonteCaptura& config, int dias, DbDateTime agora);

// Each clean-up measures ages from agora and names its report after it.
void LimpaProtocolosAntigos(const TEstacao& estacao, Database& db, DbDateTime agora);
// At most 100 processes a run.
void LimpaProcessosComProtocolo(const TEstacao& estacao, Database& db, DbDateTime agora);
// At most 101 processes a run.
void LimpaProcessosSemProtocolo(const TEstacao& estacao, Database& db, DbDateTime agora);
// At most 101 processes a run.
void LimpaProcessosCancelados(const TEstacao& estacao, Database& db, DbDateTime agora);

// The class name line and the header line ("Lote" and the class's index names); false when not written.
bool AdicionaLoteRelatorio(Database& db, int ProcId, const std::string& relatorio);
// The process line: LoteId and its index values in the class's index order; false when not written.
bool AdicionaIndicesRelatorio(Database& db, std::int64_t LoteId, int CaptureProcId, const std::string& relatorio);
// ProcName of the active class; "" when none.
std::string PegaNomeClasseAtiva(Database& db, int ProcId);
// IndexName of the class's active index fields, by IndexOrder.
std::vector<std::string> PegaNomesIndices(Database& db, int ProcId);
// Deletes the Lotes row; a failure is traced (forced), never shown.
void ApagaLote(Database& db, std::int64_t LoteId);
// Deletes the receipt unless a process still names it; a failure is traced (forced).
void ApagaProtocolo(Database& db, std::int64_t ProtocoloId);

// Fields joined by ","; a field holding a blank, a control character, a comma or a double quote is enclosed in
// double quotes with its quotes doubled.
std::string LinhaCsv(const std::vector<std::string>& campos);
// The reports folder + prefixo + agora as "yyyy-mm-dd hh-nn-nn" + ".csv".
std::string NomeRelatorio(const TEstacao& estacao, const std::string& prefixo, DbDateTime agora);
// Appends the line (a new file begins with the trace header lines); true only when the whole line is there.
bool AdicionaLinhaRelatorio(const std::string& relatorio, const std::string& linha);
