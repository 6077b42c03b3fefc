// The viewer layout manager on the browser's form.
#include <gtest/gtest.h>

#include <QLabel>
#include <QStandardItemModel>

#include <memory>
#include <vector>
#include <QTest>

#include "DirectDrawWidget.h"
#include "ListView.h"
#include "SettingData.h"
#include "SmallViewerWidget.h"
#include "UIBrowser.h"

namespace {

// Counts the geometry changes a widget receives.
struct MoveCounter : QObject {
    int moves = 0;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Move || e->type() == QEvent::Resize)
            ++moves;
        return false;
    }
};

QWidget *child(UIBrowser &b, const char *name) { return b.findChild<QWidget *>(QLatin1String(name)); }

}  // namespace

TEST(LayoutMng, SlotsShowHideAndPlaceTheFormWidgets)
{
    UIBrowser b;
    UIBrowserLayoutMng &m = *b.layoutMng();
    EXPECT_EQ(m.managedCount(), 49);
    b.show();
    m.applyLayout(2);
    for (QWidget *w : m.m_layouts.keys())
        EXPECT_TRUE(w->isHidden()) << w->objectName().toStdString();
    m.applyLayout(0);
    EXPECT_FALSE(child(b, "m_bigViewA")->isHidden());
    EXPECT_EQ(child(b, "m_bigViewA")->geometry(), QRect(19, 50, 664, 374));
    EXPECT_TRUE(child(b, "m_LCDWidget")->isHidden());
    EXPECT_TRUE(child(b, "m_clipBoardWidget")->isHidden());
    // Before any viewer arrangement slots 5 to 9 show no big viewer or strip.
    m.applyLayout(5);
    for (char c = 'A'; c <= 'J'; ++c) {
        EXPECT_TRUE(child(b, qPrintable(QStringLiteral("m_bigView%1").arg(c)))->isHidden()) << c;
        EXPECT_TRUE(child(b, qPrintable(QStringLiteral("m_view%1InfoWidget").arg(c)))->isHidden()) << c;
    }
    EXPECT_EQ(child(b, "m_bigViewWidget")->geometry(), QRect(0, 54, 1920, 956));
    // Staying visible in the same place: no geometry call.
    m.applyLayout(0);
    MoveCounter counter;
    child(b, "m_bigViewA")->installEventFilter(&counter);
    m.applyLayout(1);
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.moves, 0);
}

TEST(LayoutMng, ViewerArrangementsAndCaptions)
{
    UIBrowser b;
    UIBrowserLayoutMng &m = *b.layoutMng();
    b.show();
    m.set10ViewerLayout();
    m.set10ViewerCaptions();
    EXPECT_EQ(m.entry(QStringLiteral("m_bigViewJ"), 7).rect, QRect(1048, 509, 785, 442));
    EXPECT_TRUE(m.entry(QStringLiteral("m_bigViewJ"), 9).visible);
    EXPECT_EQ(b.m_captionLabels.at(8)->width(), 612);
    EXPECT_EQ(b.m_captionLabels.at(0)->width(), 182);
    m.set4ViewerLayout();
    m.set4ViewerCaptions();
    m.applyLayout(6);
    EXPECT_TRUE(child(b, "m_bigViewE")->isHidden());
    EXPECT_TRUE(child(b, "m_viewJInfoWidget")->isHidden());
    EXPECT_FALSE(child(b, "m_bigViewC")->isHidden());
    EXPECT_EQ(child(b, "m_bigViewC")->geometry(), QRect(188, 37, 773, 435));
    // The 10-viewer rectangle stays in the table.
    EXPECT_EQ(m.entry(QStringLiteral("m_bigViewJ"), 5).rect, QRect(1048, 509, 785, 442));
    EXPECT_FALSE(m.entry(QStringLiteral("m_bigViewJ"), 5).visible);
    // The record indicator shown: 22 pixels less.
    b.m_captionFullWidth[b.m_captionLabels.at(0)] = false;
    m.set6ViewerCaptions();
    EXPECT_EQ(b.m_captionLabels.at(0)->width(), 205);
    EXPECT_EQ(b.m_captionLabels.at(4)->width(), 657);
    const int before = b.m_captionLabels.at(0)->width();
    m.fitCaptionLabels(0);
    EXPECT_EQ(b.m_captionLabels.at(0)->width(), before);
}

