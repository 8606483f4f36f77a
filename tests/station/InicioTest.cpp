/*
 * Tests the station's start-up: how the command line is read into an ArgumentosInicio, how
 * pipe-separated start parameters are split and looked up, which action ExecutaModo takes for each
 * mode and set of running windows, and how the password is wiped from argument memory. Parsing is
 * fed through ExistemSo, which decides which paths count as existing. ExecutaModo runs against
 * ServicosFalsos, which records each start step as a text line, so the expectations compare the
 * last or missing step. Each table-driven test wraps its cases in SCOPED_TRACE so that a failure
 * names its case.
 */
#include "foundation/UConfig.h"
#include "station/UInicio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

// One command line and the fields AnalisaArgumentos must derive from it; arquivos lists, in order,
// only the documents that exist.
struct CasoArgumentos {
    const char* nome;
    std::vector<std::string> argumentos;
    int modo;
    std::string ini;
    bool encerrar;
    bool parametros;
    std::vector<std::string> arquivos;
};

// Only these files exist.
struct ExistemSo : ServicosSistemaInicio {
    // Exact string match on a fixed set, so case, and a path that looks valid but is not listed,
    // both count as missing.
    bool ExisteArquivo(const std::string& a) override {
        static const std::set<std::string> existentes = {"/home/op/doc.pdf", "/home/op/foto.jpg", "/home/op/notas.ini",
                                                         "/srv/est/a.ini", "/opt/bin/captureordalis"};
        return existentes.count(a) > 0;
    }
    // Never reports a second export, so no case here is decided by one.
    bool OutraExportacao() override { return false; }
};

// The table shows the rules. Mode 10 is the default and 30 comes from a lowercase "prod" argument
// or "captureprod" in the program name in any case. The program name "Muldrane" with an existing
// ".ini" gives 5. Only "/SENDTO" in upper case gives 20. A ".ini" counts as configuration only in
// lower case, only if it exists and only before "/SENDTO"; after it, it is a document. A later
// mode overrides an earlier one.
TEST(AnalisaArgumentos, DecideModoArquivoEParametros) {
    const std::vector<CasoArgumentos> casos = {
        {"capture sem argumentos", {"/opt/bin/captureordalis"}, 10, "rizividuzur.ini", false, false, {}},
        {"nome do windows", {"C:\\Capture\\CaptureOrdalis.EXE"}, 10, "rizividuzur.ini", false, false, {}},
        {"prod minusculo", {"/opt/bin/outro", "prod"}, 30, "rizividuzur.ini", false, false, {}},
        {"PROD maiusculo nao vale", {"/opt/bin/outro", "PROD"}, 10, "rizividuzur.ini", false, false, {}},
        {"captureprod em qualquer caixa", {"/opt/bin/CAPTUREPROD"}, 30, "rizividuzur.ini", false, false, {}},
        {"exportacao", {"/opt/bin/Muldrane", "/srv/est/a.ini"}, 5, "/srv/est/a.ini", false, false, {}},
        {"INI maiusculo nao e configuracao",
         {"/opt/bin/captureordalis", "/srv/A.INI"},
         10,
         "rizividuzur.ini",
         false,
         false,
         {}},
        {"sendto minusculo nao vale", {"/opt/bin/captureordalis", "/sendto"}, 10, "rizividuzur.ini", false, false, {}},
        {"sendto com arquivos",
         {"/opt/bin/captureordalis", "/SENDTO", "/home/op/doc.pdf", "/nao/existe", "/home/op/foto.jpg"},
         20,
         "rizividuzur.ini",
         false,
         false,
         {"/home/op/doc.pdf", "/home/op/foto.jpg"}},
        {"programa nao e documento", {"/opt/bin/captureordalis", "/SENDTO"}, 20, "rizividuzur.ini", false, false, {}},
        {"sendto: um .ini enviado e documento",
         {"/opt/bin/captureordalis", "/SENDTO", "/home/op/notas.ini", "/home/op/doc.pdf"},
         20,
         "rizividuzur.ini",
         false,
         false,
         {"/home/op/notas.ini", "/home/op/doc.pdf"}},
        {"sendto: configuracao antes da lista",
         {"/opt/bin/captureordalis", "/srv/est/a.ini", "/SENDTO", "/home/op/notas.ini"},
         20,
         "/srv/est/a.ini",
         false,
         false,
         {"/home/op/notas.ini"}},
        {"sendto: .ini que nao existe nao e configuracao",
         {"/opt/bin/captureordalis", "/SENDTO", "/home/op/doc.pdf", "/srv/outra.ini"},
         20,
         "rizividuzur.ini",
         false,
         false,
         {"/home/op/doc.pdf"}},
        {"encerrar sozinho", {"/opt/bin/captureordalis", "/encerrar"}, 10, "rizividuzur.ini", true, false, {}},
        {"lista de parametros",
         {"/opt/bin/captureordalis", "|UserName=ana|PassWord=x|"},
         10,
         "rizividuzur.ini",
         false,
         true,
         {}},
        {"encerrar como token", {"/opt/bin/captureordalis", "|Encerrar|"}, 10, "rizividuzur.ini", true, false, {}},
        {"encerrar como nome",
         {"/opt/bin/captureordalis", "|ENCERRAR=1|UserName=ana"},
         10,
         "rizividuzur.ini",
         true,
         false,
         {}},
        {"encerrar dentro de um valor",
         {"/opt/bin/captureordalis", "|Nome=Encerrar Conta|ClassCode=7|"},
         10,
         "rizividuzur.ini",
         false,
         true,
         {}},
        {"modo posterior vence", {"/opt/bin/Muldrane", "prod"}, 30, "rizividuzur.ini", false, false, {}},
    };
    // One fake serves every case because it keeps no state between calls.
    ExistemSo sistema;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        ArgumentosInicio r = AnalisaArgumentos(c.argumentos, sistema);
        EXPECT_EQ(r.ModoExecucao, c.modo);
        EXPECT_EQ(r.IniFileName, c.ini);
        EXPECT_EQ(r.EncerrarSessao, c.encerrar);
        EXPECT_EQ(r.TemParametros, c.parametros);
        EXPECT_EQ(r.ArquivosParametro, c.arquivos);
    }
}

