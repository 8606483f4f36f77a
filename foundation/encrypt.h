#pragma once
#include <string>

// Reversible encryption of the stored credentials ([WebService] Sec1 and Sec2). The format binds: values
// stored at the stations must keep decrypting. Two-key Triple DES, ECB, keyed by the first 16 Windows-1252
// bytes of the PassPhrase of the station INI iniFileName; the text's Windows-1252 bytes in 8-byte blocks and always a
// last block holding the remaining 0 to 7 bytes, zeros, and their count in its eighth byte; Base64 on one line.

std::string EncryptText(const std::string& plain, const std::string& iniFileName);
// "" when the value cannot be decrypted (empty, not Base64, not whole blocks, a count above 7).
std::string DecryptText(const std::string& stored, const std::string& iniFileName);
