// The status window: a stored process taken back for editing and concluded again, deletion and its refusals, the
// lists, the CSV file and the receipts, on a seeded station with packages written by the station's own conclusion.
#include "JanelaCapturaTestSupport.h"
#include "capture/ConclusaoTestSupport.h"
#include "capture/UConclusao.h"
#include "capture/UPacote.h"
#include "capture/UProcessoGravado.h"
#include "capture/URecuperaIndices.h"
#include "foundation/UChaves.h"
#include "foundation/UUtils.h"
#include "platform/Cp1252.h"
#include "station/TFrmLotesEnviados.h"
#include "station/UPainelProcesso.h"
#include "support/ControlesJanela.h"
#include "tests/SessaoCapturaTeste.h"

#include <QFontMetrics>
#include <QGroupBox>
#include <QMenu>
#include <QScrollArea>
#include <QTableView>
#include <QTableWidget>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// ---- The stored process, window-free ----

struct ProcessoGravado : ::testing::Test {
    // Seeds the definitions plus three document definitions, the third one inactive, and loads the
    // active classes once for every test. LimparSources set to 1 makes the conclusion remove page
    // files from the images folder, which the first test checks before editing.
    ProcessoGravado() {
        conclusao_teste::DefinePastas(estacao.Estacao(), estacao.Base());
        conclusao_teste::Definicoes(estacao.Db());
        conclusao_teste::Sql(estacao.Db(),
                             "insert into DocDef (Ativo, DocId, DocName, CODE) values (1, 1, 'RG', 'RG'), "
                             "(1, 2, 'Foto', 'FOTO'), (0, 3, 'Inativo', 'INA')");
        estacao.Estacao().Config.GravarControle = 0;
        estacao.Estacao().Config.LimparSources = 1;
        EXPECT_TRUE(ClassesAtivas(estacao.Db(), classes).Ok());
    }
    ~ProcessoGravado() override { estacao.Estacao().Config.LimparSources = 0; }
    // Creates a page image in the images folder from the seed and returns only the name, since
    // pages and attachments in the session are named relative to that folder.
    std::string Arquivo(const std::string& nome, unsigned semente) {
        conclusao_teste::CriaPagina(estacao.Estacao().DirImages + nome, semente);
        return nome;
    }
    // Process 61 of class 5: document RG with three pages and document Foto with two, the second one the photo.
    void ArmazenaDigitalizado() {
        // Process 61 opens with Ana as its index value. Each document type then gets page files
        // whose names are built from process, type and page number.
        conclusao_teste::PreparaProcesso(sessao, 61, "Ana", {});
        for (int tipo : {1, 2}) {
            rDocs doc;
            doc.DocId = tipo;
            doc.DocType = tipo;
            doc.DocCode = tipo == 1 ? "RG" : "FOTO";
            const int paginas = tipo == 1 ? 3 : 2;
            for (int p = 1; p <= paginas; ++p)
                doc.Paginas.push_back({p,
                                       Arquivo(NomeArquivoPagina(61, tipo, tipo, p, ".jpg"), static_cast<unsigned>(p)),
                                       tipo == 2 && p == 2 ? 1 : 0, true});
            sessao.ProcessoAtual.Documentos.push_back(doc);
        }
        sessao.ProcessoAtual.NumDocumentos = 2;
        sessao.ImagensDigitalizadas = true;
        // The same session fills both session arguments, and the trace is printed if the
        // conclusion fails.
        ASSERT_TRUE(ConcluiProcesso(estacao.Estacao(), sessao, sessao, estacao.Db(), false, nullptr).Ok())
            << estacao.TraceText();
    }
    // The stored process back in sessao.ProcessoAtual, as the status window's edit leaves it.
    void Edita(int processo) {
        // Loading the rows and extracting the pages are separate steps, each stopping the test
        // with its message on failure. Only after both does the loaded process replace the
        // session's, and RestauraEstadoCaptura sets the capture flags the tests read before the
        // process is marked as being edited.
        rProcesso lido;
        const rResultado carregado = CarregaProcessoGravado(estacao.Estacao(), estacao.Db(), processo, classes, lido);
        ASSERT_TRUE(carregado.Ok()) << carregado.Mensagem;
        const rResultado extraido =
            ExtraiPaginasProcesso(estacao.Estacao(), processo, lido.Documentos, estacao.Estacao().DirImages);
        ASSERT_TRUE(extraido.Ok()) << extraido.Mensagem;
        sessao.ProcessoAtual = lido;
        RestauraEstadoCaptura(sessao);
        sessao.CaptureProcIdEmEdicao = processo;
        sessao.EditandoProcesso = true;
    }
    std::vector<std::string> MembrosAnexos(int processo) {
        // The package keeps the attachments as an inner Attachs.zip. It is unpacked with the
        // package password into the temp folder, and its member names are returned.
        const std::string interno = estacao.Estacao().DirTemp + "anexos.zip";
        WriteFileBytes(interno,
                       conclusao_teste::ExtraiComUnzip(CaminhoPacote(estacao.Estacao(), processo), "Attachs.zip",
                                                       SenhaPacote(estacao.Estacao().IniFileName)));
        return conclusao_teste::NomesZip(interno);
    }

    TestStation estacao;
    TSessaoCaptura sessao;
    std::vector<rClasse> classes;
};

