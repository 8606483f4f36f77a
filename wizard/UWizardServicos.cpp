/*
 * Implements the station's side of the wizard's services by handing each call to the core's
 * configuration writers, server calls and database queries, always over the session the object was
 * built with. Where a writer also updates the session's record, it does so only after the file
 * write succeeded. Every message box goes through one helper that captions it, parents it to the
 * active modal page and shows plain text. RegistraESincroniza chains these services in the order
 * the synchronisation page needs, writing nothing to the file until the server and database steps
 * have all passed.
 */
#include "wizard/UWizardServicos.h"

#include "capture/UClasses.h"
#include "foundation/UDbEngine.h"
#include "foundation/UTrace.h"
#include "foundation/encrypt.h"
#include "platform/URedes.h"
#include "serverlink/UCurl.h"
#include "serverlink/UServerCalls.h"
#include "serverlink/UcheckDefinition.h"
#include "serverlink/Upload_ZR.h"
#include "wizard/URegistroEstacao.h"
#include "wizard/UWizardNucleo.h"
#include "wizard/UWizardPaginas.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>

#include <fstream>
#include <sstream>

namespace {

// An instance list is a few lines; anything far larger is not one.
constexpr size_t TamanhoMaximoLista = 4 * 1024 * 1024;

// Returns the StandardButton the operator pressed, as exec gives it; Mensagem discards it and
// Pergunta compares it with Yes.
int CaixaMensagem(QMessageBox::Icon icone, const std::string& texto, QMessageBox::StandardButtons botoes) {
    QString mensagem = QString::fromStdString(texto);
    // \r\n is folded before lone \r, so "a\r\nb" becomes "a\nb"; the other order would give
    // "a\n\nb", an empty line.
    mensagem.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // The page shown modally is the one that asks.
    QMessageBox caixa(icone, QString::fromUtf8(CaptionWizard), mensagem, botoes, QApplication::activeModalWidget());
    // Plain text keeps server messages that contain < or & from being read as rich text.
    caixa.setTextFormat(Qt::PlainText);
    // Qt's own button texts are English unless a translation is loaded.
    const std::pair<QMessageBox::StandardButton, const char*> rotulos[] = {{QMessageBox::Yes, "Sim"},
                                                                           {QMessageBox::No, "Não"}};
    // button gives null for a button the box was not built with, so an Ok-only box skips both
    // renames.
    for (const auto& [botao, rotulo] : rotulos) {
        if (QAbstractButton* b = caixa.button(botao))
            b->setText(QString::fromUtf8(rotulo));
    }
    return caixa.exec();
}

// The download is capped at TamanhoMaximoLista (4194304 bytes). Hitting the cap gets a message
// naming the limit; every other failure keeps the download's own message.
rResultado BaixaLista(const rFonteCaptura& config, const std::string& endereco, std::string& xml) {
    rResultado baixada = BaixaHttp(StationEndpoint(endereco, config), TamanhoMaximoLista, xml);
    if (baixada.Subcodigo == CURLE_FILESIZE_EXCEEDED)
        baixada.Mensagem = "a lista é maior que o limite de " + std::to_string(TamanhoMaximoLista) + " bytes";
    return baixada;
}

// Binary mode hands the bytes to the parser unchanged. Streaming rdbuf sets failbit when no
// character is inserted, so an empty file fails here just like a missing one.
rResultado LeArquivoLista(const std::string& caminho, std::string& xml) {
    std::ifstream entrada(caminho, std::ios::binary);
    std::ostringstream conteudo;
    if (!entrada || !(conteudo << entrada.rdbuf()))
        return Falha(ECodigoResultado::Arquivo, "Não foi possível ler " + caminho);
    // xml is assigned only on success and is left as it was on failure.
    xml = conteudo.str();
    return Sucesso();
}

bool EnderecoRede(const std::string& fonte) {
    return fonte.rfind("http://", 0) == 0 || fonte.rfind("https://", 0) == 0;
}

} // namespace

