// Each push of the manager reaches its signal and the record it keeps.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "AppClipManager.h"
#include "PlaylistMng.h"
#include "ControllerTestSupport.h"
#include "SettingData.h"
#include "XAVCServerController.h"

using namespace ctltest;

namespace {

class PushTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        useShortClientWaits();
        ASSERT_TRUE(mgr.start());
        script.setServers({makeServer(kLocal, QStringLiteral("127.0.0.2")),
                           makeServer(kOther, QStringLiteral("127.0.0.3"))});
        settings.m_strPrimaryQvrMngIp = mgr.address().toString();
        settings.m_strPrimaryQvrMngPort = QString::number(mgr.port());
        XAVServerConfig c;
        c.address = QStringLiteral("127.0.0.2");
        link = std::make_unique<XAVCServerController>(c);
        ASSERT_TRUE(link->connectQvrm());
        ASSERT_TRUE(link->initAfterConnect());
        AppClipManager::instance()->setLocalServerId(kLocal);
    }
    void TearDown() override
    {
        link.reset();
        mgr.stop();
    }

    const QString kLocal = QStringLiteral("15000002");
    const QString kOther = QStringLiteral("15000003");
    sim::FakeManager mgr;
    ScriptedManager script{mgr};
    SettingData settings;
    std::unique_ptr<XAVCServerController> link;
};

qvr::ClipInfo clipRecord(const QString &id, const QString &server, const QString &name)
{
    qvr::ClipInfo c;
    c.clipId = id;
    c.clipName = name;
    c.fileName = QStringLiteral("F.MXF");
    c.umid = QByteArray(32, 'u');
    c.serverSerial = server.toUInt(nullptr, 16);
    return c;
}

}  // namespace

