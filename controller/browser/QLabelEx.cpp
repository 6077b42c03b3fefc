#include "QLabelEx.h"

QLabelEx::QLabelEx(QWidget *parent) : QPushButton(parent)
{
    setFixedHeight(33);
    setFixedWidth(50);
    connect(this, &QPushButton::clicked, this, &QLabelEx::slotBtnClicked);
    setMouseTracking(true);
}

void QLabelEx::slotBtnClicked(bool bChecked)
{
    // Unchecking a button chooses nothing.
    if (bChecked)
        emit sigLabelClicked(m_type, m_id);
}
