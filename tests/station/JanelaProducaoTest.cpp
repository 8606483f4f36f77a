// The production window over a seeded station and a capture folder of page images, driven as an operator.
#include "JanelaCapturaTestSupport.h"
#include "capture/ConclusaoTestSupport.h"
#include "capture/UProducao.h"
#include "foundation/UChaves.h"
#include "foundation/UProfile.h"
#include "imaging/UImagem.h"
#include "imaging/UImagemView.h"
#include "server/CaptureTestServer.h"
#include "station/TFrmLotesEnviados.h"
#include "station/TfrmCheckDefinition.h"
#include "station/TfrmConfigBasic.h"
#include "station/TfrmOrdalisCapProd.h"
#include "station/UImportaDiretorio.h"
#include "station/UPaginas.h"
#include "station/UServicosCaptura.h"
#include "support/ControlesJanela.h"

#include <QSignalSpy>
#include <QTableView>
#include <QTableWidget>

#include <atomic>
#include <thread>

#include <unistd.h>

#include <chrono>

namespace fs = std::filesystem;

namespace {

// Adds a TIFF capture folder and the production window to the capture fixture. With `conectado`
// false, the fake connection test fails unless a test sets it back.
struct JanelaProducao : JanelaCaptura {
    JanelaProducao() {
        estacao.Estacao().DirCaptura = estacao.Base() + "Captura/";
        fs::create_directories(estacao.Estacao().DirCaptura);
        estacao.Estacao().Config.Extension = "tif";
        conectado = false;
    }
    ~JanelaProducao() override { producao.reset(); }
    // A page image of the capture folder, written and closed; TIFF pages are appended.
    void Coloca(const std::string& nome, const std::vector<int>& larguras) {
        for (int l : larguras)
            ASSERT_TRUE(GravaImagem(captura_teste::Pagina(l, 200), estacao.Estacao().DirCaptura + nome,
                                    EFormatoImagem::TIFF, 24, 10, EModoGravacao::Acrescenta)
                            .Ok());
    }
    // The image extension and format are set after construction and before `FormShow`, so the
    // opening already uses them.
    TfrmOrdalisCapProd& AbreProducao() {
        producao = std::make_unique<TfrmOrdalisCapProd>(estacao.Estacao(), servicos);
        // The scanner of the capture window writes JPEG; the production device drops TIFF files.
        producao->Definicoes().ExtensaoImagem = ".jpg";
        producao->Definicoes().FormatoImagem = static_cast<int>(EFormatoImagem::TIFF);
        producao->show();
        EXPECT_TRUE(producao->FormShow());
        producao->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(producao.get()));
        return *producao;
    }
    // Unlike the Send To fixture, this gives the class list the focus explicitly before picking
    // from it.
    void AbreSimples() {
        Controle<QComboBox>(*producao, "ComboBoxSources")->setFocus();
        Escolhe(QStringLiteral("Loja"));
        Controle<QComboBox>(*producao, "ComboBoxProcessos")->setFocus();
        Escolhe(QStringLiteral("Simples"));
        ASSERT_EQ(producao->Processo().ProcessoAtual.Classe.ProcId, 20);
    }
    // Sorted, so comparisons do not depend on the order in which the directory lists its entries.
    std::vector<std::string> NaCaptura() {
        std::vector<std::string> nomes;
        for (const auto& e : fs::directory_iterator(estacao.Estacao().DirCaptura))
            nomes.push_back(e.path().filename().string());
        std::sort(nomes.begin(), nomes.end());
        return nomes;
    }

    // What the operator does in the modal window a tool picture opens; a window left open is closed.
    template <typename Janela> void NaJanela(TImagemFerramenta* imagem, const std::function<void(Janela&)>& faz) {
        bool mostrada = false;
        QTimer::singleShot(0, producao.get(), [&] {
            auto* modal = qobject_cast<Janela*>(QApplication::activeModalWidget());
            ASSERT_NE(modal, nullptr);
            mostrada = true;
            faz(*modal);
            if (modal->isVisible())
                modal->reject();
        });
        Clica(imagem);
        EXPECT_TRUE(mostrada);
    }

