// Port states and load results of the local server, playlists from the
// manager, and the port and playlist requests, against the fake manager.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "AppClipManager.h"
#include "ControllerTestSupport.h"
#include "PaintServer.h"
#include "Playlist.h"
#include "PlaylistMng.h"
#include "SettingData.h"
#include "XAVCServerController.h"

using namespace ctltest;

namespace {

const QString kLocal = QStringLiteral("15000002");
const QString kOther = QStringLiteral("15000003");

class PortStatesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        useShortClientWaits();
        ASSERT_TRUE(mgr.start());
        ScriptedServer local = makeServer(kLocal, QStringLiteral("127.0.0.2"));
        local.settings.map21 = {{1, 4}, {3, 5}};  // channel 1 on port 4, key 3 (channel 2) on port 5
        script.setServers({local, makeServer(kOther, QStringLiteral("127.0.0.3"))});
        settings.m_strPrimaryQvrMngIp = mgr.address().toString();
        settings.m_strPrimaryQvrMngPort = QString::number(mgr.port());
        settings.m_bIsTcFromXavc = false;
        XAVServerConfig c;
        c.address = QStringLiteral("127.0.0.2");
        link = std::make_unique<XAVCServerController>(c);
        link->setPlaylistClipWaitMs(1000);
        ASSERT_TRUE(link->connectQvrm());
        ASSERT_TRUE(link->initAfterConnect());
        AppClipManager::instance()->setLocalServerId(kLocal);
        PlaylistMng::instance()->localServerId = kLocal;
    }
    void TearDown() override
    {
        link.reset();
        mgr.stop();
    }

    // The payload of the first request cmd the manager received.
    QByteArray requestPayload(int cmd) const
    {
        for (const sim::ReceivedRequest &r : mgr.requests())
            if (r.frame.id == cmd)
                return r.frame.payload;
        return QByteArray();
    }

    sim::FakeManager mgr;
    ScriptedManager script{mgr};
    SettingData settings;
    std::unique_ptr<XAVCServerController> link;
};

qvr::PortState portState(int speed, int ratio, bool noState, bool recordTrain)
{
    qvr::PortState s;
    s.value5 = speed;
    s.frameRatio = ratio;
    s.flag8 = noState;
    s.flag9 = recordTrain;
    s.value15 = 0x15000002;
    s.currentFile = QStringLiteral("RT@4");
    return s;
}

qvr::ClipInfo clipRecord(const QString &server, const QString &id)
{
    qvr::ClipInfo c;
    c.clipId = id;
    c.clipName = QStringLiteral("name ") + id;
    c.fileName = QStringLiteral("F") + id;
    c.umid = QByteArray(32, 'k');
    c.serverSerial = server.toUInt(nullptr, 16);
    c.frameRateCode = 25;
    c.inTc = 0;
    c.outTc = 99;
    c.startTc = 0;
    c.value5 = 99;
    c.length = 100;
    c.flag24 = true;
    return c;
}

qvr::VflClip entry(const QString &server, const QString &clip, int in, int out)
{
    qvr::VflClip e;
    e.serverId = server;
    e.clipId = clip;
    e.linkServerId = server;
    e.linkClipId = clip;
    e.umid = QStringLiteral("6b6b");
    e.videoIn = e.audioIn = in;
    e.videoOut = e.audioOut = out;
    return e;
}

}  // namespace

