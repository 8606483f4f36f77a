// The scheduler's core with its launcher, INI reader and clock replaced: which stations it starts, in what
// order, and at what pace.
#include "foundation/ScopedEnv.h"
#include "scheduler/UUserAccountService.h"
#include "support/TestSupport.h"

#include <climits>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>

#include <gtest/gtest.h>

namespace {

using std::chrono::milliseconds;

// One recorded program start, the program path and its argument list; the defaulted equality lets
// EXPECT_EQ compare whole vectors of starts, and operator<< below lets gtest print the vectors
// that differ.
struct Inicio {
    std::string programa;
    std::vector<std::string> argumentos;
    bool operator==(const Inicio&) const = default;
};

// Each argument is printed in brackets, so an argument holding blanks, or an empty one, stays
// visible in a failure message.
std::ostream& operator<<(std::ostream& os, const Inicio& i) {
    os << i.programa;
    for (const auto& a : i.argumentos)
        os << " [" << a << "]";
    return os;
}

// The export start of a station whose base directory is "/estações/<ini>/".
Inicio Exporta(const std::string& ini) {
    // Builds the path from the directory LeConfiguracao gives plus "executaveis/Muldrane", with
    // the INI name as the only argument; for example "b.ini" gives
    // "/estações/b.ini/executaveis/Muldrane" with {"b.ini"}.
    return {"/estações/" + ini + "/executaveis/Muldrane", {ini}};
}

// The launcher, INI reader, clock and trace, recorded: stations known by their export pace in tempos.
struct ServicosDeTeste : ServicosAgendador {
    // A name missing from tempos gives only a configuration failure, "Não encontrado <ini>", with
    // no directory or pace set.
    ConfigInstancia LeConfiguracao(const std::string& ini) override {
        // The count goes up before anything else, so leituraQueFalha picks the Nth reading
        // whichever INI it asks for.
        if (++leituras == leituraQueFalha)
            throw std::runtime_error("sem memória");
        ConfigInstancia c;
        auto it = tempos.find(ini);
        if (it == tempos.end()) {
            c.Resultado = Falha(ECodigoResultado::Configuracao, "Não encontrado " + ini);
            return c;
        }
        c.Diretorio = "/estações/" + ini + "/";
        c.TempoExport = it->second;
        return c;
    }
    // Each start is recorded, even one that fails. Failure is chosen by the first argument, the
    // INI name, and at() throws if the start has no argument at all.
    bool IniciaPrograma(const std::string& programa, const std::vector<std::string>& argumentos) override {
        inicios.push_back({programa, argumentos});
        return !falhas.count(argumentos.at(0));
    }
    // Each request adds its interval, so a test can tell how many times the timer was set up; only
    // the newest tick callback is kept.
    void IniciaRelogio(milliseconds intervalo, std::function<void()> aoTocar) override {
        intervalos.push_back(intervalo);
        tique = std::move(aoTocar);
    }
    void Registra(const std::string& linha) override { trace.push_back(linha); }

    // Paces in seconds, as the 1 → 1000 ms case of TempoExport shows. "rizividuzur.ini" is the
    // name the cases expect when the arguments hold no ".ini" name.
    std::map<std::string, int> tempos{{"a.ini", 60}, {"b.ini", 30}, {"c.ini", 5}, {"rizividuzur.ini", 60}};
    std::set<std::string> falhas;
    // The reading, counted from 1, that throws; 0 for none.
    int leituraQueFalha = 0;
    int leituras = 0;
    std::vector<Inicio> inicios;
    std::vector<milliseconds> intervalos;
    std::vector<std::string> trace;
    std::function<void()> tique;
};

// The fixture is its own services object, so the form under test records straight into these
// members. SYSTEMROOT points at a temporary folder, which is where Lista writes startmuldrane.ini.
struct Agendador : ::testing::Test, ServicosDeTeste {
    // Members are built in declaration order, so pasta exists before perfil reads its path.
    Agendador() : perfil("SYSTEMROOT", pasta.path().c_str()) {}

    void Lista(const std::string& corpo) { WriteFileBytes(pasta.path() + "startmuldrane.ini", corpo); }

