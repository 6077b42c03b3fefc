#include "TransparentLayer.h"

#include <QMouseEvent>
#include <QPainter>

const char TransparentLayer::kMessage[] = "Failed to connect to the Network Server.";

TransparentLayer::TransparentLayer(QWidget *parent) : QWidget(parent) { hide(); }

void TransparentLayer::paintEvent(QPaintEvent *)
{
    if (m_strText.isEmpty()) {
        hide();
        return;
    }
    QPainter p(this);
    p.fillRect(rect(), QColor(38, 38, 38, 128));
    p.setPen(QColor(220, 220, 220));
    p.setFont(font());
    const QString message = QLatin1String(kMessage);
    const QFontMetrics m(font());
    const QRect box((width() - m.horizontalAdvance(message)) / 2, (height() - m.height()) / 2, width() / 2, 100);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    p.drawText(box, message, option);
}

void TransparentLayer::mousePressEvent(QMouseEvent *event) { event->accept(); }

void TransparentLayer::mouseMoveEvent(QMouseEvent *event) { event->accept(); }
