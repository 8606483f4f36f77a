/*
 * Gives widget tests the one shared QApplication, built once by SingleTestApplication.
 */
#pragma once
#include "support/CoreTestApp.h"

#include <QApplication>

inline QApplication& TestApp() {
    return SingleTestApplication<QApplication>();
}
