/*
 * Drives each wizard page as a live Qt window against scripted services: it presses controls found
 * by object name, then checks the page's result, the session's settings, the messages shown and
 * where the focus went. ServicosFalsos answers from its public fields and records each call, and
 * it shares the SessaoWizard so that address saving and registration change the settings as a page
 * expects. The Paginas fixture builds one session and one set of services per test. OcupadaDurante
 * installs a hook that runs inside each recorded call to check that the page waits disabled under
 * the wait cursor, and esperas counts those calls.
 */
#include "support/ControlesJanela.h"
#include "support/QtTestApp.h"
#include "wizard/TfrmWizardLexmark.h"
#include "wizard/TfrmWizardLocation.h"
#include "wizard/TfrmWizardLogin.h"
#include "wizard/TfrmWizardSincronize.h"
#include "wizard/TfrmWizardStation.h"
#include "wizard/TfrmWizardWebCam.h"
#include "wizard/TfrmwizardSelInstancia.h"
#include "wizard/Tfrmwizardtipocaptura.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Services that answer as scripted and record what the pages asked; each call first lets the test look at the
// page while it waits.
class ServicosFalsos : public ServicosWizard {
  public:
    // The session must outlive the services; SaveInstanceUrls and RegisterStationOnServer write
    // into it.
    explicit ServicosFalsos(SessaoWizard& sessao) : sessao_(sessao) {}

    // Every message is recorded; a real box is shown only when a test sets caixas.
    void Mensagem(const std::string& texto) override {
        mensagens.push_back(texto);
        if (!caixas)
            return;
        // As the wizard shows it: a modal box over the page, closed by the operator's Enter.
        QMessageBox caixa(QMessageBox::Information, QStringLiteral("Assistente"), QString::fromStdString(texto),
                          QMessageBox::Ok, QApplication::activeModalWidget());
        // The zero-delay timer fires once exec's event loop is running, so Enter reaches the box
        // after it is up; without it exec would wait for an operator forever.
        QTimer::singleShot(0, &caixa, [&caixa] { QTest::keyClick(&caixa, Qt::Key_Return); });
        caixa.exec();
    }
    // Every question gets the same answer, so a test flips resposta between clicks to take each
    // branch.
    bool Pergunta(const std::string& texto) override {
        perguntas.push_back(texto);
        return resposta;
    }
    // With gravaArquivo false the call fails and leaves the settings untouched, and the page must
    // then stop before testing the connection.
    bool SaveInstanceUrls(const std::string& url, const std::string& upload) override {
        Chamada("SaveInstanceUrls " + url + " " + upload);
        if (!gravaArquivo)
            return false;
        sessao_.Config.URL = url;
        sessao_.Config.SendFile = upload;
        return true;
    }
    bool SaveWizardConfig() override { return Chamada("SaveWizardConfig"); }
    // The password is left out of the record; with an empty session user the record is
    // "SaveCredentials " with its trailing space.
    void SaveCredentials(const std::string& usuario, const std::string&) override {
        Chamada("SaveCredentials " + usuario);
    }
    bool SaveDefinitionId(int id) override { return Chamada("SaveDefinitionId " + std::to_string(id)); }
    // An empty list means failure, and its text "sem acesso" is what the page is expected to show.
    rResultado LeFonteInstancias(const std::string& fonte, std::string& xml) override {
        Chamada("LeFonteInstancias " + fonte);
        xml = listaInstancias;
        return listaInstancias.empty() ? Falha(ECodigoResultado::Arquivo, "sem acesso") : Sucesso();
    }
    rResultado TestaConexao() override {
        Chamada("TestaConexao");
        return conexaoOk ? Sucesso()
                         : Falha(ECodigoResultado::Servidor, "Executando Conexão\rFalha ao comunicar com o servidor");
    }
    // Succeeds unless the name starts with "ER": "ER - Usuário sem localidade" fails with that
    // very text, while "Agência Centro" passes. The name is handed back in both cases.
    rResultado FetchLocationName(std::string& nome, const std::string& usuario, const std::string& senha) override {
        Chamada("FetchLocationName " + usuario + " " + senha);
        nome = localizacao;
        return localizacao.rfind("ER", 0) != 0 ? Sucesso() : Falha(ECodigoResultado::Servidor, localizacao);
    }
    bool FetchCapLocations(const std::string&, const std::string&, ZRWSCapLocationDefinition& l) override {
        Chamada("FetchCapLocations");
        l = locais;
        return true;
    }
    // On success it sets StationId to 5 and TipoFonte to tipoDoServidor, empty unless a test sets
    // it; the sync tests expect a retry to skip registration once StationId is set.
    rResultado RegisterStationOnServer(const std::string&, const std::string&, const std::string&) override {
        Chamada("RegisterStationOnServer");
        if (!registroOk)
            return Falha(ECodigoResultado::Servidor, "ER - Estação recusada");
        sessao_.Config.StationId = 5;
        sessao_.Config.TipoFonte = tipoDoServidor;
        return Sucesso();
    }
    // The 3 returned here comes back in the recorded call "SaveDefinitionId 3".
    int VerificaDefinicoes() override {
        Chamada("VerificaDefinicoes");
        return 3;
    }
    rResultado SincronizaDefinicoes(const std::string&, const std::string&,
                                    ProgressoSincronizacao* progresso) override {
        Chamada("SincronizaDefinicoes");
        if (progresso) {
            // Ten of ten, which the sync page is expected to show as ProgressBar1 at 10.
            progresso->DefineMaximo(10);
            progresso->DefinePosicao(10);
        }
        return sincroniaOk ? Sucesso() : Falha(ECodigoResultado::Servidor, "Falha ao carregar as classes");
    }
    bool HasProcessDefinitions() override { return Chamada("HasProcessDefinitions"); }
    bool HasUsers() override { return Chamada("HasUsers"); }

