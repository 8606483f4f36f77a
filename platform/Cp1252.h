#pragma once
#include <string>

// Windows-1252 is the code page of every text file the stations and the server exchange.
// The core holds UTF-8; these convert at the file edge.

// Characters that Windows-1252 cannot hold become '?'; *complete is false then.
std::string Utf8ToCp1252(const std::string& utf8, bool* complete = nullptr);
std::string Cp1252ToUtf8(const std::string& bytes);
bool IsValidUtf8(const std::string& bytes);
// True when every character of the UTF-8 text has a Windows-1252 byte.
bool FitsCp1252(const std::string& utf8);
// A text file's bytes as UTF-8, a byte-order mark dropped: valid UTF-8 is taken as it is, anything else as
// Windows-1252.
std::string DecodeTextBytes(const std::string& bytes);
// Number of characters (code points) of a UTF-8 text.
size_t Utf8Length(const std::string& utf8);
