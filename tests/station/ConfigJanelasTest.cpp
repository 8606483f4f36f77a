// The tools window and the advanced settings, driven as an operator drives them: what they load, what they
// refuse, what saving writes into the record and the station INI, and where they open again.
#include "capture/USessaoCaptura.h"
#include "foundation/UConfig.h"
#include "foundation/UProfile.h"
#include "station/TFrmConfigAvancadas.h"
#include "station/TfrmConfigBasic.h"
#include "support/ControlesJanela.h"
#include "support/QtTestApp.h"
#include "support/TestStation.h"
#include "tests/SessaoCapturaTeste.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Fixture: a TWAIN station with a TIF, 1-bit, black-and-white, multi-page record and no database;
// each test builds its windows on it and the `Dono` double.
struct ConfigJanelas : ::testing::Test {
    ConfigJanelas() {
        TestApp();
        estacao.Estacao().Config.URL = "http://srv/ws";
        estacao.Estacao().Config.SendFile = "http://srv/up";
        estacao.Estacao().Config.TipoFonte = "TWAIN";
        estacao.Estacao().Config.LexmarkIp = "10.0.0.9";
        estacao.Estacao().Config.NomeJob = "Balcão 2";
        estacao.Estacao().Config.Extension = "tif";
        estacao.Estacao().Config.OutputType = "TIF";
        estacao.Estacao().Config.BitsPerPixel = 1;
        estacao.Estacao().Config.Colors = "BW";
        estacao.Estacao().Config.OutPutFileMultiPage = 1;
        // Brings the session's image extension and format in line with the TIF record above, since
        // the file-type test later compares `sessao` after each save.
        DefineImagemPrograma(sessao, estacao.Estacao().Config);
        // The multi-page value is also put in the INI, so when the file type goes back to TIF
        // after a JPG has set it to 0, the 1 expected there must come from this file.
        WriteProfileString(estacao.Estacao().IniFileName, "TWAIN", "OutPutFileMultiPage", "1");
    }
    // The window shown and active, as the operator gets it.
    void Mostra(QWidget& janela) {
        janela.show();
        janela.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&janela));
    }
    // Clicks the centre of the control, then processes pending events so that whatever the click
    // triggers (closing the window, writing the INI, asking the owner) has run before the caller
    // checks it.
    static void Clica(QWidget* controle) {
        QTest::mouseClick(controle, Qt::LeftButton, Qt::NoModifier, controle->rect().center());
        QCoreApplication::processEvents();
    }
    // Picks the item of a list with the keyboard, as the operator does.
    static void Escolhe(QComboBox* lista, const QString& item) {
        lista->setFocus();
        // `findText` matches the whole text; the assertion ends the helper when the item is
        // absent, which also keeps the loop below from running without end.
        const int alvo = lista->findText(item);
        ASSERT_GE(alvo, 0);
        // Each arrow moves one item, so from index 0 to a target at 2 this presses Down twice; the
        // list changes as it would under the operator's hand.
        while (lista->currentIndex() != alvo)
            QTest::keyClick(lista, lista->currentIndex() < alvo ? Qt::Key_Down : Qt::Key_Up);
    }
    // Reads the file from disk on every call; the "(ausente)" default keeps a missing key apart
    // from one written empty.
    std::string Ini(const char* secao, const char* chave) {
        return ProfileFile::Load(estacao.Estacao().IniFileName).ReadString(secao, chave, "(ausente)");
    }

    // The station is built without opening its database.
    TestStation estacao{[] {
        TestStationOptions o;
        o.abreBanco = false;
        return o;
    }()};
    // Collects the messages meant for the operator; tests clear it or compare it whole.
    NotificadorDeTeste notificador{estacao.Estacao()};
    // The session of the window that opens the settings.
    TSessaoCaptura sessao;

    // The owner of the settings windows: what they asked of it, the answers it gives.
    class Dono : public ServicosConfig {
      public:
        // Counts each load and expects it to be asked to show its progress; with `falha` set it
        // returns a failure whose text the tools test then finds among the operator's messages.
        rResultado CarregaDefinicoes(bool mostra) override {
            ++carregamentos;
            EXPECT_TRUE(mostra);
            return falha ? Falha(ECodigoResultado::Servidor, "Houve uma falha ao atualizar as Definições") : Sucesso();
        }
        // Records the question and answers `resposta`, which starts false, so a first confirmation
        // is declined.
        bool Pergunta(const std::string& texto) override {
            perguntas.push_back(texto);
            return resposta;
        }
        // Records the program and its arguments and reports it as started without running
        // anything.
        bool IniciaPrograma(const std::string& programa, const std::vector<std::string>& argumentos) override {
            iniciados.emplace_back(programa, argumentos);
            return true;
        }
        void SelecionaScanner(QWidget*) override {}

        std::vector<std::pair<std::string, std::vector<std::string>>> iniciados;
        std::vector<std::string> perguntas;
        bool resposta = false, falha = false;
        int carregamentos = 0;
    } dono;
};

