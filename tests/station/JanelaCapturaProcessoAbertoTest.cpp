// The open process of the capture window is never lost without the operator's word: keys and clicks that only pass
// through the source and class lists, a change of source or class the operator answers, the exit over an open
// process, a window killed and started again, a full disk at the conclusion. Keys, clicks and answers go to the
// real window and its real boxes.
#include "JanelaCapturaTestSupport.h"
#include "capture/ConclusaoTestSupport.h"
#include "support/ControlesJanela.h"

#include "capture/UConclusao.h"
#include "capture/UProcessoInterrompido.h"
#include "foundation/UUtils.h"
#include "station/UConfirmaSaida.h"
#include "station/UFotoWebCam.h"
#include "station/UInicializacao.h"
#include "station/UPainelProcesso.h"

#include <QAbstractItemView>
#include <QLabel>
#include <QListWidget>
#include <QTabWidget>

#include <csignal>
#include <fstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The exact wording of the discard question. The answer hook in the class-and-source test compares
// each box's text with it to tell this question apart from any other box, so the window and this
// constant must change together.
const QString PerguntaDescarte = QStringLiteral(
    "Descartar o processo em andamento? As páginas digitalizadas e os valores digitados serão perdidos.");

// Returns the first button whose visible text matches exactly, mnemonic marker included (for
// example "&Sim", not "Sim"). Returns nullptr when none matches.
QAbstractButton* Botao(QMessageBox* caixa, const QString& texto) {
    for (QAbstractButton* botao : caixa->buttons())
        if (botao->text() == texto)
            return botao;
    return nullptr;
}

// Fixture for every test below. It adds a folder for the operator's own files, outside the
// station, and helpers to reach the name and CPF fields and to restart the window on an emptied
// Images/.
struct ProcessoEmAndamento : JanelaCaptura {
    // Fonte writes straight into this folder, so it must exist before any test asks for a source
    // file.
    ProcessoEmAndamento() { fs::create_directories(origem.path()); }
    // The disk-full test points the station at a probe that lives only in its own body. Clearing
    // the pointer here keeps the station from holding it past that test.
    ~ProcessoEmAndamento() override { estacao.Estacao().Disco = nullptr; }
    // A file of the operator's, outside the station.
    std::string Fonte(const std::string& nome) {
        // The content starts with a PDF header and carries the name, so two sources with different
        // names also differ in content. The path is joined to the name with no separator, so
        // path() must already end with one.
        WriteFileBytes(origem.path() + nome, "%PDF-1.4 " + nome);
        return origem.path() + nome;
    }
    // Opens the list with a click and clicks the item in it.
    static void EscolheComMouse(QComboBox* lista, const QString& item) {
        // The first click only opens the popup; the item is clicked in the popup's view below.
        Clica(lista);
        QAbstractItemView* vista = lista->view();
        // Waits up to 2000 ms for the popup to show; an item cannot be clicked in a view that is
        // not visible.
        ASSERT_TRUE(QTest::qWaitFor([vista] { return vista->isVisible(); }, 2000)) << "a lista não abriu";
        // findText gives -1 for an item that is not in the list, and that yields an invalid index,
        // stopped by the assertion on the next line.
        const QModelIndex indice = lista->model()->index(lista->findText(item), 0);
        ASSERT_TRUE(indice.isValid()) << item.toStdString();
        // An open list takes no click as quick as a double click after its opening, as a hand would not either.
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        // The click goes to the centre of the item's own rectangle. The move before it lets the
        // view track the pointer over that item, as a real hand would.
        const QPoint ponto = vista->visualRect(indice).center();
        QTest::mouseMove(vista->viewport(), ponto);
        QTest::mouseClick(vista->viewport(), Qt::LeftButton, Qt::NoModifier, ponto);
        // Lets the activation reach the window before the caller checks what it did.
        QCoreApplication::processEvents();
    }
    // The eighth field in the order CamposEmOrdem gives. qobject_cast yields null if that field is
    // not a line edit.
    QLineEdit* Cpf() { return qobject_cast<QLineEdit*>(CamposEmOrdem(Processo(), Painel()).at(7)); }
    QLineEdit* Nome() { return qobject_cast<QLineEdit*>(PrimeiroCampo(Processo(), Painel())); }
    // A new window on the station, Images/ emptied.
    void Recomeca() {
        // Destroys the window without its exit path, as a killed program would. Each case
        // therefore starts from a fresh window without a prompt from the last one.
        janela.reset();
        // Pages left by an earlier case would otherwise be counted by PaginasNoDisco or offered
        // back at the next start.
        fs::remove_all(estacao.Estacao().DirImages);
        fs::create_directories(estacao.Estacao().DirImages);
    }

    TempDir origem;
};

