/*
 * Tests the INI profile reader and writer: lookup and number-parsing rules, how UTF-8 and
 * Windows-1252 files are told apart and kept, line-level edits by SetProfileValue, and how
 * WriteProfileString and WriteProfileInteger treat mode, owner, bad values and concurrent use. The
 * DISABLED_ProfileFilho tests are child halves. Profile tests start them through IniciaTesteFilho
 * or ComoUsuario and pass arguments in environment variables that the child reads with
 * VariavelFilho. The parent learns each child's outcome from the exit code that TerminaFilho sets.
 * Tests that need a second local user skip, or drop their owner checks, when SegundoUsuario offers
 * none.
 */
#include "ScopedEnv.h"
#include "foundation/UEstacao.h"
#include "foundation/UProfile.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// The text mixes CRLF lines with a final LF-only line. It also holds a key before any section, a
// repeated section differing only in case, and a Windows-1252 byte in a key and a value, so one
// parse feeds every expectation below.
TEST(Profile, ReadsLikeTheWindowsProfileRoutines) {
    const std::string ini = "; comment\r\n"
                            "orphan=before any section\r\n"
                            "[Geral]\r\n"
                            "  Texto  =  com brancos  \r\n"
                            "Aspas=\"entre aspas\"\r\n"
                            "Simples='x'\r\n"
                            "Dup=first\r\n"
                            "dup=second\r\n"
                            "Hex=0x1F\r\n"
                            "HexMax=0xFFFFFFFF\r\n"
                            "Neg=-12\r\n"
                            "Plus=+7\r\n"
                            "Bad=12abc\r\n"
                            "Big=2147483648\r\n"
                            "Empty=\r\n"
                            "Virgula=8,5\r\n"
                            "Ponto=8.25\r\n"
                            "Exp=1e3\r\n"
                            "DoisSep=1.2.3\r\n"
                            "Inf=inf\r\n"
                            "Acento\xE7=cp\xE7\r\n"
                            "semigual\r\n"
                            "[GERAL]\r\n"
                            "Late=never seen\r\n"
                            "[  Outra  ]\r\n"
                            "K=v\n";
    // FromBytes parses the text in memory, so no file is involved.
    const ProfileFile p = ProfileFile::FromBytes(ini);
    struct Case {
        const char* section;
        const char* key;
        std::string expected;
    };
    // Section and key lookups ignore case, including the non-ASCII Ç against the stored ç. Blanks
    // are trimmed and one pair of double or single quotes is stripped. The first "Dup" wins. The
    // later "[GERAL]" is never searched, so "Late" falls back to the default. "[  Outra  ]"
    // matches "Outra". A key before any section and a line without '=' are invisible. A present
    // empty value gives "", not the default. Windows-1252 bytes come back as UTF-8.
    const Case strings[] = {
        {"geral", "TEXTO", "com brancos"},
        {"Geral", "Aspas", "entre aspas"},
        {"Geral", "Simples", "x"},
        {"Geral", "DUP", "first"},
        {"Geral", "Late", "def"},
        {"Outra", "k", "v"},
        {"Geral", "orphan", "def"},
        {"Geral", "Empty", ""},
        {"Geral", "semigual", "def"},
        {"geral", "ACENTO\xC3\x87", "cp\xC3\xA7"},
        {"Nada", "K", "def"},
    };
    for (const Case& c : strings)
        EXPECT_EQ(p.ReadString(c.section, c.key, "def"), c.expected) << c.section << "/" << c.key;

    // Hex with 0x and a leading sign are accepted, and 0xFFFFFFFF wraps to -1 as a 32-bit value.
    // Trailing junk, 2147483648 (one past the int maximum), an empty value, text and a missing key
    // all give the default 99.
    const std::pair<const char*, int> ints[] = {
        {"Hex", 31}, {"HexMax", -1}, {"Neg", -12},  {"Plus", 7},     {"Bad", 99},
        {"Big", 99}, {"Empty", 99},  {"Texto", 99}, {"Missing", 99},
    };
    for (const auto& [key, expected] : ints)
        EXPECT_EQ(p.ReadInteger("Geral", key, 99), expected) << key;

    // A comma or a dot serves as the decimal point, and an exponent is accepted. A second
    // separator, "inf" and hex all fall back to -1, while "Neg" genuinely parses to -12.
    const std::pair<const char*, double> floats[] = {
        {"Virgula", 8.5}, {"Ponto", 8.25}, {"Exp", 1000}, {"DoisSep", -1}, {"Inf", -1}, {"Hex", -1}, {"Neg", -12},
    };
    for (const auto& [key, expected] : floats)
        EXPECT_DOUBLE_EQ(p.ReadFloat("Geral", key, -1), expected) << key;
}