// A new window per case reads the record as it is at that moment; cases vary the source and the
// bits per pixel and check what the controls show.
TEST_F(ConfigJanelas, CarregaOsValoresDoRegistro) {
    struct Caso {
        const char* tipoFonte;
        const char* outputType;
        int bits;
        const char* marcado;
        bool ipHabilitado;
        QString ip;
        QString cores;
        bool scanner;
        QString tipo;
    };
    const QString tif = QStringLiteral("TIF"), jpg = QStringLiteral("JPG");
    const QString cinza = QStringLiteral("Tons de Cinza"), colorido = QStringLiteral("Colorido");
    // Traced: 1 bit leaves the colour list empty and disabled, 8 shows "Tons de Cinza", 24
    // "Colorido"; only LEXMARK enables and fills the IP; only TWAIN enables scanner selection; a
    // lower-case "twain" ticks no source at all.
    const Caso casos[] = {
        {"TWAIN", "TIF", 1, "RadioButtonTwain", false, {}, {}, true, tif},
        // A TWAIN station shows what its scanner writes, though [LexMark] Extension says "tif".
        {"TWAIN", "JPG", 8, "RadioButtonTwain", false, {}, cinza, true, jpg},
        {"LEXMARK", "JPG", 24, "RadioButtonLexmark", true, QStringLiteral("10.0.0.9"), colorido, false, tif},
        {"DIRETORIO", "JPG", 8, "RadioButtonDiretorio", false, {}, cinza, false, tif},
        {"twain", "jpg", 24, nullptr, false, {}, {}, true, tif},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.tipoFonte);
        estacao.Estacao().Config.TipoFonte = c.tipoFonte;
        estacao.Estacao().Config.OutputType = c.outputType;
        estacao.Estacao().Config.BitsPerPixel = c.bits;
        TFrmConfigAvancadas janela(estacao.Estacao(), sessao, dono);
        Mostra(janela);
        for (QRadioButton* r :
             {Controle<QRadioButton>(janela, "RadioButtonTwain"), Controle<QRadioButton>(janela, "RadioButtonLexmark"),
              Controle<QRadioButton>(janela, "RadioButtonDiretorio")})
            EXPECT_EQ(r->isChecked(), c.marcado && r == Controle<QRadioButton>(janela, c.marcado));
        EXPECT_EQ(Controle<QLineEdit>(janela, "EditIp")->isEnabled(), c.ipHabilitado);
        EXPECT_EQ(Controle<QLineEdit>(janela, "EditIp")->text(), c.ip);
        EXPECT_EQ(Controle<QPushButton>(janela, "ButtonSelScanner")->isEnabled(), c.scanner);
        // The colour list is enabled exactly when the case expects a colour text in it.
        EXPECT_EQ(Controle<QComboBox>(janela, "ComboBoxBitsPerPixel")->isEnabled(), !c.cores.isEmpty());
        EXPECT_EQ(Controle<QComboBox>(janela, "ComboBoxBitsPerPixel")->currentText(), c.cores);
        EXPECT_EQ(Controle<QComboBox>(janela, "ComboBoxTipoArquivo")->currentText(), c.tipo);
        EXPECT_EQ(Controle<QLineEdit>(janela, "EditWSSincronia")->text(), QStringLiteral("http://srv/ws"));
        EXPECT_EQ(Controle<QLineEdit>(janela, "EditDiasLimpeza")->text(),
                  QString::number(estacao.Estacao().Config.DiasLimpeza));
    }
}

