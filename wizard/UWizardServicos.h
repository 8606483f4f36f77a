#pragma once
// What the wizard's pages ask of the rest of the station: the operator's message boxes, the configuration
// file, the server and the local database. The pages know only this interface; the run installs the station's
// implementation, tests their own.
#include "serverlink/USincronize.h"
#include "serverlink/zrwscapture.h"
#include "wizard/UWizardSessao.h"

#include <string>

class ServicosWizard {
  public:
    virtual ~ServicosWizard() = default;

    // The operator: a message box, and a Yes/No question (true for Yes).
    virtual void Mensagem(const std::string& texto) = 0;
    virtual bool Pergunta(const std::string& texto) = 0;

    // The configuration file. Each writer changes the session's record as well; false when the file was not
    // written.
    // [WebService] URL, [Upload] SendFile and EndFile.
    virtual bool SaveInstanceUrls(const std::string& url, const std::string& upload) = 0;
    // The registration settings of the session's record.
    virtual bool SaveWizardConfig() = 0;
    // The credentials, encrypted, for the export run; a failure is shown to the operator.
    virtual void SaveCredentials(const std::string& usuario, const std::string& senha) = 0;
    virtual bool SaveDefinitionId(int definitionId) = 0;

    // The text of the instance list from a file path or an http(s) address; a failure tells why.
    virtual rResultado LeFonteInstancias(const std::string& fonte, std::string& xml) = 0;

    // The server, at the session's addresses. The connection test's failure text is the step that failed.
    virtual rResultado TestaConexao() = 0;
    virtual rResultado FetchLocationName(std::string& nome, const std::string& usuario, const std::string& senha) = 0;
    // False when the call failed; the server's own refusal comes back in the answer's ErrorMessage.
    virtual bool FetchCapLocations(const std::string& usuario, const std::string& senha,
                                   ZRWSCapLocationDefinition& locais) = 0;
    // True when the station is registered: its settings are then in the session's record, not yet in the file.
    virtual rResultado RegisterStationOnServer(const std::string& usuario, const std::string& senha,
                                               const std::string& nomeEstacao) = 0;
    // The server's current definition id, asked without a notice window; 0 when it gives none.
    virtual int VerificaDefinicoes() = 0;
    virtual rResultado SincronizaDefinicoes(const std::string& usuario, const std::string& senha,
                                            ProgressoSincronizacao* progresso) = 0;

    // The local database.
    virtual bool HasProcessDefinitions() = 0;
    virtual bool HasUsers() = 0;
};

// The station's services over the session, the core and the Qt message boxes.
class ServicosWizardEstacao : public ServicosWizard {
  public:
    explicit ServicosWizardEstacao(SessaoWizard& sessao) : sessao_(sessao) {}

    void Mensagem(const std::string& texto) override;
    bool Pergunta(const std::string& texto) override;
    bool SaveInstanceUrls(const std::string& url, const std::string& upload) override;
    bool SaveWizardConfig() override;
    void SaveCredentials(const std::string& usuario, const std::string& senha) override;
    bool SaveDefinitionId(int definitionId) override;
    rResultado LeFonteInstancias(const std::string& fonte, std::string& xml) override;
    rResultado TestaConexao() override;
    rResultado FetchLocationName(std::string& nome, const std::string& usuario, const std::string& senha) override;
    bool FetchCapLocations(const std::string& usuario, const std::string& senha,
                           ZRWSCapLocationDefinition& locais) override;
    rResultado RegisterStationOnServer(const std::string& usuario, const std::string& senha,
                                       const std::string& nomeEstacao) override;
    int VerificaDefinicoes() override;
    rResultado SincronizaDefinicoes(const std::string& usuario, const std::string& senha,
                                    ProgressoSincronizacao* progresso) override;
    bool HasProcessDefinitions() override;
    bool HasUsers() override;

  private:
    SessaoWizard& sessao_;
};

// The window-free steps of the synchronisation page's RegisterAndSynchronise: registration (only while the
// station has no id), definition check, synchronisation, the checks that classes and users came, the settings,
// the credentials and the definition id. Status is the page's status text; on failure Mensagem is the reason.
struct ResultadoSincronia {
    bool Ok = false;
    std::string Status;
    std::string Mensagem;
};
ResultadoSincronia RegistraESincroniza(SessaoWizard& sessao, ServicosWizard& servicos,
                                       ProgressoSincronizacao* progresso);
