#pragma once
#include <QApplication>

// The one application object of a test program. It is never destroyed: Qt's own objects would
// otherwise be torn down after the statics they rely on, at exit.
inline QApplication& TestApp() {
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance()))
        return *existing;
    static int argc = 1;
    static char name[] = "capture-test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}
