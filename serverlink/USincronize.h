#pragma once
// Definition synchronisation: the server's classes, fields, documents, lists, users, sources and types replace
// the station's copies in the eleven definition tables. A whole run downloads every kind first and then, in one
// transaction, deletes the active rows (Ativo 1) and writes the new ones active in their place, so a failed or
// interrupted run leaves the station with its previous, complete definitions and nothing staged (Ativo 0). No widget is
// referenced here: the window that shows a run implements ProgressoSincronizacao.
#include "foundation/UResultado.h"
#include "serverlink/UGravaDefinicoes.h"
#include "serverlink/zrwscapture.h"

#include <QObject>
#include <QString>

#include <string>
#include <vector>

class Database;
struct TEstacao;

// What a run reports to the window that shows it.
class ProgressoSincronizacao {
  public:
    virtual ~ProgressoSincronizacao() = default;
    virtual void DefineMaximo(int maximo) = 0;
    virtual void DefinePosicao(int posicao) = 0;
    virtual void DefineStatus(const std::string& texto) = 0;
    // A point between steps, reached repeatedly while a server call is under way; never while the run holds the
    // database's write lock.
    virtual void ProcessaMensagens() = 0;
};

// What a run on a worker thread reports, as signals: a window connected to them receives every report queued, in
// the order the run made them.
class TProgressoPorSinal : public QObject, public ProgressoSincronizacao {
    Q_OBJECT
  public:
    using QObject::QObject;
    void DefineMaximo(int maximo) override { emit Maximo(maximo); }
    void DefinePosicao(int posicao) override { emit Posicao(posicao); }
    void DefineStatus(const std::string& texto) override { emit Status(QString::fromStdString(texto)); }
    // The run has a thread of its own: nothing waits for it here.
    void ProcessaMensagens() override {}

  signals:
    void Maximo(int maximo);
    void Posicao(int posicao);
    void Status(const QString& texto);
};

// The whole synchronisation (steps 1 to 10) of the station's database, with the operator's credentials, on the
// station's way to its server. progresso may be null. Success only
// when every step and the final pass succeeded; otherwise the result tells the reason (Servidor when a download
// failed, BancoDeDados when writing did), the active set is the old one and no staged row is
// left. The newest class operation is tried first, and after any failure of one the next older one. Each step
// text goes to the status control and the trace as the step starts. Never throws.
rResultado SincronizaDefinicoes(const TEstacao& estacao, Database& db, const std::string& userName,
                                const std::string& password, ProgressoSincronizacao* progresso);
