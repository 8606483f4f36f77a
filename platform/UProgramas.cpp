/*
 * Starts detached programs through QProcess and finds the running program's folder from the
 * /proc/self/exe link.
 */
#include "platform/UProgramas.h"

#include <QProcess>
#include <QStringList>

#include <filesystem>

bool IniciaPrograma(const std::string& programa, const std::vector<std::string>& argumentos) {
    QStringList lista;
    for (const std::string& argumento : argumentos)
        lista << QString::fromStdString(argumento);
    return QProcess::startDetached(QString::fromStdString(programa), lista);
}

std::string PastaPrograma() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // An unreadable link gives an empty string rather than "/".
    if (ec)
        return {};
    return exe.parent_path().string() + "/";
}
