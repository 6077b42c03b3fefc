// The main controller after a whole start-up against a scripted manager:
// output channels and playlist controllers, manager events on the channels,
// the keyboard, the panel key gate and key map, the clip clipboard and the
// drag-and-drop checks. Each test runs in a process of its own (one
// controller per process).
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "AppClipManager.h"
#include "ClipName.h"
#include "ConfirmDialog.h"
#include "ControllerTestSupport.h"
#include "CutoutController.h"
#include "DisplayMng.h"
#include "DragDropLabel.h"
#include "MainController.h"
#include "MediaGatewayController.h"
#include "OperatorMessage.h"
#include "PanelLcdView.h"
#include "FakeCardLib.h"
#include "Zx60Module.h"
#include "PgmController.h"
#include "Playlist.h"
#include "PlaylistController.h"
#include "PlaylistMng.h"
#include "ServerListWidget.h"
#include "ServerSelectDialog.h"
#include "SettingData.h"
#include "SimPanel.h"
#include "SplashWindow.h"
#include "GraphView.h"
#include "StoryBoard.h"
#include "UIBrowser.h"
#include "UIFolderDialog.h"
#include "UISetting.h"
#include "XAVCServerController.h"

using namespace ctltest;

namespace {

const char kLocal[] = "15000002";

class Wiring : public ::testing::Test {
protected:
    // A local server with the given output channels (channel -> port) and
    // cameras 1 to 4 on ports 4 to 7, holding clips 111A, 112A, 113A.
    void start(const QMap<int, int> &outputs, int panelMode = 0, QMap<int, int> panelConfig = {{1, 3}, {2, 4}})
    {
        useShortClientWaits();
        // Panel 1 is plugged in: the main panel stays in use only while
        // its hardware is there.
        if (plugPanel) {
            ASSERT_EQ(0u, panelSim.plug());
        }
        ASSERT_TRUE(mgr.start());
        script = std::make_unique<ScriptedManager>(mgr);
        mgr.setReply(13, qvr::StatusSuccess, payload(qint32(0)));  // transfers accepted
        if (prepareManager)
            prepareManager(mgr);
        ScriptedServer server = makeServer(QLatin1String(kLocal), QStringLiteral("127.0.0.2"), 3);
        server.settings.map21 = outputs;
        server.settings.map22 = {{1, 4}, {2, 5}, {3, 6}, {4, 7}};
        if (prepareServer)
            prepareServer(server);
        script->setServers({server});
        window = std::make_unique<KuvoCorvalManagerBrowser>();
        mc = MainController::instance();
        mc->setMainWindow(window.get());
        mc->setRemoteControlPort(0);
        settings = SettingData::current();
        settings->m_strPrimaryQvrMngIp = mgr.address().toString();
        settings->m_strPrimaryQvrMngPort = QString::number(mgr.port());
        settings->m_strXAVServerIp = QStringLiteral("127.0.0.2");
        settings->m_bIsTcFromXavc = tcFromCards;
        settings->m_iPanelMode = panelMode;
        settings->PanelConfig = panelConfig;
        settings->m_bLoopRecOn = loopRecOn;
        if (prepareSettings)
            prepareSettings(*settings);
        QDir().mkpath(SettingData::getAppDataPath());
        settings->saveSetting(SettingData::getAppDataPath() + QStringLiteral("Setting.xml"));
        QObject::connect(mc, &MainController::sigInitDone, [this] { ++initDone; });
        setOperatorMessageHook([this](const QString &, const QString &text) { messages << text; });
        if (plugPanel) {
            mc->initPanels();
            ASSERT_TRUE(waitUntil([this] { return mc->isPanelConnected(1); }, 3000));
        }
        QMetaObject::invokeMethod(mc, "init", Qt::DirectConnection);
        waitUntil([&] { return !mc->isStartingUp(); }, 30000);
        setOperatorMessageHook(nullptr);
        browser = window->browser();
        link = mc->serverLink().get();
        if (expectInit) {
            ASSERT_EQ(initDone, 1);
        }
    }
    void TearDown() override
    {
        if (mc)
            QMetaObject::invokeMethod(mc, "quit", Qt::DirectConnection);
    }
    // Answers the next confirmation dialog with the button of the result.
    static void answerNextDialog(int result)
    {
        auto *timer = new QTimer;
        QObject::connect(timer, &QTimer::timeout, timer, [timer, result] {
            ConfirmDialog *d = ConfirmDialog::current();
            if (!d || !d->isVisible())
                return;
            timer->stop();
            timer->deleteLater();
            d->done(result);
        });
        timer->start(10);
    }
    int requests(int cmd) const { return mgr.requestCount(cmd); }

    std::function<void(ScriptedServer &)> prepareServer;
    std::function<void(sim::FakeManager &)> prepareManager;
    std::function<void(SettingData &)> prepareSettings;
    bool tcFromCards = false;
    bool plugPanel = true;
    simpanel::SimPanel panelSim{"\\\\?\\usb#vid_054e&pid_0231#controller-panel", 0};
    bool expectInit = true;
    bool loopRecOn = false;
    QStringList messages;

    sim::FakeManager mgr;
    std::unique_ptr<ScriptedManager> script;
    std::unique_ptr<KuvoCorvalManagerBrowser> window;
    MainController *mc = nullptr;
    SettingData *settings = nullptr;
    UIBrowser *browser = nullptr;
    XAVCServerController *link = nullptr;
    int initDone = 0;
};

}  // namespace

TEST_F(Wiring, ThreeOutputChannelsAreNumberedByBitWithTheirPlaylistControllers)
{
    start({{1, 1}, {2, 2}, {4, 3}});
    EXPECT_EQ(mc->pgmNumbers(), (QList<PgmNum>{1, 2, 4}));
    for (PgmNum pgm : {1, 2, 4}) {
        SCOPED_TRACE(pgm);
        ASSERT_NE(mc->pgmPlaylistController(pgm), nullptr);
        EXPECT_EQ(mc->pgmPlaylistController(pgm)->objectName(), QStringLiteral("PlaylistController_PGM%1").arg(pgm));
        EXPECT_EQ(mc->pgmController(pgm)->m_strLiveServerId, QLatin1String(kLocal));
    }
    // Viewer slots 0 and 1 show channels 1 and 2; no slot shows channel 4.
    EXPECT_EQ(mc->pgmController(1)->m_pViewer, browser->viewer(0));
    EXPECT_EQ(mc->pgmController(2)->m_pViewer, browser->viewer(1));
    EXPECT_EQ(mc->pgmController(4)->m_pViewer, nullptr);
    EXPECT_FALSE(browser->loopPlayButton(true)->isEnabled());
    EXPECT_FALSE(browser->loopPlayButton(false)->isEnabled());
    // All playlist controllers: the channels' first, then panels 1, 2, 255.
    QStringList names;
    for (const auto &c : mc->playlistControllers())
        names << c->objectName();
    EXPECT_EQ(names, (QStringList{"PlaylistController_PGM1", "PlaylistController_PGM2", "PlaylistController_PGM4",
                                  "PlaylistController_Panel1", "PlaylistController_Panel2",
                                  "PlaylistController_Panel255"}));
    EXPECT_EQ(mc->mainPlaylistController()->objectName(), QStringLiteral("PlaylistController_Main"));
    // A second run (panel changes) replaces the panel and main controllers.
    const auto oldMain = mc->mainPlaylistController();
    mc->createPlaylistControllers();
    EXPECT_NE(mc->mainPlaylistController(), oldMain);
    EXPECT_EQ(mc->playlistControllers().size(), 6);
}

TEST_F(Wiring, OneOutputChannelDisablesTheLowerLoopButtonOnly)
{
    start({{1, 1}});
    EXPECT_EQ(mc->pgmNumbers(), QList<PgmNum>{1});
    EXPECT_TRUE(browser->loopPlayButton(true)->isEnabled());
    EXPECT_FALSE(browser->loopPlayButton(false)->isEnabled());
}

TEST_F(Wiring, APanelWithOneChannelGetsANullSecondChannel)
{
    start({{1, 1}});
    const auto panel1 = mc->panelPlaylistController(1);
    ASSERT_NE(panel1, nullptr);
    EXPECT_EQ(panel1->firstPgm(), mc->pgmController(1).get());
    EXPECT_EQ(panel1->secondPgm(), nullptr);
}

TEST_F(Wiring, TheFirstPanelsPlaylistControllerDrivesTheStoryboard)
{
    start({{1, 1}});
    const auto panel1 = mc->panelPlaylistController(1);
    ASSERT_NE(panel1, nullptr);
    ASSERT_NE(browser->ui.m_clipBoardWidget, nullptr);
    EXPECT_EQ(panel1->storyBoard(), static_cast<PlaylistBoard *>(browser->ui.m_clipBoardWidget));
    EXPECT_EQ(mc->mainPlaylistController()->storyBoard(), nullptr);
    // Named after the size setting, with its drop marker made.
    StoryBoard *board = browser->ui.m_clipBoardWidget;
    EXPECT_EQ(board->ui.m_btnChangeSize->text(),
              SettingData::current()->m_bPLSamllSize ? QStringLiteral("Small") : QStringLiteral("Large"));
    EXPECT_NE(board->ui.m_pGraphView->marker(), nullptr);
}

TEST_F(Wiring, APanelWithTwoChannelsGetsBoth)
{
    start({{1, 1}, {2, 2}});
    const auto panel1 = mc->panelPlaylistController(1);
    ASSERT_NE(panel1, nullptr);
    EXPECT_EQ(panel1->firstPgm(), mc->pgmController(1).get());
    EXPECT_EQ(panel1->secondPgm(), mc->pgmController(2).get());
}

TEST_F(Wiring, InitRunsOnceHoweverOftenTheSplashPaints)
{
    start({{1, 1}});
    const int serverLists = requests(2);
    QMetaObject::invokeMethod(mc, "init", Qt::DirectConnection);
    waitUntil([&] { return !mc->isStartingUp(); }, 30000);
    QMetaObject::invokeMethod(mc, "init", Qt::DirectConnection);
    waitUntil([&] { return !mc->isStartingUp(); }, 30000);
    EXPECT_EQ(initDone, 1);
    EXPECT_EQ(requests(2), serverLists);
    EXPECT_EQ(mc->pgmNumbers(), QList<PgmNum>{1});
}

TEST_F(Wiring, LoadDoneAndSpeedEventsBringTheChannelAlong)
{
    start({{1, 1}, {2, 2}});
    PgmController *pgm = mc->pgmController(1).get();
    DisplayMng *display = browser->displayMng();

    // No channel 4: nothing happens.
    mc->loadClipDone(QLatin1String(kLocal), 4, ClipNum(0, 0, 0, 1), true, 0);
    EXPECT_EQ(pgm->m_iSourceType, 1);

    mc->loadClipDone(QLatin1String(kLocal), 1, ClipNum(0, 0, 1, 1), true, 0);
    EXPECT_EQ(pgm->m_clipNum, ClipNum(0, 0, 1, 1));
    EXPECT_EQ(pgm->m_iSourceType, 2);
    EXPECT_EQ(pgm->m_strClipServerId, QLatin1String(kLocal));
    EXPECT_TRUE(browser->loopPlayButton(true)->isEnabled());

    // A failed load keeps the clip unless bit 0 asks to clear it; -1 drops
    // the source.
    mc->loadClipDone(QLatin1String(kLocal), 1, ClipNum(0, 0, 2, 1), false, 0);
    EXPECT_EQ(pgm->m_clipNum, ClipNum(0, 0, 1, 1));
    EXPECT_EQ(pgm->m_iSourceType, 2);
    mc->loadClipDone(QLatin1String(kLocal), 1, ClipNum(), false, 1);
    EXPECT_FALSE(pgm->m_clipNum.isValid());
    EXPECT_EQ(pgm->m_iLoadFlags, 1);
    mc->loadClipDone(QLatin1String(kLocal), 1, ClipNum(), false, -1);
    EXPECT_EQ(pgm->m_iSourceType, 0);

    // Speed texts: percent over the port's frame-rate ratio.
    // A star marks normal play on a high-frame-rate port, not while cued.
    struct Case {
        int speed;
        int ratio;
        int status;
        const char *text;
    };
    const Case cases[] = {{100, 1, 3, "100"}, {100, 2, 3, "*50"}, {100, 2, 2, "50"}, {25, 2, 3, "12"},
                          {1, 2, 3, "0.50"},  {0, 2, 3, "0"},     {-50, 1, 3, "-50"}, {50, 0, 3, "50"},
                          {-1, 2, 3, "-0.50"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        pgm->m_iStatus = c.status;
        qvr::PortState state;
        state.frameRatio = c.ratio;
        link->onPortStates(QLatin1String(kLocal), {{pgm->m_iOutPort, state}});
        mc->pgmSpeedChanged(1, c.speed);
        EXPECT_EQ(display->overlayText(1, 6), QLatin1String(c.text));
    }
    EXPECT_EQ(pgm->m_iCurSpeed, 0);  // -1 / 2 cut toward zero
}

TEST_F(Wiring, ManagerPushesReachTheChannelThroughTheQueue)
{
    start({{1, 1}});
    PgmController *pgm = mc->pgmController(1).get();
    mgr.sendPush(113, payload(qint32(pgm->m_iOutPort), qint32(1), ServerClipId(QLatin1String(kLocal), QStringLiteral("113A")),
                              true, QString(), QByteArray("x"), qint32(0)));
    EXPECT_TRUE(waitUntil([&] { return pgm->m_clipNum == ClipNum(0, 0, 2, 1); }, 3000));
}

TEST_F(Wiring, CopyDoneRefreshesOnlyTheDestination)
{
    start({{1, 1}});
    browser->setCellText(UIBrowser::UpperRow, 1, 0, QStringLiteral("stale source"));
    browser->setCellText(UIBrowser::UpperRow, 1, 5, QStringLiteral("stale destination"));
    mc->copyClipDone(ClipNum(0, 0, 0, 1), ClipNum(0, 0, 5, 1));
    EXPECT_EQ(browser->cellText(UIBrowser::UpperRow, 1, 0), QStringLiteral("stale source"));
    EXPECT_EQ(browser->cellText(UIBrowser::UpperRow, 1, 5), QString());  // no clip there
}

TEST_F(Wiring, CursorMovesByMode)
{
    start({{1, 1}});
    struct Step {
        const char *what;
        UIMode mode;
        void (MainController::*key)();
        ClipNum local;
        bool lower;
        bool network;
        int networkSlot;
    };
    // From slot 8 of bank 0 in Split mode.
    const Step steps[] = {
        {"split down", Split, &MainController::shortcutCursorDown, ClipNum(0, 0, 9, 1), false, false, 0},
        {"split down into the lower row", Split, &MainController::shortcutCursorDown, ClipNum(0, 1, 0, 1), true, false, 0},
        {"split up back to the upper row", Split, &MainController::shortcutCursorUp, ClipNum(0, 0, 9, 1), false, false, 0},
        {"split down again", Split, &MainController::shortcutCursorDown, ClipNum(0, 1, 0, 1), true, false, 0},
        {"to network copy: the cursor moves to the network row", NetWorkCopy, nullptr, ClipNum(0, 0, 0, 1), false, true, 0},
        {"network up at slot 0 returns to local slot 9", NetWorkCopy, &MainController::shortcutCursorUp, ClipNum(0, 0, 9, 1), false, false, 0},
        {"network down from local slot 9 enters the network row", NetWorkCopy, &MainController::shortcutCursorDown, ClipNum(0, 0, 9, 1), false, true, 0},
        {"network down in the network row", NetWorkCopy, &MainController::shortcutCursorDown, ClipNum(0, 0, 9, 1), false, true, 1},
        {"back to split: the lower row at the network slot", Split, nullptr, ClipNum(0, 1, 1, 1), true, false, 1},
        {"clip board with the cursor in the lower row: down does nothing", ClipBoard, &MainController::shortcutCursorDown, ClipNum(0, 1, 1, 1), true, false, 1},
    };
    browser->setCurCursor(8, 1);
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        mc->prepareToChangeUIMode(s.mode);
        if (s.key)
            (mc->*s.key)();
        EXPECT_EQ(mc->localCursor(), s.local);
        EXPECT_EQ(mc->cursorInLowerRow(), s.lower);
        EXPECT_EQ(mc->cursorInNetworkRow(), s.network);
        EXPECT_EQ(mc->networkCursor().loc.slot, s.networkSlot);
    }
}

