#pragma once
// The line edit of clip names and memos: no context menu, and the cursor
// goes to the end of the text when the field loses the focus.

#include <QLineEdit>

class ClipNameEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit ClipNameEdit(QWidget *parent = nullptr);

protected:
    void focusOutEvent(QFocusEvent *event) override;
};
