/*
 * Checks the program's trace: how one line is formatted, when a line is written to
 * executaveis/trace.log under the configured folder, and the station header written only at the
 * start of a new file. It also covers the fallback to standard error, following the file name
 * after rotation, holding a thread's lines in a batch, and several processes writing one file at
 * once. The fixture builds its TraceDoPrograma from config, and tests change config between calls
 * and see the effect on the next line. Expected lines use a fixed time, so dates and hours are
 * compared exactly.
 */
#include "foundation/UConfig.h"
#include "foundation/UTrace.h"
#include "support/TestSupport.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// tm_year counts from 1900 and tm_mon from 0: At(2024, 12, 31, ...) stores 124 and 11.
std::tm At(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

// The station whose header the trace files of these tests carry.
rFonteCaptura EstacaoDoTrace(const std::string& diretorio) {
    rFonteCaptura config;
    config.Diretorio = diretorio;
    config.LocationName = "Agência Centro";
    config.LocationCode = "0042";
    config.NomeJob = "Balcão 3";
    config.StationId = 17;
    return config;
}

class TraceTest : public ::testing::Test {
  protected:
    // The trace file is only written when this folder exists; without it lines go to standard
    // error.
    void SetUp() override { std::filesystem::create_directory(dir.path() + "executaveis"); }

    std::string TraceBytes() { return ReadFileBytes(dir.path() + "executaveis/trace.log"); }

    TempDir dir;
    rFonteCaptura config = EstacaoDoTrace(dir.path());
    // Declared after config, so it is built from an already initialised config.
    const TraceDoPrograma trace{config};
    const std::string header = "Localidade : Ag\xEAncia Centro (0042)\r\nEsta\xE7\xE3o : Balc\xE3o 3 ID: 17\r\n\r\n";
    const std::tm noon = At(2024, 12, 31, 23, 59, 8);
};

} // namespace

TEST_F(TraceTest, WritesWhenEnabledOrForced) {
    struct Case {
        int traceEnabled;
        bool force;
        bool written;
    };
    // TraceEnabled 1 writes every line; 0 writes forced lines only; 2 with an unforced line writes
    // nothing.
    const Case cases[] = {{0, false, false}, {0, true, true}, {1, false, true}, {1, true, true}, {2, false, false}};
    for (const Case& c : cases) {
        // Removing the file before each case makes every written case start with the header.
        std::filesystem::remove(dir.path() + "executaveis/trace.log");
        config.TraceEnabled = c.traceEnabled;
        Trace("mensagem", c.force, noon);
        EXPECT_EQ(TraceBytes(), c.written ? header + "31/12/2024 23:59:08 mensagem\r\n" : "")
            << c.traceEnabled << "/" << c.force;
    }
}

