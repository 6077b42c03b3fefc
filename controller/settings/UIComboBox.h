#pragma once
// Combo box whose entries carry a colour: available servers light grey or
// highlighted blue, unavailable ones dark grey.

#include <QColor>
#include <QComboBox>

class UIComboBox : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    void clear();
    QColor itemColour(int index) const;
};

// Appends an entry; its colour says whether it is available and highlighted.
void addColoredListItem(UIComboBox *box, bool available, const QString &text, bool highlight);
