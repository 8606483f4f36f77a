#pragma once
// Windows that remember where the operator left them: Top, Left, Width and Height of the window's own area (its
// frame left out) under a section of the station INI named after the window's component name (its objectName).
#include <string>

class QWidget;

// Stores the position in the station file arquivo; a file that cannot be written is traced (forced).
void SalvaPosicaoJanela(QWidget* janela, const std::string& arquivo);
// Applies the stored position when the section holds one.
void CarregaPosicaoJanela(QWidget* janela, const std::string& arquivo);
