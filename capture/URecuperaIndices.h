#pragma once
#include <string>
#include <vector>

#include "capture/UClasses.h"

struct TEstacao;

// Saved index values of a stored process, read back from CaptureProcsIndexValues; a process without any row
// there gets them back from the header line of its package. Both loaders fill only IndexValue, IndexCode and
// (CarregaIndicesFormatados) FormatType.

// The values whose index definition is active in the class, with their FormatType. A null IndexCode is read
// as "SemIndexCode_" + the row's position. Up to three restorations are tried; none found is traced and gives
// an empty array. A failure carries the database's words as its message; Indices is then untouched.
rResultado CarregaIndicesFormatados(const TEstacao& estacao, Database& db, int ClassId, int CaptureProcId,
                                    aIndices& Indices);
// Every stored value of the process, with the same restorations and without the trace.
void CarregaIndicesGravados(const TEstacao& estacao, Database& db, int ClassId, int CaptureProcId, aIndices& Indices);

// Rewrites the rows from the package's index text when the process has none at all and the header names this
// process. Every failure is a forced trace line and false.
bool RecuperaIndices(const TEstacao& estacao, Database& db, int ClassId, int CaptureProcId);
// The member NomeTexto (the class's ProcId + ".txt") of the package, read in memory with the package password
// senhaPacote, up to MaiorTextoRecebido bytes. False (traced when the package is missing or the text too large) without
// it.
bool CarregaTextoPacote(const std::string& senhaPacote, const std::string& ArquivoZip, const std::string& NomeTexto,
                        std::string& Texto);
// Writes the fields of a split header line (from position 6, code=value, pieces without a name joined back to
// the field before them) as the process's rows, in one transaction, when the process has no row yet. False when
// it already has rows. Throws std::runtime_error for a header that holds no value or cannot be rejoined, or a
// code or value that ValorForaDoTexto refuses (nothing is written then).
bool ReescreveIndices(Database& db, int ClassId, int CaptureProcId, std::vector<std::string> Campos);
// The header line split at "|", where a blank or control character outside double quotes also ends a field,
// blanks between fields are skipped and a field in double quotes runs to its closing quote. A NUL ends the line.
std::vector<std::string> SeparaCamposCabecalho(const std::string& Linha);

// The text before the first "=" ("" without one).
std::string NomeCampo(const std::string& Campo);
// The field with every occurrence of its name followed by "=" removed.
std::string ValorCampo(const std::string& Campo);
// IndexId of the index definition with that code, its active row before others; 0 when there is none.
int PegaIndexIdPorCodigo(Database& db, const std::string& Codigo);