TEST(Profile, Utf8FileIsReadAsUtf8) {
    // With a byte-order mark and valid UTF-8 after it, the value passes through unchanged.
    const ProfileFile p = ProfileFile::FromBytes("\xEF\xBB\xBF[Geral]\r\nNome=Esta\xC3\xA7\xC3\xA3o\r\n");
    EXPECT_EQ(p.ReadString("Geral", "Nome", ""), "Esta\xC3\xA7\xC3\xA3o");
}

// A byte-order mark in front of a Windows-1252 file: the mark is no part of the first section's name.
TEST(Profile, MarkedWindows1252FileKeepsItsFirstSection) {
    TempDir dir;
    const std::string ini = dir.path() + "station.ini";
    WriteFileBytes(ini, "\xEF\xBB\xBF[Geral]\r\nDiretorio=" + dir.path() + "\r\nOrigem=Esta\xE7\xE3o\r\n");
    const ProfileFile p = ProfileFile::Load(ini);
    EXPECT_EQ(p.ReadString("Geral", "Diretorio", ""), dir.path());
    EXPECT_EQ(p.ReadString("Geral", "Origem", ""), "Estação");
    TEstacao estacao;
    // LoadConfig reads the same marked file and must decode Origem the same way the ProfileFile
    // does.
    ASSERT_TRUE(LoadConfig(ini, estacao).Ok());
    EXPECT_EQ(estacao.Config.Origem, "Estação");
    // The write keeps the mark and stores the new value as Windows-1252 bytes, because that is the
    // file's encoding.
    ASSERT_TRUE(WriteProfileString(ini, "Geral", "Novo", "ação").Ok());
    EXPECT_EQ(ReadFileBytes(ini),
              "\xEF\xBB\xBF[Geral]\r\nDiretorio=" + dir.path() + "\r\nOrigem=Esta\xE7\xE3o\r\nNovo=a\xE7\xE3o\r\n");
}

// A write never changes how the rest of the file reads: such a value is refused and the file stays as it was.
TEST(Profile, WriteThatWouldChangeTheEncodingIsRefused) {
    struct Case {
        const char* name;
        std::string before;
        std::string value;
    };
    // Each value would change how the whole file is read. In the third case the value's
    // Windows-1252 form is itself valid UTF-8, so the file would start reading as UTF-8.
    const Case cases[] = {
        {"invalid UTF-8 into a UTF-8 file", "[S]\r\nA=\xC3\xA7\r\n", "\xE7"},
        {"invalid UTF-8 into a Windows-1252 file", "[S]\r\nA=\xE7\r\n", "a\xFFz"},
        {"Windows-1252 bytes that read as UTF-8", "[S]\r\nA=1\r\n", "\xC3\x83\xC2\xA9"},
    };
    TempDir dir;
    const std::string ini = dir.path() + "station.ini";
    for (const Case& c : cases) {
        // The file is rewritten before each case so every write starts from that case's own bytes.
        WriteFileBytes(ini, c.before);
        const rResultado gravado = WriteProfileString(ini, "S", "K", c.value);
        EXPECT_FALSE(gravado.Ok()) << c.name;
        EXPECT_FALSE(gravado.Mensagem.empty()) << c.name;
        // A refused write must leave the file byte for byte as it was.
        EXPECT_EQ(ReadFileBytes(ini), c.before) << c.name;
    }
}

