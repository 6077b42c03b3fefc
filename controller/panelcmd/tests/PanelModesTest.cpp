// The settings view's panel keys, the keyboard filter of the application,
// the clip checks and the explicit dialog question, on the started
// controller with a simulated panel.
#include "PanelCommandsFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include "AppClipManager.h"
#include "ConfirmDialog.h"
#include "Playlist.h"
#include "PlaylistController.h"
#include "PlaylistMng.h"
#include "ServerSelectDialog.h"
#include "UIRecordTrainSelect.h"
#include "XAVCServerController.h"

using namespace paneltest;

TEST_F(Commands, SettingsViewGivesThePanelItsSettingsKeys)
{
    const UIMode before = mc->uiMode();
    mc->prepareToChangeUIMode(Settings);
    EXPECT_TRUE(panel->cmd.settingsMode);
    EXPECT_EQ(panel->lcdState().m_softKeys[0][0].text, QStringLiteral("Clear all clips"));
    EXPECT_EQ(panel->lcdState().m_softKeys[0][1].text, QStringLiteral("Rec Start"));
    EXPECT_EQ(panel->lcdState().m_softKeys[0][4].text, QStringLiteral("Exit App"));
    EXPECT_EQ(panel->lcdState().m_softKeys[0][7].text, QStringLiteral("Exit Settings"));
    EXPECT_TRUE(panel->keyFilterOn());
    EXPECT_FALSE(panel->keyFlag(23));  // BROWSE
    EXPECT_TRUE(panel->keyFlag(116));  // SHIFT+A
    // Back to normal on the panel keeps the settings keys while the view is open.
    commands->refreshPanel(panel.get());
    EXPECT_EQ(panel->lcdState().m_softKeys[0][7].text, QStringLiteral("Exit Settings"));

    // SHIFT+D leaves the settings view; the panel returns to its main menu.
    key(0);
    key(19);
    ASSERT_TRUE(waitUntil([&] { return mc->uiMode() != Settings; }, 2000));
    EXPECT_FALSE(panel->cmd.settingsMode);
    EXPECT_EQ(panel->action(), 1);
    EXPECT_EQ(panel->lcdState().m_softKeys[0][7].text, QStringLiteral("Settings"));
    EXPECT_EQ(mc->uiMode(), before);
}

TEST_F(Commands, SettingsKeysOfTheSecondPanelShowTheSameLabelsButDoNothing)
{
    simpanel::SimPanel panel2{"\\\\?\\usb#vid_054e&pid_0231#commands-panel-2s", 1};
    ASSERT_EQ(0u, panel2.plug());
    ASSERT_TRUE(waitUntil([&] { return mc->isPanelConnected(2); }, 5000));
    commands->updatePanels();
    const std::shared_ptr<PanelController> second = mc->panelController(2);
    ASSERT_FALSE(second->isBlocked());
    mc->prepareToChangeUIMode(Settings);
    ASSERT_TRUE(second->cmd.settingsMode);
    for (int k : {0, 1, 2, 4, 7})
        EXPECT_EQ(second->lcdState().m_softKeys[0][k].text, panel->lcdState().m_softKeys[0][k].text) << "key " << k;
    // SHIFT+D: "Exit Settings" on the second panel leaves the view open.
    ASSERT_TRUE(waitUntil([&] { return second->claimPendingKey(); }, 5000));
    second->keyPressed(0);
    ASSERT_TRUE(waitUntil([&] { return second->claimPendingKey(); }, 5000));
    second->keyPressed(19);
    QTest::qWait(50);
    EXPECT_EQ(mc->uiMode(), Settings);
    key(0);
    key(19);
    ASSERT_TRUE(waitUntil([&] { return mc->uiMode() != Settings; }, 2000));
    panel2.unplug();
}