    std::unique_ptr<TfrmOrdalisCapProd> producao;
    NotificadorDeTeste avisos{estacao.Estacao()};
};

TEST_F(JanelaProducao, OnlyFinishedImagesOfMoreThan15000BytesArePages) {
    // 15000 bytes is not enough and 15001 is; d.jpg does not have the `tif` extension.
    WriteFileBytes(estacao.Estacao().DirCaptura + "a.tif", std::string(15000, 'x'));
    WriteFileBytes(estacao.Estacao().DirCaptura + "b.tif", std::string(15001, 'x'));
    WriteFileBytes(estacao.Estacao().DirCaptura + "d.jpg", std::string(20000, 'x'));
    // The device writes c.tif and pauses, longer than any clock would wait, before its last bytes.
    EscritorLento escritor(estacao.Estacao().DirCaptura + "c.tif", std::string(60000, 'x'), 40000);
    sleep(3);
    EXPECT_EQ(ListaImagensProducao(estacao.Estacao().DirCaptura, "tif"), std::vector<std::string>{"b.tif"});
    ASSERT_TRUE(escritor.Termina());
    EXPECT_EQ(ListaImagensProducao(estacao.Estacao().DirCaptura, "tif"), (std::vector<std::string>{"b.tif", "c.tif"}));
    EXPECT_EQ(VersaoResumida("3.7.0.31"), "3.7");
}

// A page file that does not decode whole is shown as such and never packed: the operator decides whether it
// leaves the folder, and concludes with the pages that remain.
TEST_F(JanelaProducao, ACorruptImageIsShownAsSuchAndNeverPacked) {
    Coloca("p1.tif", {301});
    Coloca("p2.tif", {302, 303});
    Coloca("p3.tif", {304});
    // p2.tif is cut to its first 50000 bytes, so its two pages no longer decode whole.
    WriteFileBytes(estacao.Estacao().DirCaptura + "p2.tif",
                   ReadFileBytes(estacao.Estacao().DirCaptura + "p2.tif").substr(0, 50000));
    AbreProducao();
    AbreSimples();
    Clica(Controle<QPushButton>(*producao, "SpeedButton1"));
    EXPECT_EQ(Controle<QLineEdit>(*producao, "EditPageNum")->text(), QStringLiteral("Página: 2 de 3"));
    EXPECT_FALSE(Controle<TVisualizadorImagem>(*producao, "LEADImage")->TemImagem());
    EXPECT_EQ(Controle<TVisualizadorImagem>(*producao, "LEADImage")->Aviso(),
              QStringLiteral("Arquivo de imagem Inválido!?!\np2.tif"));
    // The thumbnail strip holds the pages up to the one reached; here it has 2 while the corrupt
    // file is on show.
    EXPECT_EQ(Controle<TFaixaMiniaturas>(*producao, "LEADImgListPaginas")->Quantidade(), 2);
    Clica(Controle<QPushButton>(*producao, "SpeedButton1"));
    EXPECT_TRUE(Controle<TVisualizadorImagem>(*producao, "LEADImage")->TemImagem());
    EXPECT_TRUE(Controle<TVisualizadorImagem>(*producao, "LEADImage")->Aviso().isEmpty());

    // No to the invalid-image question packs nothing and leaves every file in place.
    respostaPergunta = false;
    Clica(Controle<QPushButton>(*producao, "ButtonConcluir"));
    EXPECT_EQ(perguntas.back(), PerguntaImagemInvalida("p2.tif"));
    EXPECT_TRUE(fs::is_empty(estacao.Estacao().DirZip));
    EXPECT_EQ(NaCaptura(), (std::vector<std::string>{"p1.tif", "p2.tif", "p3.tif"}));
    EXPECT_TRUE(producao->isEnabled());

    // Yes removes p2.tif from the folder but still packs nothing; the window goes back to page 1
    // of the two that remain.
    respostaPergunta = true;
    Clica(Controle<QPushButton>(*producao, "ButtonConcluir"));
    EXPECT_TRUE(fs::is_empty(estacao.Estacao().DirZip));
    EXPECT_EQ(NaCaptura(), (std::vector<std::string>{"p1.tif", "p3.tif"}));
    EXPECT_EQ(Controle<QLineEdit>(*producao, "EditPageNum")->text(), QStringLiteral("Página: 1 de 2"));

    Clica(Controle<QPushButton>(*producao, "SpeedButton1"));
    const int processo = producao->Processo().ProcessoAtual.CaptureProcId;
    Clica(Controle<QPushButton>(*producao, "ButtonConcluir"));
    ASSERT_TRUE(fs::exists(estacao.Estacao().DirZip + std::to_string(processo) + ".zip"));
    // Two page files plus one more entry.
    EXPECT_EQ(conclusao_teste::NomesZip(estacao.Estacao().DirZip + std::to_string(processo) + ".zip").size(), 3u);
    EXPECT_TRUE(NaCaptura().empty());
}

