/*
 * Tests the order in which the setup wizard shows its pages and what it writes to the station
 * file. ExecutaSequencia is driven by PaginasRoteirizadas, which replays scripted page results and
 * side effects instead of showing windows. Each case then checks the pages visited, the return
 * value and the INI keys. The last test runs RunSetupWizard with the real Qt pages, while Operador
 * answers every modal window from a timer as a user would, against the fixture's fake server.
 */
#include "WizardTestSupport.h"
#include "support/ControlesJanela.h"

#include "foundation/encrypt.h"
#include "wizard/TfrmWizardLocation.h"
#include "wizard/TfrmWizardLogin.h"
#include "wizard/TfrmWizardSincronize.h"
#include "wizard/TfrmWizardStation.h"
#include "wizard/TfrmwizardSelInstancia.h"
#include "wizard/Tfrmwizardtipocaptura.h"
#include "wizard/UWizard.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <functional>
#include <map>

namespace {

using P = PaginaWizard;
using Efeito = std::function<void(SessaoWizard&, ServicosWizard&)>;

// One scripted step: the page the sequence must ask for next, the result to return, and an
// optional effect applied to the session first in place of the real page's work.
struct Visita {
    P pagina;
    int resultado;
    Efeito efeito;
};

// Pages that close with the scripted results, in order; a page off the script cancels.
class PaginasRoteirizadas : public PaginasWizard {
  public:
    PaginasRoteirizadas(SessaoWizard& sessao, ServicosWizard& servicos, std::vector<Visita> roteiro)
        : sessao_(sessao), servicos_(servicos), roteiro_(std::move(roteiro)) {}

    // Every request is recorded, even an unexpected one. The script index advances only on a
    // matching page, so a wrong order ends the sequence and also shows up when mostradas is
    // compared with the script.
    int Mostra(P pagina) override {
        mostradas.push_back(pagina);
        if (proxima_ >= roteiro_.size() || roteiro_[proxima_].pagina != pagina)
            return PaginaCancelada;
        const Visita& visita = roteiro_[proxima_++];
        if (visita.efeito)
            visita.efeito(sessao_, servicos_);
        return visita.resultado;
    }

    // Pages in the order the sequence asked for them.
    std::vector<P> mostradas;