// Switching the file type at run time changes the pages the program writes next: a JPEG never takes further
// pages, and going back to TIF takes the multi-page setting of the file again.
TEST_F(ConfigJanelas, TipoDeArquivoDerivaOsDadosDoScanner) {
    // One window serves all three cases in turn; each save hides it and `Mostra` shows it again,
    // so state carried over from one save to the next opening is part of what is tested.
    struct Caso {
        QString tipo;
        QString cores;
        std::string outputType, extension, colors, extensao;
        int bits, multiPagina, formato;
    } casos[] = {
        {QStringLiteral("JPG"), QStringLiteral("Colorido"), "JPG", "jpg", "RGB", ".jpg", 24, 0, 10},
        {QStringLiteral("TIF"), {}, "TIF", "tif", "BW", ".tif", 1, 1, 3},
        {QStringLiteral("JPG"), QStringLiteral("Tons de Cinza"), "JPG", "jpg", "GRAY", ".jpg", 8, 0, 10},
    };
    TFrmConfigAvancadas janela(estacao.Estacao(), sessao, dono);
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.tipo.toStdString() + " " + c.cores.toStdString());
        Mostra(janela);
        Escolhe(Controle<QComboBox>(janela, "ComboBoxTipoArquivo"), c.tipo);
        // The colour list opens for JPG only; if this fails, choosing a colour below would mean
        // nothing.
        ASSERT_EQ(Controle<QComboBox>(janela, "ComboBoxBitsPerPixel")->isEnabled(), c.tipo == QStringLiteral("JPG"));
        if (!c.cores.isEmpty()) {
            // On every switch to JPG the list starts on grey, whatever colour the previous case
            // saved.
            EXPECT_EQ(Controle<QComboBox>(janela, "ComboBoxBitsPerPixel")->currentText(),
                      QStringLiteral("Tons de Cinza"));
            Escolhe(Controle<QComboBox>(janela, "ComboBoxBitsPerPixel"), c.cores);
        }
        Clica(Controle<QPushButton>(janela, "Button1"));
        ASSERT_FALSE(janela.isVisible());
        EXPECT_EQ(estacao.Estacao().Config.OutputType, c.outputType);
        EXPECT_EQ(estacao.Estacao().Config.Extension, c.extension);
        EXPECT_EQ(estacao.Estacao().Config.Colors, c.colors);
        EXPECT_EQ(estacao.Estacao().Config.BitsPerPixel, c.bits);
        EXPECT_EQ(estacao.Estacao().Config.OutPutFileMultiPage, c.multiPagina);
        EXPECT_EQ(sessao.ExtensaoImagem, c.extensao);
        EXPECT_EQ(sessao.FormatoImagem, c.formato);
        EXPECT_EQ(Ini("TWAIN", "OutputType"), c.outputType);
        EXPECT_EQ(Ini("LexMark", "Extension"), c.extension);
        EXPECT_EQ(Ini("TWAIN", "BitsPerPixel"), std::to_string(c.bits));
        // What the next start makes of the file agrees with the running program.
        TEstacao proximoInicio;
        // Loading the INI into a fresh station stands for the next start; it must give the same
        // multi-page and bits as the running record.
        ASSERT_TRUE(LoadConfig(estacao.Estacao().IniFileName, proximoInicio).Ok());
        EXPECT_EQ(proximoInicio.Config.OutPutFileMultiPage, estacao.Estacao().Config.OutPutFileMultiPage);
        EXPECT_EQ(proximoInicio.Config.BitsPerPixel, estacao.Estacao().Config.BitsPerPixel);
    }
}

