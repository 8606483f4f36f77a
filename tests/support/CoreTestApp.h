#pragma once
#include <QCoreApplication>

// The one application object of a test program, of the kind the program needs. It is never destroyed: Qt's
// own objects would otherwise be torn down after the statics they rely on, at exit.
template <class Application> Application& SingleTestApplication() {
    if (auto* existing = qobject_cast<Application*>(QCoreApplication::instance()))
        return *existing;
    static int argc = 1;
    static char name[] = "capture-test";
    static char* argv[] = {name, nullptr};
    static Application* app = new Application(argc, argv);
    return *app;
}

// For test programs that need no widgets.
inline QCoreApplication& CoreTestApp() {
    return SingleTestApplication<QCoreApplication>();
}