  private:
    SessaoWizard& sessao_;
    ServicosWizard& servicos_;
    std::vector<Visita> roteiro_;
    // Index of the next scripted step.
    size_t proxima_ = 0;
};

// What the synchronisation page leaves: the station registered and its settings written.
Efeito Registra(const std::string& tipoFonte) {
    // ASSERT_TRUE inside this lambda only leaves the lambda, so a failed save is reported but the
    // scripted result is still returned. Id 12 differs from the file's 0, so the file shows
    // whether this write survived.
    return [tipoFonte](SessaoWizard& s, ServicosWizard& servicos) {
        s.Config.StationId = 12;
        s.Config.TipoFonte = tipoFonte;
        ASSERT_TRUE(servicos.SaveWizardConfig());
    };
}

// Acts as the capture-type page's choice; DIRETORIO also gets the jpg extension.
Efeito Escolhe(const std::string& tipoFonte) {
    return [tipoFonte](SessaoWizard& s, ServicosWizard&) {
        s.Config.TipoFonte = tipoFonte;
        if (tipoFonte == "DIRETORIO")
            s.Config.Extension = "jpg";
    };
}

using SequenciaTest = EstacaoNovaTest;

TEST_F(SequenciaTest, OrdemDasPaginasResultadoEGravacoes) {
    // These are the four pages every completed run passes before synchronisation; Com appends the
    // rest of a script to them.
    const std::vector<Visita> inicio = {{P::Instancia, PaginaOk, {}},
                                        {P::Login, PaginaOk, {}},
                                        {P::Localizacao, PaginaOk, {}},
                                        {P::Estacao, PaginaOk, {}}};
    auto Com = [&inicio](std::vector<Visita> resto) {
        std::vector<Visita> roteiro = inicio;
        roteiro.insert(roteiro.end(), resto.begin(), resto.end());
        return roteiro;
    };
    // Registra("") leaves TipoFonte empty, which makes the sequence show TipoCaptura after
    // synchronisation, and Lexmark appears when LEXMARK is chosen there. A cancel after
    // synchronisation is expected to leave Id 0 in the file while TipoFonte holds the type chosen
    // last. A cancel before it leaves the file byte for byte as it was.
    struct Caso {
        const char* nome;
        // With 1, the WebCam page comes between Estacao and Sincronia.
        int enableFoto;
        std::vector<Visita> roteiro;
        bool resultado;
        // [WorkStation] Id and [Geral] TipoFonte in the file afterwards.
        std::string id, tipoFonte;
        // Further keys of [LexMark] in the file afterwards.
        std::map<std::string, std::string> lexmark = {};
    } casos[] = {
        {"cancelar na instância", 0, {{P::Instancia, PaginaCancelada, {}}}, false, "0", "<ausente>"},
        {"voltar no login",
         0,
         {{P::Instancia, PaginaOk, {}},
          {P::Login, PaginaVoltar, {}},
          {P::Instancia, PaginaOk, {}},
          {P::Login, PaginaOk, {}},
          {P::Localizacao, PaginaOk, {}},
          {P::Estacao, PaginaOk, {}},
          {P::Sincronia, PaginaOk, Registra("TWAIN")}},
         true,
         "12",
         "TWAIN"},
        {"voltar na localização e na estação",
         0,
         {{P::Instancia, PaginaOk, {}},
          {P::Login, PaginaOk, {}},
          {P::Localizacao, PaginaVoltar, {}},
          {P::Login, PaginaOk, {}},
          {P::Localizacao, PaginaOk, {}},
          {P::Estacao, PaginaVoltar, {}},
          {P::Localizacao, PaginaOk, {}},
          {P::Estacao, PaginaOk, {}},
          {P::Sincronia, PaginaOk, Registra("TWAIN")}},
         true,
         "12",
         "TWAIN"},
        {"voltar na web cam", 1,
         Com({{P::WebCam, PaginaVoltar, {}},
              {P::Estacao, PaginaOk, {}},
              {P::WebCam, PaginaOk, {}},
              {P::Sincronia, PaginaOk, Registra("LEXMARK")}}),
         true, "12", "LEXMARK"},
        {"cancelar na sincronia", 0, Com({{P::Sincronia, PaginaCancelada, {}}}), false, "0", "<ausente>"},
        {"sem tipo de captura",
         0,
         Com({{P::Sincronia, PaginaOk, Registra("")}, {P::TipoCaptura, PaginaOk, Escolhe("DIRETORIO")}}),
         true,
         "12",
         "DIRETORIO",
         {{"Extension", "jpg"}}},
        {"lexmark com voltar",
         0,
         Com({{P::Sincronia, PaginaOk, Registra("")},
              {P::TipoCaptura, PaginaOk, Escolhe("LEXMARK")},
              {P::Lexmark, PaginaVoltar, {}},
              {P::TipoCaptura, PaginaOk, Escolhe("LEXMARK")},
              {P::Lexmark, PaginaOk, [](SessaoWizard& s, ServicosWizard&) { s.Config.LexmarkIp = "10.0.0.5"; }}}),
         true,
         "12",
         "LEXMARK",
         {{"Ip", "10.0.0.5"}}},
        {"lexmark e depois twain", 0,
         Com({{P::Sincronia, PaginaOk, Registra("")},
              {P::TipoCaptura, PaginaOk, Escolhe("LEXMARK")},
              {P::Lexmark, PaginaVoltar, {}},
              {P::TipoCaptura, PaginaOk, Escolhe("TWAIN")}}),
         true, "12", "TWAIN"},
        {"cancelar no tipo de captura", 0,
         Com({{P::Sincronia, PaginaOk, Registra("")}, {P::TipoCaptura, PaginaCancelada, {}}}), false, "0", ""},
        {"cancelar na lexmark", 0,
         Com({{P::Sincronia, PaginaOk, Registra("")},
              {P::TipoCaptura, PaginaOk, Escolhe("LEXMARK")},
              {P::Lexmark, PaginaCancelada, {}}}),
         false, "0", "LEXMARK"},
    };
    const std::string original = ReadFileBytes(estacao.Ini());
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        // Each row restores the original file and reloads the session from it, so settings written
        // by the previous row do not leak.
        WriteFileBytes(estacao.Ini(), original);
        CarregaConfiguracao(sessao);
        sessao.Config.EnableFoto = c.enableFoto;
        PaginasRoteirizadas paginas(sessao, servicos, c.roteiro);

        EXPECT_EQ(ExecutaSequencia(sessao, servicos, paginas), c.resultado);

        std::vector<P> esperadas;
        for (const Visita& v : c.roteiro)
            esperadas.push_back(v.pagina);
        // The visited pages must equal the script exactly, so an extra request, which would have
        // been cancelled, fails here too.
        EXPECT_EQ(paginas.mostradas, esperadas);
        EXPECT_EQ(Ini("WorkStation", "Id"), c.id);
        EXPECT_EQ(Ini("Geral", "TipoFonte"), c.tipoFonte);
        for (const auto& [chave, valor] : c.lexmark)
            EXPECT_EQ(Ini("LexMark", chave.c_str()), valor) << chave;
        // Nothing is written before the synchronisation page.
        if (c.id == "0" && c.tipoFonte == "<ausente>") {
            EXPECT_EQ(ReadFileBytes(estacao.Ini()), original);
        }
    }
    // No script may make the sequence show a message.
    EXPECT_TRUE(servicos.mensagens.empty());
}

