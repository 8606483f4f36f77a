#pragma once
#include <QDialog>

#include <string>
#include <vector>

#include "capture/UArquivosAnexos.h"

class QLabel;
class QLineEdit;
class QPushButton;
class MarcadorInstancia;
struct TEstacao;

// What both login dialogs share: the labels of the station, the two fields and the two buttons. The dialog
// checks nothing itself: it asks its owner (LoginPedido), who answers with LoginAceito or LoginRecusado.
class TLoginBase : public QDialog {
    Q_OBJECT
  public:
    // The labels show the version and the station of estacao.
    explicit TLoginBase(const TEstacao& estacao, QWidget* parent = nullptr);

    // The credentials were accepted: the dialog closes with OK.
    void LoginAceito();
    // They were refused: the user name takes the focus for another try.
    void LoginRecusado();

  signals:
    // Enter in the password or "OK": the typed user and password, to be checked.
    void LoginPedido(const QString& usuario, const QString& senha);

  protected:
    void Monta(QLabel* titulo, QLabel* labelUsuario, QLabel* labelSenha);

  private:
    QLabel* Image1;
    QLabel* LabelVersao;
    QLabel* LabelLocation;
    QLabel* LabelEstacao;
    QLineEdit* EditNome;
    QLineEdit* EditSenha;
    QPushButton* ButtonOk;
    QPushButton* ButtonCancel;

    void EditNomeReturnPressed();
    void EditSenhaReturnPressed();
    void ButtonOkClick();
    void ButtonCancelClick();
    void TentaLogin();
};

// Login of the capture and Send To modes: local or on the server.
class TfrmloginOrdalis : public TLoginBase {
    Q_OBJECT
  public:
    TfrmloginOrdalis(const TEstacao& estacao, bool usaLoginLocal, QWidget* parent = nullptr);
    ~TfrmloginOrdalis() override;

    // The Send To login: its caption is the marker to which later Send To starts hand their files.
    void DefineMarcadorEnvio();
    // The files later Send To starts handed over while the dialog was open.
    const std::vector<rArquivoEnvio>& ArquivosRecebidos() const { return arquivosRecebidos_; }

    bool UsaLoginLocal;

  private:
    QLabel* Label_DisplayName;
    QLabel* Label5;
    QLabel* Label4;

    void WMCopyData(const QString& arquivo, bool apagaOrigem);
    MarcadorInstancia* marcador_ = nullptr;
    std::vector<rArquivoEnvio> arquivosRecebidos_;
};

// Login of the production mode: local only, and silent on a wrong password.
class Tfrmlogin : public TLoginBase {
    Q_OBJECT
  public:
    explicit Tfrmlogin(const TEstacao& estacao, QWidget* parent = nullptr);

  private:
    QLabel* LabelTitulo;
    QLabel* LabelUsuario;
    QLabel* LabelSenha;
};
