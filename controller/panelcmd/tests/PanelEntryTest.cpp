// Digits typed on the panel, Goto TC and LAST CUE, on the started
// controller with a simulated panel.
#include "PanelCommandsFixture.h"

#include <QTest>

#include "AppClipManager.h"
#include "ConfirmDialog.h"
#include "Playlist.h"
#include "PlaylistController.h"
#include "PlaylistMng.h"

#include <QElapsedTimer>
#include <QPointer>
#include "XAVCServerController.h"

using namespace paneltest;

namespace {

struct Cue {
    qint32 port = -1, tc = 0, mode = -1;
};

QList<Cue> cuesOf(const sim::FakeManager &mgr, int from)
{
    QList<Cue> out;
    const QList<sim::ReceivedRequest> all = mgr.requests();
    for (int i = from; i < all.size(); ++i) {
        if (all.at(i).frame.id != 19)
            continue;
        QDataStream ds(all.at(i).frame.payload);
        qvr::setupStream(ds);
        QString server;
        Cue c;
        ds >> server >> c.port >> c.tc >> c.mode;
        out << c;
    }
    return out;
}

QString typed(const PanelController &panel) { return panel.tcFrom().toString(false); }

// F1-F9 type 1-9, F10 types 0.
int fKey(int digit) { return digit == 0 ? 15 : 5 + digit; }

}  // namespace

TEST_F(Commands, DigitEntryChecksEveryDigitAsATimecode)
{
    int entered = 0;
    PanelCommands::DigitEntry entry;
    entry.title = QStringLiteral("Set");
    entry.enterAction = [&](PanelController *) { ++entered; };
    entry.menuAction = [](PanelController *) {};
    panel->typedTcFrom().parse(QStringLiteral("05:00:00:00"));
    panel->typedDigitMap().clear();
    commands->panelSelectFromList(panel.get(), entry);
    EXPECT_EQ(panel->action(), 5);
    EXPECT_EQ(panel->lcdState().m_strMsg, QStringLiteral("[MENU] Cancel\t\t[ENTER] OK"));
    EXPECT_EQ(panel->lcdState().m_strTitle, QStringLiteral("Set     05:00:00:00"));

    key(fKey(3));  // an hour of 3x: refused
    EXPECT_EQ(typed(*panel), QStringLiteral("05:00:00:00"));
    EXPECT_EQ(panel->lcdState().m_iCursor, 0);
    key(fKey(2));  // 25 becomes 23
    EXPECT_EQ(typed(*panel), QStringLiteral("23:00:00:00"));
    EXPECT_EQ(panel->lcdState().m_iCursor, 1);
    key(fKey(4));  // hour 24: refused
    EXPECT_EQ(typed(*panel), QStringLiteral("23:00:00:00"));
    key(fKey(1));
    key(fKey(7));  // minutes 7x: refused
    EXPECT_EQ(typed(*panel), QStringLiteral("21:00:00:00"));
    EXPECT_EQ(panel->lcdState().m_iCursor, 2);

    // CLEAR gives the digit before the cursor its value from before the
    // entry.
    key(2);
    EXPECT_EQ(typed(*panel), QStringLiteral("25:00:00:00"));
    EXPECT_EQ(panel->lcdState().m_iCursor, 1);
    key(2);
    key(2);  // at the first position the cursor stays
    EXPECT_EQ(panel->lcdState().m_iCursor, 0);
    EXPECT_EQ(typed(*panel), QStringLiteral("05:00:00:00"));
    EXPECT_EQ(entered, 0);
    EXPECT_TRUE(panel->typedDigits().isEmpty());
}