TEST_F(SequenciaTest, ArquivoQueNaoGravaMantemAPagina) {
    const std::string arquivo = sessao.IniFileName;
    // The first TipoCaptura visit points the session at a file under a folder that does not exist,
    // so the save fails, the message is shown and the page comes again. The second visit restores
    // the path and the save succeeds.
    PaginasRoteirizadas paginas(
        sessao, servicos,
        {{P::Instancia, PaginaOk, {}},
         {P::Login, PaginaOk, {}},
         {P::Localizacao, PaginaOk, {}},
         {P::Estacao, PaginaOk, {}},
         {P::Sincronia, PaginaOk, Registra("")},
         {P::TipoCaptura, PaginaOk,
          [](SessaoWizard& s, ServicosWizard&) {
              s.Config.TipoFonte = "TWAIN";
              s.IniFileName = "/nao-existe/station.ini";
          }},
         {P::TipoCaptura, PaginaOk, [arquivo](SessaoWizard& s, ServicosWizard&) { s.IniFileName = arquivo; }}});
    EXPECT_TRUE(ExecutaSequencia(sessao, servicos, paginas));
    // Seven pages: the five up to synchronisation, plus TipoCaptura twice.
    EXPECT_EQ(paginas.mostradas.back(), P::TipoCaptura);
    EXPECT_EQ(paginas.mostradas.size(), 7u);
    EXPECT_EQ(servicos.mensagens,
              std::vector<std::string>{
                  "Não foi possível gravar os dados da Estação, entre em contato com o suporte técnico"});
    EXPECT_EQ(Ini("Geral", "TipoFonte"), "TWAIN");
}

// Acts on whatever modal window is open, as an operator would: answers the boxes, fills each page and goes on.
class Operador {
  public:
    // Polls every 20 ms. The timer lives in the test's thread, so it fires from the event loop of
    // whichever modal window is open.
    Operador() {
        QObject::connect(&relogio_, &QTimer::timeout, &relogio_, [this] { Age(); });
        relogio_.start(20);
    }
    // Text of each message box answered, in order.
    std::vector<std::string> caixas;
    // windowTitle/LabelTitulo of each page reached, recorded once for each consecutive run of the
    // same page.
    std::vector<std::string> paginas;