// Only the last pipe list is kept: "|c=3" splits into an empty token before the leading '|' and
// "c=3", and "a=1|b=2" is discarded. "/d" sets ApagaArquivoOrigem wherever it appears.
TEST(AnalisaArgumentos, UltimaListaVenceESwitchD) {
    ExistemSo sistema;
    ArgumentosInicio r = AnalisaArgumentos({"/opt/bin/captureordalis", "a=1|b=2", "/d", "|c=3"}, sistema);
    EXPECT_EQ(r.Tokens, (std::vector<std::string>{"", "c=3"}));
    EXPECT_TRUE(r.ApagaArquivoOrigem);
}

// An entry needs exactly one '=' to be a parameter, so "", "semigual" and "a=b=c" are dropped. A
// name may repeat, and its first value is returned. Names match case-sensitively, values are
// percent-decoded ("se%20nha" gives "se nha"), and an absent name gives the same "" as an empty
// value.
TEST(SeparaParametros, NomesValoresEBrancos) {
    const rParametros parametros = SeparaParametros({"", "UserName=ana maria", "PassWord=se%20nha", "ClassCode=7",
                                                     "a=b=c", "semigual", "Vazio=", "UserName=segundo"});
    EXPECT_EQ(parametros.NomesParametros,
              (std::vector<std::string>{"UserName", "PassWord", "ClassCode", "Vazio", "UserName"}));
    EXPECT_EQ(PegaParametro(parametros, "UserName"), "ana maria");
    EXPECT_EQ(PegaParametro(parametros, "PassWord"), "se nha");
    EXPECT_EQ(PegaParametro(parametros, "username"), "");
    EXPECT_EQ(PegaParametro(parametros, "Vazio"), "");
    EXPECT_EQ(PegaParametro(parametros, "a"), "");
}