TEST(LayoutMng, SwappingTwiceRestoresTheTable)
{
    UIBrowser b;
    UIBrowserLayoutMng &m = *b.layoutMng();
    const auto a0 = m.entry(QStringLiteral("m_bigViewA"), 0), b0 = m.entry(QStringLiteral("m_bigViewB"), 0);
    m.swapPgmViewsAll();
    EXPECT_EQ(m.entry(QStringLiteral("m_bigViewA"), 0).rect, b0.rect);
    EXPECT_EQ(m.entry(QStringLiteral("m_upPgmItemWidget"), 1).rect, QRect(19, 440, 664, 38));
    EXPECT_EQ(m.entry(QStringLiteral("m_bigViewA"), 4).rect, a0.rect);  // slot 4 is not swapped
    m.swapPgmViewsAll();
    EXPECT_EQ(m.entry(QStringLiteral("m_bigViewA"), 0).rect, a0.rect);
    EXPECT_EQ(m.entry(QStringLiteral("m_bigViewB"), 0).rect, b0.rect);
    EXPECT_FALSE(m.m_bPgmSwapped);
}

TEST(LayoutMng, PortCountSizesBankListsAndSmallViewers)
{
    UIBrowser b;
    UIBrowserLayoutMng &m = *b.layoutMng();
    // The twelve bank lists of the form, each with ten cells.
    std::vector<ListView *> banks;
    for (const char *row : {"up", "down"})
        for (char c = 'A'; c <= 'F'; ++c) {
            auto *list = new ListView(&b);
            list->setObjectName(QStringLiteral("m_%1Bank%2").arg(QLatin1String(row)).arg(QChar(c)));
            banks.push_back(list);
        }
    b.show();
    struct Case {
        int ports;
        QSize list, cell;
        bool fifthAndSixth;
    };
    for (const Case &c : {Case{4, {282, 352}, {280, 35}, false}, Case{7, {186, 352}, {184, 35}, true}}) {
        SCOPED_TRACE(c.ports);
        m.applyPortCount(c.ports);
        for (size_t i = 0; i < banks.size(); ++i) {
            SCOPED_TRACE(banks[i]->objectName().toStdString());
            const bool extra = i % 6 >= 4;
            EXPECT_EQ(banks[i]->isHidden(), extra && !c.fifthAndSixth);
            if (!extra || c.fifthAndSixth) {
                EXPECT_EQ(banks[i]->maximumSize(), c.list);
            }
            EXPECT_EQ(banks[i]->portCount(), c.ports);
            const QModelIndex cell = banks[i]->model()->index(9, 0);
            EXPECT_EQ(banks[i]->model()->data(cell, Qt::SizeHintRole).toSize(), c.cell);
            EXPECT_EQ(banks[i]->indexWidget(cell)->maximumSize(), c.cell);
        }
        EXPECT_EQ(b.m_smallViewE->isHidden(), !c.fifthAndSixth);
        EXPECT_EQ(b.m_smallViewA->maximumSize(), c.ports == 4 ? QSize(284, 160) : QSize(186, 160));
    }
    m.applyPortCount(5);  // no size or visibility change, but passed on
    EXPECT_FALSE(b.m_smallViewF->isHidden());
    EXPECT_FALSE(banks[11]->isHidden());
    EXPECT_EQ(banks[0]->maximumSize(), QSize(186, 352));
    EXPECT_EQ(banks[0]->portCount(), 7);
    EXPECT_EQ(banks[0]->model()->data(banks[0]->model()->index(0, 0), Qt::SizeHintRole).toSize(), QSize(184, 35));
    EXPECT_EQ(b.m_smallViewA->maximumSize(), QSize(186, 160));
    EXPECT_EQ(b.m_smallViewA->m_displayWidget->m_iPortCount, 5);
}

TEST(LayoutMng, BrowserModesAndViewerButtonsApplyTheirSlots)
{
    UIBrowser b;
    b.show();
    SettingData *settings = SettingData::current();
    ASSERT_NE(settings, nullptr);
    settings->m_iPgmMode = 16;
    b.switchUIMode(Viewer);
    EXPECT_EQ(b.layoutMng()->m_iCurLayout, 7);
    EXPECT_TRUE(b.m_bigViewA->isHidden());  // no arrangement yet
    b.slot10ViewerMode();
    EXPECT_EQ(settings->m_iViewerLayoutMode, 2);
    EXPECT_FALSE(b.m_bigViewJ->isHidden());
    EXPECT_EQ(b.m_bigViewJ->geometry(), QRect(1048, 509, 785, 442));
    b.slot4ViewerMode();
    EXPECT_EQ(settings->m_iViewerLayoutMode, 1);
    EXPECT_TRUE(b.m_bigViewJ->isHidden());
    EXPECT_FALSE(b.m_bigViewC->isHidden());
    // The system arrangement follows the output mode: 16 takes ten viewers.
    b.slotSystemViewerMode();
    EXPECT_FALSE(b.m_bigViewJ->isHidden());
    b.switchUIMode(Settings);
    EXPECT_EQ(b.layoutMng()->m_iCurLayout, 11);
    EXPECT_TRUE(b.m_bigViewC->isHidden());
    // A viewer's source choice reaches the display manager.
    emit b.sigPortViewChanged(3, false, b.m_bigViewE);
    EXPECT_TRUE(b.displayMng()->viewsOf(3).contains(b.m_bigViewE));
}