TEST_F(Commands, LeavingSettingsClearsPrerollStateOnlyWhenPrerollWasSwitchedOn)
{
    struct Case {
        const char *name;
        int before, after;
        bool cleared;
    };
    const Case cases[] = {
        {"switched on", 0, 25, true},
        {"switched off", 25, 0, false},
        {"changed", 5, 10, false},
        {"stays off", 0, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        mc->prepareToChangeUIMode(Split);
        settings->PrerollValue = c.before;
        mc->prepareToChangeUIMode(Settings);
        settings->PrerollValue = c.after;
        for (PgmNum n : mc->pgmNumbers())
            mc->pgmController(n)->m_bPreroll = 1;
        mc->prepareToChangeUIMode(Split);
        for (PgmNum n : mc->pgmNumbers())
            EXPECT_EQ(mc->pgmController(n)->m_bPreroll, c.cleared ? 0 : 1) << "channel " << n;
    }
}

TEST_F(Commands, PanelSyncChangeTakesPanelsBackToTheFirstBankAndTheirPlaylists)
{
    PlaylistController *ctrl = mc->playlistControllerForPanel(panel.get(), false);
    ASSERT_NE(ctrl, nullptr);
    ctrl->setCurPlaylist(ClipLoc::fromString(QStringLiteral("PL15")), true, true);
    ASSERT_EQ(ctrl->curLocation().toString(), QStringLiteral("PL15"));
    Playlist *old = ctrl->curPlaylist();
    ASSERT_NE(old, nullptr);
    const int oldUsers = old->panelLockCount;
    panel->m_iPage = 3;
    panel->m_iBank = 2;
    panel->m_iClipSelMode = 1;
    mc->panelSyncConfigChanged();
    EXPECT_EQ(panel->m_iPage, 0);
    EXPECT_EQ(panel->m_iBank, 0);
    EXPECT_EQ(panel->m_iClipSelMode, 0);
    EXPECT_EQ(ctrl->curLocation().toString(), QStringLiteral("PL11"));
    // The playlist left behind lost the panel as its user.
    EXPECT_EQ(old->panelLockCount, oldUsers - 1);
    ASSERT_NE(ctrl->curPlaylist(), nullptr);
    EXPECT_GE(ctrl->curPlaylist()->panelLockCount, 1);
}

TEST_F(Commands, PlaylistModeWithoutPanelTakesTheBrowsersDefaultPlaylist)
{
    mc->prepareToChangeUIMode(Split);
    std::shared_ptr<PlaylistController> ctrl = mc->mainPlaylistController();
    ASSERT_NE(ctrl, nullptr);
    struct Case {
        const char *name;
        const char *current;
        bool content;
        const char *after;
    };
    const Case cases[] = {
        {"empty playlist", "PL14", false, "PL31"},
        {"playlist with items", "PL14", true, "PL14"},
    };
    panel->setBlocked(true);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ClipLoc loc = ClipLoc::fromString(QLatin1String(c.current));
        ctrl->setCurPlaylist(loc, true, false);
        Playlist *pl = PlaylistMng::instance()->getLocalPlaylist(loc);
        ASSERT_NE(pl, nullptr);
        pl->items.clear();
        if (c.content)
            pl->items.append(PlaylistItem());
        mc->prepareToChangeUIMode(ClipBoard);
        EXPECT_EQ(ctrl->curLocation().toString(), QLatin1String(c.after));
        mc->prepareToChangeUIMode(Split);
        pl->items.clear();
    }
    panel->setBlocked(false);
}

TEST_F(Commands, PlaylistModeTakesTheBrowserBackToTheLocalServer)
{
    mc->prepareToChangeUIMode(Split);
    // The browser's server box as the server list fills it.
    QComboBox *box = UIBrowser::instance()->upServerBox();
    box->clear();
    box->addItem(QStringLiteral("Local"), kLocal);
    box->addItem(QStringLiteral("Other"), QStringLiteral("1500ffff"));
    box->setCurrentIndex(1);
    panel->lcdState().m_strServer = QStringLiteral("Other");
    mc->prepareToChangeUIMode(ClipBoard);
    EXPECT_EQ(box->currentData().toString(), kLocal);
    EXPECT_EQ(panel->lcdState().m_strServer, QStringLiteral("Local"));
    mc->prepareToChangeUIMode(Split);
    box->clear();
}