TEST_F(JanelaProducao, ConcludingOnPage3Of5PackagesTheFirstThree) {
    for (int i = 1; i <= 5; ++i)
        Coloca("p" + std::to_string(i) + ".tif", {300 + i});
    AbreProducao();
    // The message panel is shown after opening with the server unreachable.
    EXPECT_TRUE(Controle<QFrame>(*producao, "PanelMensagem")->isVisibleTo(producao.get()));
    EXPECT_EQ(Controle<QLineEdit>(*producao, "EditPageNum")->text(), QStringLiteral("Página: 1 de 5"));
    // "Concluir" without a class does nothing.
    Clica(Controle<QPushButton>(*producao, "ButtonConcluir"));
    EXPECT_EQ(NaCaptura().size(), 5u);
    AbreSimples();
    Clica(Controle<QPushButton>(*producao, "SpeedButton1"));
    Clica(Controle<QPushButton>(*producao, "SpeedButton1"));
    EXPECT_EQ(Controle<QLineEdit>(*producao, "EditPageNum")->text(), QStringLiteral("Página: 3 de 5"));
    EXPECT_EQ(Controle<TFaixaMiniaturas>(*producao, "LEADImgListPaginas")->Quantidade(), 3);
    const int processo = producao->Processo().ProcessoAtual.CaptureProcId;
    Clica(Controle<QPushButton>(*producao, "ButtonConcluir"));
    const std::string zip = estacao.Estacao().DirZip + std::to_string(processo) + ".zip";
    ASSERT_TRUE(fs::exists(zip)) << (avisos.mensagens.empty() ? "" : avisos.mensagens.back());
    const std::vector<std::string> membros = conclusao_teste::NomesZip(zip);
    // Pages 1 to 3 plus one more entry; the first entry is named for page 1 of the process and
    // keeps the TIFF extension.
    EXPECT_EQ(membros.size(), 4u);
    const std::string primeira = NomeArquivoPagina(processo, 1, 1, 1, ".tif");
    ASSERT_FALSE(membros.empty());
    EXPECT_EQ(membros[0], primeira);
    EXPECT_EQ(NaCaptura(), (std::vector<std::string>{"p4.tif", "p5.tif"}));
    EXPECT_EQ(Controle<QLineEdit>(*producao, "EditPageNum")->text(), QStringLiteral("Página: 1 de 2"));
    // Width 304 is p4.tif, now the first page.
    EXPECT_EQ(Controle<TVisualizadorImagem>(*producao, "LEADImage")->Imagem().Imagem().width(), 304);
    EXPECT_TRUE(producao->isEnabled());
}

