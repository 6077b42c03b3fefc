#include "UIComboBox.h"

namespace {
QColor stateColour(bool available, bool highlight)
{
    return !available ? QColor(108, 108, 108) : highlight ? QColor(76, 199, 255) : QColor(220, 220, 220);
}
}  // namespace

UIComboBox::UIComboBox(QWidget *parent) : QComboBox(parent)
{
    connect(this, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &UIComboBox::slotSetCurrentTextColor);
}

void UIComboBox::clear() { QComboBox::clear(); }

QColor UIComboBox::itemColour(int index) const { return itemData(index, Qt::ForegroundRole).value<QColor>(); }

void UIComboBox::slotSetCurrentTextColor(int index)
{
    const QColor colour = itemColour(index);
    if (!colour.isValid())
        return;
    QPalette p = palette();
    p.setColor(QPalette::Text, colour);
    p.setColor(QPalette::ButtonText, colour);
    setPalette(p);
}

void addColoredListItem(UIComboBox *box, bool available, const QString &text, bool highlight)
{
    box->addItem(text);
    box->setItemData(box->count() - 1, stateColour(available, highlight), Qt::ForegroundRole);
}

void setColoredListItem(UIComboBox *box, int index, bool available, const QString &text, bool highlight)
{
    box->setItemText(index, text);
    box->setItemData(index, stateColour(available, highlight), Qt::ForegroundRole);
}
