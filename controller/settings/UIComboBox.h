#pragma once
// Combo box whose entries carry a colour: available servers light grey or
// highlighted blue, unavailable ones dark grey. The text shown takes the
// colour of the current entry.

#include <QColor>
#include <QComboBox>

class UIComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit UIComboBox(QWidget *parent = nullptr);
    void clear();
    QColor itemColour(int index) const;

public slots:
    void slotSetCurrentTextColor(int index);
};

// Appends an entry; its colour says whether it is available and highlighted.
void addColoredListItem(UIComboBox *box, bool available, const QString &text, bool highlight);
// Gives entry index that text and the colour of that state.
void setColoredListItem(UIComboBox *box, int index, bool available, const QString &text, bool highlight);
