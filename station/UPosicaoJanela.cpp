#include "station/UPosicaoJanela.h"

#include "foundation/UConfig.h"
#include "foundation/UTrace.h"

#include <QWidget>

// Both ways the window's own area, without the frame the window manager adds: storing the frame's corner and
// restoring it as the window's own moved the window down by its title bar at every opening.
void SalvaPosicaoJanela(QWidget* janela, const std::string& arquivo) {
    const std::string secao = janela->objectName().toStdString();
    const QRect area = janela->geometry();
    const rResultado gravado = SaveFormPosition(secao, area.y(), area.x(), area.width(), area.height(), arquivo);
    if (!gravado.Ok())
        Trace("Falha ao gravar a posição da janela " + secao + ": " + gravado.Detalhe, true);
}

void CarregaPosicaoJanela(QWidget* janela, const std::string& arquivo) {
    const QRect area = janela->geometry();
    int topo = area.y(), esquerda = area.x(), largura = area.width(), altura = area.height();
    if (!LoadFormPosition(janela->objectName().toStdString(), topo, esquerda, largura, altura, arquivo))
        return;
    janela->setGeometry(esquerda, topo, largura, altura);
}
