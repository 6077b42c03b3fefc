// The panel controller's key machinery, bindings, lock, menu, marks and
// F-key lists, with the real panel module on a simulated panel where the
// LEDs matter.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThread>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <thread>

#include "KhDeviceManager.h"
#include "PanelController.h"
#include "PanelCtrlDelegate.h"
#include "RealPanelCtrlModule.h"
#include "SettingData.h"
#include "SimPanel.h"
#include "platform/WaitScale.h"

namespace {

bool waitUntil(const std::function<bool()> &pred, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

struct ConnectionWatch : PanelCtrlDelegate {
    std::atomic<bool> connected{false};
    void panelConnectionChanged(int panelId, bool on) override
    {
        if (panelId == 1)
            connected = on;
    }
};

// Panel 1 assigned (not blocked) on the real module over a simulated panel.
class PanelCtl : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::SetWaitScale(1.0);
        PanelController::setTimeouts(5000, 3000);
        ASSERT_EQ(0u, sim.plug());
        ASSERT_TRUE(module.Init(&watch));
        for (int i = 0; i < 300 && !watch.connected; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(watch.connected);
        panel.setBlocked(false);
        // As the main controller's panel set-up installs it.
        panel.setKeyHandler(2, [](PanelController *p) { p->toggleShift(); });
    }
    void TearDown() override
    {
        module.clearLeds(-1);
        if (module.panelInterface())
            module.panelInterface()->Uninitialize();
        if (module.deviceManager())
            ReleaseDevMgr();
    }
    PanelEntry &entry() { return *module.findPanel(1); }
    bool lit(int key) { return entry().ledOn & RealPanelCtrlModule::keyMask(key); }
    bool flashing(int key) { return entry().ledFlashing & RealPanelCtrlModule::keyMask(key); }
    bool secondColour(int key) { return entry().ledColour & RealPanelCtrlModule::keyMask(key); }
    void keys(std::initializer_list<int> codes)
    {
        for (int c : codes)
            panel.keyPressed(c);
    }

    simpanel::SimPanel sim{"\\\\?\\usb#vid_054e&pid_0231#panelctl-panel", 0};
    ConnectionWatch watch;
    RealPanelCtrlModule module;
    PanelController panel{1};
    QStringList calls;
};

PanelController::KeyAction record(QStringList &calls, const QString &what)
{
    return [&calls, what](PanelController *) { calls << what; };
}

PanelController::LabelProvider label(const QString &text)
{
    return [text](PanelController *) { return SoftKeyInfo{true, text, false}; };
}

}  // namespace

