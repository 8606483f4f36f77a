#pragma once
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "foundation/UResultado.h"

class Database;
struct TEstacao;
struct TDefinicoesCaptura;
struct TProcessoCaptura;

// Capture definitions read from the local definition tables: classes, sources, types, documents and the
// index fields of the open process. No widget is referenced here.

// One process class (a ProcDef row).
struct rClasse {
    int ProcId = 0;
    std::string ProcName;
    std::string ProcType;
    std::string Code;
    int Digitaliza = 0;
    int RequireFoto = 0;
    int Protocolo = 0;
    // IndexCode of the field that carries the type; empty when none.
    std::string TypeIndexCode;
};

struct rSources {
    int SourceId = 0;
    std::string SourceName;
    std::string SourceCode;
};
using aSources = std::vector<rSources>;

struct rType {
    int TypeId = 0;
    std::string TypeName;
    std::string TypeCode;
};
using ATypes = std::vector<rType>;

struct rDocTypes {
    std::string DocName;
    std::string code;
};
using aDocTypes = std::vector<rDocTypes>;

// One index field with its value.
struct rIndice {
    std::string IndexName;
    int IndexId = 0;
    // "NU" number, "DT" date, anything else text.
    std::string Type;
    int IndexSize = 0;
    int IsRequire = 0;
    // UTF-8, as typed on the panel until the conclusion stores it.
    std::string IndexValue;
    int IsSticky = 0;
    std::string IndexCode;
    // Rule words, several separated by "|".
    std::string FormatType;
    bool IsDocType = false;
    int ListBoxId = 0;
    // The field has a control on the panel.
    bool Ativo = false;
    // Position of the field's control and label on the window's index panel.
    int NumControle = 0;
    bool IsTypeIndex = false;
};
using aIndices = std::vector<rIndice>;

struct rDocs;

// Every reader selects the rows whose Ativo is 1: rows the synchronisation is still loading are never read.

// Every active class of the source (ListaClasses), in ProcName order. A station whose SourcesProcsTypes holds exactly
// one row with SourceId 0 and ProcId 0 lists its active 'FD' and 'DC' classes whatever the source; so does SourceId -1
// or below. A failure carries the database's words as its message; ListaClasses then keeps what it held.
rResultado CarregaClasses(TDefinicoesCaptura& definicoes, Database& db, int SourceId);
// Every active class of kind 'FD' or 'DC', in ProcName order, as a list of its own. A failure carries the
// database's words as its message.
rResultado ClassesAtivas(Database& db, std::vector<rClasse>& classes);
// Every active source, in SourceName order (ListaSources). A failure carries the database's words as its message.
rResultado CarregaSources(TDefinicoesCaptura& definicoes, Database& db);
// True when the station has at least one active user; false also when the query fails.
bool HasUsers(Database& db);
// The types of the class for the source (ListaTypes) and their names in the same order. A database error
// is traced and ends the reading: the lists keep what was read.
std::vector<std::string> CarregaTypes(TDefinicoesCaptura& definicoes, Database& db, int SourceId, int ProcId);
// The active document definitions of the class (ListaDocTypes) and their names, in DocOrder.
// Errors reach the caller.
std::vector<std::string> CarregaDocTypes(TDefinicoesCaptura& definicoes, Database& db, int ProcId);

// The document of the class of ProcessoAtual: its first document definition, or "Documento" ("DOC",
// DocType 1) when it has none. DocId is 1 and Paginas empty. Errors reach the caller.
void PegaDocumentoClasse(const TProcessoCaptura& processo, Database& db, rDocs& Documento);

// Reserves a new process number for this program: above every number stored in CaptureProcs, carried by a
// page file of DirImages or a package of DirZip, and reserved by a running program of the station. The number
// stays reserved until LiberaCaptureProcId or the end of this program. Several programs of the station may ask
// at once: the reservation runs under an exclusive lock on [Geral] Diretorio + "captureprocid.lock" and is
// recorded in [Geral] Diretorio + "captureprocid.res". Throws std::runtime_error (or DbError) when the number
// cannot be reserved, also when the numbers in use reached 2147483647 (the text tells the operator why).
int NovoCaptureProcId(const TEstacao& estacao, Database& db);
// Reserves for this program the number of a stored process it opens for editing; reservado false when another
// running program holds it. Arquivo with the reason when the reservations cannot be read or written.
rResultado ReservaCaptureProcIdGravado(const TEstacao& estacao, int CaptureProcId, bool& reservado);
// Runs acao under the numbers lock when no other running program holds the number (so none takes it meanwhile);
// false, without running it, otherwise. Errors of the lock and of acao reach the caller.
bool ComNumeroLivre(const TEstacao& estacao, int CaptureProcId, const std::function<void()>& acao);
// Gives back a number this program reserved (its process was stored, or dropped with its files). A number not
// reserved by this program is left alone. Never throws.
void LiberaCaptureProcId(const TEstacao& estacao, int CaptureProcId);

// Starts ProcessoAtual for the class at Posicao of ListaClasses: class, source, a newly reserved number (the
// number the process held before is given back), kept values cleared when [Geral] LimpaDadosSticky is 1 and
// the class changed; pages dropped unless UsaDiretorioCaptura. LabelClasse, when given, receives ProcName.
// A failure (a bad Posicao, or no number could be reserved: the text tells the operator why) leaves the process
// without a number.
rResultado IniciaProcesso(const TEstacao& estacao, TDefinicoesCaptura& definicoes, TProcessoCaptura& processo,
                          Database& db, int Posicao, const std::function<void(const std::string&)>& LabelClasse = {});

// The digits a file name starts with, up to its first other character.
std::string DigitosIniciais(const std::string& nome);
// Runs escolhe under the numbers lock with the numbers in use: those of CaptureProcs and CaptureProcsImages and those
// another running program holds (this program's own are leftovers at its start). The number escolhe returns (above
// 0) is reserved for this program and returned. Errors reach the caller.
int ReservaEntreNumerosEmUso(const TEstacao& estacao, Database& db,
                             const std::function<int(const std::set<int>& emUso)>& escolhe);
