#pragma once
// What the wizard's pages share: caption, picture and title, the "<< Voltar" and "Cancelar" buttons with the
// cancel question, the page results, and the Enter key that moves to the next control.
#include "wizard/UWizardPaginas.h"
#include "wizard/UWizardServicos.h"
#include "wizard/UWizardSessao.h"

#include <QDialog>
#include <QPointer>
#include <QVBoxLayout>

#include <string>

class QHBoxLayout;
class QLabel;
class QPushButton;

class TfrmWizardBase : public QDialog {
    Q_OBJECT
  public:
    TfrmWizardBase(const QString& titulo, SessaoWizard& sessao, ServicosWizard& servicos, QWidget* parent = nullptr);

    // The first page of the sequence has no page to go back to.
    void EscondeVoltar();

  protected:
    // The page's own controls go here, top to bottom.
    QVBoxLayout* Corpo() const { return corpo_; }
    // A button of the bottom row, before "Cancelar".
    QPushButton* NovoBotao(const QString& texto);
    // Called at the end of the page's constructor: the buttons come last in the tab order, and with
    // enterProximo Enter moves the focus to the next control instead of reaching the control.
    void Conclui(bool enterProximo);
    // Runs each time the page is shown.
    virtual void FormShow() {}

    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* objeto, QEvent* event) override;
    // The page closes through its buttons only, never by Esc.
    void reject() override {}

    SessaoWizard& sessao_;
    ServicosWizard& servicos_;

  private:
    void ButtonVoltarClick();
    void ButtonCancelarClick();

    QLabel* Image1;
    QLabel* LabelTitulo;
    QPushButton* ButtonVoltar;
    QPushButton* ButtonCancelar;
    QVBoxLayout* corpo_;
    QHBoxLayout* botoes_;
};

// A control named as its component: the pages' tests find it by that name.
template <class Controle> Controle* NomeiaWizard(Controle* controle, const char* nome) {
    controle->setObjectName(QLatin1String(nome));
    return controle;
}

// A label whose text is never read as markup; by default long texts wrap.
QLabel* RotuloWizard(const QString& texto, QWidget* pai, bool quebraLinhas = true);

// The hourglass over a disabled page while a handler works. The message and the focus the handler leaves for
// the operator come once the page is enabled again. Without a focus of the handler's, the control that had it
// before gets it back, or, when the handler disabled that one, the page's next control: never the page's last
// button by chance, where the next Space would ask to cancel the set-up.
class PaginaOcupada {
  public:
    PaginaOcupada(QWidget& pagina, ServicosWizard& servicos);
    ~PaginaOcupada();
    PaginaOcupada(const PaginaOcupada&) = delete;
    PaginaOcupada& operator=(const PaginaOcupada&) = delete;

    void Avisa(const std::string& texto) { aviso_ = texto; }
    void Foca(QWidget* controle) { foco_ = controle; }

  private:
    void DevolveFoco();

    QWidget& pagina_;
    ServicosWizard& servicos_;
    QPointer<QWidget> anterior_;
    std::string aviso_;
    QWidget* foco_ = nullptr;
};
