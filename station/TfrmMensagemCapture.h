#pragma once
#include <QDialog>
#include <QTextBrowser>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

class QPushButton;

// The welcome page as fetched: an http(s) address through libcurl (the station's proxy and time-outs, TLS
// peers verified), a local path or a file:// address from the disk; a page above MaiorTextoRecebido bytes,
// decompressed, is refused.
struct rPaginaBoasVindas {
    bool Ok = false;
    std::string Html;      // UTF-8
    std::string PastaBase; // folder of a local page, ending in "/"; "" for a page from the network
    std::string Erro;      // why the page could not be had
};

// Fetches the page; cancelar, when given and set, cuts a transfer short.
rPaginaBoasVindas CarregaPaginaBoasVindas(const std::string& endereco, const std::atomic<bool>* cancelar = nullptr);

// What the browser area shows in place of a page that could not be had.
std::string TextoFalhaBoasVindas(const std::string& endereco, const std::string& erro);

// Shows one page as HTML without ever reaching further: no scripts, no remote resource, links open nothing.
// A local page may show pictures and style sheets from its own folder.
class TNavegadorBoasVindas : public QTextBrowser {
    Q_OBJECT
  public:
    explicit TNavegadorBoasVindas(QWidget* parent = nullptr);
    ~TNavegadorBoasVindas() override;

    // Starts fetching the page away from the window's thread; DocumentComplete follows with the page or the
    // failure text shown.
    void Navigate(const std::string& endereco);
    bool Carregado() const { return carregado_; }

    QVariant loadResource(int type, const QUrl& name) override;

  signals:
    void DocumentComplete();

  private:
    void Interrompe();
    void MostraPagina(const rPaginaBoasVindas& pagina, const std::string& endereco);
    void AnchorClicked(const QUrl& link);

    std::thread carga_;
    std::shared_ptr<std::atomic<bool>> cancelar_;
    std::string pastaBase_;
    bool carregado_ = false;
};

// The welcome window: shown modally by the capture windows after WebBrowser1 was pointed at the page; it lives
// for one showing.
class TfrmMensagemCapture : public QDialog {
    Q_OBJECT
  public:
    explicit TfrmMensagemCapture(QWidget* parent = nullptr);

    TNavegadorBoasVindas* WebBrowser1;
    QPushButton* ButtonFechar;

  private:
    void ButtonFecharClick();
};
