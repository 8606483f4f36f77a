/*
 * Checks operator logins for the capture, Send To and production runs and fills the session user
 * and password of TEstacao. A start goes through EfetuaLogin or EfetuaLoginProducao: an
 * unregistered station (StationId 0) runs the wizard instead, the start parameters UserName and
 * PassWord are checked locally without a dialog, and otherwise a dialog is shown whose login
 * requests ConectaLogin answers. Local checks compare CalculaHashSenha's upper-case hexadecimal
 * MD5 with the stored UserPwd of an active user; the capture and Send To dialog can validate on
 * the server instead. Stored credentials are encrypted and decrypted with the ini file's name.
 */
#include "station/ULogin.h"

#include "foundation/UDbEngine.h"
#include "foundation/UEstacao.h"
#include "foundation/UTrace.h"
#include "foundation/UUtils.h"
#include "foundation/encrypt.h"
#include "platform/Cp1252.h"
#include "platform/UInstancias.h"
#include "serverlink/UServerCalls.h"
#include "station/UInicio.h"
#include "station/ULoginForms.h"
#include "station/UNotificadorQt.h"

#include <QApplication>
#include <QCryptographicHash>

#include <algorithm>

namespace {

std::string SemTracos(std::string texto) {
    // The stored hash may be grouped with dashes; they are removed so it compares with the plain
    // form, e.g. "AB-CD" becomes "ABCD".
    texto.erase(std::remove(texto.begin(), texto.end(), '-'), texto.end());
    return texto;
}

bool SenhaConfere(Database& db, const std::string& usuario, const std::string& senha) {
    Query q(db);
    // Only active users match; an unknown or inactive user gives no row and so false. With several
    // rows only the first is compared.
    q.Add("select UserPwd from Users where UserName = :UserName and Ativo = 1");
    q.Bind("UserName", usuario);
    q.Open();
    if (!q.Next())
        return false;
    return SemTracos(q.Text("UserPwd")) == CalculaHashSenha(senha);
}

// The wizard writes the station's settings and the user's credentials into the file; the run takes both.
bool RegistraEstacao(TEstacao& estacao, const std::string& titulo, const std::string& ini,
                     AssistenteRegistro assistente) {
    DefineTituloAplicacao(titulo);
    // A wizard that does not register leaves the configuration as it was and fails the login.
    if (!assistente(ini.c_str()))
        return false;
    LoadConfig(ini, estacao);
    estacao.SessionUserName = DecryptText(estacao.Config.Sec1, estacao.IniFileName);
    estacao.SessionPassword = DecryptText(estacao.Config.Sec2, estacao.IniFileName);
    return true;
}

// The return value says whether the parameters decided the login, resultado what they decided;
// when either is missing the caller shows the dialog.
bool LoginPorParametros(TEstacao& estacao, const rParametros& parametros, bool& resultado) {
    const std::string usuario = PegaParametro(parametros, "UserName");
    const std::string senha = PegaParametro(parametros, "PassWord");
    if (usuario.empty() || senha.empty())
        return false;
    try {
        resultado = ValidaSenhaLocal(estacao, usuario, senha);
    } catch (const std::exception& e) {
        FalhaAcessoSistema(estacao, e.what());
        resultado = false;
        // A database error still counts as decided, so no dialog follows it.
        return true;
    }
    if (!resultado)
        MostraMensagem(estacao, "Usuário ou Senha Inválidos");
    return true;
}

} // namespace

std::string CalculaHashSenha(const std::string& senha) {
    // Trimming first makes " abc " hash as "abc"; MD5's 16 bytes become 32 hexadecimal digits.
    const std::string bytes = Utf8ToCp1252(Trim(senha));
    QByteArray hash = QCryptographicHash::hash(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())),
                                               QCryptographicHash::Md5);
    return hash.toHex().toUpper().toStdString();
}

bool ValidaSenhaLocal(TEstacao& estacao, const std::string& usuario, const std::string& senha) {
    // On failure the previous session credentials are left unchanged.
    if (!SenhaConfere(estacao.DB, usuario, senha))
        return false;
    estacao.SessionUserName = usuario;
    estacao.SessionPassword = senha;
    return true;
}

void FalhaAcessoSistema(const TEstacao& estacao, const std::string& erro) {
    Trace("Falha ao acessar o Sistema: " + erro, true);
    MostraMensagem(estacao, "Falha ao acessar o Sistema");
}

bool AssumeUsuarioGuardado(TEstacao& estacao) {
    const std::string usuario = DecryptText(estacao.Config.Sec1, estacao.IniFileName);
    // A user of blanks only counts as none; the stored password is not checked.
    if (Trim(usuario).empty())
        return false;
    estacao.SessionUserName = usuario;
    estacao.SessionPassword = DecryptText(estacao.Config.Sec2, estacao.IniFileName);
    return true;
}

