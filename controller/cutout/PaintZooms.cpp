#include "PaintZooms.h"

#include <QPainter>

PaintZooms::PaintZooms(QWidget *parent) : QWidget(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("PaintZooms"));
    resize(400, 300);
    setStyleSheet(QString());
    setWindowTitle(QStringLiteral("PaintZooms"));
}

void PaintZooms::setCurve(const QVector<double> &values, double W)
{
    const int n = std::min(60, values.size());
    for (int i = 0; i < n; ++i) {
        m_points[2 * i] = i * 0.8333333333333334;
        m_points[2 * i + 1] = 90.0 - values[i] * 60.0 / W;
    }
    m_iCount = n;
    repaint();
}

void PaintZooms::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setPen(QColor(128, 128, 128, 255));
    p.drawLine(QPointF(0, 30), QPointF(0, 80));
    p.drawLine(QPointF(0, 80), QPointF(50, 80));
    p.setPen(QColor(255, 255, 255, 255));
    for (int i = 0; i < m_iCount; ++i)
        p.drawPoint(point(i));
}