// Shift+Tab from the name field lands on the class list, Down and Tab pass through it. None of
// this may count as a choice: the class stays Cadastro (ProcId 10), no box appears, and the typed
// name and the one page stay.
TEST_F(ProcessoEmAndamento, TeclasQueSoPassamPelaListaNaoPerguntamNemDescartam) {
    // Records the text, buttons and default of every box shown; only the count is compared here.
    CaixasDoOperador caixas(estacao.Estacao());
    AbreAtiva();
    AbreCadastro();
    Captura({300});
    Clica(Nome());
    Digita(QStringLiteral("Ana"));
    // The box count before the stray keys; any new box after them would be a question the operator
    // never asked for.
    const size_t avisos = caixas.textos.size();
    // A stray Shift+Tab, a look down the list, and on with Tab.
    Tecla(Qt::Key_Backtab);
    ASSERT_EQ(Foco(), Controle<QComboBox>(*janela, "ComboBoxProcessos"));
    Tecla(Qt::Key_Down);
    Tecla(Qt::Key_Tab);
    // Lets queued handlers of the list run before the checks, so a change they would make is seen.
    QCoreApplication::processEvents();
    EXPECT_EQ(Foco(), Nome());
    EXPECT_EQ(Controle<QComboBox>(*janela, "ComboBoxProcessos")->currentText(), QStringLiteral("Cadastro"));
    EXPECT_EQ(caixas.textos.size(), avisos);
    EXPECT_TRUE(Processo().EditandoProcesso);
    EXPECT_EQ(Processo().ProcessoAtual.Classe.ProcId, 10);
    EXPECT_EQ(Nome()->text(), QStringLiteral("Ana"));
    // One page in the process and one file on disk: the single 300-wide page captured above.
    EXPECT_EQ(PaginasDoProcesso(), 1);
    EXPECT_EQ(PaginasNoDisco(), 1);
}

// Another source or class, chosen with the mouse or the keyboard while the process holds pages or typed values: the
// operator is asked first, "Não" (the default, and Escape) keeps everything and the focus where it was.
TEST_F(ProcessoEmAndamento, OutraOrigemOuClassePerguntaAntesDeDescartar) {
    // How the other source or class is reached. The keyboard cases move back from the name field:
    // one Shift+Tab reaches the class list, two reach the source list.
    enum Via { MouseClasse, TecladoClasse, MouseOrigem, TecladoOrigem };
    // Escape and Enter go as keys to the question, Nao and Sim as mouse clicks on the named
    // button. Enter must land on "Não", the default.
    enum Resposta { Escape, Enter, Nao, Sim };
    struct Caso {
        const char* nome;
        bool paginas; // pages scanned; otherwise a value typed
        Via via;
        Resposta resposta;
    } casos[] = {
        {"valor digitado, clique na classe, Escape", false, MouseClasse, Escape},
        {"páginas, teclado na classe, Enter na resposta padrão", true, TecladoClasse, Enter},
        {"páginas, clique na origem, Não", true, MouseOrigem, Nao},
        {"páginas, clique na classe, Sim", true, MouseClasse, Sim},
        {"valor digitado, Enter na origem, Sim", false, TecladoOrigem, Sim},
    };
    // Each case runs on a new window so a discarded or kept process from the case before cannot
    // leak into it.
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        Recomeca();
        // Boxes other than the discard question are closed with Return, so only the question takes
        // the case's answer.
        CaixasDoOperador caixas(
            estacao.Estacao(), CaixasDoOperador::Resposta{[&c](QMessageBox* caixa) {
                if (caixa->text() != PerguntaDescarte)
                    QTest::keyClick(caixa, Qt::Key_Return);
                else if (c.resposta == Escape || c.resposta == Enter)
                    QTest::keyClick(caixa, c.resposta == Escape ? Qt::Key_Escape : Qt::Key_Return);
                else
                    QTest::mouseClick(Botao(caixa, c.resposta == Sim ? QStringLiteral("&Sim") : QStringLiteral("&Não")),
                                      Qt::LeftButton);
            }});
        AbreAtiva();
        AbreCadastro();
        // A second activation, so the window settles before the pages or the typed name are added.
        Ativa();
        if (c.paginas)
            Captura({300, 310});
        Clica(Nome());
        if (!c.paginas)
            Digita(QStringLiteral("Ana"));
        const bool mouse = c.via == MouseClasse || c.via == MouseOrigem;
        // Mouse cases start from the CPF field, keyboard cases from the name field, since the
        // Shift+Tab counts above are taken from there. The focus must come back to this field when
        // the answer is "Não".
        QWidget* ondeEstava = mouse ? static_cast<QWidget*>(Cpf()) : Nome();
        Clica(ondeEstava);
        // The box count just before the choice: exactly one box, the question, must follow it.
        const size_t avisos = caixas.textos.size();
        switch (c.via) {
        case MouseClasse:
            EscolheComMouse(Controle<QComboBox>(*janela, "ComboBoxProcessos"), QStringLiteral("Simples"));
            break;
        case MouseOrigem:
            EscolheComMouse(Controle<QComboBox>(*janela, "ComboBoxSources"), QStringLiteral("Matriz"));
            break;
        case TecladoClasse:
        case TecladoOrigem:
            Tecla(Qt::Key_Backtab);
            if (c.via == TecladoOrigem)
                Tecla(Qt::Key_Backtab);
            // Picks "Matriz" in the source list or "Simples" in the class list through the
            // keyboard, from the list the Shift+Tabs reached.
            Escolhe(c.via == TecladoOrigem ? QStringLiteral("Matriz") : QStringLiteral("Simples"));
            break;
        }
        Ativa();
        // Exactly one new box, and it is the discard question with "&Sim" and "&Não" in that order
        // and "&Não" the default.
        ASSERT_EQ(caixas.textos.size(), avisos + 1);
        EXPECT_EQ(caixas.textos.back(), PerguntaDescarte.toStdString());
        EXPECT_EQ(caixas.botoes.back(), (std::vector<std::string>{"&Sim", "&Não"}));
        EXPECT_EQ(caixas.padroes.back(), "&Não");
        // On "Sim" nothing of the old process stays on disk: in the pages cases both scanned files
        // are gone.
        if (c.resposta == Sim) {
            EXPECT_EQ(PaginasNoDisco(), 0);
            // Changing to the source Matriz closes the process instead of opening another. The
            // class list is left with one entry and the focus, and "Concluir" is off.
            if (c.via == TecladoOrigem) {
                EXPECT_FALSE(ProcessoAberto(Processo()));
                EXPECT_EQ(Foco(), Controle<QComboBox>(*janela, "ComboBoxProcessos"));
                EXPECT_EQ(Controle<QComboBox>(*janela, "ComboBoxProcessos")->count(), 1);
                EXPECT_FALSE(Controle<QPushButton>(*janela, "ButtonConcluir")->isEnabled());
            } else {
                // A class change to Simples opens a process of that class, ProcId 20, in place of
                // Cadastro's 10.
                EXPECT_EQ(Processo().ProcessoAtual.Classe.ProcId, 20);
                EXPECT_EQ(Controle<QComboBox>(*janela, "ComboBoxProcessos")->currentText(), QStringLiteral("Simples"));
            }
            continue;
        }
        // Every other answer (Escape, Enter on the default, "Não") keeps the Cadastro process as
        // it was. That means its two pages or its typed name, both lists unchanged and enabled,
        // "Concluir" on, and the focus back where the operator left it.
        EXPECT_TRUE(Processo().EditandoProcesso);
        EXPECT_EQ(Processo().ProcessoAtual.Classe.ProcId, 10);
        EXPECT_EQ(PaginasNoDisco(), c.paginas ? 2 : 0);
        EXPECT_EQ(PaginasDoProcesso(), c.paginas ? 2 : 0);
        EXPECT_EQ(Nome()->text(), c.paginas ? QString() : QStringLiteral("Ana"));
        EXPECT_EQ(Controle<QComboBox>(*janela, "ComboBoxSources")->currentText(), QStringLiteral("Loja"));
        EXPECT_EQ(Controle<QComboBox>(*janela, "ComboBoxProcessos")->currentText(), QStringLiteral("Cadastro"));
        EXPECT_TRUE(Controle<QComboBox>(*janela, "ComboBoxProcessos")->isEnabled());
        EXPECT_TRUE(Controle<QTabWidget>(*janela, "PageControl")->isEnabled());
        EXPECT_TRUE(Controle<QPushButton>(*janela, "ButtonConcluir")->isEnabled());
        EXPECT_EQ(Foco(), ondeEstava);
    }
}

