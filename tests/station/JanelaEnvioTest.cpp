// The Send To window over a seeded station, driven as an operator: source "Loja", class "Simples", "Salvar";
// files handed over meanwhile, "/d", refusals and a failed conclusion.
#include "JanelaCapturaTestSupport.h"
#include "capture/ConclusaoTestSupport.h"
#include "foundation/UChaves.h"
#include "foundation/encrypt.h"
#include "platform/UInstancias.h"
#include "station/TfrmAnexarArquivoOrdalis.h"
#include "station/TfrmArquivos.h"
#include "station/ULogin.h"
#include "station/ULoginForms.h"
#include "support/ControlesJanela.h"

#include <QClipboard>
#include <QListWidget>
#include <QSignalSpy>
#include <QTextEdit>
#include <QWindow>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Adds a temporary source folder, the Send To window and a spy on its Encerrada signal to the
// capture fixture. The destructor resets the window in its own body, so it is gone before the spy,
// the notifier and the base's services it was given are destroyed.
struct JanelaEnvio : JanelaCaptura {
    JanelaEnvio() { fs::create_directories(origem.path()); }
    ~JanelaEnvio() override { envio.reset(); }

    // Writes a source file and returns its path. An empty `conteudo` means the default "conteudo
    // de <nome>", so every file has distinct bytes and an empty file cannot be made here.
    std::string Fonte(const std::string& nome, const std::string& conteudo = "") {
        WriteFileBytes(origem.path() + nome, conteudo.empty() ? "conteudo de " + nome : conteudo);
        return origem.path() + nome;
    }
    // Writes one byte, then lets POSIX `truncate` extend the file with zeros to `tamanho` bytes.
    // This gives a file of the wanted size without writing its bytes.
    std::string Esparso(const std::string& nome, std::int64_t tamanho) {
        const std::string caminho = Fonte(nome, "x");
        EXPECT_EQ(truncate(caminho.c_str(), tamanho), 0);
        return caminho;
    }
    // Builds the window with the fake services. The Encerrada spy is attached before `FormShow`,
    // so an end signalled while showing is still counted. The wait for activation makes the later
    // key clicks reach this window.
    TfrmAnexarArquivoOrdalis& AbreEnvio(const std::vector<rArquivoEnvio>& arquivos,
                                        const std::vector<rArquivoEnvio>& fila = {}) {
        envio = std::make_unique<TfrmAnexarArquivoOrdalis>(estacao.Estacao(), arquivos, fila, servicos);
        encerrada = std::make_unique<QSignalSpy>(envio.get(), &TfrmAnexarArquivoOrdalis::Encerrada);
        envio->show();
        envio->FormShow();
        envio->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(envio.get()));
        return *envio;
    }
    // Source "Loja" and class "Simples" with the keyboard.
    void AbreSimples() {
        // The source list gets the focus by hand. `Escolhe` then picks with the keyboard, and the
        // assertion checks that the focus moved to the class list on its own. The id 20 is the
        // class the tests expect for "Simples".
        Controle<QComboBox>(*envio, "ComboBoxSources")->setFocus();
        Escolhe(QStringLiteral("Loja"));
        ASSERT_EQ(Foco(), Controle<QComboBox>(*envio, "ComboBoxProcessos"));
        Escolhe(QStringLiteral("Simples"));
        ASSERT_EQ(envio->Processo().ProcessoAtual.Classe.ProcId, 20);
        ASSERT_TRUE(Controle<QPushButton>(*envio, "ButtonConcluir")->isEnabled());
    }
    // For example, process 5 gives `DirZip + "5.zip"`.
    std::string Pacote(int processo) { return estacao.Estacao().DirZip + std::to_string(processo) + ".zip"; }
    // The window's message panel as plain text; tests search it for the lines the window writes
    // there.
    std::string Memo() const { return Controle<QTextEdit>(*envio, "RichEditMensagens")->toPlainText().toStdString(); }

    TempDir origem;
    // Collects the station's notices, so tests can read the last one from `mensagens`.
    NotificadorDeTeste avisos{estacao.Estacao()};
    // The station's own boxes and opener.
    ServicosOperadorEstacao operadorReal{estacao.Estacao()};
    std::unique_ptr<TfrmAnexarArquivoOrdalis> envio;
    std::unique_ptr<QSignalSpy> encerrada;
    // A reference to the base's `documentosAbertos`, which the fake `AbreDocumento` fills.
    std::vector<std::string>& abertos = documentosAbertos;
};