TEST_F(Wiring, CamerasStopAtTheirEndsAndPagesAtTheirs)
{
    start({{1, 1}});
    mc->prepareToChangeUIMode(Split);
    for (int i = 0; i < 8; ++i)
        mc->shortcutCursorRight();
    EXPECT_EQ(mc->localCursor().camera, 4);
    settings->m_iPortCount = 7;
    for (int i = 0; i < 8; ++i)
        mc->shortcutCursorRight();
    EXPECT_EQ(mc->localCursor().camera, 6);
    for (int i = 0; i < 8; ++i)
        mc->shortcutCursorLeft();
    EXPECT_EQ(mc->localCursor().camera, 1);
    // PgUp is the next page, PgDown the previous one; both stop at the ends.
    mc->gotoPage(9);
    mc->shortcutPageDown();
    EXPECT_EQ(browser->page(), 9);
    mc->gotoPage(0);
    mc->shortcutPageUp();
    EXPECT_EQ(browser->page(), 0);
    // Alt+Down on bank 8 with bank 9 disabled does nothing; End takes bank 8.
    mc->gotoBank(8);
    browser->bankButton(9)->setEnabled(false);
    mc->shortcutBankDown();
    EXPECT_EQ(browser->bank(), 8);
    mc->gotoBank(2);
    mc->shortcutEnd();
    EXPECT_EQ(browser->bank(), 8);
    browser->bankButton(9)->setEnabled(true);
    mc->shortcutEnd();
    EXPECT_EQ(browser->bank(), 9);
}

