#pragma once
#include <string>
#include <vector>

#include "capture/UClasses.h"
#include "capture/UServicosDocumento.h"

struct TEstacao;

// The receipts of the status window: which are listed, where their files are, and opening one.

// One issued receipt as listed: its number in 7 digits (longer numbers whole) and its date of issue dd/MM/yyyy.
struct rProtocoloListado {
    std::string Numero;
    std::string Data;
};

// The receipts of the station, newest first. A failure carries the database's words as its message; the rows
// read before it stay in protocolos.
rResultado CarregaProtocolos(Database& db, std::vector<rProtocoloListado>& protocolos);

// The receipt section is shown when receipts are enabled for the window and some listed class issues them.
bool ProtocoloVisivel(const std::vector<rClasse>& classes, bool ProtocoloHabilitado);

// DirRelatorios + "Protocolo" + the number in 7 digits + ".pdf".
std::string ArquivoProtocolo(const TEstacao& estacao, int numero);
// The file of a listed number; "" when the text is empty or is not a number.
std::string ArquivoProtocoloListado(const TEstacao& estacao, const std::string& numero);

// Opens the receipt file with the desktop's handler. A missing file is traced and fails with "Arquivo de
// Protocolo não encontrado"; a file the handler refused fails without a message.
rResultado AbreProtocolo(const std::string& arquivo, ServicosDocumento& documentos);
