#include "station/UTraducoes.h"

#include "foundation/UTrace.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <iostream>

bool CarregaTraducoesQt() {
    auto* qt = QCoreApplication::instance();
    if (!qt)
        return false;
    auto* traducao = new QTranslator(qt);
    const QString pasta = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!traducao->load(QLocale(QLocale::Portuguese, QLocale::Brazil), QStringLiteral("qtbase"), QStringLiteral("_"),
                        pasta)) {
        // Before the station's configuration is read the trace has no file yet: say it on the terminal too.
        const std::string aviso = "Traduções do Qt para português não encontradas em " + pasta.toStdString();
        std::cerr << aviso << "\n";
        Trace(aviso, true);
        delete traducao;
        return false;
    }
    return QCoreApplication::installTranslator(traducao);
}
