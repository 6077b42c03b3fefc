#include "UIComboBox.h"

void UIComboBox::clear() { QComboBox::clear(); }

QColor UIComboBox::itemColour(int index) const { return itemData(index, Qt::ForegroundRole).value<QColor>(); }

void addColoredListItem(UIComboBox *box, bool available, const QString &text, bool highlight)
{
    box->addItem(text);
    const QColor colour = !available ? QColor(108, 108, 108) : highlight ? QColor(76, 199, 255) : QColor(220, 220, 220);
    box->setItemData(box->count() - 1, colour, Qt::ForegroundRole);
}