TEST_F(JanelaProducao, MultiPageTiffsAreEachPackagedWhole) {
    Coloca("a.tif", {301, 302});
    Coloca("b.tif", {303, 304, 305});
    Coloca("c.tif", {306});
    AbreProducao();
    AbreSimples();
    // One step moves the view to b.tif. Concluding then packs a.tif and b.tif whole: two files
    // plus one entry.
    Clica(Controle<QPushButton>(*producao, "SpeedButton1"));
    const int processo = producao->Processo().ProcessoAtual.CaptureProcId;
    Clica(Controle<QPushButton>(*producao, "ButtonConcluir"));
    const std::string zip = estacao.Estacao().DirZip + std::to_string(processo) + ".zip";
    ASSERT_TRUE(fs::exists(zip));
    const std::vector<std::string> membros = conclusao_teste::NomesZip(zip);
    ASSERT_EQ(membros.size(), 3u);
    const std::string segunda = NomeArquivoPagina(processo, 1, 1, 2, ".tif");
    const std::string extraida = estacao.Base() + "extraida.tif";
    WriteFileBytes(extraida, conclusao_teste::ExtraiComUnzip(zip, segunda, SenhaPacote(estacao.Estacao().IniFileName)));
    // The second entry is b.tif with all three of its pages.
    EXPECT_EQ(captura_teste::PaginasDe(extraida), 3);
    EXPECT_EQ(NaCaptura(), std::vector<std::string>{"c.tif"});
}

TEST_F(JanelaProducao, FailedConclusionPutsTheImagesBack) {
    for (int i = 1; i <= 3; ++i)
        Coloca("p" + std::to_string(i) + ".tif", {300 + i});
    AbreProducao();
    AbreSimples();
    Clica(Controle<QPushButton>(*producao, "SpeedButton1"));
    // The package folder is no folder: the package cannot be written.
    fs::remove_all(estacao.Estacao().DirZip);
    // A plain file named like the Zip folder without its trailing slash takes the folder's place.
    WriteFileBytes(estacao.Estacao().DirZip.substr(0, estacao.Estacao().DirZip.size() - 1), "");
    Clica(Controle<QPushButton>(*producao, "ButtonConcluir"));
    EXPECT_EQ(NaCaptura(), (std::vector<std::string>{"p1.tif", "p2.tif", "p3.tif"}));
    // No page copies stay in the images folder.
    EXPECT_EQ(PaginasNoDisco(), 0);
    EXPECT_EQ(Controle<QLineEdit>(*producao, "EditPageNum")->text(), QStringLiteral("Página: 1 de 3"));
    EXPECT_TRUE(producao->isEnabled());
}

TEST_F(JanelaProducao, CancelarImagensAsksAndEmptiesTheFolder) {
    Coloca("p1.tif", {301});
    AbreProducao();
    respostaPergunta = true;
    // With Yes to the question, Button1 empties the capture folder and the window's list of its
    // files.
    Clica(Controle<QPushButton>(*producao, "Button1"));
    EXPECT_EQ(perguntas.back(), "Remover todas as imagens?");
    EXPECT_TRUE(NaCaptura().empty());
    EXPECT_TRUE(producao->Processo().ArquivosDiretorio.empty());
    // With an empty folder "Concluir" does nothing.
    AbreSimples();
    Clica(Controle<QPushButton>(*producao, "ButtonConcluir"));
    EXPECT_TRUE(fs::is_empty(estacao.Estacao().DirZip));
}

// Enter passes the focus on and is swallowed; Enter in the page field goes to the page typed.
TEST_F(JanelaProducao, EnterMovesOnAndTheFieldGoesToItsPage) {
    for (int i = 1; i <= 3; ++i)
        Coloca("p" + std::to_string(i) + ".tif", {300 + i});
    AbreProducao();
    AbreSimples();
    ASSERT_FALSE(producao->PainelIndicesCampos().Campos().empty());
    PrimeiroCampo(producao->Processo(), producao->PainelIndicesCampos())->setFocus();
    QCoreApplication::processEvents();
    Tecla(Qt::Key_Return);
    EXPECT_NE(Foco(), PrimeiroCampo(producao->Processo(), producao->PainelIndicesCampos()));
    EXPECT_EQ(Foco()->window(), producao.get());
    Clica(Controle<QLineEdit>(*producao, "EditPageNum"));
    // A click on the page field selects all of its text, so the typed "3" replaces it.
    EXPECT_EQ(Controle<QLineEdit>(*producao, "EditPageNum")->selectedText(),
              Controle<QLineEdit>(*producao, "EditPageNum")->text());
    Digita(QStringLiteral("3"));
    Tecla(Qt::Key_Return);
    EXPECT_EQ(Controle<QLineEdit>(*producao, "EditPageNum")->text(), QStringLiteral("Página: 3 de 3"));
    EXPECT_EQ(Controle<TFaixaMiniaturas>(*producao, "LEADImgListPaginas")->Quantidade(), 3);
}