TEST_F(ProcessoGravado, ScannedProcessComesBackWithItsDocumentsPagesAndPhoto) {
    ArmazenaDigitalizado();
    // With LimparSources on, the conclusion removed the first page from the images folder, so
    // anything Edita finds there came from the package.
    ASSERT_FALSE(fs::exists(estacao.Estacao().DirImages + NomeArquivoPagina(61, 1, 1, 1, ".jpg")));
    Edita(61);
    EXPECT_EQ(sessao.ProcessoAtual.Classe.ProcName, "Cliente");
    ASSERT_EQ(sessao.ProcessoAtual.Documentos.size(), 2u);
    EXPECT_EQ(sessao.ProcessoAtual.NumDocumentos, 2);
    const rDocs& rg = sessao.ProcessoAtual.Documentos[0];
    EXPECT_EQ(rg.DocName, "RG");
    EXPECT_EQ(rg.DocCode, "RG");
    ASSERT_EQ(rg.Paginas.size(), 3u);
    for (int p = 0; p < 3; ++p) {
        EXPECT_EQ(rg.Paginas[static_cast<size_t>(p)].PageNum, p + 1);
        // Every extracted page comes back at the full 20000 bytes of the created page.
        EXPECT_EQ(ReadFileBytes(estacao.Estacao().DirImages + rg.Paginas[static_cast<size_t>(p)].ImageFileName).size(),
                  20000u);
    }
    EXPECT_EQ(sessao.ProcessoAtual.Documentos[1].Paginas.size(), 2u);
    EXPECT_TRUE(sessao.ImagensDigitalizadas);
    EXPECT_FALSE(sessao.ArquivosAnexados);
    // The photo flag and file come from the page marked at creation: document 2, page 2.
    EXPECT_TRUE(sessao.FotoCapturada);
    EXPECT_EQ(sessao.ProcessoAtual.Foto.Arquivo, NomeArquivoPagina(61, 2, 2, 2, ".jpg"));
    ASSERT_FALSE(sessao.ProcessoAtual.IndicesGravados.empty());
    EXPECT_EQ(sessao.ProcessoAtual.IndicesGravados[0].IndexValue, "Ana");
    ASSERT_EQ(sessao.ProcessoAtual.Checks.size(), 1u);
    EXPECT_EQ(sessao.ProcessoAtual.Checks[0].Checked, 1);
    // Only the package's files came out: its index text stays inside.
    EXPECT_FALSE(fs::exists(estacao.Estacao().DirImages + NomeTextoPacote(5)));
}

// Definitions the server no longer sends still name the documents stored under them; a document id with an
// active and a deactivated row reads each page once, under the active name.
TEST_F(ProcessoGravado, DocumentsKeepTheNamesOfDeactivatedDefinitions) {
    ArmazenaDigitalizado();
    conclusao_teste::Sql(estacao.Db(), "update DocDef set Ativo = 0 where DocId = 1");
    conclusao_teste::Sql(estacao.Db(), "update DocDef set Ativo = 0, DocName = 'Foto antiga' where DocId = 2");
    conclusao_teste::Sql(estacao.Db(),
                         "insert into DocDef (Ativo, DocId, DocName, CODE) values (1, 2, 'Foto', 'FOTO')");
    // Of the two DocId 2 rows, only the active one names the document, and the second row does not
    // double its pages: Foto keeps two. DocId 1 has no active row left and still reads as RG with
    // three pages.
    const aDocs documentos = CarregaDocsProcessoGravado(estacao.Db(), 61);
    ASSERT_EQ(documentos.size(), 2u);
    EXPECT_EQ(documentos[0].DocName, "RG");
    EXPECT_EQ(documentos[0].Paginas.size(), 3u);
    EXPECT_EQ(documentos[1].DocName, "Foto");
    EXPECT_EQ(documentos[1].Paginas.size(), 2u);
}

TEST_F(ProcessoGravado, AttachedFilesSurviveAnEditAndANewConclusion) {
    // Process 62 carries two attachments and no scanned pages.
    conclusao_teste::PreparaAnexos(sessao, 62, {Arquivo("contrato.pdf", 3), Arquivo("planilha.xlsx", 4)});
    ASSERT_TRUE(ConcluiProcesso(estacao.Estacao(), sessao, sessao, estacao.Db(), false, nullptr).Ok())
        << estacao.TraceText();
    ASSERT_EQ(MembrosAnexos(62), (std::vector<std::string>{"contrato.pdf", "planilha.xlsx"}));
    // The conclusion removed the source attachment, as it does pages.
    ASSERT_FALSE(fs::exists(estacao.Estacao().DirImages + "contrato.pdf"));

    Edita(62);
    EXPECT_TRUE(sessao.ArquivosAnexados);
    EXPECT_FALSE(sessao.ImagensDigitalizadas);
    // The edit brought the attachment back into the images folder at full size.
    EXPECT_EQ(ReadFileBytes(estacao.Estacao().DirImages + "planilha.xlsx").size(), 20000u);
    // Only the index values change. The reconcluded package must still hold both attachments and
    // the new NOME value, and the edit marker is cleared.
    sessao.ProcessoAtual.Indices = {conclusao_teste::Indice(11, "NOME", "TX", "Editado")};
    ASSERT_TRUE(ConcluiProcesso(estacao.Estacao(), sessao, sessao, estacao.Db(), false, nullptr).Ok())
        << estacao.TraceText();
    EXPECT_EQ(MembrosAnexos(62), (std::vector<std::string>{"contrato.pdf", "planilha.xlsx"}));
    std::string texto;
    ASSERT_TRUE(CarregaTextoPacote(SenhaPacote(estacao.Estacao().IniFileName), CaminhoPacote(estacao.Estacao(), 62),
                                   "5.txt", texto));
    EXPECT_NE(Cp1252ToUtf8(texto).find("NOME=Editado"), std::string::npos);
    EXPECT_EQ(sessao.CaptureProcIdEmEdicao, 0);
}