void ServicosWizardEstacao::Mensagem(const std::string& texto) {
    CaixaMensagem(QMessageBox::Information, texto, QMessageBox::Ok);
}

bool ServicosWizardEstacao::Pergunta(const std::string& texto) {
    return CaixaMensagem(QMessageBox::Question, texto, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

// The three keys go in one write, with the same upload address for SendFile and EndFile. The
// record takes the new values only when that write succeeded, so a failure leaves the record as it
// was.
bool ServicosWizardEstacao::SaveInstanceUrls(const std::string& url, const std::string& upload) {
    if (!WriteProfileValues(sessao_.IniFileName,
                            {{"WebService", "URL", url}, {"Upload", "SendFile", upload}, {"Upload", "EndFile", upload}})
             .Ok())
        return false;
    sessao_.Config.URL = url;
    sessao_.Config.SendFile = upload;
    sessao_.Config.EndFile = upload;
    return true;
}

// Copies the record's registration fields into the file without changing the record; StationId and
// WebCamInstaled are written as decimal text.
bool ServicosWizardEstacao::SaveWizardConfig() {
    const rFonteCaptura& c = sessao_.Config;
    // "Lexmark" and "LexMark" name one section: section names match without regard to case.
    return WriteProfileValues(sessao_.IniFileName,
                              {
                                  {"Geral", "TipoFonte", c.TipoFonte},
                                  {"Lexmark", "Extension", c.Extension},
                                  {"LexMark", "Ip", c.LexmarkIp},
                                  {"LexMark", "NomeJob", c.NomeJob},
                                  {"WorkStation", "Id", std::to_string(c.StationId)},
                                  {"WorkStation", "LocationName", c.LocationName},
                                  {"WorkStation", "LocationCode", c.LocationCode},
                                  {"Geral", "WebCamInstaled", std::to_string(c.WebCamInstaled)},
                              })
        .Ok();
}

// Both values are encrypted with the configuration file name as EncryptText's second argument. A
// failed write is shown to the operator and not returned, so the caller carries on.
void ServicosWizardEstacao::SaveCredentials(const std::string& usuario, const std::string& senha) {
    if (const rResultado gravado = SaveUserCredentials(EncryptText(usuario, sessao_.IniFileName),
                                                       EncryptText(senha, sessao_.IniFileName), sessao_.IniFileName);
        !gravado.Ok())
        Mensagem(gravado.Mensagem);
}

// The leading :: reaches the core's free function, which this member's own name would otherwise
// hide; the record follows only a successful save.
bool ServicosWizardEstacao::SaveDefinitionId(int definitionId) {
    if (!::SaveDefinitionId(definitionId, sessao_.IniFileName))
        return false;
    sessao_.Config.DefinitionId = definitionId;
    return true;
}

rResultado ServicosWizardEstacao::LeFonteInstancias(const std::string& fonte, std::string& xml) {
    return EnderecoRede(fonte) ? BaixaLista(sessao_.Config, fonte, xml) : LeArquivoLista(fonte, xml);
}

rResultado ServicosWizardEstacao::TestaConexao() {
    return ::TestaConexao(sessao_.Config);
}

rResultado ServicosWizardEstacao::FetchLocationName(std::string& nome, const std::string& usuario,
                                                    const std::string& senha) {
    return ::FetchLocationName(sessao_, nome, usuario, senha);
}

// A failure is only traced; the page sees false and decides what to tell the operator.
bool ServicosWizardEstacao::FetchCapLocations(const std::string& usuario, const std::string& senha,
                                              ZRWSCapLocationDefinition& locais) {
    const rResultado carregadas = ::FetchCapLocations(sessao_.Config, sessao_.Config.URL, usuario, senha, locais);
    if (!carregadas.Ok())
        Trace("Falha ao carregar as localidades: " + carregadas.Mensagem, true);
    return carregadas.Ok();
}

// A refused registration comes back unchanged. On success, AplicaRegistroEstacao puts the answer
// into the record. Any std::exception from either step becomes a Servidor failure prefixed "Erro:
// ", so the page always gets an rResultado.
rResultado ServicosWizardEstacao::RegisterStationOnServer(const std::string& usuario, const std::string& senha,
                                                          const std::string& nomeEstacao) {
    try {
        ZRWSCaptureStationRegister resposta;
        if (rResultado registro =
                ::RegisterStation(sessao_.Config, sessao_.Config.URL, usuario, senha, FirstMacAddress(), nomeEstacao,
                                  sessao_.Config.WebCamInstaled, resposta);
            !registro.Ok())
            return registro;
        return AplicaRegistroEstacao(resposta, nomeEstacao, sessao_.Config);
    } catch (const std::exception& e) {
        return Falha(ECodigoResultado::Servidor, std::string("Erro: ") + e.what());
    }
}

// nullptr and false ask without a notice window. Only the id the core writes into definitionId is
// returned, and it stays 0 when none is set.
int ServicosWizardEstacao::VerificaDefinicoes() {
    int definitionId = 0;
    ::VerificaDefinicoes(sessao_, definitionId, nullptr, false);
    return definitionId;
}

rResultado ServicosWizardEstacao::SincronizaDefinicoes(const std::string& usuario, const std::string& senha,
                                                       ProgressoSincronizacao* progresso) {
    return ::SincronizaDefinicoes(sessao_, sessao_.DB, usuario, senha, progresso);
}

// No row, a zero count or any exception while querying all count as no active process definitions.
bool ServicosWizardEstacao::HasProcessDefinitions() {
    try {
        Query q(sessao_.DB);
        q.Add("select count(*) as Tot from ProcDef where Ativo = 1");
        q.Open();
        return q.Next() && q.Int("Tot") > 0;
    } catch (const std::exception&) {
        return false;
    }
}

bool ServicosWizardEstacao::HasUsers() {
    return ::HasUsers(sessao_.DB);
}

ResultadoSincronia RegistraESincroniza(SessaoWizard& sessao, ServicosWizard& servicos,
                                       ProgressoSincronizacao* progresso) {
    const char* const FalhaSincronia = "Falha na sincronização";
    // A retry after a failed synchronisation finds the station registered already.
    if (sessao.Config.StationId == 0) {
        if (const rResultado registro =
                servicos.RegisterStationOnServer(sessao.Usuario, sessao.Senha, sessao.Config.NomeJob);
            !registro.Ok())
            return {false, "Falha no Registro da Estação", registro.Mensagem};
    }
    // The id is taken before synchronising but saved only at the end, after every check has
    // passed.
    const int definitionId = servicos.VerificaDefinicoes();
    if (const rResultado sincronia = servicos.SincronizaDefinicoes(sessao.Usuario, sessao.Senha, progresso);
        !sincronia.Ok())
        return {false, FalhaSincronia, sincronia.Mensagem};
    if (!servicos.HasProcessDefinitions())
        return {false, FalhaSincronia, "Não foram retornados Processos, entre em contato com o suporte técnico"};
    if (!servicos.HasUsers())
        return {false, FalhaSincronia, "Não foram retornados Usuários, entre em contato com o suporte técnico"};
    // Nothing reaches the file before this point. After an earlier failure the registration lives
    // only in the record, whose StationId lets a retry skip registering.
    if (!servicos.SaveWizardConfig())
        return {false, "Falha na gravação de dados da Estacao",
                "Não foi possível gravar os dados da Estação, entre em contato com o suporte técnico"};
    // The outcome is already decided here: a credentials failure is shown by SaveCredentials
    // itself.
    servicos.SaveCredentials(sessao.Usuario, sessao.Senha);
    servicos.SaveDefinitionId(definitionId);
    return {true, "Sincronização Encerrada", ""};
}