// Against the loopback server, whose definitions are at id 8: the window asks whether the station's are current,
// showing the check's notice meanwhile, loads them only when they are not and stores the server's id.
TEST_F(JanelaProducao, DefinitionsLoadOnlyWhenTheServerHasNewerOnes) {
    CaptureTestServer servidor;
    ASSERT_TRUE(servidor.Start());
    // The loopback server's definitions are at id 8; each case stores an id in memory and in the
    // ini file and opens the window against the server.
    servidor.EditData([](CaptureData& d) { d.DefinitionId = 8; });
    estacao.Estacao().Config.URL = servidor.Url();
    estacao.Estacao().Config.ProxyNeed = 0;
    estacao.Estacao().SessionUserName = "operador";
    estacao.Estacao().SessionPassword = "senha123";
    InterfaceVerificacaoQt aviso;
    struct Caso {
        const char* nome;
        int atualizaNaEntrada;
        int guardada; // [Geral] DefinitionId at the start
        size_t verificacoes;
        bool carrega;
        int depois; // DefinitionId in the file and in memory afterwards
    };
    // The loading cases last: a load replaces the station's definitions by the server's.
    const Caso casos[] = {
        {"em dia", 2, 8, 1, false, 8},
        {"sem verificação", 0, 3, 0, false, 3},
        {"desatualizadas", 2, 3, 2, true, 8},
        {"uma vez por início", 1, 8, 2, true, 8},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        servidor.ClearRequests();
        estacao.Estacao().Config.AtualizaNaEntrada = c.atualizaNaEntrada;
        estacao.Estacao().Config.DefinitionId = c.guardada;
        ASSERT_TRUE(SaveDefinitionId(c.guardada, estacao.Estacao().IniFileName));
        servicos.servidorReal = true;
        bool avisoVisto = false;
        QTimer relogio;
        // The 1 ms timer looks through the top-level widgets for a visible check window while the
        // window opens.
        QObject::connect(&relogio, &QTimer::timeout, &relogio, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                avisoVisto = avisoVisto || (qobject_cast<TfrmCheckDefinition*>(w) && w->isVisible());
        });
        relogio.start(1);
        AbreProducao();
        relogio.stop();

        EXPECT_TRUE(Controle<QFrame>(*producao, "PanelMensagem")->isHidden());
        EXPECT_EQ(servidor.Requests("CaptureDefinitionCheck").size(), c.verificacoes);
        EXPECT_EQ(avisoVisto, c.verificacoes > 0);
        EXPECT_EQ(servidor.Requests("GetClass28Definition").size(), c.carrega ? 1u : 0u);
        EXPECT_TRUE(perguntas.empty());
        EXPECT_EQ(estacao.Estacao().Config.DefinitionId, c.depois);
        // The ini file must hold the same id as memory.
        const ProfileFile ini = ProfileFile::Load(estacao.Estacao().IniFileName);
        EXPECT_EQ(ini.ReadInteger("Geral", "DefinitionId", -1), c.depois);
        // The station's own sources, or the server's once loaded.
        ASSERT_FALSE(producao->Definicoes().ListaSources.empty());
        EXPECT_EQ(producao->Definicoes().ListaSources[0].SourceName, c.carrega ? "Agência Centro" : "Loja");
        producao.reset();
    }
}