TEST_F(Commands, DigitEntryWithAPatternAndAutomaticEnter)
{
    int entered = 0;
    PanelCommands::DigitEntry entry;
    entry.title = QStringLiteral("Frames");
    entry.hidden = 4;
    entry.pattern = QStringLiteral("0000[0-5][0-9]00");
    entry.digits = 2;
    entry.enterAction = [&](PanelController *) { ++entered; };
    entry.menuAction = [](PanelController *) {};
    panel->typedTcFrom() = TcEntry();
    panel->typedDigitMap().clear();
    commands->panelSelectFromList(panel.get(), entry);
    EXPECT_EQ(panel->lcdState().m_iCursor, 4);
    EXPECT_EQ(panel->lcdState().m_strTitle, QStringLiteral("Frames     00:00"));
    key(fKey(7));  // 70 seconds do not match
    EXPECT_EQ(typed(*panel), QStringLiteral("00:00:00:00"));
    key(fKey(4));
    EXPECT_EQ(entered, 0);
    key(fKey(0));  // the second digit is the last: ENTER follows
    EXPECT_EQ(typed(*panel), QStringLiteral("00:00:40:00"));
    EXPECT_EQ(entered, 1);
}

TEST_F(Commands, GotoTcCuesTheControlledChannels)
{
    settings->HfrTcMode = 0;
    cmn::set_drop_frame_display(true);
    key(0);
    key(26);  // SHIFT+LAST CUE
    ASSERT_EQ(panel->action(), 5);
    EXPECT_TRUE(panel->lcdState().m_strTitle.startsWith(QStringLiteral("Goto TC")));
    EXPECT_EQ(panel->lcdState().m_softKeys[0][0].text, QStringLiteral("Goto Start"));
    EXPECT_EQ(panel->lcdState().m_softKeys[0][1].text, QStringLiteral("Goto End"));
    const int before = requestCount();
    // 10:01:00;00 does not exist in drop-frame: frame 02 is cued.
    for (int d : {1, 0, 0, 1, 0, 0, 0, 0})
        key(fKey(d));
    ASSERT_TRUE(waitUntil([&] { return cuesOf(mgr, before).size() == 2; }, 3000));
    cmn::set_drop_frame_display(false);
    for (const Cue &c : cuesOf(mgr, before)) {
        EXPECT_EQ(c.mode, 0);
        EXPECT_EQ(c.tc, (10 << 24) | (1 << 16) | 2);
    }
    EXPECT_EQ(panel->action(), 1);

    struct SoftKey {
        int code, tc, mode;
    };
    for (const SoftKey sk : {SoftKey{16, 0, 3}, SoftKey{17, -1, 4}}) {
        SCOPED_TRACE(sk.mode);
        key(0);
        key(26);
        const int from = requestCount();
        key(sk.code);
        ASSERT_TRUE(waitUntil([&] { return cuesOf(mgr, from).size() == 2; }, 3000));
        EXPECT_EQ(cuesOf(mgr, from).first().tc, sk.tc);
        EXPECT_EQ(cuesOf(mgr, from).first().mode, sk.mode);
        EXPECT_EQ(panel->action(), 1);
    }
}

TEST_F(Commands, LastCueGoesBackToTheMarkOrSaysThereIsNone)
{
    settings->m_iMarkMode = 1;
    settings->PrerollValue = 0;
    settings->HfrTcMode = 0;
    const std::shared_ptr<PgmController> ch1 = mc->pgmController(1), ch2 = mc->pgmController(2);
    for (const std::shared_ptr<PgmController> &pgm : {ch1, ch2}) {
        pgm->m_tcCur.format = cmn::timecode_format_of_rate(30, false);
        pgm->m_tcCur.frames = 0;
        pgm->m_tcCur.offset = 300;
    }
    // No mark: told on the LCD, with a beep, nothing sent.
    int beeps = panel->beepCount();
    int before = requestCount();
    key(26);
    EXPECT_EQ(panel->lcdMessage(), QStringLiteral("No More Cue Points."));
    EXPECT_EQ(panel->beepCount(), beeps + 1);

    key(25);  // MARK at 300
    ASSERT_EQ(panel->markCount(), 1);
    ch1->m_tcCur.offset = ch2->m_tcCur.offset = 600;
    // The port reports its frame: the mark lies within it.
    qvr::PortState state;
    state.value14 = 1000;
    mc->serverLink()->onPortStates(kLocal, {{1, state}, {2, state}});
    before = requestCount();
    key(26);
    ASSERT_TRUE(waitUntil([&] { return cuesOf(mgr, before).size() == 2; }, 3000));
    for (const Cue &c : cuesOf(mgr, before)) {
        EXPECT_EQ(c.tc, 300);
        EXPECT_EQ(c.mode, 2);
    }

    // A clip on a channel: nothing at all, not even a beep.
    ch2->m_iSourceType = 2;
    beeps = panel->beepCount();
    before = requestCount();
    key(26);
    QTest::qWait(50);
    EXPECT_TRUE(cuesOf(mgr, before).isEmpty());
    EXPECT_EQ(panel->beepCount(), beeps);
    ch2->m_iSourceType = 1;

    // A mark beyond the port's frame is refused.
    state.value14 = 100;
    mc->serverLink()->onPortStates(kLocal, {{1, state}, {2, state}});
    beeps = panel->beepCount();
    key(26);
    EXPECT_EQ(panel->beepCount(), beeps + 1);
}