    // FormCreate and then the given number of timer ticks.
    void Roda(const std::string& ini, int tiques) {
        // A fresh form on each call starts again from launch. The old form is destroyed only after
        // the new one is built, and tique keeps whatever the newest FormCreate set.
        form = std::make_unique<TFormStartMuldrane>(ini, *this);
        form->FormCreate();
        for (int i = 0; i < tiques; ++i) {
            // ASSERT_TRUE in a helper leaves only Roda, not the test; a later EXPECT in the test
            // still runs.
            ASSERT_TRUE(tique) << "o relógio não foi iniciado";
            tique();
        }
    }

    TempDir pasta;
    ScopedEnv perfil;
    std::unique_ptr<TFormStartMuldrane> form;
};

TEST_F(Agendador, ListaDeInstanciasEArgumentosDaoASequenciaDeExportacoes) {
    struct Caso {
        const char* nome;
        std::vector<std::string> argumentos;
        const char* lista; // nullptr: no list file
        std::vector<std::string> esperado;
    } casos[] = {
        {"sem lista: o arquivo dado em todo tique", {"a.ini"}, nullptr, {"a.ini", "a.ini", "a.ini"}},
        {"chaves 1 e 3 sem a 2: só a primeira",
         {"a.ini"},
         "[Instancias]\r\nInstancia1=b.ini\r\nInstancia3=c.ini\r\n",
         {"b.ini", "b.ini", "b.ini"}},
        {"duas instâncias em ciclo",
         {"a.ini"},
         "[instancias]\r\nINSTANCIA1=b.ini\r\nInstancia2=c.ini\r\n",
         {"b.ini", "c.ini", "b.ini", "c.ini"}},
        {"lista sem a seção: o arquivo dado", {"a.ini"}, "[Geral]\r\nInstancia1=b.ini\r\n", {"a.ini", "a.ini"}},
        {"\".INI\" maiúsculo não conta", {"A.INI"}, nullptr, {"rizividuzur.ini", "rizividuzur.ini"}},
        {"sem argumentos", {}, nullptr, {"rizividuzur.ini"}},
        {"o último \".ini\" vale", {"a.ini", "outro", "c.ini", "b.ini.bak"}, nullptr, {"c.ini", "c.ini"}},
    };
    // Each case runs one tick fewer than its expected starts, because FormCreate makes the first
    // start itself. For example "duas instâncias em ciclo" expects four starts, so it runs three
    // ticks, and b, c, b, c shows that the list wraps around.
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // Removing the list file each round keeps one case's list out of a later case that has
        // none.
        std::filesystem::remove(pasta.path() + "startmuldrane.ini");
        if (c.lista)
            Lista(c.lista);
        // Only the starts are reset: trace builds up over all the cases, so the empty check at the
        // end of each round covers every case run so far.
        inicios.clear();
        Roda(ArquivoIniDosArgumentos(c.argumentos), static_cast<int>(c.esperado.size()) - 1);
        std::vector<Inicio> esperado;
        for (const auto& ini : c.esperado)
            esperado.push_back(Exporta(ini));
        EXPECT_EQ(inicios, esperado);
        EXPECT_TRUE(trace.empty()) << trace.front();
    }
}

// Three ticks go over b.ini and c.ini, yet only one interval is asked for, 30000 ms: b.ini's pace
// of 30 s times 1000, not c.ini's 5.
TEST_F(Agendador, OIntervaloVemSoDaPrimeiraInstancia) {
    Lista("[Instancias]\r\nInstancia1=b.ini\r\nInstancia2=c.ini\r\n");
    Roda("a.ini", 3);
    EXPECT_EQ(intervalos, std::vector<milliseconds>{milliseconds(30000)});
}

