// The browser's signals and slots: page and bank buttons, screen-mode
// requests, output-channel controls, cursor rows, and the bank list's cell
// clicks.
#include <gtest/gtest.h>

#include <vector>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStringListModel>
#include <QTest>

#include "ListView.h"
#include "QLabelEx.h"
#include "ListItemWiget.h"
#include "AppClipObj.h"
#include "ClipTableEntry.h"
#include "ExButton.h"
#include "UIBrowser.h"

namespace {

template <typename T>
T *child(UIBrowser &b, const char *name)
{
    return b.findChild<T *>(QLatin1String(name));
}

// Spies record arguments of the shared number types by these names.
const bool g_types = [] {
    qRegisterMetaType<PgmNum>("PgmNum");
    qRegisterMetaType<CamNum>("CamNum");
    qRegisterMetaType<LABEL_TYPE>("LABEL_TYPE");
    return true;
}();

struct Rows : UIBrowser::CursorRows {
    bool lower = false, network = false;
    int bank = 4;
    void setCursorInLowerRow(bool l) override { lower = l; }
    void setCursorInNetworkRow(bool n) override { network = n; }
    void addToCurrentBank(int d) override { bank += d; }
};

}  // namespace

TEST(BrowserSignals, PageAndBankButtonsByTheirNames)
{
    UIBrowser b;
    QSignalSpy pages(&b, &UIBrowser::sigGotoPage), banks(&b, &UIBrowser::sigGotoBank);
    const struct {
        const char *button;
        bool page;
        int number;
    } cases[] = {{"m_btnP1", true, 0}, {"m_btnP0", true, 9}, {"m_btnP5", true, 4},
                 {"m_btnB1", false, 0}, {"m_btnB0", false, 9}, {"m_btnB7", false, 6}};
    for (const auto &c : cases) {
        pages.clear();
        banks.clear();
        QPushButton *button = child<QPushButton>(b, c.button);
        ASSERT_NE(button, nullptr) << c.button;
        button->click();
        QSignalSpy &hit = c.page ? pages : banks;
        ASSERT_EQ(hit.count(), 1) << c.button;
        EXPECT_EQ(hit.at(0).at(0).toInt(), c.number) << c.button;
        EXPECT_EQ((c.page ? banks : pages).count(), 0) << c.button;
    }
    // Another sender, or none, names nothing.
    pages.clear();
    banks.clear();
    QPushButton other;
    other.setObjectName(QStringLiteral("m_btnSync"));
    QObject::connect(&other, &QPushButton::clicked, &b, &UIBrowser::slotBtnPageAndBankClicked);
    other.click();
    b.slotBtnPageAndBankClicked();
    EXPECT_EQ(pages.count() + banks.count(), 0);
}

TEST(BrowserSignals, ModeButtonsRequestTheirModes)
{
    UIBrowser b;
    EXPECT_EQ(b.requestedMode(), 1);
    QSignalSpy prepare(&b, &UIBrowser::sigPrepareToChangeUIMode);
    const struct {
        UIMode mode;
        int expected;
    } cases[] = {{Viewer, 2}, {Cutout, 4}, {NetWorkCopy, 5}, {BigCutout, 6}, {Settings, 7}, {ClipName, 8}, {Split, 1}};
    for (const auto &c : cases) {
        prepare.clear();
        b.modeButton(c.mode)->click();
        EXPECT_EQ(b.requestedMode(), c.expected);
        ASSERT_EQ(prepare.count(), 1);
        EXPECT_EQ(prepare.at(0).at(0).value<UIMode>(), c.expected);
    }
    // The clip board asks first: a refusal leaves the request and sends
    // nothing, a yes requests mode 3.
    bool allow = false;
    QObject::connect(&b, &UIBrowser::sigCanChangeToUIMode, [&](UIMode m) {
        EXPECT_EQ(m, ClipBoard);
        return allow;
    });
    prepare.clear();
    b.modeButton(ClipBoard)->click();
    EXPECT_EQ(b.requestedMode(), 1);
    EXPECT_EQ(prepare.count(), 0);
    allow = true;
    b.modeButton(ClipBoard)->click();
    EXPECT_EQ(b.requestedMode(), 3);
    EXPECT_EQ(prepare.count(), 1);
}

