#include "platform/UAbreDocumento.h"

#include <QDesktopServices>
#include <QUrl>

bool AbreDocumento(const std::string& arquivo) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(arquivo)));
}