TEST_F(JanelaEnvio, ThreeFilesBecomeOneProcessAndTheWindowCloses) {
    const std::string a = Fonte("a.pdf"), b = Fonte("b.txt"), c = Fonte("c.doc");
    AbreEnvio({{a, false}, {b, false}, {c, false}});
    // With more than one file the view button reads "Arquivos"; with one it reads "Visualizar
    // Arquivo", as the next test checks.
    EXPECT_EQ(Controle<QPushButton>(*envio, "ButtonVisualizar")->text(), QStringLiteral("Arquivos"));
    EXPECT_NE(Memo().find("Arquivos para indexação\n   a.pdf\n   b.txt\n   c.doc"), std::string::npos) << Memo();
    // "Salvar" before a class does nothing.
    envio->ButtonConcluirClick();
    EXPECT_TRUE(fs::is_empty(estacao.Estacao().DirZip));
    AbreSimples();
    const int processo = envio->Processo().ProcessoAtual.CaptureProcId;
    Clica(Controle<QPushButton>(*envio, "ButtonConcluir"));
    ASSERT_TRUE(fs::exists(Pacote(processo))) << (avisos.mensagens.empty() ? "" : avisos.mensagens.back());
    // The three files plus one more entry, such as the class's "20.txt" that a later test
    // extracts.
    EXPECT_EQ(conclusao_teste::NomesZip(Pacote(processo)).size(), 4u);
    Query q(estacao.Db());
    q.Add("select count(*) as n from CaptureProcsImages where CaptureProcId = :Id");
    q.Bind("Id", processo);
    q.Open();
    ASSERT_TRUE(q.Next());
    // One image row per file handed over.
    EXPECT_EQ(q.Int("n"), 3);
    EXPECT_EQ(encerrada->count(), 1);
    EXPECT_TRUE(envio->SairDoSistema());
    // The sources stay because each was handed over with `false`, that is, without "/d".
    for (const std::string& f : {a, b, c})
        EXPECT_TRUE(fs::exists(f)) << f;
    // The copies made for packing do not stay in the images folder.
    EXPECT_TRUE(fs::is_empty(estacao.Estacao().DirImages));
}

TEST_F(JanelaEnvio, QueuedFilesAreOfferedAfterSalvarAndAfterCancelar) {
    AbreEnvio({{Fonte("a.pdf"), false}});
    EXPECT_EQ(Controle<QPushButton>(*envio, "ButtonVisualizar")->text(), QStringLiteral("Visualizar Arquivo"));
    // With one file the button opens it through the services' `AbreDocumento`, which the fake
    // records.
    Clica(Controle<QPushButton>(*envio, "ButtonVisualizar"));
    EXPECT_EQ(abertos, std::vector<std::string>{origem.path() + "a.pdf"});
    // Four handovers, but only the two existing files are queued: the folder and the missing path
    // are turned away. The `true` on c.pdf is its "/d".
    envio->WMCopyData(Fonte("b.pdf"), false);
    envio->WMCopyData(Fonte("c.pdf"), true);
    envio->WMCopyData(origem.path(), false);
    envio->WMCopyData(origem.path() + "nao-existe.pdf", false);
    ASSERT_EQ(envio->ArquivosRecebidos().size(), 2u);
    EXPECT_TRUE(envio->ArquivosRecebidos()[1].ApagaOrigem);
    EXPECT_NE(Memo().find("Arquivo b.pdf adicionado a Fila de Indexação"), std::string::npos);
    EXPECT_EQ(Controle<QPushButton>(*envio, "ButtonVisualizar")->text(), QStringLiteral("Arquivos"));

    AbreSimples();
    const int primeiro = envio->Processo().ProcessoAtual.CaptureProcId;
    // With files still queued, Salvar keeps the window open. It takes b.pdf as the next file,
    // leaves c.pdf in the queue and disables Concluir until a class is chosen again.
    Clica(Controle<QPushButton>(*envio, "ButtonConcluir"));
    EXPECT_TRUE(fs::exists(Pacote(primeiro)));
    EXPECT_EQ(encerrada->count(), 0);
    EXPECT_EQ(avisos.mensagens.back(), "Arquivo anexado com sucesso\rHá outro(s) arquivo(s) na fila para indexação");
    ASSERT_EQ(envio->ArquivosParametro().size(), 1u);
    EXPECT_EQ(envio->ArquivosParametro()[0].Caminho, origem.path() + "b.pdf");
    EXPECT_EQ(envio->ArquivosRecebidos().size(), 1u);
    EXPECT_FALSE(Controle<QPushButton>(*envio, "ButtonConcluir")->isEnabled());
    EXPECT_NE(Memo().find("Concluida Indexação\n\nNovo arquivo para indexação \n   b.pdf"), std::string::npos);

    // The fake answers Yes to the cancel question, so Cancelar drops b.pdf and moves on to c.pdf,
    // which empties the queue.
    respostaPergunta = true;
    Clica(Controle<QPushButton>(*envio, "ButtonCancelar"));
    EXPECT_EQ(perguntas.back(), "Cancelar a Indexação?");
    EXPECT_EQ(avisos.mensagens.back(), "Cancelado Envio de arquivo\rHá outro(s) arquivo(s) na fila para indexação");
    EXPECT_EQ(envio->ArquivosParametro()[0].Caminho, origem.path() + "c.pdf");
    EXPECT_TRUE(envio->ArquivosRecebidos().empty());
    EXPECT_EQ(Controle<QPushButton>(*envio, "ButtonVisualizar")->text(), QStringLiteral("Visualizar Arquivo"));
    // The last one, handed over with "/d": its source goes with its stored process.
    AbreSimples();
    const int ultimo = envio->Processo().ProcessoAtual.CaptureProcId;
    Clica(Controle<QPushButton>(*envio, "ButtonConcluir"));
    EXPECT_TRUE(fs::exists(Pacote(ultimo)));
    // Only c.pdf came with "/d", so only its source is deleted once its process is stored.
    EXPECT_FALSE(fs::exists(origem.path() + "c.pdf"));
    EXPECT_TRUE(fs::exists(origem.path() + "b.pdf"));
    EXPECT_EQ(encerrada->count(), 1);
}

