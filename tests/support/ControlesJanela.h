#pragma once
// A window's controls as a test reaches them: by their object names, which are the component names of the window.
// A name the window lacks, or a control of another kind, fails the test at once.
#include <QObject>
#include <QString>

#include <stdexcept>
#include <string>

template <class T> T* Controle(const QObject& janela, const char* nome) {
    T* controle = janela.findChild<T*>(QString::fromLatin1(nome));
    if (!controle)
        throw std::logic_error(std::string("a janela não tem o controle ") + nome);
    return controle;
}
