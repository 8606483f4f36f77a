#pragma once
#include "foundation/UResultado.h"

#include <string>

struct TEstacao;

// Stores the package on the FTP server of [FTP] (active mode, binary, into [FTP] DIR with one directory change)
// as lote + ".zip": 1000 ms for the TCP connection, [WebService] TimeOut for the greeting and login. A failure
// is traced as an FTP failure and ends this package only (it says nothing of the capture server): Ftp, or
// Arquivo when the package cannot be read, with the lower layer's words (the FTP reply code among them) in
// Detalhe. Never throws.
rResultado EnviaArquivoFTP(const TEstacao& estacao, const std::string& arquivo, const std::string& lote);