TEST_F(PanelCtl, KeyDispatchTable)
{
    struct Case {
        const char *what;
        std::function<void(PanelController &, QStringList &)> setup;
        QList<int> keys;
        QStringList expected;
    };
    const auto fRange = [](PanelController &p, QStringList &c) {
        p.setFKeyAction([&c](PanelController *, int code) { c << QStringLiteral("F%1").arg(code); });
    };
    const auto adRange = [](PanelController &p, QStringList &c) {
        p.setEnterMenuActions([&c](PanelController *, int code) { c << QStringLiteral("AD%1").arg(code); },
                              [](PanelController *, int i) { return SoftKeyInfo{true, QString::number(i), false}; });
    };
    const Case cases[] = {
        {"SHIFT then A without a range at 116 runs soft key (0, 4)",
         [](PanelController &p, QStringList &c) { p.setSoftKey(0, 4, record(c, "soft0.4"), label("S4")); },
         {0, 16},
         {"soft0.4"}},
        {"SHIFT then F1 keeps code 6", fRange, {0, 6}, {"F6"}},
        {"SHIFT twice releases it: IN then arrives unshifted",
         [](PanelController &p, QStringList &c) {
             p.setKeyHandler(20, record(c, "IN"));
             p.setKeyHandler(120, record(c, "SHIFT+IN"));
         },
         {0, 0, 20, 0, 20},
         {"IN", "SHIFT+IN"}},
        {"A-D range with the menu hidden", adRange, {16, 19}, {"AD16", "AD19"}},
        {"menu shown: A runs soft key (1, 0), not the range",
         [&](PanelController &p, QStringList &c) {
             adRange(p, c);
             p.setSoftKey(1, 0, record(c, "soft1.0"), label("S"));
         },
         {1, 16},
         {"soft1.0"}},
        {"a key handler beats the MENU default",
         [](PanelController &p, QStringList &c) { p.setKeyHandler(1, record(c, "MENU")); },
         {1},
         {"MENU"}},
        {"filter on: only flagged codes pass",
         [](PanelController &p, QStringList &c) {
             p.setKeyHandler(4, record(c, "REC"));
             p.setKeyHandler(5, record(c, "PLAY"));
             p.setKeyFlag(5);
             p.enableKeyFlags();
         },
         {4, 5},
         {"PLAY"}},
        {"forced filter with the filter off",
         [](PanelController &p, QStringList &c) {
             p.setKeyHandler(4, record(c, "REC"));
             p.setKeyHandler(105, record(c, "SHIFT+PLAY"));
             p.setKeyFlag(105);
             p.setForcedFilter(true);
         },
         {4, 0, 5},
         {"SHIFT+PLAY"}},
        {"blocked panel ignores everything",
         [](PanelController &p, QStringList &c) {
             p.setKeyHandler(5, record(c, "PLAY"));
             p.setBlocked(true);
         },
         {5},
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        PanelController p(1);
        p.setBlocked(false);
        QStringList calls;
        c.setup(p, calls);
        for (int k : c.keys)
            p.keyPressed(k);
        EXPECT_EQ(calls, c.expected);
        EXPECT_FALSE(p.shiftLatched());
    }
}

TEST_F(PanelCtl, ClearThenMenuLocksAndUnlocksAndOnlyClearAndMenuActWhileLocked)
{
    panel.setKeyHandler(5, record(calls, "PLAY"));
    keys({2});
    EXPECT_TRUE(panel.clearLatched());
    EXPECT_TRUE(lit(2));
    keys({1});
    EXPECT_TRUE(panel.isLocked());
    EXPECT_TRUE(entry().locked);
    EXPECT_FALSE(panel.clearLatched());
    EXPECT_EQ(panel.lcdState().m_iMenu, 0);  // locking is not a menu toggle

    keys({5, 1, 16});
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_TRUE(panel.isLocked());  // MENU alone does not unlock
    panel.keyPressed(5, -1);  // flags -1 pass the lock
    EXPECT_EQ(calls, QStringList{"PLAY"});
    calls.clear();

    keys({2, 1});
    EXPECT_FALSE(panel.isLocked());  // MENU after CLEAR on a locked panel unlocks
    EXPECT_FALSE(entry().locked);
    EXPECT_FALSE(panel.clearLatched());
    keys({5});
    EXPECT_EQ(calls, QStringList{"PLAY"});
}

TEST_F(PanelCtl, ClearLatchRunsOutAndTakesItsLedAlong)
{
    PanelController::setTimeouts(40, 3000);
    keys({2});
    ASSERT_TRUE(panel.clearLatched());
    ASSERT_TRUE(lit(2));
    ASSERT_TRUE(waitUntil([&] { return !panel.clearLatched(); }, 3000));
    EXPECT_FALSE(lit(2));
    // Another key consumes the latch: CLEAR then PLAY leaves no latch.
    keys({2, 5});
    EXPECT_FALSE(panel.clearLatched());
    EXPECT_FALSE(lit(2));
}

TEST_F(PanelCtl, MenuAllowsItsKeysAndClosingRestoresTheLeds)
{
    panel.setKeyLed(5, 1, false);  // PLAY lit in the second colour
    panel.setKeyHandler(5, record(calls, "PLAY"));
    panel.setKeyHandler(4, record(calls, "REC"));
    keys({1});
    EXPECT_EQ(panel.lcdState().m_iMenu, 1);
    EXPECT_TRUE(panel.keyFilterOn());
    EXPECT_TRUE(lit(1));
    EXPECT_TRUE(flashing(1));
    EXPECT_FALSE(lit(5));
    for (int k : {1, 3, 0, 4, 2, 23, 16, 19, 116, 119})
        EXPECT_TRUE(panel.keyFlag(k)) << k;
    for (int k : {5, 6, 20, 22, 25, 27})
        EXPECT_FALSE(panel.keyFlag(k)) << k;
    keys({5, 4});
    EXPECT_EQ(calls, QStringList{"REC"});

    int idle = 0;
    panel.setIdleCallback([&](int id) { idle += id; });
    keys({1});
    EXPECT_EQ(panel.lcdState().m_iMenu, 0);
    EXPECT_FALSE(panel.keyFilterOn());
    EXPECT_EQ(idle, 1);
    EXPECT_FALSE(lit(1));
    EXPECT_TRUE(lit(5));
    EXPECT_TRUE(secondColour(5));
}

TEST_F(PanelCtl, BrowseOnlyInTheHomeActionsMenu)
{
    panel.setAction(3);
    keys({1});
    EXPECT_FALSE(panel.keyFlag(23));
}

TEST_F(PanelCtl, SetActionWithTheCurrentActionKeepsSoftKeysAndData)
{
    QSignalSpy action(&panel.lcdState(), &PanelLcdState::sigActionChanged);
    panel.setSoftKey(0, 5, record(calls, "k"), label("Keep"));
    panel.setData(11, true);
    panel.setAction(1);
    EXPECT_EQ(action.count(), 1);
    EXPECT_EQ(panel.lcdState().m_softKeys[0][5].text, QStringLiteral("Keep"));
    EXPECT_TRUE(panel.data(11).toBool());

    panel.setAction(6);
    EXPECT_EQ(action.count(), 2);
    EXPECT_EQ(panel.lcdState().m_iAction, 6);
    EXPECT_FALSE(panel.lcdState().m_softKeys[0][5].valid);
    EXPECT_FALSE(panel.data(11).isValid());
}

TEST_F(PanelCtl, PoppedBindingsComeBackWithTheirAction)
{
    panel.setSoftKey(1, 2, record(calls, "old"), label("Old"));
    panel.pushSoftKeys();
    panel.setAction(7);
    panel.setSoftKey(1, 2, record(calls, "new"), label("New"));
    EXPECT_EQ(panel.lcdState().m_softKeys[1][2].text, QStringLiteral("New"));
    panel.popSoftKeys();
    EXPECT_EQ(panel.action(), 1);
    EXPECT_EQ(panel.lcdState().m_iAction, 1);
    EXPECT_EQ(panel.lcdState().m_softKeys[1][2].text, QStringLiteral("Old"));
    keys({1, 18});
    EXPECT_EQ(calls, QStringList{"old"});
}

TEST_F(PanelCtl, PendingKeyAllowsOneKeyInFlight)
{
    EXPECT_TRUE(panel.claimPendingKey());
    EXPECT_FALSE(panel.claimPendingKey());
    panel.keyPressed(5);
    EXPECT_FALSE(panel.pendingKey());
    EXPECT_TRUE(panel.claimPendingKey());
}

TEST_F(PanelCtl, IdentificationLightsTheIdKeyAndGivesTheLedsBack)
{
    PanelController::setTimeouts(5000, 40);
    panel.setKeyLed(5, 0, false);
    panel.identifyPanel();
    EXPECT_TRUE(lit(6));  // F1 of panel 1, second colour
    EXPECT_TRUE(secondColour(6));
    EXPECT_FALSE(lit(5));
    panel.identifyPanel();  // ignored while running
    ASSERT_TRUE(waitUntil([&] { return !panel.identifying(); }, 3000));
    EXPECT_TRUE(lit(5));
    EXPECT_FALSE(lit(6));
    EXPECT_TRUE(entry().ledStack.empty());
}

TEST(PanelMarks, TheMarkPastTheLimitDropsTheLowestNumber)
{
    PanelController panel(1);
    TimeCode tc;
    tc.format = cmn::timecode_format_of_rate(30, false);
    tc.frames = 0;
    for (int i = 0; i < 256; ++i) {
        tc.offset = i * 10;
        ASSERT_EQ(panel.addMark(tc, true, 1, 2, 1, 3), i + 1);
    }
    tc.offset = 50;
    EXPECT_EQ(panel.addMark(tc, true, 1, 2, 1, 3), 6);  // the same position keeps its number
    tc.offset = 99999;
    EXPECT_EQ(panel.addMark(tc, true, 1, 2, 1, 3), 257);
    EXPECT_EQ(panel.markCount(), 256);
    const QList<int> numbers = panel.markNumbers();
    EXPECT_FALSE(numbers.contains(1));
    EXPECT_TRUE(numbers.contains(2));

    tc.offset = 10;  // mark 2
    PanelMark before;
    TimeCode at;
    tc.offset = 15;
    ASSERT_TRUE(panel.markBefore(tc, &at, &before));
    EXPECT_EQ(before.number, 2);
    EXPECT_EQ(before.stateA, 2);  // channel a is the reference channel
    EXPECT_EQ(before.stateB, 0);
    tc.offset = 10;
    EXPECT_TRUE(panel.removeMark(tc));
    EXPECT_FALSE(panel.findMark(tc, nullptr));
    EXPECT_FALSE(panel.removeMark(tc));  // marks remain: nothing removed
    panel.clearMarks();
    EXPECT_TRUE(panel.removeMark(tc));   // no marks at all
}

TEST(PanelLists, SeventeenEntriesMakeThreePages)
{
    PanelController panel(1);
    QStringList entries;
    for (int i = 0; i < 17; ++i)
        entries << QStringLiteral("E%1").arg(i);
    panel.setListEntries(entries);
    auto shown = [&] { return readLcdMsgEx(panel.lcdState().m_msgEx); };
    panel.updatePageKeys();
    LcdMsgEx m = shown();
    ASSERT_EQ(m.code, 1);
    ASSERT_EQ(m.list.size(), 10);
    EXPECT_EQ(m.list.at(0), QStringLiteral("E0"));
    EXPECT_EQ(m.list.at(8), QString());
    EXPECT_EQ(m.list.at(9), QStringLiteral("Next Page"));
    panel.nextListPage();
    panel.nextListPage();
    m = shown();
    EXPECT_EQ(panel.listPage(), 2);
    EXPECT_EQ(m.list.at(0), QStringLiteral("E16"));
    EXPECT_EQ(m.list.at(1), QString());
    EXPECT_EQ(m.list.at(8), QStringLiteral("Previous Page"));
    EXPECT_EQ(m.list.at(9), QString());
    panel.nextListPage();
    EXPECT_EQ(panel.listPage(), 2);
    EXPECT_EQ(panel.listItemText(0), QStringLiteral("E16"));
}

TEST(PanelTcEntry, TypedTimecodes)
{
    TcEntry e;
    e.parse(QStringLiteral("01:02:03;04"));
    EXPECT_EQ(e.toString(false), QStringLiteral("01:02:03:04"));
    EXPECT_EQ(e.toString(true), QStringLiteral("01:02:03;04"));
    PanelController panel(1);
    panel.setSearchTcRange(0x01020304, -1);
    EXPECT_EQ(panel.tcFrom().toString(false), QStringLiteral("01:02:03:04"));
}

TEST(PanelTcEntry, TypedTimecodeAgainstTheServerFrameRate)
{
    // No server link: the frame limit is 0, so only frame 0 passes.
    SettingData settings;
    PanelController panel(1);
    struct Case {
        const char *typed;
        int expected;
    };
    for (const Case c : {Case{"01:02:03:00", 0x01020300}, Case{"01:02:03:01", -1}, Case{"25:00:00:00", -1},
                         Case{"00:61:00:00", -1}}) {
        panel.typedTcFrom().parse(QString::fromLatin1(c.typed));
        EXPECT_EQ(tcFromPanelInput(&panel), c.expected) << c.typed;
    }
    EXPECT_EQ(tcFromPanelInput(nullptr), -1);
}

TEST(PanelSearch, DatesKeywordsAndSavedSearches)
{
    PanelController panel(1);
    PanelLcdState &st = panel.lcdState();

    // A date fills the typed from-timecode and the typed digits 2 to 7.
    panel.setSearchDate(QDate(2026, 12, 17));
    EXPECT_EQ(panel.tcFrom().toString(false), QStringLiteral("20:26:12:17"));
    EXPECT_EQ(panel.tcTo().toString(false), QStringLiteral("00:00:01:01"));
    EXPECT_EQ(panel.typedDigits().keys(), (QList<int>{2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(panel.typedDigits().value(2), 2);
    EXPECT_EQ(panel.typedDigits().value(7), 2);

    // Each shown part reaches the LCD as its extended message.
    PanelSearchParams params;
    params.type = 1;
    params.number1 = 3;
    params.metadata.from = QDate(2026, 1, 2);
    params.metadata.keywordMask = 5;
    params.metadata.rating = 2;
    params.metadata.keywords = QStringList{QStringLiteral("goal"), QStringLiteral("")};
    params.metadata.number = 4;
    QStringList seen;
    QObject::connect(&st, &PanelLcdState::sigMsgExChanged, [&] {
        const LcdMsgEx m = readLcdMsgEx(st.m_msgEx);
        seen << QStringLiteral("%1:%2%3%4").arg(m.code).arg(m.text, m.list.join(QLatin1Char(','))).arg(m.value);
    });
    panel.applySearchParams(params);
    EXPECT_EQ(seen, (QStringList{QStringLiteral("6:2026/01/020"), QStringLiteral("7:0"), QStringLiteral("3:5"),
                                 QStringLiteral("4:2"), QStringLiteral("2:goal,0")}));
    EXPECT_EQ(st.m_strTitle, QStringLiteral("Search"));
    EXPECT_EQ(panel.searchParams().number1, 3);

    // Criteria by search type.
    const QMap<int, QString> keyword = panel.searchCriteria(panel.searchParams().metadata);
    EXPECT_EQ(keyword.value(1), QStringLiteral("goal\r"));
    EXPECT_EQ(keyword.value(3), QStringLiteral("5"));
    EXPECT_EQ(keyword.value(2), QStringLiteral("2"));
    EXPECT_EQ(keyword.value(4), QStringLiteral("2026-01-02/"));
    EXPECT_EQ(keyword.value(7), QStringLiteral("4"));
    PanelMetadata named;
    named.text = QStringLiteral("Final");
    named.lastNumber = 9;
    named.from = QDate(2026, 1, 2);
    panel.setSearchType(3);
    EXPECT_EQ(panel.searchCriteria(named), (QMap<int, QString>{{0, QStringLiteral("Final")}}));
    panel.setSearchType(2);
    EXPECT_EQ(panel.searchCriteria(named),
              (QMap<int, QString>{{4, QStringLiteral("2026-01-02/")}, {5, QStringLiteral("9")}}));
    EXPECT_TRUE(panel.searchCriteria(PanelMetadata()).isEmpty());

    // Saved under its type and started afresh; taken back by type.
    panel.applySearchParams(params);
    panel.saveSearchParams();
    EXPECT_EQ(panel.searchParams().type, 0);
    EXPECT_TRUE(panel.applyMetadataEdit(1, false));
    EXPECT_EQ(panel.searchParams().metadata.keywords.first(), QStringLiteral("goal"));
    EXPECT_FALSE(panel.applyMetadataEdit(2, false));
    EXPECT_EQ(panel.searchType(), 2);
    EXPECT_FALSE(panel.applyMetadataEdit(1, true));
    panel.clearMetadataEdit();
    EXPECT_EQ(panel.searchParams().number1, 1);
    EXPECT_EQ(panel.searchParams().metadata.rating, -1);
    EXPECT_TRUE(panel.searchParams().metadata.keywords.isEmpty());
}

TEST(PanelSearch, TheSearchWindowTitleFollowsTheType)
{
    PanelController panel(1);
    auto window = std::make_unique<QWidget>();
    panel.setSearchWindow(window.get());
    struct Case {
        int type;
        const char *title;
    };
    for (const Case c : {Case{1, "Search"}, Case{2, "Search (TC)"}, Case{3, "Search (Clip name)"},
                         Case{4, "Other Angle"}}) {
        panel.setSearchType(c.type);
        QCoreApplication::processEvents();  // the title is set queued
        EXPECT_EQ(window->windowTitle(), QString::fromLatin1(c.title));
    }
    // A closed window is left alone.
    window.reset();
    panel.setSearchType(1);
    QCoreApplication::processEvents();
}