// The window stays on top of every other: the boxes of "Cancelar" and of what follows "Sim" are its own, whichever
// window the desktop has made active, or they would open unseen beneath it and hold the station modal.
TEST_F(JanelaEnvio, CancelarBoxesBelongToTheWindowWhateverWindowIsActive) {
    // The window is given `operadorReal` instead of the fake services, so Cancelar shows real
    // message boxes. No Encerrada spy is attached here.
    envio = std::make_unique<TfrmAnexarArquivoOrdalis>(
        estacao.Estacao(), std::vector<rArquivoEnvio>{{Fonte("a.pdf"), false}},
        std::vector<rArquivoEnvio>{{Fonte("b.pdf"), false}}, operadorReal);
    envio->show();
    envio->FormShow();
    // A second top-level window takes the activation, so the boxes cannot get their parent just
    // from being the active window.
    QWidget outra;
    outra.setWindowTitle(QStringLiteral("Outro programa"));
    outra.show();
    outra.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&outra));
    struct rCaixa {
        QWidget* Pai;
        QWindow* Transitoria;
        bool Visivel;
    };
    std::vector<rCaixa> caixasVistas;
    // Records each box's parent widget, transient parent window and visibility when it is
    // answered, then clicks Yes.
    CaixasDoOperador caixas(estacao.Estacao(), [&](QMessageBox* caixa) -> QAbstractButton* {
        caixasVistas.push_back({caixa->parentWidget(), caixa->windowHandle()->transientParent(), caixa->isVisible()});
        return caixa->button(QMessageBox::Yes);
    });
    Clica(Controle<QPushButton>(*envio, "ButtonCancelar"));
    // The second text uses "\n" where the test notifier records the same message with "\r".
    ASSERT_EQ(caixas.textos, (std::vector<std::string>{"Cancelar a Indexação?",
                                                       "Cancelado Envio de arquivo\nHá outro(s) arquivo(s) na fila "
                                                       "para indexação"}));
    for (const rCaixa& caixa : caixasVistas) {
        EXPECT_EQ(caixa.Pai, envio.get());
        EXPECT_EQ(caixa.Transitoria, envio->windowHandle());
        EXPECT_TRUE(caixa.Visivel);
    }
    EXPECT_EQ(envio->ArquivosParametro()[0].Caminho, origem.path() + "b.pdf");
}

