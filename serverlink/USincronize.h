#pragma once
// Definition synchronisation: the server's classes, fields, documents, lists, users, sources and types replace
// the station's copies in the eleven definition tables. A whole run downloads every kind first and then, in one
// transaction, deletes the active rows (Ativo 1) and writes the new ones active in their place, so a failed or
// interrupted run leaves the station with its previous, complete definitions and nothing staged (Ativo 0). No widget is
// referenced here: the window that shows a run implements ProgressoSincronizacao.
#include "foundation/UResultado.h"
#include "serverlink/zrwscapture.h"

#include <string>
#include <vector>

// What a run reports to the window that shows it.
class ProgressoSincronizacao {
  public:
    virtual ~ProgressoSincronizacao() = default;
    virtual void DefineMaximo(int maximo) = 0;
    virtual void DefinePosicao(int posicao) = 0;
    virtual void DefineStatus(const std::string& texto) = 0;
    // Lets the user interface handle its pending events. Called between steps and repeatedly while a server
    // call is under way; never while the run holds the database's write lock.
    virtual void ProcessaMensagens() = 0;
};

// The whole synchronisation (steps 1 to 10) with the operator's credentials. progresso may be null. Success only
// when every step and the final pass succeeded; otherwise the result tells the reason (Servidor when a download
// failed, BancoDeDados when writing did), the active set is the old one and no staged row is
// left. The newest class operation is tried first, and after any failure of one the next older one. Each step
// text goes to the status control and the trace as the step starts. Never throws.
rResultado SincronizaDefinicoes(const std::string& userName, const std::string& password,
                                ProgressoSincronizacao* progresso);

// The details of one class, written active in a transaction of their own (a savepoint inside the caller's).
// Never throw.
rResultado InsereDocumentosProcesso(int classId, const std::vector<ZRWSDocType>& items);
rResultado InsereIndicesProcesso(int classId, const std::vector<ZRWSIndex26>& items);
rResultado InsereCheckItensProcesso(int classId, const std::vector<ZRWSCheckItem>& items);

// Makes room for a new active set: empties the definition tables, the active rows and whatever a crashed run of
// an older version left staged. Inside a run's transaction, so that other programs see the old set or the new
// one, never a mix. Throws DbError (nothing changed then).
void AtivaDefinicoes();