TEST(BrowserSignals, OutputChannelControlsSyncCloseAndCutoutInfo)
{
    UIBrowser b;
    QSignalSpy loop(&b, &UIBrowser::sigBtnLoopPlayClicked), server(&b, &UIBrowser::sigPgmServerChanged),
        sync(&b, &UIBrowser::sigSync), exitSpy(&b, &UIBrowser::sigExit);
    b.slotdownPgmBtnLoopPlayClicked(true);
    EXPECT_TRUE(b.loopPlayButton(false)->isChecked());
    b.slotUpPgmBtnLoopPlayClicked(false);
    EXPECT_FALSE(b.loopPlayButton(true)->isChecked());
    ASSERT_EQ(loop.count(), 2);
    EXPECT_EQ(loop.at(0), (QList<QVariant>{2, true}));
    EXPECT_EQ(loop.at(1), (QList<QVariant>{1, false}));

    // Server ids from the entries' data: text as it is, a number as text,
    // nothing convertible as an empty text.
    QComboBox *down = b.pgmServerBox(false);
    down->addItem(QStringLiteral("a"), QStringLiteral("15000001"));
    down->addItem(QStringLiteral("b"), 15000002);
    down->addItem(QStringLiteral("c"), QVariant::fromValue(QSize(1, 1)));
    server.clear();
    b.slotDownPgmServerChanged(1);
    b.slotDownPgmServerChanged(2);
    b.slotUpPgmServerChanged(0);  // the upper list is empty
    ASSERT_EQ(server.count(), 3);
    EXPECT_EQ(server.at(0), (QList<QVariant>{2, QStringLiteral("15000002")}));
    EXPECT_EQ(server.at(1), (QList<QVariant>{2, QString()}));
    EXPECT_EQ(server.at(2), (QList<QVariant>{1, QString()}));

    b.syncButton()->click();
    EXPECT_EQ(sync.count(), 1);
    b.slotBtnCloseClicked();
    EXPECT_EQ(exitSpy.count(), 1);
    b.slotSetCutoutInfo(QStringLiteral("x1.5"));
    EXPECT_EQ(b.cutoutInfoLabel()->text(), QStringLiteral("x1.5"));
}

TEST(BrowserSignals, RecordTrainLiveAndCutoutSwitchesReachTheController)
{
    UIBrowser b;
    b.pgmServerBox(true)->addItem(QStringLiteral("a"), QStringLiteral("15000001"));
    b.pgmServerBox(false)->addItem(QStringLiteral("b"), QStringLiteral("15000002"));
    b.pgmServerBox(false)->addItem(QStringLiteral("c"), QStringLiteral("15000003"));
    b.pgmServerBox(false)->setCurrentIndex(1);
    QSignalSpy live(&b, &UIBrowser::sigLive), file(&b, &UIBrowser::sigFile);
    // The argument is not what counts: the button's row gives the channel,
    // its server choice the server.
    struct Case {
        const char *slot;
        bool check;
        QSignalSpy *spy;
        int pgm;
        const char *server;
    };
    const Case cases[] = {
        {"slotUpBtnLiveClicked", false, &live, 1, "15000001"},
        {"slotDownBtnLiveClicked", true, &live, 2, "15000003"},
        {"slotUpBtnRecordTrainClicked", true, &file, 1, "15000001"},
        {"slotDownBtnRecordTrainClicked", false, &file, 2, "15000003"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.slot);
        live.clear();
        file.clear();
        ASSERT_TRUE(QMetaObject::invokeMethod(&b, c.slot, Q_ARG(bool, c.check)));
        EXPECT_EQ((c.spy == &live ? file : live).count(), 0);
        ASSERT_EQ(c.spy->count(), 1);
        EXPECT_EQ(c.spy->at(0), (QList<QVariant>{c.pgm, QLatin1String(c.server)}));
    }
    // The upper live button is wired to its slot; no choice gives no server.
    b.pgmServerBox(true)->clear();
    live.clear();
    b.liveButton(true)->click();
    ASSERT_EQ(live.count(), 1);
    EXPECT_EQ(live.at(0), (QList<QVariant>{1, QString()}));

    QSignalSpy cutLive(&b, &UIBrowser::sigCutoutLive), still(&b, &UIBrowser::sigCutoutAutoStill),
        play(&b, &UIBrowser::sigCutoutAutoPlay), touch(&b, &UIBrowser::sigCutoutTouchZoom);
    const std::pair<const char *, QSignalSpy *> switches[] = {{"slotCutoutLive", &cutLive},
                                                              {"slotCutoutAutoStill", &still},
                                                              {"slotCutoutAutoPlay", &play},
                                                              {"slotCutoutTouchZoom", &touch}};
    for (const auto &s : switches) {
        SCOPED_TRACE(s.first);
        ASSERT_TRUE(QMetaObject::invokeMethod(&b, s.first, Q_ARG(bool, true)));
        ASSERT_TRUE(QMetaObject::invokeMethod(&b, s.first, Q_ARG(bool, false)));
        ASSERT_EQ(s.second->count(), 2);
        EXPECT_EQ(s.second->at(0), QList<QVariant>{true});
        EXPECT_EQ(s.second->at(1), QList<QVariant>{false});
    }
}

