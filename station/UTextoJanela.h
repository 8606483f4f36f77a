#pragma once

#include <QLabel>
#include <QString>

#include <string>

// The core's UTF-8 text as the windows show it.
inline QString Q(const std::string& texto) {
    return QString::fromStdString(texto);
}

// A label whose text, from the configuration or the server, is never read as markup.
inline QLabel* Rotulo(const QString& texto, QWidget* pai) {
    auto* label = new QLabel(texto, pai);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A control named as its component: the window's tests find it by that name.
template <class Controle> Controle* Nomeia(Controle* controle, const char* nome) {
    controle->setObjectName(QLatin1String(nome));
    return controle;
}