// The main panel editing its playlist, with the server's first clip (ten
// seconds) on the preview channel.
class PlaylistEdit : public Commands {
protected:
    void enterEdit()
    {
        key(24);  // PLST
        ASSERT_TRUE(waitUntil([&] { return panel->action() == 8; }, 3000));
        ctrl = mc->playlistControllerForPanel(panel.get(), false);
        ASSERT_NE(ctrl, nullptr);
        pl = ctrl->curPlaylist();
        ASSERT_NE(pl, nullptr);
        pl->clear(0);
        const QVector<AppClipObj *> atCursor =
            AppClipManager::instance()->getServerClipsAtLoc(kLocal, ClipLoc(0, 0, 0));
        ASSERT_FALSE(atCursor.isEmpty());
        AppClipObj *clip = atCursor.first();
        clip->frameRate = 30;
        clip->length = clip->duration = 300;
        clip->inOffset = 0;
        clip->outOffset = 299;
        const std::shared_ptr<PgmController> preview = mc->pgmController(2);
        preview->m_iSourceType = 2;
        preview->m_strClipServerId = kLocal;
        preview->m_clipNum = ClipNum(clip->page, clip->bank, clip->slot, clip->cameraIndex + 1);
    }
    PlaylistController *ctrl = nullptr;
    Playlist *pl = nullptr;
};

TEST_F(PlaylistEdit, PlaylistKeysBuildAPlaylistAndPlayItOut)
{
    enterEdit();
    EXPECT_TRUE(panel->cmd.playlistMode);
    EXPECT_EQ(mc->uiMode(), ClipBoard);
    EXPECT_TRUE(panel->lcdState().m_strTitle.startsWith(QStringLiteral("Edit Playlist ")));

    // An empty playlist does not play out.
    int beeps = panel->beepCount();
    key(24);
    EXPECT_EQ(panel->beepCount(), beeps + 1);
    EXPECT_EQ(panel->action(), 8);

    // ENTER appends the preview channel's clip.
    for (int i = 0; i < 3; ++i)
        key(3);
    EXPECT_EQ(pl->items.size(), 3);

    // SHIFT+BROWSE inserts at the cursor; in a fixed playlist it beeps.
    key(0);
    key(23);
    EXPECT_EQ(pl->items.size(), 4);
    pl->cursor.insertMode = 2;
    beeps = panel->beepCount();
    key(0);
    key(23);
    EXPECT_EQ(panel->beepCount(), beeps + 1);
    EXPECT_EQ(pl->items.size(), 4);
    pl->cursor.insertMode = 0;

    // PLST plays the playlist out; "Edit" goes back to the edit.
    const int before = requestCount();
    key(24);
    ASSERT_EQ(panel->action(), 9);
    EXPECT_TRUE(panel->lcdState().m_strTitle.startsWith(QStringLiteral("Playout Playlist ")));
    EXPECT_EQ(panel->lcdState().m_softKeys[0][3].text, QStringLiteral("Edit"));
    EXPECT_TRUE(ctrl->inPlayout());
    EXPECT_TRUE(waitUntil([&] { return requestCount() > before; }, 3000));
    // SHIFT+BROWSE does nothing in play-out.
    key(0);
    key(23);
    EXPECT_EQ(pl->items.size(), 4);
    key(19);  // D: Edit
    EXPECT_EQ(panel->action(), 8);
    EXPECT_FALSE(ctrl->inPlayout());
}