TEST_F(Commands, LeavingPlaylistModeSetsTheLoopButtonsFromTheChannels)
{
    UIBrowser *browser = UIBrowser::instance();
    ASSERT_NE(browser, nullptr);
    mc->prepareToChangeUIMode(Split);
    for (bool loop1 : {true, false}) {
        SCOPED_TRACE(loop1 ? "channel 1 loops" : "channel 2 loops");
        mc->prepareToChangeUIMode(ClipBoard);
        ASSERT_EQ(mc->uiMode(), ClipBoard);
        mc->pgmController(1)->m_bLoopPlay = loop1;
        mc->pgmController(2)->m_bLoopPlay = !loop1;
        browser->loopPlayButton(true)->setChecked(!loop1);
        browser->loopPlayButton(false)->setChecked(loop1);
        mc->prepareToChangeUIMode(Split);
        EXPECT_EQ(mc->uiMode(), Split);
        EXPECT_EQ(browser->loopPlayButton(true)->isChecked(), loop1);
        EXPECT_EQ(browser->loopPlayButton(false)->isChecked(), !loop1);
    }
}

TEST_F(Commands, PlaylistCopyGoesOnlyOntoAFreeEmptyPlace)
{
    PlaylistMng *repo = PlaylistMng::instance();
    const ClipLoc source = ClipLoc::fromString(QStringLiteral("PL16"));
    const ClipLoc dest = ClipLoc::fromString(QStringLiteral("PL17"));
    Playlist *src = repo->getLocalPlaylist(source);
    Playlist *dst = repo->getLocalPlaylist(dest);
    ASSERT_TRUE(src && dst);
    src->items = {PlaylistItem(), PlaylistItem()};
    PlaylistController *ctrl = mc->playlistControllerForPanel(panel.get(), false);
    ASSERT_NE(ctrl, nullptr);
    struct Case {
        const char *name;
        int destItems;
        bool locked;
        int otherUsers;  // users of the place besides the main panel
        bool copied;
    };
    const Case cases[] = {
        {"empty place", 0, false, 0, true},
        {"place with items", 1, false, 0, false},
        {"locked place", 0, true, 0, false},
        {"place another panel works on", 0, false, 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        dst->items.clear();
        for (int i = 0; i < c.destItems; ++i)
            dst->items.append(PlaylistItem());
        dst->cursor.busy = c.locked;
        dst->panelLockCount = c.otherUsers;
        const int updates = mgr.requestCount(39);
        mc->slotCopyPL(ClipNum(source, 0), ClipNum(dest, 0));
        EXPECT_EQ(dst->items.size(), c.copied ? 2 : c.destItems);
        ASSERT_TRUE(waitUntil([&] { return mgr.requestCount(39) == updates + (c.copied ? 1 : 0); }, 3000));
    }
    dst->cursor.busy = false;
    dst->panelLockCount = 0;
    dst->items.clear();
    src->items.clear();
}

TEST_F(Commands, RecordTrainFilesPickedInTheDialogOrBackToLive)
{
    PgmController *pgm = mc->pgmController(2).get();
    ASSERT_NE(pgm, nullptr);
    UIRecordTrainSelect *dialog = mc->recTrainDialog(2);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(mc->recTrainDialog(3), nullptr);
    RecordTrain train;
    train.fileName = QStringLiteral("C0001.MXF");
    // The dialog answered: accepted with a file for camera 2, accepted with
    // none, cancelled with a file.
    struct Case {
        const char *name;
        bool pick, accept, result;
    };
    const Case cases[] = {
        {"accepted with a file", true, true, true},
        {"accepted without a file", false, true, false},
        {"cancelled", true, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        pgm->m_iRecTrainMode = 0;
        pgm->m_recordTrains.clear();
        QTimer::singleShot(0, [&] {
            ASSERT_TRUE(dialog->isVisible());
            EXPECT_TRUE(mc->downRecTrainViewOpended());
            if (c.pick)
                dialog->selectTrain(2, train);
            c.accept ? dialog->accept() : dialog->reject();
        });
        EXPECT_EQ(mc->setRecTrainModeSelectedFile(2, kLocal), c.result);
        EXPECT_FALSE(mc->downRecTrainViewOpended());
        EXPECT_EQ(pgm->m_iRecTrainMode, c.result ? 1 : 0);
        EXPECT_EQ(pgm->m_recordTrains.contains(2), c.result);
        if (c.result) {
            EXPECT_EQ(pgm->m_recordTrains.value(2).fileName, train.fileName);
        }
    }
    // Files the dialog does not list cannot be opened.
    EXPECT_FALSE(mc->canOpenRecTrainFile(kLocal, 2, QStringLiteral("NOPE.MXF")));

    // Back to the live record trains: the camera boxes empty, the file mode
    // ends; a server the port may not play refuses and changes nothing.
    dialog->selectTrain(1, train);
    pgm->m_iRecTrainMode = 1;
    EXPECT_FALSE(mc->setRecTrainModeLive(2, QStringLiteral("1500ffff")));
    EXPECT_EQ(pgm->m_iRecTrainMode, 1);
    EXPECT_EQ(dialog->camBox(1)->text(), train.fileName);
    EXPECT_TRUE(mc->setRecTrainModeLive(2, kLocal));
    EXPECT_EQ(pgm->m_iRecTrainMode, 0);
    EXPECT_EQ(pgm->m_strLiveServerId, kLocal);
    EXPECT_TRUE(dialog->camBox(1)->text().isEmpty());
    EXPECT_TRUE(dialog->selectedTrains().isEmpty());
}

TEST_F(Commands, ClearAllDataIsAskedOnThePanelFirst)
{
    Playlist *pl = PlaylistMng::instance()->getLocalPlaylist(ClipLoc::fromString(QStringLiteral("PL18")));
    ASSERT_NE(pl, nullptr);
    struct Case {
        const char *name;
        int answerKey;
        bool cleared;
    };
    const Case cases[] = {{"MENU keeps the data", 1, false}, {"ENTER clears it", 3, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        commands->refreshPanel(panel.get());
        pl->items = {PlaylistItem()};
        mc->prepareClearAllData();
        ASSERT_EQ(panel->action(), 6);
        EXPECT_EQ(pl->items.size(), 1);
        key(c.answerKey);
        ASSERT_TRUE(waitUntil([&] { return panel->action() == 1; }, 2000));
        EXPECT_EQ(pl->items.isEmpty(), c.cleared);
    }
    pl->items.clear();
}

TEST_F(Commands, KeyboardTypesIntoThePanelEntryAndAnswersQuestions)
{
    window->show();
    window->activateWindow();
    QWidget *target = window.get();
    // A timecode entry on the main panel: digits are F-keys, Backspace CLEAR.
    QList<int> fkeys;
    int clears = 0;
    PanelCommands::DigitEntry entry;
    entry.title = QStringLiteral("Goto TC");
    commands->panelSelectFromList(panel.get(), entry);
    ASSERT_EQ(panel->action(), 5);
    panel->setFRangeHandler([&](PanelController *, int index) { fkeys << index; });
    panel->setKeyHandler(2, [&](PanelController *) { ++clears; });
    QTest::keyClick(target, Qt::Key_1);
    QTest::keyClick(target, Qt::Key_0);
    QTest::keyClick(target, Qt::Key_5, Qt::KeypadModifier);
    QTest::keyClick(target, Qt::Key_Backspace);
    EXPECT_EQ(fkeys, (QList<int>{0, 9, 4}));
    EXPECT_EQ(clears, 1);
    // Other plain keys are swallowed while the panel types.
    int menus = 0;
    panel->setKeyHandler(1, [&](PanelController *) { ++menus; });
    QTest::keyClick(target, Qt::Key_Escape);
    EXPECT_EQ(menus, 0);
    commands->refreshPanel(panel.get());
    // Escape in a question is MENU.
    commands->panelConfirm(panel.get(), QStringLiteral("Sure?"), nullptr, [&](PanelController *) { ++menus; });
    QTest::keyClick(target, Qt::Key_Escape);
    EXPECT_EQ(menus, 1);
    EXPECT_EQ(panel->action(), 1);

    // A question's dialog: Return on its cancel button cancels, Escape
    // elsewhere cancels, Return elsewhere answers OK.
    struct Case {
        const char *name;
        bool onCancel;
        Qt::Key key;
        bool ok;
    };
    const Case cases[] = {
        {"Return on cancel", true, Qt::Key_Return, false},
        {"Escape elsewhere", false, Qt::Key_Escape, false},
        {"Return elsewhere", false, Qt::Key_Return, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int yes = 0, no = 0;
        commands->panelConfirm(panel.get(), QStringLiteral("Sure?"), [&](PanelController *) { ++yes; },
                               [&](PanelController *) { ++no; });
        commands->confirmOnMainPanel(panel.get(), false, -1);
        ConfirmDialog *dialog = ConfirmDialog::current();
        ASSERT_TRUE(dialog && dialog->isVisible());
        QTest::keyClick(c.onCancel ? static_cast<QWidget *>(dialog->cancelButton()) : dialog, c.key);
        ASSERT_TRUE(waitUntil([&] { return yes + no == 1; }, 2000));
        EXPECT_EQ(yes, c.ok ? 1 : 0);
        ASSERT_TRUE(waitUntil([&] { return panel->action() == 1; }, 2000));
    }
}

TEST_F(Commands, ServerDialogArrowsWalkTwoColumnsAcrossPages)
{
    ServerSelectDialog dialog(panel.get());
    for (int i = 0; i < 15; ++i)
        dialog.m_listServers << QStringLiteral("Server %1").arg(i);
    dialog.show();
    // The main window's shortcuts stay out of the active dialog's way.
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &dialog; }, 2000));
    // Page 0 holds ten servers, page 1 five (positions 0-4).
    struct Case {
        int page, pos;
        Qt::Key key;
        int wantPage, wantPos;
    };
    const Case cases[] = {
        {0, 0, Qt::Key_Down, 0, 1},  {0, 0, Qt::Key_Up, 0, 0},    {0, 0, Qt::Key_Right, 0, 5},
        {0, 5, Qt::Key_Right, 1, 0}, {0, 9, Qt::Key_Down, 1, 0},  {1, 0, Qt::Key_Up, 0, 9},
        {1, 0, Qt::Key_Left, 0, 5},  {1, 4, Qt::Key_Down, 1, 4},  {1, 2, Qt::Key_Right, 1, 2},
        {0, 7, Qt::Key_Right, 1, 2}, {0, 6, Qt::Key_Left, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "page " << c.page << " entry " << c.pos << " key " << c.key);
        dialog.m_iPage = c.page;
        dialog.showPage(c.page);
        dialog.highlightServer(c.pos);
        ASSERT_EQ(dialog.m_iSelectedPos, c.pos);
        QTest::keyClick(&dialog, c.key);
        EXPECT_EQ(dialog.m_iPage, c.wantPage);
        EXPECT_EQ(dialog.m_iSelectedPos, c.wantPos);
        if (c.wantPage != c.page || c.wantPos != c.pos) {
            EXPECT_EQ(panel->cmd.selectedServerIndex, c.wantPage * 10 + c.wantPos);
        }
    }
    const QPair<Qt::Key, int> modes[] = {{Qt::Key_C, 1}, {Qt::Key_R, 2}, {Qt::Key_P, 3}, {Qt::Key_L, 0}};
    for (const auto &m : modes) {
        QTest::keyClick(&dialog, m.first, Qt::AltModifier);
        EXPECT_EQ(dialog.m_iMode, m.second) << "Alt+" << char(m.first);
    }
}

TEST_F(Commands, TypingInTheBrowserFillsTheSearchField)
{
    window->show();
    window->activateWindow();
    mc->prepareToChangeUIMode(Split);
    UIBrowser *browser = UIBrowser::instance();
    ASSERT_NE(browser, nullptr);
    QLineEdit *field = browser->clipInput();
    ASSERT_TRUE(field->isVisible());
    field->clear();
    QWidget *other = browser->syncButton();
    QTest::keyClicks(other, QStringLiteral("ab"));
    EXPECT_EQ(field->text(), QStringLiteral("ab"));
    QTest::keyClick(other, Qt::Key_Escape);
    EXPECT_TRUE(field->text().isEmpty());
}

TEST_F(Commands, DeletableLocationsAndPanelDeleteChecks)
{
    AppClipManager *cache = AppClipManager::instance();
    const QVector<AppClipObj *> clips = cache->getServerClipsAtLoc(kLocal, ClipLoc(0, 0, 0));
    ASSERT_FALSE(clips.isEmpty());
    AppClipObj *clip = clips.first();
    struct Case {
        const char *name;
        int state, transfer;
        bool deletable;
    };
    const Case cases[] = {
        {"ready", 2, -1, true},
        {"transfer done", 2, 100, true},
        {"in transfer", 2, 40, false},
        {"being made", 1, -1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        clip->clipState = c.state;
        clip->transferProgress = c.transfer;
        EXPECT_EQ(commands->isServerLocDeletable(kLocal, ClipLoc(0, 0, 0)), c.deletable);
        EXPECT_EQ(commands->pastableClips({clip}).size(), c.deletable ? 1 : 0);
    }
    clip->clipState = 2;
    clip->transferProgress = -1;
    // An empty location is deletable.
    EXPECT_TRUE(commands->isServerLocDeletable(kLocal, ClipLoc(5, 5, 5)));

    // While a panel works on its playlist the delete only beeps.
    panel->cmd.playlistMode = true;
    const int beeps = panel->beepCount();
    const int clears = mgr.requestCount(11);
    commands->deleteClipsFromPanel(panel.get(), {clip});
    EXPECT_EQ(panel->beepCount(), beeps + 1);
    panel->cmd.playlistMode = false;
    // Otherwise the manager is asked, then the clip cleared.
    mgr.setReply(1008, qvr::StatusSuccess, payload(true));
    commands->deleteClipsFromPanel(panel.get(), {clip});
    ASSERT_TRUE(waitUntil([&] { return mgr.requestCount(11) == clears + 1 && !panel->pendingKey(); }, 3000));
}

TEST_F(Commands, ExplicitDialogQuestionAnswersThroughThePanel)
{
    commands->panelConfirm(panel.get(), QStringLiteral("Copy to the playlist?"), [](PanelController *) {}, nullptr);
    bool answer = true;
    int answers = 0;
    mc->confirmInDialog(panel.get(), QStringLiteral("Copy network clips?"), QStringLiteral("Confirm"), [&](bool yes) {
        answer = yes;
        ++answers;
    });
    ConfirmDialog *dialog = ConfirmDialog::current();
    ASSERT_TRUE(dialog && dialog->isVisible());
    dialog->cancelButton()->click();
    ASSERT_TRUE(waitUntil([&] { return answers == 1 && panel->action() == 1; }, 2000));
    EXPECT_FALSE(answer);

    // Without a panel only the answer comes back.
    mc->confirmInDialog(nullptr, QStringLiteral("Go on?"), QStringLiteral("Confirm"), [&](bool yes) {
        answer = yes;
        ++answers;
    });
    ConfirmDialog::current()->okButton()->click();
    ASSERT_TRUE(waitUntil([&] { return answers == 2; }, 2000));
    EXPECT_TRUE(answer);
}

TEST_F(Commands, TrackSelectionTakesASlotThenItsTrack)
{
    QByteArray applied;
    commands->selectPanelTracks(panel.get(), QByteArray("\x12\x34\x56\x78", 4),
                                [&](const QByteArray &map) { applied = map; });
    EXPECT_EQ(panel->action(), 6);
    EXPECT_EQ(panel->lcdState().m_strMsg, QStringLiteral("[MENU] Cancel          [ENTER] OK"));
    EXPECT_TRUE(panel->lcdState().m_strTitle.startsWith(QStringLiteral("Select new channel\nTrack1: 12")));
    const int beeps = panel->beepCount();
    key(14);  // F9: ignored
    key(15);  // F10 as a first digit: nothing
    key(10);  // F5: no slot 5, a beep
    EXPECT_EQ(panel->beepCount(), beeps + 1);
    EXPECT_TRUE(panel->lcdState().m_strTitle.startsWith(QStringLiteral("Select new channel")));
    key(7);   // F2: slot 2
    EXPECT_TRUE(panel->lcdState().m_strTitle.startsWith(QStringLiteral("Select Out track")));
    key(15);  // F10: track 0
    key(9);   // F4: slot 4
    key(13);  // F8: track 8
    EXPECT_EQ(commands->panelTrackMap(1), QByteArray("\x12\x20\x56\x48", 4));
    key(3);  // ENTER hands the map on
    EXPECT_EQ(applied, QByteArray("\x12\x20\x56\x48", 4));
}
