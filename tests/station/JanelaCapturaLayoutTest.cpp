// The capture window at its own size (860 x 557): nothing an operator must read is cut, and what cannot be
// used looks so.
#include "JanelaCapturaTestSupport.h"
#include "support/ControlesJanela.h"

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

namespace {

// The control has the width it needs and the whole of it lies across the visible part of area (rows below it
// are reached by scrolling).
::testing::AssertionResult Inteiro(QWidget* controle, QWidget* area) {
    const QString nome = controle->objectName().isEmpty() ? QString::fromLatin1(controle->metaObject()->className())
                                                          : controle->objectName();
    if (controle->width() < controle->minimumSizeHint().width())
        return ::testing::AssertionFailure() << nome.toStdString() << " tem " << controle->width() << " de "
                                             << controle->minimumSizeHint().width() << " pixels";
    const int esquerda = controle->mapTo(area, QPoint(0, 0)).x();
    if (esquerda < 0 || esquerda + controle->width() > area->width())
        return ::testing::AssertionFailure() << nome.toStdString() << " sai da área visível";
    return ::testing::AssertionSuccess();
}

TEST_F(JanelaCaptura, NadaSeCortaNoTamanhoDaJanela) {
    ExecutaSql(estacao.Db(), "update IndexDef set IndexName = 'CPF/CNPJ do Cliente' where CODE = 'CPF'");
    AbreAtiva();
    ASSERT_EQ(janela->size(), QSize(860, 557));
    AbreCadastro();
    QCoreApplication::processEvents();

    QWidget* vista = Controle<QScrollArea>(*janela, "ScrollBoxIndices")->viewport();
    EXPECT_FALSE(Controle<QScrollArea>(*janela, "ScrollBoxIndices")->horizontalScrollBar()->isVisible());
    for (QLabel* rotulo : RotulosEmOrdem(Processo(), Painel()))
        EXPECT_TRUE(Inteiro(rotulo, vista)) << rotulo->text().toStdString();
    EXPECT_TRUE(Inteiro(ConfirmacoesEmOrdem(Processo(), Painel()).at(0).RotuloConfirmacao(), vista))
        << ConfirmacoesEmOrdem(Processo(), Painel()).at(0).RotuloConfirmacao()->text().toStdString();
    for (QWidget* controle : std::initializer_list<QWidget*>{
             Controle<QPushButton>(*janela, "ButtonCapturar"), Controle<QCheckBox>(*janela, "CheckBoxDuplex"),
             Controle<QCheckBox>(*janela, "CheckBoxMultiAquire"), Controle<QCheckBox>(*janela, "CheckBoxColorido"),
             Controle<QLabel>(*janela, "LabelPageSize"), Controle<QComboBox>(*janela, "ComboBoxPageSize")})
        EXPECT_TRUE(Inteiro(controle, Controle<QWidget>(*janela, "TabSheetImagens")));
}

// Every tool picture opens its window now; the look of a dimmed one still has to differ.
TEST_F(JanelaCaptura, FerramentaDesabilitadaPareceDesabilitada) {
    AbreAtiva();
    ASSERT_TRUE(Controle<TImagemFerramenta>(*janela, "ImageRelatorios")->isEnabled());
    const QImage habilitada = Controle<TImagemFerramenta>(*janela, "ImageRelatorios")->grab().toImage();
    Controle<TImagemFerramenta>(*janela, "ImageRelatorios")->setEnabled(false);
    const QImage desabilitada = Controle<TImagemFerramenta>(*janela, "ImageRelatorios")->grab().toImage();
    Controle<TImagemFerramenta>(*janela, "ImageRelatorios")->setEnabled(true);
    EXPECT_NE(desabilitada, habilitada);
}

// While pages arrive the progress window shows how many are kept, under a title shown whole.
TEST_F(JanelaCaptura, ProgressoDaCapturaContaAsPaginas) {
    AbreAtiva();
    AbreCadastro();
    for (int largura : {300, 310, 320})
        scanner->Passos.push_back({EStatusScanner::Ok, captura_teste::Pagina(largura), 150});
    std::set<std::string> textos;
    int largura = 0, titulo = 0;
    QTimer relogio;
    QObject::connect(&relogio, &QTimer::timeout, &relogio, [&] {
        auto* progresso = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!progresso || progresso->windowTitle() != QStringLiteral("Captura de Imagem"))
            return;
        for (QLabel* rotulo : progresso->findChildren<QLabel*>())
            textos.insert(rotulo->text().toStdString());
        largura = progresso->width();
        titulo = progresso->fontMetrics().horizontalAdvance(progresso->windowTitle());
    });
    relogio.start(10);
    Clica(Controle<QPushButton>(*janela, "ButtonCapturar"));
    relogio.stop();
    EXPECT_EQ(PaginasDoProcesso(), 3);
    EXPECT_TRUE(textos.count("Páginas capturadas: 1"));
    EXPECT_TRUE(textos.count("Páginas capturadas: 2"));
    // The title beside a window manager's icon and three buttons.
    EXPECT_GE(largura, titulo + 120);
}

} // namespace
