// libprotocolo.so as programs load it: its one export, a host program whose own station differs, a host with a
// QApplication that sees the library's boxes, and a plain program without Qt.
#include "EmissaoTestSupport.h"
#include "support/BibliotecaTestSupport.h"
#include "support/QtTestApp.h"

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QTimer>

#include <dlfcn.h>

namespace {

// Built alongside the tests, in TEST_BIN_DIR.
const std::string Biblioteca = std::string(TEST_BIN_DIR) + "/libprotocolo.so";

// The library loaded on its own, as the status window's program holds it.
class BibliotecaCarregada {
  public:
    // RTLD_NOW makes unresolved symbols fail at load and RTLD_LOCAL keeps the library's symbols
    // out of the test program's global lookup; gera_ stays null if either dlopen or dlsym fails,
    // which Pronta then reports.
    BibliotecaCarregada() : biblioteca_(dlopen(Biblioteca.c_str(), RTLD_NOW | RTLD_LOCAL)) {
        if (biblioteca_)
            gera_ = reinterpret_cast<Entrada>(dlsym(biblioteca_, "GeraProtocolo"));
    }
    ~BibliotecaCarregada() {
        if (biblioteca_)
            dlclose(biblioteca_);
    }
    // Copying is deleted because two copies would dlclose the same handle.
    BibliotecaCarregada(const BibliotecaCarregada&) = delete;
    BibliotecaCarregada& operator=(const BibliotecaCarregada&) = delete;

    bool Pronta() const { return gera_ != nullptr; }
    // Calls through gera_ unchecked: callers assert Pronta first.
    int32_t GeraProtocolo(const std::string& ini) const { return gera_(ini.c_str()); }

