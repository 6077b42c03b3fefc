#include "ExLable.h"

#include <algorithm>

#include <QPainter>

ExLable::ExLable(QWidget *parent) : QLabel(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("ExLable"));
    resize(400, 300);
    setWindowTitle(QStringLiteral("ExLable"));
}

namespace {
// Fills the pixels from (x0, y0) to (x1, y1), both corners included; nothing
// when the right edge lies left of the left one.
void fillSpan(QPainter &p, int x0, int y0, int x1, int y1, const QColor &colour)
{
    if (x1 < x0 || y1 < y0)
        return;
    p.fillRect(QRect(QPoint(x0, y0), QPoint(x1, y1)), colour);
}
}  // namespace

void ExLable::paintEvent(QPaintEvent *event)
{
    QLabel::paintEvent(event);
    const int v = m_iValue;
    if (v < 0 || v > 99)
        return;
    const int w = width(), h = height();
    const int length = w - 10;
    QPainter p(this);
    fillSpan(p, 2, h - 8, w - 9, h - 4, Qt::black);
    if (m_iBarMode == 0) {
        const int first = int(length * std::min(1.0, v / 50.0));
        const int second = int(length * std::max(0.0, (v - 50) / 50.0));
        fillSpan(p, 2, h - 7, 2 + first - 1, h - 5, QColor(0, 0, 255));
        fillSpan(p, 2, h - 7, 2 + second - 1, h - 6, QColor(0, 128, 255));
    } else {
        fillSpan(p, 2, h - 7, 2 + int(length * (v / 100.0)) - 1, h - 5, QColor(0, 128, 255));
    }
}
