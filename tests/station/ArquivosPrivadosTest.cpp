// On a machine shared with other users, what the station writes is its user's alone: the database with the
// password digests and index values, the trace, the reports, the packages and the working folders.
#include "capture/ConclusaoTestSupport.h"
#include "capture/UPacote.h"
#include "foundation/UTrace.h"
#include "foundation/Udb.h"
#include "serverlink/ULimpeza.h"
#include "station/UInicializacao.h"
#include "station/UInicio.h"
#include "tests/SessaoCapturaTeste.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace conclusao_teste;

// Options with abreBanco turned off for the station built below.
TestStationOptions SemBanco() {
    TestStationOptions o;
    o.abreBanco = false;
    return o;
}

// Keeps only the nine permission bits; on failure it returns 07777, which matches neither 0600 nor
// 0700, so a missing file fails its check.
mode_t Modo(const std::string& caminho) {
    struct stat st {};
    return stat(caminho.c_str(), &st) == 0 ? st.st_mode & 0777 : 07777;
}

TEST(ArquivosPrivados, SoOUsuarioDaEstacaoLeOQueElaGrava) {
    TSessaoCaptura sessao;
    TestStation estacao(SemBanco());
    // An installed station: its base, program and database folders are open to everyone.
    for (const std::string& pasta : {estacao.Base(), estacao.Base() + "executaveis", estacao.DbDir()})
        chmod(pasta.c_str(), 0755);
    struct DezGigabytes : SondaEspacoLivre {
        // Reports 10 << 30 bytes (10737418240, that is 10 GiB) for any path, giving startup's
        // free-space check plenty of room.
        std::optional<uint64_t> Livre(const std::string&) const override { return uint64_t(10) << 30; }
    } disco;
    estacao.Estacao().Disco = &disco;
    ServicosSistemaInicioEstacao sistema;
    ASSERT_TRUE(InicializaSistema(estacao.Estacao(), "Capture", false, false, estacao.Ini(), sistema))
        << estacao.TraceText();
    // Detached once startup is done, so the station keeps no pointer to this local probe.
    estacao.Estacao().Disco = nullptr;
    Definicoes(estacao.Db());
    estacao.Estacao().SessionUserName = "operador";
    // Turned on only for the conclusion, which is how the control file "Processo070/5.txt" checked
    // below gets written.
    estacao.Estacao().Config.GravarControle = 1;
    PreparaProcesso(sessao, 70, "Maria", {NomePaginaTeste(70, 1)});
    CriaPagina(estacao.Estacao().DirImages + NomePaginaTeste(70, 1), 3);
    ASSERT_TRUE(ConcluiProcesso(estacao.Estacao(), sessao, sessao, estacao.Db(), false, nullptr).Ok())
        << estacao.TraceText();
    estacao.Estacao().Config.GravarControle = 0;
    const std::string relatorio = NomeRelatorio(estacao.Estacao(), "C", LocalNow());
    ASSERT_TRUE(AdicionaLinhaRelatorio(relatorio, "5001,Maria"));
    Trace("linha do trace", true);

    // The control folder of a second process, 71, which must also be 0700.
    const std::string controle = DiretorioControle(estacao.Estacao(), 71);
    // The database, its -wal and -shm companions, the trace, the report, the package and a control
    // file must all be 0600.
    const std::vector<std::string> arquivos = {estacao.DbFile(),
                                               estacao.DbFile() + "-wal",
                                               estacao.DbFile() + "-shm",
                                               estacao.TraceFile(),
                                               relatorio,
                                               CaminhoPacote(estacao.Estacao(), 70),
                                               estacao.Estacao().DirControle + "Processo070/5.txt"};
    for (const std::string& arquivo : arquivos)
        EXPECT_EQ(Modo(arquivo), 0600u) << arquivo;
    for (const std::string& pasta : {estacao.Estacao().DirImages, estacao.Estacao().DirZip, estacao.Estacao().DirTemp,
                                     estacao.Estacao().DirRelatorios, estacao.Estacao().DirControle, controle})
        EXPECT_EQ(Modo(pasta), 0700u) << pasta;

    std::string motivo;
    const auto outro = SegundoUsuario(motivo);
    // The cross-user read needs a second account; without one the test is skipped after the mode
    // checks have run.
    if (!outro)
        GTEST_SKIP() << motivo;
    for (const std::string& arquivo : arquivos) {
        // Runs the disabled child test as the other user with the path in CAPTURE_ARQUIVO; 0 means
        // it could not open the file.
        const int lido = ComoUsuario(*outro, "DISABLED_ArquivosPrivadosFilho.Le", {"CAPTURE_ARQUIVO=" + arquivo});
        EXPECT_EQ(lido, 0) << "outro usuário leu " << arquivo;
    }
}

// A database of an earlier version, readable by everyone, is the station user's alone once opened again.
TEST(ArquivosPrivados, BancoAntigoAbertoATodosFicaSoDoUsuario) {
    TestStation estacao;
    estacao.FechaModulo();
    // Mimics a database left readable by everyone.
    chmod(estacao.DbFile().c_str(), 0644);
    ASSERT_TRUE(OpenDatabase(estacao.Estacao(), estacao.Db(), estacao.PrivateDir(), false).Ok());
    ASSERT_TRUE(CreateMissingTables(estacao.Estacao(), estacao.Db()).Ok());
    // Opening the database and creating the missing tables must narrow the file to 0600.
    EXPECT_EQ(Modo(estacao.DbFile()), 0600u);
}

// The child half: 1 when the other user could open the file.
TEST(DISABLED_ArquivosPrivadosFilho, Le) {
    // The DISABLED_ prefix keeps this out of normal runs; ComoUsuario starts it on purpose as the
    // other user.
    AssumeOutroUsuario();
    const int fd = open(VariavelFilho("CAPTURE_ARQUIVO").c_str(), O_RDONLY);
    // The exit code reports whether open succeeded: 1 if the file could be read, 0 if not.
    TerminaFilho(fd >= 0 ? 1 : 0);
}

} // namespace
