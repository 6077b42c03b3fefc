// The playlist controller on a fake manager: a playlist built from a panel,
// checked, sent, loaded on channel 1 with its rolls and played out through
// the manager's load-done and jump pushes; the item limit of the local
// server; the monitor texts of the playlist position.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDragEnterEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>

#include "AppClipManager.h"
#include "ControllerTestSupport.h"
#include "PanelController.h"
#include "PgmController.h"
#include "PlaylistController.h"
#include "PlaylistMng.h"
#include "SettingData.h"
#include "DragDropData.h"
#include "GraphView.h"
#include "StoryBoard.h"
#include "StoryBoardItemWidget.h"
#include "Timecode.h"
#include "XAVCServerController.h"

using namespace ctltest;

namespace {

const QString kLocal = QStringLiteral("15000002");
const ClipLoc kLoc = ClipLoc::fromString(QStringLiteral("PL11"));

// The load request as the manager reads it.
struct LoadRequest {
    QString serverId;
    qint32 port = -1;
    qvr::VflObject record;
    qint32 cueTc = 0, flags = 0, preRoll = -1, postRoll = -1, append = 0;
};

LoadRequest readLoad(const QByteArray &p)
{
    LoadRequest r;
    QDataStream ds(p);
    qvr::setupStream(ds);
    ds >> r.serverId >> r.port >> r.record >> r.cueTc >> r.flags >> r.preRoll >> r.postRoll >> r.append;
    return r;
}

qvr::VflObject readUpdate(const QByteArray &p)
{
    QDataStream ds(p);
    qvr::setupStream(ds);
    QString server;
    qvr::VflObject record;
    ds >> server >> record;
    return record;
}

// Monitor texts sent, as (item, text).
QList<QPair<int, QString>> monitorTexts(const sim::FakeManager &mgr)
{
    QList<QPair<int, QString>> out;
    for (const sim::ReceivedRequest &r : mgr.requests()) {
        if (r.frame.id != 59)
            continue;
        QDataStream ds(r.frame.payload);
        qvr::setupStream(ds);
        QString server, text;
        qint32 port, item, row, first, last, value, flags;
        bool flag;
        ds >> server >> port >> item >> row >> first >> last >> value >> flag >> text >> flags;
        out.append({item, text});
    }
    return out;
}

class PlaylistControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        useShortClientWaits();
        ASSERT_TRUE(mgr.start());
        ScriptedServer local = makeServer(kLocal, QStringLiteral("127.0.0.2"), 3);
        local.settings.map21 = {{1, 1}};
        for (int i = 0; i < local.clips.size(); ++i) {
            qvr::ClipInfo &c = local.clips[i];
            c.frameRateCode = 25;
            c.length = 1000;
            // The first clip is marked 3 s in: a pre-roll of 5 s is cut there.
            c.inFrame = i == 0 ? 75 : 100;
            c.outFrame = i == 0 ? 174 : 199;
            c.startTc = c.inTc = c.outTc = c.value5 = 0;
        }
        clips = local.clips;
        script.setServers({local});
        mgr.setReply(38, qvr::StatusSuccess, payload(true));
        settings.m_strPrimaryQvrMngIp = mgr.address().toString();
        settings.m_strPrimaryQvrMngPort = QString::number(mgr.port());
        settings.m_iPlaylistPreRollDur = 5;
        settings.m_iPlaylistPostRollDur = 2;
        XAVServerConfig c;
        c.address = QStringLiteral("127.0.0.2");
        link = std::make_unique<XAVCServerController>(c);
        ASSERT_TRUE(link->connectQvrm());
        ASSERT_TRUE(link->initAfterConnect());
        AppClipManager::instance()->setLocalServerId(kLocal);
        AppClipManager::instance()->updateClips(kLocal, clips);
        PlaylistMng *repo = PlaylistMng::instance();
        repo->localServerId = repo->currentServerId = kLocal;
        repo->localPlaylists.remove(kLoc);

        panel = std::make_unique<PanelController>(1);
        panel->setPlaylistPanel(true);
        pgm = std::make_unique<PgmController>(link.get(), 1, 1);
        pgm->m_strLiveServerId = pgm->m_strClipServerId = pgm->m_strHomeServerId = kLocal;
        pgm->m_pCtrlPanel = pgm->m_pPanel = panel.get();
        ctrl = std::make_unique<PlaylistController>(panel.get(), pgm.get(), nullptr);
        // As the main controller wires the manager's pushes.
        QObject::connect(link.get(), &XAVCServerController::sigLoadPlaylistDone, ctrl.get(),
                         [this](QString, PgmNum iPgm, QString strPlNum, bool ok, QString msg) {
                             if (iPgm != 1)
                                 return;
                             pgm->m_plLoc = ClipLoc::fromString(strPlNum);
                             pgm->changeSourceType(3);
                             ctrl->loadPlaylistDone(ClipLoc::fromString(strPlNum), ok, msg);
                         },
                         Qt::QueuedConnection);
        QObject::connect(link.get(), &XAVCServerController::sigPlaylistJumpDone, ctrl.get(),
                         [this](PgmNum iPgm, int type, bool ok, int start, int count) {
                             if (iPgm == 1 && ok)
                                 ctrl->onPlaylistJump(type, start, count);
                         },
                         Qt::QueuedConnection);
    }
    void TearDown() override
    {
        ctrl.reset();
        pgm.reset();
        panel.reset();
        PlaylistMng::instance()->localPlaylists.remove(kLoc);
        AppClipManager::instance()->clearLocalClips();
        link.reset();
        mgr.stop();
    }

    AppClipObj *clip(int i) { return AppClipManager::instance()->getLocalClip(ClipNum::fromString(clips[i].clipId)); }

    LoadRequest lastLoad() const
    {
        LoadRequest r;
        for (const sim::ReceivedRequest &q : mgr.requests())
            if (q.frame.id == 17)
                r = readLoad(q.frame.payload);
        return r;
    }
    qvr::VflObject lastUpdate() const
    {
        qvr::VflObject r;
        for (const sim::ReceivedRequest &q : mgr.requests())
            if (q.frame.id == 39)
                r = readUpdate(q.frame.payload);
        return r;
    }
    // Turns the event loop (queued playlist changes) until the manager has
    // count requests of cmd.
    bool requestsArrive(int cmd, int count)
    {
        return waitUntil([&] { return mgr.requestCount(cmd) >= count; });
    }
    // The channel reports a playlist position (frames from the start).
    void position(int frames) { pgm->userBitsReceived(0, cmn::frames_to_tc(25, false, frames)); }
    // The output port plays the clips' own timecodes (25 frames, reference
    // at 00:00:00:00, no frame offset).
    void portPlaysClipTimecodes()
    {
        qvr::PortState st;
        st.value12 = 25;
        st.status = 0;
        st.value2 = 0;
        st.value13 = 0;
        link->onPortStates(kLocal, {{pgm->m_iOutPort, st}});
    }
    // The timecode of frame f of c, told as a frame of a clip that starts
    // later frames later.
    static TimeCode laterBase(const AppClipObj *c, int f, int later)
    {
        TimeCode t = TimeCode::fromClip(c, f - later);
        t.frames += later;
        return t;
    }
    void loadDone()
    {
        mgr.sendPush(113, payload(qint32(3), qint32(1), ServerClipId(kLocal, QStringLiteral("PL11")), true, QString(),
                                  QByteArray(), qint32(0)));
        ASSERT_TRUE(waitUntil([&] { return !ctrl->isLoading(); }));
    }

    sim::FakeManager mgr;
    ScriptedManager script{mgr};
    SettingData settings;
    std::unique_ptr<XAVCServerController> link;
    QVector<qvr::ClipInfo> clips;
    std::unique_ptr<PanelController> panel;
    std::unique_ptr<PgmController> pgm;
    std::unique_ptr<PlaylistController> ctrl;
};

}  // namespace

