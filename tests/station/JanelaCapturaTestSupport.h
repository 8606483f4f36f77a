#pragma once
// The capture window over a seeded station (PainelTestSupport's definitions), with the server link replaced by
// fakes and SANE by the scripted scanner, and what an operator does to it: keys to the focused control, clicks,
// answers to the boxes the window shows.

#include "CapturaTestSupport.h"
#include "PainelTestSupport.h"
#include "capture/UClasses.h"
#include "foundation/UConfig.h"
#include "imaging/UCameraFake.h"
#include "imaging/UScannerFake.h"
#include "station/Quorvane.h"
#include "station/UConfirmaSaida.h"
#include "station/UInicio.h"
#include "station/UNotificadorQt.h"
#include "support/ControlesJanela.h"
#include "support/TestStation.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct JanelaCaptura : ::testing::Test {
    JanelaCaptura() {
        GaranteAplicacao();
        SemeiaDefinicoes(estacao.Db());
        estacao.Estacao().DirImages = estacao.Base() + "Images/";
        estacao.Estacao().DirZip = estacao.Base() + "Zip/";
        estacao.Estacao().DirControle = estacao.Base() + "Controle/";
        std::filesystem::create_directories(estacao.Estacao().DirImages);
        std::filesystem::create_directories(estacao.Estacao().DirZip);
        estacao.Estacao().SessionUserName = "ana";
        estacao.Estacao().SessionPassword = "abc";
        estacao.Estacao().Config.AtualizaNaEntrada = 0;
        estacao.Estacao().Config.AnexarArquivos = 0;
        estacao.Estacao().Config.TipoFonte = "TWAIN";
        estacao.Estacao().Config.OutputType = "JPG";
        estacao.Estacao().Config.BitsPerPixel = 8;
        estacao.Estacao().Config.OutPutFileMultiPage = 0;
    }
    ~JanelaCaptura() override { janela.reset(); }
    JanelaCaptura(const JanelaCaptura&) = delete;
    JanelaCaptura& operator=(const JanelaCaptura&) = delete;
    // The rest of the station as the window under test meets it: the server link, the boxes, the programs and the
    // devices answered by the fixture; a flag puts the station's own back in place.
    class ServicosDaJanela : public ServicosCapturaEstacao {
      public:
        explicit ServicosDaJanela(JanelaCaptura& t) : ServicosCapturaEstacao(t.estacao.Estacao()), t_(t) {}
        // The station's own connection test, refresh and definition check, against Config.URL.
        bool servidorReal = false;
        // The station's own refresh only.
        bool atualizacaoReal = false;
        // The station's exit warning over the database.
        bool saidaReal = false;
        // How the station's exit warning is shown while saidaReal; none: modally.
        ExibicaoAvisoSaida* exibicaoSaida = nullptr;
        // The station's SANE scanner.
        bool scannerReal = false;
        // How long the update check takes, on its thread; verificacaoTerminou tells its end.
        std::chrono::milliseconds demoraVerificacao{0};
        std::atomic<bool> verificacaoTerminou{false};

        rResultado TestaConexao() override {
            if (servidorReal)
                return ServicosCapturaEstacao::TestaConexao();
            return t_.conectado ? Sucesso() : Falha(ECodigoResultado::Servidor, "01 - teste");
        }
        QFuture<rResultado> AtualizaProcessos() override {
            if (servidorReal || atualizacaoReal)
                return ServicosCapturaEstacao::AtualizaProcessos();
            ++t_.atualizacoes;
            return QtFuture::makeReadyFuture(t_.atualizacaoFalha ? Falha(ECodigoResultado::Servidor, "servidor fora")
                                                                 : Sucesso());
        }
        rResultado VerificaDefinicoes(int& definitionId) override {
            return servidorReal ? ServicosCapturaEstacao::VerificaDefinicoes(definitionId) : Sucesso();
        }
        bool Pergunta(const std::string& texto) override {
            t_.perguntas.push_back(texto);
            return t_.respostaPergunta;
        }
        bool AbreDocumento(const std::string& arquivo) override {
            t_.documentosAbertos.push_back(arquivo);
            return true;
        }
        bool ConfirmaSaida(const rProcessoAberto& aberto) override {
            if (saidaReal && !exibicaoSaida)
                return ServicosCapturaEstacao::ConfirmaSaida(aberto);
            if (saidaReal)
                return ::ConfirmaSaida(t_.estacao.Estacao().Config, t_.estacao.Db(), aberto, *exibicaoSaida);
            ++t_.confirmacoesSaida;
            t_.abertoNaSaida = aberto;
            return t_.saidaConfirmada;
        }
        void MostraBoasVindas(const std::string& endereco) override { t_.boasVindas.push_back(endereco); }
        bool IniciaPrograma(const std::string& programa, const std::vector<std::string>& argumentos) override {
            t_.programasIniciados.emplace_back(programa, argumentos);
            return true;
        }
        std::unique_ptr<TScanner> CriaScanner() override {
            if (scannerReal)
                return ServicosCapturaEstacao::CriaScanner();
            return std::make_unique<TScanner>(std::make_unique<TDriverScannerFake>(t_.scanner));
        }
        std::unique_ptr<TDriverCamera> CriaCamera() override { return std::make_unique<TDriverCameraFake>(t_.camera); }
        // Runs on the update thread.
        bool VerificaAtualizacao(const std::string& versao) override {
            std::this_thread::sleep_for(demoraVerificacao);
            t_.versoesVerificadas.push_back(versao);
            verificacaoTerminou = true;
            return t_.atualizadorIniciado;
        }

      private:
        JanelaCaptura& t_;
    };
    // What the open window works on.
    const TProcessoCaptura& Processo() { return janela->Processo(); }
    TDefinicoesCaptura& Definicoes() { return janela->Definicoes(); }
    TPainelIndices& Painel() { return janela->PainelIndicesCampos(); }
    TFrmMainTrivela& Abre() {
        janela = std::make_unique<TFrmMainTrivela>(estacao.Estacao(), servicos);
        janela->Definicoes().Parametros = parametros;
        janela->show();
        aberta = janela->FormShow();
        return *janela;
    }
    // Opened and active, as the window manager leaves it for the operator.
    TFrmMainTrivela& AbreAtiva() {
        TFrmMainTrivela& j = Abre();
        Ativa();
        return j;
    }
    // The window manager gives the window back to the operator (after a box or a progress window closed).
    void Ativa() {
        janela->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(janela.get()));
        QCoreApplication::processEvents();
    }

    // ---- The operator ----

    static QWidget* Foco() { return QApplication::focusWidget(); }
    // A key to the focused control, as the keyboard sends it.
    static void Tecla(Qt::Key tecla, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QWidget* alvo = Foco();
        ASSERT_NE(alvo, nullptr) << "nenhum controle com o foco";
        QTest::keyClick(alvo, tecla, mods);
        QCoreApplication::processEvents();
    }
    static void Digita(const QString& texto) {
        QWidget* alvo = Foco();
        ASSERT_NE(alvo, nullptr) << "nenhum controle com o foco";
        QTest::keyClicks(alvo, texto);
    }
    static void Clica(QWidget* controle) {
        QTest::mouseClick(controle, Qt::LeftButton, Qt::NoModifier, controle->rect().center());
        QCoreApplication::processEvents();
    }
    // Picks the item with the keyboard in the focused list: the first one, then Down until it shows, then Enter.
    void Escolhe(const QString& item) {
        auto* lista = qobject_cast<QComboBox*>(Foco());
        ASSERT_NE(lista, nullptr) << "o foco não está numa lista";
        const int alvo = lista->findText(item);
        ASSERT_GE(alvo, 0) << item.toStdString();
        Tecla(Qt::Key_Home);
        while (lista->currentIndex() < alvo)
            Tecla(Qt::Key_Down);
        Tecla(Qt::Key_Return);
    }
    // With two sources: source Loja, then class Cadastro, with the keyboard from the source list.
    void AbreCadastro() {
        if (!Controle<QFrame>(*janela, "PanelSources")->isHidden()) {
            Controle<QComboBox>(*janela, "ComboBoxSources")->setFocus();
            Escolhe(QStringLiteral("Loja"));
        }
        ASSERT_EQ(Foco(), Controle<QComboBox>(*janela, "ComboBoxProcessos"));
        Escolhe(QStringLiteral("Cadastro"));
        ASSERT_EQ(Processo().ProcessoAtual.Classe.ProcId, 10);
    }
    // Pages of these widths in the scanner's feeder.
    void Alimenta(const std::vector<int>& larguras) {
        for (int l : larguras)
            scanner->Passos.push_back({EStatusScanner::Ok, captura_teste::Pagina(l), 0});
    }
    // A scan of pages of these widths with "Capturar"; the window is the operator's again afterwards.
    void Captura(const std::vector<int>& larguras) {
        Alimenta(larguras);
        Clica(Controle<QPushButton>(*janela, "ButtonCapturar"));
        Ativa();
    }
    // Values of Cadastro that pass the checks but for the CPF given (typed twice).
    void Preenche(const QString& nome, const QString& cpf) {
        qobject_cast<QLineEdit*>(CamposEmOrdem(Processo(), Painel()).at(0))->setText(nome);
        qobject_cast<QLineEdit*>(CamposEmOrdem(Processo(), Painel()).at(7))->setText(cpf);
        ConfirmacoesEmOrdem(Processo(), Painel()).at(0).Confirmacao()->setText(cpf);
    }
    // Page files of the open process on disk.
    int PaginasNoDisco() {
        int n = 0;
        for (const auto& e : std::filesystem::directory_iterator(estacao.Estacao().DirImages))
            n += e.is_regular_file() ? 1 : 0;
        return n;
    }
    int PaginasDoProcesso() {
        int n = 0;
        for (const rDocs& d : Processo().ProcessoAtual.Documentos)
            n += static_cast<int>(d.Paginas.size());
        return n;
    }

    TestStation estacao;
    // The start parameters the window opens with.
    rParametros parametros;
    std::shared_ptr<rEstadoScannerFake> scanner = std::make_shared<rEstadoScannerFake>();
    // Before the windows, which use it until they go.
    ServicosDaJanela servicos{*this};
    std::unique_ptr<TFrmMainTrivela> janela;
    bool conectado = true, atualizacaoFalha = false, respostaPergunta = false, saidaConfirmada = false;
    bool aberta = false;
    int atualizacoes = 0, confirmacoesSaida = 0;
    // What the window told the exit warning of its open process, the last time.
    rProcessoAberto abertoNaSaida;
    bool atualizadorIniciado = false;
    std::shared_ptr<rEstadoCameraFake> camera = std::make_shared<rEstadoCameraFake>();
    std::vector<std::string> versoesVerificadas;
    std::vector<std::string> perguntas;
    std::vector<std::string> boasVindas;
    std::vector<std::pair<std::string, std::vector<std::string>>> programasIniciados;
    std::vector<std::string> documentosAbertos;
};

