// Progress of clips being made, copied and transcoded in the clip cache;
// notification registrations of other servers; start timecodes of the
// servers' recording cameras. Against the fake manager.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "AppClipManager.h"
#include "ControllerTestSupport.h"
#include "SettingData.h"
#include "XAVCServerController.h"

using namespace ctltest;

namespace {

const QString kLocal = QStringLiteral("15000002");
const QString kOther = QStringLiteral("15000003");

class ProgressTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        useShortClientWaits();
        ASSERT_TRUE(mgr.start());
        ScriptedServer local = makeServer(kLocal, QStringLiteral("127.0.0.2"));
        local.settings.value6 = 5;  // XAVC
        local.settings.value7 = 0;
        local.settings.value8 = 1280;
        local.settings.value9 = 720;
        script.setServers({local, makeServer(kOther, QStringLiteral("127.0.0.3"))});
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
        AppClipManager::instance()->clearLocalClips();
        link.reset();
        mgr.stop();
    }
    static qvr::ClipInfo record(const QString &server, const QString &id)
    {
        qvr::ClipInfo c;
        c.clipId = id;
        c.clipName = QStringLiteral("name ") + id;
        c.fileName = QStringLiteral("F") + id;
        c.umid = QByteArray(32, 'u');
        c.serverSerial = server.toUInt(nullptr, 16);
        return c;
    }
    static const AppClipObj *cached(const QString &server, const QString &id)
    {
        // Writes from pushes are queued to this thread first.
        QCoreApplication::processEvents();
        return AppClipManager::instance()->getClip(server, ClipNum::fromString(id));
    }
    // Payloads of one command so far, after a close-port request marked the
    // end of what was sent before.
    QList<QByteArray> sent(int cmd)
    {
        link->closePort(99);
        EXPECT_TRUE(mgr.waitForRequests(65, ++m_marks, 3000));
        QList<QByteArray> out;
        for (const sim::ReceivedRequest &r : mgr.requests())
            if (r.frame.id == cmd)
                out << r.frame.payload;
        return out;
    }

    sim::FakeManager mgr;
    ScriptedManager script{mgr};
    SettingData settings;
    std::unique_ptr<XAVCServerController> link;
    int m_marks = 0;
};

TEST_F(ProgressTest, MakeClipProgressPlaceholdersAndResults)
{
    QSignalSpy done(link.get(), SIGNAL(sigMakeClipDone(QString, ClipNum)));
    QSignalSpy updated(link.get(), SIGNAL(sigClipUpdated(ClipNum)));
    qvr::ClipInfo r = record(kLocal, QStringLiteral("123A"));
    link->onMakeClipProgress(r, 30, QString());
    EXPECT_EQ(cached(kLocal, "123A")->clipName, QStringLiteral("Creating..."));
    EXPECT_EQ(cached(kLocal, "123A")->clipState, 1);
    r.recording = true;
    link->onMakeClipProgress(r, 100, QString());  // still growing
    EXPECT_EQ(updated.count(), 2);
    EXPECT_EQ(done.count(), 0);
    r.recording = false;
    link->onMakeClipProgress(r, 100, QString());
    EXPECT_EQ(cached(kLocal, "123A")->clipState, 2);
    EXPECT_EQ(cached(kLocal, "123A")->clipName, QStringLiteral("name 123A"));
    // A failure never replaces the finished clip; elsewhere it empties the slot.
    link->onMakeClipProgress(r, -1, QStringLiteral("failed"));
    EXPECT_EQ(cached(kLocal, "123A")->clipState, 2);
    link->onMakeClipProgress(record(kLocal, QStringLiteral("124A")), 10, QString());
    link->onMakeClipProgress(record(kLocal, QStringLiteral("124A")), -1, QString());
    EXPECT_EQ(cached(kLocal, "124A")->clipState, 0);
    EXPECT_TRUE(cached(kLocal, "124A")->clipName.isEmpty());
    EXPECT_EQ(done.count(), 3);
}