// Outdated definitions that fail to load: the operator is asked to try again; No closes the program and stores
// nothing.
TEST_F(JanelaProducao, RefusedRetryOfTheDefinitionsClosesTheProgram) {
    CaptureTestServer servidor;
    ASSERT_TRUE(servidor.Start());
    servidor.EditData([](CaptureData& d) { d.DefinitionId = 8; });
    // Loading the users' definitions fails, so the retry question is asked; `respostaPergunta` is
    // still false, which answers No.
    servidor.Script("GetUsersDefinition", ScriptedReply::SoapFault("Sem permissão"));
    estacao.Estacao().Config.URL = servidor.Url();
    estacao.Estacao().Config.ProxyNeed = 0;
    estacao.Estacao().Config.AtualizaNaEntrada = 2;
    estacao.Estacao().Config.DefinitionId = 3;
    estacao.Estacao().SessionUserName = "operador";
    estacao.Estacao().SessionPassword = "senha123";
    servicos.servidorReal = true;
    producao = std::make_unique<TfrmOrdalisCapProd>(estacao.Estacao(), servicos);
    producao->show();
    EXPECT_FALSE(producao->FormShow());
    EXPECT_EQ(perguntas, (std::vector<std::string>{
                             "Houve uma falha ao atualizar as definições de Processos \rErro: Sem permissão\rDeseja "
                             "tentar novamente?"}));
    EXPECT_TRUE(producao->SairDoSistema());
    EXPECT_FALSE(producao->isVisible());
    EXPECT_EQ(estacao.Estacao().Config.DefinitionId, 3);
    // -1 is `ReadInteger`'s default, so no id was written to the ini file.
    EXPECT_EQ(ProfileFile::Load(estacao.Estacao().IniFileName).ReadInteger("Geral", "DefinitionId", -1), -1);
}

// "Opções" opens the tools window, whose refresh is the window's own; the sources are loaded again afterwards.
// While a class is open nothing opens.
TEST_F(JanelaProducao, OpcoesOpensTheToolsAndReloadsTheSources) {
    AbreProducao();
    ASSERT_TRUE(Controle<TImagemFerramenta>(*producao, "ImageOpcoes")->isEnabled());
    ASSERT_EQ(producao->Definicoes().ListaSources.size(), 2u);
    AbreSimples();
    EXPECT_TRUE(Controle<QFrame>(*producao, "PanelProcessos")->isEnabled());
    ASSERT_TRUE(producao->Processo().EditandoProcesso);
    // With a class open the click opens no modal window.
    Clica(Controle<TImagemFerramenta>(*producao, "ImageOpcoes"));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // Closes the class first, so Opcoes can open the tools window.
    Clica(Controle<TImagemFerramenta>(*producao, "ImageCancelar"));
    respostaPergunta = true;
    const int antes = atualizacoes;
    // While the tools window is open the source list has no selection. The refresh asks a
    // question, answered Yes, and calls the fake `AtualizaProcessos`, which adds one to
    // `atualizacoes`.
    NaJanela<TfrmConfigBasic>(Controle<TImagemFerramenta>(*producao, "ImageOpcoes"), [&](TfrmConfigBasic& ferramentas) {
        EXPECT_EQ(ferramentas.windowTitle(), QStringLiteral("Ferramentas"));
        EXPECT_EQ(Controle<QComboBox>(*producao, "ComboBoxSources")->currentIndex(), -1);
        QTest::mouseClick(Controle<QPushButton>(ferramentas, "ButtonAtualiza"), Qt::LeftButton);
    });
    EXPECT_EQ(perguntas.back(), "Carregar as novas Definições de Processo?!?");
    EXPECT_EQ(atualizacoes, antes + 1);
    ASSERT_FALSE(avisos.mensagens.empty());
    EXPECT_EQ(avisos.mensagens.back(), "Definições de Processos carregadas");
    // Two sources: the class list waits for a source again.
    EXPECT_FALSE(Controle<QFrame>(*producao, "PanelSources")->isHidden());
    EXPECT_FALSE(Controle<QFrame>(*producao, "PanelProcessos")->isEnabled());
    EXPECT_EQ(Controle<QComboBox>(*producao, "ComboBoxSources")->count(), 2);
}