TEST(Profile, SetValueChangesOnlyItsLine) {
    // The base text has a comment, blanks around '=', a blank line, an LF-only section header and
    // an unterminated last line, so each edit rule meets an awkward neighbour.
    const std::string base = "; cabeçalho\r\n"
                             "[Geral]\r\n"
                             "Diretorio = C:\\x\r\n"
                             "; nota\r\n"
                             "Trace=0\r\n"
                             "\r\n"
                             "[Outra]\n"
                             "K=v";
    struct Case {
        const char* name;
        std::string before;
        const char* section;
        const char* key;
        std::string value;
        std::string after;
    };
    // A replacement keeps the key's spelling and everything before '=', but drops the old spacing
    // after it: " C:\x" becomes "/base/". A new key goes after the section's last key, before the
    // blank line. An unterminated last line gets CRLF before anything is appended. Only the first
    // of repeated sections and keys changes. Values are written in Windows-1252 unless the file is
    // already UTF-8.
    const Case cases[] = {
        {"replace keeps key spelling and spacing", base, "geral", "DIRETORIO", "/base/",
         "; cabeçalho\r\n[Geral]\r\nDiretorio =/base/\r\n; nota\r\nTrace=0\r\n\r\n[Outra]\nK=v"},
        {"new key after the section's last key", base, "Geral", "Novo", "1",
         "; cabeçalho\r\n[Geral]\r\nDiretorio = C:\\x\r\n; nota\r\nTrace=0\r\nNovo=1\r\n\r\n[Outra]\nK=v"},
        {"key in an unterminated last line", base, "Outra", "K", "w",
         "; cabeçalho\r\n[Geral]\r\nDiretorio = C:\\x\r\n; nota\r\nTrace=0\r\n\r\n[Outra]\nK=w"},
        {"new key after an unterminated last line", base, "Outra", "L", "2",
         "; cabeçalho\r\n[Geral]\r\nDiretorio = C:\\x\r\n; nota\r\nTrace=0\r\n\r\n[Outra]\nK=v\r\nL=2\r\n"},
        {"new section at the end", base, "Nova", "A", "b",
         "; cabeçalho\r\n[Geral]\r\nDiretorio = C:\\x\r\n; nota\r\nTrace=0\r\n\r\n[Outra]\nK=v\r\n[Nova]\r\nA=b\r\n"},
        {"empty file", "", "S", "K", "v", "[S]\r\nK=v\r\n"},
        {"empty section", "[S]\r\n[T]\r\n", "S", "K", "v", "[S]\r\nK=v\r\n[T]\r\n"},
        {"first of repeated keys and sections", "[S]\r\nK=1\r\nK=2\r\n[s]\r\nK=3\r\n", "S", "k", "9",
         "[S]\r\nK=9\r\nK=2\r\n[s]\r\nK=3\r\n"},
        {"written in Windows-1252", "[S]\r\nK=v\r\n", "S", "K", "Ação", "[S]\r\nK=A\xE7\xE3o\r\n"},
        {"Windows-1252 file keeps its other bytes", "[S]\r\nA=\xE7\r\nK=v\r\n", "S", "K", "é",
         "[S]\r\nA=\xE7\r\nK=\xE9\r\n"},
        {"UTF-8 file stays UTF-8", "[S]\r\nA=\xC3\xA7\r\nK=v\r\n", "S", "K", "é",
         "[S]\r\nA=\xC3\xA7\r\nK=\xC3\xA9\r\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SetProfileValue(c.before, c.section, c.key, c.value), c.after) << c.name;
}

// Returns the permission bits, or 07777 when stat fails; no tested mode equals 07777, so a missing
// file fails the comparison.
mode_t Modo(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 07777;
}

// A write keeps the file's mode, owner and group: a group-shared station file stays the group's. A new file is
// the writer's alone.
TEST(Profile, WriteKeepsTheFileItsModeAndItsOwner) {
    std::string motivo;
    // When no second user is available, the loop below checks only mode and contents, not
    // ownership.
    const auto outro = SegundoUsuario(motivo);
    for (const mode_t modo : {0600u, 0644u, 0660u}) {
        SCOPED_TRACE(modo);
        TempDir dir;
        const std::string path = dir.path() + "station.ini";
        const std::string before = "; coment\xE1rio \xE9\r\n[Geral]\r\nA=1\r\n\r\n;fim\r\n";
        WriteFileBytes(path, before);
        chmod(path.c_str(), modo);
        // Root writes a file another user owns.
        if (outro) {
            ASSERT_EQ(chown(path.c_str(), outro->uid, outro->gid), 0);
        }
        const rResultado texto = WriteProfileString(path, "Geral", "B", "dois");
        ASSERT_TRUE(texto.Ok()) << texto.Mensagem;
        // The integer is written in decimal, so 0x10 lands as "16". B was appended right after A,
        // before the blank line and the trailing comment.
        const rResultado numero = WriteProfileInteger(path, "Geral", "A", 0x10);
        ASSERT_TRUE(numero.Ok()) << numero.Mensagem;
        EXPECT_EQ(ReadFileBytes(path), "; coment\xE1rio \xE9\r\n[Geral]\r\nA=16\r\nB=dois\r\n\r\n;fim\r\n");
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, modo);
        if (outro) {
            EXPECT_EQ(st.st_uid, outro->uid);
            EXPECT_EQ(st.st_gid, outro->gid);
        }
        EXPECT_EQ(ProfileFile::Load(path).ReadInteger("geral", "a", 0), 16);
    }
    TempDir dir;
    // A file the writer has to create is expected to end up with mode 0600.
    ASSERT_TRUE(WriteProfileString(dir.path() + "nova.ini", "Geral", "A", "1").Ok());
    EXPECT_EQ(Modo(dir.path() + "nova.ini"), 0600u);
}

// A file that grants nobody write access is read-only, for root too: the write fails and nothing changes.
TEST(Profile, ReadOnlyFileIsNotWritten) {
    // Neither mode has any write bit, so the exact message and the unchanged bytes and mode are
    // all checked.
    for (const mode_t modo : {0400u, 0444u}) {
        TempDir dir;
        const std::string path = dir.path() + "station.ini";
        WriteFileBytes(path, "[WorkStation]\r\nId=0\r\n");
        chmod(path.c_str(), modo);
        const rResultado gravado = WriteProfileString(path, "WorkStation", "Id", "1234");
        EXPECT_FALSE(gravado.Ok());
        EXPECT_EQ(gravado.Mensagem, "Não foi possível gravar " + path + ": o arquivo é somente leitura");
        EXPECT_EQ(ReadFileBytes(path), "[WorkStation]\r\nId=0\r\n");
        EXPECT_EQ(Modo(path), modo);
    }
}

// The child half of SecondUserWritesOnlyWhatItsGroupMayWrite: writes one key as the other user; 0 when written.
TEST(DISABLED_ProfileFilho, EscreveComoOutroUsuario) {
    AssumeOutroUsuario();
    // Exit code 0 means written and 1 means refused; the parent reads it through ComoUsuario.
    TerminaFilho(WriteProfileString(VariavelFilho("CAPTURE_INI"), "WorkStation", "Id", "1234").Ok() ? 0 : 1);
}

// Another local user writes a station file of its group in place (it may not write the folder) and leaves it its
// owner's and group's, and cannot write one its group may only read.
TEST(Profile, SecondUserWritesOnlyWhatItsGroupMayWrite) {
    std::string motivo;
    const auto outro = SegundoUsuario(motivo);
    if (!outro)
        GTEST_SKIP() << motivo;
    for (const mode_t modo : {0660u, 0640u}) {
        SCOPED_TRACE(modo);
        TempDir dir;
        // With the folder at 0755 the other user can open the file but cannot create entries
        // beside it, so only an in-place write can succeed.
        chmod(dir.path().c_str(), 0755);
        const std::string path = dir.path() + "station.ini";
        WriteFileBytes(path, "[WorkStation]\r\nId=0\r\n");
        // The file stays owned by uid 0 with the other user's group. Under 0660 that group may
        // write; under 0640 it may only read.
        ASSERT_EQ(chown(path.c_str(), 0, outro->gid), 0);
        chmod(path.c_str(), modo);
        // The station's user has read it: its lock exists, open to whoever may read the file.
        ProfileFile::Load(path);
        const int escrito =
            ComoUsuario(*outro, "DISABLED_ProfileFilho.EscreveComoOutroUsuario", {"CAPTURE_INI=" + path});
        // The child succeeds only when its group may write, and the content and ownership checks
        // that follow must agree with that.
        EXPECT_EQ(escrito, modo == 0660 ? 0 : 1);
        EXPECT_EQ(ProfileFile::Load(path).ReadString("WorkStation", "Id", ""), modo == 0660 ? "1234" : "0");
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, modo);
        EXPECT_EQ(st.st_uid, 0u);
        EXPECT_EQ(st.st_gid, outro->gid);
    }
}

