#pragma once
// The drop-position marker of the storyboard row: a frame of four lines,
// each with its own pen, taking a slot while a drag is over the row.

#include <QGraphicsItem>
#include <QPen>
#include <QRectF>

class CustomStoryBoardItem : public QGraphicsItem {
public:
    CustomStoryBoardItem() = default;
    ~CustomStoryBoardItem() override;

    QRectF boundingRect() const override { return m_rect; }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    QRectF m_rect;
    QPen m_penTop;
    QPen m_penBottom;
    QPen m_penLeft;
    QPen m_penRight;
};
