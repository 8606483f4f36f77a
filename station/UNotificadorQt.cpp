#include "station/UNotificadorQt.h"

#include "foundation/UConfig.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {

QString TextoCaixa(const std::string& texto) {
    QString mensagem = QString::fromStdString(texto);
    return mensagem.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

} // namespace

void NotificadorQt::Mensagem(const std::string& texto) {
    QMessageBox caixa(QMessageBox::Information, QString::fromStdString(Config.DisplayName), TextoCaixa(texto),
                      QMessageBox::Ok, QApplication::activeWindow());
    caixa.setTextFormat(Qt::PlainText);
    caixa.exec();
}

bool PerguntaTentarNovamente(const std::string& texto) {
    QMessageBox caixa(QMessageBox::Warning, QString::fromStdString(Config.DisplayName), TextoCaixa(texto),
                      QMessageBox::NoButton, QApplication::activeWindow());
    caixa.setTextFormat(Qt::PlainText);
    QPushButton* sim = caixa.addButton(QStringLiteral("&Sim"), QMessageBox::AcceptRole);
    caixa.addButton(QStringLiteral("Cancelar"), QMessageBox::RejectRole);
    caixa.setDefaultButton(sim);
    caixa.exec();
    return caixa.clickedButton() == sim;
}

bool PerguntaSimNao(const std::string& texto) {
    QMessageBox caixa(QMessageBox::Warning, QString::fromStdString(Config.DisplayName), TextoCaixa(texto),
                      QMessageBox::Yes | QMessageBox::No, QApplication::activeWindow());
    caixa.setTextFormat(Qt::PlainText);
    return caixa.exec() == QMessageBox::Yes;
}
