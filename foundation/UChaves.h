#pragma once
#include <string>

// The installation's secrets live in "ordalis.key" beside the station INI iniFileName (section [Chaves]), readable by
// the station user only. A missing file or key gives the value the stations and the server already use; so does a file
// that is not the station user's alone (another owner, or any rights for group or others), which is refused with a
// forced trace line naming it.

// Why a key file that exists may not be used ("" when it is missing or the station user's alone). A start
// refuses such a file: the default keys in its place would write packages the server cannot open.
std::string RecusaArquivoChaves(const std::string& iniFileName);
// Full path of the key file.
std::string KeyFilePath(const std::string& iniFileName);
// Pass phrase of the stored-credential cipher ([Chaves] PassPhrase).
std::string PassPhrase(const std::string& iniFileName);
// Password of the process packages ([Chaves] SenhaPacote).
std::string SenhaPacote(const std::string& iniFileName);