// A click on the source list and Escape leave the window as it was; "Capturar" and "Concluir" work only while a
// process is open.
TEST_F(ProcessoEmAndamento, CapturarEConcluirSoComProcessoAberto) {
    CaixasDoOperador caixas(estacao.Estacao());
    AbreAtiva();
    // Before any process is open there is nothing to capture into or to conclude, so "Concluir"
    // and the page tabs are off.
    EXPECT_FALSE(Controle<QPushButton>(*janela, "ButtonConcluir")->isEnabled());
    EXPECT_FALSE(Controle<QTabWidget>(*janela, "PageControl")->isEnabled());
    AbreCadastro();
    Captura({300});
    EXPECT_TRUE(Controle<QPushButton>(*janela, "ButtonConcluir")->isEnabled());

    // Opens the source list's popup by mouse and closes it with Escape, picking nothing. The two
    // waits make sure the popup really opened and closed before the window is checked.
    Clica(Controle<QComboBox>(*janela, "ComboBoxSources"));
    QAbstractItemView* vista = Controle<QComboBox>(*janela, "ComboBoxSources")->view();
    ASSERT_TRUE(QTest::qWaitFor([vista] { return vista->isVisible(); }, 2000));
    QTest::keyClick(vista, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([vista] { return !vista->isVisible(); }, 2000));
    Ativa();
    EXPECT_TRUE(Controle<QFrame>(*janela, "PanelProcessos")->isEnabled());
    EXPECT_TRUE(Controle<QComboBox>(*janela, "ComboBoxProcessos")->isEnabled());
    // Both classes still offered, Cadastro still chosen, the panel's 10 fields still built and the
    // one captured page still on disk.
    EXPECT_EQ(Controle<QComboBox>(*janela, "ComboBoxProcessos")->count(), 2);
    EXPECT_EQ(Controle<QComboBox>(*janela, "ComboBoxProcessos")->currentText(), QStringLiteral("Cadastro"));
    EXPECT_EQ(Controle<QComboBox>(*janela, "ComboBoxSources")->currentText(), QStringLiteral("Loja"));
    EXPECT_TRUE(Controle<QTabWidget>(*janela, "PageControl")->isEnabled());
    EXPECT_TRUE(Controle<QPushButton>(*janela, "ButtonConcluir")->isEnabled());
    EXPECT_EQ(Painel().Campos().size(), 10u);
    EXPECT_EQ(PaginasNoDisco(), 1);

    // The operator cancels the process: nothing is left to capture into or to conclude.
    const size_t avisos = caixas.textos.size();
    // Cancelling the process turns off "Concluir" and the page tabs again.
    Clica(Controle<TImagemFerramenta>(*janela, "ImageCancelar"));
    EXPECT_FALSE(Controle<QPushButton>(*janela, "ButtonConcluir")->isEnabled());
    EXPECT_FALSE(Controle<QTabWidget>(*janela, "PageControl")->isEnabled());
    // A click on the disabled "Concluir" must do nothing at all: no new box and no archive in the
    // Zip folder.
    Clica(Controle<QPushButton>(*janela, "ButtonConcluir"));
    EXPECT_EQ(caixas.textos.size(), avisos);
    EXPECT_TRUE(fs::is_empty(estacao.Estacao().DirZip));
}

