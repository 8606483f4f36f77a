#pragma once
// The receipt issue: the records the driver gathers for each process and hands to a layout, and the driver's
// routines, from the selection of the processes to the recorded receipt.
#include "capture/UClasses.h"

#include <cstdint>
#include <string>
#include <vector>

// One index code that a layout prints, with its definition.
struct rIndices {
    std::string Code;
    // IndexDef.IndexName of the code; "" when IndexDef has no row for it. No layout prints it.
    std::string IndexName;
    // IndexDef.Type of the code; "DT" marks a date.
    std::string Type;
};
// The layout's codes in column order.
using AProtIndices = std::vector<rIndices>;

// One process of the receipt: one printed row.
struct rDadoProtocolo {
    // ProcName of the process's class.
    std::string NomeClasse;
    // The layout's codes; every row carries the same list.
    AProtIndices Indices;
    // One printable value per entry of Indices, same order.
    std::vector<std::string> Valores;
    // The batch id on the server, kept whole.
    int64_t LoteId = 0;
    int ProcId = 0;
    int CaptureProcId = 0;
    // CaptureProcs.DataHora as "dd/mm/yyyy"; "" when null.
    std::string DataCaptura;
};
// In the order of the selection.
using AProcessosProtocolo = std::vector<rDadoProtocolo>;

class Database;
struct Notificador;
struct SessaoProtocolo;

// The whole issue with layout tipo (0 to 9) over the station configuration file arquivo. caixas shows the
// operator's messages; without it they go to the trace. The receipt's number; 0 when the server answered 0 (no
// receipt); -1 when no receipt was issued. Every failure has been shown or traced.
int32_t GeraProtocoloTipo(int tipo, const std::string& arquivo, Notificador* caixas);

// The processes to receipt and their number from the server. False when there is none, or the server gave no
// usable number: numero is then 0 when the server answered 0, otherwise -1.
bool PegaProtocolo(SessaoProtocolo& sessao, int32_t& numero, AProcessosProtocolo& processos);
// Processes of receipt-issuing active classes without a receipt whose batch the server has (or, by the class's
// ConfirmaProtocolo or [Geral] ProtocoloNaImportacao, has imported), by class name and process number: at
// most LotesPorProtocolo + 1 of them. lotes: their batch ids separated by ",". False when there is none;
// database failures reach the caller.
bool PegaProcessosProtocolo(SessaoProtocolo& sessao, AProcessosProtocolo& processos, std::string& lotes);
// NewDeliveryProtocol for the batches; false (shown) when the call failed.
bool PegaIdProtocolo(const SessaoProtocolo& sessao, const std::string& lotes, int64_t& numero);

// The code's IndexName and Type from IndexDef, an active row before others; both "" when no row has the code or
// the lookup fails.
void PegaDadosIndiceDef(Database& db, const std::string& codigo, rIndices& indice);
void PegaDadosIndices(Database& db, AProtIndices& codigos);

// Class name and printable values of every row; false (traced) when a row's values cannot be gathered.
bool PopulaDadosProcessosProtocolo(SessaoProtocolo& sessao, AProcessosProtocolo& processos,
                                   const AProtIndices& codigos);
// ProcName of the session's class ProcId; "" when the list has none.
bool PegaNomeClasse(const SessaoProtocolo& sessao, int ProcId, std::string& nome);
// The row's Valores, one per entry of its Indices, from the process's saved index values (restored from its
// package when it has none).
bool PegaIndicesProcesso(SessaoProtocolo& sessao, int ProcId, rDadoProtocolo& processo);
// The printable value of the first saved value with that code: a document code as its document's name, a date
// as day/month/year, a CPF or CNPJ with its mask; valor is left alone when the process has no value of that code.
bool PegaValorIndice(Database& db, const aIndices& valores, const std::string& codigo, std::string& valor,
                     const std::string& tipo);
