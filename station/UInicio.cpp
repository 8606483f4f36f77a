#include "station/UInicio.h"

#include "foundation/UEstacao.h"
#include "foundation/UTextos.h"
#include "foundation/UTrace.h"
#include "platform/UInstancias.h"

#include <algorithm>
#include <cctype>
#include <iostream>
#include <sys/stat.h>

namespace {

std::string Maiusculas(std::string texto) {
    std::transform(texto.begin(), texto.end(), texto.begin(), [](unsigned char c) { return std::toupper(c); });
    return texto;
}

// The file name part: after the last "\", "/" or ":".
std::string NomeArquivo(const std::string& caminho) {
    size_t pos = caminho.find_last_of("\\/:");
    return pos == std::string::npos ? caminho : caminho.substr(pos + 1);
}

std::string Extensao(const std::string& caminho) {
    std::string nome = NomeArquivo(caminho);
    size_t pos = nome.rfind('.');
    return pos == std::string::npos ? std::string() : nome.substr(pos);
}

// A program name ends in ".exe" on the Windows stations and in nothing here.
bool MesmoPrograma(const std::string& nome, const std::string& programa) {
    std::string n = Maiusculas(nome);
    if (n.size() > 4 && n.compare(n.size() - 4, 4, ".EXE") == 0)
        n.resize(n.size() - 4);
    return n == Maiusculas(programa);
}

// A close request inside a parameter list is a token of its own, or a token's name; never a value.
bool PedeEncerramento(const std::vector<std::string>& tokens) {
    return std::any_of(tokens.begin(), tokens.end(), [](const std::string& token) {
        return Maiusculas(token) == "ENCERRAR" || Maiusculas(token.substr(0, token.find('='))) == "ENCERRAR";
    });
}

int ModoPeloNome(const std::string& argumento) {
    std::string nome = NomeArquivo(argumento);
    if (MesmoPrograma(nome, "Muldrane"))
        return ModoExportacao;
    if (MesmoPrograma(nome, "captureordalis"))
        return ModoCaptura;
    if (MesmoPrograma(nome, "captureprod"))
        return ModoProducao;
    return 0;
}

// A start that ends without doing its work says why: in the trace once the program knows its station, and
// before that on standard error, where the trace sends what it cannot write.
void AvisaSaida(const std::string& texto) {
    Trace(texto, true);
}

int ExecutaExportacaoModo(const ArgumentosInicio& a, ServicosInicio& s) {
    // The export marker stays held through the initialisation, so that a second run never starts beside it.
    if (s.MarcadorExiste(TituloExportacao) || !s.DefineTitulo(TituloExportacao)) {
        AvisaSaida("Exportação de Processos já em execução: esta exportação termina sem exportar");
        return 0;
    }
    if (!s.InicializaSistema("Muldrane", false, false, a.IniFileName))
        return 1;
    return s.ExecutaExportacao();
}

int ExecutaCapturaModo(const ArgumentosInicio& a, ServicosInicio& s) {
    bool login = s.MarcadorExiste(TituloLoginCaptura);
    bool wizard = s.MarcadorExiste(TituloWizard);
    if (s.MarcadorExiste(TituloCaptura)) {
        if (!a.TemParametros && !a.EncerrarSessao) {
            s.RestauraJanela(TituloCaptura);
            return 0;
        }
        s.PedeFechamento(TituloCaptura);
        // Never initialise while the closing program still works in the same private folder.
        if (!s.EsperaMarcadorSumir(TituloCaptura)) {
            AvisaSaida("A captura em execução não foi encerrada: este início termina");
            return 0;
        }
    }
    if (a.EncerrarSessao)
        return 0;
    if (login || wizard) {
        AvisaSaida("Login ou registro da estação em andamento em outro programa: este início termina");
        return 0;
    }
    s.DefineTitulo("Incicialização - Ordalis");
    if (!s.InicializaSistema("Capture", true, true, a.IniFileName))
        return 1;
    s.RegistraParametros(a.Tokens);
    if (!s.DefineTitulo(TituloLoginCaptura)) {
        AvisaSaida("Outro programa já faz o login da captura: este início termina");
        return 1;
    }
    if (!s.EfetuaLogin(a.IniFileName, true))
        return 1;
    if (!s.DefineTitulo(TituloCaptura)) {
        AvisaSaida("Outra janela de captura já está aberta: este início termina");
        return 1;
    }
    return s.AbreJanelaCaptura();
}

int ExecutaProducaoModo(const ArgumentosInicio& a, ServicosInicio& s) {
    if (s.MarcadorExiste(TituloCaptura) || s.MarcadorExiste(TituloLoginCaptura) || s.MarcadorExiste(TituloWizard)) {
        AvisaSaida("A captura, seu login ou o registro da estação está em execução: a indexação não inicia");
        return 0;
    }
    // Two production windows would move each other's images out of the one capture folder.
    if (s.MarcadorExiste(TituloLoginProducao) || s.MarcadorExiste(TituloProducao)) {
        AvisaSaida("A indexação de documentos já está em execução: este início termina");
        return 0;
    }
    bool exportando = s.MarcadorExiste(TituloExportacao);
    s.DefineTitulo("Inicialização Captura Eletrônica de Documentos");
    if (!s.InicializaSistema("Capture", !exportando, true, a.IniFileName))
        return 1;
    if (!s.DefineTitulo(TituloLoginProducao)) {
        AvisaSaida("A indexação de documentos já está em execução: este início termina");
        return 1;
    }
    if (!s.EfetuaLoginProducao(a.IniFileName))
        return 1;
    if (!s.DefineTitulo(TituloProducao)) {
        AvisaSaida("A indexação de documentos já está em execução: este início termina");
        return 1;
    }
    return s.AbreJanelaProducao();
}

bool EntregaArquivos(const ArgumentosInicio& a, ServicosInicio& s, const std::string& titulo) {
    if (!s.MarcadorExiste(titulo))
        return false;
    for (const std::string& arquivo : a.ArquivosParametro)
        s.EnviaArquivoJanela(titulo, arquivo, a.ApagaArquivoOrigem);
    return true;
}

int ExecutaEnvioModo(const ArgumentosInicio& a, ServicosInicio& s) {
    s.DefineTitulo("Logon - Envio de Documentos - ORDALIS");
    if (EntregaArquivos(a, s, TituloLoginEnvio) || EntregaArquivos(a, s, TituloJanelaEnvio))
        return 0;
    s.DefineTitulo("Incicialização - Envio de Documentos");
    if (!s.InicializaSistema("SendTo", false, false, a.IniFileName))
        return 1;
    // While the capture window runs, no login: its processes go under the user the capture window stored when it
    // opened. Without a stored user the login asks, since a process is never stored without its operator.
    const bool semLogin = s.MarcadorExiste(TituloCaptura) && s.AssumeUsuarioGuardado();
    if (!semLogin && !s.EfetuaLogin(a.IniFileName, false))
        return 1;
    s.DefineTitulo("Envio de Documentos - ORDALIS");
    return s.AbreJanelaEnvio();
}

} // namespace