// The exit picture over an open process that holds something, also the one a conclusion opened by itself: the exit
// warning names it and asks, whatever [Geral] ShowExitMessage says. Closing keeps the pages for the next start and
// removes the copies of attached files, whose names are then free again.
TEST_F(ProcessoEmAndamento, SairComProcessoAbertoAvisaEPergunta) {
    struct Caso {
        const char* nome;
        bool anexo;
    };
    // Two ways a process holds something at exit. The first is pages scanned into the process a
    // conclusion opened by itself; the second is one attached file.
    for (const Caso& c :
         {Caso{"páginas do processo aberto após uma conclusão", false}, Caso{"arquivo anexado", true}}) {
        SCOPED_TRACE(c.nome);
        Recomeca();
        // Attaching is turned on only for the attach case.
        estacao.Estacao().Config.AnexarArquivos = c.anexo ? 1 : 0;
        // Turned off to show that the warning for an open process appears regardless of this
        // setting.
        estacao.Estacao().Config.ShowExitMessage = 0;
        std::vector<QString> avisos;
        std::vector<QString> contagens;
        // Keeps what the warning names; answers first "Cancelar", then "Fechar o Ventrix".
        struct Exibicao : ExibicaoAvisoSaida {
            Exibicao(std::vector<QString>& a, std::vector<QString>& c) : avisos(a), contagens(c) {}
            int Exibe(TfrmMensagemSaida& aviso) override {
                avisos.push_back(Controle<QLabel>(aviso, "LabelProcessoAberto")->isHidden()
                                     ? QString()
                                     : Controle<QLabel>(aviso, "LabelProcessoAberto")->text());
                contagens.push_back(Controle<QLabel>(aviso, "LabelEmAndamento")->isHidden()
                                        ? QString()
                                        : Controle<QLabel>(aviso, "LabelEmAndamento")->text());
                (avisos.size() == 1 ? Controle<QPushButton>(aviso, "Button1")
                                    : Controle<QPushButton>(aviso, "ButtonEncerrar"))
                    ->click();
                return aviso.result();
            }
            std::vector<QString>& avisos;
            std::vector<QString>& contagens;
        } exibe{avisos, contagens};
        servicos.saidaReal = true;
        // Both services are set before the window is built, since the window takes servicos when
        // it is constructed.
        servicos.exibicaoSaida = &exibe;
        janela = std::make_unique<TFrmMainTrivela>(estacao.Estacao(), servicos);
        janela->show();
        // FormShow must succeed, or the rest of the case would run on a window that never started.
        ASSERT_TRUE(janela->FormShow());
        Ativa();
        CaixasDoOperador caixas(estacao.Estacao());
        AbreCadastro();
        const std::string fonte = Fonte("contrato.pdf");
        if (c.anexo) {
            janela->WMDropFiles({fonte});
        } else {
            // Concludes a full process first. The window then opens the next Cadastro process by
            // itself, and one more page goes into that new process.
            Captura({300, 310});
            Preenche(QStringLiteral("Ana"), QStringLiteral("52998224725"));
            Clica(Controle<QPushButton>(*janela, "ButtonConcluir"));
            Ativa();
            // The conclusion took both pages off the disk, so the one page left after the next
            // line belongs only to the new process.
            ASSERT_EQ(PaginasNoDisco(), 0);
            Captura({320});
        }
        // Taken after the second process opened, so the warning must name the new number, not the
        // concluded one.
        const int processo = Processo().ProcessoAtual.CaptureProcId;
        const QString esperado =
            QStringLiteral("O processo %1 (Cadastro) está aberto e não foi concluído: ").arg(processo) +
            (c.anexo ? QStringLiteral("1 arquivo anexado.\nAs cópias dos arquivos anexados serão removidas; os "
                                      "arquivos originais não são alterados.")
                     : QStringLiteral("1 página digitalizada.\nAs páginas ficam guardadas e serão oferecidas de "
                                      "volta no próximo início."));

        // First exit: the warning names the process and its count of 1, the answer cancels, and
        // the window stays open with its page.
        Clica(Controle<TImagemFerramenta>(*janela, "ImageSair"));
        ASSERT_EQ(avisos.size(), 1u);
        EXPECT_EQ(avisos[0], esperado);
        EXPECT_EQ(contagens[0], QStringLiteral("1"));
        EXPECT_TRUE(janela->isVisible());
        EXPECT_EQ(PaginasNoDisco(), 1);

        // Second exit: the answer closes the program, and the window hides and reports that it
        // left.
        Clica(Controle<TImagemFerramenta>(*janela, "ImageSair"));
        ASSERT_EQ(avisos.size(), 2u);
        EXPECT_FALSE(janela->isVisible());
        EXPECT_TRUE(janela->SairDoSistema());
        // The operator's original file is never touched, in either case.
        EXPECT_TRUE(fs::exists(fonte));
        if (!c.anexo) {
            // Scanned pages stay on disk, and the process's record file stays with them, for the
            // next start to offer.
            EXPECT_EQ(PaginasNoDisco(), 1);
            EXPECT_TRUE(fs::exists(CaminhoRegistroProcesso(estacao.Estacao(), processo)));
            continue;
        }
        // The attached file's copy is removed, so no file is left for the next start.
        EXPECT_EQ(PaginasNoDisco(), 0);
        // The same file attached again in the next session is taken.
        janela.reset();
        AbreAtiva();
        AbreCadastro();
        const size_t antes = caixas.textos.size();
        janela->WMDropFiles({fonte});
        EXPECT_EQ(Controle<QListWidget>(*janela, "ListBoxArquivos")->count(), 1);
        EXPECT_EQ(caixas.textos.size(), antes);
    }
}