TEST_F(ProcessoGravado, AGoneRowOrAMissingPackageStopsTheEdit) {
    // CaptureProcId is set to 5 first, to show that a failed load of a missing process leaves the
    // output untouched.
    rProcesso lido;
    lido.CaptureProcId = 5;
    rResultado r = CarregaProcessoGravado(estacao.Estacao(), estacao.Db(), 404, classes, lido);
    EXPECT_FALSE(r.Ok());
    EXPECT_EQ(r.Mensagem, "Processo 404 não encontrado");
    EXPECT_EQ(lido.CaptureProcId, 5);

    ArmazenaDigitalizado();
    r = CarregaProcessoGravado(estacao.Estacao(), estacao.Db(), 61, classes, lido);
    ASSERT_TRUE(r.Ok()) << r.Mensagem;
    // The package is deleted after a successful load, so only the extraction can fail, and it must
    // write no page.
    fs::remove(CaminhoPacote(estacao.Estacao(), 61));
    r = ExtraiPaginasProcesso(estacao.Estacao(), 61, lido.Documentos, estacao.Estacao().DirImages);
    EXPECT_FALSE(r.Ok());
    EXPECT_NE(r.Mensagem.find("não encontrado"), std::string::npos) << r.Mensagem;
    EXPECT_FALSE(fs::exists(CaminhoPacote(estacao.Estacao(), 61)));
    EXPECT_FALSE(fs::exists(estacao.Estacao().DirImages + NomeArquivoPagina(61, 1, 1, 1, ".jpg")));

    // A name stored in the rows never leaves the folder it is written to.
    lido.Documentos.at(0).Paginas.at(0).ImageFileName = "../fora.jpg";
    r = ExtraiPaginasProcesso(estacao.Estacao(), 61, lido.Documentos, estacao.Estacao().DirImages);
    EXPECT_FALSE(r.Ok());
    EXPECT_NE(r.Mensagem.find("../fora.jpg"), std::string::npos) << r.Mensagem;
    EXPECT_FALSE(fs::exists(estacao.Base() + "fora.jpg"));
}

TEST_F(ProcessoGravado, AnEditIsNotStoredOverAProcessSentMeanwhile) {
    ArmazenaDigitalizado();
    Edita(61);
    // Status 3 marks the process as sent to the server. It is set in the rows while the edit is
    // still open.
    conclusao_teste::Sql(estacao.Db(), "update CaptureProcs set Status = 3 where CaptureProcId = 61");
    sessao.ProcessoAtual.Indices = {conclusao_teste::Indice(11, "NOME", "TX", "Tarde")};
    const rResultado concluido = ConcluiProcesso(estacao.Estacao(), sessao, sessao, estacao.Db(), false, nullptr);
    EXPECT_FALSE(concluido.Ok());
    EXPECT_EQ(concluido.Mensagem, "O processo 61 já foi enviado ao servidor enquanto era "
                                  "editado: as alterações não foram gravadas.");
    // The package still holds the index text from the first conclusion.
    std::string texto;
    ASSERT_TRUE(CarregaTextoPacote(SenhaPacote(estacao.Estacao().IniFileName), CaminhoPacote(estacao.Estacao(), 61),
                                   "5.txt", texto));
    EXPECT_NE(Cp1252ToUtf8(texto).find("NOME=Ana"), std::string::npos);
}

// Holds the conclusion lock as a running conclusion of another program does.
struct ConclusaoDeOutroPrograma {
    // Opens or creates conclusao.lock in the station's base folder and takes a shared flock on it.
    // The lock is held until the destructor closes the descriptor. Copying is deleted so that only
    // one object closes it.
    explicit ConclusaoDeOutroPrograma(const TestStation& estacao)
        : fd(open((estacao.Base() + "conclusao.lock").c_str(), O_RDWR | O_CREAT, 0600)) {
        flock(fd, LOCK_SH);
    }
    ~ConclusaoDeOutroPrograma() { close(fd); }
    ConclusaoDeOutroPrograma(const ConclusaoDeOutroPrograma&) = delete;
    ConclusaoDeOutroPrograma& operator=(const ConclusaoDeOutroPrograma&) = delete;
    int fd;
};

TEST_F(ProcessoGravado, DeleteIsRefusedWhileTheProcessIsSentOpenOrBeingConcluded) {
    struct Caso {
        const char* nome;
        const char* sql;
        bool concluindo;
        bool reservado;
        EApagaProcesso esperado;
    };
    // Each case marks stored process 61 in a different way before the delete. OnSave 1 alone is
    // refused only while another program holds the conclusion lock. With no lock held, the
    // interrupted save counts as recovered and the process is deleted.
    const Caso casos[] = {
        {"na fila do servidor", "update CaptureProcs set Status = 3", false, false, EApagaProcesso::JaEnviado},
        {"sendo concluído", "update CaptureProcs set OnSave = 1", true, false, EApagaProcesso::EmUso},
        {"aberto em outro programa", "", false, true, EApagaProcesso::EmUso},
        {"gravação interrompida e já recuperada", "update CaptureProcs set OnSave = 1", false, false,
         EApagaProcesso::Apagado},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        ArmazenaDigitalizado();
        if (*c.sql)
            conclusao_teste::Sql(estacao.Db(), c.sql);
        // Process 1 is always running.
        WriteFileBytes(estacao.Estacao().Config.Diretorio + "captureprocid.res", c.reservado ? "61 1\n" : "");
        // The lock holder exists only inside the lambda for the concluding case, so the lock is
        // released right after that call.
        const EApagaProcesso resultado = [&] {
            if (!c.concluindo)
                return ApagaProcessoAguardando(estacao.Estacao(), estacao.Db(), 61);
            ConclusaoDeOutroPrograma outro(estacao);
            return ApagaProcessoAguardando(estacao.Estacao(), estacao.Db(), 61);
        }();
        EXPECT_EQ(resultado, c.esperado);
        const bool apagado = c.esperado == EApagaProcesso::Apagado;
        // The package exists afterwards exactly when the delete was refused.
        EXPECT_EQ(fs::exists(CaminhoPacote(estacao.Estacao(), 61)), !apagado);
        // All rows and the package are removed at the end of each pass, so the next pass stores
        // process 61 afresh.
        conclusao_teste::Sql(estacao.Db(), "delete from CaptureProcs");
        conclusao_teste::Sql(estacao.Db(), "delete from CaptureProcsImages");
        conclusao_teste::Sql(estacao.Db(), "delete from CaptureProcsIndexValues");
        conclusao_teste::Sql(estacao.Db(), "delete from CaptureProcsChecks");
        fs::remove(CaminhoPacote(estacao.Estacao(), 61));
    }
    // With the rows gone after the loop, the same id is reported as not found.
    EXPECT_EQ(ApagaProcessoAguardando(estacao.Estacao(), estacao.Db(), 61), EApagaProcesso::NaoEncontrado);
    EXPECT_EQ(MensagemApagaProcesso(EApagaProcesso::JaEnviado, 61),
              "Processo 61 já foi enviado ao servidor e não pode ser apagado.");
}