    std::vector<std::string> mensagens, perguntas, chamadas;
    // Called from Chamada, so it runs inside every service except Mensagem and Pergunta.
    std::function<void()> durante;
    bool caixas = false;
    // All true by default, so each call succeeds until a test sets one of these to false.
    bool resposta = true, gravaArquivo = true, conexaoOk = true, registroOk = true, sincroniaOk = true;
    std::string localizacao = "Agência Centro", listaInstancias, tipoDoServidor;
    ZRWSCapLocationDefinition locais;

  private:
    // Always returns true, which is the answer for every service whose result comes straight from
    // here.
    bool Chamada(const std::string& nome) {
        chamadas.push_back(nome);
        if (durante)
            durante();
        return true;
    }
    SessaoWizard& sessao_;
};

struct Paginas : ::testing::Test {
    Paginas() {
        TestApp();
        sessao.Config.URL = "https://s/velha/WSCapture/c.asmx";
        sessao.Config.SendFile = "https://s/velha/WSUpload/u.php";
    }
    // Checks, from inside a service call, that the page waits disabled under the hourglass.
    void OcupadaDurante(QWidget& pagina) {
        // An ASSERT here only returns from the lambda, so a failed cursor check stops this call's
        // checks and not the test.
        servicos.durante = [this, &pagina] {
            ++esperas;
            EXPECT_FALSE(pagina.isEnabled());
            ASSERT_NE(QApplication::overrideCursor(), nullptr);
            EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        };
    }
    SessaoWizard sessao;
    // Declared after sessao because it holds a reference to it; members are built in declaration
    // order.
    ServicosFalsos servicos{sessao};
    int esperas = 0;
};

TEST_F(Paginas, CancelarPerguntaEVoltarFechaCom4) {
    TfrmWizardWebCam pagina(sessao, servicos);
    pagina.show();
    servicos.resposta = false;
    // With the answer false the question is asked and the page stays open; the second click,
    // answered true, closes it with PaginaCancelada.
    Controle<QPushButton>(pagina, "ButtonCancelar")->click();
    EXPECT_TRUE(pagina.isVisible());
    EXPECT_EQ(servicos.perguntas, std::vector<std::string>{"Deseja encerrar a Configuração Inicial?!?"});
    servicos.resposta = true;
    Controle<QPushButton>(pagina, "ButtonCancelar")->click();
    EXPECT_FALSE(pagina.isVisible());
    EXPECT_EQ(pagina.result(), PaginaCancelada);

    pagina.show();
    Controle<QPushButton>(pagina, "ButtonVoltar")->click();
    EXPECT_EQ(pagina.result(), PaginaVoltar);
    // Esc is no way out of a page.
    pagina.show();
    QTest::keyClick(&pagina, Qt::Key_Escape);
    EXPECT_TRUE(pagina.isVisible());
}

TEST_F(Paginas, WebCamMarcada) {
    TfrmWizardWebCam pagina(sessao, servicos);
    for (bool marcada : {true, false}) {
        pagina.show();
        // One page is shown twice, so the second pass proves that an unticked box overwrites the 1
        // stored by the first.
        Controle<QCheckBox>(pagina, "CheckBoxWebCam")->setChecked(marcada);
        Controle<QPushButton>(pagina, "ButtonAvancar")->click();
        EXPECT_EQ(pagina.result(), PaginaOk);
        EXPECT_EQ(sessao.Config.WebCamInstaled, marcada ? 1 : 0);
    }
}