  private:
    void Age() {
        QWidget* janela = QApplication::activeModalWidget();
        // Message boxes are answered first, even while a page action is pending, since that action
        // may itself be waiting on the box.
        if (auto* caixa = qobject_cast<QMessageBox*>(janela)) {
            caixas.push_back(caixa->text().toStdString());
            caixa->done(QMessageBox::Ok);
            return;
        }
        // A disabled window is skipped until it is enabled again. agindo_ stops a second action
        // from being queued before the first has run.
        if (!janela || !janela->isEnabled() || agindo_)
            return;
        const std::string pagina = janela->windowTitle().toStdString() + "/" + Titulo(janela);
        if (paginas.empty() || paginas.back() != pagina)
            paginas.push_back(pagina);
        // From the event loop, not from this timer: a click that opens a box blocks until the box is answered,
        // and a timer does not fire again while its own slot runs.
        agindo_ = true;
        // The window is the call's context object, so if the page closes before the call runs, Qt
        // drops the call.
        QTimer::singleShot(0, janela, [this, janela] {
            Preenche(janela);
            agindo_ = false;
        });
    }
    void Preenche(QWidget* janela) {
        if (auto* selecao = qobject_cast<TfrmwizardSelInstancia*>(janela)) {
            // On the first page the back button must be hidden. Until ButtonAvancar is enabled,
            // type the demo instance and press Button1; any box this raises is answered by a later
            // tick, and a later tick presses ButtonAvancar.
            EXPECT_FALSE(Controle<QPushButton>(*selecao, "ButtonVoltar")->isVisible());
            if (!Controle<QPushButton>(*selecao, "ButtonAvancar")->isEnabled()) {
                Controle<QLineEdit>(*selecao, "EditInstancia")->setText(QStringLiteral("demo"));
                Controle<QPushButton>(*selecao, "Button1")->click();
            } else {
                Controle<QPushButton>(*selecao, "ButtonAvancar")->click();
            }
        } else if (auto* login = qobject_cast<TfrmWizardLogin*>(janela)) {
            Controle<QLineEdit>(*login, "EditNome")->setText(QStringLiteral("operador"));
            Controle<QLineEdit>(*login, "EditSenha")->setText(QStringLiteral("senha123"));
            Controle<QPushButton>(*login, "ButtonAvancar")->click();
        } else if (auto* local = qobject_cast<TfrmWizardLocation_LUMISA*>(janela)) {
            // Until the combo is enabled nothing is done and a later tick tries again; once it is
            // enabled, the second entry is chosen.
            if (Controle<QComboBox>(*local, "ComboBoxLocation")->isEnabled()) {
                Controle<QComboBox>(*local, "ComboBoxLocation")->setCurrentIndex(1);
                Controle<QPushButton>(*local, "ButtonAvancar")->click();
            }
        } else if (auto* estacao = qobject_cast<TfrmWizardStation*>(janela)) {
            Controle<QLineEdit>(*estacao, "EditJOB")->setText(QStringLiteral("Estação 1"));
            Controle<QPushButton>(*estacao, "ButtonAvancar")->click();
        } else if (auto* sincronia = qobject_cast<TfrmWizardSincronize*>(janela)) {
            // ButtonFinalizar is tried before ButtonProxima. With neither enabled yet, a later
            // tick tries again.
            for (QPushButton* b : {Controle<QPushButton>(*sincronia, "ButtonFinalizar"),
                                   Controle<QPushButton>(*sincronia, "ButtonProxima")}) {
                if (b->isEnabled()) {
                    b->click();
                    return;
                }
            }
        } else if (auto* tipo = qobject_cast<Tfrmwizardtipocaptura*>(janela)) {
            // Choosing TWAIN ends the run on this page, as the expected page list below shows.
            Controle<QRadioButton>(*tipo, "RadioButtonTwain")->click();
            Controle<QPushButton>(*tipo, "ButtonContinuar")->click();
        }
    }
    static std::string Titulo(QWidget* janela) {
        return Controle<QLabel>(*janela, "LabelTitulo")->text().toStdString();
    }
    QTimer relogio_;
    // True from queuing an action until it has run.
    bool agindo_ = false;
};

TEST_F(SequenciaTest, AssistenteCompletoComAsPaginasReais) {
    // The file starts with another instance segment, /antiga/, so the test can see the wizard
    // rewrite it to /demo/.
    ASSERT_TRUE(WriteProfileString(estacao.Ini(), "WebService", "URL",
                                   servidor.BaseUrl() + "/antiga/WSCapture/ZRWSCapture.asmx")
                    .Ok());
    // The Operador must exist before the wizard starts, since its timer is what acts on the first
    // page.
    Operador operador;
    EXPECT_TRUE(RunSetupWizard(estacao.Ini(), true));
    const std::vector<std::string> esperadas = {
        "Seleção de Instância/Configuração de Instância",
        "Captura de Documentos - Configuração Inicial/Entrada de Usuário",
        "Captura de Documentos - Configuração Inicial/Localização da Estação",
        "Captura de Documentos - Configuração Inicial/Identificação da Estação",
        "Captura de Documentos - Configuração Inicial/Sincronia de Processos",
        "Captura de Documentos - Configuração Inicial/Origem das Imagens",
    };
    EXPECT_EQ(operador.paginas, esperadas);
    // A full run may raise only this one box; any other text would be a failure message.
    EXPECT_EQ(operador.caixas, std::vector<std::string>{"Conexão Ok"});
    EXPECT_EQ(Ini("WebService", "URL"), servidor.BaseUrl() + "/demo/WSCapture/ZRWSCapture.asmx");
    EXPECT_EQ(Ini("WorkStation", "Id"), "1");
    EXPECT_EQ(Ini("Geral", "TipoFonte"), "TWAIN");
    EXPECT_EQ(Ini("LexMark", "NomeJob"), "Estação 1");
    EXPECT_EQ(DecryptText(Ini("WebService", "Sec2"), estacao.Ini()), "senha123");
    // Locations were fetched once, and registration went to the rewritten /demo/ path.
    ASSERT_EQ(servidor.Requests("GetCapLocationDefinition").size(), 1u);
    EXPECT_EQ(servidor.Requests("RegisterStation")[0].Target, "/demo/WSCapture/ZRWSCapture.asmx");
}

} // namespace
