#pragma once
#include <QObject>
#include <QString>
#include <string>

class QLocalServer;

// Running programs of a station find each other by the title of their main window. Here each title
// is a local socket in a per-user folder: holding the socket is holding the title, and a message to
// the title reaches the program that holds it.

// ArquivoApagar: a file whose source goes once its process is stored (the Send To switch "/d").
enum class TipoMensagem : quint32 { Arquivo = 1, Fechar = 2, Restaurar = 3, ArquivoApagar = 4 };

// The per-user folder of the sockets: "<home>/.ordalis/instancias-<host>", the home folder taken from the
// account database, so that every start of the user's programs finds the same folder whatever its environment
// (a desktop session, cron, ssh), and no other user can create or replace it. Mode 0700, owned by this user;
// empty, with erro telling why, when it cannot be made so.
// A run that must meet none of the user's programs (the tests) names a folder of its own, absolute, in the
// environment variable below; it is held to the same rules.
std::string PastaInstancias(std::string* erro = nullptr);
inline constexpr const char* VariavelPastaInstancias = "ORDALIS_PASTA_INSTANCIAS";
// True while a live program holds the title. A socket left behind by a crash is removed here.
bool MarcadorExiste(const std::string& titulo);
// Hands one message to the program holding the title; false when none takes it.
bool EnviaMensagem(const std::string& titulo, TipoMensagem tipo, const std::string& dado = {});
// Waits until no program holds the title; false when the time ran out.
bool EsperaMarcadorSumir(const std::string& titulo, int milissegundos);

class MarcadorInstancia : public QObject {
    Q_OBJECT
  public:
    explicit MarcadorInstancia(QObject* parent = nullptr);
    ~MarcadorInstancia() override;

    // Takes the title, letting go of the one held before; false when another live program holds it.
    bool Assume(const std::string& titulo);
    void Libera();
    const std::string& Titulo() const { return titulo_; }

  signals:
    void ArquivoRecebido(const QString& nome, bool apagaOrigem);
    void FechamentoPedido();
    void RestauracaoPedida();

  private:
    void NovaConexao();
    void LeMensagens(class QLocalSocket* socket);

    QLocalServer* servidor_ = nullptr;
    std::string titulo_;
};

// The program's application title: the marker other starts look for.
MarcadorInstancia& TituloAplicacao();
bool DefineTituloAplicacao(const std::string& titulo);
