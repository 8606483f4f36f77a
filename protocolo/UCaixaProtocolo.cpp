/*
 * Shows the receipt library's messages as modal information boxes titled with the station's
 * display name. It also decides whether boxes may be used at all: only when a QApplication exists
 * and the call comes from its thread.
 */
#include "protocolo/UCaixaProtocolo.h"

#include "foundation/UConfig.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

void CaixaProtocolo::Mensagem(const std::string& texto) {
    QString mensagem = QString::fromStdString(texto);
    // Messages are built with "\r" separators. Turning CR LF and lone CR into LF gives the box
    // real line breaks.
    mensagem.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // The caption of the station whose receipt this is, as the issue loaded it.
    rFonteCaptura config;
    rLanguage idioma;
    std::vector<ATypePaper> papeis;
    (void)LoadConfig(arquivoIni_, config, idioma, papeis);
    QMessageBox caixa(QMessageBox::Information, QString::fromStdString(config.DisplayName), mensagem, QMessageBox::Ok,
                      QApplication::activeModalWidget());
    // Plain text keeps a message containing "<" or "&" from being read as rich text.
    caixa.setTextFormat(Qt::PlainText);
    caixa.exec();
}

Notificador* CaixasDoPrograma(CaixaProtocolo& caixa) {
    const auto* aplicacao = qobject_cast<QApplication*>(QCoreApplication::instance());
    return aplicacao && QThread::currentThread() == aplicacao->thread() ? &caixa : nullptr;
}
