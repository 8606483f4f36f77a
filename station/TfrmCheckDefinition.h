#pragma once
// The notice shown while the definition check waits for the server.
#include "serverlink/UcheckDefinition.h"

#include <QWidget>

#include <memory>

class QFrame;
class QLabel;

// Borderless, centred on the desktop, and disabled: it takes no input.
class TfrmCheckDefinition : public QWidget {
    Q_OBJECT
  public:
    explicit TfrmCheckDefinition(QWidget* parent = nullptr);

  private:
    QFrame* Panel1;
    QLabel* Image1;
    QFrame* Panel2;
    QLabel* Label1;
    QLabel* Label2;
};

// Shows TfrmCheckDefinition for VerificaDefinicoes and runs the check's server call on a worker thread, the program
// handling its events (but not the operator's input) meanwhile.
class InterfaceVerificacaoQt : public InterfaceVerificacao {
  public:
    InterfaceVerificacaoQt() = default;
    ~InterfaceVerificacaoQt() override = default;
    InterfaceVerificacaoQt(const InterfaceVerificacaoQt&) = delete;
    InterfaceVerificacaoQt& operator=(const InterfaceVerificacaoQt&) = delete;

    void MostraAviso() override;
    void EscondeAviso() override;
    std::int32_t Consulta(const std::function<std::int32_t()>& chamada) override;

    // The notice while it is shown; null otherwise.
    TfrmCheckDefinition* Janela() const { return janela_.get(); }

  private:
    std::unique_ptr<TfrmCheckDefinition> janela_;
};
