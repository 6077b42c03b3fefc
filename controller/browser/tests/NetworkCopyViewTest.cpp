// The network copy view: its buttons, the page and bank it reports, the
// playlist bank's release by a server choice and the binding of its lists.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QSignalSpy>

#include <vector>

#include "ListItemWiget.h"
#include "ListView.h"
#include "ServerItemWidget.h"
#include "SettingData.h"
#include "UINetWorkCopy.h"

namespace {

const QString kDim = QStringLiteral("font-size:22px;font-weight:bold;color:rgb(140,140,140);");
const QString kLit = QStringLiteral("font-size:22px;font-weight:bold;color:rgb(220,220,220);");

TEST(NetworkCopyView, StartsWithUncheckedButtonsAndThePlaylistBankOff)
{
    UINetWorkCopy view;
    EXPECT_EQ(view.objectName(), QStringLiteral("UINetWorkCopy"));
    EXPECT_EQ(view.windowTitle(), QStringLiteral("UINetWorkCopy"));
    const QStringList pageTexts = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"};
    const QStringList bankTexts = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "PL"};
    for (int i = 0; i < 10; ++i) {
        for (QLabelEx *b : {view.ui.pageButtons()[i], view.ui.bankButtons()[i]}) {
            EXPECT_EQ(b->minimumSize(), QSize(44, 38));
            EXPECT_EQ(b->maximumSize(), QSize(44, 38));
            EXPECT_TRUE(b->isCheckable());
            EXPECT_FALSE(b->isChecked());
            EXPECT_EQ(b->focusPolicy(), Qt::NoFocus);
            EXPECT_EQ(int(b->labelId()), i);
        }
        EXPECT_EQ(view.ui.pageButtons()[i]->text(), pageTexts[i]);
        EXPECT_EQ(view.ui.bankButtons()[i]->text(), bankTexts[i]);
        EXPECT_EQ(view.ui.pageButtons()[i]->labelType(), LabelPage);
        EXPECT_EQ(view.ui.bankButtons()[i]->labelType(), LabelBank);
    }
    EXPECT_FALSE(view.ui.m_lbB0->isEnabled());
    EXPECT_TRUE(view.ui.m_lbB9->isEnabled());
    EXPECT_EQ(view.ui.m_serverItemWidget->minimumSize(), QSize(682, 38));
    EXPECT_EQ(view.ui.m_pNetPageWidget->maximumSize(), QSize(459, 38));
    EXPECT_TRUE(view.ui.m_serverItemWidget->m_btnLive->isHidden());
    const QList<ListView *> lists = view.bankLists();
    ASSERT_EQ(lists.size(), 6);
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(lists[k]->cam(), k + 1);
        EXPECT_TRUE(lists[k]->remote());
        EXPECT_EQ(lists[k]->objectName(), QStringLiteral("m_downBank") + QChar('A' + k));
    }
    EXPECT_EQ(view.m_iCopyMode, 0);
}

TEST(NetworkCopyView, ClicksReportPageAndBankIndexes)
{
    UINetWorkCopy view;
    QSignalSpy pages(&view, &UINetWorkCopy::sigGotoPage);
    QSignalSpy banks(&view, &UINetWorkCopy::sigGotoBank);
    view.ui.m_lbP0->click();
    view.ui.m_lbB3->click();
    view.ui.m_lbP1->click();
    ASSERT_EQ(pages.count(), 2);
    EXPECT_EQ(pages.at(0).at(0).toInt(), 9);
    EXPECT_EQ(pages.at(1).at(0).toInt(), 0);
    ASSERT_EQ(banks.count(), 1);
    EXPECT_EQ(banks.at(0).at(0).toInt(), 2);
    EXPECT_TRUE(view.ui.m_lbP1->isChecked());
    EXPECT_FALSE(view.ui.m_lbP0->isChecked());  // one page at a time

    // "PL" once a server was chosen.
    SettingData settings;
    view.ui.m_lbB0->click();
    EXPECT_EQ(banks.count(), 1);
    QComboBox *servers = view.ui.m_serverItemWidget->serverComboBox();
    servers->addItem(QStringLiteral("Server 2"), QStringLiteral("0a000002"));
    EXPECT_TRUE(view.ui.m_lbB0->isEnabled());
    view.ui.m_lbB0->click();
    ASSERT_EQ(banks.count(), 2);
    EXPECT_EQ(banks.at(1).at(0).toInt(), 9);
}

TEST(NetworkCopyView, ShowingAPageBindsTheListsAndLightsTheButtons)
{
    UINetWorkCopy view;
    std::vector<ClipTableEntry> a(1000), c(1000);
    view.showClips(a.data(), nullptr, c.data(), nullptr, nullptr, nullptr, 10, 3);
    EXPECT_NE(view.ui.m_downBankA->cell(0)->entry(), &a[3 * 10]);
    EXPECT_TRUE(view.ui.m_lbB4->styleSheet().isEmpty());
    view.showClips(a.data(), nullptr, c.data(), nullptr, nullptr, nullptr, 2, -1);
    EXPECT_TRUE(view.ui.m_lbP3->styleSheet().isEmpty());

    ClipTableEntry *beforeB = view.ui.m_downBankB->cell(0)->entry();
    view.showClips(a.data(), nullptr, c.data(), nullptr, nullptr, nullptr, 2, 3);
    EXPECT_EQ(view.ui.m_downBankA->cell(0)->entry(), &a[230]);
    EXPECT_EQ(view.ui.m_downBankA->cell(9)->entry(), &a[239]);
    EXPECT_EQ(view.ui.m_downBankC->cell(4)->entry(), &c[234]);
    EXPECT_EQ(view.ui.m_downBankB->cell(0)->entry(), beforeB);  // no block: unchanged
    for (int i = 0; i < 10; ++i) {
        QLabelEx *page = view.ui.pageButtons()[i], *bank = view.ui.bankButtons()[i];
        EXPECT_EQ(page->styleSheet(), i == 2 ? kLit : kDim) << i;
        EXPECT_EQ(bank->styleSheet(), i == 3 ? kLit : kDim) << i;
        EXPECT_EQ(page->isChecked(), i == 2) << i;
        EXPECT_EQ(bank->isChecked(), i == 3) << i;
    }
    EXPECT_EQ(view.ui.m_lbP3->text(), QStringLiteral("3"));
    EXPECT_EQ(view.ui.m_lbB4->text(), QStringLiteral("4"));
}

TEST(NetworkCopyView, HighlightFramesTheLists)
{
    UINetWorkCopy view;
    view.setEvsLayout(true);
    EXPECT_EQ(view.ui.m_downEvsWidget->minimumSize(), QSize(1145, 356));
    EXPECT_EQ(view.ui.m_downEvsWidget->styleSheet(),
              QStringLiteral("QWidget#m_downEvsWidget{border: 2px outset solid rgb(178, 178, 178);}"));
    view.setEvsLayout(false);
    EXPECT_EQ(view.ui.m_downEvsWidget->styleSheet(),
              QStringLiteral("QWidget#m_downEvsWidget{margin-left: 0; border: none;}"));
}

}  // namespace
