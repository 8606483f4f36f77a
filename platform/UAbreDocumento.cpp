/*
 * Opens a local file with the desktop's handler through Qt, and asks xdg-mime whether a default
 * application is set for PDF.
 */
#include "platform/UAbreDocumento.h"

#include <QDesktopServices>
#include <QProcess>
#include <QUrl>

bool AbreDocumento(const std::string& arquivo) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(arquivo)));
}

bool LeitorPdfAssociado() {
    QProcess consulta;
    consulta.start(QStringLiteral("xdg-mime"),
                   {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("application/pdf")});
    // A probe still running after five seconds is killed and reaped, and counts as no reader.
    if (!consulta.waitForFinished(5000)) {
        consulta.kill();
        consulta.waitForFinished(1000);
        return false;
    }
    return consulta.exitStatus() == QProcess::NormalExit && consulta.exitCode() == 0 &&
           !consulta.readAllStandardOutput().trimmed().isEmpty();
}