// Records what a start did, with the running programs and the outcome of each step as given.
class ServicosFalsos : public ServicosInicio {
  public:
    // Titles of the windows taken to be running; the services check or wait on these markers.
    std::set<std::string> marcadores;
    // Outcome of each fallible step; marcadorSome false keeps a window that was asked to close in
    // marcadores.
    bool inicializa = true, login = true, marcadorSome = true, usuarioGuardado = true;
    std::vector<std::string> passos;

    // Each override records its call in passos in the form the tables compare against; the window
    // openers all return 0.
    bool MarcadorExiste(const std::string& t) override { return marcadores.count(t) > 0; }
    bool EnviaArquivoJanela(const std::string& t, const std::string& a, bool apaga) override {
        passos.push_back("arquivo " + a + (apaga ? " /d" : "") + " -> " + t);
        return true;
    }
    bool PedeFechamento(const std::string& t) override {
        passos.push_back("fechar " + t);
        if (marcadorSome)
            marcadores.erase(t);
        return true;
    }
    bool RestauraJanela(const std::string& t) override {
        passos.push_back("restaurar " + t);
        return true;
    }
    // Reports at once instead of waiting: the marker is gone only if PedeFechamento removed it.
    bool EsperaMarcadorSumir(const std::string& t) override { return marcadores.count(t) == 0; }
    // Fails when a window with that title already runs, and then records nothing, which is how a
    // start loses the race for its title.
    bool DefineTitulo(const std::string& t) override {
        if (marcadores.count(t))
            return false;
        passos.push_back("titulo " + t);
        return true;
    }
    // Writes the mode name plus " verifica" and " interativo" for the set flags, so a test can
    // check which of them a start used.
    bool InicializaSistema(const std::string& m, bool v, bool i, const std::string&) override {
        passos.push_back("inicializa " + m + (v ? " verifica" : "") + (i ? " interativo" : ""));
        return inicializa;
    }
    void RegistraParametros(const std::vector<std::string>&) override { passos.push_back("parametros"); }
    bool EfetuaLogin(const std::string&, bool captura) override {
        passos.push_back(captura ? "login captura" : "login envio");
        return login;
    }
    bool AssumeUsuarioGuardado() override {
        passos.push_back("usuario guardado");
        return usuarioGuardado;
    }
    bool EfetuaLoginProducao(const std::string&) override {
        passos.push_back("login producao");
        return login;
    }
    int AbreJanelaCaptura() override { return Janela("captura"); }
    int AbreJanelaProducao() override { return Janela("producao"); }
    int AbreJanelaEnvio() override { return Janela("envio"); }
    int ExecutaExportacao() override { return Janela("exportacao"); }

  private:
    int Janela(const std::string& nome) {
        passos.push_back("janela " + nome);
        return 0;
    }
};

// ultimoPasso must equal the final recorded step; passoAusente is searched as a substring in every
// step.
struct CasoModo {
    const char* nome;
    int modo;
    bool encerrar, parametros;
    std::set<std::string> marcadores;
    bool marcadorSome;
    std::string ultimoPasso;  // empty: the start did nothing at all
    std::string passoAusente; // a step that must not happen
};

