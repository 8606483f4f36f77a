// On a machine shared with other users, what the station writes is its user's alone: the database with the
// password digests and index values, the trace, the reports, the packages and the working folders.
#include "capture/ConclusaoTestSupport.h"
#include "capture/UPacote.h"
#include "foundation/UTrace.h"
#include "foundation/Udb.h"
#include "serverlink/ULimpeza.h"
#include "station/UInicializacao.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace conclusao_teste;

TestStationOptions SemBanco() {
    TestStationOptions o;
    o.abreBanco = false;
    return o;
}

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
    DefineSondaEspacoLivre([](const std::string&) { return std::optional<uint64_t>(uint64_t(10) << 30); });
    ASSERT_TRUE(InicializaSistema("Capture", false, false, estacao.Ini())) << estacao.TraceText();
    DefineSondaEspacoLivre(nullptr);
    Definicoes();
    SessionUserName = "operador";
    Config.GravarControle = 1;
    PreparaProcesso(sessao, 70, "Maria", {NomePaginaTeste(70, 1)});
    CriaPagina(DirImages + NomePaginaTeste(70, 1), 3);
    ASSERT_TRUE(ConcluiProcesso(sessao, FindDatabase(), false).Ok()) << estacao.TraceText();
    Config.GravarControle = 0;
    const std::string relatorio = NomeRelatorio("C", LocalNow());
    ASSERT_TRUE(AdicionaLinhaRelatorio(relatorio, "5001,Maria"));
    Trace("linha do trace", true);

    const std::string controle = DiretorioControle(71);
    const std::vector<std::string> arquivos = {
        estacao.DbFile(), estacao.DbFile() + "-wal", estacao.DbFile() + "-shm",        estacao.TraceFile(),
        relatorio,        CaminhoPacote(70),         DirControle + "Processo070/5.txt"};
    for (const std::string& arquivo : arquivos)
        EXPECT_EQ(Modo(arquivo), 0600u) << arquivo;
    for (const std::string& pasta : {DirImages, DirZip, DirTemp, DirRelatorios, DirControle, controle})
        EXPECT_EQ(Modo(pasta), 0700u) << pasta;

    std::string motivo;
    const auto outro = SegundoUsuario(motivo);
    if (!outro)
        GTEST_SKIP() << motivo;
    for (const std::string& arquivo : arquivos) {
        const int lido = ComoUsuario(*outro, "DISABLED_ArquivosPrivadosFilho.Le", {"CAPTURE_ARQUIVO=" + arquivo});
        EXPECT_EQ(lido, 0) << "outro usuário leu " << arquivo;
    }
}

// A database of an earlier version, readable by everyone, is the station user's alone once opened again.
TEST(ArquivosPrivados, BancoAntigoAbertoATodosFicaSoDoUsuario) {
    TestStation estacao;
    estacao.FechaModulo();
    chmod(estacao.DbFile().c_str(), 0644);
    TDataModule1 modulo;
    ASSERT_TRUE(OpenDatabase(estacao.PrivateDir(), false));
    ASSERT_TRUE(CreateMissingTables(false));
    EXPECT_EQ(Modo(estacao.DbFile()), 0600u);
}

// The child half: 1 when the other user could open the file.
TEST(DISABLED_ArquivosPrivadosFilho, Le) {
    AssumeOutroUsuario();
    const int fd = open(VariavelFilho("CAPTURE_ARQUIVO").c_str(), O_RDONLY);
    TerminaFilho(fd >= 0 ? 1 : 0);
}

} // namespace