bool ServicosSistemaInicioEstacao::ExisteArquivo(const std::string& caminho) {
    struct stat st {};
    return stat(caminho.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool ServicosSistemaInicioEstacao::OutraExportacao() {
    return TituloAplicacao().Titulo() != TituloExportacao && MarcadorExiste(TituloExportacao);
}

ArgumentosInicio AnalisaArgumentos(const std::vector<std::string>& argumentos, ServicosSistemaInicio& sistema) {
    ArgumentosInicio r;
    // The file manager puts the chosen documents after "/SENDTO": from there on a file is a document whatever its
    // name ("notas.ini" included); the station's configuration file comes before it or is the bare-named one.
    bool documentos = false;
    for (size_t i = 0; i < argumentos.size(); ++i) {
        const std::string& a = argumentos[i];
        if (documentos && sistema.ExisteArquivo(a)) {
            r.ArquivosParametro.push_back(a);
            continue;
        }
        if (a.find('|') != std::string::npos) {
            r.Tokens = DivideTexto(a, '|');
            r.EncerrarSessao = PedeEncerramento(r.Tokens);
            r.TemParametros = !r.EncerrarSessao;
        }
        if (Extensao(a) == ".ini" && !documentos) {
            r.IniFileName = a;
            continue;
        }
        if (a == "/d") {
            r.ApagaArquivoOrigem = true;
            continue;
        }
        if (Maiusculas(a) == "/ENCERRAR" || Maiusculas(a) == "ENCERRAR") {
            r.EncerrarSessao = true;
            r.TemParametros = false;
        }
        if (a == "/SENDTO") {
            r.ModoExecucao = ModoEnvio;
            documentos = true;
            continue;
        }
        if (int modo = ModoPeloNome(a)) {
            r.ModoExecucao = modo;
            continue;
        }
        if (a == "prod") {
            r.ModoExecucao = ModoProducao;
            continue;
        }
        // Argument 0 is this program itself, never a document to send.
        if (i > 0 && sistema.ExisteArquivo(a))
            r.ArquivosParametro.push_back(a);
    }
    return r;
}

void RegistraParametros(const rFonteCaptura& config, const std::vector<std::string>& tokens) {
    if (config.TraceEnabled == 0)
        return;
    Trace("## Parametros Recebidos ################", true);
    for (const std::string& token : tokens) {
        if (Maiusculas(token.substr(0, token.find('='))) == "PASSWORD")
            continue;
        Trace(token, true);
    }
    Trace("## Fim dos Parametros ###################", true);
}

bool VerificaPastaMarcadores(TEstacao& estacao) {
    std::string erro;
    if (!PastaInstancias(&erro).empty())
        return true;
    const std::string texto =
        "A pasta dos marcadores dos programas não pode ser usada: " + erro + " - o programa termina";
    std::cerr << texto << std::endl;
    // Only the station's configuration tells where its trace is.
    if (estacao.Config.Diretorio.empty() && !LoadConfig(estacao.IniFileName, estacao).Ok())
        return false;
    Trace(texto, true);
    return false;
}

int ExecutaModo(const ArgumentosInicio& argumentos, ServicosInicio& servicos) {
    switch (argumentos.ModoExecucao) {
    case ModoExportacao:
        return ExecutaExportacaoModo(argumentos, servicos);
    case ModoCaptura:
        return ExecutaCapturaModo(argumentos, servicos);
    case ModoProducao:
        return ExecutaProducaoModo(argumentos, servicos);
    case ModoEnvio:
        return ExecutaEnvioModo(argumentos, servicos);
    default:
        return 0;
    }
}