// Each case fixes the mode, the flags and the running windows, then checks how far the start went.
// For example "captura ja aberta e restaurada" ends on "restaurar" with no "inicializa". With
// start parameters the running capture is closed and replaced, and if it does not close in time
// the start stops after "fechar".
TEST(ExecutaModo, TabelaDeDecisao) {
    const std::string captura = TituloCaptura, login = TituloLoginCaptura, wizard = TituloWizard,
                      exporta = TituloExportacao;
    const std::vector<CasoModo> casos = {
        {"captura livre", 10, false, false, {}, true, "janela captura", ""},
        {"captura ja aberta e restaurada", 10, false, false, {captura}, true, "restaurar " + captura, "inicializa"},
        {"parametros substituem a captura", 10, false, true, {captura}, true, "janela captura", ""},
        {"encerrar fecha e termina", 10, true, false, {captura}, true, "fechar " + captura, "inicializa"},
        {"encerrar sem captura termina", 10, true, false, {}, true, "", ""},
        {"captura que nao fecha a tempo", 10, false, true, {captura}, false, "fechar " + captura, "inicializa"},
        {"login em andamento", 10, false, false, {login}, true, "", ""},
        {"wizard em andamento", 10, false, true, {wizard}, true, "", ""},
        {"exportacao unica", 5, false, false, {exporta}, true, "", ""},
        {"exportacao", 5, false, false, {}, true, "janela exportacao", ""},
        {"producao com captura aberta", 30, false, false, {captura}, true, "", ""},
        {"producao ja aberta", 30, false, false, {TituloProducao}, true, "", ""},
        {"login da producao em andamento", 30, false, false, {TituloLoginProducao}, true, "", ""},
        {"producao durante exportacao", 30, false, false, {exporta}, true, "janela producao", "verifica"},
        {"producao", 30, false, false, {}, true, "janela producao", ""},
        {"envio ao login aberto",
         20,
         false,
         false,
         {TituloLoginEnvio},
         true,
         "arquivo /a.pdf -> " + TituloLoginEnvio,
         "inicializa"},
        {"envio a janela aberta",
         20,
         false,
         false,
         {TituloJanelaEnvio},
         true,
         "arquivo /a.pdf -> " + TituloJanelaEnvio,
         "inicializa"},
        {"envio com captura dispensa login", 20, false, false, {captura}, true, "janela envio", "login envio"},
        {"envio", 20, false, false, {}, true, "janela envio", ""},
        {"modo desconhecido", 7, false, false, {}, true, "", ""},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        ArgumentosInicio a;
        a.ModoExecucao = c.modo;
        a.EncerrarSessao = c.encerrar;
        a.TemParametros = c.parametros;
        // Every case carries one document so that the Send To cases have something to forward to
        // an already open window.
        a.ArquivosParametro = {"/a.pdf"};
        ServicosFalsos s;
        s.marcadores = c.marcadores;
        s.marcadorSome = c.marcadorSome;
        ExecutaModo(a, s);
        // An empty ultimoPasso means the start may at most have claimed its title and must not
        // have initialised the system.
        if (c.ultimoPasso.empty()) {
            EXPECT_TRUE(s.passos.empty() || s.passos.back().rfind("titulo", 0) == 0) << s.passos.back();
            for (const auto& p : s.passos) {
                EXPECT_NE(p.rfind("inicializa", 0), 0u) << p;
            }
        } else {
            ASSERT_FALSE(s.passos.empty());
            EXPECT_EQ(s.passos.back(), c.ultimoPasso);
        }
        for (const auto& p : s.passos) {
            if (!c.passoAusente.empty()) {
                EXPECT_EQ(p.find(c.passoAusente), std::string::npos) << p;
            }
        }
    }
}

// Beside a running capture window the Send To window takes the user the capture window stored; with none stored
// the operator logs in, so that no process is stored without its operator.
TEST(ExecutaModo, EnvioAoLadoDaCapturaTomaOUsuarioGuardado) {
    // With a capture window open, the stored user is always asked for first, and the Send To login
    // runs only when none is stored; either way the Send To window opens.
    for (const bool guardado : {true, false}) {
        SCOPED_TRACE(guardado);
        ArgumentosInicio a;
        a.ModoExecucao = ModoEnvio;
        a.ArquivosParametro = {"/a.pdf"};
        ServicosFalsos s;
        s.marcadores = {TituloCaptura};
        s.usuarioGuardado = guardado;
        ExecutaModo(a, s);
        // Returns the position of the first step with exactly this text, or end() when no step
        // matches.
        const auto passo = [&s](const std::string& p) { return std::find(s.passos.begin(), s.passos.end(), p); };
        ASSERT_NE(passo("usuario guardado"), s.passos.end());
        EXPECT_EQ(passo("login envio") != s.passos.end(), !guardado);
        EXPECT_EQ(s.passos.back(), "janela envio");
    }
}

