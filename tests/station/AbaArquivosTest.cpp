// The "Arquivos" tab of the capture window, driven as an operator: files dropped on the window, the merge
// question, removing one or all, the refusal to scan beside attached files, and the conclusion.
#include "JanelaCapturaTestSupport.h"
#include "capture/ConclusaoTestSupport.h"

#include <QCheckBox>
#include <QListWidget>

namespace {

struct AbaArquivos : JanelaCaptura {
    AbaArquivos() {
        Config.AnexarArquivos = 1;
        std::filesystem::create_directories(origem.path());
    }
    std::string Fonte(const std::string& nome) {
        WriteFileBytes(origem.path() + nome, "%PDF-1.4 " + nome);
        return origem.path() + nome;
    }
    TempDir origem;
};

TEST_F(AbaArquivos, DroppedPdfsAskToMergeAndRefuseScanningUntilRemoved) {
    CaixasDoOperador caixas;
    AbreAtiva();
    AbreCadastro();
    respostaPergunta = true;
    const std::string a = Fonte("a.pdf"), b = Fonte("b.pdf");
    janela->WMDropFiles({a, b});
    EXPECT_EQ(perguntas, std::vector<std::string>{"Deseja que os arquivos PDF sejam unidos pelo servidor?\r"});
    EXPECT_TRUE(janela->CheckBoxUnirPDF->isChecked());
    EXPECT_TRUE(janela->CheckBoxUnirPDF->isEnabled());
    ASSERT_EQ(janela->ListBoxArquivos->count(), 2);
    EXPECT_EQ(janela->ListBoxArquivos->item(1)->text(), QStringLiteral("b.pdf"));
    EXPECT_FALSE(janela->ListBoxArquivos->item(0)->icon().isNull());
    EXPECT_FALSE(janela->ButtonRemoverArquivo->isEnabled());

    Alimenta({300});
    Clica(janela->ButtonCapturar);
    ASSERT_FALSE(caixas.textos.empty());
    EXPECT_EQ(caixas.textos.back(), "Não é permitido criar lotes com documentos Digitalizados e documentos Anexados");
    EXPECT_EQ(scanner->Passos.size(), 1u);

    janela->PageControl->setCurrentWidget(janela->TabSheetFiles);
    QListWidget* lista = janela->ListBoxArquivos;
    Clica(lista->viewport());
    lista->setCurrentRow(0);
    QTest::mouseClick(lista->viewport(), Qt::LeftButton, Qt::NoModifier,
                      lista->visualItemRect(lista->item(0)).center());
    ASSERT_TRUE(janela->ButtonRemoverArquivo->isEnabled());
    Clica(janela->ButtonRemoverArquivo);
    EXPECT_EQ(lista->count(), 1);
    EXPECT_FALSE(std::filesystem::exists(DirImages + "a.pdf"));
    EXPECT_FALSE(janela->CheckBoxUnirPDF->isEnabled());
    EXPECT_FALSE(janela->ButtonRemoverArquivo->isEnabled());

    Clica(janela->ButtonRefazerArquivos);
    EXPECT_EQ(perguntas.back(), "Remover todos os documentos?");
    EXPECT_EQ(lista->count(), 0);
    EXPECT_EQ(PaginasNoDisco(), 0);
    EXPECT_TRUE(std::filesystem::exists(a));
    EXPECT_TRUE(std::filesystem::exists(b));
}

TEST_F(AbaArquivos, ConcludedAttachmentsLeaveInThePackage) {
    CaixasDoOperador caixas;
    AbreAtiva();
    AbreCadastro();
    respostaPergunta = false;
    janela->WMDropFiles({Fonte("a.pdf"), Fonte("b.pdf")});
    const int processo = ProcessoAtual.CaptureProcId;
    Preenche(QStringLiteral("Ana"), QStringLiteral("52998224725"));
    Clica(janela->ButtonConcluir);
    Ativa();
    const std::string zip = DirZip + std::to_string(processo) + ".zip";
    ASSERT_TRUE(std::filesystem::exists(zip));
    const std::vector<std::string> membros = conclusao_teste::NomesZip(zip);
    ASSERT_EQ(membros.size(), 2u);
    EXPECT_EQ(membros[0], "Attachs.zip");
    EXPECT_EQ(PaginasNoDisco(), 0);
    EXPECT_EQ(janela->ListBoxArquivos->count(), 0);
    EXPECT_FALSE(ArquivosAnexados);
}

} // namespace
