#include "station/ULogin.h"

#include "foundation/UConfig.h"
#include "foundation/UDbEngine.h"
#include "foundation/UNotificador.h"
#include "foundation/UTrace.h"
#include "foundation/UUtils.h"
#include "foundation/encrypt.h"
#include "platform/Cp1252.h"
#include "platform/UInstancias.h"
#include "serverlink/UServerCalls.h"
#include "station/UInicio.h"
#include "station/ULoginForms.h"

#include <QApplication>
#include <QCryptographicHash>

#include <algorithm>

namespace {

std::string SemTracos(std::string texto) {
    texto.erase(std::remove(texto.begin(), texto.end(), '-'), texto.end());
    return texto;
}

bool SenhaConfere(const std::string& usuario, const std::string& senha) {
    Query q;
    q.Add("select UserPwd from Users where UserName = :UserName and Ativo = 1");
    q.Bind("UserName", usuario);
    q.Open();
    if (!q.Next())
        return false;
    return SemTracos(q.Text("UserPwd")) == CalculaHashSenha(senha);
}

// The wizard writes the station's settings and the user's credentials into the file; the run takes both.
bool RegistraEstacao(const std::string& titulo, const std::string& ini, AssistenteRegistro assistente) {
    DefineTituloAplicacao(titulo);
    if (!assistente(ini.c_str()))
        return false;
    LoadConfig(ini);
    SessionUserName = DecryptText(Config.Sec1);
    SessionPassword = DecryptText(Config.Sec2);
    return true;
}

bool LoginPorParametros(const rParametros& parametros, bool& resultado) {
    const std::string usuario = PegaParametro(parametros, "UserName");
    const std::string senha = PegaParametro(parametros, "PassWord");
    if (usuario.empty() || senha.empty())
        return false;
    try {
        resultado = ValidaSenhaLocal(usuario, senha);
    } catch (const std::exception& e) {
        FalhaAcessoSistema(e.what());
        resultado = false;
        return true;
    }
    if (!resultado)
        MostraMensagem("Usuário ou Senha Inválidos");
    return true;
}

} // namespace

std::string CalculaHashSenha(const std::string& senha) {
    const std::string bytes = Utf8ToCp1252(Trim(senha));
    QByteArray hash = QCryptographicHash::hash(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())),
                                               QCryptographicHash::Md5);
    return hash.toHex().toUpper().toStdString();
}

bool ValidaSenhaLocal(const std::string& usuario, const std::string& senha) {
    if (!SenhaConfere(usuario, senha))
        return false;
    SessionUserName = usuario;
    SessionPassword = senha;
    return true;
}

void FalhaAcessoSistema(const std::string& erro) {
    Trace("Falha ao acessar o Sistema: " + erro, true);
    MostraMensagem("Falha ao acessar o Sistema");
}

bool AssumeUsuarioGuardado() {
    const std::string usuario = DecryptText(Config.Sec1);
    if (Trim(usuario).empty())
        return false;
    SessionUserName = usuario;
    SessionPassword = DecryptText(Config.Sec2);
    return true;
}

void SaveCredentials(const std::string& usuario, const std::string& senha) {
    if (const rResultado gravado = SaveUserCredentials(EncryptText(usuario), EncryptText(senha), IniFileName);
        !gravado.Ok())
        MostraMensagem(gravado.Mensagem);
}

ResultadoLogin VerificaLogin(const std::string& usuario, const std::string& senha, bool loginLocal) {
    if (loginLocal)
        return SenhaConfere(usuario, senha) ? ResultadoLogin::Aceito : ResultadoLogin::Recusado;
    if (const rResultado validacao = ValidateUserOnServer(usuario, senha); !validacao.Ok())
        return validacao.Codigo == ECodigoResultado::Servidor ? ResultadoLogin::FalhaServidor
                                                              : ResultadoLogin::Recusado;
    if (Config.LocationCodeFromUser == 1 && !FetchLocationName(Config.LocationCode, usuario, senha).Ok())
        return ResultadoLogin::Recusado;
    return ResultadoLogin::Aceito;
}

void ConectaLogin(TfrmloginOrdalis& dialogo) {
    QObject::connect(&dialogo, &TLoginBase::LoginPedido, &dialogo, [&dialogo](const QString& u, const QString& s) {
        const std::string usuario = u.toStdString();
        const std::string senha = s.toStdString();
        try {
            switch (VerificaLogin(usuario, senha, dialogo.UsaLoginLocal)) {
            case ResultadoLogin::Aceito:
                SessionUserName = usuario;
                SessionPassword = senha;
                dialogo.LoginAceito();
                return;
            case ResultadoLogin::Recusado:
                MostraMensagem("Usuário ou Senha Inválidos");
                break;
            case ResultadoLogin::FalhaServidor:
                // The failure of the call was already shown; the password may well be right.
                break;
            }
        } catch (const std::exception& e) {
            FalhaAcessoSistema(e.what());
            return;
        }
        dialogo.LoginRecusado();
    });
}

void ConectaLogin(Tfrmlogin& dialogo) {
    QObject::connect(&dialogo, &TLoginBase::LoginPedido, &dialogo, [&dialogo](const QString& u, const QString& s) {
        try {
            if (ValidaSenhaLocal(u.toStdString(), s.toStdString())) {
                dialogo.LoginAceito();
                return;
            }
        } catch (const std::exception& e) {
            FalhaAcessoSistema(e.what());
            return;
        }
        dialogo.LoginRecusado();
    });
}

bool EfetuaLogin(const rParametros& parametros, const std::string& ini, bool captura, AssistenteRegistro assistente,
                 std::vector<rArquivoEnvio>* recebidos) {
    if (Config.StationId == 0)
        return RegistraEstacao(TituloWizard, ini, assistente);
    bool resultado = false;
    if (LoginPorParametros(parametros, resultado))
        return resultado;
    TfrmloginOrdalis dialogo(Config.LoginLocal == 1);
    ConectaLogin(dialogo);
    if (!captura)
        dialogo.DefineMarcadorEnvio();
    const bool aceito = dialogo.exec() == QDialog::Accepted;
    if (recebidos)
        *recebidos = dialogo.ArquivosRecebidos();
    return aceito;
}

bool EfetuaLoginProducao(const rParametros& parametros, const std::string& ini, AssistenteRegistro assistente) {
    if (Config.StationId == 0)
        return RegistraEstacao("Registro de Estação - Captura de Documentos", ini, assistente);
    bool resultado = false;
    if (LoginPorParametros(parametros, resultado))
        return resultado;
    Tfrmlogin dialogo;
    ConectaLogin(dialogo);
    return dialogo.exec() == QDialog::Accepted;
}
