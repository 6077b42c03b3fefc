#pragma once
// The cell of the key-frame table's "Still" column: a check box on a
// key-frame row, a two-state return button on the still row after it. The
// key-frame widget chooses which control shows and what a click means.

#include <QWidget>

class QCheckBox;
class QHBoxLayout;
class QPushButton;

class StillItem : public QWidget {
    Q_OBJECT
public:
    StillItem(QWidget *parent, int iRow);

    QHBoxLayout *horizontalLayout = nullptr;
    QCheckBox *m_chkStill = nullptr;
    QPushButton *m_btnStill = nullptr;

    // Written by the key-frame widget: the row, renumbered after inserts
    // and removals; whether this is a still row; the button state it tracks.
    int m_iRow;
    bool m_bStillRow = false;
    bool m_bBtnChecked = false;

signals:
    // Only the operator's clicks report: setting a control from code does not.
    void sigChkStillChanged(bool bChecked, int iRowNumber);

public slots:
    void slotChkStillChanged(bool bChecked);
    void slotBtnStillChanged();
};