TEST_F(PlaylistControllerTest, APanelBuildsAPlaylistThatIsSentLoadedWithItsRollsAndPlayedOut)
{
    ctrl->setCurPlaylist(kLoc, true, true);
    Playlist *pl = ctrl->curPlaylist();
    ASSERT_NE(pl, nullptr);
    ASSERT_TRUE(requestsArrive(38, 1));  // an empty playlist is created on the manager

    // Three clips appended one by one, each tried before it goes in.
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(clip(i), nullptr);
        EXPECT_TRUE(ctrl->canInsertClipToCurPlaylist(pl->items.size(), ClipNum::fromString(clips[i].clipId)));
        bool called = false;
        ctrl->insertClips(pl->items.size(), {clip(i)}, [&](bool ok, int pos, bool extra) {
            called = true;
            EXPECT_TRUE(ok);
            EXPECT_EQ(pos, i);
            EXPECT_FALSE(extra);
        });
        EXPECT_TRUE(called);
        ASSERT_TRUE(requestsArrive(39, i + 1));
        ASSERT_TRUE(requestsArrive(17, i + 1));
        ASSERT_TRUE(waitUntil([&] { return ctrl->isLoading(); }));
        loadDone();
    }
    ASSERT_EQ(pl->items.size(), 3);
    EXPECT_TRUE(Playlist::validate(*pl));

    // The manager holds the playlist as edited.
    const qvr::VflObject sent = lastUpdate();
    ASSERT_EQ(sent.clips.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(sent.clips[i].clipId, clips[i].clipId);
    EXPECT_EQ(sent.clips[0].videoIn, 75);

    // The channel gets a copy with the rolls: 5 s of pre-roll cut at the
    // first clip's start (3 s), 2 s of post-roll.
    EXPECT_EQ(ctrl->preRoll(), 75);
    EXPECT_EQ(ctrl->postRoll(), 50);
    const LoadRequest load = lastLoad();
    EXPECT_EQ(load.serverId, kLocal);
    EXPECT_EQ(load.port, 1);
    EXPECT_EQ(load.preRoll, 75);
    EXPECT_EQ(load.postRoll, 50);
    ASSERT_EQ(load.record.clips.size(), 3);
    EXPECT_EQ(load.record.clips[0].videoIn, 0);
    EXPECT_EQ(load.record.clips[2].videoOut, 249);
    EXPECT_EQ(pl->items[0].videoIn, 75);  // the playlist itself keeps its points
    EXPECT_EQ(pl->items[2].videoOut, 199);
    EXPECT_EQ(pgm->m_plLoc, kLoc);
    EXPECT_EQ(pgm->m_iSourceType, 3);
    EXPECT_EQ(pgm->m_iStatus, 2);
    EXPECT_TRUE(PlaylistMng::instance()->isPlaylistAccessible(kLoc, 1));

    // Play-out: the spans are 75 + 100, 100, 100 + 50 frames.
    ctrl->enterPlayout();
    EXPECT_TRUE(pl->cursor.playingOut);
    EXPECT_EQ(pgm->m_iStatus, 3);
    position(0);
    EXPECT_EQ(ctrl->cursor(), 0);
    EXPECT_EQ(pl->cursor.cursorTc.offset, 0);  // the pre-roll runs from the clip's start
    position(180);
    EXPECT_EQ(ctrl->cursor(), 1);
    EXPECT_EQ(panel->lcdState().m_strMsg, QStringLiteral("ActivePLPos:1"));

    // Next at 185: the server jumps over the rest of item 1.
    mgr.sendPush(134, payload(qint32(1), qint32(0), true, qint32(185), qint32(90)));
    ASSERT_TRUE(waitUntil([&] { return ctrl->cuePos() == 2; }));
    EXPECT_TRUE(pl->cursor.busy);
    EXPECT_EQ(pl->cursor.jumpTotal, 90);
    position(185);  // the channel's time goes on; the playlist's is 275
    EXPECT_EQ(ctrl->cursor(), 2);
    EXPECT_EQ(pl->cursor.cursorOffset, 0);
    EXPECT_EQ(ctrl->cuePos(), -1);
    EXPECT_FALSE(pl->cursor.busy);

    // To the last frame of the post-roll.
    position(334);
    EXPECT_EQ(ctrl->cursor(), 2);
    EXPECT_EQ(pl->cursor.cursorTc.offset, 249);
    EXPECT_EQ(pl->cursor.remainingFrames, 0);
    ctrl->exitPlayout(true);
    EXPECT_FALSE(pl->cursor.playingOut);
    EXPECT_EQ(pl->cursor.jumpTotal, 0);
    EXPECT_EQ(pgm->m_iStatus, 2);
}