// Beside a running capture window the Send To start logs nobody in: the process carries, in its package header,
// the user that the capture window stored; with none stored the start asks for a login instead.
TEST_F(JanelaEnvio, BesideTheCaptureWindowTheStoredUserSignsThePackage) {
    // With no session and no stored user, `AssumeUsuarioGuardado` fails and sets no user name.
    estacao.Estacao().SessionUserName.clear();
    estacao.Estacao().SessionPassword.clear();
    estacao.Estacao().Config.Sec1.clear();
    EXPECT_FALSE(AssumeUsuarioGuardado(estacao.Estacao()));
    EXPECT_TRUE(estacao.Estacao().SessionUserName.empty());
    // Sec1 and Sec2 hold the user and password encrypted with the station's ini, and
    // `AssumeUsuarioGuardado` decrypts them into the session.
    estacao.Estacao().Config.Sec1 = EncryptText("bia", estacao.Ini());
    estacao.Estacao().Config.Sec2 = EncryptText("segredo", estacao.Ini());
    ASSERT_TRUE(AssumeUsuarioGuardado(estacao.Estacao()));
    EXPECT_EQ(estacao.Estacao().SessionPassword, "segredo");

    AbreEnvio({{Fonte("a.pdf"), false}});
    AbreSimples();
    const int processo = envio->Processo().ProcessoAtual.CaptureProcId;
    Clica(Controle<QPushButton>(*envio, "ButtonConcluir"));
    ASSERT_TRUE(fs::exists(Pacote(processo)));
    const std::string texto =
        conclusao_teste::ExtraiComUnzip(Pacote(processo), "20.txt", SenhaPacote(estacao.Estacao().IniFileName));
    // `rfind(..., 0)` returns 0 only when the text starts with the header, for example ">|7|bia|"
    // for process 7.
    EXPECT_EQ(texto.rfind(">|" + std::to_string(processo) + "|bia|", 0), 0u) << texto;
    // Empties the stored user again, so nothing of it stays in the station's configuration.
    estacao.Estacao().Config.Sec1.clear();
    estacao.Estacao().Config.Sec2.clear();
}

TEST_F(JanelaEnvio, RefusedThirdFileUnderSwitchKeepsEverySource) {
    // c.pdf is 25000001 bytes, enough for the window to refuse the set. All three come with "/d",
    // yet none may be deleted after the refusal.
    const std::string a = Fonte("a.pdf"), b = Fonte("b.pdf"), c = Esparso("c.pdf", 25000001);
    AbreEnvio({{a, true}, {b, true}, {c, true}});
    AbreSimples();
    Clica(Controle<QPushButton>(*envio, "ButtonConcluir"));
    EXPECT_EQ(avisos.mensagens.back(), "Com este arquivo o tamanho total permitido foi execedido\rConclua este "
                                       "conjunto de arquivos e crie um novo com esse arquivo");
    for (const std::string& f : {a, b, c})
        EXPECT_TRUE(fs::exists(f)) << f;
    EXPECT_TRUE(fs::is_empty(estacao.Estacao().DirImages));
    EXPECT_TRUE(fs::is_empty(estacao.Estacao().DirZip));
    EXPECT_TRUE(envio->Processo().EditandoProcesso);
    EXPECT_EQ(encerrada->count(), 0);

    // The operator leaves the large file out and tries again: the other two go, and so do their sources.
    auto* arquivos = envio->findChild<TfrmArquivos*>();
    // The file list window only exists while the view button's click runs.
    EXPECT_EQ(arquivos, nullptr);
    const int processo = envio->Processo().ProcessoAtual.CaptureProcId;
    respostaPergunta = true;
    // The zero-delay timer fires while the click below is still running the list window. It
    // removes the third row (c.pdf), checks that two remain and closes the list.
    QTimer::singleShot(0, [this] {
        auto* lista = envio->findChild<TfrmArquivos*>();
        ASSERT_NE(lista, nullptr);
        EXPECT_EQ(Controle<QListWidget>(*lista, "ListBoxArquivosIndexar")->count(), 3);
        Controle<QListWidget>(*lista, "ListBoxArquivosIndexar")->setCurrentRow(2);
        lista->ButtonRemoverClick();
        EXPECT_EQ(Controle<QListWidget>(*lista, "ListBoxArquivosIndexar")->count(), 2);
        lista->BurronFecharClick();
    });
    Clica(Controle<QPushButton>(*envio, "ButtonVisualizar"));
    Clica(Controle<QPushButton>(*envio, "ButtonConcluir"));
    EXPECT_TRUE(fs::exists(Pacote(processo)));
    EXPECT_FALSE(fs::exists(a));
    EXPECT_FALSE(fs::exists(b));
    EXPECT_TRUE(fs::exists(c));
}