// A positive pace becomes seconds × 1000, capped at INT_MAX: 3000000 × 1000 = 3000000000 is above
// 2147483647, so the cap applies. A pace of zero or below asks for no timer and leaves one trace
// line instead.
TEST_F(Agendador, TempoExport) {
    struct Caso {
        int tempoExport;
        std::vector<milliseconds> intervalos;
    } casos[] = {
        {1, {milliseconds(1000)}},
        {60, {milliseconds(60000)}},
        // The longest wait a timer takes, not an overflowed product.
        {3000000, {milliseconds(INT_MAX)}},
        {INT_MAX, {milliseconds(INT_MAX)}},
        {0, {}},
        {-5, {}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.tempoExport);
        // No list file exists in this test, so a.ini is the only station and its pace alone is
        // changed.
        tempos["a.ini"] = c.tempoExport;
        intervalos.clear();
        inicios.clear();
        trace.clear();
        Roda("a.ini", 0);
        EXPECT_EQ(intervalos, c.intervalos);
        // The start at launch happens either way.
        EXPECT_EQ(inicios, std::vector<Inicio>{Exporta("a.ini")});
        if (c.intervalos.empty())
            EXPECT_EQ(trace, std::vector<std::string>{"TempoExport inválido (" + std::to_string(c.tempoExport) +
                                                      "): exportação somente ao iniciar o StartMuldrane"});
        else
            EXPECT_TRUE(trace.empty());
    }
}

// sumiu.ini is not in tempos. Launch plus three ticks walk b, sumiu (skipped and logged), c, b,
// which gives three starts and one trace line.
TEST_F(Agendador, InstanciaSemConfiguracaoEPuladaComRegistroEOCicloSegue) {
    Lista("[Instancias]\r\nInstancia1=b.ini\r\nInstancia2=sumiu.ini\r\nInstancia3=c.ini\r\n");
    Roda("a.ini", 3);
    EXPECT_EQ(inicios, (std::vector<Inicio>{Exporta("b.ini"), Exporta("c.ini"), Exporta("b.ini")}));
    EXPECT_EQ(trace, std::vector<std::string>{"Exportação não iniciada - Não encontrado sumiu.ini"});
}

// With the first instance unreadable, the interval falls back to 60000 ms. sumiu.ini is tried at
// launch and again on the second tick, so it leaves two trace lines, and c.ini is the only start.
TEST_F(Agendador, PrimeiraInstanciaSemConfiguracaoUsaOIntervaloPadrao) {
    Lista("[Instancias]\r\nInstancia1=sumiu.ini\r\nInstancia2=c.ini\r\n");
    Roda("a.ini", 2);
    EXPECT_EQ(intervalos, std::vector<milliseconds>{milliseconds(60000)});
    EXPECT_EQ(inicios, std::vector<Inicio>{Exporta("c.ini")});
    EXPECT_EQ(trace, std::vector<std::string>(2, "Exportação não iniciada - Não encontrado sumiu.ini"));
}

// Launch and two ticks walk b, c, b. Both starts of b.ini are recorded, and each of them also
// leaves a failure line naming the program and the INI.
TEST_F(Agendador, InicioQueFalhaERegistradoEOCicloSegue) {
    Lista("[Instancias]\r\nInstancia1=b.ini\r\nInstancia2=c.ini\r\n");
    falhas = {"b.ini"};
    Roda("a.ini", 2);
    EXPECT_EQ(inicios, (std::vector<Inicio>{Exporta("b.ini"), Exporta("c.ini"), Exporta("b.ini")}));
    EXPECT_EQ(trace, std::vector<std::string>(2, "Falha ao iniciar /estações/b.ini/executaveis/Muldrane - "
                                                 "Arquivo INI: b.ini"));
}

// The reading at FormCreate is the first and succeeds. The first tick makes reading 2, which
// throws; the trace line names the timer and carries the exception text. The second tick reads
// again and starts, so the starts are the launch one and the second tick's.
TEST_F(Agendador, FalhaNoTiqueERegistradaComOPassoEOsTiquesSeguem) {
    leituraQueFalha = 2;
    form = std::make_unique<TFormStartMuldrane>("a.ini", *this);
    form->FormCreate();
    tique();
    tique();
    EXPECT_EQ(trace, std::vector<std::string>{"Falha em Timer do StartMuldrane - 2\rErro:sem memória"});
    EXPECT_EQ(inicios, (std::vector<Inicio>{Exporta("a.ini"), Exporta("a.ini")}));
}

} // namespace
