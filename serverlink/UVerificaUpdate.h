#pragma once
// The automatic update: one version call on a thread of its own; when the server names a newer version, the
// updater program "download" of the program's folder is started with the server's text as its one argument.
// The station downloads and installs nothing itself.
#include <QThread>

#include <string>

struct TEstacao;

// The notice the capture window shows once the updater runs; lines separated by CR.
inline constexpr const char* AvisoAtualizacao =
    "Detectada uma nova versão do sistema\rAtualização Automática Iniciada\rOBS: Esta mensagem é apenas "
    "Informativa e não requer qualquer ação do usuário";

// "download" in the folder of the running program.
std::string ProgramaAtualizador();

// Asks the server about the version; when it names one, starts the updater with the server's text (untrimmed)
// as its only argument, never through a shell. True only when the updater was started: no answer, a failed
// call or an updater that does not start (traced, forced) give false.
bool VerificaAtualizacao(const TEstacao& estacao, const std::string& versao,
                         const std::string& atualizador = ProgramaAtualizador());

// Who runs the check for the thread: the station's own calls VerificaAtualizacao; tests put fake classes in place.
class ServicosAtualizacao {
  public:
    virtual ~ServicosAtualizacao() = default;
    // Called on the check's thread: true when the updater was started.
    virtual bool VerificaAtualizacao(const std::string& versao) = 0;
};

// One check, run once on a thread named "VerificaUpdate". The owner keeps the object and destroys it at its
// end, which waits for the check; the thread never waits on its owner: it tells it by AtualizacaoIniciada,
// which reaches receivers of other threads queued. What escapes servicos' check goes to the station's login and version
// trace; estacao and servicos outlive the object.
class TVerificaUpdate : public QThread {
    Q_OBJECT
  public:
    TVerificaUpdate(const TEstacao& estacao, std::string versao, ServicosAtualizacao& servicos,
                    QObject* parent = nullptr);
    ~TVerificaUpdate() override;

  signals:
    void AtualizacaoIniciada();

  protected:
    void run() override;

  private:
    const TEstacao& estacao_;
    std::string versao_;
    ServicosAtualizacao& servicos_;
};