TEST(Profile, WriteRefusesValuesThatWouldSplitTheLine) {
    TempDir dir;
    const std::string path = dir.path() + "station.ini";
    // Each triple would break the line structure: a line break in the value, ']' in the section,
    // '=' in the key, an empty name, or a key starting, after blanks, with '[' or ';'.
    const std::string refused[][3] = {
        {"Geral", "K", "a\r\nb"}, {"Geral", "K", "a\nb"}, {"Ge]ral", "K", "v"}, {"Geral", "K=1", "v"},
        {"", "K", "v"},           {"Geral", "", "v"},     {"Geral", "[K", "v"}, {"Geral", " [K", "v"},
        {"Geral", " ;K", "v"},    {"Geral", "\t;K", "v"},
    };
    for (const auto& r : refused) {
        const rResultado gravado = WriteProfileString(path, r[0], r[1], r[2]);
        EXPECT_FALSE(gravado.Ok()) << r[0] << "/" << r[1];
        EXPECT_FALSE(gravado.Mensagem.empty());
    }
    // Refusal happens before anything touches the disk, so the file is never created.
    EXPECT_FALSE(FileExists(path));
}

TEST(Profile, WriteFailureIsReported) {
    // The error message must name the path that failed.
    const rResultado gravado = WriteProfileString("/nonexistent-folder/x.ini", "S", "K", "v");
    EXPECT_FALSE(gravado.Ok());
    EXPECT_NE(gravado.Mensagem.find("/nonexistent-folder/x.ini"), std::string::npos) << gravado.Mensagem;
}