TEST_F(PortStatesTest, ChannelPortChangesBecomeChannelSignals)
{
    QSignalSpy speeds(link.get(), SIGNAL(sigPgmSpeedChanged(PgmNum, int)));
    QSignalSpy clips(link.get(), SIGNAL(sigLoadClipDone(QString, PgmNum, ClipNum, bool, int)));
    QSignalSpy trains(link.get(), SIGNAL(sigLoadRecTrainDone(QString, PgmNum, RecordTrain, bool)));
    QSignalSpy tcs(link.get(), SIGNAL(sigPortTcChanged(int, int, int)));

    // First push with nothing stored: every old port counts as "no state".
    // Port 4 holds a record train without state, port 5 a train with state.
    link->onPortStates(kLocal, {{4, portState(0, 1, true, true)}, {5, portState(100, 1, false, true)}, {9, {}}});
    EXPECT_EQ(tcs.count(), 3);
    ASSERT_EQ(trains.count(), 2);
    EXPECT_EQ(trains.at(0).at(1).toInt(), 1);
    EXPECT_EQ(trains.at(1).at(1).toInt(), 2);  // key 3 is channel 2
    const RecordTrain rt = trains.at(0).at(2).value<RecordTrain>();
    EXPECT_EQ(rt.fileName, QStringLiteral("RT@4"));
    EXPECT_EQ(rt.serverSerial, 0x15000002u);
    ASSERT_EQ(speeds.count(), 1);  // port 5's speed; port 4 keeps 0
    EXPECT_EQ(speeds.at(0).at(1).toInt(), 100);

    // Only the ratio changes: the unchanged speed is reported.
    speeds.clear();
    trains.clear();
    link->onPortStates(kLocal, {{4, portState(0, 2, false, false)}, {5, portState(100, 1, false, false)}});
    ASSERT_EQ(speeds.count(), 1);
    EXPECT_EQ(speeds.at(0).at(0).toInt(), 1);
    EXPECT_EQ(speeds.at(0).at(1).toInt(), 0);
    EXPECT_EQ(trains.count(), 0);
    EXPECT_EQ(clips.count(), 0);

    // Port 5 disappears from the push: channel 2 is unloaded once.
    link->onPortStates(kLocal, {{4, portState(0, 2, false, false)}});
    link->onPortStates(kLocal, {{4, portState(0, 2, false, false)}});
    ASSERT_EQ(clips.count(), 1);
    EXPECT_EQ(clips.at(0).at(1).toInt(), 2);
    EXPECT_EQ(clips.at(0).at(2).value<ClipNum>(), ClipNum());
    EXPECT_FALSE(clips.at(0).at(3).toBool());
    EXPECT_EQ(clips.at(0).at(4).toInt(), -1);

    // Timecodes from the card: no port timecodes from the manager.
    tcs.clear();
    settings.m_bIsTcFromXavc = true;
    link->onPortStates(kLocal, {{4, portState(0, 2, false, false)}});
    EXPECT_EQ(tcs.count(), 0);
}

TEST_F(PortStatesTest, PaintClientsGetTheChannelsPortStates)
{
    link->setPortPlayOp(5, 2);
    qvr::PortState four = portState(0, 4, false, false);
    four.value2 = 77;
    four.status = 0x10203040;  // BCD 10:20:30:40
    four.value14 = 3;
    four.value12 = 8;
    four.flag10 = true;
    link->onPortStates(kLocal, {{4, four}, {5, portState(50, 1, false, false)}});
    const QMap<int, PaintPortStateEntry> sent = link->paintServer()->lastPortStates();
    ASSERT_EQ(sent.size(), 2);
    const PaintPortStateEntry a = sent.value(1);
    EXPECT_EQ(a.port, 4);
    EXPECT_EQ(a.ltc, 77);
    EXPECT_EQ(a.tc, 0x0a141e28);
    EXPECT_EQ(a.frameRatio, 4);
    EXPECT_EQ(a.value10, 3u);
    EXPECT_EQ(a.value8, 8u);
    EXPECT_EQ(a.flag3, 1);
    EXPECT_EQ(a.playState, 1);                 // speed 0, no play operation recorded
    EXPECT_EQ(sent.value(2).playState, 2);     // the recorded play operation
}

