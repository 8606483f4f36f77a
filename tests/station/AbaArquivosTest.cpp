// The "Arquivos" tab of the capture window, driven as an operator: files dropped on the window, the merge
// question, removing one or all, the refusal to scan beside attached files, and the conclusion.
#include "JanelaCapturaTestSupport.h"
#include "capture/ConclusaoTestSupport.h"
#include "support/ControlesJanela.h"

#include "foundation/ScopedEnv.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QListWidget>

namespace {

// Capture window with file attaching enabled and a separate source folder, so tests can check that
// the operator's originals survive removal from the window.
struct AbaArquivos : JanelaCaptura {
    AbaArquivos() {
        // Set in the constructor, before any test opens the window.
        estacao.Estacao().Config.AnexarArquivos = 1;
        std::filesystem::create_directories(origem.path());
    }
    // Writes a small file with a PDF header followed by its name, so each file's content differs,
    // and returns its full path.
    std::string Fonte(const std::string& nome) {
        WriteFileBytes(origem.path() + nome, "%PDF-1.4 " + nome);
        return origem.path() + nome;
    }
    TempDir origem;
};

TEST_F(AbaArquivos, DroppedPdfsAskToMergeAndRefuseScanningUntilRemoved) {
    CaixasDoOperador caixas(estacao.Estacao());
    AbreAtiva();
    AbreCadastro();
    // Answering yes to the merge question is why CheckBoxUnirPDF ends up checked.
    respostaPergunta = true;
    const std::string a = Fonte("a.pdf"), b = Fonte("b.pdf");
    janela->WMDropFiles({a, b});
    // Two PDFs dropped together raise a single question; its text ends in "\r".
    EXPECT_EQ(perguntas, std::vector<std::string>{"Deseja que os arquivos PDF sejam unidos pelo servidor?\r"});
    EXPECT_TRUE(Controle<QCheckBox>(*janela, "CheckBoxUnirPDF")->isChecked());
    EXPECT_TRUE(Controle<QCheckBox>(*janela, "CheckBoxUnirPDF")->isEnabled());
    ASSERT_EQ(Controle<QListWidget>(*janela, "ListBoxArquivos")->count(), 2);
    EXPECT_EQ(Controle<QListWidget>(*janela, "ListBoxArquivos")->item(1)->text(), QStringLiteral("b.pdf"));
    EXPECT_FALSE(Controle<QListWidget>(*janela, "ListBoxArquivos")->item(0)->icon().isNull());
    // The remove button stays disabled until an item is clicked.
    EXPECT_FALSE(Controle<QPushButton>(*janela, "ButtonRemoverArquivo")->isEnabled());

    Alimenta({300});
    // Capturing is refused because attached files are present, even with a page fed to the
    // scanner.
    Clica(Controle<QPushButton>(*janela, "ButtonCapturar"));
    ASSERT_FALSE(caixas.textos.empty());
    EXPECT_EQ(caixas.textos.back(), "Não é permitido criar lotes com documentos Digitalizados e documentos Anexados");
    EXPECT_EQ(scanner->Passos.size(), 1u);

    // Switches to the files tab so the list is on screen for the mouse clicks below.
    Controle<QTabWidget>(*janela, "PageControl")->setCurrentWidget(Controle<QWidget>(*janela, "TabSheetFiles"));
    QListWidget* lista = Controle<QListWidget>(*janela, "ListBoxArquivos");
    Clica(lista->viewport());
    lista->setCurrentRow(0);
    // A mouse click at the centre of item 0; the next line requires this to enable the remove
    // button.
    QTest::mouseClick(lista->viewport(), Qt::LeftButton, Qt::NoModifier,
                      lista->visualItemRect(lista->item(0)).center());
    ASSERT_TRUE(Controle<QPushButton>(*janela, "ButtonRemoverArquivo")->isEnabled());
    Clica(Controle<QPushButton>(*janela, "ButtonRemoverArquivo"));
    EXPECT_EQ(lista->count(), 1);
    // Removing deletes the window's copy in DirImages, while the original a.pdf is still present
    // at the end.
    EXPECT_FALSE(std::filesystem::exists(estacao.Estacao().DirImages + "a.pdf"));
    // With only one file left there is nothing to merge, so the checkbox is disabled.
    EXPECT_FALSE(Controle<QCheckBox>(*janela, "CheckBoxUnirPDF")->isEnabled());
    EXPECT_FALSE(Controle<QPushButton>(*janela, "ButtonRemoverArquivo")->isEnabled());

    // respostaPergunta is still true, so the question is answered yes and every document goes; the
    // originals a and b stay on disk.
    Clica(Controle<QPushButton>(*janela, "ButtonRefazerArquivos"));
    EXPECT_EQ(perguntas.back(), "Remover todos os documentos?");
    EXPECT_EQ(lista->count(), 0);
    EXPECT_EQ(PaginasNoDisco(), 0);
    EXPECT_TRUE(std::filesystem::exists(a));
    EXPECT_TRUE(std::filesystem::exists(b));
}

TEST_F(AbaArquivos, ConcludedAttachmentsLeaveInThePackage) {
    CaixasDoOperador caixas(estacao.Estacao());
    AbreAtiva();
    AbreCadastro();
    // The merge question is declined for this conclusion.
    respostaPergunta = false;
    janela->WMDropFiles({Fonte("a.pdf"), Fonte("b.pdf")});
    // Read before concluding, because the package is named after this process id.
    const int processo = Processo().ProcessoAtual.CaptureProcId;
    Preenche(QStringLiteral("Ana"), QStringLiteral("52998224725"));
    Clica(Controle<QPushButton>(*janela, "ButtonConcluir"));
    Ativa();
    const std::string zip = estacao.Estacao().DirZip + std::to_string(processo) + ".zip";
    ASSERT_TRUE(std::filesystem::exists(zip));
    // The package has two members, and the attachments come first, bundled as "Attachs.zip".
    const std::vector<std::string> membros = conclusao_teste::NomesZip(zip);
    ASSERT_EQ(membros.size(), 2u);
    EXPECT_EQ(membros[0], "Attachs.zip");
    EXPECT_EQ(PaginasNoDisco(), 0);
    EXPECT_EQ(Controle<QListWidget>(*janela, "ListBoxArquivos")->count(), 0);
    // After concluding, the pages, the list and the attachment flag are all cleared.
    EXPECT_FALSE(Processo().ArquivosAnexados);
}

} // namespace

