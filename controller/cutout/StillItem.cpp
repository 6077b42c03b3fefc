#include "StillItem.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>

StillItem::StillItem(QWidget *parent, int iRow) : QWidget(parent), m_iRow(iRow)
{
    setObjectName(QStringLiteral("StillItem"));
    setWindowTitle(QStringLiteral("StillItem"));
    resize(94, 42);
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    horizontalLayout = new QHBoxLayout(this);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(0);
    horizontalLayout->setContentsMargins(0, 0, 0, 0);

    m_chkStill = new QCheckBox(this);
    m_chkStill->setObjectName(QStringLiteral("m_chkStill"));
    m_chkStill->setFixedSize(18, 18);
    horizontalLayout->addWidget(m_chkStill);

    m_btnStill = new QPushButton(this);
    m_btnStill->setObjectName(QStringLiteral("m_btnStill"));
    m_btnStill->setFixedSize(32, 26);
    m_btnStill->setFocusPolicy(Qt::NoFocus);
    m_btnStill->setCheckable(true);
    horizontalLayout->addWidget(m_btnStill);

    connect(m_chkStill, &QCheckBox::clicked, this, &StillItem::slotChkStillChanged);
    connect(m_btnStill, &QPushButton::clicked, this, &StillItem::slotBtnStillChanged);
}

void StillItem::slotChkStillChanged(bool bChecked)
{
    emit sigChkStillChanged(bChecked, m_iRow);
}

void StillItem::slotBtnStillChanged()
{
    // The item's own state decides, so a click flips what it last reported
    // even when the button was set from code in between.
    m_bBtnChecked = !m_bBtnChecked;
    m_btnStill->setChecked(m_bBtnChecked);
    emit sigChkStillChanged(m_bBtnChecked, m_iRow);
}
