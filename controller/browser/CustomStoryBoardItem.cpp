#include "CustomStoryBoardItem.h"

#include <QPainter>

CustomStoryBoardItem::~CustomStoryBoardItem() = default;

void CustomStoryBoardItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const int x = int(m_rect.left()), y = int(m_rect.top());
    const int r = int(m_rect.left() + m_rect.width()), b = int(m_rect.top() + m_rect.height());
    painter->setBrush(Qt::NoBrush);
    painter->setPen(m_penTop);
    painter->drawLine(x, y, r, y);
    painter->setPen(m_penBottom);
    painter->drawLine(x, b, r, b);
    painter->setPen(m_penLeft);
    painter->drawLine(x, y, x, b);
    painter->setPen(m_penRight);
    painter->drawLine(r, y, r, b);
}
