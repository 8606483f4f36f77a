#pragma once
// How a synchronisation writes what the server sends: the details of one class, a definition the station refuses,
// and the room a new active set needs.
#include "foundation/UDbEngine.h"
#include "foundation/UResultado.h"
#include "serverlink/zrwscapture.h"

#include <cstdint>
#include <exception>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// 1 for true, 0 for false: the flags of the definition tables.
int FlagDefinicao(bool value);

// A code or name holding "|" or a line break would break the index text of every process that uses it, and the
// station refuses such index texts: the row is left out, so that one bad definition does not block the rest, and
// the trace names it (its line breaks written visibly). True when the row is left out.
bool DefinicaoRecusada(const char* definicao, std::int64_t id, std::initializer_list<std::string_view> textos);

// The SOAP layer could not read the server's reply.
bool FalhaDeXml(const std::exception& e);
// The message of a definition that could not be received or written: the reply's failure says the service
// answered with an error.
std::string TextoFalhaDefinicao(const std::exception& e);

// The details of one class, written active in the caller's transaction, which rolls back what a failure left
// half written. Never throw.
rResultado InsereDocumentosProcesso(Database& db, int classId, const std::vector<ZRWSDocType>& items);
rResultado InsereIndicesProcesso(Database& db, int classId, const std::vector<ZRWSIndex26>& items);
rResultado InsereCheckItensProcesso(Database& db, int classId, const std::vector<ZRWSCheckItem>& items);

// Makes room for a new active set: empties the definition tables, the active rows and whatever a crashed run of
// an older version left staged. Inside a run's transaction, so that other programs see the old set or the new
// one, never a mix. Throws DbError; the caller's rollback undoes the tables already emptied.
void AtivaDefinicoes(Database& db);