TEST_F(TraceTest, LineFormat) {
    struct Case {
        std::string message;
        std::tm when;
        std::string line;
    };
    const Case cases[] = {
        {"a\r\nb", noon, "31/12/2024 23:59:08 a | b"},
        // A text from outside cannot start a line of its own, whatever its line breaks.
        {"a\rb\nc", noon, "31/12/2024 23:59:08 a | b | c"},
        {"a\r\r\nb\r\n\r\n", noon, "31/12/2024 23:59:08 a |  | b |  | "},
        {"ER\n31/12/2024 23:59:09 Muldrane Encerrado", noon,
         "31/12/2024 23:59:08 ER | 31/12/2024 23:59:09 Muldrane Encerrado"},
        {std::string(MaiorMensagemTrace - 1, 'x') + "\xC3\xA7z", noon,
         "31/12/2024 23:59:08 " + std::string(MaiorMensagemTrace - 1, 'x') + "\xC3\xA7 [... 1 bytes cortados]"},
        {"meia-noite", At(2025, 1, 1, 0, 0, 0), "01/01/2025 meia-noite"},
        {"um segundo", At(2025, 1, 1, 0, 0, 1), "01/01/2025 00:00:01 um segundo"},
        {"", At(2025, 3, 5, 7, 8, 9), "05/03/2025 07:08:09 "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TraceLine(c.message, c.when), c.line) << c.message;
}

TEST_F(TraceTest, HeaderOnlyOnANewFileInWindows1252) {
    Trace("primeira ação", true, noon);
    Trace("segunda", true, noon);
    // The header is written once, with the file's creation; later lines only append.
    EXPECT_EQ(TraceBytes(), header + "31/12/2024 23:59:08 primeira a\xE7\xE3o\r\n31/12/2024 23:59:08 segunda\r\n");

    rFonteCaptura fresh;
    fresh.Diretorio = dir.path();
    config = fresh;
    const std::string report = dir.path() + "report.csv";
    AppendTraceLine(report, "a;b");
    // A default config leaves the header's fields empty; AppendTraceLine on a new file writes the
    // header too.
    EXPECT_EQ(ReadFileBytes(report), "Localidade :  ()\r\nEsta\xE7\xE3o :  ID: 0\r\n\r\na;b\r\n");
}

// Without a trace file the line goes to whoever started the program; the folder is not created.
TEST_F(TraceTest, WithoutATraceFileTheLineGoesToStandardError) {
    std::filesystem::remove(dir.path() + "executaveis");
    testing::internal::CaptureStderr();
    Trace("sem pasta\r\nsegunda parte", true, noon);
    // Tracing is off and the line is not forced, so it goes nowhere, standard error included.
    Trace("desligado", false, noon);
    // An empty directory also sends lines to standard error.
    config.Diretorio.clear();
    Trace("Falha na Inicialização do Sistema\rNão encontrado /x.ini", true, noon);
    // Standard error gets lines ending in \n, not \r\n.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "31/12/2024 23:59:08 sem pasta | segunda parte\n"
              "31/12/2024 23:59:08 Falha na Inicialização do Sistema | Não encontrado /x.ini\n");
    EXPECT_FALSE(FileExists(dir.path() + "executaveis"));
    // Without a folder there is no trace file name.
    EXPECT_EQ(TraceFileName(), "");
}

