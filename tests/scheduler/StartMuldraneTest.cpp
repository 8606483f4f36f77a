// The scheduler program itself, installed in a station folder whose path holds blanks, starting a fake
// exporter that records its arguments.
#include "platform/Cp1252.h"
#include "scheduler/UUserAccountService.h"
#include "support/CoreTestApp.h"
#include "support/TestSupport.h"

#include <QProcess>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <sys/stat.h>
#include <thread>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// Splits on '\n' and drops one trailing '\r', so CRLF and LF files give the same lines. A last
// line without a newline is still kept, and empty text gives no lines.
std::vector<std::string> Linhas(const std::string& texto) {
    std::vector<std::string> linhas;
    std::istringstream in(texto);
    for (std::string linha; std::getline(in, linha);) {
        if (!linha.empty() && linha.back() == '\r')
            linha.pop_back();
        linhas.push_back(linha);
    }
    return linhas;
}

// A station folder with the scheduler installed in executaveis/ and, when asked, the fake exporter.
struct Estacao {
    // The scheduler binary is copied from TEST_BIN_DIR into the station's executaveis folder. The
    // program it starts is expected at executaveis/Muldrane under the INI's Diretorio, which is
    // the folder this Estacao writes.
    Estacao(const std::string& pasta, int tempoExport, bool comExportador) : base(pasta) {
        fs::create_directories(Executaveis());
        fs::copy_file(TEST_BIN_DIR "/StartMuldrane", Executaveis() + "StartMuldrane");
        if (comExportador) {
            // The fake exporter adds one line per start, "<argument count>|<first argument>", to
            // inicios.txt beside itself. A path with blanks that got split into several arguments
            // would show a count above 1.
            WriteFileBytes(Executaveis() + "Muldrane",
                           "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> \"$(dirname \"$0\")/inicios.txt\"\n");
            // owner_all replaces the permissions with read, write and execute for the owner, which
            // lets the script run.
            fs::permissions(Executaveis() + "Muldrane", fs::perms::owner_all);
        }
        // Diretorio is the base folder with its trailing '/'; TempoExport is the pace in seconds.
        WriteFileBytes(Ini(),
                       "[Geral]\r\nDiretorio=" + base + "\r\nTempoExport=" + std::to_string(tempoExport) + "\r\n");
    }
    std::string Executaveis() const { return base + "executaveis/"; }
    std::string Ini() const { return Executaveis() + "estação de teste.ini"; }
    std::vector<std::string> Inicios() const { return Linhas(ReadFileBytes(Executaveis() + "inicios.txt")); }
    // The trace file is turned from CP1252 into UTF-8, so its Portuguese lines compare with the
    // UTF-8 literals of the tests.
    std::vector<std::string> Trace() const { return Linhas(Cp1252ToUtf8(ReadFileBytes(Executaveis() + "trace.log"))); }

    std::string base;
};

// One run of the scheduler program, stopped with SIGTERM when the test ends.
struct Agendador {
    // ForwardedChannels passes the scheduler's output to the test's own output. The result of
    // waitForStarted is not checked; a failed start shows up later as a failed wait.
    Agendador(const Estacao& estacao, const QProcessEnvironment& ambiente, const std::string& pastaDeTrabalho) {
        processo.setProcessEnvironment(ambiente);
        processo.setWorkingDirectory(QString::fromStdString(pastaDeTrabalho));
        processo.setProcessChannelMode(QProcess::ForwardedChannels);
        processo.start(QString::fromStdString(estacao.Executaveis() + "StartMuldrane"),
                       {QString::fromStdString(estacao.Ini())});
        processo.waitForStarted(5000);
    }
    // Nothing is done if the process has already ended, for example when the test stopped it.
    // Otherwise it gets SIGTERM, then a kill if it is still running after 5 s.
    ~Agendador() {
        if (processo.state() == QProcess::NotRunning)
            return;
        processo.terminate();
        if (!processo.waitForFinished(5000))
            processo.kill();
        processo.waitForFinished(5000);
    }
    QProcess processo;
};

