#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "StillItem.h"

namespace {

using Emitted = QList<QPair<bool, int>>;

Emitted emitted(const QSignalSpy &spy)
{
    Emitted out;
    for (const QList<QVariant> &args : spy)
        out.append({args.at(0).toBool(), args.at(1).toInt()});
    return out;
}

TEST(StillItem, SettingControlsFromCodeEmitsNothing)
{
    StillItem item(nullptr, 3);
    item.show();
    QSignalSpy spy(&item, &StillItem::sigChkStillChanged);
    item.m_chkStill->setChecked(true);
    item.m_chkStill->setChecked(false);
    item.m_btnStill->setChecked(true);
    EXPECT_TRUE(spy.isEmpty());
}

TEST(StillItem, ClicksReportNewStateAndCurrentRow)
{
    StillItem item(nullptr, 2);
    item.show();
    QSignalSpy spy(&item, &StillItem::sigChkStillChanged);

    QTest::mouseClick(item.m_btnStill, Qt::LeftButton);
    QTest::mouseClick(item.m_btnStill, Qt::LeftButton);
    EXPECT_FALSE(item.m_btnStill->isChecked());
    EXPECT_FALSE(item.m_bBtnChecked);

    item.m_iRow = 5;  // a row was inserted above
    QTest::mouseClick(item.m_chkStill, Qt::LeftButton);
    QTest::mouseClick(item.m_btnStill, Qt::LeftButton);
    EXPECT_TRUE(item.m_btnStill->isChecked());

    EXPECT_EQ(emitted(spy), (Emitted{{true, 2}, {false, 2}, {true, 5}, {true, 5}}));
}

}  // namespace