TEST_F(Commands, BrowseAsksForTheBrowseSearchAndKeepsTheFlag)
{
    QSignalSpy asked(commands, &PanelCommands::panelBrowseSearchRequested);
    key(23);
    key(23);
    EXPECT_FALSE(panel->browseOn());
    ASSERT_TRUE(waitUntil([&] { return asked.size() == 2; }, 2000));
    EXPECT_EQ(asked.first().at(0).toInt(), panel->id());
}

TEST_F(PlaylistEdit, EditMenuOffersLessOnAFixedPlaylist)
{
    enterEdit();
    key(3);
    ASSERT_EQ(pl->items.size(), 1);
    const auto &keys = panel->lcdState().m_softKeys;
    struct Case {
        int type;
        bool speed, del, slow;
    };
    for (const Case c : {Case{0, true, true, true}, Case{2, false, false, false}}) {
        SCOPED_TRACE(c.type);
        pl->cursor.insertMode = c.type;
        commands->editPlaylistFromPanel(panel.get(), true);
        panel->updateSoftKeys(true);
        EXPECT_EQ(keys[0][1].valid, c.speed);
        EXPECT_EQ(keys[0][3].valid, c.del);
        EXPECT_EQ(keys[1][1].valid, c.slow);
        EXPECT_EQ(keys[0][4].valid, c.type != 2);
        EXPECT_EQ(keys[0][7].text, QStringLiteral("Edit All"));
        EXPECT_EQ(keys[1][7].text, QStringLiteral("Add Cut"));
        // The main panel melts.
        EXPECT_EQ(keys[1][4].text, QStringLiteral("Melt"));
        // Insert needs two channels outside the channel's playlist.
        EXPECT_EQ(keys[0][0].text, QStringLiteral("Insert"));
    }
    pl->cursor.insertMode = 2;
    commands->panelABaseMenu(panel.get(), true);
    panel->updateSoftKeys(true);
    EXPECT_FALSE(keys[0][0].valid);
    EXPECT_FALSE(keys[0][6].valid);
    EXPECT_EQ(keys[0][4].text, QStringLiteral("V Base"));
    EXPECT_TRUE(keys[0][5].highlighted);
    pl->cursor.insertMode = 0;
}

TEST_F(PlaylistEdit, LeverSetsTheValueOfTheRunningEditAction)
{
    enterEdit();
    key(3);
    ASSERT_EQ(pl->items.size(), 1);
    // Effect type: a third of the lever each, kind only below 2.
    ctrl->doAction(1);
    ASSERT_EQ(ctrl->action(), 1);
    struct Effect {
        int lever, type, kind;
    };
    for (const Effect e : {Effect{0, 0, 0}, Effect{800, 1, 1}, Effect{1100, 2, 0}, Effect{1600, 3, 0}}) {
        SCOPED_TRACE(e.lever);
        panel->leverChanged(e.lever);
        EXPECT_EQ(pl->cursor.editedItem.videoFxType, e.type);
        EXPECT_EQ(pl->cursor.editedItem.audioFxType, e.kind);
    }
    ctrl->doAction(0);

    // "Speed" twice: the lever's speed is applied and the action ends.
    settings->m_iPlstMaxSpd = 0;
    key(17);
    ASSERT_EQ(ctrl->action(), 3);
    EXPECT_TRUE(panel->lcdState().m_softKeys[0][1].highlighted);
    panel->leverChanged(799);
    EXPECT_EQ(pl->cursor.editedItem.speed, 50);
    key(17);
    EXPECT_EQ(ctrl->action(), 0);
    EXPECT_EQ(pl->items.first().speed, 50);
    EXPECT_FALSE(panel->lcdState().m_softKeys[0][1].highlighted);
}