TEST_F(PlaylistControllerTest, JumpsOfTheSecondKindMoveTwoItemsThenOne)
{
    ctrl->setCurPlaylist(kLoc, true, true);
    Playlist *pl = ctrl->curPlaylist();
    ASSERT_NE(pl, nullptr);
    ctrl->insertClips(0, {clip(0), clip(1), clip(2), clip(1)}, nullptr);
    ASSERT_TRUE(requestsArrive(17, 1));
    loadDone();
    ctrl->enterPlayout();
    position(80);
    ASSERT_EQ(ctrl->cursor(), 0);

    struct Step {
        int type, start, count;
        int cuePos, jumpTotal, offsetBefore;
    } steps[] = {
        {1, 90, 100, 2, 100, 0},
        {1, 95, 100, 3, 200, 0},
        {0, 99, 10, 3, 210, 210},
    };
    for (const Step &s : steps) {
        mgr.sendPush(134, payload(qint32(1), qint32(s.type), true, qint32(s.start), qint32(s.count)));
        ASSERT_TRUE(waitUntil([&] { return pl->cursor.jumpTotal == s.jumpTotal; }));
        EXPECT_EQ(ctrl->cuePos(), s.cuePos);
        EXPECT_EQ(pl->cursor.jumpOffsetBefore, s.offsetBefore);
        EXPECT_EQ(pl->cursor.jumpPoint, s.start);
        EXPECT_EQ(pl->cursor.jumpKind, s.type);
    }
    // A failed jump changes nothing.
    mgr.sendPush(134, payload(qint32(1), qint32(0), false, qint32(120), qint32(40)));
    mgr.sendPush(134, payload(qint32(1), qint32(0), true, qint32(121), qint32(0)));
    ASSERT_TRUE(waitUntil([&] { return pl->cursor.jumpPoint == 121; }));
    EXPECT_EQ(pl->cursor.jumpTotal, 210);
}

TEST_F(PlaylistControllerTest, TheLocalServersItemLimitRefusesAndSaysSo)
{
    // The simulated servers are of kind 21: 100 items.
    ctrl->setCurPlaylist(kLoc, false, false);
    Playlist *pl = ctrl->curPlaylist();
    ASSERT_NE(pl, nullptr);
    EXPECT_EQ(playlistItemLimit(), 100);
    PlaylistItem one = ctrl->makeItem(clip(1));
    pl->items = QVector<PlaylistItem>(99, one);
    EXPECT_TRUE(Playlist::validate(*pl));
    EXPECT_TRUE(pl->canInsertItem(99, one));
    pl->items.append(one);
    int code = 0;
    EXPECT_TRUE(Playlist::validate(*pl, &code));
    EXPECT_FALSE(pl->canInsertItem(100, one));
    EXPECT_FALSE(ctrl->canInsertClipToCurPlaylist(100, ClipNum::fromString(clips[1].clipId)));

    bool ok = true;
    int at = -2;
    ctrl->insertClips(100, {clip(1)}, [&](bool b, int pos, bool) {
        ok = b;
        at = pos;
    });
    EXPECT_FALSE(ok);
    EXPECT_EQ(at, 100);
    EXPECT_EQ(pl->items.size(), 100);
    EXPECT_EQ(panel->lcdMessage(),
              QStringLiteral("Can not add clip to PL11. \nThe maximum number of clips in each playlist is 100."));
    EXPECT_GE(panel->beeps(), 1);
    EXPECT_EQ(mgr.requestCount(39), 0);
}

TEST_F(PlaylistControllerTest, MonitorTextsOfThePositionAreSentWhenTheyChange)
{
    settings.m_iCharacterSuper = 1;
    settings.m_iPlaylistPreRollDur = 0;
    settings.m_iPlaylistPostRollDur = 0;
    ctrl->setCurPlaylist(kLoc, false, false);
    Playlist *pl = ctrl->curPlaylist();
    ctrl->insertClips(0, {clip(1), clip(2)}, nullptr);
    ASSERT_TRUE(requestsArrive(17, 1));
    // Without rolls the channel gets the playlist itself.
    EXPECT_EQ(lastLoad().record.clips.value(0).videoIn, 100);
    EXPECT_EQ(lastLoad().preRoll, 0);
    loadDone();
    pl->applySplit(1, 2, 5, 2);  // a delay: "AD: +00:05" on the display
    position(10);
    position(20);
    position(110);
    ASSERT_TRUE(requestsArrive(59, 1));
    QList<QPair<int, QString>> sent;
    ASSERT_TRUE(waitUntil([&] {
        sent = monitorTexts(mgr);
        // The texts of one position go out in order: the split text of the
        // second item is the last one asked for here.
        int index = 0, split = 0;
        for (const auto &s : sent) {
            index += s.first == 100 ? 1 : 0;
            split += s.first == 104 ? 1 : 0;
        }
        return index >= 2 && split >= 1;
    }));
    QStringList indexTexts, splitTexts;
    for (const auto &s : sent) {
        if (s.first == 100)
            indexTexts << s.second;
        if (s.first == 104)
            splitTexts << s.second;
        if (s.first == 103) {
            EXPECT_EQ(s.second, QStringLiteral("PL11"));
        }
    }
    EXPECT_EQ(indexTexts, (QStringList{"1/2", "2/2"}));  // once per change
    EXPECT_EQ(splitTexts, (QStringList{"AD 00:05"}));    // the first item's empty text was never sent
}

TEST_F(PlaylistControllerTest, ChangesThatStayLocalAndMoves)
{
    ctrl->setCurPlaylist(kLoc, false, false);
    Playlist *pl = ctrl->curPlaylist();
    ctrl->insertClips(0, {clip(0), clip(1), clip(2)}, nullptr);
    ASSERT_TRUE(requestsArrive(17, 1));
    loadDone();
    const int updates = mgr.requestCount(39);
    const int loads = mgr.requestCount(17);

    // A step of a larger edit (as 2) and a new name reach neither the
    // manager nor the channel.
    pl->applySplit(1, 1, 5, 2);
    pl->setName(QStringLiteral("news"));
    QCoreApplication::processEvents();
    EXPECT_EQ(mgr.requestCount(39), updates);
    EXPECT_EQ(mgr.requestCount(17), loads);

    // A move: one change with both positions packed, then sent and loaded.
    QSignalSpy changed(pl, &Playlist::sigPlaylistChanged);
    ctrl->moveCurPlaylistItem(0, 2, 1);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.at(0), (QList<QVariant>{8, 0 | 2 << 16, 1}));
    EXPECT_EQ(pl->items[2].clipId, clips[0].clipId);
    EXPECT_EQ(ctrl->cursor(), 2);
    ASSERT_TRUE(requestsArrive(39, updates + 1));
    ASSERT_TRUE(requestsArrive(17, loads + 1));
    ASSERT_TRUE(waitUntil([&] { return ctrl->isLoading(); }));

    // A report for another playlist leaves the load outstanding.
    ctrl->loadPlaylistDone(ClipLoc::fromString(QStringLiteral("PL12")), true, QString());
    EXPECT_TRUE(ctrl->isLoading());
    ctrl->loadPlaylistDone(kLoc, false, QStringLiteral("Load failed"));
    EXPECT_FALSE(ctrl->isLoading());
    EXPECT_EQ(panel->lcdMessage(), QStringLiteral("Load failed"));

    // Overwrite mode: moves only beep.
    const int beeps = panel->beeps();
    pl->cursor.insertMode = 2;
    ctrl->moveCurPlaylistItem(0, 1, 1);
    EXPECT_EQ(panel->beeps(), beeps + 1);
    EXPECT_EQ(pl->items[0].clipId, clips[1].clipId);

    // Removal keeps the cursor on the list.
    pl->cursor.insertMode = 0;
    ctrl->clearCurPlaylistItem(2, 1);
    EXPECT_EQ(pl->items.size(), 2);
    EXPECT_EQ(ctrl->cursor(), 1);
}