// ---- The window ----

struct JanelaStatus : JanelaCaptura {
    // Gives the status window a reports folder for receipts and CSV files, shows the edit and
    // delete buttons and turns LimparSources off; the destructor hides the buttons again.
    JanelaStatus() {
        estacao.Estacao().DirRelatorios = estacao.Base() + "Relatorios/";
        fs::create_directories(estacao.Estacao().DirRelatorios);
        estacao.Estacao().Config.EditProcVisible = 1;
        estacao.Estacao().Config.DeleteProcVisible = 1;
        estacao.Estacao().Config.LimparSources = 0;
    }
    ~JanelaStatus() override {
        estacao.Estacao().Config.EditProcVisible = 0;
        estacao.Estacao().Config.DeleteProcVisible = 0;
    }
    // The operator's answers and opener of the fixture; no receipts unless a test issues them.
    class ServicosStatus : public ServicosLotesEnviados {
      public:
        explicit ServicosStatus(JanelaStatus& t) : t_(t) {}
        bool Pergunta(const std::string& texto) override {
            t_.perguntas.push_back(texto);
            return t_.respostaPergunta;
        }
        bool AbreDocumento(const std::string& arquivo) override {
            t_.abertos.push_back(arquivo);
            return true;
        }
        bool EmiteProtocolos() override { return emiteProtocolos; }
        // As the receipt library does for a positive number: the receipt recorded and its PDF written.
        int GeraProtocolo(const std::string& ini) override {
            EXPECT_EQ(ini, t_.estacao.Estacao().IniFileName);
            janelaHabilitada.push_back(janela && janela->isEnabled());
            if (numero > 0) {
                ExecutaSql(t_.estacao.Db(), "insert into Protocolos (ProtocoloId, Data) values (" +
                                                std::to_string(numero) + ", '2024-03-07')");
                WriteFileBytes(t_.estacao.Estacao().DirRelatorios + "Protocolo" + ZeroPad(numero, 7) + ".pdf",
                               "%PDF-1.4");
            }
            return numero;
        }
        bool LeitorPdfInstalado() override { return leitorPdf; }

        bool emiteProtocolos = false;
        int numero = 0;
        bool leitorPdf = true;
        // The status window that asks, and whether it was enabled at each receipt.
        TFrmLotesEnviados* janela = nullptr;
        std::vector<bool> janelaHabilitada;

      private:
        JanelaStatus& t_;
    };
    // A stored process of class Cadastro as the capture window concludes it, with two pages.
    int ConcluiCadastro(const QString& nome) {
        // After a conclusion the next process of the class is open already.
        if (Processo().ProcessoAtual.Classe.ProcId != 10)
            AbreCadastro();
        Captura({300, 310});
        // The id is read before concluding, since once the conclusion is done the window already
        // holds the next process.
        const int processo = Processo().ProcessoAtual.CaptureProcId;
        Preenche(nome, QStringLiteral("52998224725"));
        Clica(Controle<QPushButton>(*janela, "ButtonConcluir"));
        Ativa();
        EXPECT_TRUE(fs::exists(CaminhoPacote(estacao.Estacao(), processo)));
        return processo;
    }
    // Picks the class by its text. findText gives -1 for an unknown class, and index -1 leaves
    // nothing chosen.
    static void EscolheClasse(TFrmLotesEnviados& status, const QString& classe) {
        Controle<QComboBox>(status, "ComboBoxSelProcessos")
            ->setCurrentIndex(Controle<QComboBox>(status, "ComboBoxSelProcessos")->findText(classe));
    }
    // Reads a cell's display text through the model, so it serves both the table views and the
    // receipts table widget.
    static QString Celula(QAbstractItemView* grid, int linha, int coluna) {
        return grid->model()->index(linha, coluna).data().toString();
    }
    static int Linhas(QAbstractItemView* grid) { return grid->model()->rowCount(); }
    // What the operator does in the status window while it is open from the reports picture.
    void NaJanelaDeStatus(const std::function<void(TFrmLotesEnviados&)>& faz) {
        QTimer::singleShot(0, janela.get(), [this, faz] {
            auto* status = janela->findChild<TFrmLotesEnviados*>();
            ASSERT_NE(status, nullptr);
            faz(*status);
            // A window that is still open is closed as the operator would, so the test never hangs.
            if (status->isVisible())
                QTest::mouseClick(Controle<QPushButton>(*status, "BitBtnFechar"), Qt::LeftButton);
        });
        Clica(Controle<TImagemFerramenta>(*janela, "ImageRelatorios"));
    }

    // Files AbreDocumento was asked to open, in order.
    std::vector<std::string> abertos;
    // The opener of a status window shown on its own.
    ServicosStatus servicosStatus{*this};
    TDefinicoesCaptura sessaoStatus;
    TPainelIndices painelStatus;
    // controladorStatus is built from the two fields above it, which are initialised first because
    // they are declared first.
    TControladorCaptura controladorStatus{estacao.Estacao(), sessaoStatus, painelStatus};
};