TEST_F(PlaylistEdit, PlaylistCopyWaitsForTheManagerWithoutHoldingTheWindow)
{
    enterEdit();
    key(3);
    key(3);
    ASSERT_EQ(pl->items.size(), 2);
    const ClipLoc source = ctrl->curLocation();
    const ClipLoc destination(source.page, 9, source.slot == 5 ? 6 : 5);
    PlaylistMng::instance()->getLocalPlaylist(destination)->clear(0);
    panel->m_selectedPlaylistLoc = destination;
    panel->cmd.copyMode = 0;
    commands->panelPlaylistAction(panel.get(), 7);
    ASSERT_EQ(panel->action(), 7);
    EXPECT_EQ(panel->lcdState().m_strTitle, QStringLiteral("Copy Playlist ") + source.toString() +
                                                QStringLiteral(" to Playlist ") + destination.toString() +
                                                QStringLiteral(" ?"));
    EXPECT_TRUE(panel->lcdState().m_softKeys[0][0].highlighted);

    // The manager takes 1.2 s to create the destination; the window's 10 ms tick may slip
    // by a few hundred ms on a loaded machine, but never by anything near the manager's time.
    sim::FakeReply slow;
    slow.payload = payload(true);
    slow.delayMs = 1200;
    mgr.setReply(38, slow);
    QElapsedTimer clock;
    qint64 last = 0, gap = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        gap = qMax(gap, clock.elapsed() - last);
        last = clock.elapsed();
    });
    clock.start();
    tick.start(10);
    key(3);  // ENTER: answers the main panel's dialog, which passes it on
    ASSERT_TRUE(waitUntil([&] { return panel->pendingKey(); }, 1000));
    EXPECT_FALSE(panel->claimPendingKey());
    ASSERT_TRUE(waitUntil([&] { return !panel->pendingKey(); }, 5000));
    tick.stop();
    EXPECT_LT(gap, 600);
    EXPECT_GE(clock.elapsed(), 1100);
    int createdHere = 0;
    for (const QByteArray &p : payloadsOf(38)) {
        QDataStream ds(p);
        qvr::setupStream(ds);
        QString server, id;
        ds >> server >> id;
        createdHere += server == kLocal && id == destination.toString() ? 1 : 0;
    }
    // Made current, the controller may ask for it once more.
    EXPECT_GE(createdHere, 1);
    EXPECT_EQ(ctrl->curLocation(), destination);
    EXPECT_EQ(PlaylistMng::instance()->getLocalPlaylist(destination)->items.size(), 2);
    EXPECT_EQ(panel->action(), 8);

    // A new playlist: created, made current, nothing copied.
    mgr.setReply(38, qvr::StatusSuccess, payload(true));
    const ClipLoc fresh(source.page, 9, 7);
    PlaylistMng::instance()->getLocalPlaylist(fresh)->clear(0);
    panel->m_selectedPlaylistLoc = fresh;
    commands->panelPlaylistAction(panel.get(), 7);
    key(19);  // D: New Playlist
    EXPECT_EQ(panel->cmd.copyMode, 2);
    EXPECT_EQ(panel->lcdState().m_strTitle, QStringLiteral("Select New Playlist ") + fresh.toString() + " ?");
    key(3);
    ASSERT_TRUE(waitUntil([&] { return ctrl->curLocation() == fresh; }, 3000));
    EXPECT_TRUE(PlaylistMng::instance()->getLocalPlaylist(fresh)->items.isEmpty());
}