TEST_F(PlaylistControllerTest, AMadeClipReplacesItsItem)
{
    ctrl->setCurPlaylist(kLoc, false, false);
    Playlist *pl = ctrl->curPlaylist();
    ctrl->insertClips(0, {clip(1), clip(2)}, nullptr);
    ASSERT_TRUE(requestsArrive(17, 1));
    loadDone();
    pl->items[1].videoFxType = 1;
    pl->items[1].videoFxDuration = 0x00000008;
    const int loads = mgr.requestCount(17);
    ctrl->addMadeClip(1, clip(0), 110, 159);
    ASSERT_EQ(pl->items.size(), 2);
    EXPECT_EQ(pl->items[1].clipId, clips[0].clipId);
    EXPECT_EQ(pl->items[1].videoIn, 110);
    EXPECT_EQ(pl->items[1].duration, 50);
    EXPECT_EQ(pl->items[1].videoFxType, 1);
    EXPECT_EQ(pl->items[1].videoFxDuration, 0x00000008);
    ASSERT_TRUE(requestsArrive(17, loads + 1));  // the channel gets it
    // Out of the list, or a clip it cannot take: nothing.
    ctrl->addMadeClip(2, clip(0), 110, 159);
    ctrl->addMadeClip(0, nullptr, 110, 159);
    EXPECT_EQ(pl->items[0].clipId, clips[1].clipId);
}