TEST_F(ProgressTest, TransfersInTheCacheAndAfterAReload)
{
    QSignalSpy copies(link.get(), SIGNAL(sigCopyClipDone(ClipNum, ClipNum)));
    QSignalSpy progress(link.get(), SIGNAL(sigClipTransferProgress(ServerClipId, ServerClipId, int)));
    QSignalSpy network(link.get(), SIGNAL(sigNetworkCopyDone(QString, ClipNum)));
    const ServerClipId src(kLocal, QStringLiteral("111A"));
    AppClipManager::instance()->updateClip(kLocal, AppClipObj(record(kLocal, "111A")));

    // Inside the local server: only the copy signal, no running transfer.
    link->onClipTransferProgress(kLocal, 1, QStringLiteral("t"), src, record(kLocal, "112A"), 100);
    EXPECT_EQ(copies.count(), 1);
    EXPECT_EQ(progress.count(), 0);
    EXPECT_FALSE(link->hasRunningTransfers());

    // To another server, reported by the destination.
    const qvr::ClipInfo dest = record(kOther, "555B");
    const ServerClipId dst(kOther, QStringLiteral("555B"));
    link->onClipTransferProgress(kOther, 1, QStringLiteral("t"), src, dest, 0);
    EXPECT_EQ(cached(kOther, "555B")->clipState, 1);
    link->onClipTransferProgress(kOther, 1, QStringLiteral("t"), src, dest, 40);
    EXPECT_EQ(link->transferProgressOf(src, dst), 40);
    EXPECT_EQ(cached(kOther, "555B")->transferProgress, 40);
    // Reported by the source: the source clip shows it.
    link->onClipTransferProgress(kLocal, 1, QStringLiteral("t"), src, dest, 45);
    EXPECT_EQ(cached(kLocal, "111A")->transferProgress, 45);

    // A reloaded list: the destination shows the progress again.
    AppClipManager::instance()->updateClip(kOther, AppClipObj(dest));
    link->applyTransferProgress(kOther);
    EXPECT_EQ(cached(kOther, "555B")->clipState, 1);
    EXPECT_EQ(cached(kOther, "555B")->transferProgress, 45);
    EXPECT_EQ(link->transferProgressOf(src, dst), 45);

    link->onClipTransferProgress(kOther, 1, QStringLiteral("t"), src, dest, 100);
    EXPECT_EQ(link->transferProgressOf(src, dst), -1);
    EXPECT_FALSE(link->hasRunningTransfers());
    ASSERT_EQ(network.count(), 1);
    EXPECT_EQ(progress.last().at(2).toInt(), 100);

    // A failed transfer reported while running: dropped after the reload.
    link->onClipTransferProgress(kOther, 1, QStringLiteral("t"), src, dest, 20);
    link->onClipTransferProgress(kOther, 1, QStringLiteral("t"), src, dest, -1);
    EXPECT_EQ(cached(kOther, "555B")->clipState, 0);
    EXPECT_EQ(cached(kLocal, "111A")->transferProgress, 45);  // the source was not told
    link->applyTransferProgress(kOther);
    EXPECT_EQ(link->transferProgressOf(src, dst), -1);
}

TEST_F(ProgressTest, TranscodesAndTheirRequest)
{
    TranscodeTaskInfo t;
    t.serverId = kLocal;
    t.clipId = QStringLiteral("111A");
    const ServerClipId key(kLocal, QStringLiteral("111A"));
    for (int p : {0, 50, 100, 30, -1}) {
        t.progress = p;
        link->onTranscodeProgress(t);
        EXPECT_EQ(link->transcodeProgressOf(key), p >= 0 && p <= 99 ? p : -1) << p;
    }
    // Only usable high-frame-rate clips are transcoded.
    AppClipObj clip(record(kLocal, "111A"));
    clip.clipState = 2;
    clip.codec = 5;
    EXPECT_FALSE(link->transcodeClip(&clip));
    EXPECT_TRUE(sent(56).isEmpty());
}

