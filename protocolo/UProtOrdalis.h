#pragma once
// Layout 6, the receipt that the station issues.
#include "protocolo/UProtocoloPdf.h"

const rLayoutProtocolo& LayoutOrdalis();

// Draws the receipt numero for the processes and writes it to arquivo; false when it could not be written.
bool CriaPdfProtocoloOrdalis(const rFonteCaptura& config, int numero, const AProcessosProtocolo& processos,
                             const std::tm& emissao, const std::string& arquivo);
