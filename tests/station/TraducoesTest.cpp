// Qt's standard buttons and file dialog in the station's language.
#include "imaging/ImagemTestSupport.h"
#include "station/UTraducoes.h"

#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>

#include <gtest/gtest.h>

namespace {

// CarregaTraducoesQt installs Qt's Portuguese translations in the application. The message box
// buttons and the file dialog's own widgets then show translated text.
TEST(CarregaTraducoesQt, BotoesEDialogoDeArquivoEmPortugues) {
    ASSERT_NE(GaranteAplicacao(), nullptr);
    ASSERT_TRUE(CarregaTraducoesQt());
    QMessageBox caixa(QMessageBox::Question, QStringLiteral("Aviso"), QStringLiteral("Remover?"),
                      QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    EXPECT_EQ(caixa.button(QMessageBox::Yes)->text(), QStringLiteral("&Sim"));
    EXPECT_EQ(caixa.button(QMessageBox::No)->text(), QStringLiteral("&Não"));
    EXPECT_EQ(caixa.button(QMessageBox::Cancel)->text(), QStringLiteral("Cancelar"));

    QFileDialog dialogo;
    // Without this, a native dialog could be used, and Qt's own widgets, such as lookInLabel,
    // would not exist to be found.
    dialogo.setOption(QFileDialog::DontUseNativeDialog);
    dialogo.setAcceptMode(QFileDialog::AcceptSave);
    dialogo.show();
    auto* procurar = dialogo.findChild<QLabel*>(QStringLiteral("lookInLabel"));
    ASSERT_NE(procurar, nullptr);
    EXPECT_EQ(procurar->text(), QStringLiteral("Procurar em:"));
    // Only checks the title differs from the English default, not what it says.
    EXPECT_NE(dialogo.windowTitle(), QStringLiteral("Save As"));
    dialogo.hide();

    // The other tests of this program see Qt as it starts.
    for (QTranslator* traducao : QCoreApplication::instance()->findChildren<QTranslator*>()) {
        QCoreApplication::removeTranslator(traducao);
        delete traducao;
    }
}

} // namespace