TEST_F(Paginas, IdentificacaoDaEstacao) {
    struct Caso {
        QString texto;
        bool aceita;
        std::string mensagem;
    } casos[] = {
        {QStringLiteral("Estação 1"), true, ""},
        {QStringLiteral("  Estação RH 3 "), true, ""},
        {QStringLiteral("Estação"), false, "Indentificação da Estação deve ter no mínimo sete caracteres"},
        {QStringLiteral("Caixa"), false, "Indentificação da Estação deve ter no mínimo sete caracteres"},
        {QStringLiteral("    "), false, "Indentificação da Estação inválida"},
        // Windows-1252 holds neither: the settings file would keep "?" where the server has the name as typed.
        {QStringLiteral("Estação Łódź 1"), false, "Indentificação da Estação inválida"},
        {QStringLiteral("Estação 1 ✓"), false, "Indentificação da Estação inválida"},
    };
    TfrmWizardStation pagina(sessao, servicos);
    for (const auto& c : casos) {
        SCOPED_TRACE(c.texto.toStdString());
        // Reset each pass, so a refused name must leave the old value in place and an accepted one
        // must replace it.
        sessao.Config.NomeJob = "Estação Velha";
        servicos.mensagens.clear();
        // Clears the previous pass's PaginaOk, which would otherwise satisfy the check for a
        // refused name.
        pagina.setResult(0);
        pagina.show();
        EXPECT_EQ(Controle<QLineEdit>(pagina, "EditJOB")->text(), QStringLiteral("Estação Velha"));
        EXPECT_EQ(pagina.focusWidget(), Controle<QLineEdit>(pagina, "EditJOB"));
        Controle<QLineEdit>(pagina, "EditJOB")->setText(c.texto);
        // Focus is moved off the field first, so the check after a refusal proves the page itself
        // put the focus back.
        Controle<QPushButton>(pagina, "ButtonAvancar")->setFocus();
        Controle<QPushButton>(pagina, "ButtonAvancar")->click();
        EXPECT_EQ(pagina.isVisible(), !c.aceita);
        EXPECT_EQ(pagina.result(), c.aceita ? PaginaOk : 0);
        // An accepted name is stored exactly as typed, leading and trailing spaces included.
        EXPECT_EQ(sessao.Config.NomeJob, c.aceita ? c.texto.toStdString() : "Estação Velha");
        if (!c.aceita) {
            EXPECT_EQ(servicos.mensagens, std::vector<std::string>{c.mensagem});
            EXPECT_EQ(pagina.focusWidget(), Controle<QLineEdit>(pagina, "EditJOB"));
        }
        // Hidden so the next show reloads the field from NomeJob.
        pagina.hide();
    }
}

TEST_F(Paginas, EnterNoLoginPassaAoProximoControleSemContinuar) {
    TfrmWizardLogin pagina(sessao, servicos);
    pagina.show();
    EXPECT_EQ(pagina.focusWidget(), Controle<QLineEdit>(pagina, "EditNome"));
    QTest::keyClicks(Controle<QLineEdit>(pagina, "EditNome"), QStringLiteral("operador"));
    // Return in a text field moves the focus on as Tab would; Enter from the keypad does the same
    // at 590.
    QTest::keyClick(Controle<QLineEdit>(pagina, "EditNome"), Qt::Key_Return);
    EXPECT_EQ(pagina.focusWidget(), Controle<QLineEdit>(pagina, "EditSenha"));
    QTest::keyClicks(Controle<QLineEdit>(pagina, "EditSenha"), QStringLiteral("senha123"));
    QTest::keyClick(Controle<QLineEdit>(pagina, "EditSenha"), Qt::Key_Enter);
    EXPECT_EQ(pagina.focusWidget(), Controle<QPushButton>(pagina, "ButtonVoltar"));
    // Not even a focused button takes the Enter.
    QTest::keyClick(Controle<QPushButton>(pagina, "ButtonVoltar"), Qt::Key_Return);
    EXPECT_EQ(pagina.focusWidget(), Controle<QPushButton>(pagina, "ButtonAvancar"));
    QTest::keyClick(Controle<QPushButton>(pagina, "ButtonAvancar"), Qt::Key_Return);
    EXPECT_TRUE(pagina.isVisible());
    EXPECT_TRUE(servicos.chamadas.empty());
    // No service was called and the result stays 0, so no Enter ever submitted the page.
    EXPECT_EQ(pagina.result(), 0);
}