TEST_F(PushTest, EachPushReachesItsSignal)
{
    struct Case {
        int push;
        QByteArray payload;
        const char *signal;
        std::function<void(const QList<QVariant> &)> check;
    };
    qvr::ServerInfo renamed = makeServer(kOther, QStringLiteral("127.0.0.3")).info;
    renamed.name = QStringLiteral("Other");
    qvr::ResourceState rs;
    rs.role = 2;
    const Case cases[] = {
        {102, payload(kLocal, clipRecord(QStringLiteral("123A"), kLocal, QStringLiteral("n")), qint32(6)),
         SIGNAL(sigUpdateClipMetadata(QString, ClipNum, qvr::ClipField)),
         [](const QList<QVariant> &a) { EXPECT_EQ(a.at(1).value<ClipNum>(), ClipNum(0, 1, 2, 1)); }},
        {107, payload(ServerClipId(kLocal, QStringLiteral("123A"))), SIGNAL(sigDeleteClipDone(QString, ClipNum)),
         [](const QList<QVariant> &a) { EXPECT_EQ(a.at(1).value<ClipNum>(), ClipNum(0, 1, 2, 1)); }},
        {108, payload(kOther), SIGNAL(sigAllClipsCleared(QString)),
         [this](const QList<QVariant> &a) { EXPECT_EQ(a.at(0).toString(), kOther); }},
        {109, payload(qint32(3), QStringLiteral("01:30"), kLocal),
         SIGNAL(sigStatusUpdated(QString, GlobalStatusItem, QString)),
         [](const QList<QVariant> &a) { EXPECT_EQ(a.at(2).toString(), QStringLiteral("01:30")); }},
        {110, payload(true), SIGNAL(sigConnectStateChanged(bool)),
         [](const QList<QVariant> &a) { EXPECT_TRUE(a.at(0).toBool()); }},
        {111, payload(kOther, true), SIGNAL(sigRecordStateChanged(QString, bool, QMap<PortNo, bool>)),
         [this](const QList<QVariant> &) { EXPECT_TRUE(link->isServerRecording(kOther)); }},
        {115, payload(true), SIGNAL(sigPgmPrvTakeDone(bool)), nullptr},
        {118, payload(renamed), SIGNAL(sigServerInfoChanged(QString, bool, bool, bool)),
         [](const QList<QVariant> &a) {
             EXPECT_FALSE(a.at(1).toBool());
             EXPECT_TRUE(a.at(2).toBool());
             EXPECT_TRUE(a.at(3).toBool());
         }},
        {119, payload(ResourceStateData{{QStringLiteral("15000003"), rs}}), SIGNAL(sigResourceStateChanged()),
         [this](const QList<QVariant> &) { EXPECT_EQ(link->getServerInfoCopy(kOther).resourceState.role, 2); }},
        {120, payload(ServerClipId(kLocal, QStringLiteral("124B")), true, qint32(4)), SIGNAL(sigClipUpdated(ClipNum)),
         nullptr},
        {125, payload(ServerClipId(kLocal, QStringLiteral("123A")), CutoutCtrlKeyFrames()),
         SIGNAL(sigCutoutDataChanged(ServerClipId, CutoutCtrlKeyFrames)), nullptr},
        {128, payload(QVector<qvr::ServerInfo>{renamed}), SIGNAL(sigResetServers()), nullptr},
        {131, payload(qint32(7), qint32(9)), SIGNAL(sigPtpDomainChanged(int, int)),
         [this](const QList<QVariant> &) { EXPECT_EQ(link->ptpPrimaryDomain(), 7); }},
        {134, payload(qint32(1), qint32(2), true, qint32(3), qint32(4)),
         SIGNAL(sigPlaylistJumpDone(PgmNum, int, bool, int, int)),
         [](const QList<QVariant> &a) { EXPECT_EQ(a.at(0).toInt(), 1); }},
        {2007, payload(qvr::ServerPort(kLocal, 2), QStringLiteral("Cam two")),
         SIGNAL(sigPortNameChanged(qvr::ServerPort, QString)), nullptr},
        {2008, payload(qint32(3), true), SIGNAL(sigMaintenanceModeChanged(int, bool)),
         [this](const QList<QVariant> &) { EXPECT_EQ(link->maintenanceMode(), 3); }},
        {2009, payload(kLocal, qint32(0), qint32(1), QStringLiteral("123A"), qint32(50), QStringLiteral("run")),
         SIGNAL(sigMeltProgress(QString, PgmNum, QString, int, QString)),
         [](const QList<QVariant> &a) { EXPECT_EQ(a.at(1).toInt(), 1); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.push);
        QSignalSpy spy(link.get(), c.signal);
        ASSERT_TRUE(spy.isValid());
        mgr.sendPush(c.push, c.payload);
        ASSERT_TRUE(waitUntil([&] { return spy.count() > 0; }));
        if (c.check)
            c.check(spy.first());
    }
}

TEST_F(PushTest, ClipPushesUpdateTheCacheBeforeTheirSignal)
{
    AppClipManager *cache = AppClipManager::instance();
    int seenState = -1;
    QObject receiver;
    QObject::connect(link.get(), &XAVCServerController::sigRenameClipDone, &receiver,
                     [&](QString, ClipNum num, int) { seenState = cache->getLocalClip(num)->clipState; },
                     Qt::QueuedConnection);
    mgr.sendPush(102, payload(kLocal, clipRecord(QStringLiteral("133C"), kLocal, QStringLiteral("x")), qint32(2)));
    ASSERT_TRUE(waitUntil([&] { return seenState != -1; }));
    EXPECT_EQ(seenState, 2);
    EXPECT_EQ(cache->getLocalClip(ClipNum(0, 2, 2, 3))->clipName, QStringLiteral("x"));

    // An empty clip id changes nothing.
    QSignalSpy spy(link.get(), SIGNAL(sigRenameClipDone(QString, ClipNum, int)));
    QSignalSpy cleared(link.get(), SIGNAL(sigAllClipsCleared(QString)));
    mgr.sendPush(102, payload(kLocal, clipRecord(QString(), kLocal, QStringLiteral("y")), qint32(2)));
    mgr.sendPush(108, payload(kLocal));
    ASSERT_TRUE(waitUntil([&] { return cleared.count() > 0; }));
    EXPECT_EQ(spy.count(), 0);
}

TEST_F(PushTest, StatusAndServerState)
{
    QSignalSpy status(link.get(), SIGNAL(sigUpdateServerStatusData(QString, GlobalStatusItem, QString)));
    mgr.sendPush(109, payload(qint32(3), QStringLiteral("01:30"), kLocal));
    mgr.sendPush(109, payload(qint32(4), QStringLiteral("x"), kLocal));
    ASSERT_TRUE(waitUntil([&] { return status.count() == 2; }));
    EXPECT_EQ(link->remainingRecFrames(), 135000);  // 90 minutes at 25 frames
    EXPECT_EQ(status.at(1).at(1).toInt(), 0);

    // The local server going away empties the output channels and marks the
    // playlist items on it as disconnected.
    Playlist *held = PlaylistMng::instance()->getLocalPlaylist(ClipLoc(3, 9, 3));
    PlaylistItem onLocal;
    onLocal.serverId = kLocal;
    onLocal.serverConnected = true;
    held->items = {onLocal};
    QSignalSpy loads(link.get(), SIGNAL(sigLoadClipDone(QString, PgmNum, ClipNum, bool, int)));
    QSignalSpy changed(link.get(), SIGNAL(sigServerInfoChanged(QString, bool, bool, bool)));
    qvr::ServerInfo down = makeServer(kLocal, QStringLiteral("127.0.0.2")).info;
    down.flag7 = false;
    mgr.sendPush(118, payload(down));
    mgr.sendPush(118, payload(down));
    ASSERT_TRUE(waitUntil([&] { return changed.count() == 2; }));
    EXPECT_TRUE(changed.at(0).at(1).toBool());
    EXPECT_FALSE(changed.at(1).at(1).toBool());
    EXPECT_EQ(loads.count(), 4);
    EXPECT_EQ(loads.at(0).at(2).value<ClipNum>(), ClipNum());
    EXPECT_TRUE(waitUntil([&] { return !held->items[0].serverConnected; }));
}

TEST_F(PushTest, LostManagerIsReported)
{
    QSignalSpy lost(link.get(), SIGNAL(sigQvrmDisconnected(int)));
    mgr.disconnectClients();
    ASSERT_TRUE(waitUntil([&] { return lost.count() == 1; }));
    EXPECT_FALSE(link->isConnected());
    EXPECT_FALSE(link->getServerInfoCopy(kOther).flag7);
    // Back again: connecting and setting up registers once more.
    ASSERT_TRUE(link->connectQvrm());
    ASSERT_TRUE(link->initAfterConnect());
    EXPECT_EQ(mgr.requestCount(3), 2);
}

TEST_F(PushTest, ListsRecordTrainsThumbnailsAndGateways)
{
    AppClipManager *cache = AppClipManager::instance();
    // Clips of a server.
    QSignalSpy ready(link.get(), SIGNAL(sigRemoteClipsReady(QString)));
    mgr.sendPush(101, payload(kOther, QVector<qvr::ClipInfo>{clipRecord(QStringLiteral("141D"), kOther, QStringLiteral("far"))}));
    ASSERT_TRUE(waitUntil([&] { return ready.count() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return cache->getClip(kOther, ClipNum(0, 3, 0, 4)) != nullptr; }));
    EXPECT_EQ(cache->getClip(kOther, ClipNum(0, 3, 0, 4))->clipName, QStringLiteral("far"));

    // Record trains of the local server; those of another server are ignored.
    qvr::RecordTrainInfo a;
    a.fileName = QStringLiteral("RT@1");
    qvr::RecordTrainInfo twin = a;
    twin.length = 9;
    mgr.sendPush(103, payload(kOther, QVector<qvr::RecordTrainInfo>{a}));
    mgr.sendPush(103, payload(kLocal, QVector<qvr::RecordTrainInfo>{a, twin}));
    QSignalSpy updated(link.get(), SIGNAL(sigRecTrainInfoUpdated(RecordTrain)));
    qvr::RecordTrainInfo changed = a;
    changed.length = 50;
    mgr.sendPush(104, payload(kLocal, changed));
    ASSERT_TRUE(waitUntil([&] { return updated.count() == 1; }));
    EXPECT_EQ(link->localRecordTrains().size(), 1);
    EXPECT_EQ(link->localRecordTrains().value(QStringLiteral("RT@1")).length, 50u);

    // A thumbnail reaches the cache in the GUI thread and is announced.
    QSignalSpy thumb(cache, SIGNAL(sigThumUpdated(QString, ClipNum, int)));
    QImage img(8, 6, QImage::Format_RGB32);
    img.fill(Qt::blue);
    mgr.sendPush(114, payload(ServerClipId(kLocal, QStringLiteral("111A")), qint32(12), img));
    ASSERT_TRUE(waitUntil([&] { return thumb.count() == 1; }));
    EXPECT_EQ(cache->thumbnail(ServerClipId(kLocal, QStringLiteral("111A")), 12).width(), 8);

    QSignalSpy cutouts(link.get(), SIGNAL(sigInitCutoutData(QMap<QString, CutoutCtrlKeyFrames>)));
    QSignalSpy gateways(link.get(), SIGNAL(sigMgwsReady()));
    QSignalSpy archive(link.get(), SIGNAL(sigPrepareArchiveReady(ArchiveParam)));
    mgr.sendPush(124, payload(kLocal, QMap<QString, CutoutCtrlKeyFrames>()));
    mgr.sendPush(129, payload(QVector<qvr::MgwInfo>{qvr::MgwInfo()}));
    mgr.sendPush(130, payload(ArchiveParam()));
    EXPECT_TRUE(waitUntil([&] { return cutouts.count() == 1 && gateways.count() == 1 && archive.count() == 1; }));
}
