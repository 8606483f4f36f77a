#include "station/UNotificadorQt.h"

#include "foundation/UConfig.h"

#include <QApplication>
#include <QMessageBox>

void NotificadorQt::Mensagem(const std::string& texto) {
    QString mensagem = QString::fromStdString(texto);
    mensagem.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QMessageBox caixa(QMessageBox::Information, QString::fromStdString(Config.DisplayName), mensagem, QMessageBox::Ok,
                      QApplication::activeWindow());
    caixa.setTextFormat(Qt::PlainText);
    caixa.exec();
}
