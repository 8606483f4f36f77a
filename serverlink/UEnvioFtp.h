#pragma once
#include <string>

// Stores the package on the FTP server of [FTP] (active mode, binary, into [FTP] DIR with one directory change)
// as lote + ".zip": 1000 ms for the TCP connection, [WebService] TimeOut for the greeting and login. A failure
// is traced as an FTP failure and ends this package only (it says nothing of the capture server). Never throws.
bool EnviaArquivoFTP(const std::string& arquivo, const std::string& lote);
