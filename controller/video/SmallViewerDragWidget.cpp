#include "SmallViewerDragWidget.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>

SmallViewerDragWidget::SmallViewerDragWidget(QWidget *parent) : QWidget(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("SmallViewerDragWidget"));
    resize(180, 32);
    setMinimumSize(180, 32);
    setMaximumSize(180, 32);
    setWindowTitle(QCoreApplication::translate("SmallViewerDragWidget", "SmallViewerDragWidget"));
    QMetaObject::connectSlotsByName(this);
}

void SmallViewerDragWidget::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.fillRect(event->rect(), Qt::black);
    QFont font;
    font.setStyleHint(QFont::Monospace, QFont::PreferDefault);
    font.setWeight(32);
    font.setStyleStrategy(QFont::PreferAntialias);
    font.setPixelSize(18);
    p.setFont(font);
    const QFontMetrics metrics(font);
    const int limit = metrics.horizontalAdvance(QStringLiteral("@@@@@@@@"));
    p.drawText(QRect(22, 4, 150, 32), 0, metrics.elidedText(m_strText, Qt::ElideRight, limit));
}