TEST_F(Paginas, LoginConfereCamposServidorELocalizacao) {
    TfrmWizardLogin pagina(sessao, servicos);
    pagina.show();
    Controle<QPushButton>(pagina, "ButtonAvancar")->click();
    // Fields are checked name first, then password, and no service runs until both are filled.
    EXPECT_EQ(servicos.mensagens, std::vector<std::string>{"Nome de Usuário inválido"});
    EXPECT_EQ(pagina.focusWidget(), Controle<QLineEdit>(pagina, "EditNome"));

    Controle<QLineEdit>(pagina, "EditNome")->setText(QStringLiteral("operador"));
    Controle<QPushButton>(pagina, "ButtonAvancar")->click();
    EXPECT_EQ(servicos.mensagens.back(), "Senha inválida");
    EXPECT_EQ(pagina.focusWidget(), Controle<QLineEdit>(pagina, "EditSenha"));
    EXPECT_TRUE(servicos.chamadas.empty());

    OcupadaDurante(pagina);
    Controle<QLineEdit>(pagina, "EditSenha")->setText(QStringLiteral("senha123"));
    servicos.conexaoOk = false;
    // The connection test fails first, so FetchLocationName is never called; the failure text goes
    // to the label and the focus back to the name.
    Controle<QPushButton>(pagina, "ButtonAvancar")->click();
    EXPECT_EQ(Controle<QLabel>(pagina, "LabelMensagem")->text(),
              QStringLiteral("Executando Conexão\rFalha ao comunicar com o servidor"));
    EXPECT_EQ(pagina.focusWidget(), Controle<QLineEdit>(pagina, "EditNome"));
    // After the failure the page is enabled again and the wait cursor is gone.
    EXPECT_TRUE(pagina.isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    servicos.conexaoOk = true;
    servicos.localizacao = "ER - Usuário sem localidade";
    Controle<QPushButton>(pagina, "ButtonAvancar")->click();
    EXPECT_EQ(Controle<QLabel>(pagina, "LabelMensagem")->text(), QStringLiteral("ER - Usuário sem localidade"));
    EXPECT_TRUE(pagina.isVisible());

    servicos.localizacao = "Agência Centro - São Paulo";
    Controle<QPushButton>(pagina, "ButtonAvancar")->click();
    EXPECT_EQ(pagina.result(), PaginaOk);
    EXPECT_EQ(sessao.Config.LocationName, "Agência Centro - São Paulo");
    EXPECT_EQ(sessao.Usuario, "operador");
    EXPECT_EQ(sessao.Senha, "senha123");
    EXPECT_EQ(servicos.chamadas.back(), "FetchLocationName operador senha123");
    // Five recorded calls: one failed TestaConexao, then TestaConexao and FetchLocationName twice.
    EXPECT_EQ(esperas, 5);

    // Shown again (Back from the next page), the page starts empty.
    pagina.show();
    EXPECT_TRUE(Controle<QLineEdit>(pagina, "EditNome")->text().isEmpty());
    EXPECT_TRUE(Controle<QLineEdit>(pagina, "EditSenha")->text().isEmpty());
    EXPECT_TRUE(Controle<QLabel>(pagina, "LabelMensagem")->text().isEmpty());
}

TEST_F(Paginas, InstanciaContinuaSoDepoisDeUmTesteBemSucedido) {
    TfrmwizardSelInstancia pagina(sessao, servicos);
    pagina.show();
    EXPECT_FALSE(Controle<QPushButton>(pagina, "ButtonAvancar")->isEnabled());
    // The instance list stays hidden until one is loaded.
    EXPECT_FALSE(Controle<QComboBox>(pagina, "ComboBoxInstancias")->isVisible());
    Controle<QLineEdit>(pagina, "EditInstancia")->setText(QStringLiteral("abc"));

    servicos.conexaoOk = false;
    OcupadaDurante(pagina);
    Controle<QPushButton>(pagina, "Button1")->click();
    EXPECT_FALSE(Controle<QPushButton>(pagina, "ButtonAvancar")->isEnabled());
    // The page's text begins with the instance name and joins the service's failure text after a
    // "\r".
    EXPECT_EQ(servicos.mensagens.back(), "Houve um problema ao comunicaor com a Instância abc\rExecutando Conexão\r"
                                         "Falha ao comunicar com o servidor");
    EXPECT_EQ(servicos.chamadas.front(),
              "SaveInstanceUrls https://s/abc/WSCapture/c.asmx https://s/abc/WSUpload/u.php");

    servicos.conexaoOk = true;
    Controle<QPushButton>(pagina, "Button1")->click();
    // Only a successful test enables Avançar.
    EXPECT_TRUE(Controle<QPushButton>(pagina, "ButtonAvancar")->isEnabled());
    EXPECT_EQ(servicos.mensagens.back(), "Conexão Ok");

    servicos.conexaoOk = false;
    Controle<QPushButton>(pagina, "Button1")->click();
    // A later failed test leaves Avançar enabled; there are six calls, each click recording
    // SaveInstanceUrls and TestaConexao.
    EXPECT_TRUE(Controle<QPushButton>(pagina, "ButtonAvancar")->isEnabled());
    EXPECT_EQ(esperas, 6);

    // The same name again leaves the addresses as they are.
    EXPECT_EQ(servicos.chamadas[4], servicos.chamadas[0]);
    EXPECT_EQ(sessao.Config.URL, "https://s/abc/WSCapture/c.asmx");

    Controle<QPushButton>(pagina, "ButtonAvancar")->click();
    EXPECT_EQ(pagina.result(), PaginaOk);
    pagina.show();
    // Showing the page again requires a fresh test before Avançar is enabled.
    EXPECT_FALSE(Controle<QPushButton>(pagina, "ButtonAvancar")->isEnabled());
}

TEST_F(Paginas, InstanciaSemGravarOEnderecoNaoTesta) {
    TfrmwizardSelInstancia pagina(sessao, servicos);
    sessao.IniFileName = "/etc/station.ini";
    pagina.show();
    Controle<QLineEdit>(pagina, "EditInstancia")->setText(QStringLiteral("abc"));
    servicos.gravaArquivo = false;
    Controle<QPushButton>(pagina, "Button1")->click();
    // Only SaveInstanceUrls was called: a failed save means no connection test, and the message
    // names the settings file after a "\r".
    EXPECT_EQ(servicos.chamadas.size(), 1u);
    EXPECT_FALSE(Controle<QPushButton>(pagina, "ButtonAvancar")->isEnabled());
    EXPECT_EQ(servicos.mensagens,
              std::vector<std::string>{
                  "Não foi possível gravar o endereço da Instância no arquivo de configuração:\r/etc/station.ini"});
}

TEST_F(Paginas, ListaDeInstanciasOculta) {
    TfrmwizardSelInstancia pagina(sessao, servicos);
    sessao.Config.InstanciasXMLRemoto = "https://s/Instancias.xml";
    // The first entry is named by its name attribute and the second by instance, and URLWS is kept
    // on the entry it came with.
    servicos.listaInstancias = "<Instancias><Instancia name=\"Centro\" URLWS=\"a\"/><Instancia instance=\"Norte\"/>"
                               "</Instancias>";
    pagina.show();
    pagina.CarregaXMLRemoto();
    EXPECT_EQ(servicos.chamadas.back(), "LeFonteInstancias https://s/Instancias.xml");
    ASSERT_EQ(Controle<QComboBox>(pagina, "ComboBoxInstancias")->count(), 2);
    EXPECT_EQ(Controle<QComboBox>(pagina, "ComboBoxInstancias")->itemText(1), QStringLiteral("Norte"));
    EXPECT_EQ(pagina.Instancias()[0].URLWS, "a");
    EXPECT_TRUE(pagina.isEnabled());
    EXPECT_FALSE(Controle<QPushButton>(pagina, "ButtonAvancar")->isEnabled());

    servicos.listaInstancias.clear();
    EXPECT_FALSE(pagina.LoadInstanceList("/nao-existe.xml"));
    // A failed load empties the list and shows the service's own error text.
    EXPECT_EQ(Controle<QComboBox>(pagina, "ComboBoxInstancias")->count(), 0);
    EXPECT_EQ(servicos.mensagens, std::vector<std::string>{"sem acesso"});
}

TEST_F(Paginas, LocalizacaoDoUsuario) {
    TfrmWizardLocation pagina(sessao, servicos);
    sessao.Config.LocationName = "Agência Centro - São Paulo";
    pagina.show();
    EXPECT_EQ(Controle<QLabel>(pagina, "LabelNomeLoja")->text(), QStringLiteral("Agência Centro - São Paulo"));
    Controle<QPushButton>(pagina, "ButtonAvancar")->click();
    EXPECT_EQ(pagina.result(), PaginaOk);
}

TEST_F(Paginas, LocalizacaoDoClienteEscolhidaDaLista) {
    // The count says two while three entries exist, and the page lists only the first two.
    servicos.locais.numCapLocations = 2;
    servicos.locais.DocTypes = {{"LOC01", "Agência Centro"}, {"LOC02", "Agência Norte"}, {"LOC03", "Além da contagem"}};
    struct Caso {
        std::string codigo;
        int selecionado;
    } casos[] = {{"LOC02", 1}, {"OUTRA", -1}};
    for (const auto& c : casos) {
        SCOPED_TRACE(c.codigo);
        sessao.Config.LocationCode = c.codigo;
        // Built inside the loop so each case starts from a fresh page with its own running Timer1.
        TfrmWizardLocation_LUMISA pagina(sessao, servicos);
        pagina.show();
        EXPECT_FALSE(Controle<QPushButton>(pagina, "ButtonAvancar")->isEnabled());
        EXPECT_FALSE(Controle<QComboBox>(pagina, "ComboBoxLocation")->isEnabled());
        EXPECT_TRUE(Controle<QTimer>(pagina, "Timer1")->isActive());
        // Called directly instead of waiting for the timer, which the call stops.
        pagina.CarregaLocalidades();
        EXPECT_FALSE(Controle<QTimer>(pagina, "Timer1")->isActive());
        EXPECT_EQ(Controle<QComboBox>(pagina, "ComboBoxLocation")->count(), 2);
        EXPECT_EQ(Controle<QComboBox>(pagina, "ComboBoxLocation")->currentIndex(), c.selecionado);
        EXPECT_TRUE(Controle<QComboBox>(pagina, "ComboBoxLocation")->isEnabled());
        EXPECT_EQ(Controle<QLabel>(pagina, "Label1")->text(), QStringLiteral("Selecione a Localidade desta estação"));
        EXPECT_EQ(Controle<QPushButton>(pagina, "ButtonAvancar")->isEnabled(), c.selecionado >= 0);
        Controle<QComboBox>(pagina, "ComboBoxLocation")->setCurrentIndex(0);
        EXPECT_TRUE(Controle<QPushButton>(pagina, "ButtonAvancar")->isEnabled());
        Controle<QPushButton>(pagina, "ButtonAvancar")->click();
        EXPECT_EQ(pagina.result(), PaginaOk);
        // Choosing row 0 stores both its code and its name.
        EXPECT_EQ(sessao.Config.LocationCode, "LOC01");
        EXPECT_EQ(sessao.Config.LocationName, "Agência Centro");
    }
}

// After a busy handler the focus goes back where it was, whatever box followed: a second Space tests again and
// never reaches "Cancelar", whose question would end the set-up.
TEST_F(Paginas, FocoVoltaAoControleDepoisDoTesteDeConexao) {
    // Real modal boxes take the focus away, which is what this test needs the page to survive.
    servicos.caixas = true;
    TfrmwizardSelInstancia pagina(sessao, servicos);
    pagina.show();
    pagina.activateWindow();
    // Focus checks only hold in an active window, so the test waits for activation before each
    // one.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&pagina));
    ASSERT_EQ(QApplication::focusWidget(), Controle<QLineEdit>(pagina, "EditInstancia"));
    QTest::keyClicks(Controle<QLineEdit>(pagina, "EditInstancia"), QStringLiteral("abc"));
    QTest::keyClick(Controle<QLineEdit>(pagina, "EditInstancia"), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), Controle<QPushButton>(pagina, "Button1"));
    for (const bool conecta : {false, true}) {
        SCOPED_TRACE(conecta);
        servicos.conexaoOk = conecta;
        // Space presses whatever button has the focus: a failed test first, then a successful one,
        // each showing a box.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        // The box has closed: the window manager gives the page back to the operator.
        pagina.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&pagina));
        ASSERT_EQ(QApplication::focusWidget(), Controle<QPushButton>(pagina, "Button1"));
    }
    EXPECT_EQ(servicos.mensagens.back(), "Conexão Ok");
    EXPECT_TRUE(servicos.perguntas.empty());
    EXPECT_TRUE(pagina.isVisible());
}