TEST(BrowserSignals, CursorRowsFollowTheLowerAndNetworkRows)
{
    UIBrowser b;
    Rows rows;
    b.setCursorRows(&rows);
    QSignalSpy db(&b, &UIBrowser::sigCursorDbClicked);
    b.cursorDownClicked(3, 2);
    b.cursorDownClicked(4, 2);  // already below: the bank moves once
    EXPECT_TRUE(rows.lower);
    EXPECT_EQ(rows.bank, 5);
    EXPECT_TRUE(b.cursorInLowerRow());
    EXPECT_EQ(b.cursorSlot(), 4);
    EXPECT_EQ(db.count(), 0);
    // A double click in the upper row brings the cursor back up.
    b.cursorDbClicked(1, 1);
    EXPECT_FALSE(rows.lower);
    EXPECT_EQ(rows.bank, 4);
    EXPECT_FALSE(b.cursorInLowerRow());
    ASSERT_EQ(db.count(), 1);
    EXPECT_EQ(db.at(0), (QList<QVariant>{1, 1}));
    b.cursorDownDbClicked(2, 3);
    EXPECT_TRUE(rows.lower);
    EXPECT_EQ(db.count(), 2);
    b.cursorDbClicked(2, 3);
    b.cursorNetworkDbClicked(6, 2);
    EXPECT_TRUE(rows.network);
    EXPECT_TRUE(b.cursorInNetworkRow());
    EXPECT_EQ(db.count(), 4);
    b.cursorDbClicked(0, 1);
    EXPECT_FALSE(rows.network);
    EXPECT_EQ(rows.bank, 4);
}

TEST(BankList, CellClicksAndTheContextMenu)
{
    ListView list;
    const QAbstractItemModel &cells = *list.model();
    list.setCam(4);
    list.resize(330, 140);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    QSignalSpy clicked(&list, &ListView::sigBankClicked), dbl(&list, &ListView::sigBankDbClicked),
        menu(&list, &ListView::sigShowContextMenu);
    const QPoint second = list.visualRect(cells.index(1, 0)).center();
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, second);
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.at(0), (QList<QVariant>{1, 4}));
    EXPECT_EQ(menu.count(), 0);
    list.slotItemDoubleClicked(cells.index(2, 0));
    list.slotItemDoubleClicked(QModelIndex());
    ASSERT_EQ(dbl.count(), 1);
    EXPECT_EQ(dbl.at(0), (QList<QVariant>{2, 4}));
    // The right button opens the menu as it presses a cell, and even on an
    // index without an item, but not on the playlist bank.
    QTest::mousePress(list.viewport(), Qt::RightButton, {}, second);
    ASSERT_EQ(clicked.count(), 2);
    EXPECT_EQ(menu.count(), 1);
    list.slotItemClicked(QModelIndex());
    EXPECT_EQ(menu.count(), 2);
    EXPECT_EQ(clicked.count(), 2);
    list.setPageAndBank(0, ListView::kPlaylistBank);
    list.slotItemClicked(cells.index(0, 0));
    EXPECT_EQ(clicked.count(), 3);
    EXPECT_EQ(menu.count(), 2);
    QTest::mouseRelease(list.viewport(), Qt::RightButton, {}, second);
}

TEST(LabelButton, ReportsItsKindAndIndexOnlyWhenChecked)
{
    QLabelEx button;
    button.setCheckable(true);
    button.setLabel(LabelBank, 7);
    QSignalSpy clicked(&button, &QLabelEx::sigLabelClicked);
    button.click();  // checks it
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.at(0).at(0).value<LABEL_TYPE>(), LabelBank);
    EXPECT_EQ(clicked.at(0).at(1).toUInt(), 7u);
    button.click();  // unchecks it
    button.slotBtnClicked(false);
    EXPECT_EQ(clicked.count(), 1);
    button.setLabel(LabelPage, 0);
    button.slotBtnClicked(true);
    ASSERT_EQ(clicked.count(), 2);
    EXPECT_EQ(clicked.at(1).at(0).value<LABEL_TYPE>(), LabelPage);
    EXPECT_EQ(button.size(), QSize(50, 33));
}

TEST(ClipCell, ArchiveHandsOnTheBoundClip)
{
    ListItemWiget cell;
    std::vector<AppClipObj *> archived;
    QObject::connect(&cell, &ListItemWiget::sigArchive, [&](AppClipObj *c) { archived.push_back(c); });
    cell.slotArchive();  // not bound yet
    ClipTableEntry entry;
    cell.setEntry(&entry);
    cell.slotArchive();
    ASSERT_EQ(archived.size(), 2u);
    EXPECT_EQ(archived[0], nullptr);
    EXPECT_EQ(archived[1], &entry.clip);
}

namespace {

TEST(BrowserSignals, SyncRunsTheSyncButtonsAnimation)
{
    UIBrowser b;
    auto *button = qobject_cast<ExButton *>(b.syncButton());
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button, b.ui.m_btnSync);
    b.startSync();
    EXPECT_TRUE(b.syncRunning());
    EXPECT_TRUE(button->isSyncing());
    b.stopSync();
    EXPECT_FALSE(b.syncRunning());
    EXPECT_FALSE(button->isSyncing());
}

}  // namespace
