#pragma once
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/UDbEngine.h"
#include "foundation/UResultado.h"

// The two process lists of the status window, as texts: the processes of a class awaiting transmission and those
// the server already has, each with its batch, status text, receipt, dates, attempts and index values; whether a
// process may be granted one more sending attempt; the CSV file of both lists. Window-free: the window only shows what
// these return.

// One row of the awaiting list as its selection reads it: the process, its row from 1 and its ErrorCount at load
// time (0 when null).
struct rLinhaAguardando {
    int CaptureProcId = 0;
    int Linha = 0;
    int ErrorCount = 0;
};

// The names that codes of the index values stand for (sources, types, documents), read once: a definition the server
// no longer sends still names the values stored under it, and where a code has an active and a deactivated row, the
// active one names it.
struct rNomesCodigos {
    std::map<std::string, std::string> Sources;
    std::map<std::string, std::string> Tipos;
    std::map<std::string, std::string> Documentos;
};
// Throws DbError.
rNomesCodigos CarregaNomesCodigos(Database& db);

enum class EListaStatus { Aguardando, Enviados };

// One process list of the status window as it is read. The load reads the titles and the processes in the list's
// order (the awaiting ones by CaptureProcId, the sent ones newest first) with their attempts; the texts of a row are
// read when the row is asked for, with the rows around it, and kept for the rows read last. A row shows the
// process as it is when its texts are read; a process gone since the load shows its number alone.
class TListaStatus {
  public:
    // Rows whose texts are read together.
    static constexpr int LinhasPorBloco = 64;

    // Reads the titles and the processes of the class; on a failure (BancoDeDados) the list is left as it was.
    rResultado Carrega(Database& db, int ProcId, EListaStatus lista);
    // The same list, its texts read through another connection of the same database (one per thread).
    TListaStatus NoBanco(Database& db) const;

    // The seven process titles and the class's index names; every row has one cell more (the last, untitled column).
    const std::vector<std::string>& Titulos() const { return titulos_; }
    int Linhas() const { return static_cast<int>(processos_.size()); }
    int Colunas() const { return static_cast<int>(titulos_.size()) + 1; }
    int CaptureProcId(int linha) const { return processos_.at(static_cast<size_t>(linha)).CaptureProcId; }
    int ErrorCount(int linha) const { return processos_.at(static_cast<size_t>(linha)).ErrorCount; }
    // The texts of the row (from 0): "Processo" to "Tentativas de Envio", the index values in IndexOrder, the last
    // column. Throws DbError.
    const std::vector<std::string>& Celulas(int linha);

  private:
    struct rProcessoLista {
        int CaptureProcId;
        int ErrorCount;
    };
    void LeBloco(int bloco);

    Database* db_ = nullptr;
    int ProcId_ = 0;
    std::vector<std::string> titulos_;
    std::vector<rProcessoLista> processos_;
    std::shared_ptr<const rNomesCodigos> nomes_;
    // The rows read last, by block, the most recent first.
    std::list<std::pair<int, std::vector<std::vector<std::string>>>> blocos_;
};

// The processes of the class still awaiting transmission; a process being stored shows without its index values.
rResultado CarregaGridAguardando(Database& db, int ProcId, TListaStatus& lista);
// The processes of the class the server has, newest first; processes being stored are left out.
rResultado CarregaGridEnviados(Database& db, int ProcId, TListaStatus& lista);

// "Nenhuma", "n + 1 de 269", or from the limit on "Excedidas as 269 tentativas de Envio".
std::string TextoTentativas(int ErrorCount);
// A process that used up its attempts may be granted one more.
bool OfereceReenvio(int ErrorCount);
// The text an index value shows: a date day/month/year, a document or source code by its name, a CPF or CNPJ
// masked, the class's type field (campoTipo) by the type's name; a code without a name shows as nothing.
std::string TextoValorIndice(const std::string& valor, const std::string& Type, const std::string& FormatType,
                             bool campoTipo, const rNomesCodigos& nomes);

// DirRelatorios + the class name (kept inside that folder) + " " + "yyyy-mm-dd hh-nn-ss" + ".csv".
std::string NomeArquivoCSV(const std::string& ProcName, DbDateTime momento);
// Appends the rows of the list to the file (a new file begins with the trace header lines), the titles first
// when comTitulos; an empty list writes one empty row, as the window shows it. Every field in double quotes
// with its quotes doubled and followed by a comma. A failure (Arquivo) when a line was not written, BancoDeDados
// when rows could not be read.
rResultado GravaGridsCSV(const std::string& arquivo, TListaStatus& lista, bool comTitulos);
