// The capture window as an operator works it: Enter through the fields, captures, a failed check, the page
// number, conclusions. Keys and clicks go to the real window; the focus must stay where the operator expects it
// and no page may be lost on the way.
#include "JanelaCapturaTestSupport.h"
#include "support/ControlesJanela.h"

#include "station/UPainelProcesso.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>

namespace {

// The controls of the class Cadastro in the order an operator meets them: the index fields row by row (the
// CPF's confirmation below it), the image controls, "Concluir".
std::vector<QWidget*> OrdemDaJanela(TFrmMainTrivela& j) {
    std::vector<QWidget*> ordem;
    for (const rIndice& campo : j.Processo().ProcessoAtual.Indices) {
        if (!campo.Ativo)
            continue;
        ordem.push_back(j.PainelIndicesCampos().Campos().at(campo.IndexId).Campo());
        if (campo.IndexCode == "CPF")
            ordem.push_back(ConfirmacoesEmOrdem(j.Processo(), j.PainelIndicesCampos()).at(0).Confirmacao());
    }
    for (QWidget* w : std::initializer_list<QWidget*>{
             Controle<QTabWidget>(j, "PageControl")->tabBar(), Controle<QPushButton>(j, "ButtonCapturar"),
             Controle<QCheckBox>(j, "CheckBoxDuplex"), Controle<QCheckBox>(j, "CheckBoxMultiAquire"),
             Controle<QCheckBox>(j, "CheckBoxColorido"), Controle<QComboBox>(j, "ComboBoxPageSize"),
             Controle<TVisualizadorImagem>(j, "LEADImage"), Controle<QPushButton>(j, "SpeedButtonAnterior"),
             Controle<QLineEdit>(j, "EditPageNum"), Controle<QPushButton>(j, "SpeedButton1"),
             Controle<QPushButton>(j, "Button_ImagensRefazer"), Controle<QPushButton>(j, "ButtonConcluir")})
        if (w->isEnabled())
            ordem.push_back(w);
    return ordem;
}

QString Nome(QWidget* w) {
    if (!w)
        return QStringLiteral("(nenhum)");
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

TEST_F(JanelaCaptura, UmEnterMoveUmControleNaOrdemDaJanela) {
    AbreAtiva();
    AbreCadastro();
    Captura({300, 310, 320});
    ASSERT_EQ(PaginasDoProcesso(), 3);
    PrimeiroCampo(Processo(), Painel())->setFocus();
    const std::vector<QWidget*> esperado = OrdemDaJanela(*janela);
    // Enter up to the page number, which keeps the focus (its own Enter goes to the page); Tab from there.
    for (size_t i = 1; i < esperado.size(); ++i) {
        const std::vector<QWidget*> campos = CamposEmOrdem(Processo(), Painel());
        const bool campo = std::find(campos.begin(), campos.end(), Foco()) != campos.end() ||
                           Foco() == ConfirmacoesEmOrdem(Processo(), Painel()).at(0).Confirmacao();
        if (campo && qobject_cast<QLineEdit*>(Foco()))
            Digita(QStringLiteral("52998224725"));
        Tecla(esperado[i - 1] == Controle<QLineEdit>(*janela, "EditPageNum") ? Qt::Key_Tab : Qt::Key_Return);
        ASSERT_EQ(Foco(), esperado[i]) << "tecla " << i << ": " << Nome(Foco()).toStdString() << " em vez de "
                                       << Nome(esperado[i]).toStdString();
    }
    // Nothing was discarded on the way.
    EXPECT_TRUE(Processo().EditandoProcesso);
    EXPECT_EQ(Processo().ProcessoAtual.Classe.ProcId, 10);
    EXPECT_EQ(PaginasDoProcesso(), 3);
    EXPECT_EQ(PaginasNoDisco(), 3);
    EXPECT_EQ(qobject_cast<QLineEdit*>(CamposEmOrdem(Processo(), Painel()).at(7))->text(),
              QStringLiteral("52998224725"));
    EXPECT_EQ(ConfirmacoesEmOrdem(Processo(), Painel()).at(0).Confirmacao()->text(), QStringLiteral("52998224725"));
}

TEST_F(JanelaCaptura, CapturaDevolveOFocoSemDescartarPaginas) {
    struct Caso {
        const char* nome;
        bool umaOrigem;
    };
    for (const Caso& c : {Caso{"uma origem", true}, Caso{"duas origens", false}}) {
        SCOPED_TRACE(c.nome);
        ExecutaSql(estacao.Db(),
                   std::string("update Sources set Ativo = ") + (c.umaOrigem ? "0" : "1") + " where SourceId = 2");
        AbreAtiva();
        AbreCadastro();
        // Once the progress window has closed the window manager hands the window back.
        Captura({300, 310, 320});
        EXPECT_EQ(Foco(), Controle<QPushButton>(*janela, "ButtonCapturar")) << Nome(Foco()).toStdString();
        EXPECT_EQ(PaginasDoProcesso(), 3);
        EXPECT_EQ(PaginasNoDisco(), 3);
        EXPECT_TRUE(Controle<QComboBox>(*janela, "ComboBoxProcessos")->isEnabled());
        EXPECT_EQ(Controle<QComboBox>(*janela, "ComboBoxProcessos")->currentText(), QStringLiteral("Cadastro"));
        janela.reset();
        std::filesystem::remove_all(estacao.Estacao().DirImages);
        std::filesystem::create_directories(estacao.Estacao().DirImages);
    }
}

TEST_F(JanelaCaptura, ChecagemRecusadaFocaOCampoQueFalhou) {
    CaixasDoOperador caixas(estacao.Estacao());
    AbreAtiva();
    AbreCadastro();
    Captura({300});
    Preenche(QStringLiteral("Ana"), QStringLiteral("11111111112"));
    Clica(Controle<QPushButton>(*janela, "ButtonConcluir"));
    Ativa();
    // The class's broken list is told when its panel is built; the check comes last.
    ASSERT_FALSE(caixas.textos.empty());
    EXPECT_EQ(caixas.textos.back(), "CPF Inválido");
    EXPECT_EQ(Foco(), CamposEmOrdem(Processo(), Painel()).at(7)) << Nome(Foco()).toStdString();
    EXPECT_TRUE(Processo().EditandoProcesso);
    EXPECT_EQ(PaginasNoDisco(), 1);
    EXPECT_TRUE(Controle<QComboBox>(*janela, "ComboBoxProcessos")->isEnabled());
    EXPECT_EQ(Controle<QComboBox>(*janela, "ComboBoxProcessos")->currentText(), QStringLiteral("Cadastro"));
}

TEST_F(JanelaCaptura, EnterNoNumeroDaPaginaFicaNoCampo) {
    AbreAtiva();
    AbreCadastro();
    Captura({300, 310, 320});
    Clica(Controle<QLineEdit>(*janela, "EditPageNum"));
    ASSERT_EQ(Foco(), Controle<QLineEdit>(*janela, "EditPageNum"));
    Controle<QLineEdit>(*janela, "EditPageNum")->selectAll();
    Digita(QStringLiteral("2"));
    Tecla(Qt::Key_Return);
    EXPECT_EQ(Foco(), Controle<QLineEdit>(*janela, "EditPageNum"));
    EXPECT_EQ(Controle<QLineEdit>(*janela, "EditPageNum")->text(), QStringLiteral("Página: 2 de 3"));
    EXPECT_EQ(Controle<QLineEdit>(*janela, "EditPageNum")->selectedText(),
              Controle<QLineEdit>(*janela, "EditPageNum")->text());
    EXPECT_EQ(Controle<TVisualizadorImagem>(*janela, "LEADImage")->Imagem().Imagem().width(), 310);
}

TEST_F(JanelaCaptura, ConclusaoAbreOProximoProcessoECapturarSemProcessoNadaFaz) {
    CaixasDoOperador caixas(estacao.Estacao());
    AbreAtiva();
    AbreCadastro();
    Captura({300, 310});
    const int primeiro = Processo().ProcessoAtual.CaptureProcId;
    Preenche(QStringLiteral("Ana"), QStringLiteral("52998224725"));
    const size_t avisos = caixas.textos.size();
    Clica(Controle<QPushButton>(*janela, "ButtonConcluir"));
    Ativa();
    EXPECT_TRUE(std::filesystem::exists(estacao.Estacao().DirZip + std::to_string(primeiro) + ".zip"));
    EXPECT_EQ(PaginasNoDisco(), 0);
    // The next process of the same class, its first field ready for typing (its panel tells the broken list
    // again, nothing else).
    EXPECT_EQ(caixas.textos.size(), avisos + 1);
    EXPECT_EQ(Processo().ProcessoAtual.Classe.ProcId, 10);
    EXPECT_EQ(Painel().Campos().size(), 10u);
    EXPECT_GT(Processo().ProcessoAtual.CaptureProcId, primeiro);
    EXPECT_EQ(Foco(), PrimeiroCampo(Processo(), Painel())) << Nome(Foco()).toStdString();

    // With LimparSources the selection is cleared: "Capturar" then has no process to write pages into.
    estacao.Estacao().Config.LimparSources = 1;
    Preenche(QStringLiteral("Bia"), QStringLiteral("52998224725"));
    Captura({330});
    Clica(Controle<QPushButton>(*janela, "ButtonConcluir"));
    estacao.Estacao().Config.LimparSources = 0;
    ASSERT_FALSE(Processo().EditandoProcesso);
    Alimenta({340});
    if (Controle<QPushButton>(*janela, "ButtonCapturar")->isEnabled() &&
        Controle<QPushButton>(*janela, "ButtonCapturar")->isVisible())
        Clica(Controle<QPushButton>(*janela, "ButtonCapturar"));
    EXPECT_EQ(PaginasNoDisco(), 0);
    EXPECT_EQ(scanner->Passos.size(), 1u);
}

// "Concluir" without a class stores nothing; a refused check stores nothing either; with the start parameter
// Encerra "AoConcluir" the program ends once the process is stored.
TEST_F(JanelaCaptura, ConcluirComEncerraAoConcluirFechaOPrograma) {
    CaixasDoOperador caixas(estacao.Estacao());
    parametros = SeparaParametros({"Encerra=AoConcluir"});
    AbreAtiva();
    Clica(Controle<QPushButton>(*janela, "ButtonConcluir"));
    EXPECT_FALSE(janela->SairDoSistema());
    AbreCadastro();
    Captura({300});
    const std::string pacote =
        estacao.Estacao().DirZip + std::to_string(Processo().ProcessoAtual.CaptureProcId) + ".zip";
    Preenche(QStringLiteral("Ana"), QStringLiteral("11111111112"));
    Clica(Controle<QPushButton>(*janela, "ButtonConcluir"));
    Ativa();
    EXPECT_FALSE(std::filesystem::exists(pacote));
    EXPECT_FALSE(janela->SairDoSistema());

    Preenche(QStringLiteral("Ana"), QStringLiteral("52998224725"));
    Clica(Controle<QPushButton>(*janela, "ButtonConcluir"));
    EXPECT_TRUE(std::filesystem::exists(pacote));
    EXPECT_TRUE(janela->SairDoSistema());
    EXPECT_FALSE(janela->isVisible());
}

// A page file that resists deletion when the process is cancelled: the operator is asked, "&Sim" tries again,
// "Cancelar" keeps the file.
TEST_F(JanelaCaptura, PaginaQueResisteAoDescartePerguntaTentarDeNovo) {
    int respondidas = 0;
    CaixasDoOperador caixas(estacao.Estacao(), [&](QMessageBox* caixa) -> QAbstractButton* {
        if (caixa->text().startsWith(QStringLiteral("Identifica")))
            return nullptr;
        // First "&Sim" with the file still held, then "Cancelar".
        const QString alvo = ++respondidas == 1 ? QStringLiteral("&Sim") : QStringLiteral("Cancelar");
        for (QAbstractButton* b : caixa->buttons())
            if (b->text() == alvo)
                return b;
        return nullptr;
    });
    AbreAtiva();
    AbreCadastro();
    Captura({300, 310});
    // A page name held by a folder with something inside: deleting it fails like a file another program holds.
    const std::string preso =
        estacao.Estacao().DirImages + Processo().ProcessoAtual.Documentos.at(0).Paginas.at(1).ImageFileName;
    std::filesystem::remove(preso);
    std::filesystem::create_directories(preso + "/dentro");
    Clica(Controle<TImagemFerramenta>(*janela, "ImageCancelar"));
    EXPECT_FALSE(Processo().EditandoProcesso);
    EXPECT_TRUE(std::filesystem::exists(preso));
    EXPECT_EQ(PaginasNoDisco(), 0); // the other page went; the folder is no regular file
    ASSERT_GE(caixas.textos.size(), 2u);
    const std::string esperado = MensagemArquivoNaoApagado(std::filesystem::path(preso).filename().string());
    QString texto = QString::fromStdString(esperado).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    EXPECT_EQ(caixas.textos[caixas.textos.size() - 2], texto.toStdString());
    EXPECT_EQ(caixas.textos.back(), texto.toStdString());
    EXPECT_EQ(caixas.botoes.back(), (std::vector<std::string>{"&Sim", "Cancelar"}));
    EXPECT_EQ(respondidas, 2);
}

} // namespace