TEST_F(Commands, QuestionsAnswerOnceOnThePanelOrInTheMirrorDialog)
{
    commands->refreshPanel(panel.get());
    // Without an ENTER action only the cancel is offered; ENTER restores.
    int menus = 0;
    commands->panelConfirm(panel.get(), QStringLiteral("Nothing to do?"), nullptr,
                           [&](PanelController *) { ++menus; });
    EXPECT_EQ(panel->action(), 6);
    EXPECT_EQ(panel->lcdState().m_strMsg, QStringLiteral("[MENU] Cancel"));
    key(3);
    EXPECT_EQ(panel->action(), 1);
    EXPECT_EQ(menus, 0);
    EXPECT_FALSE(panel->keyFilterOn());

    // The mirror dialog's OK is ENTER on the panel, once.
    int enters = 0;
    commands->panelConfirm(panel.get(), QStringLiteral("Delete?"), [&](PanelController *) { ++enters; },
                           [&](PanelController *) { ++menus; });
    EXPECT_EQ(panel->lcdState().m_strMsg, QStringLiteral("[MENU] Cancel\t\t[ENTER] OK"));
    commands->confirmOnMainPanel(panel.get(), false, -1);
    ConfirmDialog *dialog = ConfirmDialog::current();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->panel(), panel.get());
    dialog->okButton()->click();
    ASSERT_TRUE(waitUntil([&] { return enters == 1; }, 2000));
    QTest::qWait(30);
    EXPECT_EQ(enters, 1);
    EXPECT_EQ(menus, 0);
    EXPECT_EQ(panel->action(), 1);

    // ENTER on the panel answers the dialog and closes it.
    commands->panelConfirm(panel.get(), QStringLiteral("Again?"), [&](PanelController *) { ++enters; }, nullptr);
    commands->confirmOnMainPanel(panel.get(), false, -1);
    QPointer<ConfirmDialog> open = ConfirmDialog::current();
    ASSERT_TRUE(open);
    key(3);
    ASSERT_TRUE(waitUntil([&] { return enters == 2; }, 2000));
    EXPECT_TRUE(!open || !open->isVisible());

    // A newer question closes the older dialog without answering it.
    commands->panelConfirm(panel.get(), QStringLiteral("First?"), [&](PanelController *) { ++enters; }, nullptr);
    commands->confirmOnMainPanel(panel.get(), false, -1);
    QPointer<ConfirmDialog> first = ConfirmDialog::current();
    commands->panelConfirm(panel.get(), QStringLiteral("Second?"), [&](PanelController *) { ++enters; },
                           [&](PanelController *) { ++menus; });
    commands->confirmOnMainPanel(panel.get(), false, -1);
    QTest::qWait(30);
    EXPECT_TRUE(!first || !first->isVisible());
    EXPECT_EQ(enters, 2);
    EXPECT_EQ(menus, 0);
    key(1);  // MENU: the second question is cancelled
    ASSERT_TRUE(waitUntil([&] { return menus == 1; }, 2000));
}

TEST_F(Commands, QuestionInSettingsModeGivesTheSettingsKeysBack)
{
    panel->cmd.settingsMode = true;
    panel->clearKeyFlags();
    panel->setKeyFlags(16, 19);
    panel->enableKeyFlags();
    const QMap<int, bool> settingsKeys = panel->keyFlags();
    commands->panelConfirm(panel.get(), QStringLiteral("Sure?"), [](PanelController *) {}, nullptr);
    EXPECT_FALSE(panel->keyFlag(16));
    EXPECT_TRUE(panel->keyFlag(1));
    panel->keyPressed(1);  // MENU
    EXPECT_EQ(panel->keyFlags(), settingsKeys);
    panel->cmd.settingsMode = false;
}