// A window that went without a word (killed, crashed) left its pages and photo: the next start asks, "Não" deletes
// them, "Sim" brings them into the process that opens, the photo as its photo. Pages of a stored process and of a
// number another running program holds are not the operator's to answer for and stay.
TEST_F(ProcessoEmAndamento, PaginasDeProcessoNaoConcluidoSaoOferecidasNoProximoInicio) {
    // Camera and photo are on, so the process left behind holds a photo next to its pages.
    estacao.Estacao().Config.WebCamInstaled = 1;
    estacao.Estacao().Config.EnableFoto = 1;
    // A stored process, 900, with a page on disk. Its file name carries the number zero-padded to
    // six digits, the form the later check looks for.
    ExecutaSql(estacao.Db(), "insert into CaptureProcs (CaptureProcId, ProcId, Status, OnSave) values (900, 10, 1, 1)");
    WriteFileBytes(estacao.Estacao().DirImages + "001001000900.jpg", "pagina");
    WriteFileBytes(estacao.Estacao().DirImages + "001001000901.jpg", "pagina");
    // Number 901 is written as held by the test's parent process, which is still running. Its page
    // therefore belongs to another program and must never be offered or deleted.
    std::ofstream(estacao.Estacao().Config.Diretorio + "captureprocid.res", std::ios::app)
        << 901 << ' ' << getppid() << '\n';
    // "Não" runs first, then "Sim"; the files of 900 and 901 remain through both passes.
    for (const bool traz : {false, true}) {
        SCOPED_TRACE(traz ? "Sim" : "Não");
        std::vector<std::string> largadas;
        int antigo = 0;
        {
            CaixasDoOperador caixas(estacao.Estacao());
            AbreAtiva();
            AbreCadastro();
            Captura({300, 310});
            // Shows the camera tab and waits up to 5 s for a first frame, so the photo button has
            // something to take.
            Controle<QTabWidget>(*janela, "PageControl")
                ->setCurrentWidget(Controle<QWidget>(*janela, "TabSheetWebCam"));
            ASSERT_TRUE(
                QTest::qWaitFor([this] { return !Controle<QLabel>(*janela, "VideoWindow")->pixmap().isNull(); }, 5000));
            Clica(Controle<QPushButton>(*janela, "ButtonWebCamCapturarFoto"));
            ASSERT_TRUE(Processo().ProcessoAtual.Foto.Capturada);
            // The camera's own frame file is no page of the process.
            fs::remove(estacao.Estacao().DirImages + "webcam.bmp");
            // Kept to check the later deletion or renaming: two pages and the photo, three files
            // in all.
            largadas = ListaArquivosProcesso(estacao.Estacao(), Processo(), true);
            antigo = Processo().ProcessoAtual.CaptureProcId;
            // The window goes without its close, as when its program is killed.
            janela.reset();
        }
        ASSERT_EQ(largadas.size(), 3u);
        // The start of a program without this window leaves them alone.
        ASSERT_TRUE(RecuperaProcessosInterrompidos(estacao.Estacao(), estacao.Db()));
        ASSERT_EQ(PaginasNoDisco(), 5);

        // Only the box about the found files is answered here, "&Sim" or "&Não" according to the
        // pass.
        CaixasDoOperador caixas(estacao.Estacao(), [traz](QMessageBox* caixa) -> QAbstractButton* {
            if (!caixa->text().startsWith(QStringLiteral("Foram encontrados")))
                return nullptr;
            return Botao(caixa, traz ? QStringLiteral("&Sim") : QStringLiteral("&Não"));
        });
        AbreAtiva();
        // The start shows exactly one box: the offer, naming the old number and counting 2 pages
        // and the photo.
        ASSERT_EQ(caixas.textos.size(), 1u);
        EXPECT_EQ(caixas.textos[0],
                  "Foram encontrados arquivos de um processo que não foi concluído (processo " +
                      std::to_string(antigo) +
                      "): 2 páginas digitalizadas e a foto.\nDeseja trazê-los de volta para o processo que "
                      "será aberto?\n\nSim: os arquivos voltam para o processo.\nNão: os arquivos "
                      "são apagados.");
        std::vector<std::string> botoes = caixas.botoes[0];
        // Sorted because only the set of buttons is checked here, not their order; the default
        // must be "&Sim".
        std::sort(botoes.begin(), botoes.end());
        EXPECT_EQ(botoes, (std::vector<std::string>{"&Não", "&Sim"}));
        EXPECT_EQ(caixas.padroes[0], "&Sim");
        // The files of 900 and 901 survive either answer.
        EXPECT_TRUE(fs::exists(estacao.Estacao().DirImages + "001001000900.jpg"));
        EXPECT_TRUE(fs::exists(estacao.Estacao().DirImages + "001001000901.jpg"));
        if (!traz) {
            // "Não" deletes each of the three files and writes one trace line for each path.
            for (const std::string& pagina : largadas)
                EXPECT_FALSE(fs::exists(pagina)) << pagina;
            const auto linhas = estacao.TraceMessages();
            for (const std::string& pagina : largadas)
                EXPECT_NE(std::find(linhas.begin(), linhas.end(),
                                    "Arquivo de processo não concluído apagado a pedido do operador: " + pagina),
                          linhas.end())
                    << pagina;
            // Only the two foreign files are left.
            EXPECT_EQ(PaginasNoDisco(), 2);
            continue;
        }
        AbreCadastro();
        const int novo = Processo().ProcessoAtual.CaptureProcId;
        // The files come back into a new process with its own number, not under the old one.
        EXPECT_NE(novo, antigo);
        ASSERT_EQ(PaginasDoProcesso(), 3);
        for (const std::string& pagina : largadas)
            EXPECT_FALSE(fs::exists(pagina)) << pagina;
        // Each file of the new process exists and carries the new number zero-padded to six
        // digits, so the old names were not kept.
        for (const std::string& pagina : ListaArquivosProcesso(estacao.Estacao(), Processo(), true)) {
            EXPECT_TRUE(fs::exists(pagina)) << pagina;
            EXPECT_NE(pagina.find(ZeroPad(novo, 6)), std::string::npos) << pagina;
        }
        // The pages in their order, the photo last and still the photo.
        const APaginasDocumento& paginas = Processo().ProcessoAtual.Documentos.at(0).Paginas;
        // The second page is still the 310-wide one, so the pages kept their order.
        EXPECT_EQ(captura_teste::LarguraDe(estacao.Estacao().DirImages + paginas[1].ImageFileName), 310);
        // The photo comes back last, at index 2, and is still the process's photo with the same
        // file.
        EXPECT_EQ(IndiceFoto(Processo().ProcessoAtual), 2);
        EXPECT_TRUE(Processo().ProcessoAtual.Foto.Capturada);
        EXPECT_EQ(Processo().ProcessoAtual.Foto.Arquivo, paginas[2].ImageFileName);
        EXPECT_EQ(Controle<QLineEdit>(*janela, "EditPageNum")->text(), QStringLiteral("Página: 3 de 3"));
        Preenche(QStringLiteral("Ana"), QStringLiteral("52998224725"));
        Clica(Controle<QPushButton>(*janela, "ButtonConcluir"));
        Ativa();
        // Concluding writes the new number's archive with four entries and takes all its files off
        // the disk, leaving the two foreign files.
        EXPECT_EQ(conclusao_teste::NomesZip(estacao.Estacao().DirZip + std::to_string(novo) + ".zip").size(), 4u);
        EXPECT_EQ(PaginasNoDisco(), 2);
    }
}