// Changes folders, addresses, clean-up days and two options, then saves once and checks both the
// record and the INI.
TEST_F(ConfigJanelas, GravaPastasEnderecosEChaves) {
    TFrmConfigAvancadas janela(estacao.Estacao(), sessao, dono);
    Mostra(janela);
    Controle<QLineEdit>(janela, "EditDirDados")->setText(QString::fromStdString(estacao.Base() + "dados"));
    // An empty secondary folder is accepted and saved as empty, unlike the data folder.
    Controle<QLineEdit>(janela, "EditDirSecundario")->clear();
    Controle<QLineEdit>(janela, "EditWSSincronia")->setText(QStringLiteral("https://novo/ws"));
    Controle<QLineEdit>(janela, "EditWsUpload")->setText(QStringLiteral("https://novo/up"));
    Controle<QLineEdit>(janela, "EditDiasLimpeza")->setText(QStringLiteral("45"));
    Controle<QCheckBox>(janela, "CheckBoxTraceEnabled")->setChecked(true);
    Controle<QCheckBox>(janela, "CheckBoxWebCam")->setChecked(true);
    Clica(Controle<QPushButton>(janela, "Button1"));
    ASSERT_FALSE(janela.isVisible());
    // The data folder is saved with a trailing slash added to what was typed.
    EXPECT_EQ(estacao.Estacao().Config.Diretorio, estacao.Base() + "dados/");
    EXPECT_EQ(estacao.Estacao().Config.Diretorio2, "");
    EXPECT_EQ(estacao.Estacao().Config.DiasLimpeza, 45);
    EXPECT_EQ(estacao.Estacao().Config.SendFile, "https://novo/up");
    // The upload address fills both `SendFile` and `EndFile`.
    EXPECT_EQ(estacao.Estacao().Config.EndFile, "https://novo/up");
    // TWAIN ticked: the LexMark values stay as they were.
    EXPECT_EQ(estacao.Estacao().Config.LexmarkIp, "10.0.0.9");
    EXPECT_EQ(estacao.Estacao().Config.NomeJob, "Balcão 2");
    EXPECT_EQ(Ini("Geral", "Diretorio"), estacao.Base() + "dados/");
    EXPECT_EQ(Ini("WebService", "URL"), "https://novo/ws");
    EXPECT_EQ(Ini("Upload", "EndFile"), "https://novo/up");
    EXPECT_EQ(Ini("Geral", "TraceEnabled"), "1");
    EXPECT_EQ(Ini("Geral", "WebCamInstaled"), "1");
    EXPECT_EQ(Ini("Geral", "DiasLimpeza"), "45");
    EXPECT_EQ(Ini("Geral", "TipoFonte"), "TWAIN");
}

// Each case leaves one field invalid and all else valid, then checks that saving stops: window
// still open, one message, focus on that field, nothing written.
TEST_F(ConfigJanelas, ValorInvalidoFicaComOFoco) {
    struct Caso {
        const char* nome;
        const char* campo;
        QString valor;
        bool lexmark;
    } casos[] = {
        {"sincronia", "EditWSSincronia", {}, false},
        {"upload", "EditWsUpload", {}, false},
        {"dados", "EditDirDados", {}, false},
        {"banco", "EditParametrosDb", {}, false},
        {"dias com letras", "EditDiasLimpeza", QStringLiteral("12a"), false},
        {"dias vazio", "EditDiasLimpeza", {}, false},
        // The clean-up would take every imported process as older than that.
        {"dias negativos", "EditDiasLimpeza", QStringLiteral("-5"), false},
        {"ip", "EditIp", {}, true},
        {"job", "EditNomeJob", {}, true},
    };
    const std::string ini = ReadFileBytes(estacao.Estacao().IniFileName);
    const rFonteCaptura antes = estacao.Estacao().Config;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        notificador.mensagens.clear();
        TFrmConfigAvancadas janela(estacao.Estacao(), sessao, dono);
        Mostra(janela);
        if (c.lexmark)
            Clica(Controle<QRadioButton>(janela, "RadioButtonLexmark"));
        // IP and job name get valid values so the LexMark cases fail only on the field under test;
        // that field's value is set last and overrides them.
        Controle<QLineEdit>(janela, "EditIp")->setText(QStringLiteral("10.1.1.1"));
        Controle<QLineEdit>(janela, "EditNomeJob")->setText(QStringLiteral("Job"));
        Controle<QLineEdit>(janela, c.campo)->setText(c.valor);
        Clica(Controle<QPushButton>(janela, "Button1"));
        EXPECT_TRUE(janela.isVisible());
        EXPECT_EQ(notificador.mensagens, std::vector<std::string>{"Valor Inválido"});
        EXPECT_EQ(QApplication::focusWidget(), Controle<QLineEdit>(janela, c.campo));
        // Nothing about the source reaches the file, so saving stopped before writing it.
        EXPECT_EQ(ReadFileBytes(estacao.Estacao().IniFileName).find("TipoFonte"), std::string::npos);
        EXPECT_EQ(estacao.Estacao().Config.TipoFonte, antes.TipoFonte);
    }
    // After every refused save the INI is byte for byte what it was before the first.
    EXPECT_EQ(ReadFileBytes(estacao.Estacao().IniFileName), ini);
}

