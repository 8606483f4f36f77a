#pragma once
// Records of the receipt issue: what the driver gathers for each process and hands to a layout.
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