// The child of ProcessoDeUmaJanelaMortaVoltaNoReinicio: the capture window on its parent's station, a process of
// Cadastro with two scanned pages (or the file CAPTURE_ANEXO attached); then it says its number and waits to be
// killed.
TEST(DISABLED_JanelaCapturaFilho, CapturaEEspera) {
    // Runs only when started by the parent test with its variables set; its gtest name is disabled
    // so a normal run skips it.
    GaranteAplicacao();
    TEstacao estacao;
    estacao.IniFileName = VariavelFilho("CAPTURE_INI");
    // Each failure ends the child with its own exit code (2, 3, 4, 5), so the parent can tell
    // which step went wrong.
    if (!LoadConfig(estacao.IniFileName, estacao).Ok())
        TerminaFilho(2);
    const TraceDoPrograma trace(estacao.Config);
    if (!OpenDatabase(estacao, estacao.DB, estacao.Config.Diretorio + "TmpCapture", false).Ok())
        TerminaFilho(3);
    conclusao_teste::DefinePastas(estacao, estacao.Config.Diretorio);
    estacao.Config.AtualizaNaEntrada = 0;
    estacao.Config.AnexarArquivos = 1;
    estacao.Config.TipoFonte = "TWAIN";
    estacao.Config.OutputType = "JPG";
    estacao.Config.BitsPerPixel = 8;
    estacao.Config.OutPutFileMultiPage = 0;
    // The fake scanner holds two pages, 300 and 310 wide, so the capture below gives the parent
    // its "2 páginas".
    auto scanner = std::make_shared<rEstadoScannerFake>();
    for (int largura : {300, 310})
        scanner->Passos.push_back({EStatusScanner::Ok, captura_teste::Pagina(largura), 0});
    // The server answers, no box is answered Yes, no welcome page, no program starts; the scripted scanner.
    class ServicosDoFilho : public ServicosCapturaEstacao {
      public:
        ServicosDoFilho(TEstacao& estacao, std::shared_ptr<rEstadoScannerFake> scanner)
            : ServicosCapturaEstacao(estacao), scanner_(std::move(scanner)) {}
        rResultado TestaConexao() override { return Sucesso(); }
        QFuture<rResultado> AtualizaProcessos() override { return QtFuture::makeReadyFuture(Sucesso()); }
        rResultado VerificaDefinicoes(int&) override { return Sucesso(); }
        // No question is answered Yes, and exit is always confirmed.
        bool Pergunta(const std::string&) override { return false; }
        bool ConfirmaSaida(const rProcessoAberto&) override { return true; }
        void MostraBoasVindas(const std::string&) override {}
        bool IniciaPrograma(const std::string&, const std::vector<std::string>&) override { return true; }
        std::unique_ptr<TScanner> CriaScanner() override {
            return std::make_unique<TScanner>(std::make_unique<TDriverScannerFake>(scanner_));
        }
        bool VerificaAtualizacao(const std::string&) override { return false; }

      private:
        std::shared_ptr<rEstadoScannerFake> scanner_;
    } s(estacao, scanner);
    TFrmMainTrivela janela(estacao, s);
    janela.show();
    if (!janela.FormShow())
        TerminaFilho(4);
    // Chooses Loja and then Cadastro by setting the index and emitting activated, the signal a
    // user's choice sends. The source is chosen first, before the class.
    for (auto [lista, item] : {std::pair{Controle<QComboBox>(janela, "ComboBoxSources"), "Loja"},
                               std::pair{Controle<QComboBox>(janela, "ComboBoxProcessos"), "Cadastro"}}) {
        lista->setCurrentIndex(lista->findText(QString::fromUtf8(item)));
        emit lista->activated(lista->currentIndex());
    }
    // Exits with code 5 if the Cadastro process (ProcId 10) did not open.
    if (janela.Processo().ProcessoAtual.Classe.ProcId != 10)
        TerminaFilho(5);
    const std::string anexo = VariavelFilho("CAPTURE_ANEXO");
    // An empty CAPTURE_ANEXO means scanning; otherwise the named file is attached.
    if (anexo.empty())
        QTest::mouseClick(Controle<QPushButton>(janela, "ButtonCapturar"), Qt::LeftButton);
    else
        janela.WMDropFiles({anexo});
    // Written whole under another name first: the test reads the number as soon as the file appears.
    const std::string pronto = VariavelFilho("CAPTURE_PRONTO");
    // The rename makes the finished file appear under its final name in one step, so the parent
    // never reads a partial number.
    WriteFileBytes(pronto + ".parcial", std::to_string(janela.Processo().ProcessoAtual.CaptureProcId));
    fs::rename(pronto + ".parcial", pronto);
    // Waits to be killed. If 60 s pass, the child exits with code 1.
    QTest::qWait(60000);
    TerminaFilho(1);
}