// The capture-type page opens on its choice; Space there picks it, and "Finalizar" is the next control.
TEST_F(Paginas, TipoDeCapturaAbreNaEscolha) {
    Tfrmwizardtipocaptura pagina(sessao, servicos);
    pagina.show();
    pagina.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&pagina));
    // The page opens with the focus on the Twain choice.
    ASSERT_EQ(QApplication::focusWidget(), Controle<QRadioButton>(pagina, "RadioButtonTwain"));
    QTest::keyClick(Controle<QRadioButton>(pagina, "RadioButtonTwain"), Qt::Key_Space);
    EXPECT_TRUE(Controle<QRadioButton>(pagina, "RadioButtonTwain")->isChecked());
    EXPECT_TRUE(Controle<QPushButton>(pagina, "ButtonContinuar")->isEnabled());
    EXPECT_TRUE(servicos.perguntas.empty());
}

TEST_F(Paginas, TipoDeCaptura) {
    Tfrmwizardtipocaptura pagina(sessao, servicos);
    pagina.show();
    EXPECT_FALSE(Controle<QPushButton>(pagina, "ButtonVoltar")->isVisible());
    // Continuar stays disabled until a capture type is chosen, and the file-type list stays
    // disabled until the folder choice is picked.
    EXPECT_FALSE(Controle<QPushButton>(pagina, "ButtonContinuar")->isEnabled());
    EXPECT_FALSE(Controle<QComboBox>(pagina, "ComboBoxTipoArquivo")->isEnabled());

    QTest::mouseClick(Controle<QRadioButton>(pagina, "RadioButtonDiretorio"), Qt::LeftButton);
    EXPECT_TRUE(Controle<QPushButton>(pagina, "ButtonContinuar")->isEnabled());
    EXPECT_TRUE(Controle<QComboBox>(pagina, "ComboBoxTipoArquivo")->isEnabled());
    EXPECT_TRUE(Controle<QLabel>(pagina, "LabelTipoArquivo")->isEnabled());
    Controle<QPushButton>(pagina, "ButtonContinuar")->click();
    EXPECT_EQ(servicos.mensagens, std::vector<std::string>{"Selecione o Tipo de Arquivo"});
    // The folder choice needs a file type; without one the page stays open and puts the focus on
    // the list.
    EXPECT_EQ(pagina.focusWidget(), Controle<QComboBox>(pagina, "ComboBoxTipoArquivo"));
    EXPECT_TRUE(pagina.isVisible());

    QTest::mouseClick(Controle<QRadioButton>(pagina, "RadioButtonLexmark"), Qt::LeftButton);
    // Picking Lexmark disables the file-type list again.
    EXPECT_FALSE(Controle<QComboBox>(pagina, "ComboBoxTipoArquivo")->isEnabled());
    QTest::mouseClick(Controle<QRadioButton>(pagina, "RadioButtonDiretorio"), Qt::LeftButton);
    Controle<QComboBox>(pagina, "ComboBoxTipoArquivo")->setCurrentIndex(1);
    Controle<QPushButton>(pagina, "ButtonContinuar")->click();
    EXPECT_EQ(pagina.result(), PaginaOk);
    EXPECT_EQ(sessao.Config.TipoFonte, "DIRETORIO");
    // Row 1 of the file-type list stores "jpg".
    EXPECT_EQ(sessao.Config.Extension, "jpg");

    pagina.show();
    QTest::mouseClick(Controle<QRadioButton>(pagina, "RadioButtonLexmark"), Qt::LeftButton);
    // On the second showing Lexmark needs no file type and goes straight through.
    Controle<QPushButton>(pagina, "ButtonContinuar")->click();
    EXPECT_EQ(sessao.Config.TipoFonte, "LEXMARK");
}