// b.pdf waits in the queue, so a failure has a queue to keep.
TEST_F(JanelaEnvio, FailedConclusionRemovesTheCopiesAndKeepsWindowQueueAndSources) {
    const std::string a = Fonte("a.pdf");
    AbreEnvio({{a, true}}, {{Fonte("b.pdf"), true}});
    AbreSimples();
    // The package folder is no folder: the package cannot be written.
    fs::remove_all(estacao.Estacao().DirZip);
    // A plain file named like the Zip folder without its trailing slash takes the folder's place.
    WriteFileBytes(estacao.Estacao().DirZip.substr(0, estacao.Estacao().DirZip.size() - 1), "");
    Clica(Controle<QPushButton>(*envio, "ButtonConcluir"));
    EXPECT_TRUE(fs::exists(a));
    EXPECT_TRUE(fs::is_empty(estacao.Estacao().DirImages));
    EXPECT_EQ(encerrada->count(), 0);
    // The queue still holds b.pdf and a.pdf is still the current file, so the operator can try
    // again.
    EXPECT_EQ(envio->ArquivosRecebidos().size(), 1u);
    EXPECT_EQ(envio->ArquivosParametro()[0].Caminho, a);
    EXPECT_TRUE(envio->isEnabled());
    EXPECT_TRUE(envio->Processo().ProcessoAtual.Documentos.empty());
}

// Enter passes the focus on from an index field; Ctrl+C and Ctrl+V only empty the clipboard.
TEST_F(JanelaEnvio, EnterMovesOnAndTheClipboardKeysEmptyIt) {
    AbreEnvio({{Fonte("a.pdf"), false}});
    AbreSimples();
    ASSERT_FALSE(envio->PainelIndicesCampos().Campos().empty());
    PrimeiroCampo(envio->Processo(), envio->PainelIndicesCampos())->setFocus();
    QCoreApplication::processEvents();
    auto* campo = qobject_cast<QLineEdit*>(PrimeiroCampo(envio->Processo(), envio->PainelIndicesCampos()));
    ASSERT_NE(campo, nullptr);
    QGuiApplication::clipboard()->setText(QStringLiteral("colado"));
    // Ctrl+V with "colado" on the clipboard pastes nothing and empties the clipboard.
    Tecla(Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(campo->text().isEmpty());
    EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());
    Tecla(Qt::Key_Return);
    // Enter moves the focus off the field but keeps it inside this window.
    EXPECT_NE(Foco(), campo);
    EXPECT_EQ(Foco()->window(), envio.get());
}

// Later starts reach the login and the window through the station's program markers: only files are taken,
// each with its "/d".
using JanelaEnvioBarramento = JanelaEnvio;

TEST_F(JanelaEnvioBarramento, OnlyFilesAreQueuedWithTheirSwitch) {
    // Polls up to 200 times 10 ms, about 2 s, and returns the condition's last value.
    auto espera = [](const std::function<bool()>& condicao) {
        for (int i = 0; i < 200 && !condicao(); ++i)
            QTest::qWait(10);
        return condicao();
    };
    std::vector<rArquivoEnvio> recebidos;
    {
        TfrmloginOrdalis login(estacao.Estacao(), true);
        login.DefineMarcadorEnvio();
        // The folder is turned away and the file sent with ArquivoApagar is queued with
        // `ApagaOrigem`.
        ASSERT_TRUE(EnviaMensagem(TituloLoginEnvio, TipoMensagem::Arquivo, origem.path()));
        ASSERT_TRUE(EnviaMensagem(TituloLoginEnvio, TipoMensagem::ArquivoApagar, Fonte("a.pdf")));
        ASSERT_TRUE(espera([&login] { return !login.ArquivosRecebidos().empty(); }));
        // Gives any further message time to arrive, so the size check would see a second entry.
        QTest::qWait(50);
        recebidos = login.ArquivosRecebidos();
    }
    ASSERT_EQ(recebidos.size(), 1u);
    EXPECT_EQ(recebidos[0].Caminho, origem.path() + "a.pdf");
    EXPECT_TRUE(recebidos[0].ApagaOrigem);

    AbreEnvio({{Fonte("b.pdf"), false}});
    // The window takes its own marker so the messages sent to `TituloJanelaEnvio` reach it.
    ASSERT_TRUE(envio->AssumeMarcador());
    ASSERT_TRUE(EnviaMensagem(TituloJanelaEnvio, TipoMensagem::Arquivo, origem.path() + "nao-existe.pdf"));
    ASSERT_TRUE(EnviaMensagem(TituloJanelaEnvio, TipoMensagem::Arquivo, Fonte("c.pdf")));
    ASSERT_TRUE(espera([this] { return !envio->ArquivosRecebidos().empty(); }));
    QTest::qWait(50);
    ASSERT_EQ(envio->ArquivosRecebidos().size(), 1u);
    // A plain Arquivo message queues the file without "/d".
    EXPECT_FALSE(envio->ArquivosRecebidos()[0].ApagaOrigem);
    envio->close();
    // Closing the window removes its marker.
    EXPECT_FALSE(MarcadorExiste(TituloJanelaEnvio));
}

} // namespace