TEST_F(PlaylistControllerTest, RollsAreWholeSecondsCutAtTheClipsEdges)
{
    ctrl->setCurPlaylist(kLoc, false, false);
    Playlist *pl = ctrl->curPlaylist();
    ctrl->insertClips(0, {clip(1), clip(2)}, nullptr);
    ASSERT_TRUE(requestsArrive(17, 1));
    loadDone();
    struct Case {
        const char *what;
        int preSetting, postSetting, firstIn, lastOut;
        int preRoll, postRoll;
    } cases[] = {
        {"as set", 2, 2, 100, 199, 50, 50},
        {"3 s before the first in point", 5, 0, 75, 199, 75, 0},
        {"39 frames after the last out point: 1 s", 0, 5, 100, 960, 0, 25},
        {"less than a second on either side", 5, 5, 20, 990, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        settings.m_iPlaylistPreRollDur = c.preSetting;
        settings.m_iPlaylistPostRollDur = c.postSetting;
        pl->items[0].videoIn = pl->items[0].audioIn = c.firstIn;
        pl->items[0].recomputeDuration();
        pl->items[1].videoOut = pl->items[1].audioOut = c.lastOut;
        pl->items[1].recomputeDuration();
        ctrl->updateRollDurations();
        EXPECT_EQ(ctrl->preRoll(), c.preRoll);
        EXPECT_EQ(ctrl->postRoll(), c.postRoll);
        EXPECT_EQ(pl->cursor.preRoll, c.preRoll);
        EXPECT_EQ(pl->cursor.postRoll, c.postRoll);
    }
}

TEST_F(PlaylistControllerTest, ThePreviewChannelsClipGoesInAtTheEndOrAtTheCursor)
{
    PgmController prv(link.get(), 2, 2);
    prv.m_strLiveServerId = prv.m_strClipServerId = prv.m_strHomeServerId = kLocal;
    PlaylistController two(panel.get(), pgm.get(), &prv);
    two.setCurPlaylist(kLoc, false, false);
    Playlist *pl = two.curPlaylist();
    pl->items = {two.makeItem(clip(0)), two.makeItem(clip(1))};

    // The loaded clip with its own points, at the end.
    prv.m_clipNum = ClipNum::fromString(clips[2].clipId);
    two.insertClipAt(true);
    ASSERT_EQ(pl->items.size(), 3);
    EXPECT_EQ(pl->items[2].clipId, clips[2].clipId);
    EXPECT_EQ(pl->items[2].videoIn, 100);

    // A playlist item on the channel: its in and out points, at the cursor.
    prv.m_item = two.makeItem(clip(1));
    prv.m_item.videoIn = 120;
    prv.m_item.videoOut = 159;
    two.setActivePos(1);
    two.insertClipAt(false);
    ASSERT_EQ(pl->items.size(), 4);
    EXPECT_EQ(pl->items[1].clipId, clips[1].clipId);
    EXPECT_EQ(pl->items[1].videoIn, 120);
    EXPECT_EQ(pl->items[1].duration, 40);

    // Nothing to take: a beep and no item.
    prv.m_item = PlaylistItem();
    prv.m_clipNum = ClipNum();
    const int beeps = panel->beeps();
    two.insertClipAt(true);
    EXPECT_EQ(pl->items.size(), 4);
    EXPECT_EQ(panel->beeps(), beeps + 1);
}

namespace {

// The overwrite box's own state, whatever the board around it shows.
bool overwriteEnabled(const StoryBoard &board) { return board.ui.m_chkOverwrite->isEnabledTo(board.ui.widget_5); }

// A three-item playlist loaded on channel 1, the cursor on the middle item.
void buildThree(PlaylistController *ctrl, StoryBoard *board, const QVector<AppClipObj *> &three)
{
    ctrl->connectStoryBoard(board);
    ctrl->setCurPlaylist(kLoc, false, false);
    ctrl->insertClips(0, three, nullptr);
    ctrl->setActivePos(1);
    ctrl->curPlaylist()->cursor.cursorItem = 1;
}

}  // namespace

TEST_F(PlaylistControllerTest, TwoPressActionsApplyTheSnapshotToTheCursorItemOrEveryItem)
{
    StoryBoard board;
    buildThree(ctrl.get(), &board, {clip(0), clip(1), clip(2)});
    Playlist *pl = ctrl->curPlaylist();
    ASSERT_EQ(pl->items.size(), 3);
    ASSERT_TRUE(requestsArrive(17, 1));
    loadDone();
    settings.m_bLockToVideo = false;

    struct Case {
        const char *name;
        int code;
        bool all;
        int ratio;  // frame-rate ratio of the cursor item's clip
        std::function<void(PlaylistItem &)> dial;
        std::function<void(const Playlist &)> check;
    };
    const Case cases[] = {
        {"effect kind, one item", 1, false, 1, [](PlaylistItem &s) { s.videoFxType = 2; },
         [](const Playlist &p) {
             EXPECT_EQ(p.items[1].videoFxType, 2);
             EXPECT_EQ(p.items[1].audioFxType, 0);
             EXPECT_EQ(p.items[0].videoFxType, 0);
         }},
        {"effect kind, all items", 1, true, 1, [](PlaylistItem &s) { s.videoFxType = 1; },
         [](const Playlist &p) {
             EXPECT_EQ(p.allEffectKind, 1);
             for (const PlaylistItem &i : p.items)
                 EXPECT_EQ(i.audioFxType, 1);
         }},
        {"video kind, all items keeps audio kinds", 19, true, 1, [](PlaylistItem &s) { s.videoFxType = 2; },
         [](const Playlist &p) {
             for (const PlaylistItem &i : p.items) {
                 EXPECT_EQ(i.videoFxType, 2);
                 EXPECT_EQ(i.audioFxType, 1);
             }
         }},
        {"video duration alone", 21, false, 1, [](PlaylistItem &s) { s.videoFxDuration = 0x10; },
         [](const Playlist &p) {
             EXPECT_EQ(p.items[1].videoFxDuration, 0x10);
             EXPECT_EQ(p.items[1].audioFxDuration, 0);
         }},
        {"audio duration from the dial's video field", 22, false, 1, [](PlaylistItem &s) { s.videoFxDuration = 0x12; },
         [](const Playlist &p) {
             EXPECT_EQ(p.items[1].audioFxDuration, 0x12);
             EXPECT_EQ(p.items[1].videoFxDuration, 0x10);
         }},
        {"both durations, all items", 2, true, 1, [](PlaylistItem &s) { s.videoFxDuration = 0x05; },
         [](const Playlist &p) {
             EXPECT_EQ(p.allAudioEffectDuration, 0x05u);
             for (const PlaylistItem &i : p.items)
                 EXPECT_EQ(i.audioFxDuration, 0x05);
         }},
        {"speed", 3, false, 1, [](PlaylistItem &s) { s.speed = 50; },
         [](const Playlist &p) { EXPECT_EQ(p.items[1].speed, 50); }},
        // A peer's ratio of 0 divides as 1.
        {"speed with a ratio below 1", 3, false, 0, [](PlaylistItem &s) { s.speed = 80; },
         [](const Playlist &p) { EXPECT_EQ(p.items[1].speed, 80); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        pl->items[1].clip->fileValue = c.ratio;
        ctrl->setAllItems(c.all);
        ctrl->doAction(c.code);
        EXPECT_EQ(ctrl->action(), c.code);
        EXPECT_FALSE(overwriteEnabled(board));
        c.dial(pl->cursor.editedItem);
        QSignalSpy changed(pl, &Playlist::sigPlaylistChanged);
        const int beeps = panel->beeps();
        ctrl->doAction(c.code);
        EXPECT_EQ(ctrl->action(), 0);
        EXPECT_TRUE(overwriteEnabled(board));
        EXPECT_FALSE(ctrl->allItems());
        EXPECT_EQ(pl->cursor.editMode, 0);
        EXPECT_EQ(panel->beeps(), beeps);
        EXPECT_FALSE(changed.isEmpty());
        c.check(*pl);
    }
}

TEST_F(PlaylistControllerTest, ActionsThatCannotApplyOrStartChangeNothing)
{
    StoryBoard board;
    buildThree(ctrl.get(), &board, {clip(0), clip(1), clip(2)});
    Playlist *pl = ctrl->curPlaylist();
    ASSERT_EQ(pl->items.size(), 3);
    ASSERT_TRUE(requestsArrive(17, 1));
    loadDone();

    // An audio advance of a minute is refused: beep, no split.
    ctrl->doAction(15);
    ASSERT_EQ(ctrl->action(), 15);
    EXPECT_EQ(pl->cursor.editedItem.audioSplitType, 1);
    pl->cursor.editedItem.audioSplitOffset = 25 * 60;
    int beeps = panel->beeps();
    ctrl->doAction(15);
    EXPECT_EQ(panel->beeps(), beeps + 1);
    EXPECT_FALSE(pl->hasAudioSplit());
    EXPECT_EQ(ctrl->action(), 0);

    // A press with the cursor on no item keeps the running action.
    ctrl->doAction(3);
    pl->cursor.cursorItem = 7;
    ctrl->doAction(1);
    EXPECT_EQ(ctrl->action(), 3);
    EXPECT_EQ(pl->cursor.editMode, 0);
    pl->cursor.cursorItem = 1;

    // Cancel leaves the snapshot unapplied.
    ctrl->doAction(3);
    pl->cursor.editedItem.speed = 40;
    ctrl->doAction(0);
    EXPECT_EQ(ctrl->action(), 0);
    EXPECT_EQ(pl->items[1].speed, 100);

    // Overwrite is refused while an action runs and in another panel mode.
    ctrl->doAction(19);
    ctrl->enableOverwrite(true);
    EXPECT_EQ(pl->cursor.insertMode, 0);
    ctrl->doAction(0);
    pl->cursor.panelMode = 1;
    ctrl->enableOverwrite(true);
    EXPECT_EQ(pl->cursor.insertMode, 0);
    pl->cursor.panelMode = 0;
    // Nor while an item's audio is split from its video.
    pl->items[2].audioSplitType = 1;
    pl->items[2].audioSplitOffset = 5;
    ctrl->enableOverwrite(true);
    EXPECT_EQ(pl->cursor.insertMode, 0);
    pl->items[2].audioSplitType = pl->items[2].audioSplitOffset = 0;
    ctrl->enableOverwrite(true);
    EXPECT_EQ(pl->cursor.insertMode, 2);
    EXPECT_TRUE(board.ui.m_chkOverwrite->isChecked());
    EXPECT_FALSE(board.ui.m_btnSortByTc->isEnabled());
    ctrl->enableOverwrite(false);
    EXPECT_EQ(pl->cursor.insertMode, 0);
}

TEST_F(PlaylistControllerTest, MarksFromTheChannelMoveInPointsOrBecomeSplitsInATrim)
{
    StoryBoard board;
    buildThree(ctrl.get(), &board, {clip(0), clip(1), clip(2)});
    Playlist *pl = ctrl->curPlaylist();
    ASSERT_EQ(pl->items.size(), 3);
    ASSERT_TRUE(requestsArrive(17, 1));
    loadDone();
    const int in = pl->items[1].videoIn, out = pl->items[1].videoOut;

    // Outside the item nothing changes; inside the in point moves.
    for (int pos : {in - 1, out + 1}) {
        pgm->m_tcCur.offset = pos;
        EXPECT_FALSE(ctrl->markItemIn(1)) << pos;
        EXPECT_EQ(pl->items[1].videoIn, in);
    }
    pgm->m_tcCur.offset = in + 10;
    EXPECT_TRUE(ctrl->markItemIn(1));
    EXPECT_EQ(pl->items[1].videoIn, in + 10);
    pgm->m_tcCur.offset = out - 10;
    EXPECT_TRUE(ctrl->markItemOut(1));
    EXPECT_EQ(pl->items[1].videoOut, out - 10);

    // In the video trim an in mark 5 frames before the cut is an advance of
    // the cut into the item; a second press leaves the trim.
    ctrl->doAction(23);
    ASSERT_EQ(ctrl->action(), 23);
    EXPECT_EQ(pl->cursor.trimMode, 1);
    pgm->m_tcCur.offset = pl->items[1].videoIn - 5;
    EXPECT_TRUE(ctrl->markItemIn(1));
    EXPECT_EQ(pl->items[1].audioSplitType, 1);
    EXPECT_EQ(pl->items[1].audioSplitOffset, 5);
    // The first item has no cut before it.
    EXPECT_FALSE(ctrl->markItemIn(0));
    QSignalSpy changed(pl, &Playlist::sigPlaylistChanged);
    ctrl->doAction(23);
    EXPECT_EQ(ctrl->action(), 0);
    EXPECT_EQ(pl->cursor.trimMode, 0);
    ASSERT_FALSE(changed.isEmpty());
    EXPECT_EQ(changed.at(0), (QList<QVariant>{4, 1, 1}));

    // A trim ends when the channel comes back inside the item, or when
    // forced. The range and the position compare as the port plays them.
    portPlaysClipTimecodes();
    for (bool force : {false, true}) {
        ctrl->doAction(23);
        pgm->m_tcCur = TimeCode::fromClip(clip(1), pl->items[1].videoIn - 3);
        EXPECT_EQ(ctrl->checkTrimRange(false), false);
        EXPECT_EQ(ctrl->action(), 23);
        if (!force)
            pgm->m_tcCur = TimeCode::fromClip(clip(1), pl->items[1].videoIn);
        EXPECT_TRUE(ctrl->checkTrimRange(force));
        EXPECT_EQ(ctrl->action(), 0);
        EXPECT_EQ(pl->cursor.trimMode, 0);
    }
    // A position of another clip whose frame number lies inside the item but
    // whose timecode lies after it keeps the trim; its own last frame ends it.
    ctrl->doAction(23);
    pgm->m_tcCur = laterBase(clip(1), pl->items[1].videoOut + 1, 50);
    ASSERT_LT(pgm->m_tcCur.offset, pl->items[1].videoOut);
    EXPECT_FALSE(ctrl->checkTrimRange(false));
    pgm->m_tcCur = laterBase(clip(1), pl->items[1].videoOut, 50);
    EXPECT_TRUE(ctrl->checkTrimRange(false));
}

TEST_F(PlaylistControllerTest, MarksCompareTheChannelsTimecodeNotItsFrameNumber)
{
    StoryBoard board;
    buildThree(ctrl.get(), &board, {clip(0), clip(1), clip(2)});
    Playlist *pl = ctrl->curPlaylist();
    ASSERT_EQ(pl->items.size(), 3);
    ASSERT_TRUE(requestsArrive(17, 1));
    loadDone();
    const int in = pl->items[1].videoIn, out = pl->items[1].videoOut;

    // The channel shows another clip starting 40 frames later: its frame
    // in - 30 is the timecode of the item's frame in + 10.
    pgm->m_tcCur = laterBase(clip(1), in + 10, 40);
    EXPECT_TRUE(ctrl->markItemIn(1));
    EXPECT_EQ(pl->items[1].videoIn, in + 10);
    // Its frame out - 30 lies after the item's out point by timecode.
    pgm->m_tcCur = laterBase(clip(1), out + 10, 40);
    ASSERT_LT(pgm->m_tcCur.offset, out);
    EXPECT_FALSE(ctrl->markItemOut(1));
    EXPECT_EQ(pl->items[1].videoOut, out);
}

TEST_F(PlaylistControllerTest, SwapPointKeysCueTheChannelToTheItemsPoints)
{
    StoryBoard board;
    buildThree(ctrl.get(), &board, {clip(0), clip(1), clip(2)});
    Playlist *pl = ctrl->curPlaylist();
    ASSERT_EQ(pl->items.size(), 3);
    ASSERT_TRUE(requestsArrive(17, 1));
    loadDone();
    ASSERT_EQ(pgm->m_iSourceType, 3);
    PlaylistItem &item = pl->items[1];
    const int in = item.videoIn;
    ASSERT_EQ(item.audioIn, in);
    AudioSwapPoint before, a, b;
    before.offset = in - 5;  // outside the item's audio: never a target
    a.offset = in + 20;
    b.offset = in + 50;
    item.swapPoints = {before, a, b};
    const int pre = ctrl->preRoll();
    ASSERT_GT(pre, 0);

    struct Case {
        const char *name;
        bool next;
        int at;      // channel frame of the item's clip
        int speed;
        bool trim;
        int offset;  // expected cue offset into the playlist, -1: beep
    };
    const Case cases[] = {
        {"next from before the first", true, in + 10, 100, false, pre + 20},
        {"next from a point", true, in + 20, 100, false, pre + 50},
        {"next after the last", true, in + 50, 100, false, -1},
        {"previous from the last", false, in + 50, 100, false, pre + 20},
        {"previous just after a point", false, in + 21, 100, false, pre + 20},
        {"previous from the first inside the audio", false, in + 20, 100, false, -1},
        // 20 frames at 30 % are 66.7 frames of play-out: rounded up.
        {"slow item", true, in + 10, 30, false, pre + 67},
        {"in a trim the pre-roll is not added", true, in + 10, 100, true, 20},
    };
    QSignalSpy cued(pgm.get(), &PgmController::sigGotoTC4playlist);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        item.speed = c.speed;
        if (c.trim)
            ctrl->doAction(23);
        pgm->m_tcCur = TimeCode::fromClip(clip(1), c.at);
        cued.clear();
        const int beeps = panel->beeps();
        if (c.next)
            ctrl->cueNextSwapPoint();
        else
            ctrl->cuePrevSwapPoint();
        if (c.offset < 0) {
            EXPECT_EQ(panel->beeps(), beeps + 1);
            EXPECT_TRUE(cued.isEmpty());
        } else {
            EXPECT_EQ(panel->beeps(), beeps);
            ASSERT_EQ(cued.size(), 1);
            EXPECT_EQ(cued.at(0).at(0).toInt(), pl->cueTimecodeOf(1, c.offset, false));
        }
        if (c.trim)
            ctrl->doAction(0);
    }
}

TEST_F(PlaylistControllerTest, ASwapPointTakesTheChannelsFrameOrShowsWhyNot)
{
    StoryBoard board;
    buildThree(ctrl.get(), &board, {clip(0), clip(1), clip(2)});
    Playlist *pl = ctrl->curPlaylist();
    ASSERT_EQ(pl->items.size(), 3);
    ASSERT_TRUE(requestsArrive(17, 1));
    loadDone();
    const int in = pl->items[1].videoIn;

    AudioSwapPoint given;
    given.offset = 9999;  // the channel's frame replaces it
    given.tracks = {2, 1, 4, 3, 5, 6, 7, 8};
    pgm->m_tcCur = TimeCode::fromClip(clip(1), in + 30);
    ctrl->setCursorSwapPoint(given);
    ASSERT_EQ(pl->items[1].swapPoints.size(), 1);
    EXPECT_EQ(pl->items[1].swapPoints[0].offset, in + 30);
    EXPECT_EQ(pl->items[1].swapPoints[0].tracks, given.tracks);
    EXPECT_TRUE(pl->items[0].swapPoints.isEmpty());

    // Before the item's audio: refused; the reason is told only while the
    // storyboard overwrites.
    pgm->m_tcCur = TimeCode::fromClip(clip(1), in - 10);
    for (int insertMode : {0, 2}) {
        SCOPED_TRACE(insertMode);
        pl->cursor.insertMode = insertMode;
        panel->showLcdMessage(QString(), 0);
        const int beeps = panel->beeps();
        ctrl->setCursorSwapPoint(given);
        EXPECT_EQ(pl->items[1].swapPoints.size(), 1);
        EXPECT_EQ(panel->beeps(), beeps + 1);
        EXPECT_EQ(panel->lcdMessage(), insertMode == 2 ? QStringLiteral("After overwrite, any clip needs over 10 frames.")
                                                       : QString());
    }
    pl->cursor.insertMode = 0;

    // With every item chosen each item gets the point.
    ctrl->setAllItems(true);
    pgm->m_tcCur = TimeCode::fromClip(clip(1), in + 40);
    ctrl->setCursorSwapPoint(given);
    for (const PlaylistItem &i : pl->items) {
        ASSERT_FALSE(i.swapPoints.isEmpty());
        EXPECT_EQ(i.swapPoints.last().offset, in + 40);
    }
}

TEST_F(PlaylistControllerTest, TakingTheChannelsMarksForTheCursorItem)
{
    StoryBoard board;
    buildThree(ctrl.get(), &board, {clip(0), clip(1), clip(2)});
    Playlist *pl = ctrl->curPlaylist();
    ASSERT_EQ(pl->items.size(), 3);
    ASSERT_TRUE(requestsArrive(17, 1));
    loadDone();
    const int in = pl->items[1].videoIn, out = pl->items[1].videoOut;
    AppClipObj *itemClip = pl->items[1].clip.get();
    pgm->m_tcIn = TimeCode::fromClip(itemClip, in + 13);
    pgm->m_tcOut = TimeCode::fromClip(itemClip, out - 3);

    ctrl->setActivePos(7);
    EXPECT_EQ(ctrl->takeChannelMarks(), ServerClipId());
    ctrl->setActivePos(1);
    EXPECT_EQ(ctrl->takeChannelMarks(), ServerClipId(kLocal, clips[1].clipId));
    EXPECT_EQ(ctrl->markInFrames(), in + 13);
    EXPECT_EQ(ctrl->markItem(), 1);

    // A clip of twice the rate: the in mark keeps the first clip frame of
    // its timecode frame, which the clip's start sub-frame shifts.
    itemClip->fileValue = 2;
    for (int startSub : {0, 1}) {
        SCOPED_TRACE(startSub);
        itemClip->serverValue4 = startSub;
        pgm->m_tcIn = TimeCode::fromClip(itemClip, in + 13);
        EXPECT_EQ(ctrl->takeChannelMarks(), ServerClipId(kLocal, clips[1].clipId));
        EXPECT_EQ(ctrl->markInFrames(), startSub == 0 ? in + 12 : in + 13);
    }
}

TEST_F(PlaylistControllerTest, NextAndSkipAskTheServerForTheNextItem)
{
    StoryBoard board;
    buildThree(ctrl.get(), &board, {clip(0), clip(1), clip(2)});
    ASSERT_TRUE(requestsArrive(17, 1));
    loadDone();
    ctrl->tryNext();
    ctrl->trySkip();
    ASSERT_TRUE(requestsArrive(50, 2));
    for (const sim::ReceivedRequest &r : mgr.requests()) {
        if (r.frame.id != 50)
            continue;
        QDataStream ds(r.frame.payload);
        qvr::setupStream(ds);
        QString server;
        qint32 port = -1, type = -1;
        ds >> server >> port >> type;
        EXPECT_EQ(server, kLocal);
        EXPECT_EQ(port, pgm->m_iOutPort);
        EXPECT_EQ(type, 0);
    }
    // In the panel's playlist editing the keys only edit.
    panel->setAction(8);
    ctrl->tryNext();
    QCoreApplication::processEvents();
    EXPECT_EQ(mgr.requestCount(50), 2);
}

TEST_F(PlaylistControllerTest, SplittingAnItemKeepsTenFramesFromItsSwapPoints)
{
    StoryBoard board;
    buildThree(ctrl.get(), &board, {clip(0), clip(1), clip(2)});
    Playlist *pl = ctrl->curPlaylist();
    ASSERT_EQ(pl->items.size(), 3);
    ASSERT_TRUE(requestsArrive(17, 1));
    loadDone();
    const int in = pl->items[1].videoIn, out = pl->items[1].videoOut;
    AudioSwapPoint sp;
    sp.offset = in + 30;
    pl->items[1].swapPoints = {sp};

    const int beeps = panel->beeps();
    for (int pos : {in + 39, in + 21, in, out}) {
        pgm->m_tcCur.offset = pos;
        ctrl->splitItem();
        EXPECT_EQ(pl->items.size(), 3) << pos;
    }
    EXPECT_EQ(panel->beeps(), beeps + 4);

    pgm->m_tcCur.offset = in + 40;
    ctrl->splitItem();
    ASSERT_EQ(pl->items.size(), 4);
    EXPECT_EQ(pl->items[1].videoIn, in);
    EXPECT_EQ(pl->items[1].videoOut, in + 39);
    EXPECT_EQ(pl->items[2].videoIn, in + 40);
    EXPECT_EQ(pl->items[2].videoOut, out);
    EXPECT_EQ(pl->items[2].clipId, pl->items[1].clipId);
    EXPECT_EQ(pl->items[2].swapPoints.size(), 1);
    // The change reaches the manager once the queued change runs.
    const int updates = mgr.requestCount(39);
    ASSERT_TRUE(requestsArrive(39, updates + 1));
}

TEST_F(PlaylistControllerTest, TheReachOfAnAdvanceOrADelay)
{
    StoryBoard board;
    buildThree(ctrl.get(), &board, {clip(0), clip(1), clip(2)});
    Playlist *pl = ctrl->curPlaylist();
    ASSERT_EQ(pl->items.size(), 3);
    ASSERT_TRUE(requestsArrive(17, 1));
    loadDone();
    for (PlaylistItem &i : pl->items)
        ASSERT_EQ(i.duration, 100);
    ctrl->setActivePos(2);
    pl->cursor.cursorItem = 2;

    struct Case {
        int action, frames, end, first, last;
    };
    const Case cases[] = {
        {15, 50, 1, 1, 1},   {15, 100, 1, 1, 1}, {15, 150, 0, 0, 1},
        {15, 900, 0, 0, 1},  // clamped at the first item
        {16, 50, 2, 2, 2},   {16, 900, 2, 2, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.action << " " << c.frames);
        ctrl->doAction(c.action);
        ASSERT_EQ(ctrl->action(), c.action);
        int first = -1, last = -1;
        EXPECT_EQ(ctrl->splitSpan(cmn::frames_to_tc(25, false, c.frames), &first, &last), c.end);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(last, c.last);
        ctrl->doAction(0);
    }
    ctrl->doAction(15);
    EXPECT_EQ(ctrl->splitSpanDuration(0), cmn::frames_to_tc(25, false, 200));
    EXPECT_EQ(ctrl->splitSpanDuration(1), cmn::frames_to_tc(25, false, 100));
    ctrl->doAction(0);
    ctrl->setActivePos(0);
    pl->cursor.cursorItem = 0;
    ctrl->doAction(16);
    EXPECT_EQ(ctrl->splitSpanDuration(1), cmn::frames_to_tc(25, false, 200));
    ctrl->doAction(0);
}

namespace {

QStringList rowClipIds(GraphView *view)
{
    QStringList ids;
    for (int i = 0;; ++i) {
        StoryBoardItemWidget *w = GraphView::itemWidget(view->itemAtPos(i));
        if (!w)
            return ids;
        ids.append(w->m_strClipId);
    }
}

}  // namespace

TEST_F(PlaylistControllerTest, TheStoryboardsDropsAndDeletesReachThePlaylist)
{
    StoryBoard board;
    ctrl->connectStoryBoard(&board);
    ctrl->setCurPlaylist(kLoc, false, false);
    ctrl->insertClips(0, {clip(0), clip(1)}, nullptr);
    ASSERT_TRUE(requestsArrive(17, 1));
    loadDone();
    Playlist *pl = ctrl->curPlaylist();
    GraphView *view = board.ui.m_pGraphView;
    emit view->sigShowPlaylist();
    ASSERT_EQ(rowClipIds(view), (QStringList{clips[0].clipId, clips[1].clipId}));
    EXPECT_EQ(board.ui.m_label_plClips->text(), QStringLiteral("002"));

    // A clip from a bank row dropped beyond the last entry: the controller
    // inserts it there and the row shows it without a rebuild.
    view->updateItemSize();
    QMimeData mime;
    mime.setData(QLatin1String(kDragData), clipNumImage(ClipNum::fromString(clips[2].clipId)));
    const QPoint far = view->mapFromScene(QPointF(10 * GraphView::slotWidth(), GraphView::rowOffset() + 20));
    QDragEnterEvent enter(far, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, {});
    view->slotTestDragEnter(&enter);
    ASSERT_EQ(enter.dropAction(), Qt::CopyAction);
    QDragMoveEvent move(far, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, {});
    view->slotTestDragMove(&move);
    QDropEvent drop(QPointF(far), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, {});
    view->slotTestDrop(&drop);
    ASSERT_EQ(pl->items.size(), 3);
    EXPECT_EQ(pl->items[2].clipId, clips[2].clipId);
    EXPECT_EQ(rowClipIds(view), (QStringList{clips[0].clipId, clips[1].clipId, clips[2].clipId}));
    ASSERT_TRUE(waitUntil([&] { return board.ui.m_label_plClips->text() == QStringLiteral("003"); }));

    // The change is loaded on the channel; the board waits for it.
    ASSERT_TRUE(requestsArrive(17, 2));
    EXPECT_FALSE(board.isEnabled());
    loadDone();
    EXPECT_TRUE(board.isEnabled());

    // Delete removes the selected entry from the row at once and from the
    // playlist when the queued removal arrives.
    board.setCurrentItem(0, false);
    board.ui.m_btnDelete->click();
    EXPECT_EQ(rowClipIds(view), (QStringList{clips[1].clipId, clips[2].clipId}));
    ASSERT_TRUE(waitUntil([&] { return pl->items.size() == 2; }));
    EXPECT_EQ(pl->items[0].clipId, clips[1].clipId);
}
