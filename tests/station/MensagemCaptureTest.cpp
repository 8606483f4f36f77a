/*
 * Tests the welcome window TfrmMensagemCapture and its browser area TNavegadorBoasVindas, wired to
 * a TCargaBoasVindas loader the way BoasVindasLigada sets it up. Navigate emits PaginaPedida, the
 * loader fetches and answers through PaginaCarregada, and the browser shows the page or a failure
 * text and signals DocumentComplete. ServidorPaginas serves pages over loopback HTTP and counts
 * requests, so tests can see what the browser fetched. Cases cover local paths and file URLs,
 * unreachable or oversized pages, remote images, reads of resources outside the page folder, and
 * closing during a load.
 */
#include "platform/Cp1252.h"
#include "station/TfrmMensagemCapture.h"
#include "support/ControlesJanela.h"
#include "support/QtTestApp.h"
#include "support/TestStation.h"

#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextDocument>
#include <QTimer>

#include <httplib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

namespace {

// A plain web server on loopback for the welcome page, counting the requests of each path.
class ServidorPaginas {
  public:
    // Handlers are registered before binding. The /bv.html body reads porta_ only when a request
    // arrives, which is after bind_to_any_port has set it.
    ServidorPaginas() {
        servidor_.Get("/bv.html", [this](const httplib::Request& req, httplib::Response& res) {
            Conta(req.path);
            res.set_content("<html><body><p>Boas vindas da loja \xe0 rede</p>"
                            "<img src=\"/logo.png\"><img src=\"http://127.0.0.1:" +
                                std::to_string(porta_) + "/remota.png\"></body></html>",
                            "text/html");
        });
        servidor_.Get("/nada.html", [this](const httplib::Request& req, httplib::Response& res) {
            Conta(req.path);
            res.status = 404;
            res.set_content("<p>sumiu</p>", "text/html");
        });
        servidor_.Get("/grande.html", [this](const httplib::Request& req, httplib::Response& res) {
            Conta(req.path);
            // 20u << 20 is 20 MiB of text, beyond the page size limit that the failure case
            // expects.
            res.set_content(std::string(20u << 20, 'x'), "text/html");
        });
        // A gzip body of a few hundred kilobytes that unpacks to 100 MB.
        servidor_.Get("/bomba.html", [this](const httplib::Request& req, httplib::Response& res) {
            Conta(req.path);
            std::string comprimido;
            RunCommand("head -c 104857600 /dev/zero | gzip -c", &comprimido);
            res.set_header("Content-Encoding", "gzip");
            res.set_content(comprimido, "text/html");
        });
        // The raw-string pattern matches any path ending in .png; each reply is a few bytes marked
        // image/png and counts as an image request.
        servidor_.Get(R"(/.*\.png)", [this](const httplib::Request& req, httplib::Response& res) {
            Conta(req.path);
            res.set_content(std::string("\x89PNG", 4), "image/png");
        });
        // Binding to any free port before listening on its own thread lets the constructor learn
        // the port before serving.
        porta_ = servidor_.bind_to_any_port("127.0.0.1");
        linha_ = std::thread([this] { servidor_.listen_after_bind(); });
        // Waiting for is_running keeps a test from sending a request before the server listens.
        while (!servidor_.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ~ServidorPaginas() {
        // stop must come first, because listen_after_bind blocks until it is called and join would
        // otherwise never return.
        servidor_.stop();
        linha_.join();
    }
    std::string Url(const std::string& caminho) const { return "http://127.0.0.1:" + std::to_string(porta_) + caminho; }
    int Pedidos() const { return pedidos_; }
    int PedidosImagens() const { return imagens_; }

  private:
    // Every request counts; those ending in .png also count as images.
    void Conta(const std::string& caminho) {
        ++pedidos_;
        if (caminho.ends_with(".png"))
            ++imagens_;
    }
    httplib::Server servidor_;
    int porta_ = 0;
    // The counts are atomic because handlers run on server threads while the test reads them.
    std::atomic<int> pedidos_{0};
    std::atomic<int> imagens_{0};
    std::thread linha_;
};

// The welcome window as its owner sets it up: the page it asks for is fetched for it.
struct BoasVindasLigada {
    BoasVindasLigada() {
        // Without these two connections, Navigate would request a page that nobody fetches.
        QObject::connect(Controle<TNavegadorBoasVindas>(frm, "WebBrowser1"), &TNavegadorBoasVindas::PaginaPedida,
                         &carga, &TCargaBoasVindas::Carrega);
        QObject::connect(&carga, &TCargaBoasVindas::PaginaCarregada, Controle<TNavegadorBoasVindas>(frm, "WebBrowser1"),
                         &TNavegadorBoasVindas::MostraPagina);
    }
    TfrmMensagemCapture frm;
    rFonteCaptura config;
    // Declared after config, because members are built in declaration order and the loader takes
    // config.
    TCargaBoasVindas carga{config};
};

struct MensagemCapture : ::testing::Test {
    MensagemCapture() { TestApp(); }

    // The text the browser area shows once the page (or its failure) is in.
    std::string Mostra(const std::string& endereco) {
        BoasVindasLigada ligada;
        TfrmMensagemCapture& frm = ligada.frm;
        // The spy exists before Navigate, so a signal sent during the call is still counted.
        QSignalSpy pronto(Controle<TNavegadorBoasVindas>(frm, "WebBrowser1"), &TNavegadorBoasVindas::DocumentComplete);
        Controle<TNavegadorBoasVindas>(frm, "WebBrowser1")->Navigate(endereco);
        // count() covers a page that finished inside Navigate; otherwise the test waits up to 20
        // s.
        EXPECT_TRUE(pronto.count() > 0 || pronto.wait(20000)) << endereco;
        EXPECT_TRUE(Controle<TNavegadorBoasVindas>(frm, "WebBrowser1")->Carregado());
        return Controle<TNavegadorBoasVindas>(frm, "WebBrowser1")->toPlainText().toStdString();
    }

    TestStation estacao;
    TempDir pasta;
};

// Every failure text starts with this sentence.
const std::string Falha = "Não foi possível carregar a página de boas-vindas.";

TEST_F(MensagemCapture, PaginaLocalPorCaminhoOuFileUrl) {
    const std::string pagina = pasta.path() + "boas vindas.html";
    WriteFileBytes(pagina, "<html><head><title>T</title></head><script>document.write('roda')</script>"
                           "<body><h1>Bem-vindo \xe0 Loja</h1><p>Bom trabalho!</p></body></html>");
    // Three spellings of the same file: a plain path, a file URL with the space as %20, and an
    // upper-case scheme with a localhost host.
    const std::string enderecos[] = {pagina, "file://" + pasta.path() + "boas%20vindas.html",
                                     "FILE://localhost" + pasta.path() + "boas%20vindas.html"};
    for (const auto& endereco : enderecos) {
        const std::string texto = Mostra(endereco);
        EXPECT_NE(texto.find("Bem-vindo à Loja"), std::string::npos) << endereco << "\n" << texto;
        EXPECT_NE(texto.find("Bom trabalho!"), std::string::npos) << texto;
        // The script's output must not appear, since scripts are not run.
        EXPECT_EQ(texto.find("roda"), std::string::npos) << texto;
        EXPECT_EQ(texto.find(Falha), std::string::npos) << texto;
    }
}

TEST_F(MensagemCapture, EnderecoInalcancavelMostraAFalha) {
    ServidorPaginas servidor;
    struct Caso {
        std::string endereco, motivo;
    } casos[] = {
        {"http://127.0.0.1:1/bv.html", ""},
        {servidor.Url("/nada.html"), "HTTP 404"},
        {pasta.path() + "nao-existe.html", "arquivo ou pasta não encontrado"},
        {"ftp://127.0.0.1/bv.html", "não é http, https nem um arquivo local"},
        {"file://outra-maquina/bv.html", "endereço de arquivo inválido"},
        {servidor.Url("/grande.html"), "a página é maior que o limite"},
        {servidor.Url("/bomba.html"), "a página é maior que o limite"},
        {pasta.path() + "grande.html", "a página é maior que o limite"},
    };
    // The local oversized file starts as three bytes and is grown by resize_file to 20 MiB, the
    // same size as the remote one.
    WriteFileBytes(pasta.path() + "grande.html", "<p>");
    std::filesystem::resize_file(pasta.path() + "grande.html", 20u << 20);
    for (const auto& c : casos) {
        const std::string texto = Mostra(c.endereco);
        // rfind at position 0 checks that the text begins with Falha. The port 1 case has an empty
        // reason, and find of an empty string always succeeds, so only the prefix and the address
        // count for it.
        EXPECT_EQ(texto.rfind(Falha, 0), 0u) << texto;
        EXPECT_NE(texto.find("Endereço: " + c.endereco), std::string::npos) << texto;
        EXPECT_NE(texto.find(c.motivo), std::string::npos) << texto;
        // The 404 body must not be shown as if it were the page.
        EXPECT_EQ(texto.find("sumiu"), std::string::npos) << texto;
    }
}

TEST_F(MensagemCapture, PaginaDaRedeSemRecursosRemotos) {
    ServidorPaginas servidor;
    const std::string texto = Mostra(servidor.Url("/bv.html"));
    EXPECT_NE(texto.find("Boas vindas da loja à rede"), std::string::npos) << texto;
    // Only one request is made: neither the relative nor the absolute image in the page is
    // fetched.
    EXPECT_EQ(servidor.Pedidos(), 1);
    EXPECT_EQ(servidor.PedidosImagens(), 0);
}

TEST_F(MensagemCapture, PaginaLocalSoLeRecursosDaPropriaPasta) {
    std::filesystem::create_directories(pasta.path() + "site/img");
    WriteFileBytes(pasta.path() + "site/img/logo.png", "logo");
    WriteFileBytes(pasta.path() + "fora.png", "fora");
    WriteFileBytes(pasta.path() + "site/bv.html", "<p>ok</p>");
    BoasVindasLigada ligada;
    TfrmMensagemCapture& frm = ligada.frm;
    QSignalSpy pronto(Controle<TNavegadorBoasVindas>(frm, "WebBrowser1"), &TNavegadorBoasVindas::DocumentComplete);
    Controle<TNavegadorBoasVindas>(frm, "WebBrowser1")->Navigate(pasta.path() + "site/bv.html");
    ASSERT_TRUE(pronto.wait(20000));
    struct Caso {
        QUrl nome;
        bool lido;
    } casos[] = {
        {QUrl(QStringLiteral("img/logo.png")), true},
        {QUrl::fromLocalFile(QString::fromStdString(pasta.path() + "site/img/logo.png")), true},
        {QUrl(QStringLiteral("../fora.png")), false},
        {QUrl(QStringLiteral("img/../../fora.png")), false},
        {QUrl::fromLocalFile(QString::fromStdString(pasta.path() + "fora.png")), false},
        {QUrl(QStringLiteral("//127.0.0.1/img/logo.png")), false},
        {QUrl(QStringLiteral("http://127.0.0.1/img/logo.png")), false},
    };
    for (const auto& c : casos) {
        // Each name is resolved against the page's folder, site. The two names that stay inside it
        // are read. The parent escapes, the absolute file outside it, the network host and the
        // http URL all return an invalid QVariant.
        const QVariant recurso =
            Controle<TNavegadorBoasVindas>(frm, "WebBrowser1")->loadResource(QTextDocument::ImageResource, c.nome);
        EXPECT_EQ(recurso.isValid(), c.lido) << c.nome.toString().toStdString();
        if (c.lido) {
            EXPECT_EQ(recurso.toByteArray(), QByteArrayLiteral("logo"));
        }
    }
}

TEST_F(MensagemCapture, FecharEncerraAJanelaMesmoDuranteACarga) {
    ServidorPaginas servidor;
    BoasVindasLigada ligada;
    TfrmMensagemCapture& frm = ligada.frm;
    Controle<TNavegadorBoasVindas>(frm, "WebBrowser1")->Navigate(servidor.Url("/bv.html"));
    // A zero-delay timer clicks Fechar once the exec loop runs, while the page is still loading.
    QTimer::singleShot(0, Controle<QPushButton>(frm, "ButtonFechar"), &QPushButton::click);
    // A window that "Fechar" leaves open is ended here with a result of its own, so the test cannot hang.
    constexpr int naoFechou = 77;
    QTimer::singleShot(10000, &frm, [&frm] { frm.done(naoFechou); });
    // Rejected rather than 77 shows that Fechar, not the fallback, ended the dialog.
    EXPECT_EQ(frm.exec(), QDialog::Rejected);
}

} // namespace