TEST(Profile, BareNamesResolveToTheProfileFolder) {
    struct Case {
        const char* systemRoot;
        const char* xdg;
        const char* home;
        const char* name;
        std::string expected;
    };
    // A non-empty SYSTEMROOT wins, without doubling a trailing slash. Otherwise an absolute
    // XDG_CONFIG_HOME plus "ordalis" is used, and a relative one is ignored in favour of
    // HOME/.config/ordalis. Names starting with "./" or "/" are kept as given.
    const Case cases[] = {
        {"/win", "/xdg", "/home/u", "a.ini", "/win/a.ini"},
        {"/win/", nullptr, "/home/u", "a.ini", "/win/a.ini"},
        {"", "/xdg", "/home/u", "a.ini", "/xdg/ordalis/a.ini"},
        {nullptr, "/xdg", "/home/u", "a.ini", "/xdg/ordalis/a.ini"},
        {nullptr, "relative", "/home/u", "a.ini", "/home/u/.config/ordalis/a.ini"},
        {nullptr, nullptr, "/home/u", "a.ini", "/home/u/.config/ordalis/a.ini"},
        {"/win", nullptr, nullptr, "./a.ini", "./a.ini"},
        {"/win", nullptr, nullptr, "/etc/x/a.ini", "/etc/x/a.ini"},
    };
    for (const Case& c : cases) {
        ScopedEnv root("SYSTEMROOT", c.systemRoot);
        ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(ResolveProfilePath(c.name), c.expected) << c.name;
    }
}

