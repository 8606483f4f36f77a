/*
 * Tests the process panel's controller and the helpers around it: ArquivosPaginas, which lists a
 * process's page files; ConectaEscolha, which ties a combo box to an action; and the Carrega
 * functions that fill the source and class combos. The fixture builds the window's controls on
 * janela, hands them to a ControladorTeste through its Define calls, and lets each test reach the
 * controller's own process through Aberto. Each test drives TrocaSource and TrocaProcesso by
 * setting a combo's index and calling them. The effects are read from the controls, the session,
 * the panel's fields, the files in DirImages and the counters of the two fake viewers.
 */
#include "station/UPainelProcesso.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QListWidget>
#include <QTabWidget>
#include <QTest>
#include <QWheelEvent>

#include "PainelTestSupport.h"

namespace {

namespace fs = std::filesystem;
using Textos = std::vector<std::string>;

// Stands in for a viewer and counts RemoveImagens calls, so tests can tell how often a controller
// cleared its pages or photo.
struct VisualizadorFalso : VisualizadorCaptura {
    void RemoveImagens() override { ++limpezas; }
    int limpezas = 0;
};

// Builds a document with one page per entry, numbered from 1 in the order of arquivos, so
// repeating a name models pages kept in one file.
rDocs Documento(int docId, const Textos& arquivos) {
    rDocs documento;
    documento.DocId = docId;
    int n = 0;
    for (const std::string& arquivo : arquivos)
        documento.Paginas.push_back({++n, arquivo, 0, true});
    return documento;
}

TEST(ArquivosPaginas, EachPageFileOnceInPageOrder) {
    // Repeated names collapse to one entry, and distinct names keep page order across documents. A
    // page with an empty name is left out.
    struct Caso {
        const char* descricao;
        aDocs documentos;
        Textos arquivos;
    } casos[] = {
        {"digitalização em várias páginas: um arquivo",
         {Documento(1, {"001001000042.tif", "001001000042.tif", "001001000042.tif"})},
         {"001001000042.tif"}},
        {"uma página por arquivo",
         {Documento(1, {"001001000042.jpg", "001001000042.001", "001001000042.002"})},
         {"001001000042.jpg", "001001000042.001", "001001000042.002"}},
        {"anexos unidos num documento",
         {Documento(1, {"001010000042.pdf", "001010000042.001", "001010000042.002"})},
         {"001010000042.pdf", "001010000042.001", "001010000042.002"}},
        {"vários documentos",
         {Documento(1, {"001001000042.tif", "001001000042.tif"}), Documento(2, {"002003000042.doc"}),
          Documento(3, {"", "003004000042.jpg"})},
         {"001001000042.tif", "002003000042.doc", "003004000042.jpg"}},
        {"sem documentos", {}, {}},
    };
    for (const Caso& caso : casos) {
        EXPECT_EQ(ArquivosPaginas(caso.documentos, ""), caso.arquivos) << caso.descricao;
        Textos comPasta;
        for (const std::string& arquivo : caso.arquivos)
            comPasta.push_back("/base/Images/" + arquivo);
        // The folder is joined to each name exactly as given, so it has to end with its separator.
        EXPECT_EQ(ArquivosPaginas(caso.documentos, "/base/Images/"), comPasta) << caso.descricao;
    }
}

TEST(ConectaEscolha, ChoosesOnClickOrEnterNeverWhileBrowsing) {
    ASSERT_NE(GaranteAplicacao(), nullptr);
    TEstacao estacao;
    NotificadorDeTeste avisos{estacao};
    QWidget janela;
    auto* combo = new QComboBox(&janela);
    combo->addItems({QStringLiteral("Alfa"), QStringLiteral("Beta"), QStringLiteral("Gama")});
    combo->setCurrentIndex(0);
    janela.show();
    std::vector<int> escolhas;
    // The arrow keys, typing a letter and the wheel each change or move over the current item
    // without choosing it.
    ConectaEscolha(estacao, combo, [&] { escolhas.push_back(combo->currentIndex()); });

    QTest::keyClick(combo, Qt::Key_Down);
    QTest::keyClick(combo, Qt::Key_Down);
    QTest::keyClick(combo, Qt::Key_Up);
    QTest::keyClick(combo, Qt::Key_G);
    QWheelEvent roda(QPointF(5, 5), combo->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(combo, &roda);
    // Events queued by the keys and the wheel are processed before checking that nothing was
    // chosen.
    QCoreApplication::processEvents();
    EXPECT_TRUE(escolhas.empty());

    combo->setCurrentIndex(1);
    // Return chooses whatever item is current, here index 1.
    QTest::keyClick(combo, Qt::Key_Return);
    EXPECT_EQ(escolhas, std::vector<int>{1});

    // A click on an item of the open list chooses it, even right after browsing with the keys.
    QTest::keyClick(combo, Qt::Key_Down);
    combo->showPopup();
    // The open list ignores a mouse release that comes within the double-click interval of its
    // opening, so the click waits until after that interval.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    QAbstractItemView* lista = combo->view();
    const QRect item = lista->visualRect(lista->model()->index(0, 0));
    // The click lands inside the first item's rectangle and chooses index 0, even though the Down
    // key had just moved the current item.
    QTest::mouseClick(lista->viewport(), Qt::LeftButton, {}, QPoint(3, item.center().y()));
    EXPECT_EQ(escolhas, (std::vector<int>{1, 0}));

    // An error of the chosen action is shown, not thrown through the event loop.
    ConectaEscolha(estacao, combo, [] { throw std::runtime_error("banco indisponível"); });
    QTest::keyClick(combo, Qt::Key_Enter);
    // The exception's text reaches the notifier with the prefix "Erro: ".
    EXPECT_EQ(avisos.mensagens, Textos{"Erro: banco indisponível"});
}

// The controller with its open process within the test's reach, for a process set up by hand.
class ControladorTeste : public TControladorCaptura {
  public:
    using TControladorCaptura::TControladorCaptura;
    // Returns the controller's own process by reference, so tests can read it and also assign a
    // whole session to it.
    TProcessoCaptura& Aberto() { return processo_; }
};

struct PainelProcessoTest : ::testing::Test, PainelFixture {
    // Every control is created as a child of janela, so it is owned and destroyed with it. The
    // controller is made after the controls and given them in the Define calls before any test
    // runs.
    PainelProcessoTest() {
        QWidget* j = janela.get();
        c.ComboBoxSources = new QComboBox(j);
        c.ComboBoxProcessos = new QComboBox(j);
        c.PanelProcessos = new QWidget(j);
        c.PanelIndices = new QWidget(j);
        pagina = new QTabWidget(j);
        unirPdf = new QCheckBox(j);
        c.ListBoxArquivos = new QListWidget(j);
        c.EditPageNum = new QLineEdit(j);
        c.MenuItemMoverPagina = new QAction(j);
        c.MenuItemRotacionar = new QAction(j);
        c.MenuItemRemoverPagina = new QAction(j);
        c.LabelNomeProcesso = new QLabel(j);
        // The controller shares the fixture's session and index panel with the tests.
        controlador = std::make_unique<ControladorTeste>(station.Estacao(), sessao, painel);
        controlador->DefineJanela(j, c.ComboBoxSources, c.ComboBoxProcessos, c.PanelProcessos, c.PanelIndices);
        // paginas and foto are the fake viewers for pages and photo, so their counters show each
        // clearing.
        controlador->DefinePaginas(pagina, &paginas, c.EditPageNum);
        controlador->DefineMenuPagina(c.MenuItemMoverPagina, c.MenuItemRotacionar, c.MenuItemRemoverPagina);
        controlador->DefineAnexos(&foto, c.ListBoxArquivos, unirPdf);
        controlador->DefineSelecao(new QWidget(j), c.LabelNomeProcesso);
    }

    // A process whose page files lie in station.Estacao().DirImages, with kept values and a panel.
    void ProcessoAberto(const std::string& arquivo) { ProcessoAberto(*controlador, arquivo); }
    // Writes the page file, sets up class 10 with one document, and builds its index fields and
    // sticky values. It then copies the whole session into the target controller's process.
    void ProcessoAberto(ControladorTeste& alvo, const std::string& arquivo) {
        WriteFileBytes(station.Estacao().DirImages + arquivo, "página");
        AbreCadastro();
        sessao.ProcessoAtual.Documentos = {Documento(1, {arquivo})};
        ASSERT_TRUE(painel.CriaCamposIndices(station.Estacao(), sessao, sessao, janela.get(), "Top"));
        sessao.EditandoProcesso = true;
        sessao.Sticks = rSticks{10, {{4, "PJ"}}};
        // The copy comes after the documents, the fields and the Sticks are set, so the
        // controller's process holds all of them.
        alvo.Aberto() = sessao;
        // The attachment list and the page field are filled so that tests can see them emptied.
        c.ListBoxArquivos->addItem(QStringLiteral("anexo.pdf"));
        c.EditPageNum->setText(QStringLiteral("Página: 1 de 1"));
    }

    // Sets the source combo's index and then calls TrocaSource, which reads the new choice.
    void EscolheSource(int posicao) {
        c.ComboBoxSources->setCurrentIndex(posicao);
        controlador->TrocaSource();
    }

    // The window's controls the tests look at.
    struct {
        QLabel* LabelNomeProcesso = nullptr;
        QComboBox* ComboBoxSources = nullptr;
        QComboBox* ComboBoxProcessos = nullptr;
        QWidget* PanelProcessos = nullptr;
        QWidget* PanelIndices = nullptr;
        QAction* MenuItemMoverPagina = nullptr;
        QAction* MenuItemRotacionar = nullptr;
        QAction* MenuItemRemoverPagina = nullptr;
        QListWidget* ListBoxArquivos = nullptr;
        QLineEdit* EditPageNum = nullptr;
    } c;
    std::unique_ptr<ControladorTeste> controlador;
    QTabWidget* pagina = nullptr;
    QCheckBox* unirPdf = nullptr;
    VisualizadorFalso paginas, foto;
};

TEST_F(PainelProcessoTest, ComboListsStartWithNothingChosen) {
    // Both sources are loaded, and the combo lists Loja and Matriz with nothing current.
    CarregaSources(sessao, station.Db());
    CarregaComboSources(sessao, c.ComboBoxSources);
    EXPECT_EQ(c.ComboBoxSources->count(), 2);
    EXPECT_EQ(c.ComboBoxSources->itemText(1).toStdString(), "Matriz");
    EXPECT_EQ(c.ComboBoxSources->currentIndex(), -1);
    const QFontMetrics metrica(c.ComboBoxSources->font());
    // The combo's width is its widest item text plus 35, so an empty list is exactly 35 wide.
    EXPECT_EQ(c.ComboBoxSources->width(), std::max(metrica.horizontalAdvance(QStringLiteral("Loja")),
                                                   metrica.horizontalAdvance(QStringLiteral("Matriz"))) +
                                              35);
    sessao.ListaClasses.clear();
    CarregaComboProcessos(sessao, c.ComboBoxProcessos);
    EXPECT_EQ(c.ComboBoxProcessos->count(), 0);
    EXPECT_EQ(c.ComboBoxProcessos->width(), 35);
}

TEST_F(PainelProcessoTest, ChoosingASourceDropsTheOpenProcessAndListsItsClasses) {
    CarregaSources(sessao, station.Db());
    CarregaComboSources(sessao, c.ComboBoxSources);
    ProcessoAberto("001001000077.jpg");
    // The process panel is disabled and the page control enabled first, so the switch of both can
    // be seen.
    c.PanelProcessos->setEnabled(false);
    pagina->setEnabled(true);

    // Choosing Loja (SRC1, id 1) discards the open process. Its page file is deleted; its
    // documents, fields and sticky values are cleared; each fake viewer is cleared once; and the
    // page controls are emptied.
    EscolheSource(0);
    EXPECT_EQ(sessao.SourceCodeAtual, "SRC1");
    EXPECT_EQ(sessao.SourceIdAtual, 1);
    EXPECT_TRUE(c.PanelProcessos->isEnabled());
    EXPECT_FALSE(pagina->isEnabled());
    EXPECT_TRUE(sessao.Sticks.Valores.empty());
    // Source 1 offers classes 10 and 20, listed with nothing chosen.
    EXPECT_EQ(c.ComboBoxProcessos->count(), 2);
    EXPECT_EQ(c.ComboBoxProcessos->itemText(0).toStdString(), "Cadastro");
    EXPECT_EQ(c.ComboBoxProcessos->currentIndex(), -1);
    EXPECT_FALSE(FileExists(station.Estacao().DirImages + "001001000077.jpg"));
    EXPECT_TRUE(controlador->Aberto().ProcessoAtual.Documentos.empty());
    EXPECT_TRUE(controlador->Aberto().ProcessoAtual.Indices.empty());
    EXPECT_TRUE(painel.Campos().empty());
    EXPECT_FALSE(controlador->Aberto().EditandoProcesso);
    EXPECT_EQ(controlador->Aberto().ProcessoAtual.Classe.ProcId, -1);
    EXPECT_EQ(paginas.limpezas, 1);
    EXPECT_EQ(foto.limpezas, 1);
    EXPECT_EQ(c.ListBoxArquivos->count(), 0);
    EXPECT_TRUE(c.EditPageNum->text().isEmpty());
    EXPECT_FALSE(c.MenuItemRemoverPagina->isEnabled());

    // The other source lists only its own class.
    EscolheSource(1);
    EXPECT_EQ(c.ComboBoxProcessos->count(), 1);
    EXPECT_EQ(c.ComboBoxProcessos->itemText(0).toStdString(), "Simples");
}

TEST_F(PainelProcessoTest, ChoosingAClassOpensItsProcessOnThePanel) {
    CarregaSources(sessao, station.Db());
    CarregaComboSources(sessao, c.ComboBoxSources);
    EscolheSource(0);
    // The merge box is checked and the process flags are set so that the class change can be seen
    // to reset them.
    unirPdf->setChecked(true);
    controlador->Aberto().ImagensDigitalizadas = true;
    controlador->Aberto().ArquivosAnexados = true;
    controlador->Aberto().PerguntaUnirPDF = false;

    c.ComboBoxProcessos->setCurrentIndex(0);
    // Opening class CAD for SRC1 reserves a capture process id above 0 and leaves the window
    // enabled.
    controlador->TrocaProcesso(true);
    EXPECT_TRUE(janela->isEnabled());
    EXPECT_EQ(controlador->Aberto().ProcessoAtual.Classe.Code, "CAD");
    EXPECT_EQ(controlador->Aberto().ProcessoAtual.SourceCode, "SRC1");
    EXPECT_GT(controlador->Aberto().ProcessoAtual.CaptureProcId, 0);
    EXPECT_EQ(c.LabelNomeProcesso->text().toStdString(), "Cadastro");
    // There are ten controls: the fields of class 10 with NumControle 0 to 9, leaving out the
    // hidden ORIG and LOC and the inactive ANTIGO.
    EXPECT_EQ(painel.Campos().size(), 10u);
    EXPECT_TRUE(controlador->Aberto().EditandoProcesso);
    EXPECT_TRUE(controlador->Aberto().PerguntaUnirPDF);
    EXPECT_FALSE(controlador->Aberto().ImagensDigitalizadas);
    EXPECT_FALSE(controlador->Aberto().ArquivosAnexados);
    EXPECT_FALSE(unirPdf->isChecked());
    EXPECT_FALSE(unirPdf->isEnabled());
    EXPECT_TRUE(c.PanelIndices->isEnabled());
    EXPECT_TRUE(pagina->isEnabled());

    // A class that captures no pages leaves the page control disabled.
    EscolheSource(1);
    c.ComboBoxProcessos->setCurrentIndex(0);
    controlador->TrocaProcesso(true);
    EXPECT_EQ(controlador->Aberto().ProcessoAtual.Classe.Code, "SIM");
    EXPECT_EQ(painel.Campos().size(), 1u);
    EXPECT_FALSE(pagina->isEnabled());
}

TEST_F(PainelProcessoTest, ClassCodeParameterOpensAndLocksTheClass) {
    // The ClassCode parameter picks SIM, second in the combo. Choosing the source opens it and
    // disables the combo, so the class cannot be changed.
    sessao.Parametros = SeparaParametros({"ClassCode=SIM"});
    CarregaSources(sessao, station.Db());
    CarregaComboSources(sessao, c.ComboBoxSources);
    EscolheSource(0);
    EXPECT_EQ(c.ComboBoxProcessos->currentIndex(), 1);
    EXPECT_FALSE(c.ComboBoxProcessos->isEnabled());
    EXPECT_EQ(controlador->Aberto().ProcessoAtual.Classe.Code, "SIM");
    EXPECT_TRUE(controlador->Aberto().EditandoProcesso);
    sessao.Parametros = SeparaParametros({});
}

TEST_F(PainelProcessoTest, ProductionModeKeepsThePagesAcrossAClassChange) {
    CarregaSources(sessao, station.Db());
    CarregaComboSources(sessao, c.ComboBoxSources);
    EscolheSource(0);
    // With UsaDiretorioCaptura set, a class change leaves the document, its file and the page
    // viewer untouched.
    controlador->Aberto().UsaDiretorioCaptura = true;
    // The counter is zeroed because choosing the source above already cleared the viewer once.
    paginas.limpezas = 0;
    controlador->Aberto().ProcessoAtual.Documentos = {Documento(1, {"001001000055001.jpg"})};
    WriteFileBytes(station.Estacao().DirImages + "001001000055001.jpg", "página");
    c.ComboBoxProcessos->setCurrentIndex(0);
    controlador->TrocaProcesso(true);
    EXPECT_EQ(controlador->Aberto().ProcessoAtual.Documentos.size(), 1u);
    EXPECT_TRUE(FileExists(station.Estacao().DirImages + "001001000055001.jpg"));
    EXPECT_EQ(paginas.limpezas, 0);
}

TEST_F(PainelProcessoTest, AnErrorReachesTheCallerAndTheWindowIsEnabledAgain) {
    // The combo names a class while ListaClasses is empty, so TrocaProcesso fails, yet the window
    // is enabled again when it returns the error.
    c.ComboBoxProcessos->addItem(QStringLiteral("Sem definição"));
    c.ComboBoxProcessos->setCurrentIndex(0);
    sessao.ListaClasses.clear();
    EXPECT_FALSE(controlador->TrocaProcesso(true).Ok());
    EXPECT_TRUE(janela->isEnabled());

    // With no class chosen, no process is opened and the window stays enabled.
    c.ComboBoxProcessos->setCurrentIndex(-1);
    controlador->TrocaProcesso(true);
    EXPECT_TRUE(janela->isEnabled());
    EXPECT_FALSE(controlador->Aberto().EditandoProcesso);
}

TEST_F(PainelProcessoTest, SendToWindowWithoutViewersUsesTheSameRoutines) {
    // This controller shares the session and panel but is given only the window and the combos,
    // with no index panel, page control or viewers.
    ControladorTeste envio(station.Estacao(), sessao, painel);
    envio.DefineJanela(janela.get(), c.ComboBoxSources, c.ComboBoxProcessos, c.PanelProcessos, nullptr);
    ProcessoAberto(envio, "001001000078.jpg");
    // Clearing works without viewers, and a controller with no controls at all still resets
    // FotoCapturada.
    envio.LimpaVisualizacao();
    ControladorTeste semControles(station.Estacao(), sessao, painel);
    semControles.Aberto().FotoCapturada = true;
    semControles.LimpaVisualizacao();
    EXPECT_FALSE(semControles.Processo().FotoCapturada);

    CarregaSources(sessao, station.Db());
    CarregaComboSources(sessao, c.ComboBoxSources);
    c.ComboBoxSources->setCurrentIndex(0);
    // TrocaSource deletes the open process's page file, as the fully wired controller does.
    envio.TrocaSource();
    EXPECT_FALSE(FileExists(station.Estacao().DirImages + "001001000078.jpg"));
    c.ComboBoxProcessos->setCurrentIndex(0);
    // TrocaProcesso(false) still builds the ten fields of class 10. The fixture controller's page
    // viewer, which this controller was never given, is not cleared.
    envio.TrocaProcesso(false);
    EXPECT_EQ(painel.Campos().size(), 10u);
    EXPECT_EQ(paginas.limpezas, 0);
}

} // namespace
