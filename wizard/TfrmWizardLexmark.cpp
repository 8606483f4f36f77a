/*
 * The page for the multifunction printer: the operator types its address and the job name and
 * chooses TIF or JPG files. Continuar validates the address and name, copies all three into
 * sessao_.Config and ends the page with PaginaOk. Each time the page is shown, the job name is
 * refilled from the session.
 */
#include "wizard/TfrmWizardLexmark.h"

#include "wizard/URegistroEstacao.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TfrmWizardLexmark::TfrmWizardLexmark(SessaoWizard& sessao, ServicosWizard& servicos, QWidget* parent)
    : TfrmWizardBase(QStringLiteral("Configuração Lexmark"), sessao, servicos, parent) {
    EditIP = NomeiaWizard(new QLineEdit(this), "EditIP");
    EditJOB = NomeiaWizard(new QLineEdit(this), "EditJOB");
    ComboBoxTipoArquivo = NomeiaWizard(new QComboBox(this), "ComboBoxTipoArquivo");
    ComboBoxTipoArquivo->addItems({QStringLiteral("Arquivos TIF"), QStringLiteral("Arquivos JPG")});
    // Index -1 leaves no type chosen, and Continuar then stores "jpg", because only index 0 maps
    // to "tif".
    ComboBoxTipoArquivo->setCurrentIndex(-1);
    auto* campos = new QFormLayout;
    campos->addRow(RotuloWizard(QStringLiteral("Ip da Multifuncional Lexmark:"), this, false), EditIP);
    campos->addRow(RotuloWizard(QStringLiteral("Identificação da Estação (JOB):"), this, false), EditJOB);
    campos->addRow(RotuloWizard(QStringLiteral("Tipo de arquivo gerado:"), this, false), ComboBoxTipoArquivo);
    Corpo()->addLayout(campos);
    Corpo()->addSpacing(12);
    Corpo()->addWidget(RotuloWizard(QStringLiteral("Obtenha as informações necessárias com o responsável pela"), this));
    Corpo()->addWidget(RotuloWizard(QStringLiteral("implantação do Produto ou através do SAC da Tessaly"), this));
    ButtonContinuar = NomeiaWizard(NovoBotao(QStringLiteral("Continuar >>")), "ButtonContinuar");
    connect(ButtonContinuar, &QPushButton::clicked, this, &TfrmWizardLexmark::ButtonContinuarClick);
    // Enter moves between the fields and never presses Continuar.
    Conclui(true);
}

void TfrmWizardLexmark::FormShow() {
    EditIP->setFocus();
    // A job name edited but not confirmed is replaced by the session's value the next time the
    // page is shown.
    EditJOB->setText(QString::fromStdString(sessao_.Config.NomeJob));
}

void TfrmWizardLexmark::ButtonContinuarClick() {
    const std::string ip = EditIP->text().toStdString();
    const std::string nome = EditJOB->text().toStdString();
    if (const rResultado validos = ValidateLexmarkSettings(ip, nome); !validos.Ok()) {
        servicos_.Mensagem(validos.Mensagem);
        (validos.Subcodigo == 2 ? EditIP : EditJOB)->setFocus();
        return;
    }
    // The session changes only after validation passes, so a rejected entry leaves it untouched.
    sessao_.Config.LexmarkIp = ip;
    sessao_.Config.NomeJob = nome;
    sessao_.Config.Extension = ComboBoxTipoArquivo->currentIndex() == 0 ? "tif" : "jpg";
    done(PaginaOk);
}
