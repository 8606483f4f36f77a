#pragma once
#include "capture/UArquivosAnexos.h"
#include "capture/UParametros.h"
#include "wizard/WizardVentrix.h"

#include <string>

struct TEstacao;

// The set-up wizard that registers a station whose [WorkStation] Id is 0; true when it registered it.
using AssistenteRegistro = bool (*)(const char* ini) noexcept;

// Login of the capture and Send To modes (capture true for the capture mode). An unregistered station runs
// the wizard instead and, when it succeeds, takes the configuration and the user it stored. The start parameters
// UserName and PassWord log in without the dialog.
// recebidos, when given, takes the files later Send To starts handed to the login meanwhile.
bool EfetuaLogin(TEstacao& estacao, const rParametros& parametros, const std::string& ini, bool captura,
                 AssistenteRegistro assistente = WizardVentrix, std::vector<rArquivoEnvio>* recebidos = nullptr);
bool EfetuaLoginProducao(TEstacao& estacao, const rParametros& parametros, const std::string& ini,
                         AssistenteRegistro assistente = WizardVentrix);
// Checks the password against the active users of the station; on success the run takes these credentials.
bool ValidaSenhaLocal(TEstacao& estacao, const std::string& usuario, const std::string& senha);
// MD5 of the trimmed password's Windows-1252 bytes, as 32 upper-case hexadecimal digits.
std::string CalculaHashSenha(const std::string& senha);
// An error while checking a login (the database failing): "Falha ao acessar o Sistema" for the operator, the
// reason in the trace.
void FalhaAcessoSistema(const TEstacao& estacao, const std::string& erro);
// The run takes the stored credentials ([WebService] Sec1 and Sec2, which the capture window writes for its
// logged-in operator); false, and nothing taken, when no user is stored.
bool AssumeUsuarioGuardado(TEstacao& estacao);
// Stores the credentials of the run, encrypted, for the export run.
void SaveCredentials(const TEstacao& estacao, const std::string& usuario, const std::string& senha);

class TfrmloginOrdalis;
class Tfrmlogin;

// Answers the dialog's login requests: the capture and Send To dialog checks locally or on the server
// (VerificaLogin) and the run takes the accepted credentials, "Usuário ou Senha Inválidos" when refused; the
// production dialog checks locally and says nothing. A database error shows "Falha ao acessar o Sistema".
void ConectaLogin(TEstacao& estacao, TfrmloginOrdalis& dialogo);
void ConectaLogin(TEstacao& estacao, Tfrmlogin& dialogo);

// The check of a typed user and password, as the login dialog of the capture and Send To modes makes it. A failed
// call to the server leaves its text in falha, when given. The server's location code goes into the context.
enum class ResultadoLogin { Aceito, Recusado, FalhaServidor };
ResultadoLogin VerificaLogin(TEstacao& estacao, const std::string& usuario, const std::string& senha, bool loginLocal,
                             std::string* falha = nullptr);
