#include "station/UPosicaoJanela.h"

#include "foundation/UConfig.h"
#include "foundation/UTrace.h"

#include <QWidget>

void SalvaPosicaoJanela(QWidget* janela) {
    const std::string secao = janela->objectName().toStdString();
    const rResultado gravado =
        SaveFormPosition(secao, janela->y(), janela->x(), janela->width(), janela->height(), IniFileName);
    if (!gravado.Ok())
        Trace("Falha ao gravar a posição da janela " + secao + ": " + gravado.Detalhe, true);
}

void CarregaPosicaoJanela(QWidget* janela, const std::string& arquivo) {
    int topo = janela->y(), esquerda = janela->x(), largura = janela->width(), altura = janela->height();
    if (!LoadFormPosition(janela->objectName().toStdString(), topo, esquerda, largura, altura, arquivo))
        return;
    janela->resize(largura, altura);
    janela->move(esquerda, topo);
}