TEST_F(ProcessoEmAndamento, ProcessoDeUmaJanelaMortaVoltaNoReinicio) {
    struct Caso {
        const char* nome;
        bool anexo;
    };
    for (const Caso& c : {Caso{"páginas", false}, Caso{"arquivo anexado", true}}) {
        SCOPED_TRACE(c.nome);
        Recomeca();
        estacao.Estacao().Config.AnexarArquivos = 1;
        // A ready file from an earlier case would make the wait below end at once.
        const std::string pronto = estacao.Base() + "pronto";
        fs::remove(pronto);
        const std::string fonte = Fonte("contrato.pdf");
        // Runs the disabled child test in another process with the station's ini, the ready file
        // and, only in the attach case, the source to attach.
        const pid_t filho = IniciaTesteFilho("DISABLED_JanelaCapturaFilho.CapturaEEspera",
                                             {"CAPTURE_INI=" + estacao.Ini(), "CAPTURE_PRONTO=" + pronto,
                                              "CAPTURE_ANEXO=" + (c.anexo ? fonte : std::string())});
        const bool capturou = QTest::qWaitFor([&] { return fs::exists(pronto); }, 60000);
        // The child is killed whether or not it got ready, so it never outlives the test. The
        // expected -1 is what this test takes as the result of the kill.
        kill(filho, SIGKILL);
        EXPECT_EQ(EsperaTesteFilho(filho), -1);
        // Checked only after the kill, so a failure here does not leave the child running.
        ASSERT_TRUE(capturou) << "a janela filha não capturou";
        const std::string antigo = ReadFileBytes(pronto);
        fs::remove(pronto);
        // The dead child left one attached copy or two pages.
        ASSERT_EQ(PaginasNoDisco(), c.anexo ? 1 : 2);
        // Recovery at a start without the window leaves them in place.
        ASSERT_TRUE(RecuperaProcessosInterrompidos(estacao.Estacao(), estacao.Db()));
        ASSERT_EQ(PaginasNoDisco(), c.anexo ? 1 : 2);

        CaixasDoOperador caixas(estacao.Estacao(), [](QMessageBox* caixa) -> QAbstractButton* {
            return caixa->text().startsWith(QStringLiteral("Foram encontrados")) ? Botao(caixa, QStringLiteral("&Sim"))
                                                                                 : nullptr;
        });
        AbreAtiva();
        ASSERT_EQ(caixas.textos.size(), 1u);
        // rfind with position 0 matching at 0 is a prefix check: the offer must start by naming
        // the child's number and its file or pages.
        EXPECT_EQ(caixas.textos[0].rfind("Foram encontrados arquivos de um processo que não foi concluído (processo " +
                                             antigo +
                                             "): " + (c.anexo ? "1 arquivo anexado." : "2 páginas digitalizadas."),
                                         0),
                  0u)
            << caixas.textos[0];
        AbreCadastro();
        const int novo = Processo().ProcessoAtual.CaptureProcId;
        if (c.anexo) {
            // The attached file comes back under its original name, not the name of its copy.
            ASSERT_EQ(Controle<QListWidget>(*janela, "ListBoxArquivos")->count(), 1);
            EXPECT_EQ(Controle<QListWidget>(*janela, "ListBoxArquivos")->item(0)->text(),
                      QStringLiteral("contrato.pdf"));
        } else {
            EXPECT_EQ(PaginasDoProcesso(), 2);
            EXPECT_EQ(Controle<QLineEdit>(*janela, "EditPageNum")->text(), QStringLiteral("Página: 2 de 2"));
        }
        Preenche(QStringLiteral("Ana"), QStringLiteral("52998224725"));
        Clica(Controle<QPushButton>(*janela, "ButtonConcluir"));
        Ativa();
        // The archive holds 2 entries for the attach case and 3 for the pages case. Afterwards no
        // file is left, the original source is untouched, and the old number's record file is
        // gone.
        EXPECT_EQ(conclusao_teste::NomesZip(estacao.Estacao().DirZip + std::to_string(novo) + ".zip").size(),
                  c.anexo ? 2u : 3u);
        EXPECT_EQ(PaginasNoDisco(), 0);
        EXPECT_TRUE(fs::exists(fonte));
        EXPECT_FALSE(fs::exists(CaminhoRegistroProcesso(estacao.Estacao(), std::stoi(antigo))));
    }
}

