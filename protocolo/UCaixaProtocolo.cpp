#include "protocolo/UCaixaProtocolo.h"

#include "foundation/UConfig.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

void CaixaProtocolo::Mensagem(const std::string& texto) {
    QString mensagem = QString::fromStdString(texto);
    mensagem.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // The caption of the station whose receipt this is (the library's own configuration).
    QMessageBox caixa(QMessageBox::Information, QString::fromStdString(Config.DisplayName), mensagem, QMessageBox::Ok,
                      QApplication::activeModalWidget());
    caixa.setTextFormat(Qt::PlainText);
    caixa.exec();
}

Notificador* CaixasDoPrograma(CaixaProtocolo& caixa) {
    const auto* aplicacao = qobject_cast<QApplication*>(QCoreApplication::instance());
    return aplicacao && QThread::currentThread() == aplicacao->thread() ? &caixa : nullptr;
}
