#pragma once
#include "capture/UArquivosAnexos.h"
#include "capture/UParametros.h"
#include "foundation/UEstacao.h"

#include <string>
#include <vector>

enum ModoExecucaoValor : int { ModoExportacao = 5, ModoCaptura = 10, ModoEnvio = 20, ModoProducao = 30 };

// Window titles by which running programs find each other.
inline const std::string TituloCaptura = "Captura Eletrônica de Documentos - Ordalis";
inline const std::string TituloLoginCaptura = "Logon - Captura Eletrônica de Documentos - Ordalis";
inline const std::string TituloWizard = "Registro de Estação - Ordalis";
inline const std::string TituloExportacao = "Exportação de Processos";
inline const std::string TituloLoginProducao = "Logon - Indexação de documentos - Ordalis";
inline const std::string TituloProducao = "Indexação de documentos - Ordalis";
inline const std::string TituloLoginEnvio = "Login - Envio Documentos";
inline const std::string TituloJanelaEnvio = "Enviar Documento - ORDALIS";

// What the argument loop makes of the command line.
struct ArgumentosInicio {
    std::string IniFileName = ArquivoIniPadrao;
    int ModoExecucao = ModoCaptura;
    bool EncerrarSessao = false;
    bool TemParametros = false;
    bool ApagaArquivoOrigem = false;
    std::vector<std::string> ArquivosParametro;
    std::vector<std::string> Tokens;
};

// What the program's start asks of the machine before the station is known: which arguments name files, and
// whether another program's export run holds its marker. Tests put fake classes in place.
class ServicosSistemaInicio {
  public:
    virtual ~ServicosSistemaInicio() = default;
    // A regular file is at the path.
    virtual bool ExisteArquivo(const std::string& caminho) = 0;
    // The export run holds its own marker while it initialises: only another program's run counts.
    virtual bool OutraExportacao() = 0;
};

// The machine's own: the file system and the programs' markers.
class ServicosSistemaInicioEstacao final : public ServicosSistemaInicio {
  public:
    bool ExisteArquivo(const std::string& caminho) override;
    bool OutraExportacao() override;
};

// The argument loop over argv (argument 0 included); sistema tells which arguments name files.
ArgumentosInicio AnalisaArgumentos(const std::vector<std::string>& argumentos, ServicosSistemaInicio& sistema);
// The start parameters in the trace (the password left out) when [Geral] TraceEnabled is on.
void RegistraParametros(const rFonteCaptura& config, const std::vector<std::string>& tokens);

// What a start needs from the rest of the program; the mode branches run over it.
class ServicosInicio {
  public:
    virtual ~ServicosInicio() = default;
    virtual bool MarcadorExiste(const std::string& titulo) = 0;
    // apagaOrigem: the file came with "/d"; its source goes once its process is stored.
    virtual bool EnviaArquivoJanela(const std::string& titulo, const std::string& arquivo, bool apagaOrigem) = 0;
    virtual bool PedeFechamento(const std::string& titulo) = 0;
    virtual bool RestauraJanela(const std::string& titulo) = 0;
    virtual bool EsperaMarcadorSumir(const std::string& titulo) = 0;
    // Sets the application title; false when another program already holds it.
    virtual bool DefineTitulo(const std::string& titulo) = 0;
    virtual bool InicializaSistema(const std::string& modo, bool verificaTabelas, bool interativo,
                                   const std::string& ini) = 0;
    virtual void RegistraParametros(const std::vector<std::string>& tokens) = 0;
    virtual bool EfetuaLogin(const std::string& ini, bool captura) = 0;
    // The run takes the stored user and password ([WebService] Sec1, Sec2); false when none is stored.
    virtual bool AssumeUsuarioGuardado() = 0;
    virtual bool EfetuaLoginProducao(const std::string& ini) = 0;
    virtual int AbreJanelaCaptura() = 0;
    virtual int AbreJanelaProducao() = 0;
    virtual int AbreJanelaEnvio() = 0;
    virtual int ExecutaExportacao() = 0;
};

// Steps 5 and 6 of the start: looks for running programs and runs the mode. Returns the exit code. A start
// that ends without its work (another program runs, a title is taken) says why through the trace, which
// writes to standard error while the station's trace is not known yet.
int ExecutaModo(const ArgumentosInicio& argumentos, ServicosInicio& servicos);

// The folder of the programs' markers must be usable before any start looks for running programs; when it is
// not, the reason goes to standard error and to the trace of the station of the context's IniFileName (loaded into
// it for that), and the result is false.
bool VerificaPastaMarcadores(TEstacao& estacao);