// Too little room on the disk for the conclusion: the operator is told the process is still open, and "Concluir"
// once there is room stores it.
TEST_F(ProcessoEmAndamento, DiscoCheioNaConclusaoMantemOProcessoAberto) {
    CaixasDoOperador caixas(estacao.Estacao());
    // Reports the same free space for every path. It starts at 100 MiB, below the 200 Mb the
    // conclusion needs.
    struct Disco : SondaEspacoLivre {
        std::optional<uint64_t> Livre(const std::string&) const override { return livre; }
        uint64_t livre = 100ull << 20;
    } disco;
    // A reference kept so the free space can be raised after the first attempt.
    uint64_t& livre = disco.livre;
    estacao.Estacao().Disco = &disco;
    AbreAtiva();
    AbreCadastro();
    Captura({300, 310});
    Preenche(QStringLiteral("Ana"), QStringLiteral("52998224725"));
    const int processo = Processo().ProcessoAtual.CaptureProcId;
    Clica(Controle<QPushButton>(*janela, "ButtonConcluir"));
    Ativa();
    ASSERT_FALSE(caixas.textos.empty());
    // The message names the shortfall and tells the operator the process stays open with its pages
    // and values.
    EXPECT_NE(caixas.textos.back().find(": menor que 200Mb\nO processo continua aberto com todas as páginas e valores "
                                        "digitados: libere espaço em disco e clique em \"Concluir\" novamente."),
              std::string::npos)
        << caixas.textos.back();
    // Same process number, both pages still on disk, and no archive written.
    EXPECT_EQ(Processo().ProcessoAtual.CaptureProcId, processo);
    EXPECT_EQ(PaginasNoDisco(), 2);
    EXPECT_FALSE(fs::exists(estacao.Estacao().DirZip + std::to_string(processo) + ".zip"));

    // With 1 GiB free, the same "Concluir" stores the process and clears its pages.
    livre = 1ull << 30;
    Clica(Controle<QPushButton>(*janela, "ButtonConcluir"));
    Ativa();
    EXPECT_TRUE(fs::exists(estacao.Estacao().DirZip + std::to_string(processo) + ".zip"));
    EXPECT_EQ(PaginasNoDisco(), 0);
}

} // namespace
