#pragma once
#include <QDialog>
#include <QTextBrowser>

#include "serverlink/UPaginaBoasVindas.h"

#include <string>

class QPushButton;

// What the browser area shows in place of a page that could not be had.
std::string TextoFalhaBoasVindas(const std::string& endereco, const std::string& erro);

// Shows one page as HTML without ever reaching further: no scripts, no remote resource, links open nothing.
// A local page may show pictures and style sheets from its own folder.
class TNavegadorBoasVindas : public QTextBrowser {
    Q_OBJECT
  public:
    explicit TNavegadorBoasVindas(QWidget* parent = nullptr);

    // Asks for the page (PaginaPedida); once the owner hands it to MostraPagina, DocumentComplete follows with
    // the page or the failure text shown.
    void Navigate(const std::string& endereco);
    void MostraPagina(const rPaginaBoasVindas& pagina, const std::string& endereco);
    bool Carregado() const { return carregado_; }

    QVariant loadResource(int type, const QUrl& name) override;

  signals:
    void PaginaPedida(const std::string& endereco);
    void DocumentComplete();

  private:
    void AnchorClicked(const QUrl& link);

    std::string pastaBase_;
    bool carregado_ = false;
};

// The welcome window: shown modally by the capture windows after WebBrowser1 was pointed at the page; it lives
// for one showing.
class TfrmMensagemCapture : public QDialog {
    Q_OBJECT
  public:
    explicit TfrmMensagemCapture(QWidget* parent = nullptr);

    // The page to show: asked for by PaginaPedida, shown once the owner hands it to MostraPagina.
    void Navigate(const std::string& endereco);
    void MostraPagina(const rPaginaBoasVindas& pagina, const std::string& endereco);

  signals:
    void PaginaPedida(const std::string& endereco);

  private:
    TNavegadorBoasVindas* WebBrowser1;
    QPushButton* ButtonFechar;

    void ButtonFecharClick();
};