TEST(Profile, WriterCreatesTheDefaultFolderForBareNames) {
    TempDir dir;
    ScopedEnv root("SYSTEMROOT", nullptr);
    ScopedEnv xdg("XDG_CONFIG_HOME", (dir.path() + "cfg").c_str());
    // The writer creates the missing cfg/ordalis folders, and Load resolves the same bare name
    // back to the file.
    ASSERT_TRUE(WriteProfileString("bare.ini", "S", "K", "v").Ok());
    EXPECT_EQ(ReadFileBytes(dir.path() + "cfg/ordalis/bare.ini"), "[S]\r\nK=v\r\n");
    EXPECT_EQ(ProfileFile::Load("bare.ini").ReadString("S", "K", ""), "v");
}

// The writer children and the parent's final check both count keys with this.
constexpr int kProfileWrites = 200;

// The child halves of ConcurrentWritersLoseNoKeyAndReadersNeverSeeAHalfFile: a writer of one section, and a
// reader that checks the first key until told to stop.
TEST(DISABLED_ProfileFilho, Escreve) {
    const std::string path = VariavelFilho("CAPTURE_INI"), section = VariavelFilho("CAPTURE_SECAO");
    // Writes K0 to K199 in its own section; the first failed write exits with 1.
    for (int n = 0; n < kProfileWrites; ++n)
        if (!WriteProfileInteger(path, section, "K" + std::to_string(n), n).Ok())
            TerminaFilho(1);
    TerminaFilho(0);
}

TEST(DISABLED_ProfileFilho, Le) {
    const std::string path = VariavelFilho("CAPTURE_INI"), stop = VariavelFilho("CAPTURE_PARADA");
    int reads = 0;
    // The reader keeps going until the stop file exists and it has done at least 50 reads. Every
    // load must still find Diretorio intact, so a half-written file fails the child.
    while (!FileExists(stop) || reads < 50) {
        if (ProfileFile::Load(path).ReadString("Geral", "Diretorio", "") != "/base/")
            TerminaFilho(1);
        ++reads;
    }
    TerminaFilho(0);
}

// Two writers share one file on different sections while a reader polls it. All 400 keys must
// survive, so neither writer's update may overwrite the other's.
TEST(Profile, ConcurrentWritersLoseNoKeyAndReadersNeverSeeAHalfFile) {
    TempDir dir;
    const std::string path = dir.path() + "station.ini";
    const std::string stop = dir.path() + "stop";
    WriteFileBytes(path, "; esta\xE7\xE3o\r\n[Geral]\r\nDiretorio=/base/\r\n");

    const std::vector<std::string> files = {"CAPTURE_INI=" + path, "CAPTURE_PARADA=" + stop};
    pid_t reader = IniciaTesteFilho("DISABLED_ProfileFilho.Le", files);
    auto writer = [&](const std::string& section) {
        std::vector<std::string> ambiente = files;
        ambiente.push_back("CAPTURE_SECAO=" + section);
        return IniciaTesteFilho("DISABLED_ProfileFilho.Escreve", ambiente);
    };
    pid_t w1 = writer("Um");
    pid_t w2 = writer("Dois");

    EXPECT_EQ(EsperaTesteFilho(w1), 0);
    EXPECT_EQ(EsperaTesteFilho(w2), 0);
    // The stop file appears only after both writers exit, so the reader's loads overlap all the
    // writes.
    WriteFileBytes(stop, "");
    EXPECT_EQ(EsperaTesteFilho(reader), 0);

    const ProfileFile p = ProfileFile::Load(path);
    for (int n = 0; n < kProfileWrites; ++n) {
        EXPECT_EQ(p.ReadInteger("Um", "K" + std::to_string(n), -1), n);
        EXPECT_EQ(p.ReadInteger("Dois", "K" + std::to_string(n), -1), n);
    }
    // The first 11 bytes are the leading comment line ("; esta", two Windows-1252 bytes, "o",
    // CRLF), which must still be byte for byte the same after 400 writes.
    EXPECT_EQ(ReadFileBytes(path).substr(0, 11), "; esta\xE7\xE3o\r\n");
}
