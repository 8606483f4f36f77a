#pragma once
#include <cstddef>
#include <string>

#include "foundation/UResultado.h"

// The largest text the station takes from outside in one piece: a server's reply, a package's index text, the
// welcome page. Anything larger is refused, not read.
inline constexpr size_t MaiorTextoRecebido = 8u * 1024 * 1024;

// "yyyy-mm-dd[...]" -> "dd/mm/yyyy"; missing pieces stay empty, the two "/" are always there; "" -> "".
std::string IsoDateToBr(const std::string& text);
// "ddmmyyyy" -> "dd/mm/yyyy"; "" and texts holding "/" come back unchanged.
std::string CompactDateToBr(const std::string& text);
// The number in decimal, "0"-filled on the left up to width; never shortened.
std::string ZeroPad(int number, int width);
// Keeps the routine's historic name: the path separator here is "/", appended unless already last; "" stays "".
std::string AddTrailingBackslash(const std::string& text);
// Removes the blanks and the control characters (every code up to 32) from both ends.
std::string Trim(const std::string& text);
// The number of characters (not bytes) of a UTF-8 text.
size_t CharCount(const std::string& text);
// $SYSTEMROOT, or "" when unset.
std::string GetSystemRoot();
// The first n characters (not bytes) of a UTF-8 text.
std::string PrimeirosCaracteres(const std::string& texto, size_t n);
// The text on one line: every line break (CR LF, a lone CR, a lone LF) becomes " | ".
std::string EmUmaLinha(const std::string& texto);
// "a.b.c.d" into its four numbers (empty pieces count 0); a text without "." changes nothing.
// A failure when a piece is not a number; the four values are then left alone.
rResultado ParseVersion(const std::string& version, int& major, int& minor, int& release, int& build);
