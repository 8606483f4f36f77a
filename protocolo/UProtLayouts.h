#pragma once
// The ten receipt layouts by number (6 is UProtOrdalis) and the builders of the other nine.
#include "protocolo/UProtocoloPdf.h"

// The layout of that number; nullptr outside 0 to 9.
const rLayoutProtocolo* LayoutProtocolo(int tipo);

bool CriaPdfProtocoloPradella(const rFonteCaptura& config, int numero, const AProcessosProtocolo& processos,
                              const std::tm& emissao, const std::string& arquivo);
bool CriaPdfProtocoloOndri(const rFonteCaptura& config, int numero, const AProcessosProtocolo& processos,
                           const std::tm& emissao, const std::string& arquivo);
// A blank manual receipt: one page of 35 numbered empty rows whatever the processes; only the file name carries
// the number.
bool CriaPdfProtocoloContingencia(const rFonteCaptura& config, int numero, const AProcessosProtocolo& processos,
                                  const std::tm& emissao, const std::string& arquivo);
bool CriaPdfProtocoloKRT(const rFonteCaptura& config, int numero, const AProcessosProtocolo& processos,
                         const std::tm& emissao, const std::string& arquivo);
bool CriaPdfProtocoloDealer(const rFonteCaptura& config, int numero, const AProcessosProtocolo& processos,
                            const std::tm& emissao, const std::string& arquivo);
bool CriaPdfProtocoloCabrix(const rFonteCaptura& config, int numero, const AProcessosProtocolo& processos,
                            const std::tm& emissao, const std::string& arquivo);
bool CriaPdfProtocoloBrasco(const rFonteCaptura& config, int numero, const AProcessosProtocolo& processos,
                            const std::tm& emissao, const std::string& arquivo);
bool CriaPdfProtocoloRavo(const rFonteCaptura& config, int numero, const AProcessosProtocolo& processos,
                          const std::tm& emissao, const std::string& arquivo);
bool CriaPdfProtocoloZunder(const rFonteCaptura& config, int numero, const AProcessosProtocolo& processos,
                            const std::tm& emissao, const std::string& arquivo);