TEST_F(Wiring, ShortcutsOnTheMainWindow)
{
    start({{1, 1}});
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // F2 twice returns to single-clip selection; the main panel follows.
    QTest::keyClick(window.get(), Qt::Key_F2);
    EXPECT_EQ(mc->clipSelMode(), 1);
    EXPECT_EQ(mc->mainPanel()->m_iClipSelMode, 1);
    QTest::keyClick(window.get(), Qt::Key_F2);
    EXPECT_EQ(mc->clipSelMode(), 0);
    EXPECT_EQ(mc->mainPanel()->m_iClipSelMode, 0);
    // Ctrl+Shift+V changes nothing.
    const ClipNum cursor = mc->localCursor();
    QTest::keyClick(window.get(), Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(mc->localCursor(), cursor);
    EXPECT_FALSE(mc->clipboard().isValid());
    // Shift+F2 from Viewer enters Settings; again returns to Viewer.
    mc->prepareToChangeUIMode(Viewer);
    QTest::keyClick(window.get(), Qt::Key_F2, Qt::ShiftModifier);
    EXPECT_EQ(mc->uiMode(), Settings);
    QTest::keyClick(window.get(), Qt::Key_F2, Qt::ShiftModifier);
    EXPECT_EQ(mc->uiMode(), Viewer);
    // F7 from Viewer after NetWorkCopy was last clicks its button.
    browser->networkServerBox()->addItem(QStringLiteral("other"), QStringLiteral("15000003"));
    mc->prepareToChangeUIMode(NetWorkCopy);
    mc->prepareToChangeUIMode(Viewer);
    QTest::keyClick(window.get(), Qt::Key_F7);
    EXPECT_EQ(mc->uiMode(), NetWorkCopy);
}

TEST_F(Wiring, F3LoadsTheTypedClipOnTheControlledChannels)
{
    start({{1, 1}});
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    const int loads = requests(15);
    browser->clipInput()->setText(QStringLiteral("not a clip"));
    QTest::keyClick(window.get(), Qt::Key_F3);
    browser->clipInput()->setText(QStringLiteral("112a"));
    QTest::keyClick(window.get(), Qt::Key_F3);
    ASSERT_TRUE(mgr.waitForRequests(15, loads + 1, 3000));
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(requests(15), loads + 1);
}

TEST_F(Wiring, AltPWithoutAnEnabledPanelDoesNothing)
{
    plugPanel = false;
    start({{1, 1}}, 0, {{1, 2}, {2, 4}});
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    mc->loadClipDone(QLatin1String(kLocal), 1, ClipNum(0, 0, 0, 1), true, 0);
    const int plays = requests(20);
    QTest::keyClick(window.get(), Qt::Key_P, Qt::AltModifier);
    waitUntil([] { return false; }, 200);
    EXPECT_EQ(requests(20), plays);
}

TEST_F(Wiring, ThePasteConsumesTheClipboard)
{
    start({{1, 1}});
    mc->prepareToChangeUIMode(Split);
    const int transfers = requests(13);
    browser->setCurCursor(0, 1);
    mc->shortcutCopy();
    EXPECT_EQ(mc->clipboard(), ClipNum(0, 0, 0, 1));
    browser->setCurCursor(5, 1);
    mc->shortcutPaste();
    EXPECT_FALSE(mc->clipboard().isValid());
    ASSERT_TRUE(mgr.waitForRequests(13, transfers + 1, 3000));
    mc->shortcutPaste();  // nothing left to paste
    // A clip-bank copy pasted on the playlist bank: nothing.
    browser->setCurCursor(0, 1);
    mc->shortcutCopy();
    mc->gotoBank(9);
    browser->setCurCursor(0, 1);
    mc->shortcutPaste();
    // Onto a clip being made or recorded: refused.
    mc->gotoBank(0);
    browser->setCurCursor(0, 1);
    mc->shortcutCopy();
    browser->setCurCursor(1, 1);
    mc->shortcutPaste();
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(requests(13), transfers + 1);
}

TEST_F(Wiring, DragAndDropChecks)
{
    start({{1, 1}});
    mc->prepareToChangeUIMode(Split);
    struct Case {
        const char *what;
        ClipNum from;
        ClipNum to;
        bool copy;
    };
    const Case cases[] = {
        {"clip to an empty slot", ClipNum(0, 0, 0, 1), ClipNum(0, 0, 5, 1), true},
        {"clip onto a clip", ClipNum(0, 0, 0, 1), ClipNum(0, 0, 1, 1), false},
        {"from an empty slot", ClipNum(0, 0, 6, 1), ClipNum(0, 0, 5, 1), false},
        {"clip bank to playlist bank", ClipNum(0, 0, 0, 1), ClipNum(0, 9, 0, 1), false},
        {"playlist bank to clip bank", ClipNum(0, 9, 0, 1), ClipNum(0, 0, 5, 1), false},
        {"remote without a network server", ClipNum(0, 0, 0, 1), ClipNum(0, 0, 5, 1, true), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(mc->canCopy(c.from, c.to), c.copy);
    }
    EXPECT_TRUE(mc->canCopyOrMove(ClipNum(0, 0, 0, 1)));
    EXPECT_FALSE(mc->canCopyOrMove(ClipNum(0, 0, 6, 1)));
    EXPECT_TRUE(mc->dragImage(ClipNum(0, 0, 0, 1)).isNull());
    // Dropping a cell onto itself sends nothing; a copy sends one transfer.
    const int transfers = requests(13);
    mc->copyOrMove(ClipNum(0, 0, 0, 1), ClipNum(0, 0, 0, 1), false);
    mc->copyOrMove(ClipNum(0, 0, 0, 1), ClipNum(0, 0, 5, 1), false);
    ASSERT_TRUE(mgr.waitForRequests(13, transfers + 1, 3000));
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(requests(13), transfers + 1);
}

TEST_F(Wiring, PanelKeyGateFollowsTheWindowsAndTheKeyMapRunsTheActions)
{
    start({{1, 1}});
    // The settings window open: keys of the main panel pass, others not.
    browser->settingWidget()->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(mc->panelKeyDown(2, 0, 2), -1);
    EXPECT_EQ(mc->panelKeyDown(2, 0, 1), 0);
    QCoreApplication::processEvents();
    browser->settingWidget()->hide();
    QCoreApplication::processEvents();

    std::shared_ptr<PanelController> panel2 = mc->panelController(2);
    panel2->setBlocked(false);  // as an assigned panel
    mc->setupSelectPageSoftKeys(2);
    QList<int> ran;
    mc->setPanelCommand(5, [&](PanelController *p) { ran << p->id(); });
    // The page selection (SHIFT+PRV_CTL) of a panel that is not the main one:
    // its title and hint, no dialog.
    mc->startSelectPage(panel2.get());
    EXPECT_EQ(panel2->action(), 6);
    EXPECT_EQ(panel2->lcdState().m_strTitle,
              QStringLiteral("Select page:\n[MENU] Cancel          [F1-F10] Select Page"));
    // Page selection lets only F1-F10 and MENU through: PLAY is refused.
    EXPECT_EQ(mc->panelKeyDown(5, 0, 2), -1);
    panel2->clearKeyFlags();
    EXPECT_EQ(mc->panelKeyDown(5, 0, 2), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, QList<int>{2});
}

namespace {

const char kMessageA[] =
    "KVB-T630 configuration is not correct.\nPlease confirm the number of KVB-T630 board inserted in PC.\nWhen it is "
    "correct,  please turn off PC and reboot.";
const char kMessageB[] = "DipSW setting on KVB-630 are not correct.\nPlease check these DipSW setting.";

struct CardCase {
    const char *what;
    bool tcFromCards;
    int cards;
    int board1;
    int board2;
    int channels;  // the local server's portCount1 + portCount2
    const char *message;  // null: start-up goes through
};

void PrintTo(const CardCase &c, std::ostream *os) { *os << c.what; }

class CardCheck : public Wiring, public ::testing::WithParamInterface<CardCase> {};

}  // namespace

TEST_P(CardCheck, StartsOrStopsWithTheCardMessage)
{
    const CardCase c = GetParam();
    static fakecard::Rig rig;
    rig = fakecard::Rig();
    rig.cards[0] = fakecard::standardCard(uint32_t(c.board1));
    rig.cards[1] = fakecard::standardCard(uint32_t(c.board2));
    rig.cards[0].present = c.cards >= 1;
    rig.cards[1].present = c.cards >= 2;
    fakecard::Rig::current() = &rig;
    Zx60Module::setLibFactory(&fakecard::makeLib);
    Zx60Module::setDiscoveryPauseMs(0);
    tcFromCards = c.tcFromCards;
    expectInit = c.message == nullptr;
    prepareServer = [&](ScriptedServer &s) {
        s.settings.portCount1 = c.channels - c.channels / 2;
        s.settings.portCount2 = c.channels / 2;
    };
    start({{1, 1}});
    if (c.message) {
        EXPECT_EQ(initDone, 0);
        EXPECT_EQ(messages, QStringList{QLatin1String(c.message)});
        EXPECT_TRUE(mc->pgmNumbers().isEmpty());  // nothing after the check
    } else {
        EXPECT_EQ(initDone, 1);
        EXPECT_TRUE(messages.isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, CardCheck,
    ::testing::Values(CardCase{"no check without card timecode", false, 0, 0, 0, 2, nullptr},
                      CardCase{"two cards, boards 1 and 0", true, 2, 1, 0, 2, nullptr},
                      CardCase{"one card on board 1", true, 1, 1, 0, 2, kMessageA},
                      CardCase{"no card", true, 0, 0, 0, 2, kMessageA},
                      CardCase{"two cards on one board number", true, 2, 0, 0, 2, kMessageB},
                      CardCase{"a board number above 1", true, 2, 0, 2, 2, kMessageB},
                      CardCase{"nine channels for two cards", true, 2, 0, 1, 9, kMessageA}),
    [](const ::testing::TestParamInfo<CardCase> &info) {
        std::string name = info.param.what;
        for (char &ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST_F(Wiring, UnreachableManagerEndsTheStartUpBeforeAnyChannel)
{
    expectInit = false;
    useShortClientWaits();
    window = std::make_unique<KuvoCorvalManagerBrowser>();
    mc = MainController::instance();
    mc->setMainWindow(window.get());
    mc->setRemoteControlPort(0);
    settings = SettingData::current();
    settings->m_strPrimaryQvrMngIp = QStringLiteral("127.0.0.1");
    settings->m_strPrimaryQvrMngPort = QString::number(1);  // nothing listens there
    QDir().mkpath(SettingData::getAppDataPath());
    settings->saveSetting(SettingData::getAppDataPath() + QStringLiteral("Setting.xml"));
    QObject::connect(mc, &MainController::sigInitDone, [this] { ++initDone; });
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, timer, [this, timer] {
        if (!mc->addressWindow().isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        mc->addressWindow().m_btnCancel->click();
    });
    timer->start(20);
    QMetaObject::invokeMethod(mc, "init", Qt::DirectConnection);
    waitUntil([&] { return !mc->isStartingUp(); }, 30000);
    EXPECT_EQ(initDone, 0);
    EXPECT_TRUE(mc->pgmNumbers().isEmpty());
    EXPECT_TRUE(mc->playlistControllers().isEmpty());
    EXPECT_TRUE(mc->panelController(1)->lcdState().m_strTitle.isEmpty());  // no LCD states
}

TEST_F(Wiring, DeletedActiveItemMovesThePositionToTheNextOtherItem)
{
    start({{1, 1}});
    const QString x = QStringLiteral("112A");
    struct Case {
        const char *what;
        QStringList items;
        int active;
        int expected;
    };
    const Case cases[] = {
        {"next other item", {"111A", "112A", "113A"}, 1, 1},
        {"over further entries of the clip", {"112A", "111A", "112A", "112A", "114A"}, 2, 1},
        {"none after it: the last item", {"111A", "113A", "112A"}, 2, 1},
        {"nothing left", {"112A", "112A"}, 0, 0},
    };
    const ClipLoc loc = ClipLoc::fromString(QStringLiteral("PL14"));
    const auto ctrl = mc->panelPlaylistController(1);
    ASSERT_NE(ctrl, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto playlist = std::make_shared<Playlist>(loc, QLatin1String(kLocal));
        PlaylistMng::instance()->localPlaylists[loc] = playlist;
        // Chosen first: choosing refreshes the items' clips, which these
        // bare items do not have.
        ctrl->setCurPlaylist(loc, false, false);
        for (const QString &id : c.items) {
            PlaylistItem item;
            item.serverId = QLatin1String(kLocal);
            item.clipId = id;
            playlist->items.append(item);
        }
        ctrl->setActivePos(c.active);
        mc->deleteClipDone(QLatin1String(kLocal), ClipNum::fromString(x));
        EXPECT_EQ(ctrl->activePos(), c.expected);
        EXPECT_FALSE(ctrl->usesClip(QLatin1String(kLocal), ClipNum::fromString(x)));
    }
}

TEST_F(Wiring, ExitAsksTwiceAndStopsRecordingOnlyWhenAsked)
{
    start({{1, 1}});
    // Answers the confirmation dialogs in turn: 1 yes, 2 no.
    QList<int> answers;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ConfirmDialog *d = ConfirmDialog::current();
        if (d && d->isVisible() && !answers.isEmpty())
            d->done(answers.takeFirst());
    });
    timer.start(10);
    const int stops = requests(28);
    auto exit = [this] {
        bool result = false;
        QMetaObject::invokeMethod(mc, "exit", Qt::DirectConnection, Q_RETURN_ARG(bool, result));
        return result;
    };
    answers = {2};
    EXPECT_FALSE(exit());
    answers = {1, 2};
    EXPECT_TRUE(exit());
    EXPECT_TRUE(answers.isEmpty());
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(requests(28), stops);
    EXPECT_EQ(requests(29), 0);
}

TEST_F(Wiring, RecordingStateFollowsTheLocalServerOnly)
{
    start({{1, 1}});
    mc->recordStateChanged(QLatin1String(kLocal), true, {{1, true}});
    EXPECT_FALSE(mc->isRecording());  // a port map changes only the port indicators
    mc->recordStateChanged(QStringLiteral("15000003"), true, {});
    EXPECT_FALSE(mc->isRecording());
    mc->recordStateChanged(QLatin1String(kLocal), true, {});
    EXPECT_TRUE(mc->isRecording());
    // The record button now stops: command 28; otherwise it starts: 27.
    const int stops = requests(28);
    mc->toggleRecordButton();
    ASSERT_TRUE(mgr.waitForRequests(28, stops + 1, 3000));
    mc->recordStateChanged(QLatin1String(kLocal), false, {});
    const int starts = requests(27);
    mc->toggleRecordButton();
    ASSERT_TRUE(waitUntil([&] { return requests(27) == starts + 1; }, 3000));
}

TEST_F(Wiring, MarksOnAClipChannel)
{
    start({{1, 1}});
    std::shared_ptr<PanelController> panel = mc->mainPanel();
    ASSERT_NE(panel, nullptr);
    PgmController *pgm = mc->pgmController(1).get();
    // A clip channel whose clip the cache does not hold: one beep, no mark.
    mc->loadClipDone(QLatin1String(kLocal), 1, ClipNum(0, 0, 1, 1), true, 0);
    pgm->m_clipNum = ClipNum(0, 0, 7, 1);
    const int beeps = panel->beepCount();
    const int updates = requests(10);
    mc->markInOut(panel.get(), false, true);
    EXPECT_EQ(panel->beepCount(), beeps + 1);
    // OUT with the latched SHIFT on an available clip: the clip's OUT on the
    // server becomes its last frame.
    pgm->m_clipNum = ClipNum(0, 0, 1, 1);
    mc->markInOut(panel.get(), true, false);
    ASSERT_TRUE(mgr.waitForRequests(10, updates + 1, 3000));
    EXPECT_EQ(panel->beepCount(), beeps + 1);
    // OUT that the channel refuses (the port cannot trim): beep and the
    // reason on the LCD.
    mc->markInOut(panel.get(), false, false);
    EXPECT_EQ(panel->beepCount(), beeps + 2);
    EXPECT_EQ(panel->lcdMessage(), QStringLiteral("Bad value for OUT!"));
}

TEST_F(Wiring, MarksOnALiveChannel)
{
    start({{1, 1}});
    std::shared_ptr<PanelController> panel = mc->mainPanel();
    ASSERT_NE(panel, nullptr);
    PgmController *pgm = mc->pgmController(1).get();
    pgm->m_iSourceType = 1;
    pgm->m_tcCur = makePortTimecode(link, pgm->m_iOutPort, cmn::frames_to_tc(25, false, 250), false);
    pgm->m_tcCur.offset = 250;
    mc->markInOut(panel.get(), false, true);
    EXPECT_EQ(pgm->m_tcIn.offset, 250);
    EXPECT_EQ(pgm->markIn(pgm->m_iCam).offset, 250);
    // An out mark before the in mark clears the camera's in mark.
    pgm->m_tcCur.offset = 200;
    settings->m_bMarkForEachAngle = true;
    mc->markInOut(panel.get(), false, false);
    EXPECT_EQ(pgm->markOut(pgm->m_iCam).offset, 200);
    EXPECT_FALSE(pgm->markIn(pgm->m_iCam).scaled);
    // The latched SHIFT clears the marks of every camera.
    pgm->setMarkOut(3, pgm->m_tcCur);
    mc->markInOut(panel.get(), true, false);
    EXPECT_FALSE(pgm->m_tcOut.scaled);
    for (int cam = 0; cam <= 6; ++cam)
        EXPECT_FALSE(pgm->markOut(cam).scaled) << cam;
    settings->m_bMarkForEachAngle = false;
}

TEST_F(Wiring, InAndOutKeysInThePanelsPlaylistPreviewMarkTheCursorItem)
{
    prepareServer = [](ScriptedServer &s) {
        for (qvr::ClipInfo &c : s.clips) {
            c.frameRateCode = 25;
            c.length = 1000;
            c.inFrame = 100;
            c.outFrame = 199;
            c.startTc = c.inTc = c.outTc = c.value5 = 0;
        }
    };
    start({{1, 1}});
    std::shared_ptr<PanelController> panel = mc->mainPanel();
    ASSERT_NE(panel, nullptr);
    PlaylistController *ctrl = mc->playlistControllerForPanel(panel.get(), false);
    ASSERT_NE(ctrl, nullptr);
    PgmController *pgm = ctrl->firstPgm();
    ASSERT_NE(pgm, nullptr);
    const ClipLoc loc = ClipLoc::fromString(QStringLiteral("PL15"));
    auto playlist = std::make_shared<Playlist>(loc, QLatin1String(kLocal));
    PlaylistMng::instance()->localPlaylists[loc] = playlist;
    ctrl->setCurPlaylist(loc, false, false);
    AppClipObj *clip = AppClipManager::instance()->getLocalClip(ClipNum::fromString(QStringLiteral("111A")));
    ASSERT_NE(clip, nullptr);
    playlist->items.append(ctrl->makeItem(clip));
    ctrl->setActivePos(0);
    PlaylistItem &item = playlist->items[0];
    ASSERT_EQ(item.videoIn, 100);
    ASSERT_EQ(item.videoOut, 199);
    panel->setAction(8);
    int swapKeys = 0;
    mc->setPanelCommand(kPanelAddSwapPointInCommand, [&](PanelController *) { ++swapKeys; });

    // The IN key at the channel's position moves the item's in point.
    pgm->m_tcCur = TimeCode::fromClip(clip, 120);
    int beeps = panel->beepCount();
    panel->keyPressed(20);
    EXPECT_EQ(item.videoIn, 120);
    EXPECT_EQ(panel->beepCount(), beeps);
    // OUT before the in point is a bad value: beep and the reason.
    pgm->m_tcCur = TimeCode::fromClip(clip, 110);
    mc->markInOut(panel.get(), false, false);
    EXPECT_EQ(item.videoOut, 199);
    EXPECT_EQ(panel->beepCount(), beeps + 1);
    EXPECT_EQ(panel->lcdMessage(), QStringLiteral("Bad value for OUT!"));
    // The latched SHIFT clears the in point; a second time there is nothing
    // to clear.
    mc->markInOut(panel.get(), true, true);
    EXPECT_EQ(item.videoIn, 0);
    mc->markInOut(panel.get(), true, true);
    EXPECT_EQ(panel->beepCount(), beeps + 2);
    // While the storyboard overwrites, the keys only beep.
    playlist->cursor.insertMode = 2;
    pgm->m_tcCur = TimeCode::fromClip(clip, 130);
    mc->markInOut(panel.get(), false, true);
    EXPECT_EQ(item.videoIn, 0);
    EXPECT_EQ(panel->beepCount(), beeps + 3);
    playlist->cursor.insertMode = 0;
    // In swap-point mode the keys are the swap-point commands'.
    ctrl->setSwapMode(true);
    mc->markInOut(panel.get(), false, true);
    EXPECT_EQ(swapKeys, 1);
    EXPECT_EQ(item.videoIn, 0);
    ctrl->setSwapMode(false);
    // In the play-out the keys do nothing.
    panel->setAction(9);
    mc->markInOut(panel.get(), false, true);
    EXPECT_EQ(item.videoIn, 0);
    EXPECT_EQ(panel->beepCount(), beeps + 3);
    PlaylistMng::instance()->localPlaylists.remove(loc);
}

TEST_F(Wiring, NetworkServerChoiceDoesNotReenterItself)
{
    start({{1, 1}});
    QComboBox *box = browser->networkServerBox();
    box->addItem(QStringLiteral("local"), QLatin1String(kLocal));  // becomes current: the row follows
    EXPECT_TRUE(waitUntil([&] { return mc->networkServerId() == QLatin1String(kLocal); }, 2000));
    mc->setNetworkServerId(QString());
    mc->slotConnectServer(5);  // past the server list
    EXPECT_TRUE(mc->networkServerId().isEmpty());
    mc->slotConnectServer(0);
    EXPECT_EQ(mc->networkServerId(), QLatin1String(kLocal));
    mc->setNetworkServerId(QString());
    QCoreApplication::processEvents();  // a re-entry would be queued here
    EXPECT_TRUE(mc->networkServerId().isEmpty());
}

TEST_F(Wiring, PortNamesFromTheManagerReachTheSettings)
{
    prepareManager = [](sim::FakeManager &m) {
        qvr::ServerPortNames names;
        names[QLatin1String(kLocal)] = {{1, QStringLiteral("Stage left")}, {2, QStringLiteral("Crane")}};
        m.setReply(1011, qvr::StatusSuccess, payload(names));
    };
    start({{1, 1}});
    EXPECT_EQ(settings->getPortName(QLatin1String(kLocal), 1), QStringLiteral("Stage left"));
    EXPECT_EQ(settings->getPortName(QLatin1String(kLocal), 2), QStringLiteral("Crane"));
}

TEST_F(Wiring, MainPanelFollowsTheBrowserUnlessItChoosesACopyDestination)
{
    start({{1, 1}});
    std::shared_ptr<PanelController> panel = mc->mainPanel();
    ASSERT_EQ(panel->id(), 1);
    QSignalSpy locs(&panel->lcdState(), &PanelLcdState::sigClipsLocChanged);
    EXPECT_EQ(panel->lcdState().m_strServer, QStringLiteral("Local"));
    mc->gotoPage(3);
    mc->gotoBank(2);
    EXPECT_EQ(panel->m_iPage, 3);
    EXPECT_EQ(panel->m_iBank, 2);
    EXPECT_EQ(panel->lcdState().m_iPage, 3);
    EXPECT_EQ(panel->lcdState().m_iBank, 2);
    EXPECT_GE(locs.count(), 2);
    panel->m_bCopySelecting = true;
    mc->gotoBank(9);
    EXPECT_EQ(panel->m_iBank, 2);  // the playlist bank is not followed while choosing
    EXPECT_EQ(panel->lcdState().m_iBank, 2);
    mc->gotoBank(4);
    EXPECT_EQ(panel->m_iBank, 4);
}

TEST_F(Wiring, WithoutAPanelInUseNothingFollowsTheBrowser)
{
    plugPanel = false;
    start({{1, 1}}, 0, {{1, 2}, {2, 4}});
    EXPECT_EQ(mc->mainPanelId(), 0);
    EXPECT_EQ(mc->mainPanel(), nullptr);
    mc->gotoBank(3);
    EXPECT_EQ(mc->panelController(1)->m_iBank, 0);
    EXPECT_EQ(mc->panelController(2)->m_iBank, 0);
}

TEST_F(Wiring, PanelSlotKeysLoadTheirClipAndBeepOnAnEmptySlot)
{
    start({{1, 1}});
    std::shared_ptr<PanelController> panel = mc->panelController(2);
    mc->setupSelectPageSoftKeys(2);
    const int loads = requests(15);
    const int beeps = panel->beepCount();
    mc->panelLoadOrMakeClip(panel.get(), 2);  // 113A
    ASSERT_TRUE(mgr.waitForRequests(15, loads + 1, 3000));
    mc->panelLoadOrMakeClip(panel.get(), 8);  // empty
    EXPECT_EQ(panel->beepCount(), beeps + 1);
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(requests(15), loads + 1);
}

TEST_F(Wiring, MovesStayOnOneServerAndOutOfThePlaylistMode)
{
    prepareManager = [](sim::FakeManager &m) { m.setReply(1008, qvr::StatusSuccess, payload(true)); };
    start({{1, 1}});
    mc->prepareToChangeUIMode(Split);
    const ClipNum from(0, 0, 0, 1);
    const ClipNum empty(0, 0, 5, 1);
    // The drag checks take the manager's last answer and ask again meanwhile:
    // no answer yet counts as a refusal.
    EXPECT_TRUE(waitUntil([&] { return mc->canMove(from, empty); }, 3000));
    EXPECT_FALSE(mc->canMove(from, ClipNum(0, 0, 1, 1)));        // onto a clip
    EXPECT_FALSE(mc->canMove(from, ClipNum(0, 0, 5, 1, true)));  // the network row: another server
    EXPECT_FALSE(mc->canMove(ClipNum(0, 9, 0, 1), ClipNum(0, 9, 5, 1)));
    mc->prepareToChangeUIMode(ClipBoard);
    EXPECT_FALSE(mc->canMove(from, empty));
    mc->prepareToChangeUIMode(Split);
    // The drop: one transfer request (no playlist uses the clip: no question).
    const int transfers = requests(13);
    mc->copyOrMove(from, empty, true);
    ASSERT_TRUE(mgr.waitForRequests(13, transfers + 1, 3000));
    // The manager stops letting clips go: the next answers refuse the drop.
    mgr.setReply(1008, qvr::StatusSuccess, payload(false));
    EXPECT_TRUE(waitUntil([&] { return !mc->canMove(from, empty); }, 3000));
}

TEST_F(Wiring, TransferProgressRedrawsTheCellsOfBothClips)
{
    start({{1, 1}});
    browser->setCellText(UIBrowser::UpperRow, 1, 0, QStringLiteral("stale"));
    browser->setCellText(UIBrowser::UpperRow, 1, 5, QStringLiteral("stale"));
    mc->clipTransferProgress(ServerClipId(QLatin1String(kLocal), QStringLiteral("111A")),
                             ServerClipId(QLatin1String(kLocal), QStringLiteral("116A")), 50);
    EXPECT_TRUE(browser->cellText(UIBrowser::UpperRow, 1, 0).startsWith(QLatin1String("111A ")));
    EXPECT_EQ(browser->cellText(UIBrowser::UpperRow, 1, 5), QString());
}

// The start-up's loop-recording check against each answer of the manager
// (0 not known, 1 all loop, 2 all direct, 3 mixed): recording starts only
// when the mode agrees with the setting or is not known.
struct LoopCase {
    int mode;
    bool loopOn;
    const char *message;  // nullptr: none, recording started
};

class LoopCheck : public Wiring, public ::testing::WithParamInterface<LoopCase> {};

TEST_P(LoopCheck, RecordingStartsOnlyWhenTheModeAgrees)
{
    const LoopCase c = GetParam();
    loopRecOn = c.loopOn;
    prepareManager = [c](sim::FakeManager &m) {
        m.setReply(52, qvr::StatusSuccess, payload(qint32(c.mode), QMap<qint32, qint32>()));
    };
    start({{1, 1}});
    EXPECT_EQ(requests(52), 1);
    if (c.message) {
        EXPECT_TRUE(messages.contains(QLatin1String(c.message))) << messages.join('|').toStdString();
        EXPECT_EQ(requests(27), 0);
    } else {
        EXPECT_TRUE(messages.filter(QLatin1String("Loop Recording")).isEmpty()) << messages.join('|').toStdString();
        EXPECT_EQ(requests(27), 1);
    }
}

const char kSetLoop[] = "Please set the Loop Recording mode for all recording ports of the server.";
const char kCancelLoop[] = "Please cancel the Loop Recording mode for all recording ports of the server.";

INSTANTIATE_TEST_SUITE_P(Modes, LoopCheck,
                         ::testing::Values(LoopCase{0, false, nullptr}, LoopCase{0, true, nullptr},
                                           LoopCase{1, true, nullptr}, LoopCase{2, false, nullptr},
                                           LoopCase{1, false, kCancelLoop}, LoopCase{2, true, kSetLoop},
                                           LoopCase{3, false, kCancelLoop}, LoopCase{3, true, kSetLoop}));
TEST_F(Wiring, BrowserShowsTheLcdViewOfTheConnectedPanelInUse)
{
    start({{1, 1}}, 0, {{1, 3}, {2, 4}});
    std::shared_ptr<PanelController> panel = mc->panelController(1);
    mc->updatePanelViews();
    QWidget *view = browser->panelView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(panel->lcd().viewMode(), -2);
    EXPECT_EQ(mc->panelController(2)->lcd().viewMode(), -1);
    ASSERT_EQ(panel->lcd().views().size(), 1u);
    EXPECT_EQ(static_cast<QWidget *>(panel->lcd().views().front()), view);
    EXPECT_EQ(panel->lcd().views().front()->layoutMode(), 0);
    // Each run rebuilds the view: the old one leaves the LCD controller.
    browser->switchUIMode(4);
    mc->updatePanelViews();
    ASSERT_EQ(panel->lcd().views().size(), 1u);
    EXPECT_EQ(browser->panelView(), static_cast<QWidget *>(panel->lcd().views().front()));
    EXPECT_EQ(panel->lcd().views().front()->layoutMode(), 1);  // compact
    // Mode changes lay the browser's view out for the new mode.
    mc->prepareToChangeUIMode(NetWorkCopy);
    EXPECT_EQ(panel->lcd().views().front()->layoutMode(), 0);
    mc->prepareToChangeUIMode(Viewer);
    EXPECT_EQ(panel->lcd().views().front()->layoutMode(), 1);
    mc->prepareToChangeUIMode(Split);
    EXPECT_EQ(panel->lcd().views().front()->layoutMode(), 0);
    // No panel in use: the browser's panel area empties.
    settings->PanelConfig = {{1, 2}, {2, 4}};
    mc->updatePanelViews();
    EXPECT_EQ(browser->panelView(), nullptr);
    EXPECT_EQ(panel->lcd().viewMode(), -1);
}

TEST_F(Wiring, RecordingStateDrivesRecordButtonLiveButtonsAndChannelCaches)
{
    start({{1, 1}, {2, 2}});
    QPushButton *record = browser->settingWidget()->recordButton();
    PgmController *pgm1 = mc->pgmController(1).get();
    PgmController *pgm2 = mc->pgmController(2).get();
    pgm2->setCurrentServer(QStringLiteral("15000003"));
    pgm1->m_recordTrains.insert(1, RecordTrain());
    // A port map changes neither the button nor the caches.
    mc->recordStateChanged(QLatin1String(kLocal), true, {{1, true}});
    EXPECT_EQ(record->text(), QStringLiteral("Start"));
    EXPECT_EQ(pgm1->m_recordTrains.size(), 1);
    mc->recordStateChanged(QLatin1String(kLocal), true, {});
    EXPECT_EQ(record->text(), QStringLiteral("Stop"));
    EXPECT_TRUE(pgm1->m_recordTrains.isEmpty());  // read again at the next live operation
    EXPECT_TRUE(browser->liveButton(true)->isEnabled());
    // Another server's report touches only the Live buttons of its channels.
    mc->recordStateChanged(QStringLiteral("15000003"), false, {});
    EXPECT_TRUE(mc->isRecording());
    EXPECT_EQ(record->text(), QStringLiteral("Stop"));
    EXPECT_TRUE(browser->liveButton(true)->isEnabled());
    EXPECT_FALSE(browser->liveButton(false)->isEnabled());
    mc->recordStateChanged(QLatin1String(kLocal), false, {});
    EXPECT_EQ(record->text(), QStringLiteral("Start"));
    EXPECT_FALSE(browser->liveButton(true)->isEnabled());
}

TEST_F(Wiring, RecordButtonStartsNothingWhenTheLoopRecordingModeDisagrees)
{
    prepareManager = [](sim::FakeManager &m) {
        m.setReply(52, qvr::StatusSuccess, payload(qint32(1), QMap<qint32, qint32>{{4, 1}}));
    };
    start({{1, 1}});
    settings->m_bLoopRecOn = false;
    QStringList shown;
    setOperatorMessageHook([&](const QString &, const QString &text) { shown << text; });
    const int starts = requests(27);
    {
        // The window stays free while the manager holds its answer; the
        // text comes with the answer.
        HeldUntilServed held(mgr, 52, requests(52) + 1);
        browser->settingWidget()->recordButton()->click();
        EXPECT_TRUE(shown.isEmpty());
        EXPECT_TRUE(held.serve());
    }
    EXPECT_TRUE(waitUntil([&] { return !shown.isEmpty(); }, 3000));
    setOperatorMessageHook(nullptr);
    EXPECT_EQ(requests(27), starts);
    EXPECT_EQ(shown, QStringList{QStringLiteral("Please cancel the Loop Recording mode for all recording ports of the "
                                                "server.")});
    // The mode agrees: the same press starts recording.
    settings->m_bLoopRecOn = true;
    browser->settingWidget()->recordButton()->click();
    ASSERT_TRUE(waitUntil([&] { return requests(27) == starts + 1; }, 3000));
}

TEST_F(Wiring, ClearAllClipsWarnsWhileATransferRuns)
{
    start({{1, 1}});
    QStringList asked;
    auto answerNo = [&asked] {
        auto *timer = new QTimer;
        QObject::connect(timer, &QTimer::timeout, timer, [timer, &asked] {
            ConfirmDialog *d = ConfirmDialog::current();
            if (!d || !d->isVisible())
                return;
            timer->stop();
            timer->deleteLater();
            asked << d->textLabel()->text();
            d->done(2);
        });
        timer->start(10);
    };
    QSignalSpy clears(mc, &MainController::sigClearAllClips);
    answerNo();
    {
        // The window stays free while the manager holds the clip list; the
        // question comes with it.
        HeldUntilServed held(mgr, 6, requests(6) + 1);
        mc->prepareClearAllClips();
        EXPECT_TRUE(held.serve());
    }
    ASSERT_TRUE(waitUntil([&] { return asked.size() == 1; }, 3000));
    qvr::ClipInfo dest;
    link->onClipTransferProgress(QLatin1String(kLocal), 1, QStringLiteral("copy"),
                                 ServerClipId(QLatin1String(kLocal), QStringLiteral("111A")), dest, 40);
    answerNo();
    mc->prepareClearAllClips();
    ASSERT_TRUE(waitUntil([&] { return asked.size() == 2; }, 3000));
    EXPECT_FALSE(asked.at(0).contains(QStringLiteral("Network copy")));
    EXPECT_TRUE(asked.at(1).contains(QStringLiteral("Network copy and/or archive are excuting.")));
    EXPECT_EQ(clears.count(), 0);  // refused: nothing cleared
}

TEST_F(Wiring, SettingsWindowChoosesTheMediaGateway)
{
    start({{1, 1}});
    ASSERT_NE(mc->mediaGateway(), nullptr);
    emit browser->settingWidget()->sigSetMGIpAddress(QStringLiteral("MGW-2"), QStringLiteral("127.0.0.4"));
    EXPECT_EQ(mc->mediaGateway()->gatewayId(), QStringLiteral("MGW-2"));
    EXPECT_EQ(mc->mediaGateway()->gatewayIp(), QStringLiteral("127.0.0.4"));
}

TEST_F(Wiring, StartUpRestoresTheClipNameOptionsAndSetsUpTheCutout)
{
    prepareSettings = [](SettingData &s) {
        s.AddSpace = {{0, true}, {1, false}, {3, true}};
        s.ChooseType = {{0, false}, {1, true}, {2, true}, {7, true}};
    };
    prepareServer = [](ScriptedServer &s) { s.settings.flag16 = true; };  // cut-out layout
    start({{1, 1}, {2, 2}});
    auto *names = browser->clipNameDialog();
    ASSERT_NE(names, nullptr);
    EXPECT_TRUE(names->addSpaceBox(0)->isChecked());
    EXPECT_FALSE(names->addSpaceBox(1)->isChecked());
    EXPECT_TRUE(names->addSpace().value(3));  // kept, no box
    EXPECT_FALSE(names->optionBox(0)->isChecked());
    EXPECT_TRUE(names->optionBox(1)->isChecked());
    EXPECT_TRUE(names->optionBox(2)->isChecked());
    EXPECT_TRUE(names->choose().value(7));  // kept, shown nowhere
    EXPECT_TRUE(browser->displayMng()->appliedCutoutLayout());

    // The cut-out works on channel 1 and asks for its key frames without waiting.
    const std::shared_ptr<CutoutController> cutout = mc->cutoutController();
    ASSERT_NE(cutout, nullptr);
    EXPECT_EQ(cutout->channel(), mc->pgmController(1).get());
    ASSERT_TRUE(mgr.waitForRequests(41, 1, 3000));
    CutoutCtrlKeyFrame kf;
    kf.frame = 30;
    kf.ptX = 0.5f;
    mgr.sendPush(124, payload(QString::fromLatin1(kLocal), CutoutDataMap{{QStringLiteral("111A"), {kf}}}));
    EXPECT_TRUE(waitUntil([&] { return cutout->cutoutData().value(QStringLiteral("111A")).value(0) == kf; }));
    // Edited key frames go to the manager, for the local server unless named.
    emit cutout->sigUpdateCutoutData(QStringLiteral("112A"), {kf}, QString());
    ASSERT_TRUE(mgr.waitForRequests(42, 1, 3000));
    QString serverId, clipId;
    for (const sim::ReceivedRequest &r : mgr.requests())
        if (r.frame.id == 42) {
            QDataStream ds(r.frame.payload);
            qvr::prepareStream(ds);
            ds >> serverId >> clipId;
        }
    EXPECT_EQ(serverId, QLatin1String(kLocal));
    EXPECT_EQ(clipId, QStringLiteral("112A"));
    emit cutout->sigSetCutoutInfo(QStringLiteral("Cutout 1"));
    EXPECT_EQ(browser->cutoutInfo(), QStringLiteral("Cutout 1"));
    // Clearing all data from the settings window forgets the key frames,
    // once the question on the main panel is answered with ENTER.
    emit browser->settingWidget()->sigClearAllData();
    EXPECT_FALSE(cutout->cutoutData().isEmpty());
    const std::shared_ptr<PanelController> panel = mc->panelController(mc->mainPanelId());
    ASSERT_TRUE(panel);
    ASSERT_EQ(panel->action(), 6);
    ASSERT_TRUE(waitUntil([&] { return panel->claimPendingKey(); }, 3000));
    panel->keyPressed(PanelController::kEnter);
    ASSERT_TRUE(waitUntil([&] { return cutout->cutoutData().isEmpty(); }, 3000));
}

TEST_F(Wiring, PanelConnectionChangesCountOnlyAfterTheStartUp)
{
    start({{1, 1}});
    // Panel 1 came up before init; the start clears the flag.
    EXPECT_FALSE(mc->isPanelConnectionChanged());
    EXPECT_TRUE(browser->settingWidget()->panelSubConnected(1));
    EXPECT_FALSE(browser->settingWidget()->panelSubConnected(2));
    panelSim.unplug();
    EXPECT_TRUE(waitUntil([this] { return mc->isPanelConnectionChanged(); }, 3000));
}

TEST_F(Wiring, ModeChangesLeaveTheOldModeAndEnterTheNewOne)
{
    start({{1, 1}});
    DisplayMng *display = browser->displayMng();
    CutoutController *cutout = mc->cutoutController().get();
    auto *names = browser->clipNameDialog();
    const QString settingFile = SettingData::getAppDataPath() + QStringLiteral("Setting.xml");

    mc->prepareToChangeUIMode(Viewer);
    EXPECT_TRUE(display->viewerMode());
    mc->prepareToChangeUIMode(Cutout);
    EXPECT_FALSE(display->viewerMode());  // rebuilt when Viewer is left
    EXPECT_TRUE(cutout->isEditing());
    mc->prepareToChangeUIMode(BigCutout);  // from one cut-out mode to the other: still editing
    EXPECT_TRUE(cutout->isEditing());

    mc->prepareToChangeUIMode(ClipName);
    EXPECT_FALSE(cutout->isEditing());
    EXPECT_TRUE(names->viewButton(0)->isChecked());
    EXPECT_FALSE(names->viewButton(1)->isChecked());
    ASSERT_EQ(names->editedClips().size(), 1);
    EXPECT_EQ(names->editedClips().first()->clipIdText, QStringLiteral("111A"));
    browser->setCurCursor(2, 1);  // the editor follows the cursor
    ASSERT_EQ(names->editedClips().size(), 1);
    EXPECT_EQ(names->editedClips().first()->clipIdText, QStringLiteral("113A"));
    browser->setCurCursor(5, 1);
    EXPECT_TRUE(names->editedClips().isEmpty());

    mc->prepareToChangeUIMode(Settings);
    EXPECT_FALSE(browser->panelControlsEnabled());
    EXPECT_FALSE(display->viewerMode());
    QFile::remove(settingFile);
    mc->prepareToChangeUIMode(Split);
    EXPECT_TRUE(QFile::exists(settingFile));  // leaving Settings saved the settings
    EXPECT_TRUE(browser->panelControlsEnabled());
    // Leaving another mode writes nothing.
    QFile::remove(settingFile);
    mc->prepareToChangeUIMode(Viewer);
    mc->prepareToChangeUIMode(Split);
    EXPECT_FALSE(QFile::exists(settingFile));
    EXPECT_FALSE(display->viewerMode());
}

TEST_F(Wiring, AngleChoiceOfTheSettingsWindowSetsTheCameraRows)
{
    start({{1, 1}});
    auto shown = [this](int cam) {
        return !browser->findChild<QLabel *>(QStringLiteral("cell_0_%1_0").arg(cam))->isHidden();
    };
    settings->m_iPortCount = 4;
    emit browser->settingWidget()->sigAngleModeChanged(4);
    EXPECT_TRUE(shown(4));
    EXPECT_FALSE(shown(5));
    EXPECT_FALSE(shown(6));
    settings->m_iPortCount = 7;
    emit browser->settingWidget()->sigAngleModeChanged(7);
    EXPECT_TRUE(shown(5));
    EXPECT_TRUE(shown(6));
}

TEST_F(Wiring, PagesAndBanksRefreshThePanelsProtectedPageMark)
{
    start({{1, 1}});
    const int index = mc->serverIndexOf(QLatin1String(kLocal));
    ASSERT_GE(index, 0);
    mc->serverConfigAt(index).protectedPages = {2};  // page index 1
    const std::shared_ptr<PanelController> panel = mc->mainPanel();
    ASSERT_NE(panel, nullptr);
    mc->gotoPage(1);
    EXPECT_TRUE(panel->lcdState().m_bProtect);
    mc->gotoPage(2);
    EXPECT_FALSE(panel->lcdState().m_bProtect);
    mc->serverConfigAt(index).protectedPages = {3};
    mc->gotoBank(4);
    EXPECT_TRUE(panel->lcdState().m_bProtect);
}

TEST_F(Wiring, LoopPlayButtonsSwitchTheirChannels)
{
    start({{1, 1}, {2, 2}});
    PgmController *pgm1 = mc->pgmController(1).get();
    PgmController *pgm2 = mc->pgmController(2).get();
    emit browser->sigBtnLoopPlayClicked(2, true);
    EXPECT_TRUE(pgm2->m_bLoopPlay);
    EXPECT_FALSE(pgm1->m_bLoopPlay);
    emit browser->sigBtnLoopPlayClicked(2, false);
    EXPECT_FALSE(pgm2->m_bLoopPlay);
    // Program and preview loop together, the other panel's button follows.
    settings->PgmPrvMode = true;
    browser->loopPlayButton(false)->setChecked(false);
    emit browser->sigBtnLoopPlayClicked(1, true);
    EXPECT_TRUE(pgm1->m_bLoopPlay);
    EXPECT_TRUE(pgm2->m_bLoopPlay);
    EXPECT_TRUE(browser->loopPlayButton(false)->isChecked());
}

TEST_F(Wiring, LoopPlayButtonOfTheLowerPanelDrivesTheOnlyChannel)
{
    start({{1, 1}});
    emit browser->sigBtnLoopPlayClicked(2, true);
    EXPECT_TRUE(mc->pgmController(1)->m_bLoopPlay);
}

// A failed load that the channel's own playlist play-out reports (flags -1,
// no clip) is dropped while the controlling panel is in playlist mode and
// bound to the channel's playlist, or the channel plays a playlist; any
// other failure drops the channel's source.
TEST_F(Wiring, PlayoutFailuresOfABoundPanelAreDropped)
{
    start({{1, 1}});
    PgmController *pgm = mc->pgmController(1).get();
    const std::shared_ptr<PanelController> panel = mc->mainPanel();
    ASSERT_NE(panel, nullptr);
    pgm->m_pCtrlPanel = panel.get();
    struct Case {
        const char *what;
        bool playlistPanel;
        bool pgmPrv;  // program/preview mode: the panel keeps its own playlist
        int sourceType;
        bool dropped;
    };
    const Case cases[] = {
        {"bound panel", true, false, 2, true},
        {"own playlist, channel plays a playlist", true, true, 3, true},
        {"own playlist, clip channel", true, true, 2, false},
        {"panel not in playlist mode", false, false, 3, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        panel->setPlaylistPanel(c.playlistPanel);
        settings->PgmPrvMode = c.pgmPrv;
        pgm->m_iSourceType = c.sourceType;
        pgm->m_iLoadFlags = 0;
        mc->loadClipDone(QLatin1String(kLocal), 1, ClipNum(), false, -1);
        EXPECT_EQ(pgm->m_iLoadFlags, c.dropped ? 0 : -1);
        EXPECT_EQ(pgm->m_iSourceType, c.dropped ? c.sourceType : 0);
    }
    // Other failures with an invalid clip are never dropped.
    panel->setPlaylistPanel(true);
    settings->PgmPrvMode = false;
    pgm->m_iSourceType = 2;
    mc->loadClipDone(QLatin1String(kLocal), 1, ClipNum(), false, 1);
    EXPECT_EQ(pgm->m_iLoadFlags, 1);
}

// With the cut-out function on, a made clip resets the cut-out's open still
// view only while the cut-out's channel shows a clip of the cut-out's
// server, and a load tells the cut-out the cue-up timecode; the clip-name
// dialog follows channel 1's clip while it is available. With the function
// off the cut-out hears nothing.
TEST_F(Wiring, CutoutAndClipNameFollowTheEvents)
{
    start({{1, 1}});
    const QString local = QLatin1String(kLocal);
    PgmController *pgm = mc->pgmController(1).get();
    auto cutout = std::make_shared<CutoutController>(mc->pgmController(1));
    mc->setCutoutController(cutout);
    class ClipName dialog;
    mc->setClipNameDialog(&dialog);

    settings->m_bCutoutMode = false;
    mc->makeClipDone(local, ClipNum(0, 0, 2, 1));
    mc->loadClipDone(local, 1, ClipNum(0, 0, 0, 1), true, 0);
    EXPECT_FALSE(cutout->madeClip().isValid());
    EXPECT_EQ(cutout->clipChanges(), 0);

    settings->m_bCutoutMode = true;
    cutout->setServerId(local);
    cutout->setStillViewOpen(true);
    pgm->m_strClipServerId = local;
    mc->makeClipDone(local, ClipNum(0, 0, 2, 1));
    EXPECT_EQ(cutout->stillViewResets(), 1);
    EXPECT_EQ(cutout->madeClip(), ClipNum(0, 0, 2, 1));
    cutout->setStillViewOpen(true);
    cutout->setServerId(QStringLiteral("15000003"));
    mc->makeClipDone(local, ClipNum(0, 0, 1, 1));
    EXPECT_EQ(cutout->stillViewResets(), 1);  // the channel shows another server's clip
    EXPECT_EQ(cutout->madeClip(), ClipNum(0, 0, 1, 1));

    mc->setCueupTc(0x01020304);
    mc->loadClipDone(local, 1, ClipNum(0, 0, 1, 1), true, 0);
    EXPECT_EQ(cutout->cueupFrame(), 0x01020304);
    EXPECT_EQ(dialog.channelClip(), AppClipManager::instance()->getClip(local, ClipNum(0, 0, 1, 1)));
    ASSERT_NE(dialog.channelClip(), nullptr);
    // An empty place: no channel clip.
    mc->loadClipDone(local, 1, ClipNum(0, 0, 8, 1), true, 0);
    EXPECT_EQ(dialog.channelClip(), nullptr);

    // Deleted and moved local clips lose their key frames.
    cutout->setServerId(local);
    CutoutCtrlKeyFrame kf;
    kf.frame = 3;
    cutout->initCutoutData({{QStringLiteral("112A"), {kf}}, {QStringLiteral("113A"), {kf}}});
    mc->deleteClipDone(local, ClipNum(0, 0, 1, 1));
    mc->moveClipDone(local, ClipNum(0, 0, 2, 1), ClipNum(0, 0, 6, 1));
    EXPECT_FALSE(cutout->getKeyFrames(QStringLiteral("112A"), nullptr));
    EXPECT_FALSE(cutout->getKeyFrames(QStringLiteral("113A"), nullptr));
    mc->setClipNameDialog(nullptr);
}

// A playlist loaded on the cut-out's channel resets the cut-out's channel
// state and sends the playlist's key frames; any other load hands the
// cut-out a copy of the channel's playlist to edit against.
TEST_F(Wiring, PlaylistLoadsBringTheCutoutAlong)
{
    start({{1, 1}});
    const QString local = QLatin1String(kLocal);
    settings->m_bCutoutMode = true;
    auto cutout = std::make_shared<CutoutController>(mc->pgmController(1));
    mc->setCutoutController(cutout);
    const ClipLoc loc = ClipLoc::fromString(QStringLiteral("PL14"));
    auto playlist = std::make_shared<Playlist>(loc, local);
    playlist->items.append(PlaylistItem::fromClip(AppClipManager::instance()->getClip(local, ClipNum(0, 0, 0, 1))));
    PlaylistMng::instance()->localPlaylists[loc] = playlist;
    CutoutCtrlKeyFrame kf;
    kf.frame = 5;
    cutout->initCutoutData({{QStringLiteral("111A"), {kf, kf}}});
    const int sent = requests(26);
    mc->loadPlaylistDone(local, 1, loc.toString(), true, QString());
    EXPECT_EQ(mc->pgmController(1)->m_iSourceType, 3);
    EXPECT_EQ(cutout->channelStateResets(), 1);
    EXPECT_TRUE(mgr.waitForRequests(26, sent + 1, 3000));

    PgmController *pgm = mc->pgmController(1).get();
    pgm->m_playlist.assign(*playlist);
    cutout->setPlaylistChanged(false);
    mc->loadPlaylistDone(local, 1, QStringLiteral("UNKNOWN"), false, QString());
    EXPECT_TRUE(cutout->playlistChanged());
    EXPECT_EQ(cutout->playlistCopy().items.size(), 1);
    EXPECT_EQ(cutout->channelStateResets(), 1);
}

// A renamed clip's playlist items take its record again; the same clip id
// on another server changes nothing.
TEST_F(Wiring, RenamedClipsReachTheirPlaylistItems)
{
    start({{1, 1}});
    const QString local = QLatin1String(kLocal);
    AppClipObj *clip = AppClipManager::instance()->getClip(local, ClipNum(0, 0, 1, 1));
    ASSERT_NE(clip, nullptr);
    const ClipLoc loc = ClipLoc::fromString(QStringLiteral("PL15"));
    auto playlist = std::make_shared<Playlist>(loc, local);
    playlist->items.append(PlaylistItem::fromClip(clip));
    PlaylistMng::instance()->localPlaylists[loc] = playlist;
    const QString before = clip->clipName;
    clip->clipName = QStringLiteral("renamed");
    mc->renameClipDone(QStringLiteral("15000003"), ClipNum(0, 0, 1, 1), 0);
    ASSERT_NE(playlist->items.at(0).clip, nullptr);
    EXPECT_EQ(playlist->items.at(0).clip->clipName, before);
    mc->renameClipDone(local, ClipNum(0, 0, 1, 1), 0);
    EXPECT_EQ(playlist->items.at(0).clip->clipName, QStringLiteral("renamed"));
}

// A made clip goes into the playlist that waits for it only when it is the
// lowest pending position of that panel; other pending clips stay.
TEST_F(Wiring, MadeClipsFillOnlyTheFirstPendingPlaylistPosition)
{
    start({{1, 1}});
    const QString local = QLatin1String(kLocal);
    mc->addPendingPlaylistInsert(1, 0, PendingInsert{local, QStringLiteral("112A"), 0, 10});
    mc->addPendingPlaylistInsert(1, 2, PendingInsert{local, QStringLiteral("113A"), 0, 10});
    mc->makeClipDone(local, ClipNum(0, 0, 2, 1));  // 113A waits behind 112A
    EXPECT_EQ(mc->pendingPlaylistInserts().value(1).keys(), (QList<int>{0, 2}));
    mc->makeClipDone(QStringLiteral("15000003"), ClipNum(0, 0, 1, 1));  // another server's 112A
    EXPECT_EQ(mc->pendingPlaylistInserts().value(1).keys(), (QList<int>{0, 2}));
    mc->makeClipDone(local, ClipNum(0, 0, 1, 1));
    EXPECT_EQ(mc->pendingPlaylistInserts().value(1).keys(), QList<int>{2});
    mc->makeClipDone(local, ClipNum(0, 0, 2, 1));
    EXPECT_TRUE(mc->pendingPlaylistInserts().value(1).isEmpty());
}

// A network-copy run sends its items one at a time while its dialog is
// open: a finished or failed item starts the next, a refused request fails
// its item at once, and the main panel's LCD counts them. The requests wait
// for their answers away from the GUI thread.
TEST_F(Wiring, NetworkCopyRunGoesItemByItem)
{
    start({{1, 1}});
    const QString local = QLatin1String(kLocal);
    const QString remote = QStringLiteral("15000003");
    const std::shared_ptr<PanelController> panel = mc->mainPanel();
    ASSERT_NE(panel, nullptr);
    const ClipLoc loc(2, 1, 0);
    const QString head = QStringLiteral("Copying network clips of [%1] to local\n").arg(loc.toString());
    auto titleBecomes = [&](const char *rest) {
        const QString want = head + QLatin1String(rest);
        const bool ok = waitUntil([&] { return panel->lcdState().m_strTitle == want; }, 3000);
        EXPECT_EQ(panel->lcdState().m_strTitle, want);
        return ok;
    };
    auto progress = [&](const char *src, const char *dst, int p) {
        mc->clipTransferProgress(ServerClipId(remote, QLatin1String(src)), ServerClipId(local, QLatin1String(dst)), p);
    };
    ConfirmDialog dialog(nullptr, false);
    dialog.show();
    const int sent = requests(13);
    mc->startNetworkCopyRun({{remote, "111A", "311A"}, {remote, "112A", "312A"}, {remote, "113A", "313A"}}, loc);
    EXPECT_TRUE(titleBecomes("Current [/111A]: 0%\nTotal: (0/3), Failed: 0"));
    EXPECT_EQ(requests(13), sent + 1);

    progress("111A", "311A", 40);
    EXPECT_TRUE(titleBecomes("Current [/111A]: 40%\nTotal: (0/3), Failed: 0"));
    progress("119A", "319A", 70);  // not in the run
    progress("111A", "311A", -5);  // failed: the next one goes
    EXPECT_EQ(mc->networkCopyProgress().value(NetworkCopyItem{remote, "111A", "311A"}), -2);
    EXPECT_TRUE(titleBecomes("Current [/112A]: 0%\nTotal: (0/3), Failed: 1"));
    EXPECT_EQ(requests(13), sent + 2);

    dialog.hide();  // no dialog: cells only
    progress("112A", "312A", 100);
    EXPECT_EQ(mc->networkCopyQueue().size(), 2);
    dialog.show();
    progress("112A", "312A", 100);
    EXPECT_TRUE(titleBecomes("Current [/113A]: 0%\nTotal: (1/3), Failed: 1"));
    EXPECT_EQ(requests(13), sent + 3);
    progress("113A", "313A", 100);
    EXPECT_TRUE(mc->networkCopyQueue().isEmpty());
    EXPECT_TRUE(titleBecomes("Current [/113A]: 100%\nTotal: (2/3), Failed: 1"));

    // The manager refuses both transfers: both fail, the run ends.
    mgr.setReply(13, qvr::StatusSuccess, payload(qint32(1)));
    mc->startNetworkCopyRun({{remote, "114A", "314A"}, {remote, "115A", "315A"}}, loc);
    EXPECT_TRUE(titleBecomes("Current [/115A]: 0%\nTotal: (0/2), Failed: 2"));
    EXPECT_EQ(requests(13), sent + 5);
    EXPECT_TRUE(mc->networkCopyQueue().isEmpty());
}

// Finished transfers refresh the soft keys of the panel whose channel shows
// the destination clip; progress below 100 does not.
TEST_F(Wiring, FinishedTransfersRefreshThePanelOfTheDestinationChannel)
{
    start({{1, 1}});
    const QString local = QLatin1String(kLocal);
    PgmController *pgm = mc->pgmController(1).get();
    const std::shared_ptr<PanelController> panel = mc->mainPanel();
    ASSERT_NE(panel, nullptr);
    pgm->m_pCtrlPanel = panel.get();
    pgm->m_iSourceType = 2;
    pgm->m_clipNum = ClipNum(0, 0, 5, 1);
    pgm->m_strClipServerId = local;
    const ServerClipId src(QStringLiteral("15000003"), QStringLiteral("111A"));
    const ServerClipId dst(local, QStringLiteral("116A"));
    int before = panel->m_iSoftKeyUpdates;
    mc->clipTransferProgress(src, dst, 99);
    EXPECT_EQ(panel->m_iSoftKeyUpdates, before);
    mc->clipTransferProgress(src, dst, 100);
    EXPECT_GT(panel->m_iSoftKeyUpdates, before);
    before = panel->m_iSoftKeyUpdates;
    mc->clipTransferProgress(src, ServerClipId(local, QStringLiteral("117A")), 100);
    EXPECT_EQ(panel->m_iSoftKeyUpdates, before);
    // The media gateway's transfers: either clip's location.
    mc->clipTransferProgress(true, ClipNum(0, 0, 5, 1), ClipNum(1, 1, 1, 1, true), 100);
    EXPECT_GT(panel->m_iSoftKeyUpdates, before);
}

// Alt+P in playlist preview: an incomplete playlist only beeps; a complete
// one starts play-out and the channel plays.
TEST_F(Wiring, AltPInPlaylistPreviewStartsPlayoutOfACompletePlaylist)
{
    start({{1, 1}});
    const QString local = QLatin1String(kLocal);
    const std::shared_ptr<PanelController> panel = mc->mainPanel();
    ASSERT_NE(panel, nullptr);
    const auto ctrl = mc->panelPlaylistController(panel->id());
    ASSERT_NE(ctrl, nullptr);
    const ClipLoc loc = ClipLoc::fromString(QStringLiteral("PL14"));
    auto playlist = std::make_shared<Playlist>(loc, local);
    PlaylistMng::instance()->localPlaylists[loc] = playlist;
    ctrl->setCurPlaylist(loc, false, false);
    PlaylistItem missing;
    missing.serverId = local;
    missing.clipId = QStringLiteral("119A");
    missing.flag20 = true;  // its clip is gone
    playlist->items.append(missing);
    panel->setPlaylistPanel(true);
    panel->setAction(8);
    PgmController *pgm = mc->pgmController(1).get();
    pgm->m_bRunning = 0;
    const int beeps = panel->beepCount();
    mc->shortcutPlayStop();
    EXPECT_EQ(panel->beepCount(), beeps + 1);
    EXPECT_EQ(panel->action(), 8);
    EXPECT_EQ(pgm->m_bRunning, 0);

    playlist->items.clear();
    playlist->items.append(PlaylistItem::fromClip(AppClipManager::instance()->getClip(local, ClipNum(0, 0, 0, 1))));
    const int plays = requests(20);
    mc->shortcutPlayStop();
    EXPECT_EQ(panel->beepCount(), beeps + 1);
    EXPECT_EQ(panel->action(), 9);
    EXPECT_TRUE(ctrl->inPlayout());
    EXPECT_EQ(panel->lcdState().m_strTitle, QStringLiteral("Playout Playlist ") + loc.toString());
    EXPECT_TRUE(mgr.waitForRequests(20, plays + 1, 3000));
}

// Alt+P on a channel that plays a playlist: play at normal speed while its
// port stands, stop while it plays (the fifth number of its port state).
TEST_F(Wiring, AltPPlaysAndStopsAPlaylistChannelByItsPortState)
{
    start({{1, 1}});
    const QString local = QLatin1String(kLocal);
    const ClipLoc loc = ClipLoc::fromString(QStringLiteral("PL14"));
    auto playlist = std::make_shared<Playlist>(loc, local);
    playlist->items.append(PlaylistItem::fromClip(AppClipManager::instance()->getClip(local, ClipNum(0, 0, 0, 1))));
    PlaylistMng::instance()->localPlaylists[loc] = playlist;
    mc->loadPlaylistDone(local, 1, loc.toString(), true, QString());
    PgmController *pgm = mc->pgmController(1).get();
    ASSERT_EQ(pgm->m_iSourceType, 3);
    auto lastSpeed = [&](int count) {
        EXPECT_TRUE(mgr.waitForRequests(20, count, 3000));
        qint32 speed = -1;
        for (const sim::ReceivedRequest &r : mgr.requests())
            if (r.frame.id == 20) {
                QDataStream ds(r.frame.payload);
                qvr::setupStream(ds);
                QString server;
                qint32 port = 0;
                ds >> server >> port >> speed;
                EXPECT_EQ(port, pgm->m_iOutPort);
            }
        return speed;
    };
    const int plays = requests(20);
    mc->shortcutPlayStop();
    EXPECT_EQ(lastSpeed(plays + 1), 100);
    qvr::PortState playing;
    playing.value5 = 1;
    link->onPortStates(local, {{pgm->m_iOutPort, playing}});
    mc->shortcutPlayStop();
    EXPECT_EQ(lastSpeed(plays + 2), 0);
}

// Shift+F9 without a main panel asks for a server: the mode and server are
// remembered even when cancelled, the upper row's server changes only when
// accepted; the settings window and the ClipBoard mode keep it shut.
TEST_F(Wiring, ShiftF9ChoosesTheUpperRowsServer)
{
    plugPanel = false;
    start({{1, 1}}, 0, {});
    ASSERT_EQ(mc->mainPanel(), nullptr);
    ASSERT_FALSE(settings->m_vecServers.isEmpty());
    QComboBox *box = browser->upServerBox();
    const int boxIndex = box->currentIndex();
    int shown = 0;
    auto answer = [&](int mode, int result) {
        auto *timer = new QTimer;
        QObject::connect(timer, &QTimer::timeout, timer, [timer, mode, result, &shown] {
            auto *d = qobject_cast<ServerSelectDialog *>(ConfirmDialog::current());
            if (!d || !d->isVisible())
                return;
            ++shown;
            timer->stop();
            timer->deleteLater();
            d->updateModeLabels(mode);
            d->highlightServer(0);
            d->done(result);
        });
        timer->start(10);
        return timer;
    };
    answer(2, 0);
    mc->shortcutSelServer();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(mc->selectServerMode(), 2);
    EXPECT_EQ(mc->selectedServerId(), settings->m_vecServers.value(0).id);
    EXPECT_EQ(box->currentIndex(), boxIndex);

    answer(0, 1);
    mc->shortcutSelServer();
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(mc->selectServerMode(), 0);
    EXPECT_EQ(mc->selectedServerId(), QLatin1String(kLocal));

    // Refused: no dialog opens.
    mc->prepareToChangeUIMode(ClipBoard);
    ASSERT_EQ(mc->uiMode(), ClipBoard);
    QTimer *pending = answer(2, 0);
    mc->shortcutSelServer();
    mc->prepareToChangeUIMode(Split);
    browser->settingWidget()->show();
    mc->shortcutSelServer();
    browser->settingWidget()->hide();
    QTest::qWait(50);
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(mc->selectServerMode(), 0);
    delete pending;
}

// The main panel's controller is there with or without its panel: Shift+F9
// leaves the server choice to the panel only while the panel is connected.
TEST_F(Wiring, ShiftF9ShowsTheChoiceUnlessTheMainPanelIsConnected)
{
    plugPanel = false;
    start({{1, 1}});  // panel 1 configured as the main panel, not plugged in
    ASSERT_NE(mc->mainPanel(), nullptr);
    ASSERT_FALSE(mc->isPanelConnected(1));
    int shown = 0;
    auto answerWhenShown = [&shown] {
        auto *timer = new QTimer;
        QObject::connect(timer, &QTimer::timeout, timer, [timer, &shown] {
            auto *d = qobject_cast<ServerSelectDialog *>(ConfirmDialog::current());
            if (!d || !d->isVisible())
                return;
            ++shown;
            timer->stop();
            timer->deleteLater();
            d->done(0);
        });
        timer->start(10);
        return timer;
    };
    answerWhenShown();
    mc->shortcutSelServer();
    EXPECT_EQ(shown, 1);

    ASSERT_EQ(0u, panelSim.plug());
    ASSERT_TRUE(waitUntil([this] { return mc->isPanelConnected(1); }, 5000));
    QTimer *pending = answerWhenShown();
    mc->shortcutSelServer();
    QTest::qWait(100);
    EXPECT_EQ(shown, 1);
    delete pending;
}

// The transcode slot asks the manager to transcode the clip at the cursor.
TEST_F(Wiring, TranscodeSendsTheCursorClip)
{
    prepareServer = [](ScriptedServer &s) { s.settings.hfrClipsUsable = true; };
    start({{1, 1}});
    // Only high-frame-rate clips are transcoded.
    AppClipObj *clip = AppClipManager::instance()->getClip(QLatin1String(kLocal), mc->localCursor());
    ASSERT_NE(clip, nullptr);
    clip->codec = 8;
    clip->fileAux2 = -1;
    const int before = requests(56);
    mc->shortcutTranscode();
    EXPECT_TRUE(mgr.waitForRequests(56, before + 1, 3000));
}

// The settings window's folder button, and the manager's media gateways in
// its choice: the stored gateway is selected and applied once, an empty
// list selects none.
TEST_F(Wiring, MediaGatewayListAndFolderChoice)
{
    start({{1, 1}});
    UISetting *ui = browser->settingWidget();
    QSignalSpy applied(ui, &UISetting::sigSetMGIpAddress);
    QSignalSpy folders(ui, &UISetting::sigSetMGFolder);
    auto gw = [](const char *id, const char *ip) {
        qvr::MgwInfo m;
        m.text1 = QLatin1String(id);
        m.text3 = QLatin1String(ip);
        return m;
    };
    // The folder button (before any gateway, whose drives would reset the
    // tree): a rejected dialog reports nothing, an accepted one the folder
    // chosen in the tree.
    // The operator opens the root's folders and picks one in the dialog.
    auto finish = [ui](int result) {
        QTimer::singleShot(0, ui, [ui, result] {
            UIFolderDialog *d = ui->folderDialog();
            if (!d->isVisible())
                return;
            QTreeWidgetItem *root = d->folders()->topLevelItem(0);
            d->folders()->expandItem(root);  // drops the placeholder, asks for the folders
            ui->setMGFolders(QString(), {QStringLiteral("f1:Clips:/Clips")});
            d->folders()->setCurrentItem(root->child(0));
            d->done(result);
        });
    };
    finish(QDialog::Rejected);
    ui->setMgFolderButton()->click();
    EXPECT_EQ(folders.count(), 0);
    EXPECT_EQ(ui->folderId(), QString());  // the previous choice stays
    finish(QDialog::Accepted);
    ui->setMgFolderButton()->click();
    ASSERT_EQ(folders.count(), 1);
    EXPECT_EQ(folders.at(0).at(0).toString(), QStringLiteral("f1"));
    EXPECT_EQ(ui->folderId(), QStringLiteral("f1"));

    ui->settingData().m_strMeidaGateWayIp = QStringLiteral("127.0.0.5");
    ui->slotInitMgws({gw("A", "127.0.0.4"), gw("B", "127.0.0.5"), gw("A", "127.0.0.6")});
    ASSERT_EQ(applied.count(), 1);
    EXPECT_EQ(applied.at(0).at(0).toString(), QStringLiteral("B"));
    EXPECT_EQ(ui->mediaGatewayCombo()->count(), 3);
    EXPECT_EQ(ui->mediaGatewayIps().value(QStringLiteral("A")), QStringLiteral("127.0.0.6"));
    // The same list again still applies the gateway.
    ui->slotInitMgws({gw("B", "127.0.0.5")});
    EXPECT_EQ(applied.count(), 2);
    ui->slotInitMgws({});
    EXPECT_EQ(ui->mediaGatewayCombo()->currentIndex(), -1);
    EXPECT_EQ(applied.count(), 2);

    // The manager's push reaches the window through the controller.
    qvr::MgwInfo pushed = gw("C", "127.0.0.7");
    mgr.sendPush(129, payload(QVector<qvr::MgwInfo>{pushed}));
    EXPECT_TRUE(waitUntil([&] { return ui->mediaGatewayCombo()->count() == 1; }, 3000));
    EXPECT_EQ(ui->mediaGatewayCombo()->itemData(0).toString(), QStringLiteral("C"));

}

namespace {

// Payload of the last request of a command the manager received.
QByteArray lastPayload(const sim::FakeManager &m, int cmd)
{
    QByteArray last;
    for (const sim::ReceivedRequest &r : m.requests())
        if (r.frame.id == cmd)
            last = r.frame.payload;
    return last;
}

struct TransferRequest {
    QString source;
    QString destination;
    QMap<QString, QString> clips;
    qint32 op = 0;
};

QVector<TransferRequest> transferRequests(const sim::FakeManager &mgr)
{
    QVector<TransferRequest> out;
    for (const sim::ReceivedRequest &r : mgr.requests()) {
        if (r.frame.id != 13)
            continue;
        QDataStream ds(r.frame.payload);
        qvr::prepareStream(ds);
        TransferRequest t;
        ds >> t.source >> t.destination >> t.clips >> t.op;
        out.append(t);
    }
    return out;
}

}  // namespace

// Settings-window changes that go to the manager as they are, each sent
// once with its arguments.
TEST_F(Wiring, SettingsWindowChangesReachTheManager)
{
    start({{1, 1}});
    UISetting *w = browser->settingWidget();
    ServerListWidget *servers = w->serverListWidget();
    const QString local = QLatin1String(kLocal);
    struct Case {
        const char *name;
        std::function<void()> emitIt;
        int cmd;
        QByteArray expected;
    };
    const Case cases[] = {
        {"reset servers", [w] { emit w->sigReSetServerList(); }, 45, QByteArray()},
        {"cancel transcode", [w, local] { emit w->sigCancelTranscode(local, QStringLiteral("112A")); }, 57,
         payload(local, QStringLiteral("112A"))},
        {"maintenance on", [w] { emit w->sigAutoMaintenanceChanged(true); }, 1010, payload(qint32(1))},
        {"maintenance off", [w] { emit w->sigAutoMaintenanceChanged(false); }, 1010, payload(qint32(0))},
        {"port name", [w, local] { emit w->sigPortNameChanged(qvr::ServerPort(local, 2), QStringLiteral("Crane")); },
         1009, payload(local, qint32(2), QStringLiteral("Crane"))},
        {"ptp domain", [w] { emit w->sigSetDomain(5, 127); }, 53, payload(qint32(5), qint32(127))},
        {"record start", [servers, local] { emit servers->sigRecControlChanged(local, true); }, 27,
         payload(local, qint32(255), false)},
        {"record stop", [servers, local] { emit servers->sigRecControlChanged(local, false); }, 28,
         payload(local, false)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int before = requests(c.cmd);
        c.emitIt();
        ASSERT_TRUE(mgr.waitForRequests(c.cmd, before + 1, 3000));
        EXPECT_EQ(lastPayload(mgr, c.cmd), c.expected);
    }
    // A port rename changes nothing here before the manager reports it.
    EXPECT_NE(settings->getPortName(local, 2), QStringLiteral("Crane"));
}

// PTP domains: values outside 0..127 and the pair the manager reported last
// are not sent.
TEST_F(Wiring, PtpDomainIsSentOnlyWhenValidAndChanged)
{
    start({{1, 1}});
    UISetting *w = browser->settingWidget();
    mgr.sendPush(131, payload(qint32(5), qint32(6)));
    ASSERT_TRUE(waitUntil([this] { return link->ptpPrimaryDomain() == 5; }, 3000));
    const int before = requests(53);
    emit w->sigSetDomain(5, 6);    // the reported pair
    emit w->sigSetDomain(128, 6);  // primary out of range
    emit w->sigSetDomain(5, -1);   // negative counts as out of range
    emit w->sigSetDomain(0, 6);    // changed: sent
    ASSERT_TRUE(mgr.waitForRequests(53, before + 1, 3000));
    EXPECT_EQ(lastPayload(mgr, 53), payload(qint32(0), qint32(6)));
    // The same again still differs from the report: sent once more, and
    // nothing was sent in between.
    emit w->sigSetDomain(0, 6);
    ASSERT_TRUE(mgr.waitForRequests(53, before + 2, 3000));
    EXPECT_EQ(requests(53), before + 2);
}

// The browser's cut-out toggles set the cut-out's flags, each its own.
TEST_F(Wiring, CutoutTogglesOfTheBrowserSetTheCutoutsFlags)
{
    start({{1, 1}});
    auto cutout = std::make_shared<CutoutController>(mc->pgmController(1));
    mc->setCutoutController(cutout);
    auto flags = [&cutout] {
        return QVector<bool>{cutout->cutoutLive(), cutout->m_bAutoStill, cutout->m_bAutoPlay, cutout->m_bTouchZoom};
    };
    emit browser->sigCutoutAutoPlay(true);
    EXPECT_EQ(flags(), (QVector<bool>{false, false, true, false}));
    emit browser->sigCutoutLive(true);
    emit browser->sigCutoutTouchZoom(true);
    EXPECT_EQ(flags(), (QVector<bool>{true, false, true, true}));
    emit browser->sigCutoutAutoStill(true);
    emit browser->sigCutoutAutoPlay(false);
    emit browser->sigCutoutLive(false);
    EXPECT_EQ(flags(), (QVector<bool>{false, true, false, true}));
    // Without a cut-out the toggles are dropped.
    mc->setCutoutController(nullptr);
    emit browser->sigCutoutLive(true);
}

// The monitor-text options redraw the overlays of the channels whose source
// shows the option (metadata: clips; In/Out duration: live and clips),
// unless the server draws the texts.
TEST_F(Wiring, MonitorTextOptionsRedrawTheChannelsThatShowThem)
{
    start({{1, 1}});
    UISetting *w = browser->settingWidget();
    PgmController *pgm = mc->pgmController(1).get();
    ASSERT_EQ(pgm->m_iSourceType, 1);  // live
    DisplayMng *display = browser->displayMng();
    struct Case {
        const char *name;
        int characterSuper;
        std::function<void()> emitIt;
        bool liveRedrawn;
    };
    const Case cases[] = {
        {"metadata", 0, [w] { emit w->sigMetadataOnOSDChanged(); }, false},
        {"in/out duration", 0, [w] { emit w->sigInOutDurOnOSDChanged(); }, true},
        {"metadata, server draws", 1, [w] { emit w->sigMetadataOnOSDChanged(); }, false},
        {"in/out duration, server draws", 1, [w] { emit w->sigInOutDurOnOSDChanged(); }, false},
        {"character super to this controller", 0, [w] { emit w->sigCharacterSuperChanged(0); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        settings->m_iCharacterSuper = c.characterSuper;
        display->setOverlayText(1, 36, QStringLiteral("stale"));
        c.emitIt();
        EXPECT_EQ(display->overlayText(1, 36).isEmpty(), c.liveRedrawn);
    }
}

// The server table's edits: each kind to its field of the server record,
// pages as numbers joined by ";"; the Local and Push choices send nothing.
TEST_F(Wiring, ServerTableEditsUpdateTheServerRecordByField)
{
    start({{1, 1}});
    ServerListWidget *servers = browser->settingWidget()->serverListWidget();
    const QString id = QStringLiteral("15000003");
    XAVServerConfig value;
    value.name = QStringLiteral("Replay B");
    value.transferIp = QStringLiteral("127.0.0.9");
    value.pushReceivePages = {3, 0};
    value.clipSavePages = {1};
    value.protectedPages = {};
    value.isEditable = false;
    const struct {
        ServerChangedType type;
        qint32 field;
        QString text;
    } cases[] = {
        {Name, 1, QStringLiteral("Replay B")},         {TransferIp, 3, QStringLiteral("127.0.0.9")},
        {PushReceivePage, 4, QStringLiteral("3;0")},   {ServerEditable, 2, QStringLiteral("false")},
        {ClipSavePage, 5, QStringLiteral("1")},        {ProtectedPage, 6, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.field);
        const int before = requests(34);
        emit servers->sigServerInfoChanged(c.type, id, value);
        ASSERT_TRUE(mgr.waitForRequests(34, before + 1, 3000));
        EXPECT_EQ(lastPayload(mgr, 34), payload(id, c.field, c.text));
    }
    // Local and Push: nothing for the manager. A Name edit after them is
    // the next request.
    const int before = requests(34);
    emit servers->sigServerInfoChanged(Local, id, value);
    emit servers->sigServerInfoChanged(Push, id, value);
    emit servers->sigServerInfoChanged(Name, id, value);
    ASSERT_TRUE(mgr.waitForRequests(34, before + 1, 3000));
    EXPECT_EQ(lastPayload(mgr, 34), payload(id, qint32(1), value.name));
    EXPECT_EQ(requests(34), before + 1);
}

// The push target: receive pages [0, 3] are walked page 3 first; with every
// place of bank 1 of page 3 taken, pushed clips go to page 3, bank 2.
TEST_F(Wiring, PushTargetIsTheFirstBankWithAFreePlace)
{
    prepareServer = [](ScriptedServer &s) {
        s.info.numbers19 = {0, 3};
        for (int index : {1, 2, 3, 4, 5, 6, 7, 8, 9, 0})
            for (char cam = 'A'; cam <= 'F'; ++cam) {
                qvr::ClipInfo c = s.clips.first();
                c.clipId = QStringLiteral("31%1").arg(index) + QLatin1Char(cam);
                s.clips.append(c);
            }
    };
    prepareSettings = [](SettingData &s) {
        s.PushMachineType = 0;
        s.m_strPushServerId = QLatin1String(kLocal);
    };
    start({{1, 1}});
    ASSERT_EQ(settings->m_iPushPage, -1);
    XAVServerConfig value;
    value.id = QLatin1String(kLocal);
    emit browser->settingWidget()->serverListWidget()->sigPushChanged(Push, value.id, value);
    ASSERT_TRUE(waitUntil([this] { return settings->m_iPushPage != -1; }, 3000));
    EXPECT_EQ(settings->m_iPushPage, 3);
    EXPECT_EQ(settings->m_iPushBank, 2);
}

// New recording ports: the question stands on the main panel; confirmed
// (ENTER) it restarts recording on the local server with the set ports and
// loop flag, and the channels drop their marks and record trains; refused
// (MENU) it changes nothing.
TEST_F(Wiring, RecordingPortsChangeRestartsRecordingWhenConfirmed)
{
    prepareSettings = [](SettingData &s) { s.RecordingPorts = 0x0f; };
    loopRecOn = true;
    start({{1, 1}});
    UISetting *w = browser->settingWidget();
    PgmController *pgm = mc->pgmController(1).get();
    const std::shared_ptr<PanelController> panel = mc->mainPanel();
    ASSERT_NE(panel, nullptr);
    const QString local = QLatin1String(kLocal);
    auto arm = [pgm] {
        pgm->m_recordTrains.insert(1, RecordTrain());
        pgm->m_tcIn.offset = 25;
    };
    // The question stands on the panel (action 6) with its mirror dialog,
    // nothing waits for it; the panel's key answers the dialog, which hands
    // the answer back to the panel's question.
    auto answerOnPanel = [&](int key) {
        ASSERT_EQ(panel->action(), 6);
        ASSERT_TRUE(mc->panelQuestionOpen());
        ASSERT_TRUE(waitUntil([&] { return panel->claimPendingKey(); }, 3000));
        panel->keyPressed(key);
        ASSERT_TRUE(waitUntil([&] { return !mc->panelQuestionOpen() && panel->action() != 6; }, 3000));
    };

    arm();
    const int stops = requests(28);
    const int starts = requests(27);
    emit w->sigRecPortsChanged();
    answerOnPanel(1);  // MENU
    // Requests arrive in order: once the reset is in, nothing came before.
    emit w->sigReSetServerList();
    ASSERT_TRUE(mgr.waitForRequests(45, 1, 3000));
    EXPECT_EQ(requests(28), stops);
    EXPECT_EQ(requests(27), starts);
    EXPECT_FALSE(pgm->m_recordTrains.isEmpty());

    emit w->sigRecPortsChanged();
    answerOnPanel(3);  // ENTER
    ASSERT_TRUE(mgr.waitForRequests(27, starts + 1, 3000));
    EXPECT_EQ(requests(28), stops + 1);
    EXPECT_EQ(lastPayload(mgr, 28), payload(local, true));
    EXPECT_EQ(lastPayload(mgr, 27), payload(local, qint32(0x0f), true));
    EXPECT_TRUE(pgm->m_recordTrains.isEmpty());
    EXPECT_EQ(pgm->m_tcIn.offset, -1);
}

// Clear all clips: clips on protected pages (the tenth stored as 0) and clips
// still being made stay; the others are asked for one by one, the progress
// window closes with the last deletion report, then recording restarts and
// the channel goes back live.
TEST_F(Wiring, ClearAllClipsSparesProtectedAndReservedClips)
{
    prepareManager = [](sim::FakeManager &m) { m.setReply(1008, qvr::StatusSuccess, payload(true)); };
    prepareServer = [](ScriptedServer &s) {
        s.info.numbers21 = {0, 2};  // pages 2 and 10 (page digits 2 and 0)
        s.clips[1].fileName = QStringLiteral("CLIP_RESERVED");
        for (const char *id : {"211A", "011A", "911A"}) {
            qvr::ClipInfo c = s.clips.first();
            c.clipId = QLatin1String(id);
            s.clips.append(c);
        }
    };
    start({{1, 1}});
    const QString local = QLatin1String(kLocal);
    PgmController *pgm = mc->pgmController(1).get();
    pgm->m_iRecTrainMode = 1;
    const int clears = requests(11);
    const int starts = requests(27);
    // The manager reports each clip deleted once asked to clear it.
    int reported = 0;
    QTimer reporter;
    QObject::connect(&reporter, &QTimer::timeout, [&] {
        QList<QByteArray> asked;
        for (const sim::ReceivedRequest &r : mgr.requests())
            if (r.frame.id == 11)
                asked << r.frame.payload;
        for (int i = clears + reported; i < asked.size(); ++i, ++reported) {
            QDataStream ds(asked.at(i));
            qvr::setupStream(ds);
            QString server;
            QStringList ids;
            ds >> server >> ids;
            mc->deleteClipDone(server, ClipNum::fromString(ids.value(0)));
        }
    });
    reporter.start(10);
    emit mc->sigClearAllClips();
    ASSERT_TRUE(waitUntil([&] { return requests(27) > starts; }, 5000));
    QList<QByteArray> asked;
    for (const sim::ReceivedRequest &r : mgr.requests())
        if (r.frame.id == 11)
            asked << r.frame.payload;
    EXPECT_EQ(asked.mid(clears), (QList<QByteArray>{payload(local, QStringList{QStringLiteral("111A")}),
                                                    payload(local, QStringList{QStringLiteral("113A")}),
                                                    payload(local, QStringList{QStringLiteral("911A")})}));
    EXPECT_EQ(pgm->m_iRecTrainMode, 0);
    EXPECT_EQ(ConfirmDialog::current(), nullptr);
}

// Copies by keyboard and by drop wait for the manager's answer away from
// the window: while the manager holds the answers the window keeps serving
// its events, and the requests reach the manager in the operator's order.
TEST_F(Wiring, CopiesDoNotHoldTheWindowWhileTheManagerHoldsTheAnswer)
{
    // A server of another model than the baseband unit, whose links may
    // become clips of their own.
    prepareServer = [](ScriptedServer &s) {
        s.info.flag7 = true;
        s.settings.model = 20;
    };
    start({{1, 1}});
    mc->prepareToChangeUIMode(Split);
    // 113A is a link to a clip of another server: Alt+C makes it a clip of
    // its own.
    AppClipObj *linked = AppClipManager::instance()->getClip(QLatin1String(kLocal), ClipNum(0, 0, 2, 1));
    ASSERT_NE(linked, nullptr);
    linked->isNetworkCopy = true;
    const int before = requests(13);
    // The worker sends one request after the other: the first is held.
    HeldUntilServed held(mgr, 13, before + 1);
    browser->setCurCursor(0, 1);
    mc->shortcutCopy();
    browser->setCurCursor(5, 1);
    mc->shortcutPaste();
    mc->copyOrMove(ClipNum(0, 0, 1, 1), ClipNum(0, 0, 6, 1), false);
    browser->setCurCursor(2, 1);
    mc->shortcutCopyToLocal();
    EXPECT_TRUE(held.serve());
    ASSERT_TRUE(mgr.waitForRequests(13, before + 3, 3000));
    const QVector<TransferRequest> sent = transferRequests(mgr).mid(before);
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent.at(0).clips.value(QStringLiteral("111A")), ClipNum(0, 0, 5, 1).toString());
    EXPECT_EQ(sent.at(1).clips.value(QStringLiteral("112A")), ClipNum(0, 0, 6, 1).toString());
    EXPECT_EQ(sent.at(2).clips.value(QStringLiteral("113A")), QStringLiteral("113A"));
    EXPECT_EQ(sent.at(2).source, QLatin1String(kLocal));
    EXPECT_EQ(sent.at(2).destination, QLatin1String(kLocal));
    for (const TransferRequest &t : sent)
        EXPECT_EQ(t.op, 1);
}

// A keyboard move and a delete ask the manager first whether clips may go;
// the window stays free while it thinks, an allowance carries the move or
// the delete out when it comes, a refusal drops it silently.
TEST_F(Wiring, MoveAndDeleteGoOnOnlyWhenTheManagerAllowsRemoving)
{
    prepareManager = [](sim::FakeManager &m) { m.setReply(1008, qvr::StatusSuccess, payload(true)); };
    start({{1, 1}});
    mc->prepareToChangeUIMode(Split);
    const int transfers = requests(13);
    {
        HeldUntilServed held(mgr, 1008, requests(1008) + 1);
        browser->setCurCursor(0, 1);
        mc->shortcutMove();
        browser->setCurCursor(5, 1);
        mc->shortcutPaste();
        EXPECT_EQ(requests(13), transfers);  // not before the answer
        EXPECT_TRUE(held.serve());
    }
    // The answer reaches the window's thread, which sends the move.
    ASSERT_TRUE(waitUntil([&] { return requests(13) == transfers + 1; }, 3000));
    const TransferRequest move = transferRequests(mgr).last();
    EXPECT_EQ(move.op, 2);
    EXPECT_EQ(move.clips.value(QStringLiteral("111A")), ClipNum(0, 0, 5, 1).toString());

    // Refused: neither the move nor the delete goes.
    mgr.setReply(1008, qvr::StatusSuccess, payload(false));
    const int asked = requests(1008);
    const int clears = requests(11);
    browser->setCurCursor(1, 1);
    mc->shortcutMove();
    browser->setCurCursor(7, 1);
    mc->shortcutPaste();
    browser->setCurCursor(2, 1);
    mc->shortcutDelete();
    // Allowed again: the delete of the same clip goes. Its answer comes
    // after the refusals, so they were handled by now.
    ASSERT_TRUE(mgr.waitForRequests(1008, asked + 2, 3000));
    mgr.setReply(1008, qvr::StatusSuccess, payload(true));
    {
        HeldUntilServed held(mgr, 1008, requests(1008) + 1);
        mc->shortcutDelete();
        EXPECT_TRUE(held.serve());
    }
    ASSERT_TRUE(waitUntil([&] { return requests(11) == clears + 1; }, 3000));
    EXPECT_EQ(requests(13), transfers + 1);
    EXPECT_EQ(requests(11), clears + 1);
}

TEST_F(Wiring, StoryboardDeleteAllAsksTheOperatorAndFollowsTheAnswer)
{
    start({{1, 1}});
    StoryBoard *board = browser->ui.m_clipBoardWidget;
    ASSERT_NE(board, nullptr);
    settings->m_bDlgForPlaylist = true;
    QSignalSpy removeAll(board, &StoryBoard::sigRemoveAll);
    // Answers each question with the next result (1 yes, 2 no), keeping its text.
    QList<int> answers;
    QStringList asked;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ConfirmDialog *d = ConfirmDialog::current();
        if (d && d->isVisible() && !answers.isEmpty()) {
            asked << d->textLabel()->text();
            d->done(answers.takeFirst());
        }
    });
    timer.start(10);
    const QString aux = QStringLiteral("111A\nGoal\n00:00:02:00");
    board->ui.m_label_pAudio->setAuxText(aux);

    answers = {2};
    board->ui.m_btnClear->click();
    EXPECT_TRUE(answers.isEmpty());
    EXPECT_EQ(asked, QStringList{QStringLiteral("Delete all clips in this playlist, OK?")});
    EXPECT_EQ(removeAll.count(), 0);
    EXPECT_EQ(board->ui.m_label_pAudio->auxText(), aux);

    answers = {1};
    board->ui.m_btnClear->click();
    EXPECT_TRUE(answers.isEmpty());
    EXPECT_EQ(asked.size(), 2);
    EXPECT_EQ(removeAll.count(), 1);

    // The key-frame list asks through the same question slot, with its own text.
    answers = {1};
    EXPECT_TRUE(mc->slotShowConfirmDlg(Cutout));
    ASSERT_EQ(asked.size(), 3);
    EXPECT_EQ(asked.last(), QStringLiteral("Delete all key frames, OK?"));
}

TEST_F(Wiring, StoryboardOverwriteAndMeltReachTheController)
{
    start({{1, 1}});
    StoryBoard *board = browser->ui.m_clipBoardWidget;
    ASSERT_NE(board, nullptr);
    const auto panel1 = mc->panelPlaylistController(1);
    ASSERT_NE(panel1, nullptr);
    Playlist *pl = panel1->curPlaylist();
    ASSERT_NE(pl, nullptr);
    ASSERT_NE(pl->cursor.insertMode, 2);
    // The check box's new state: overwrite on the first panel's playlist.
    emit board->ui.m_chkOverwrite->clicked(true);
    EXPECT_EQ(pl->cursor.insertMode, 2);
    EXPECT_TRUE(board->ui.m_chkOverwrite->isChecked());
    emit board->ui.m_chkOverwrite->clicked(false);
    EXPECT_NE(pl->cursor.insertMode, 2);
    EXPECT_FALSE(board->ui.m_chkOverwrite->isChecked());

    const int melts = mc->meltRequests();
    board->ui.m_btnMelt->setEnabled(true);
    board->ui.m_btnMelt->click();
    EXPECT_EQ(mc->meltRequests(), melts + 1);
}

// The storyboard's copy buttons copy the playlist's network clips (each
// once; only the dummies with the dummy button) while the "Executing"
// window is open; closing it cancels what is still copying.
TEST_F(Wiring, StoryboardCopyToLocalRunsWhileItsWindowIsOpen)
{
    prepareServer = [](ScriptedServer &s) { s.info.numbers20 = {3}; };
    start({{1, 1}});
    StoryBoard *board = browser->ui.m_clipBoardWidget;
    ASSERT_NE(board, nullptr);
    const auto panel1 = mc->panelPlaylistController(1);
    ASSERT_NE(panel1, nullptr);
    Playlist *pl = panel1->curPlaylist();
    ASSERT_NE(pl, nullptr);
    const QString local = QLatin1String(kLocal);
    const QString remote = QStringLiteral("15000003");
    auto networkItem = [&](const char *clip, bool dummy) {
        PlaylistItem item;
        item.serverId = remote;
        item.clipId = QLatin1String(clip);
        item.isLocal = false;
        item.flag20 = dummy;
        return item;
    };
    PlaylistItem localItem;
    localItem.serverId = local;
    localItem.clipId = QStringLiteral("111A");
    pl->items = {localItem, networkItem("111A", false), networkItem("112A", true), networkItem("111A", false)};

    // In the window: the run's items; the first one is then reported at 40%.
    struct Seen {
        QString title;
        QList<NetworkCopyItem> queue;
        QList<NetworkCopyItem> run;  // every item of the run, started or not
    };
    QList<Seen> seen;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ConfirmDialog *d = ConfirmDialog::current();
        if (!d || !d->isVisible())
            return;
        seen << Seen{d->windowTitle(), mc->networkCopyQueue(), mc->networkCopyProgress().keys()};
        if (!mc->networkCopyQueue().isEmpty()) {
            const NetworkCopyItem first = mc->networkCopyQueue().first();
            mc->clipTransferProgress(ServerClipId(first.srcServerId, first.srcClipId),
                                     ServerClipId(local, first.dstClipId), 40);
        }
        d->done(2);
    });
    timer.start(10);
    const int transfers = requests(13);
    const int cancels = requests(14);
    // The board enables them for a playlist of this server only.
    board->ui.m_btnCopyToLocal->setEnabled(true);
    board->ui.m_btnCopyToLocalDummy->setEnabled(true);

    QTest::mousePress(board->ui.m_btnCopyToLocal, Qt::LeftButton);
    QTest::mouseRelease(board->ui.m_btnCopyToLocal, Qt::LeftButton);
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].title, QStringLiteral("Executing"));
    ASSERT_EQ(seen[0].queue.size(), 2);
    EXPECT_EQ(seen[0].queue[0].srcClipId, QStringLiteral("111A"));
    EXPECT_EQ(seen[0].queue[1].srcClipId, QStringLiteral("112A"));
    EXPECT_NE(seen[0].queue[0].dstClipId, seen[0].queue[1].dstClipId);
    EXPECT_TRUE(waitUntil([&] { return requests(14) == cancels + 1; }, 3000));
    EXPECT_EQ(requests(13), transfers + 1);
    EXPECT_TRUE(mc->networkCopyQueue().isEmpty());
    EXPECT_TRUE(mc->networkCopyProgress().isEmpty());

    // Only the dummy; a run whose copy never started cancels nothing.
    mgr.setReply(13, qvr::StatusSuccess, payload(qint32(1)));
    QTest::mousePress(board->ui.m_btnCopyToLocalDummy, Qt::LeftButton);
    QTest::mouseRelease(board->ui.m_btnCopyToLocalDummy, Qt::LeftButton);
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[1].title, QStringLiteral("Executing"));
    ASSERT_EQ(seen[1].run.size(), 1);
    EXPECT_EQ(seen[1].run[0].srcClipId, QStringLiteral("112A"));

    // Nothing from another server: no window at all.
    pl->items = {localItem};
    QTest::mousePress(board->ui.m_btnCopyToLocal, Qt::LeftButton);
    QTest::mouseRelease(board->ui.m_btnCopyToLocal, Qt::LeftButton);
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(seen.size(), 2);
    EXPECT_EQ(requests(14), cancels + 1);
}
