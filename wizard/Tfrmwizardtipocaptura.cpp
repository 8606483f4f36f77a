/*
 * Asks where the station's images come from: a Twain scanner, a Lexmark multifunction, or a
 * directory with a TIF or JPG file type. Each radio click goes to RadioButtonTwainClick with the
 * clicked button; it enables "Finalizar" and enables the file type only for the directory choice.
 * ButtonContinuarClick turns the choice into TipoFonte, and for a directory also Extension, then
 * ends the page with PaginaOk.
 */
#include "wizard/Tfrmwizardtipocaptura.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

Tfrmwizardtipocaptura::Tfrmwizardtipocaptura(SessaoWizard& sessao, ServicosWizard& servicos, QWidget* parent)
    : TfrmWizardBase(QStringLiteral("Origem das Imagens"), sessao, servicos, parent) {
    RadioButtonTwain = NomeiaWizard(
        new QRadioButton(QStringLiteral("Scanner Twain (O Scanner será/está Conectado neste computador)"), this),
        "RadioButtonTwain");
    RadioButtonLexmark =
        NomeiaWizard(new QRadioButton(QStringLiteral("Multifuncional Lexmark (Via rede)"), this), "RadioButtonLexmark");
    RadioButtonDiretorio =
        NomeiaWizard(new QRadioButton(QStringLiteral("Imagens capturadas de um diretório (Scanner Avision)"), this),
                     "RadioButtonDiretorio");
    LabelTipoArquivo = NomeiaWizard(RotuloWizard(QStringLiteral("Tipo de arquivo:"), this), "LabelTipoArquivo");
    ComboBoxTipoArquivo = NomeiaWizard(new QComboBox(this), "ComboBoxTipoArquivo");
    ComboBoxTipoArquivo->addItems({QStringLiteral("Arquivos TIF"), QStringLiteral("Arquivos JPG")});
    // No type is chosen at first, and ButtonContinuarClick detects this through the index -1.
    ComboBoxTipoArquivo->setCurrentIndex(-1);
    LabelTipoArquivo->setEnabled(false);
    ComboBoxTipoArquivo->setEnabled(false);
    auto* tipo = new QHBoxLayout;
    tipo->addSpacing(24);
    tipo->addWidget(LabelTipoArquivo);
    tipo->addWidget(ComboBoxTipoArquivo, 1);
    for (QRadioButton* botao : {RadioButtonTwain, RadioButtonLexmark, RadioButtonDiretorio}) {
        Corpo()->addWidget(botao);
        connect(botao, &QRadioButton::clicked, this, [this, botao] { RadioButtonTwainClick(botao); });
    }
    Corpo()->addLayout(tipo);
    // The page has no Back, and no way on until a choice is clicked.
    EscondeVoltar();
    ButtonContinuar = NomeiaWizard(NovoBotao(QStringLiteral("Finalizar")), "ButtonContinuar");
    ButtonContinuar->setEnabled(false);
    connect(ButtonContinuar, &QPushButton::clicked, this, &Tfrmwizardtipocaptura::ButtonContinuarClick);
    Conclui(false);
}

// The choice comes first, not the page's last button.
void Tfrmwizardtipocaptura::FormShow() {
    for (QRadioButton* botao : {RadioButtonTwain, RadioButtonLexmark, RadioButtonDiretorio}) {
        if (botao->isChecked()) {
            botao->setFocus();
            return;
        }
    }
    RadioButtonTwain->setFocus();
}

void Tfrmwizardtipocaptura::RadioButtonTwainClick(QRadioButton* clicado) {
    // A click always leaves a radio button checked, so this enables the button. The file type is
    // turned off again when another choice is clicked.
    ButtonContinuar->setEnabled(clicado->isChecked());
    const bool diretorio = clicado == RadioButtonDiretorio;
    LabelTipoArquivo->setEnabled(diretorio);
    ComboBoxTipoArquivo->setEnabled(diretorio);
}

void Tfrmwizardtipocaptura::ButtonContinuarClick() {
    // A directory without a file type is refused. Below, index 0 gives "tif" and index 1 gives
    // "jpg".
    if (RadioButtonDiretorio->isChecked() && ComboBoxTipoArquivo->currentIndex() < 0) {
        servicos_.Mensagem("Selecione o Tipo de Arquivo");
        ComboBoxTipoArquivo->setFocus();
        return;
    }
    if (RadioButtonTwain->isChecked()) {
        sessao_.Config.TipoFonte = "TWAIN";
    } else if (RadioButtonLexmark->isChecked()) {
        sessao_.Config.TipoFonte = "LEXMARK";
    } else if (RadioButtonDiretorio->isChecked()) {
        sessao_.Config.TipoFonte = "DIRETORIO";
        sessao_.Config.Extension = ComboBoxTipoArquivo->currentIndex() == 0 ? "tif" : "jpg";
    }
    done(PaginaOk);
}