TEST_F(JanelaStatus, EditedProcessComesBackToTheCaptureWindowAndIsConcludedAgain) {
    CaixasDoOperador caixas(estacao.Estacao());
    AbreAtiva();
    const int processo = ConcluiCadastro(QStringLiteral("Ana"));
    const int aberto = Processo().ProcessoAtual.CaptureProcId;
    ASSERT_NE(aberto, processo);
    // The capture window lists only the classes of its source; the status window lists every active one.
    const int classesJanela = Controle<QComboBox>(*janela, "ComboBoxProcessos")->count();
    NaJanelaDeStatus([&](TFrmLotesEnviados& status) {
        EXPECT_EQ(status.Classes().size(), 2u);
        // The operator goes through the classes with the keyboard from the class box, which has the focus.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&status));
        QCoreApplication::processEvents();
        ASSERT_EQ(QApplication::activeWindow(), &status);
        ASSERT_EQ(QApplication::focusWidget(), Controle<QComboBox>(status, "ComboBoxSelProcessos"));
        // No class is chosen when the window opens, so the lists start empty.
        EXPECT_EQ(Controle<QComboBox>(status, "ComboBoxSelProcessos")->currentIndex(), -1);
        // Starting from no selection, Down, Down, Up ends on Cadastro.
        for (Qt::Key tecla : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up})
            QTest::keyClick(Controle<QComboBox>(status, "ComboBoxSelProcessos"), tecla);
        EXPECT_EQ(Controle<QComboBox>(status, "ComboBoxSelProcessos")->currentText(), QStringLiteral("Cadastro"));
        ASSERT_EQ(Linhas(Controle<QTableView>(status, "StringGridAguardandoEnvio")), 1);
        // Column 0 holds the process number and column 7 the name index.
        EXPECT_EQ(Celula(Controle<QTableView>(status, "StringGridAguardandoEnvio"), 0, 0), QString::number(processo));
        EXPECT_EQ(Celula(Controle<QTableView>(status, "StringGridAguardandoEnvio"), 0, 7), QStringLiteral("Ana"));
        Controle<QTableView>(status, "StringGridAguardandoEnvio")->selectRow(0);
        ASSERT_TRUE(Controle<QPushButton>(status, "ButtonEditar")->isEnabled());
        QTest::mouseClick(Controle<QPushButton>(status, "ButtonEditar"), Qt::LeftButton);
        // Edit closes the status window and hands the process to the capture window.
        EXPECT_FALSE(status.isVisible());
    });
    Ativa();
    ASSERT_TRUE(Processo().EditandoProcesso);
    EXPECT_EQ(Processo().ProcessoAtual.CaptureProcId, processo);
    // The capture window still lists only its own classes after taking the process.
    EXPECT_EQ(Controle<QComboBox>(*janela, "ComboBoxProcessos")->count(), classesJanela);
    EXPECT_EQ(Controle<QComboBox>(*janela, "ComboBoxProcessos")->currentText(), QStringLiteral("Cadastro"));
    EXPECT_TRUE(Controle<QTabWidget>(*janela, "PageControl")->isEnabled());
    // Both captured pages came back, and the viewer stands on the last one.
    EXPECT_EQ(Controle<QLineEdit>(*janela, "EditPageNum")->text(), QStringLiteral("Página: 2 de 2"));
    EXPECT_EQ(PaginasNoDisco(), 2);
    ASSERT_FALSE(Painel().Campos().empty());
    EXPECT_EQ(qobject_cast<QLineEdit*>(CamposEmOrdem(Processo(), Painel()).at(0))->text(), QStringLiteral("Ana"));
    // While the stored process is open the status window does not open.
    Clica(Controle<TImagemFerramenta>(*janela, "ImageRelatorios"));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    Preenche(QStringLiteral("Bia"), QStringLiteral("52998224725"));
    Clica(Controle<QPushButton>(*janela, "ButtonConcluir"));
    Ativa();
    std::string texto;
    // The reconcluded package keeps the same id and holds the new name in class 10's index text.
    ASSERT_TRUE(CarregaTextoPacote(SenhaPacote(estacao.Estacao().IniFileName),
                                   CaminhoPacote(estacao.Estacao(), processo), "10.txt", texto))
        << estacao.TraceText();
    EXPECT_NE(Cp1252ToUtf8(texto).find("NOME=Bia"), std::string::npos);
    EXPECT_EQ(conclusao_teste::NomesZip(CaminhoPacote(estacao.Estacao(), processo)).size(), 3u);
    // The extracted pages are gone from the disk again after the second conclusion.
    EXPECT_EQ(PaginasNoDisco(), 0);
    EXPECT_EQ(Processo().CaptureProcIdEmEdicao, 0);
}

TEST_F(JanelaStatus, DeleteAsksReloadsAndTellsARefusal) {
    CaixasDoOperador caixas(estacao.Estacao());
    AbreAtiva();
    const int primeiro = ConcluiCadastro(QStringLiteral("Ana"));
    const int segundo = ConcluiCadastro(QStringLiteral("Bia"));
    // This status window is shown on its own with the fixture's services, so respostaPergunta
    // answers its delete question.
    TFrmLotesEnviados status(estacao.Estacao(), sessaoStatus, controladorStatus, servicosStatus);
    status.show();
    EscolheClasse(status, QStringLiteral("Cadastro"));
    ASSERT_EQ(Linhas(Controle<QTableView>(status, "StringGridAguardandoEnvio")), 2);

    // No: nothing goes, the list is reloaded and nothing is selected.
    Controle<QTableView>(status, "StringGridAguardandoEnvio")->selectRow(0);
    QTest::mouseClick(Controle<QPushButton>(status, "ButtonApagar"), Qt::LeftButton);
    ASSERT_EQ(perguntas.size(), 1u);
    // The question names the selected process, here the first one concluded.
    EXPECT_EQ(perguntas[0], "Apagar Processo " + std::to_string(primeiro) + "?!?");
    EXPECT_EQ(Linhas(Controle<QTableView>(status, "StringGridAguardandoEnvio")), 2);
    // The reload after No clears the selection, which disables the delete button.
    EXPECT_FALSE(Controle<QPushButton>(status, "ButtonApagar")->isEnabled());

    // Yes while the export run has queued it since the list was loaded: refused with a message.
    respostaPergunta = true;
    Controle<QTableView>(status, "StringGridAguardandoEnvio")->selectRow(1);
    ExecutaSql(estacao.Db(), "update CaptureProcs set Status = 3 where CaptureProcId = " + std::to_string(segundo));
    QTest::mouseClick(Controle<QPushButton>(status, "ButtonApagar"), Qt::LeftButton);
    ASSERT_FALSE(caixas.textos.empty());
    EXPECT_EQ(caixas.textos.back(),
              "Processo " + std::to_string(segundo) + " já foi enviado ao servidor e não pode ser apagado.");
    // The refused process keeps its package, and the reload drops it from the waiting list: two
    // rows become one. Row 0 below is therefore the first process, and deleting it leaves none.
    EXPECT_TRUE(fs::exists(CaminhoPacote(estacao.Estacao(), segundo)));

    // Yes: the process and its package go.
    Controle<QTableView>(status, "StringGridAguardandoEnvio")->selectRow(0);
    QTest::mouseClick(Controle<QPushButton>(status, "ButtonApagar"), Qt::LeftButton);
    EXPECT_FALSE(fs::exists(CaminhoPacote(estacao.Estacao(), primeiro)));
    EXPECT_EQ(Linhas(Controle<QTableView>(status, "StringGridAguardandoEnvio")), 0);
}