// "Relatórios" opens the status window with the receipts enabled; a process concluded here is listed as
// awaiting transmission. Taking it back is not offered: this window shows the capture folder, not its pages.
TEST_F(JanelaProducao, RelatoriosListsTheConcludedProcessWithoutEditing) {
    // Both options are switched on so the status window's buttons can be checked, and they are
    // switched off again at the end.
    estacao.Estacao().Config.EditProcVisible = 1;
    estacao.Estacao().Config.DeleteProcVisible = 1;
    Coloca("p1.tif", {301});
    AbreProducao();
    AbreSimples();
    // While the class is open nothing opens.
    ASSERT_TRUE(producao->Processo().EditandoProcesso);
    Clica(Controle<TImagemFerramenta>(*producao, "ImageRelatorios"));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    const int processo = producao->Processo().ProcessoAtual.CaptureProcId;
    Clica(Controle<QPushButton>(*producao, "ButtonConcluir"));
    ASSERT_TRUE(fs::exists(estacao.Estacao().DirZip + std::to_string(processo) + ".zip"));
    ASSERT_FALSE(producao->Processo().EditandoProcesso);

    ASSERT_TRUE(Controle<TImagemFerramenta>(*producao, "ImageRelatorios")->isEnabled());
    NaJanela<TFrmLotesEnviados>(
        Controle<TImagemFerramenta>(*producao, "ImageRelatorios"), [&](TFrmLotesEnviados& status) {
            EXPECT_EQ(status.windowTitle(), QStringLiteral("Status Processos"));
            EXPECT_TRUE(producao->Definicoes().ProtocoloHabilitado);
            EXPECT_EQ(status.Abridor(), producao.get());
            EXPECT_EQ(status.ListaDoAbridor(), Controle<QComboBox>(*producao, "ComboBoxProcessos"));
            // Picking "Simples" in the status window lists that class's processes; the concluded
            // one is the only row waiting to be sent.
            Controle<QComboBox>(status, "ComboBoxSelProcessos")
                ->setCurrentIndex(
                    Controle<QComboBox>(status, "ComboBoxSelProcessos")->findText(QStringLiteral("Simples")));
            const QAbstractItemModel* lista = Controle<QTableView>(status, "StringGridAguardandoEnvio")->model();
            ASSERT_EQ(lista->rowCount(), 1);
            EXPECT_EQ(lista->index(0, 0).data().toString(), QString::number(processo));
            // Editar stays hidden even with EditProcVisible on, while Apagar follows its setting.
            EXPECT_TRUE(Controle<QPushButton>(status, "ButtonEditar")->isHidden());
            EXPECT_FALSE(Controle<QPushButton>(status, "ButtonApagar")->isHidden());
        });
    EXPECT_FALSE(producao->Processo().EditandoProcesso);
    estacao.Estacao().Config.EditProcVisible = 0;
    estacao.Estacao().Config.DeleteProcVisible = 0;
}

// The window checks for an update at every opening, whatever EnableAutoUpdate says; a started updater shows no
// notice here.
TEST_F(JanelaProducao, UpdateCheckRunsAlwaysAndShowsNoNotice) {
    // The fake connection succeeds and the update check reports a started updater.
    conectado = true;
    atualizadorIniciado = true;
    for (int habilitada : {0, 1}) {
        SCOPED_TRACE(habilitada);
        estacao.Estacao().Config.EnableAutoUpdate = habilitada;
        versoesVerificadas.clear();
        AbreProducao();
        // The news comes through the window's own event loop, after the check ended.
        QTest::qWait(200);
        QCoreApplication::processEvents();
        ASSERT_EQ(versoesVerificadas.size(), 1u);
        EXPECT_EQ(versoesVerificadas[0], estacao.Estacao().VersaoPrograma);
        EXPECT_TRUE(Controle<QFrame>(*producao, "PanelMensagem")->isHidden());
        producao.reset();
    }
}

// A window that goes while its check still runs waits for it; the late news reaches no window.
TEST_F(JanelaProducao, ClosingWaitsForTheUpdateCheck) {
    // Each check takes 300 ms on its thread.
    servicos.demoraVerificacao = std::chrono::milliseconds(300);
    atualizadorIniciado = true;
    producao = std::make_unique<TfrmOrdalisCapProd>(estacao.Estacao(), servicos);
    producao->show();
    ASSERT_TRUE(producao->FormShow());
    // The window is destroyed right after opening; `verificacaoTerminou` being true at once shows
    // that the destructor waited for the check.
    producao.reset();
    EXPECT_TRUE(servicos.verificacaoTerminou);
    QCoreApplication::processEvents();
}

} // namespace
