#pragma once
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class MarcadorInstancia;

// What both login dialogs share: the labels of the station, the two fields and the two buttons.
class TLoginBase : public QDialog {
    Q_OBJECT
  public:
    explicit TLoginBase(QWidget* parent = nullptr);

    QLabel* Image1;
    QLabel* LabelVersao;
    QLabel* LabelLocation;
    QLabel* LabelEstacao;
    QLineEdit* EditNome;
    QLineEdit* EditSenha;
    QPushButton* ButtonOk;
    QPushButton* ButtonCancel;

  protected:
    // Checks the typed user and password; true closes the dialog with OK.
    virtual bool Login() = 0;
    void Monta(QLabel* titulo, QLabel* labelUsuario, QLabel* labelSenha);
    void RecusaLogin();

  private:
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
    explicit TfrmloginOrdalis(bool usaLoginLocal, QWidget* parent = nullptr);
    ~TfrmloginOrdalis() override;

    // The Send To login: its caption is the marker to which later Send To starts hand their files.
    void DefineMarcadorEnvio();

    QLabel* Label_DisplayName;
    QLabel* Label5;
    QLabel* Label4;
    bool UsaLoginLocal;

  protected:
    bool Login() override;

  private:
    void WMCopyData(const QString& arquivo, bool apagaOrigem);
    MarcadorInstancia* marcador_ = nullptr;
};

// Login of the production mode: local only, and silent on a wrong password.
class Tfrmlogin : public TLoginBase {
    Q_OBJECT
  public:
    explicit Tfrmlogin(QWidget* parent = nullptr);

    QLabel* LabelTitulo;
    QLabel* LabelUsuario;
    QLabel* LabelSenha;

  protected:
    bool Login() override;
};