// All four on/off combinations of the two settings are shown, each in a new window.
TEST_F(JanelaStatus, EditAndDeleteButtonsFollowTheirSettings) {
    for (int editar : {0, 1})
        for (int apagar : {0, 1}) {
            estacao.Estacao().Config.EditProcVisible = editar;
            estacao.Estacao().Config.DeleteProcVisible = apagar;
            TFrmLotesEnviados status(estacao.Estacao(), sessaoStatus, controladorStatus, servicosStatus);
            status.show();
            EXPECT_EQ(Controle<QPushButton>(status, "ButtonEditar")->isVisible(), editar == 1) << editar << apagar;
            EXPECT_EQ(Controle<QPushButton>(status, "ButtonApagar")->isVisible(), apagar == 1) << editar << apagar;
            // Escape is the "&Fechar" of the window.
            QTest::keyClick(&status, Qt::Key_Escape);
            EXPECT_FALSE(status.isVisible());
        }
}

// The window has no minimise or maximise box. A window manager that offers them anyway (openbox draws them on every
// window) does not get to hide the modal window from the operator, nor to blow it up.
TEST_F(JanelaStatus, NeitherMinimisedNorMaximised) {
    TFrmLotesEnviados status(estacao.Estacao(), sessaoStatus, controladorStatus, servicosStatus);
    // None of these hints may be set: minimise, maximise, close and system menu.
    const Qt::WindowFlags botoes = Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint;
    EXPECT_FALSE(status.windowFlags() & botoes);
    status.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&status));
    const QRect area = status.geometry();
    for (const Qt::WindowState estado : {Qt::WindowMinimized, Qt::WindowMaximized}) {
        SCOPED_TRACE(estado);
        // The window must return to the normal state within two seconds, stay shown and keep the
        // geometry it was first exposed with.
        status.setWindowState(estado);
        EXPECT_TRUE(QTest::qWaitFor([&] { return status.windowState() == Qt::WindowNoState; }, 2000));
        EXPECT_TRUE(status.isVisible());
        EXPECT_EQ(status.geometry(), area);
    }
}

TEST_F(JanelaStatus, ChoosingAClassLoadsTheListsAndWritesTheCsv) {
    CaixasDoOperador caixas(estacao.Estacao());
    AbreAtiva();
    const int processo = ConcluiCadastro(QStringLiteral("Ana"));
    // 269 failed attempts make the row read as exhausted in column 6.
    ExecutaSql(estacao.Db(),
               "update CaptureProcs set ErrorCount = 269 where CaptureProcId = " + std::to_string(processo));
    TFrmLotesEnviados status(estacao.Estacao(), sessaoStatus, controladorStatus, servicosStatus);
    status.show();
    EXPECT_EQ(Controle<QComboBox>(status, "ComboBoxSelProcessos")->currentIndex(), -1);
    EXPECT_FALSE(Controle<QPushButton>(status, "ButtonGravaArquivo")->isEnabled());
    std::vector<QString> titulos;
    // Titles are recorded from here on. Choosing the class must show the loading title, then the
    // plain one, and leave the window enabled.
    QObject::connect(&status, &QWidget::windowTitleChanged, &status,
                     [&](const QString& titulo) { titulos.push_back(titulo); });
    EscolheClasse(status, QStringLiteral("Cadastro"));
    EXPECT_EQ(titulos, (std::vector<QString>{QStringLiteral("Status Processos - Carregando"),
                                             QStringLiteral("Status Processos")}));
    EXPECT_TRUE(status.isEnabled());
    EXPECT_EQ(
        Controle<QTableView>(status, "StringGridAguardandoEnvio")->model()->headerData(7, Qt::Horizontal).toString(),
        QStringLiteral("Nome"));
    EXPECT_EQ(Celula(Controle<QTableView>(status, "StringGridAguardandoEnvio"), 0, 6),
              QStringLiteral("Excedidas as 269 tentativas de Envio"));

    // A row that used up its attempts offers one more.
    Controle<QTableView>(status, "StringGridAguardandoEnvio")->selectRow(0);
    EXPECT_EQ(status.ProcessoSelecionado(), processo);
    // The waiting grid uses a custom context menu whose resend action names the selected process.
    EXPECT_EQ(Controle<QTableView>(status, "StringGridAguardandoEnvio")->contextMenuPolicy(), Qt::CustomContextMenu);
    EXPECT_EQ(Controle<QAction>(status, "EnviarNovamente1")->text(),
              QStringLiteral("Enviar processo %1 novamente ").arg(processo));
    // After the resend, choosing another class and then this one again reloads the row. The
    // selection is gone meanwhile, and column 6 now reads 269 de 269 instead of the exhausted
    // text.
    Controle<QAction>(status, "EnviarNovamente1")->trigger();
    EscolheClasse(status, QStringLiteral("Simples"));
    EXPECT_EQ(status.ProcessoSelecionado(), -1);
    EXPECT_FALSE(Controle<QPushButton>(status, "ButtonEditar")->isEnabled());
    EscolheClasse(status, QStringLiteral("Cadastro"));
    EXPECT_EQ(Celula(Controle<QTableView>(status, "StringGridAguardandoEnvio"), 0, 6), QStringLiteral("269 de 269"));

    QTest::mouseClick(Controle<QPushButton>(status, "ButtonGravaArquivo"), Qt::LeftButton);
    ASSERT_FALSE(caixas.textos.empty());
    const std::string aviso = caixas.textos.back();
    ASSERT_EQ(aviso.rfind("Arquivo: " + estacao.Estacao().DirRelatorios + "Cadastro ", 0), 0u) << aviso;
    // The box text is Arquivo: followed by the path, a newline and the success line. 9 is the
    // length of Arquivo: with its space, so the path runs from there up to the newline.
    const std::string arquivo = aviso.substr(9, aviso.find('\n') - 9);
    EXPECT_EQ(aviso.substr(aviso.find('\n')), "\nGerado com Sucesso");
    // The CSV is read as Windows-1252. It has quoted headers and, for the waiting process, an
    // empty batch and the waiting status.
    const std::string csv = Cp1252ToUtf8(ReadFileBytes(arquivo));
    EXPECT_NE(csv.find("\"Processo\",\"Lote\""), std::string::npos);
    EXPECT_NE(csv.find("\"" + std::to_string(processo) + "\",\"\",\"Aguardando Envio\""), std::string::npos);
}