TEST_F(PortStatesTest, LoadResultsReachChannelsAndPaintClients)
{
    QSignalSpy clips(link.get(), SIGNAL(sigLoadClipDone(QString, PgmNum, ClipNum, bool, int)));
    QSignalSpy trains(link.get(), SIGNAL(sigLoadRecTrainDone(QString, PgmNum, RecordTrain, bool)));
    QSignalSpy playlists(link.get(), SIGNAL(sigLoadPlaylistDone(QString, PgmNum, QString, bool, QString)));
    AppClipManager::instance()->updateClip(kLocal, AppClipObj(clipRecord(kLocal, QStringLiteral("123A"))));

    // Through the wire, as the manager writes it (load type, then port): a
    // clip load on port 4 (channel 1).
    mgr.sendPush(113, payload(qint32(1), qint32(4), ServerClipId(kLocal, QStringLiteral("123A")), true, QString(),
                              QByteArray("x"), qint32(6)));
    ASSERT_TRUE(waitUntil([&] { return clips.count() == 1; }));
    EXPECT_EQ(clips.at(0).at(1).toInt(), 1);
    EXPECT_EQ(clips.at(0).at(2).value<ClipNum>(), ClipNum(0, 1, 2, 1));
    EXPECT_EQ(clips.at(0).at(4).toInt(), 6);
    PaintLoadStatus st = link->paintServer()->lastLoadStatus();
    EXPECT_EQ(st.texts, (QStringList{kLocal, QStringLiteral("123A"), QStringLiteral("name 123A"),
                                     QStringLiteral("F123A")}));
    EXPECT_EQ(st.numbers.value(1), 99);
    EXPECT_EQ(st.extra, QByteArray("x"));

    // An empty slot of the cache: the signal, no paint status.
    link->onLoadDone(1, 4, kLocal, QStringLiteral("999F"), 0, false, QString(), QByteArray("y"));
    EXPECT_EQ(clips.count(), 2);
    EXPECT_EQ(link->paintServer()->lastLoadStatus().extra, QByteArray("x"));

    // A record train in the extra bytes, and bytes that hold none.
    qvr::RecordTrainInfo train;
    train.fileName = QStringLiteral("RT@2");
    train.serverSerial = 0x15000003;
    train.frameRatio = 2;
    link->onLoadDone(2, 4, kLocal, QStringLiteral("RT@2"), 0, true, QString(), payload(train));
    link->onLoadDone(2, 4, kLocal, QStringLiteral("RT@2"), 0, true, QString(), QByteArray("z"));
    ASSERT_EQ(trains.count(), 2);
    EXPECT_EQ(trains.at(0).at(0).toString(), kOther);
    EXPECT_EQ(trains.at(0).at(1).toInt(), 1);
    EXPECT_EQ(trains.at(0).at(2).value<RecordTrain>().fileName, QStringLiteral("RT@2"));
    EXPECT_EQ(trains.at(1).at(2).value<RecordTrain>().fileName, QString());

    // A playlist of 100 frames at rate 25 ends at 00:00:03:24.
    Playlist *pl = PlaylistMng::instance()->getLocalPlaylist(ClipLoc(1, 9, 1));
    PlaylistItem item;
    item.setClipObject(AppClipManager::instance()->getClip(kLocal, ClipNum(0, 1, 2, 1)));
    item.duration = 60;
    pl->items = {item, item};
    pl->items[1].duration = 40;
    link->onLoadDone(3, 4, kLocal, QStringLiteral("PL22"), 0, true, QStringLiteral("m"), QByteArray());
    ASSERT_EQ(playlists.count(), 1);
    EXPECT_EQ(playlists.at(0).at(4).toString(), QStringLiteral("m"));
    ASSERT_TRUE(waitUntil([&] { return link->paintServer()->lastLoadStatus().loadType == 3; }));
    st = link->paintServer()->lastLoadStatus();
    EXPECT_EQ(st.numbers, (QVector<int>{0, 0x00000318, 0, 1}));
    EXPECT_EQ(st.flag, 0);
}

TEST_F(PortStatesTest, RecordedLengthOfALiveTrain)
{
    qvr::RecordTrainInfo train;
    train.fileName = QStringLiteral("RT@4");
    train.frameRateCode = 25;
    train.startTc = 0;
    train.value5 = 0;
    train.width = 1920;
    train.height = 1080;
    train.frameRatio = 4;
    train.length = 7;
    train.serverSerial = 0x15000002;
    struct Case {
        int portLength;
        bool subtract;
        int expected;
    } cases[] = {{1000, true, 860}, {100, true, 0}, {1000, false, 1000}, {0, true, 7}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.portLength);
        qvr::PortState s;
        s.currentFile = train.fileName;
        s.currentLength = c.portLength;
        link->onPortStates(kLocal, {{4, s}});
        EXPECT_EQ(link->liveRecordTrainLength(train, c.subtract, true), c.expected);
        // The record's own current length asks the link.
        EXPECT_EQ(currentRecordTrainLength(train, c.subtract), c.expected);
    }
    qvr::RecordTrainInfo incomplete = train;
    incomplete.width = 0;
    EXPECT_EQ(link->liveRecordTrainLength(incomplete, false, true), 0);
}

