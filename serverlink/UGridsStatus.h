#pragma once
#include <string>
#include <vector>

#include "foundation/UDbEngine.h"
#include "foundation/UResultado.h"

// The two process lists of the status window, as texts: the processes of a class awaiting transmission and those
// the server already has, each with its batch, status text, receipt, dates, attempts and index values; whether a
// process may be granted one more sending attempt; the CSV file of both lists. Window-free: the window only shows what
// these return.

// One process row: CaptureProcId and ErrorCount as loaded (ErrorCount 0 when null), and the texts of the
// columns from "Processo" on (the seven process columns, the index values, the untitled last column).
struct rLinhaStatus {
    int CaptureProcId = 0;
    int ErrorCount = 0;
    std::vector<std::string> Celulas;
};

// Titulos: the seven process titles and the class's index names; every row has one cell more (the last,
// untitled column).
struct rGridStatus {
    std::vector<std::string> Titulos;
    std::vector<rLinhaStatus> Linhas;
};

// One row of the awaiting list as its selection reads it: the process, its row from 1 and its ErrorCount at load
// time (0 when null).
struct rLinhaAguardando {
    int CaptureProcId = 0;
    int Linha = 0;
    int ErrorCount = 0;
};

// The class's processes still awaiting transmission, by CaptureProcId; a process being stored shows without
// its index values. A database failure (BancoDeDados) leaves grid as it was.
rResultado CarregaGridAguardando(Database& db, int ProcId, rGridStatus& grid);
// The class's processes the server has, newest first; processes being stored are left out. A database failure
// leaves grid as it was.
rResultado CarregaGridEnviados(Database& db, int ProcId, rGridStatus& grid);

// "Nenhuma", "n + 1 de 269", or from the limit on "Excedidas as 269 tentativas de Envio".
std::string TextoTentativas(int ErrorCount);
// A process that used up its attempts may be granted one more.
bool OfereceReenvio(int ErrorCount);
// The text an index value shows: a date day/month/year, a document or source code by its name, a CPF or CNPJ
// masked, the class's type field (campoTipo) by the type's name.
std::string TextoValorIndice(Database& db, const std::string& valor, const std::string& Type,
                             const std::string& FormatType, bool campoTipo);

// The name of the source or type definition with that code, as PegaNomePorCodigo finds it.
std::string PegaNomeSource(Database& db, const std::string& codigo);
std::string PegaNomeTipo(Database& db, const std::string& codigo);

// pastaRelatorios + the class name (kept inside that folder) + " " + "yyyy-mm-dd hh-nn-ss" + ".csv".
std::string NomeArquivoCSV(const std::string& pastaRelatorios, const std::string& ProcName, DbDateTime momento);
// Appends the rows of the grid to the file (a new file begins with the trace header lines), the titles first
// when comTitulos; an empty grid writes one empty row, as the window shows it. Every field in double quotes
// with its quotes doubled and followed by a comma. A failure (Arquivo) when a line was not written.
rResultado GravaGridsCSV(const std::string& arquivo, const rGridStatus& grid, bool comTitulos);