namespace {

// Both channels show the server's first clip (slot 000); the panel picks
// another slot of page 0, bank 0.
AppClipObj *showFirstClip(MainController *mc)
{
    const QVector<AppClipObj *> atCursor = AppClipManager::instance()->getServerClipsAtLoc(kLocal, ClipLoc(0, 0, 0));
    if (atCursor.isEmpty())
        return nullptr;
    AppClipObj *clip = atCursor.first();
    for (PgmNum n : {1, 2}) {
        const std::shared_ptr<PgmController> pgm = mc->pgmController(n);
        pgm->m_iSourceType = 2;
        pgm->m_strClipServerId = kLocal;
        pgm->m_clipNum = ClipNum(clip->page, clip->bank, clip->slot, clip->cameraIndex + 1);
    }
    return clip;
}

}  // namespace

TEST_F(Commands, ClipsCopyToAnEmptySlotAfterTheQuestion)
{
    AppClipObj *clip = showFirstClip(mc);
    ASSERT_NE(clip, nullptr);
    const int before = mgr.requestCount(13);
    key(15);  // F10: slot 9 is empty
    ASSERT_EQ(panel->action(), 2);
    EXPECT_EQ(panel->lcdState().m_strTitle,
              QStringLiteral("Copy Clip \nFrom: %1 CAM A \nTo: %2 ?")
                  .arg(ClipLoc(0, 0, 0).toString(), ClipLoc(0, 0, 9).toString()));
    EXPECT_EQ(panel->lcdState().m_softKeys[0][0].text, QStringLiteral("Copy"));
    EXPECT_EQ(panel->lcdState().m_softKeys[0][1].text, QStringLiteral("Move"));
    ASSERT_NE(ConfirmDialog::current(), nullptr);
    EXPECT_TRUE(ConfirmDialog::current()->isVisible());
    key(3);  // ENTER: answers the dialog, which passes it on
    // The dialog passes ENTER on through the event loop.
    ASSERT_TRUE(waitUntil([&] { return mgr.requestCount(13) >= before + 1; }, 3000));
    ASSERT_TRUE(waitUntil([&] { return panel->action() == 1; }, 2000));

    // A slot holding a clip is loaded, not a destination.
    key(6);
    EXPECT_NE(panel->action(), 2);
}

TEST_F(Commands, DeleteWaitsForTheManagerWithoutHoldingTheWindow)
{
    ASSERT_NE(showFirstClip(mc), nullptr);
    for (PgmNum n : {1, 2})
        mc->pgmController(n)->m_iSourceType = 1;
    sim::FakeReply slow;
    slow.payload = payload(true);
    // The manager takes 1.2 s; the window's 10 ms tick may slip by a few
    // hundred ms on a loaded machine, but never by anything near the manager's time.
    slow.delayMs = 1200;
    mgr.setReply(1008, slow);
    QElapsedTimer clock;
    qint64 last = 0, gap = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        gap = qMax(gap, clock.elapsed() - last);
        last = clock.elapsed();
    });
    key(2);  // CLEAR
    key(6);  // F1: slot 0
    EXPECT_TRUE(panel->pendingKey());
    clock.start();
    tick.start(10);
    ASSERT_TRUE(waitUntil([&] { return panel->action() == 6; }, 5000));
    tick.stop();
    EXPECT_LT(gap, 600);
    EXPECT_GE(clock.elapsed(), 1000);
    EXPECT_FALSE(panel->pendingKey());
    EXPECT_EQ(panel->lcdState().m_strTitle, QStringLiteral("Delete Clip %1 A  ?").arg(ClipLoc(0, 0, 0).toString()));
    const int before = mgr.requestCount(11);
    key(3);
    ASSERT_TRUE(waitUntil([&] { return mgr.requestCount(11) >= before + 1; }, 3000));

    // The manager says no: a beep, no question.
    ASSERT_TRUE(waitUntil([&] { return panel->action() == 1 && !panel->pendingKey(); }, 2000));
    mgr.setReply(1008, qvr::StatusSuccess, payload(false));
    const int beeps = panel->beepCount();
    key(2);
    key(6);
    ASSERT_TRUE(waitUntil([&] { return panel->beepCount() == beeps + 1; }, 3000));
    EXPECT_NE(panel->action(), 6);
}