// A start that ends without its work says why: with no station known yet, on standard error.
TEST(ExecutaModo, InicioQueTerminaSemTrabalharDizPorque) {
    // Each case ends a start without its work and gives the warning expected on standard error; it
    // is checked as a substring.
    const struct {
        const char* nome;
        int modo;
        bool parametros;
        std::set<std::string> marcadores;
        bool marcadorSome;
        const char* aviso;
    } casos[] = {
        {"exportacao unica",
         5,
         false,
         {TituloExportacao},
         true,
         "Exportação de Processos já em execução: esta exportação termina sem exportar"},
        {"captura que nao fecha",
         10,
         true,
         {TituloCaptura},
         false,
         "A captura em execução não foi encerrada: este início termina"},
        {"login em andamento",
         10,
         false,
         {TituloLoginCaptura},
         true,
         "Login ou registro da estação em andamento em outro programa: este início termina"},
        {"producao com captura",
         30,
         false,
         {TituloCaptura},
         true,
         "A captura, seu login ou o registro da estação está em execução: a indexação não inicia"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        ArgumentosInicio a;
        a.ModoExecucao = c.modo;
        a.TemParametros = c.parametros;
        ServicosFalsos s;
        s.marcadores = c.marcadores;
        s.marcadorSome = c.marcadorSome;
        // Standard error is captured around ExecutaModo alone, so only the start's own output is
        // searched.
        testing::internal::CaptureStderr();
        ExecutaModo(a, s);
        const std::string saida = testing::internal::GetCapturedStderr();
        EXPECT_NE(saida.find(c.aviso), std::string::npos) << saida;
    }
}

// The password of a start parameter leaves the program's argument memory, which other users can read.
TEST(ApagaSenhaArgumentos, ValorSaiDaMemoriaDosArgumentos) {
    // Imitates a process's argument memory, with every argument followed by a NUL in one
    // contiguous buffer.
    const std::string original[] = {"/opt/bin/captureordalis", "|UserName=ana|PassWord=s3gr3d0|ClassCode=7|",
                                    "/srv/a.ini", "password=x|Outro=y"};
    std::string area;
    for (const auto& a : original)
        area += a + '\0';
    std::vector<char*> argv;
    // Each argv pointer starts one past the previous argument's NUL.
    for (size_t i = 0, inicio = 0; i < std::size(original); inicio += original[i++].size() + 1)
        argv.push_back(area.data() + inicio);
    ApagaSenhaArgumentos(static_cast<int>(argv.size()), argv.data());
    // The password must be gone from the whole buffer, not just from the string argv[1] points at.
    EXPECT_EQ(area.find("s3gr3d0"), std::string::npos);
    EXPECT_STREQ(argv[0], "/opt/bin/captureordalis");
    EXPECT_STREQ(argv[1], "|UserName=ana|PassWord=|ClassCode=7|");
    EXPECT_STREQ(argv[2], "/srv/a.ini");
    // "password=" in lower case is wiped as well, so the name is matched without regard to case.
    // Arguments without one, such as "/srv/a.ini", stay as they were.
    EXPECT_STREQ(argv[3], "password=|Outro=y");
    // The buffer keeps its length and argv[2] still reads its own text, so wiping works inside
    // each argument's bytes and no argument moves.
    EXPECT_EQ(area.size(), original[0].size() + original[1].size() + original[2].size() + original[3].size() + 4);
}

// A default ArgumentosInicio starts the capture mode with the check and interactive flags set, and
// a failure in initialisation or login ends the start with a non-zero result at that step.
TEST(ExecutaModo, FalhasEncerramAPartida) {
    ArgumentosInicio a;
    ServicosFalsos s;
    s.inicializa = false;
    EXPECT_NE(ExecutaModo(a, s), 0);
    EXPECT_EQ(s.passos.back(), "inicializa Capture verifica interativo");

    ServicosFalsos s2;
    s2.login = false;
    EXPECT_NE(ExecutaModo(a, s2), 0);
    EXPECT_EQ(s2.passos.back(), "login captura");
}

} // namespace