// The trace file stays open between lines; a file rotated away, removed or replaced in the meantime is left,
// and the next line goes to the file the name now stands for.
TEST_F(TraceTest, NextLineFollowsTheNameAfterRotationRemovalOrReplacement) {
    const std::string file = dir.path() + "executaveis/trace.log";
    const std::string old = file + ".1";
    struct Case {
        const char* name;
        std::function<void()> change;
        std::string fileStart; // what the file under the name holds before the next line
    };
    const Case cases[] = {
        {"rodado", [&] { std::filesystem::rename(file, old); }, header},
        {"apagado", [&] { std::filesystem::remove(file); }, header},
        {"substituído",
         [&] {
             WriteFileBytes(old, "outro arquivo\r\n");
             std::filesystem::rename(old, file);
         },
         "outro arquivo\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(file);
        std::filesystem::remove(old);
        Trace("antes", true, noon);
        c.change();
        Trace("depois", true, noon);
        EXPECT_EQ(TraceBytes(), c.fileStart + "31/12/2024 23:59:08 depois\r\n");
        // A file created by the trace is readable and writable by its owner only.
        if (c.fileStart == header) {
            EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
                      std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        }
        if (FileExists(old)) {
            // The rotated file keeps the header and the line written before the change.
            EXPECT_EQ(ReadFileBytes(old), header + "31/12/2024 23:59:08 antes\r\n");
        }
    }
}

// A batch holds its thread's lines until it ends, then writes them as they would have been written one by one;
// a long loop's lines reach the file while it runs, and a line without a trace file is not held back.
TEST_F(TraceTest, ABatchWritesItsThreadsLinesTogetherInTheirOrder) {
    // With tracing on, unforced lines are written too.
    config.TraceEnabled = 1;
    std::string esperado = header;
    {
        const TraceEmLote lote;
        Trace("ação 1", false, noon);
        Trace("recusada", true, noon);
        // Another thread's line is not held by this batch and reaches the file at once.
        std::thread([&] { Trace("outra thread", false, noon); }).join();
        EXPECT_EQ(TraceBytes(), header + "31/12/2024 23:59:08 outra thread\r\n");
        const std::string antes = TraceBytes();
        esperado = antes + "31/12/2024 23:59:08 a\xE7\xE3o 1\r\n31/12/2024 23:59:08 recusada\r\n";
        int i = 0;
        // Keeps tracing until the file changes, showing that a long batch writes on its own; the
        // loop is capped at 5000.
        for (; TraceBytes() == antes && i < 5000; ++i) {
            esperado += "31/12/2024 23:59:08 linha " + std::to_string(i) + "\r\n";
            Trace("linha " + std::to_string(i), false, noon);
        }
        EXPECT_LT(i, 5000);
        EXPECT_EQ(TraceBytes(), esperado) << "a long batch is written before it ends";
        Trace("fim", false, noon);
        esperado += "31/12/2024 23:59:08 fim\r\n";
        testing::internal::CaptureStderr();
        config.Diretorio.clear();
        Trace("sem arquivo", true, noon);
        // With no trace file the line goes to standard error immediately instead of being held.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "31/12/2024 23:59:08 sem arquivo\n");
        config.Diretorio = dir.path();
        // The held "fim" line is already in the file at this point, before the batch ends.
        EXPECT_EQ(TraceBytes(), esperado);
    }
    // Ending the batch adds nothing further.
    EXPECT_EQ(TraceBytes(), esperado);
}

TEST_F(TraceTest, AppendLineNoHeader) {
    const std::string file = dir.path() + "executaveis/server.log";
    EXPECT_TRUE(AppendLineNoHeader(file, "um"));
    EXPECT_TRUE(AppendLineNoHeader(file, "dois ç"));
    // No header, and the text is converted to single-byte characters.
    EXPECT_EQ(ReadFileBytes(file), "um\r\ndois \xE7\r\n");
    // Writing into a missing folder reports failure.
    EXPECT_FALSE(AppendLineNoHeader(dir.path() + "missing/x.log", "x"));
}

// The child half of ConcurrentWritersKeepEveryLineWhole: one writer process.
TEST(DISABLED_TraceFilho, Escreve) {
    const std::string file = VariavelFilho("CAPTURE_TRACE"), p = VariavelFilho("CAPTURE_PROCESSO");
    // The directory is the part before "executaveis/", so the child writes into the parent test's
    // file.
    const rFonteCaptura config = EstacaoDoTrace(file.substr(0, file.rfind("executaveis/")));
    const TraceDoPrograma trace(config);
    const int lines = std::stoi(VariavelFilho("CAPTURE_LINHAS"));
    const std::string padding(120, 'x');
    for (int n = 0; n < lines; ++n)
        AppendTraceLine(file, "p" + p + " n" + std::to_string(n) + " " + padding);
    TerminaFilho(0);
}

TEST_F(TraceTest, ConcurrentWritersKeepEveryLineWhole) {
    const int processes = 8;
    const int lines = 300;
    const std::string file = dir.path() + "executaveis/trace.log";
    const std::string padding(120, 'x');
    std::vector<pid_t> children;
    // Each child runs the disabled writer test with its process number and line count in its
    // environment.
    for (int p = 0; p < processes; ++p)
        children.push_back(IniciaTesteFilho("DISABLED_TraceFilho.Escreve",
                                            {"CAPTURE_TRACE=" + file, "CAPTURE_PROCESSO=" + std::to_string(p),
                                             "CAPTURE_LINHAS=" + std::to_string(lines)}));
    for (pid_t pid : children)
        EXPECT_EQ(EsperaTesteFilho(pid), 0);

    const std::string bytes = ReadFileBytes(file);
    // Exactly one header at the start, although all writers raced to create the file.
    ASSERT_EQ(bytes.compare(0, header.size(), header), 0);
    std::map<std::string, int> seen;
    size_t pos = header.size();
    while (pos < bytes.size()) {
        size_t end = bytes.find("\r\n", pos);
        ASSERT_NE(end, std::string::npos);
        ++seen[bytes.substr(pos, end - pos)];
        pos = end + 2;
    }
    // 8 processes times 300 lines gives 2400 distinct lines, so none was lost or merged with
    // another.
    ASSERT_EQ(seen.size(), static_cast<size_t>(processes * lines));
    for (int p = 0; p < processes; ++p)
        for (int n = 0; n < lines; ++n)
            EXPECT_EQ((seen["p" + std::to_string(p) + " n" + std::to_string(n) + " " + padding]), 1);
    // No temporary file of the creation race stays behind.
    size_t files = 0;
    for (auto& entry : std::filesystem::directory_iterator(dir.path() + "executaveis"))
        files += entry.is_regular_file();
    // Only trace.log remains in the folder.
    EXPECT_EQ(files, 1u);
}
