/*
 * Paints a 40×40 clickable tool icon whose look follows indice_: index 1 fills a light-blue
 * background behind the icon, and any other value leaves none. A release emits Click and pointer
 * entry emits MouseMove; the owner calls MudaImagem to switch the look.
 */
#include "station/UImagemFerramenta.h"

#include <QColor>
#include <QPainter>

TImagemFerramenta::TImagemFerramenta(const QIcon& icone, const QString& dica, QWidget* parent)
    : QWidget(parent), icone_(icone) {
    setToolTip(dica);
    setFixedSize(40, 40);
    setCursor(Qt::PointingHandCursor);
}

void TImagemFerramenta::MudaImagem(int indice) {
    // An unchanged index skips the repaint.
    if (indice_ == indice)
        return;
    indice_ = indice;
    update();
}

void TImagemFerramenta::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (indice_ == 1)
        p.fillRect(rect(), QColor(0xd6, 0xe6, 0xf5));
    // A tool that does nothing now looks so.
    icone_.paint(&p, rect().adjusted(6, 6, -6, -6), Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
}

void TImagemFerramenta::mouseReleaseEvent(QMouseEvent*) {
    // Click is emitted without checking the button or where the pointer ended.
    emit Click();
}

void TImagemFerramenta::enterEvent(QEnterEvent*) {
    emit MouseMove();
}