// A class of tens of thousands of processes: both lists show as soon as the class is chosen, the window answers the
// operator while the widths of all rows are measured, and a name far down the list, never on screen, still sets the
// width of its column. A window closed in the middle of a measure leaves nothing behind.
TEST_F(JanelaStatus, LongListsShowAtOnceAndTheWindowAnswersWhileTheirWidthsAreMeasured) {
    const int porLista = 50000;
    // The recursive CTE yields 1 to 100000. Status 1 + 3 * (i % 2) gives 1 to even ids and 4 to
    // odd ones, and only odd ids get a batch, 500000 + i. The even ids fill the waiting list and
    // the odd ones the sent list, 50000 each.
    const std::string numeros = "with recursive n(i) as (select 1 union all select i + 1 from n where i < " +
                                std::to_string(2 * porLista) + ") ";
    ExecutaSql(estacao.Db(),
               numeros +
                   "insert into CaptureProcs (CaptureProcId, ProcId, Version, Status, LoteId, UserName, DataHora, "
                   "ProtocoloId, ErrorCount, ErrorDesc, Hora, OnSave) select i, 10, '', 1 + 3 * (i % 2), "
                   "(i % 2) * (500000 + i), 'ana', '2024-03-05 10:00:00', 0, 0, 'Envio Dados', '10:00:00', 0 "
                   "from n");
    ExecutaSql(estacao.Db(),
               numeros + "insert into CaptureProcsIndexValues (ProcId, CaptureProcId, IndexId, IndexValue, IndexCode) "
                         "select 10, i, 1, 'Cliente ' || i, 'NOME' from n");
    const QString longo = QStringLiteral("Nome bem mais longo que todos os outros, do último cliente da lista");
    // The last process, 100000, gets a name longer than all the others. It lands in the last row
    // of the waiting list, far off screen.
    ExecutaSql(estacao.Db(), "update CaptureProcsIndexValues set IndexValue = '" + longo.toStdString() +
                                 "' where CaptureProcId = " + std::to_string(2 * porLista));
    {
        // This window is destroyed while its widths may still be measured. The short wait after it
        // lets queued events run before the real window is built.
        TFrmLotesEnviados fechada(estacao.Estacao(), sessaoStatus, controladorStatus, servicosStatus);
        fechada.show();
        EscolheClasse(fechada, QStringLiteral("Cadastro"));
    }
    QTest::qWait(20);

    TFrmLotesEnviados status(estacao.Estacao(), sessaoStatus, controladorStatus, servicosStatus);
    status.show();
    bool ajustadas = false;
    QObject::connect(&status, &TFrmLotesEnviados::LargurasAjustadas, &status, [&] { ajustadas = true; });
    // The event loop keeps turning while the widths are measured: a timer keeps firing, not once at the end.
    int batidas = 0;
    QTimer batida;
    batida.setInterval(10);
    // Ticks are counted only until the widths are done, so three or more means the loop turned
    // during the measure.
    QObject::connect(&batida, &QTimer::timeout, &status, [&] { batidas += ajustadas ? 0 : 1; });
    batida.start();
    bool respondeuAntes = false;
    // Queued before the class is chosen, this runs in the wait below. It records that the widths
    // were not yet ready and presses Down in the waiting grid.
    QTimer::singleShot(0, &status, [&] {
        respondeuAntes = !ajustadas;
        QTest::keyClick(Controle<QTableView>(status, "StringGridAguardandoEnvio"), Qt::Key_Down);
    });
    EscolheClasse(status, QStringLiteral("Cadastro"));
    ASSERT_EQ(Linhas(Controle<QTableView>(status, "StringGridAguardandoEnvio")), porLista);
    ASSERT_EQ(Linhas(Controle<QTableView>(status, "StringGridProcessosEnviados")), porLista);
    EXPECT_FALSE(ajustadas);
    Controle<QTableView>(status, "StringGridAguardandoEnvio")->setFocus();
    Controle<QTableView>(status, "StringGridAguardandoEnvio")->selectRow(0);
    // Row 0 holds process 2, the lowest even id. The Down pressed later by the queued lambda moves
    // the selection to process 4.
    EXPECT_EQ(status.ProcessoSelecionado(), 2);

    // Allows up to two minutes to measure the widths of 100000 rows.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ajustadas; }, 120000));
    EXPECT_TRUE(respondeuAntes);
    EXPECT_GE(batidas, 3);
    EXPECT_EQ(status.ProcessoSelecionado(), 4);
    EXPECT_EQ(Celula(Controle<QTableView>(status, "StringGridAguardandoEnvio"), porLista - 1, 7), longo);
    // The sent list starts with the highest odd id, 99999.
    EXPECT_EQ(Celula(Controle<QTableView>(status, "StringGridProcessosEnviados"), 0, 0),
              QString::number(2 * porLista - 1));
    const QTableView* grid = Controle<QTableView>(status, "StringGridAguardandoEnvio");
    // The name column is as wide as the long name plus 10 pixels, though its row was never on
    // screen.
    EXPECT_EQ(grid->columnWidth(7), QFontMetrics(grid->font()).horizontalAdvance(longo) + 10);
}