TEST_F(Paginas, LexmarkConfereEnderecoENome) {
    TfrmWizardLexmark pagina(sessao, servicos);
    sessao.Config.NomeJob = "Estação 1";
    pagina.show();
    // The station name comes prefilled from NomeJob, and the focus starts on the address.
    EXPECT_EQ(pagina.focusWidget(), Controle<QLineEdit>(pagina, "EditIP"));
    EXPECT_EQ(Controle<QLineEdit>(pagina, "EditJOB")->text(), QStringLiteral("Estação 1"));

    QTest::keyClicks(Controle<QLineEdit>(pagina, "EditIP"), QStringLiteral("192.168.0.300"));
    QTest::keyClick(Controle<QLineEdit>(pagina, "EditIP"), Qt::Key_Return);
    EXPECT_EQ(pagina.focusWidget(), Controle<QLineEdit>(pagina, "EditJOB"));
    Controle<QPushButton>(pagina, "ButtonContinuar")->click();
    // An address with an octet of 300 is refused, and the focus goes back to it.
    EXPECT_EQ(servicos.mensagens, std::vector<std::string>{"Ip da Multifuncional inválido"});
    EXPECT_EQ(pagina.focusWidget(), Controle<QLineEdit>(pagina, "EditIP"));

    Controle<QLineEdit>(pagina, "EditIP")->setText(QStringLiteral("192.168.0.30"));
    Controle<QLineEdit>(pagina, "EditJOB")->clear();
    Controle<QPushButton>(pagina, "ButtonContinuar")->click();
    // An emptied station name is refused next.
    EXPECT_EQ(servicos.mensagens.back(), "Identificador da Estação inválido");
    EXPECT_EQ(pagina.focusWidget(), Controle<QLineEdit>(pagina, "EditJOB"));

    Controle<QLineEdit>(pagina, "EditJOB")->setText(QStringLiteral("Estação 2"));
    Controle<QPushButton>(pagina, "ButtonContinuar")->click();
    EXPECT_EQ(pagina.result(), PaginaOk);
    EXPECT_EQ(sessao.Config.LexmarkIp, "192.168.0.30");
    EXPECT_EQ(sessao.Config.NomeJob, "Estação 2");
    // Without touching the list the extension is "jpg"; row 0 gives "tif", as the second showing
    // checks.
    EXPECT_EQ(sessao.Config.Extension, "jpg");

    pagina.show();
    Controle<QComboBox>(pagina, "ComboBoxTipoArquivo")->setCurrentIndex(0);
    Controle<QPushButton>(pagina, "ButtonContinuar")->click();
    EXPECT_EQ(sessao.Config.Extension, "tif");
}