namespace {

// "Anexar Arquivo" offers files of any kind, those without an extension too, and opens in the operator's home
// the first time (never beside the station's programs and settings), then in the folder of the last file chosen.
TEST_F(AbaArquivos, AttachDialogListsEveryFileAndOpensAtHomeThenInTheLastFolder) {
    TempDir casa;
    // HOME points to a temporary folder so the dialog's first folder can be predicted and checked.
    const ScopedEnv home("HOME", casa.path().c_str());
    std::filesystem::create_directories(casa.path() + "docs");
    WriteFileBytes(casa.path() + "docs/LEIAME", "um documento sem extensão");
    WriteFileBytes(casa.path() + "docs/contrato.pdf", "%PDF-1.4 contrato");
    AbreAtiva();
    AbreCadastro();
    std::vector<QString> pastas;
    const auto escolhe = [&](const std::string& arquivo) {
        // Runs when the file dialog appears: it records the folder the dialog opened in, then
        // moves to docs and selects the file.
        captura_teste::QuandoAparecer<QFileDialog>([&pastas, &casa, arquivo](QFileDialog* dialogo) {
            pastas.push_back(QDir(dialogo->directory()).absolutePath());
            dialogo->setDirectory(QString::fromStdString(casa.path() + "docs"));
            dialogo->selectFile(QString::fromStdString(arquivo));
            static_cast<QDialog*>(dialogo)->accept();
            // A file that the dialog's filter refuses is not taken: the operator can only give up.
            if (dialogo->isVisible())
                static_cast<QDialog*>(dialogo)->reject();
        });
        Clica(Controle<QPushButton>(*janela, "ButtonAnexar"));
    };
    // LEIAME has no extension; the count of 2 below shows the dialog's filter accepted it.
    escolhe(casa.path() + "docs/LEIAME");
    escolhe(casa.path() + "docs/contrato.pdf");
    ASSERT_EQ(pastas.size(), 2u);
    // The first opening is HOME itself, compared as absolute paths.
    EXPECT_EQ(pastas[0], QDir(QString::fromStdString(casa.path())).absolutePath());
    // The second opening is the folder of the file chosen the first time.
    EXPECT_EQ(pastas[1], QString::fromStdString(casa.path() + "docs"));
    ASSERT_EQ(Controle<QListWidget>(*janela, "ListBoxArquivos")->count(), 2);
    EXPECT_EQ(Controle<QListWidget>(*janela, "ListBoxArquivos")->item(0)->text(), QStringLiteral("LEIAME"));
    EXPECT_EQ(Controle<QListWidget>(*janela, "ListBoxArquivos")->item(1)->text(), QStringLiteral("contrato.pdf"));
}

} // namespace