TEST_F(JanelaStatus, ReceiptsAreListedAndOpened) {
    CaixasDoOperador caixas(estacao.Estacao());
    ExecutaSql(estacao.Db(),
               "insert into Protocolos (ProtocoloId, Data) values (42, '2024-03-05'), (12345678, '2024-03-06')");
    // Only receipt 42 has its PDF in the reports folder; 12345678 has none.
    WriteFileBytes(estacao.Estacao().DirRelatorios + "Protocolo0000042.pdf", "%PDF-1.4");
    TFrmLotesEnviados status(estacao.Estacao(), sessaoStatus, controladorStatus, servicosStatus);
    sessaoStatus.ProtocoloHabilitado = true;
    status.show();
    // No class issues receipts.
    EXPECT_FALSE(Controle<QGroupBox>(status, "GroupBoxProtocolo")->isVisible());
    status.hide();

    ExecutaSql(estacao.Db(), "update ProcDef set Protocolo = 1 where ProcId = 20");
    // Shown again after Protocolo is set for class 20, the window now shows the receipts group.
    status.show();
    ASSERT_TRUE(Controle<QGroupBox>(status, "GroupBoxProtocolo")->isVisible());
    // Without the receipt library no receipt is issued.
    EXPECT_FALSE(Controle<QPushButton>(status, "ButtonGerarProtocolo")->isEnabled());
    ASSERT_EQ(Controle<QTableWidget>(status, "StringGridProtocolos")->rowCount(), 2);
    // Receipts are listed with the higher number first. Numbers are zero-padded to seven digits,
    // so 42 shows as 0000042 while 12345678 stays as it is, and dates read day/month/year.
    EXPECT_EQ(Celula(Controle<QTableWidget>(status, "StringGridProtocolos"), 0, 0), QStringLiteral("12345678"));
    EXPECT_EQ(Celula(Controle<QTableWidget>(status, "StringGridProtocolos"), 1, 0), QStringLiteral("0000042"));
    EXPECT_EQ(Celula(Controle<QTableWidget>(status, "StringGridProtocolos"), 1, 1), QStringLiteral("05/03/2024"));
    // Opening needs a selected receipt.
    EXPECT_FALSE(Controle<QPushButton>(status, "ButtonAbrirProtocolo")->isEnabled());

    Controle<QTableWidget>(status, "StringGridProtocolos")->selectRow(1);
    ASSERT_TRUE(Controle<QPushButton>(status, "ButtonAbrirProtocolo")->isEnabled());
    QTest::mouseClick(Controle<QPushButton>(status, "ButtonAbrirProtocolo"), Qt::LeftButton);
    EXPECT_EQ(abertos, std::vector<std::string>{estacao.Estacao().DirRelatorios + "Protocolo0000042.pdf"});

    Controle<QTableWidget>(status, "StringGridProtocolos")->selectRow(0);
    // Receipt 12345678 has no PDF: nothing is opened, the operator gets a message and the trace
    // names the missing path.
    QTest::mouseClick(Controle<QPushButton>(status, "ButtonAbrirProtocolo"), Qt::LeftButton);
    EXPECT_EQ(abertos.size(), 1u);
    ASSERT_FALSE(caixas.textos.empty());
    EXPECT_EQ(caixas.textos.back(), "Arquivo de Protocolo não encontrado");
    EXPECT_NE(estacao.TraceText().find("Arquivo: " + estacao.Estacao().DirRelatorios +
                                       "Protocolo12345678.pdf não encontrado"),
              std::string::npos);
}

TEST_F(JanelaStatus, ANewReceiptIsOpenedAndListed) {
    CaixasDoOperador caixas(estacao.Estacao());
    ExecutaSql(estacao.Db(), "update ProcDef set Protocolo = 1 where ProcId = 10");
    sessaoStatus.ProtocoloHabilitado = true;
    // With VerificaAcrobat on and the services reporting no PDF reader, the missing reader is
    // traced but no box is shown.
    estacao.Estacao().Config.VerificaAcrobat = 1;
    servicosStatus.emiteProtocolos = true;
    servicosStatus.numero = 43;
    servicosStatus.leitorPdf = false;
    // These alias the services' fields, so the test can change the number between clicks and read
    // the recorded enabled states.
    int& resultado = servicosStatus.numero;
    const std::vector<bool>& janelaHabilitada = servicosStatus.janelaHabilitada;
    TFrmLotesEnviados status(estacao.Estacao(), sessaoStatus, controladorStatus, servicosStatus);
    servicosStatus.janela = &status;
    status.show();
    ASSERT_TRUE(Controle<QPushButton>(status, "ButtonGerarProtocolo")->isEnabled());

    // A negative number issues nothing: no file opened and no receipt row.
    resultado = -1;
    QTest::mouseClick(Controle<QPushButton>(status, "ButtonGerarProtocolo"), Qt::LeftButton);
    EXPECT_TRUE(abertos.empty());
    EXPECT_EQ(Controle<QTableWidget>(status, "StringGridProtocolos")->rowCount(), 0);

    resultado = 43;
    QTest::mouseClick(Controle<QPushButton>(status, "ButtonGerarProtocolo"), Qt::LeftButton);
    // Both calls, the -1 one and the 43 one, ran with the window disabled, and the window is
    // enabled again afterwards.
    EXPECT_EQ(janelaHabilitada, (std::vector<bool>{false, false}));
    EXPECT_TRUE(status.isEnabled());
    EXPECT_TRUE(Controle<QPushButton>(status, "ButtonGerarProtocolo")->isEnabled());
    // The new receipt's PDF is opened, and the list now shows it.
    EXPECT_EQ(abertos, std::vector<std::string>{estacao.Estacao().DirRelatorios + "Protocolo0000043.pdf"});
    ASSERT_EQ(Controle<QTableWidget>(status, "StringGridProtocolos")->rowCount(), 1);
    EXPECT_EQ(Celula(Controle<QTableWidget>(status, "StringGridProtocolos"), 0, 0), QStringLiteral("0000043"));
    // A missing PDF reader is only traced.
    EXPECT_NE(estacao.TraceText().find("Não foi possível identificar se o Acrobat Reader está instalado."),
              std::string::npos);
    EXPECT_TRUE(caixas.textos.empty());
}

} // namespace