void SaveCredentials(const TEstacao& estacao, const std::string& usuario, const std::string& senha) {
    const std::string& ini = estacao.IniFileName;
    // A failed write is only shown to the operator; nothing is thrown.
    if (const rResultado gravado = SaveUserCredentials(EncryptText(usuario, ini), EncryptText(senha, ini), ini);
        !gravado.Ok())
        MostraMensagem(estacao, gravado.Mensagem);
}

ResultadoLogin VerificaLogin(TEstacao& estacao, const std::string& usuario, const std::string& senha, bool loginLocal,
                             std::string* falha) {
    if (loginLocal)
        return SenhaConfere(estacao.DB, usuario, senha) ? ResultadoLogin::Aceito : ResultadoLogin::Recusado;
    if (const rResultado validacao = ValidateUserOnServer(estacao, usuario, senha); !validacao.Ok()) {
        // Only a failure of the server itself reports its text; any other failed validation is a
        // plain refusal.
        if (validacao.Codigo != ECodigoResultado::Servidor)
            return ResultadoLogin::Recusado;
        if (falha)
            *falha = validacao.Mensagem;
        return ResultadoLogin::FalhaServidor;
    }
    // When the location code comes from the user, failing to fetch its name refuses a login the
    // server accepted.
    if (estacao.Config.LocationCodeFromUser == 1 &&
        !FetchLocationName(estacao, estacao.Config.LocationCode, usuario, senha).Ok())
        return ResultadoLogin::Recusado;
    return ResultadoLogin::Aceito;
}

void ConectaLogin(TEstacao& estacao, TfrmloginOrdalis& dialogo) {
    // The dialog is the connection's context, so the connection goes with the dialog; the lambda
    // holds references to both.
    QObject::connect(&dialogo, &TLoginBase::LoginPedido, &dialogo,
                     [&estacao, &dialogo](const QString& u, const QString& s) {
                         const std::string usuario = u.toStdString();
                         const std::string senha = s.toStdString();
                         try {
                             std::string falha;
                             switch (VerificaLogin(estacao, usuario, senha, dialogo.UsaLoginLocal, &falha)) {
                             case ResultadoLogin::Aceito:
                                 estacao.SessionUserName = usuario;
                                 estacao.SessionPassword = senha;
                                 dialogo.LoginAceito();
                                 return;
                             case ResultadoLogin::Recusado:
                                 MostraMensagem(estacao, "Usuário ou Senha Inválidos");
                                 break;
                             case ResultadoLogin::FalhaServidor:
                                 // The password may well be right: the operator is told why it could not be checked.
                                 MostraMensagem(estacao, falha);
                                 break;
                             }
                         } catch (const std::exception& e) {
                             FalhaAcessoSistema(estacao, e.what());
                             // After an exception the dialog is told neither accepted nor refused.
                             return;
                         }
                         // Reached after a refusal or a server failure, once its message is shown.
                         dialogo.LoginRecusado();
                     });
}

void ConectaLogin(TEstacao& estacao, Tfrmlogin& dialogo) {
    QObject::connect(&dialogo, &TLoginBase::LoginPedido, &dialogo,
                     [&estacao, &dialogo](const QString& u, const QString& s) {
                         try {
                             // ValidaSenhaLocal sets the session credentials itself; a refusal
                             // shows no message.
                             if (ValidaSenhaLocal(estacao, u.toStdString(), s.toStdString())) {
                                 dialogo.LoginAceito();
                                 return;
                             }
                         } catch (const std::exception& e) {
                             FalhaAcessoSistema(estacao, e.what());
                             return;
                         }
                         dialogo.LoginRecusado();
                     });
}

bool EfetuaLogin(TEstacao& estacao, const rParametros& parametros, const std::string& ini, bool captura,
                 AssistenteRegistro assistente, std::vector<rArquivoEnvio>* recebidos) {
    // Registration takes the place of the login: no dialog follows the wizard.
    if (estacao.Config.StationId == 0)
        return RegistraEstacao(estacao, TituloWizard, ini, assistente);
    bool resultado = false;
    if (LoginPorParametros(estacao, parametros, resultado))
        return resultado;
    TfrmloginOrdalis dialogo(estacao, estacao.Config.LoginLocal == 1);
    ConectaLogin(estacao, dialogo);
    // Outside the capture mode the dialog takes the Send To marker.
    if (!captura)
        dialogo.DefineMarcadorEnvio();
    const bool aceito = dialogo.exec() == QDialog::Accepted;
    // The handed files are read after the dialog closes, whether or not the login was accepted.
    if (recebidos)
        *recebidos = dialogo.ArquivosRecebidos();
    return aceito;
}

bool EfetuaLoginProducao(TEstacao& estacao, const rParametros& parametros, const std::string& ini,
                         AssistenteRegistro assistente) {
    if (estacao.Config.StationId == 0)
        return RegistraEstacao(estacao, "Registro de Estação - Captura de Documentos", ini, assistente);
    bool resultado = false;
    if (LoginPorParametros(estacao, parametros, resultado))
        return resultado;
    Tfrmlogin dialogo(estacao);
    ConectaLogin(estacao, dialogo);
    return dialogo.exec() == QDialog::Accepted;
}