TEST_F(PortStatesTest, PortRequestsOnTheWire)
{
    ASSERT_TRUE(link->closePort(6));
    link->enableDualPortEffect(true);
    ASSERT_TRUE(mgr.waitForRequests(1015, 1, 2000));
    ASSERT_TRUE(mgr.waitForRequests(65, 1, 2000));
    EXPECT_EQ(requestPayload(65), payload(kLocal, qint32(6)));
    // The port of channel 1 as the settings give it; the switch as a bool.
    EXPECT_EQ(requestPayload(1015), payload(kLocal, qint32(settings.getPortOfPgm(1)), true));
}

TEST_F(PortStatesTest, PlaylistsPushedByTheManagerReachTheRepository)
{
    AppClipManager::instance()->updateClip(kOther, AppClipObj(clipRecord(kOther, QStringLiteral("111A"))));
    AppClipManager::instance()->updateClip(kOther, AppClipObj(clipRecord(kOther, QStringLiteral("112A"))));
    qvr::VflObject first;
    first.location = QStringLiteral("PL13");
    first.name = QStringLiteral("early");
    qvr::VflObject second = first;
    second.name = QStringLiteral("late");
    second.clips = {entry(kOther, QStringLiteral("111A"), 0, 49), entry(kOther, QStringLiteral("112A"), 10, 19),
                    entry(kOther, QString(), 0, 9), entry(kOther, QStringLiteral("111A"), 0, 9)};
    QSignalSpy updated(link.get(), SIGNAL(sigPlaylistUpdated(ClipLoc, int)));
    mgr.sendPush(123, payload(kOther, QVector<qvr::VflObject>{first, second}));
    Playlist *pl = PlaylistMng::instance()->getPlaylist(kOther, ClipLoc(0, 9, 2));
    ASSERT_TRUE(waitUntil([&] { return pl && pl->name == QStringLiteral("late"); }));
    // The entry without a clip id ends the list.
    ASSERT_EQ(pl->items.size(), 2);
    EXPECT_EQ(pl->serverId, kOther);
    EXPECT_EQ(pl->items[0].duration, 50);
    EXPECT_FALSE(pl->items[0].isLocal);
    ASSERT_TRUE(pl->items[1].clip);
    EXPECT_EQ(pl->items[1].clip->clipName, QStringLiteral("name 112A"));
    EXPECT_FALSE(pl->hasAuxClip());  // the aux entry has no key
    EXPECT_EQ(mgr.requestCount(63), 0);

    // Deleted on the local server: kept, refreshed and announced.
    mgr.sendPush(122, payload(kLocal, QStringLiteral("PL13")));
    ASSERT_TRUE(waitUntil([&] { return updated.count() == 1; }));
    EXPECT_EQ(updated.at(0).at(0).value<ClipLoc>(), ClipLoc(0, 9, 2));
    EXPECT_EQ(updated.at(0).at(1).toInt(), 0);
    // Deleted on another server: gone from the repository.
    mgr.sendPush(122, payload(kOther, QStringLiteral("PL13")));
    ASSERT_TRUE(waitUntil([&] { return updated.count() == 2; }));
    EXPECT_FALSE(PlaylistMng::instance()->serverPlaylists.value(kOther).contains(ClipLoc(0, 9, 2)));
}