// Polls every 50 ms until the condition holds, or returns false once the limit (20 s by default)
// has passed.
template <class Condicao> bool Espera(Condicao condicao, std::chrono::seconds limite = std::chrono::seconds(20)) {
    const auto fim = std::chrono::steady_clock::now() + limite;
    while (!condicao()) {
        if (std::chrono::steady_clock::now() > fim)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

long Contagem(const std::vector<std::string>& linhas, const std::string& linha) {
    return std::count(linhas.begin(), linhas.end(), linha);
}

struct ProgramaAgendador : ::testing::Test {
    // SYSTEMROOT points at a profile folder owned by this test; the tests write startmuldrane.ini
    // there.
    ProgramaAgendador() {
        CoreTestApp();
        // The profile folder of this test alone (the instance bus is already the test's own).
        fs::create_directories(raiz.path() + "perfil");
        ambiente.insert(QStringLiteral("SYSTEMROOT"), QString::fromStdString(raiz.path() + "perfil"));
    }

    TempDir raiz;
    QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
};

// Pace of 1 s and two instances. The second has no exporter, so its starts fail and are logged,
// while the cycle goes on starting the first.
TEST_F(ProgramaAgendador, ExportaCadaInstanciaNoTempoComEspacosNoCaminho) {
    Estacao a(raiz.path() + "estação de teste/", 1, true);
    Estacao semExportador(raiz.path() + "outra estação/", 1, false);
    WriteFileBytes(raiz.path() + "perfil/startmuldrane.ini",
                   "[Instancias]\r\nInstancia1=" + a.Ini() + "\r\nInstancia2=" + semExportador.Ini() + "\r\n");
    {
        Agendador agendador(a, ambiente, raiz.path());
        ASSERT_TRUE(Espera([&] { return a.Inicios().size() >= 2; })) << "inícios: " << a.Inicios().size();
        // SIGTERM must end the scheduler normally with code 0, not by the signal.
        agendador.processo.terminate();
        ASSERT_TRUE(agendador.processo.waitForFinished(5000));
        EXPECT_EQ(agendador.processo.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(agendador.processo.exitCode(), 0);
    }
    // The station INI reaches the exporter as one argument, blanks and all.
    for (const std::string& inicio : a.Inicios())
        EXPECT_EQ(inicio, "1|" + a.Ini());
    const std::vector<std::string> trace = a.Trace();
    // Exactly one launch line per run, whatever the number of ticks.
    EXPECT_EQ(Contagem(trace, "Iniciando StartMuldrane - Arquivo INI: " + a.Ini()), 1)
        << ReadFileBytes(a.Executaveis() + "trace.log");
    // At least one failure line, since the instance without an exporter may come up more than once
    // before the stop.
    EXPECT_GE(Contagem(trace, "Falha ao iniciar " + semExportador.Executaveis() +
                                  "Muldrane - Arquivo INI: " + semExportador.Ini()),
              1);
}

// A 60 s pace keeps the first scheduler from ticking during the test's few seconds. Any second
// start in inicios.txt could then only come from the second scheduler.
TEST_F(ProgramaAgendador, SegundoAgendadorTerminaEnquantoOPrimeiroRoda) {
    Estacao estacao(raiz.path() + "estação de teste/", 60, true);
    Agendador primeiro(estacao, ambiente, raiz.path());
    ASSERT_TRUE(Espera([&] { return estacao.Inicios().size() == 1; }));

    Agendador segundo(estacao, ambiente, raiz.path());
    // The second scheduler must end by itself, with code 0 and without starting an export, while
    // the first keeps running.
    ASSERT_TRUE(segundo.processo.waitForFinished(10000));
    EXPECT_EQ(segundo.processo.exitCode(), 0);
    EXPECT_EQ(primeiro.processo.state(), QProcess::Running);
    EXPECT_EQ(estacao.Inicios().size(), 1u);
    EXPECT_EQ(Contagem(estacao.Trace(), "Iniciando StartMuldrane - Arquivo INI: " + estacao.Ini()), 1);
}

} // namespace