TEST_F(Paginas, SincroniaPeloTemporizadorETentarNovamente) {
    TfrmWizardSincronize pagina(sessao, servicos);
    servicos.sincroniaOk = false;
    pagina.show();
    // The sync page opens with every button disabled and starts on its own through Timer1.
    EXPECT_FALSE(Controle<QPushButton>(pagina, "ButtonVoltar")->isVisible());
    EXPECT_EQ(Controle<QLabel>(pagina, "PanelStatus")->text(), QStringLiteral("Registrando Estação"));
    for (QPushButton* b :
         {Controle<QPushButton>(pagina, "ButtonFinalizar"), Controle<QPushButton>(pagina, "ButtonProxima"),
          Controle<QPushButton>(pagina, "Buttonsincronizar")})
        EXPECT_FALSE(b->isEnabled());
    OcupadaDurante(pagina);
    // Waits up to five seconds for the timer to start the first service call.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !servicos.chamadas.empty(); }, 5000));
    EXPECT_FALSE(Controle<QTimer>(pagina, "Timer1")->isActive());
    EXPECT_EQ(servicos.chamadas,
              (std::vector<std::string>{"RegisterStationOnServer", "VerificaDefinicoes", "SincronizaDefinicoes"}));
    EXPECT_EQ(Controle<QLabel>(pagina, "PanelStatus")->text(), QStringLiteral("Falha na sincronização"));
    EXPECT_EQ(Controle<QLabel>(pagina, "LabelMensagem")->text(), QStringLiteral("Falha ao carregar as classes"));
    EXPECT_TRUE(Controle<QPushButton>(pagina, "Buttonsincronizar")->isEnabled());
    // The retry button gets the focus after a failure.
    EXPECT_EQ(pagina.focusWidget(), Controle<QPushButton>(pagina, "Buttonsincronizar"));
    EXPECT_FALSE(Controle<QPushButton>(pagina, "ButtonProxima")->isEnabled());
    EXPECT_EQ(Controle<QProgressBar>(pagina, "ProgressBar1")->value(), 10);

    // The retry finds the station registered; the server gave it no capture type.
    servicos.chamadas.clear();
    servicos.sincroniaOk = true;
    Controle<QPushButton>(pagina, "Buttonsincronizar")->click();
    EXPECT_EQ(servicos.chamadas,
              (std::vector<std::string>{"VerificaDefinicoes", "SincronizaDefinicoes", "HasProcessDefinitions",
                                        "HasUsers", "SaveWizardConfig", "SaveCredentials ", "SaveDefinitionId 3"}));
    EXPECT_EQ(Controle<QLabel>(pagina, "PanelStatus")->text(), QStringLiteral("Sincronização Encerrada"));
    EXPECT_TRUE(Controle<QLabel>(pagina, "LabelMensagem")->text().isEmpty());
    EXPECT_TRUE(Controle<QPushButton>(pagina, "ButtonProxima")->isEnabled());
    // With no capture type from the server, Próxima is enabled and Finalizar is not.
    EXPECT_FALSE(Controle<QPushButton>(pagina, "ButtonFinalizar")->isEnabled());
    EXPECT_FALSE(Controle<QPushButton>(pagina, "Buttonsincronizar")->isEnabled());
    EXPECT_EQ(pagina.focusWidget(), Controle<QPushButton>(pagina, "ButtonProxima"));
    EXPECT_TRUE(pagina.isEnabled());
    Controle<QPushButton>(pagina, "ButtonProxima")->click();
    EXPECT_EQ(pagina.result(), PaginaOk);
}

