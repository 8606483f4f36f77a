#pragma once
// The window-free rules of the station registration: how the registration answer becomes the station's
// settings, the instance addresses and list, and the checks of what the operator types on the wizard's pages.
#include "foundation/UConfig.h"
#include "foundation/UResultado.h"
#include "serverlink/zrwscapture.h"

#include <string>
#include <vector>

// Steps 3 to 5 of the registration: Ok when the answer registers the station (its settings then go into
// config: capture type by ScannerIP, NomeJob, Id, LocationName, LocationCode); a failure with the server's or the
// refusal's text, config untouched. An id the station cannot keep (0 or below, or above the
// largest INI integer) is a refusal whatever the answer's ErrorMessage says.
rResultado AplicaRegistroEstacao(const ZRWSCaptureStationRegister& resposta, const std::string& nomeEstacao,
                                 rFonteCaptura& config);

// The address with its instance segment (the one before "/WS") replaced by instancia. Running it again with the
// same name gives the same address; an address without "/WS" after its host comes back unchanged.
std::string BuildInstanceUrl(const std::string& instancia, const std::string& endereco);

// One server instance of the instance list.
struct TInstance {
    std::string name;
    std::string URLWS;
    std::string URLWSUPLOAD;
};
// The children of the list's root element in order; a failure with the reader's message when the text is no XML.
rResultado LeListaInstancias(const std::string& xml, std::vector<TInstance>& instancias);

// False only for a dotted address whose four numbers are 0 to 254, the first without a leading zero and the
// others with one only when they are 0.
bool IsInvalidIPv4(const std::string& texto);
// A failure of Subcodigo 2 with "Ip da Multifuncional inválido" or 3 with "Identificador da Estação inválido"; Ok
// when both are good.
rResultado ValidateLexmarkSettings(const std::string& ip, const std::string& nomeEstacao);

// The station page's check of the typed identification: "" when it is accepted, otherwise the message.
std::string ValidaIdentificacaoEstacao(const std::string& texto);