// The window's real message boxes, answered by the operator: each box's text, buttons and default button are kept
// and the button that escolhe picks (Enter on the default button when it gives none) is clicked once the box is on
// screen; or responde answers the box itself (a key, a click).
struct CaixasDoOperador {
    explicit CaixasDoOperador(TEstacao& estacao, std::function<QAbstractButton*(QMessageBox*)> escolhe = {})
        : estacao_(estacao), escolhe_(std::move(escolhe)), notificador_(estacao) {
        Inicia();
    }
    // The operator's own answer to each box.
    struct Resposta {
        std::function<void(QMessageBox*)> Acao;
    };
    CaixasDoOperador(TEstacao& estacao, Resposta resposta)
        : estacao_(estacao), responde_(std::move(resposta.Acao)), notificador_(estacao) {
        Inicia();
    }
    ~CaixasDoOperador() { estacao_.Caixas = nullptr; }
    CaixasDoOperador(const CaixasDoOperador&) = delete;
    CaixasDoOperador& operator=(const CaixasDoOperador&) = delete;

    std::vector<std::string> textos;
    std::vector<std::vector<std::string>> botoes;
    std::vector<std::string> padroes;

  private:
    void Inicia() {
        estacao_.Caixas = &notificador_;
        relogio_.setInterval(10);
        QObject::connect(&relogio_, &QTimer::timeout, &relogio_, [this] { Responde(); });
        relogio_.start();
    }
    void Responde() {
        auto* caixa = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!caixa || !caixa->isVisible() || caixa == respondida_)
            return;
        respondida_ = caixa;
        textos.push_back(caixa->text().toStdString());
        std::vector<std::string> nomes;
        for (QAbstractButton* b : caixa->buttons())
            nomes.push_back(b->text().toStdString());
        botoes.push_back(nomes);
        padroes.push_back(caixa->defaultButton() ? caixa->defaultButton()->text().toStdString() : std::string());
        if (responde_) {
            responde_(caixa);
            return;
        }
        QAbstractButton* botao = escolhe_ ? escolhe_(caixa) : nullptr;
        if (botao)
            QTest::mouseClick(botao, Qt::LeftButton);
        else
            QTest::keyClick(caixa, Qt::Key_Return);
    }

    TEstacao& estacao_;
    std::function<QAbstractButton*(QMessageBox*)> escolhe_;
    std::function<void(QMessageBox*)> responde_;
    NotificadorQt notificador_;
    QTimer relogio_;
    QPointer<QMessageBox> respondida_;
};