TEST_F(Paginas, SincroniaComTipoDoServidorFinaliza) {
    TfrmWizardSincronize pagina(sessao, servicos);
    servicos.tipoDoServidor = "TWAIN";
    pagina.show();
    // Stopped so the test drives RegisterAndSynchronise itself instead of racing the timer.
    Controle<QTimer>(pagina, "Timer1")->stop();
    EXPECT_TRUE(pagina.RegisterAndSynchronise());
    // A capture type from the server ("TWAIN") enables Finalizar instead of Próxima.
    EXPECT_TRUE(Controle<QPushButton>(pagina, "ButtonFinalizar")->isEnabled());
    EXPECT_FALSE(Controle<QPushButton>(pagina, "ButtonProxima")->isEnabled());
    EXPECT_EQ(pagina.focusWidget(), Controle<QPushButton>(pagina, "ButtonFinalizar"));

    servicos.registroOk = false;
    // A zero StationId forces registration again, which registroOk = false makes fail.
    sessao.Config.StationId = 0;
    EXPECT_FALSE(pagina.RegisterAndSynchronise());
    EXPECT_EQ(Controle<QLabel>(pagina, "PanelStatus")->text(), QStringLiteral("Falha no Registro da Estação"));
    EXPECT_EQ(Controle<QLabel>(pagina, "LabelMensagem")->text(), QStringLiteral("ER - Estação recusada"));
}

} // namespace