// Runs once for the tools window and once for the advanced one, each keeping its place under its
// own INI section.
TEST_F(ConfigJanelas, JanelasVoltamOndeForamFechadas) {
    for (const bool avancada : {false, true}) {
        SCOPED_TRACE(avancada ? "avançada" : "ferramentas");
        auto cria = [this, avancada]() -> std::unique_ptr<QDialog> {
            if (avancada)
                return std::make_unique<TFrmConfigAvancadas>(estacao.Estacao(), sessao, dono);
            return std::make_unique<TfrmConfigBasic>(estacao.Estacao(), sessao, dono);
        };
        auto primeira = cria();
        Mostra(*primeira);
        // `move` places the window's frame; the advanced window is also resized, so its size must
        // come back too.
        primeira->move(131, 97);
        if (avancada)
            primeira->resize(500, 620);
        const QRect onde = primeira->geometry();
        // The frame's corner is where the window was moved; its own area lies inside the frame.
        ASSERT_EQ(primeira->frameGeometry().topLeft(), QPoint(131, 97));
        // The client area must lie inside a real frame here, or the check against drifting by the
        // title bar would prove nothing.
        ASSERT_NE(onde.topLeft(), primeira->frameGeometry().topLeft());
        // Closing by rejection still records where the window was.
        primeira->reject();
        const char* secao = avancada ? "FrmConfigAvancadas" : "frmConfigBasic";
        // The window's own area is stored and restored, so that a window manager that sets the area where it
        // is asked to cannot move it down by the title bar at every opening.
        EXPECT_EQ(Ini(secao, "Left"), std::to_string(onde.x()));
        EXPECT_EQ(Ini(secao, "Top"), std::to_string(onde.y()));
        EXPECT_EQ(Ini(secao, "Width"), std::to_string(onde.width()));
        EXPECT_EQ(Ini(secao, "Height"), std::to_string(onde.height()));
        // Three reopenings each land on the same area, and `Top` is unchanged afterwards, so no
        // opening pushes the next one down.
        for (int abertura = 0; abertura < 3; ++abertura) {
            auto segunda = cria();
            Mostra(*segunda);
            EXPECT_EQ(segunda->geometry(), onde);
            segunda->reject();
        }
        EXPECT_EQ(Ini(secao, "Top"), std::to_string(onde.y()));
    }
}

// The tools window shows the station's id, location and job, launches the external tool, and
// confirms before reloading the definitions.
TEST_F(ConfigJanelas, FerramentasMostraAEstacaoEExporta) {
    estacao.Estacao().Config.StationId = 42;
    estacao.Estacao().Config.LocationName = "Loja Centro";
    estacao.Estacao().Config.LocationCode = "0042";
    // These bind to the double's members, so the assignments below change its answers between
    // clicks.
    const auto& iniciados = dono.iniciados;
    const auto& perguntas = dono.perguntas;
    bool& resposta = dono.resposta;
    bool& falha = dono.falha;
    const int& carregamentos = dono.carregamentos;
    TfrmConfigBasic janela(estacao.Estacao(), sessao, dono);
    Mostra(janela);
    EXPECT_EQ(Controle<QLabel>(janela, "StaticTextWorkStationId")->text(), QStringLiteral("42"));
    EXPECT_EQ(Controle<QLabel>(janela, "StaticTextLocationname")->text(), QStringLiteral("Loja Centro"));
    EXPECT_EQ(Controle<QLabel>(janela, "StaticTextLocationCode")->text(), QStringLiteral("0042"));
    EXPECT_EQ(Controle<QLabel>(janela, "StaticTextJobName")->text(), QStringLiteral("Balcão 2"));

    Clica(Controle<QPushButton>(janela, "ButtonExecMuldrane"));
    ASSERT_EQ(iniciados.size(), 1u);
    // The tool is started from the "executaveis" folder under the data folder, with the station
    // INI as its one argument.
    EXPECT_EQ(iniciados[0].first, estacao.Estacao().Config.Diretorio + "executaveis/Muldrane");
    EXPECT_EQ(iniciados[0].second, std::vector<std::string>{estacao.Estacao().IniFileName});

    Clica(Controle<QPushButton>(janela, "ButtonAtualiza"));
    EXPECT_EQ(perguntas, std::vector<std::string>{"Carregar as novas Definições de Processo?!?"});
    // The question was declined, so no load was asked for.
    EXPECT_EQ(carregamentos, 0);
    resposta = true;
    falha = true;
    // Now confirmed, with the owner set to fail: one load is asked for, and its failure text is
    // shown to the operator.
    Clica(Controle<QPushButton>(janela, "ButtonAtualiza"));
    EXPECT_EQ(carregamentos, 1);
    EXPECT_EQ(notificador.mensagens, std::vector<std::string>{"Houve uma falha ao atualizar as Definições"});
}

} // namespace