TEST_F(PortStatesTest, ItemsWhoseClipTheCacheLacksAskTheManagerOnce)
{
    qvr::ClipInfo known = clipRecord(kOther, QStringLiteral("131B"));
    known.clipName = QStringLiteral("asked");
    mgr.setHandler(63, [known](const qvr::Frame &f) {
        QDataStream ds(f.payload);
        qvr::setupStream(ds);
        QString server, clip;
        ds >> server >> clip;
        sim::FakeReply r;
        if (clip == QStringLiteral("131B"))
            r.payload = payload(known);
        else
            r.status = qvr::StatusFailure;
        return r;
    });
    qvr::VflObject record;
    record.location = QStringLiteral("PL15");
    qvr::VflClip unnamed = entry(kOther, QStringLiteral("132B"), 5, 24);
    unnamed.linkServerId.clear();  // never found in the cache
    record.clips = {entry(kOther, QStringLiteral("131B"), 0, 9), unnamed};
    record.auxClip = entry(kOther, QStringLiteral("131B"), 0, 9);
    QSignalSpy updated(link.get(), SIGNAL(sigPlaylistUpdated(ClipLoc, int)));
    mgr.sendPush(121, payload(kOther, record, qint32(0)));
    ASSERT_TRUE(waitUntil([&] { return updated.count() == 1; }));
    EXPECT_EQ(mgr.requestCount(63), 2);  // once per missing clip; the aux clip was asked with its item
    const Playlist *pl = PlaylistMng::instance()->getPlaylist(kOther, ClipLoc(0, 9, 4));
    ASSERT_EQ(pl->items.size(), 2);
    EXPECT_EQ(pl->items[0].clip->clipName, QStringLiteral("asked"));
    EXPECT_TRUE(pl->hasAuxClip());
    // The stand-by clip: the item's points at the local rate.
    const AppClipObj *standBy = pl->items[1].clip.get();
    ASSERT_TRUE(standBy);
    EXPECT_EQ(standBy->clipIdText, QStringLiteral("132B"));
    EXPECT_EQ(standBy->frameRate, 25);
    EXPECT_EQ(standBy->length, 25);
    EXPECT_EQ(standBy->fileData1, QByteArray("6b6b"));
    EXPECT_EQ(pl->items[1].duration, 20);
    EXPECT_TRUE(pl->items[1].audioEmpty);
}

TEST_F(PortStatesTest, UpdatePlaylistSendsTheRecord)
{
    Playlist pl(ClipLoc(0, 9, 0), kLocal);
    pl.name = QStringLiteral("n");
    ASSERT_TRUE(link->updatePlaylist(pl.toVflObject()));
    ASSERT_TRUE(mgr.waitForRequests(39, 1, 2000));
    EXPECT_EQ(requestPayload(39), payload(kLocal, pl.toVflObject(), qint32(0)));
}

TEST_F(PortStatesTest, ASilentManagerCostsOneDeadlinePerPushedList)
{
    mgr.withhold(63);
    link->setPlaylistClipWaitMs(100);
    qvr::VflObject record;
    record.location = QStringLiteral("PL16");
    for (const char *id : {"141A", "142A", "143A"}) {
        qvr::VflClip e = entry(kOther, QLatin1String(id), 0, 9);
        e.linkServerId.clear();
        record.clips.append(e);
    }
    QSignalSpy updated(link.get(), SIGNAL(sigPlaylistUpdated(ClipLoc, int)));
    mgr.sendPush(121, payload(kOther, record, qint32(0)));
    ASSERT_TRUE(waitUntil([&] { return updated.count() == 1; }));
    // The first request ran into the deadline; the others were not asked.
    EXPECT_EQ(mgr.requestCount(63), 1);
    const Playlist *pl = PlaylistMng::instance()->getPlaylist(kOther, ClipLoc(0, 9, 5));
    ASSERT_EQ(pl->items.size(), 3);
    for (const PlaylistItem &i : pl->items)
        EXPECT_EQ(i.clip->length, 10);  // stand-by records
}

TEST_F(PortStatesTest, StartUpAnnouncesEveryChannelsSpeed)
{
    link->onPortStates(kLocal, {{4, portState(75, 1, false, false)}});
    QSignalSpy speeds(link.get(), SIGNAL(sigPgmSpeedChanged(PgmNum, int)));
    link->emitPgmSpeeds();
    ASSERT_EQ(speeds.count(), 2);
    EXPECT_EQ(speeds.at(0), (QList<QVariant>{1, 75}));
    EXPECT_EQ(speeds.at(1), (QList<QVariant>{2, 0}));  // port 5 has no state
}