  private:
    using Entrada = int32_t (*)(const char*);
    void* biblioteca_;
    Entrada gera_ = nullptr;
};

// A station with one process awaiting its receipt 42; its database module is closed afterwards, so that what
// the test program does next reaches another station.
std::unique_ptr<EstacaoEmissao> EstacaoComProcesso() {
    auto e = std::make_unique<EstacaoEmissao>();
    EstacaoEmissao::Processo(e->Db(), 1);
    EstacaoEmissao::Valor(e->Db(), 1, 1, "NUMESTOQUE", "E1");
    e->ProximoProtocolo(42);
    e->estacao->FechaModulo();
    return e;
}

// What a station's own tables say, read through a connection of the test's own.
struct TabelasDaEstacao {
    explicit TabelasDaEstacao(const TestStation& estacao) { banco.SetParams({"PATH=" + estacao.DbDir()}); }
    int Inteiro(const std::string& sql) {
        Query q(banco);
        q.Add(sql);
        q.Open();
        // First column of the first row, or -1 when the query returns no row.
        return q.Next() ? q.Int(q.FieldNames().front()) : -1;
    }
    Database banco;
};

TEST(BibliotecaProtocolo, ExportsGeraProtocoloAloneAndUsesNoCoreOfTheProgramThatLoadsIt) {
    ConfereExportacaoUnica(Biblioteca, "GeraProtocolo");
}

TEST(BibliotecaProtocolo, HostWithAnotherStationKeepsItsOwnConfigurationAndTables) {
    const std::unique_ptr<EstacaoEmissao> outra = EstacaoComProcesso();
    // The program's own station, with a process that would qualify too.
    TestStation propria;
    EstacaoEmissao::Classe(propria.Db(), 10, "Contratos");
    EstacaoEmissao::Processo(propria.Db(), 1);
    // A copy taken before the library runs, compared afterwards to show the host's own
    // configuration is left as it was.
    const rFonteCaptura antes = propria.Estacao().Config;

    BibliotecaCarregada biblioteca;
    ASSERT_TRUE(biblioteca.Pronta()) << dlerror();
    // The library is given only the other station's ini, and must return the server's receipt 42
    // for that station.
    EXPECT_EQ(biblioteca.GeraProtocolo(outra->estacao->Ini()), 42);

    EXPECT_EQ(propria.Estacao().Config.Diretorio, antes.Diretorio);
    EXPECT_EQ(propria.Estacao().Config.TraceEnabled, 0);
    EXPECT_EQ(propria.Estacao().IniFileName, propria.Ini());
    EXPECT_EQ(ContaSql(propria.Db(), "select ProtocoloId from CaptureProcs"), 0);
    EXPECT_EQ(ContaSql(propria.Db(), "select count(*) from Protocolos"), 0);
    EXPECT_EQ(propria.TraceText(), "");

    // The other station's tables carry the receipt on both the process and the receipt table, and
    // its trace shows the issue started.
    TabelasDaEstacao tabelas(*outra->estacao);
    EXPECT_EQ(tabelas.Inteiro("select ProtocoloId from CaptureProcs"), 42);
    EXPECT_EQ(tabelas.Inteiro("select ProtocoloId from Protocolos"), 42);
    EXPECT_GE(PaginasPdf(outra->Arquivo(42)), 1);
    EXPECT_NE(outra->estacao->TraceText().find("Inicia Protocolo - Versão:"), std::string::npos);
}

TEST(BibliotecaProtocolo, MessagesAreBoxesOfTheHostsApplication) {
    TestApp();
    const std::unique_ptr<EstacaoEmissao> e = EstacaoComProcesso();
    std::vector<std::pair<std::string, std::string>> caixas;
    QTimer vigia;
    // Every 20 ms the timer accepts whatever modal message box is active and records its title and
    // text, so a box the library opens in the host's QApplication neither blocks the test nor goes
    // unseen.
    QObject::connect(&vigia, &QTimer::timeout, &vigia, [&caixas] {
        if (auto* caixa = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            caixas.emplace_back(caixa->windowTitle().toStdString(), caixa->text().toStdString());
            caixa->accept();
        }
    });
    vigia.start(20);
    BibliotecaCarregada biblioteca;
    ASSERT_TRUE(biblioteca.Pronta()) << dlerror();
    EXPECT_EQ(biblioteca.GeraProtocolo(e->estacao->Ini()), 42);
    EXPECT_TRUE(caixas.empty());
    // The only process already carries receipt 42, so the second call returns -1 and shows exactly
    // one box.
    EXPECT_EQ(biblioteca.GeraProtocolo(e->estacao->Ini()), -1);
    EXPECT_EQ(caixas, (std::vector<std::pair<std::string, std::string>>{
                          {"Captura Eletrônica de Documentos - Ordalis", "Não há Processos para Gerar protocolo"}}));
}

TEST(BibliotecaProtocolo, PlainProgramGetsTheReceiptAndTheTextsInTheTrace) {
    const std::unique_ptr<EstacaoEmissao> e = EstacaoComProcesso();
    // Leak detection is turned off for the child host program, and both paths are single-quoted
    // for the shell.
    const std::string comando =
        "ASAN_OPTIONS=detect_leaks=0 '" + std::string(TEST_BIN_DIR) + "/host-protocolo' '" + e->estacao->Ini() + "'";
    std::string saida;
    ASSERT_EQ(RunCommand(comando, &saida), 0) << saida;
    EXPECT_EQ(saida, "42\n");
    EXPECT_GE(PaginasPdf(e->Arquivo(42)), 1);
    // The receipt number appears in the PDF zero-padded to seven digits.
    EXPECT_NE(TextoPdf(e->Arquivo(42)).find("0000042"), std::string::npos);
    TabelasDaEstacao tabelas(*e->estacao);
    EXPECT_EQ(tabelas.Inteiro("select ProtocoloId from CaptureProcs"), 42);

    ASSERT_EQ(RunCommand(comando, &saida), 0) << saida;
    // Without Qt the second run's message goes to the station's trace, once, in place of a box.
    EXPECT_EQ(saida, "-1\n");
    const std::vector<std::string> mensagens = e->estacao->TraceMessages();
    EXPECT_EQ(std::count(mensagens.begin(), mensagens.end(), "Não há Processos para Gerar protocolo"), 1);
}

} // namespace