TEST_F(ProgressTest, RegistrationsSendTheUnion)
{
    auto masks = [&] {
        QList<int> out;
        for (const QByteArray &p : sent(3)) {
            QDataStream ds(p);
            qvr::setupStream(ds);
            QString id;
            qint32 mask = 0;
            ds >> id >> mask;
            if (id == kOther)
                out << mask;
        }
        return out;
    };
    const int before = sent(3).size();  // the local server's own registration
    link->reregisterNotifications();
    EXPECT_EQ(sent(3).size(), before);
    link->registerNotifications(1, kLocal, 1);
    link->unregisterNotifications(1, kLocal);
    EXPECT_EQ(sent(3).size(), before);
    EXPECT_TRUE(sent(4).isEmpty());

    link->registerNotifications(1, kOther, 1);
    link->registerNotifications(2, kOther, 1);      // adds nothing
    link->registerNotifications(2, kOther, 0x400);  // 0x401
    link->registerNotifications(1, kOther, 0x200);  // 0x601
    link->unregisterNotifications(1, kOther);       // key 1 keeps 1: 0x401
    link->unregisterNotifications(2, kOther);       // key 2 keeps 0x400: unchanged
    EXPECT_EQ(masks(), (QList<int>{1, 0x401, 0x601, 0x401}));
    EXPECT_EQ(link->notificationMask(kOther), 0x401);
    link->reregisterNotifications();
    EXPECT_EQ(masks().last(), 0x401);

    // A server whose union falls to 0 is unregistered and forgotten.
    const QString third = QStringLiteral("15000004");
    link->registerNotifications(3, third, 0x200);
    link->unregisterNotifications(3, third);
    EXPECT_EQ(sent(4), QList<QByteArray>{payload(third)});
    EXPECT_EQ(link->notificationMask(third), 0);
}

TEST_F(ProgressTest, StartTimecodesOfRecordingCameras)
{
    // The other server records camera 1 on port 0: an HFR-DATA train of
    // 1920 x 1080 that the local 1280 x 720 XAVC server can play.
    qvr::RecordTrainInfo t;
    t.fileName = QStringLiteral("RT@9");
    t.serverSerial = kOther.toUInt(nullptr, 16);
    t.recording = true;
    t.codec = 8;
    t.width = 1920;
    t.height = 1080;
    t.baseRateCode = 25;
    t.frameRateCode = 25;
    t.frameRatio = 4;
    t.startTc = 0x01000000;  // 01:00:00:00
    qvr::PortState st;
    st.value1 = 1;
    st.currentFile = t.fileName;
    mgr.setReply(7, qvr::StatusSuccess, payload(QVector<qvr::RecordTrainInfo>{t}));
    mgr.setReply(61, qvr::StatusSuccess, payload(QMap<PortNo, qvr::PortState>{{0, st}}));

    EXPECT_FALSE(link->isCamAvailable(kOther, 1));
    EXPECT_TRUE(link->isCamAvailable(kOther, 1, true));
    EXPECT_EQ(link->serverStartTc(kOther, 1).frameRatio, 1);
    EXPECT_FALSE(link->serverStartTc(kOther, 1).valid);

    // A record-state push fills the map in this thread.
    link->onRecordStateChanged(kOther, true, {});
    ASSERT_TRUE(waitUntil([&] { return link->serverStartTc(kOther, 1).valid; }));
    const ServerStartTc e = link->serverStartTc(kOther, 1);
    EXPECT_EQ(e.startTc.frames, 25 * 3600);
    EXPECT_EQ(e.frameRatio, 4);
    EXPECT_EQ(e.state, 0);
    EXPECT_FALSE(e.compatible);  // never given out
    EXPECT_TRUE(link->isCamAvailable(kOther, 1));

    // Without force an existing entry stays; with force it follows.
    t.frameRatio = 2;
    t.width = 3840;  // no longer playable here
    mgr.setReply(7, qvr::StatusSuccess, payload(QVector<qvr::RecordTrainInfo>{t}));
    link->updateMapServerStartTc(kOther);
    EXPECT_EQ(link->serverStartTc(kOther, 1).frameRatio, 4);
    link->updateMapServerStartTc(kOther, true);  // asked anew on the link's thread
    ASSERT_TRUE(waitUntil([&] { return link->serverStartTc(kOther, 1).frameRatio == 2; }));
    EXPECT_FALSE(link->isCamAvailable(kOther, 1));

    link->onRecordStateChanged(kOther, false, {});
    ASSERT_TRUE(waitUntil([&] { return !link->serverStartTc(kOther, 1).valid; }));
    EXPECT_TRUE(link->isCamAvailable(kOther, 1, true));
}

}  // namespace
