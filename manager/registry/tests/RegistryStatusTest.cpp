// Status callbacks turning into pushes; the per-server cut-out and clips
// files across a manager restart; link clips resolved once their target
// server is ready; ids that must never name a file.

#include <gtest/gtest.h>

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>

#include "ClipTranscodeTask.h"
#include "ClipsFile.h"
#include "CutoutDataFile.h"
#include "ManagerSettings.h"
#include "ManagerTestHarness.h"
#include "MakeClipParam.h"
#include "PlaylistsFile.h"
#include "QVRDeviceCtrl.h"
#include "QVRDeviceManager.h"
#include "RegistryTestSupport.h"
#include "ServerFileInfo.h"
#include "ServerPlaylist.h"
#include "SimServerModel.h"
#include "TranscodeTaskInfo.h"

namespace {

const QString kClient = QStringLiteral("QVR:127.0.0.1:42001");
const QString kNarrow = QStringLiteral("QVR:127.0.0.1:42002");   // load results only (bit 4)

QByteArray streamOf(const std::function<void(QDataStream&)>& write)
{
    QByteArray b;
    QDataStream ds(&b, QIODevice::WriteOnly);
    ds.setVersion(QDataStream::Qt_5_15);
    write(ds);
    return b;
}

qvr::PortState port(int type, int status, bool recording)
{
    qvr::PortState p;
    p.value1 = type;
    p.value2 = status;
    p.flag9 = recording;
    return p;
}

// A loaded playlist whose items are files of the given servers, the last
// item played as filler.
ServerPlaylist loadedPlaylist(const QString& name, const QVector<quint32>& serials)
{
    ServerPlaylist p;
    p.name = name;
    for (quint32 serial : serials) {
        VFLEntry e;
        e.file.serverSerial = serial;
        e.file.clipIdText = QStringLiteral("100A");
        p.clips.append(e);
    }
    if (!p.clips.isEmpty())
        p.clips.last().useDummyFiller = true;
    return p;
}

// One control with an id and an empty file list, no connection.
class StatusPushes : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_mgr.reset(new QVRDeviceManager(0));
        m_ctrl = helloOnlyControl(0x51);
        ASSERT_EQ(m_ctrl->serverId(), m_id);
        ASSERT_TRUE(m_mgr->registerNotification(m_id, kClient, 0xFFFF));
        ASSERT_TRUE(m_mgr->registerNotification(m_id, kNarrow, 4));
        m_ctrl->onFileListLoaded(true, {}, {});
        m_sink.clear();
    }
    void TearDown() override
    {
        m_ctrl.reset();
        m_mgr.reset();
    }
    const QString m_id = QStringLiteral("15000051");
    RecordingSink m_sink;
    std::unique_ptr<QVRDeviceManager> m_mgr;
    std::unique_ptr<QVRDeviceCtrl> m_ctrl;
};

}  // namespace

TEST_F(StatusPushes, EachCallbackSendsItsPushToTheRightClients)
{
    const QString id = m_id;
    struct Case {
        const char* name;
        std::function<void(QVRDeviceCtrl&)> call;
        qint16 push;
        bool narrowGetsIt;   // the client registered with bit 4 only
        QByteArray payload;
    };
    const Case cases[] = {
        {"clip count", [](QVRDeviceCtrl& c) { c.onClipCountChanged(7); }, 109, false,
         streamOf([&](QDataStream& s) { s << qint32(1) << QStringLiteral("7") << id; })},
        {"capacity", [](QVRDeviceCtrl& c) { c.onCapacity(QStringLiteral("42%")); }, 109, false,
         streamOf([&](QDataStream& s) { s << qint32(4) << QStringLiteral("42%") << id; })},
        {"connection down", [](QVRDeviceCtrl& c) { c.onConnectionChanged(false); }, 110, false,
         streamOf([](QDataStream& s) { s << false; })},
        {"recording", [](QVRDeviceCtrl& c) { c.onRecordingChanged(true); }, 111, false,
         streamOf([&](QDataStream& s) { s << id << true; })},
        {"program/preview exchanged", [](QVRDeviceCtrl& c) { c.onPgmPrvExchanged(true); }, 115, true,
         streamOf([](QDataStream& s) { s << true; })},
        {"playlist jump", [](QVRDeviceCtrl& c) { c.onPlaylistJump(2, 1, 0, 5, 6); }, 134, true,
         streamOf([](QDataStream& s) { s << qint32(2) << qint32(1) << true << qint32(5) << qint32(6); })},
        {"failed playlist jump", [](QVRDeviceCtrl& c) { c.onPlaylistJump(3, 2, 1, -1, 0); }, 134, true,
         streamOf([](QDataStream& s) { s << qint32(3) << qint32(2) << false << qint32(-1) << qint32(0); })},
        {"melt", [](QVRDeviceCtrl& c) { c.onMelt(1, 3, QStringLiteral("123A"), QStringLiteral("Completed"), 4); },
         2009, true,
         streamOf([&](QDataStream& s) {
             s << id << qint32(1) << qint32(3) << QStringLiteral("123A") << qint32(4) << QStringLiteral("Completed");
         })},
        {"clip loaded with client flags 0 and 1",
         [](QVRDeviceCtrl& c) {
             ServerFileInfo f;
             f.serverSerial = 0x15000051u;
             f.clipIdText = QStringLiteral("045B");
             c.onClipLoaded(1, f, 0, 0x20 | 0x10 | 0x40);
         },
         113, true,
         streamOf([&](QDataStream& s) {
             s << qint32(1) << qint32(1) << id << QStringLiteral("045B") << true << QString() << QByteArray()
               << qint32(3);
         })},
        {"clip load failed",
         [](QVRDeviceCtrl& c) {
             ServerFileInfo f;
             f.serverSerial = 0x0a000001u;
             f.clipIdText = QStringLiteral("001A");
             c.onClipLoaded(3, f, 1, 0x20);
         },
         113, true,
         streamOf([](QDataStream& s) {
             s << qint32(1) << qint32(3) << QStringLiteral("0a000001") << QStringLiteral("001A") << false << QString()
               << QByteArray() << qint32(1);
         })},
        {"playlist loaded from own clips",
         [](QVRDeviceCtrl& c) {
             c.onPlaylistLoaded(2, loadedPlaylist(QStringLiteral("PL7"), {0x15000051u, 0x15000051u}),
                                QStringLiteral("done"), 0, QByteArray("vfl"));
         },
         113, true,
         streamOf([&](QDataStream& s) {
             s << qint32(3) << qint32(2) << id << QStringLiteral("PL7") << true << QStringLiteral("done")
               << QByteArray("vfl") << qint32(0);
         })},
        {"playlist load failed",
         [](QVRDeviceCtrl& c) {
             c.onPlaylistLoaded(0, loadedPlaylist(QStringLiteral("PL8"), {}), QStringLiteral("Cannot load"), 1,
                                QByteArray());
         },
         113, true,
         streamOf([&](QDataStream& s) {
             s << qint32(3) << qint32(0) << id << QStringLiteral("PL8") << false << QStringLiteral("Cannot load")
               << QByteArray() << qint32(0);
         })},
        {"clip added to a loaded playlist",
         [](QVRDeviceCtrl& c) { c.onPlaylistUpdated(4, loadedPlaylist(QStringLiteral("PL9"), {0x15000051u}), 0); },
         113, true,
         streamOf([&](QDataStream& s) {
             s << qint32(3) << qint32(4) << id << QStringLiteral("PL9") << true << QStringLiteral("Add Clip Failed!")
               << QByteArray() << qint32(0);
         })},
        {"adding a clip failed",
         [](QVRDeviceCtrl& c) { c.onPlaylistUpdated(4, loadedPlaylist(QStringLiteral("PL9"), {0x15000051u}), 3); },
         113, true,
         streamOf([&](QDataStream& s) {
             s << qint32(3) << qint32(4) << id << QStringLiteral("PL9") << false << QStringLiteral("Add Clip Failed!")
               << QByteArray() << qint32(0);
         })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_sink.clear();
        c.call(*m_ctrl);
        const auto got = m_sink.toClientOf(kClient, c.push);
        ASSERT_EQ(got.size(), 1);
        EXPECT_EQ(got[0].payload, c.payload);
        EXPECT_EQ(m_sink.toClientOf(kNarrow, c.push).size(), c.narrowGetsIt ? 1 : 0);
        EXPECT_TRUE(m_sink.withId(121).isEmpty()) << "no playlist change for a list of own clips";
    }
}

TEST_F(StatusPushes, PlaylistWithAnotherServersClipsSendsTheStoredPlaylistWithFillerFlags)
{
    qvr::VflObject stored;
    stored.location = QStringLiteral("PL5");
    qvr::VflClip clip;
    clip.serverId = m_id;
    clip.clipId = QStringLiteral("100A");
    stored.clips = {clip, clip, clip};
    m_ctrl->setPlaylist(QStringLiteral("PL5"), stored);

    // Second item from another server, last item played as filler: the
    // stored playlist goes out with the items' flags, then the load result.
    m_ctrl->onPlaylistLoaded(1, loadedPlaylist(QStringLiteral("PL5"), {0x15000051u, 0x0a000001u, 0x0a000001u}),
                             QString(), 0, QByteArray());
    const auto all = m_sink.all();
    QVector<qint16> order;
    for (const RecordedPush& p : all)
        if (p.route == RecordedPush::Client && p.clientId == kClient)
            order << p.id;
    EXPECT_EQ(order, (QVector<qint16>{121, 113}));
    auto changed = m_sink.toClientOf(kNarrow, 121);   // operation 2 goes to bit 4
    ASSERT_EQ(changed.size(), 1);
    qvr::VflObject expected = stored;
    expected.clips[2].flag20 = true;
    EXPECT_EQ(changed[0].payload, streamOf([&](QDataStream& s) { s << m_id << expected << qint32(2); }));
    qvr::VflObject kept = m_ctrl->playlists().value(QStringLiteral("PL5"));
    EXPECT_FALSE(kept.clips[2].flag20) << "the stored playlist is not changed";

    // Item counts differ: the stored playlist goes out as it is.
    m_sink.clear();
    m_ctrl->onPlaylistUpdated(1, loadedPlaylist(QStringLiteral("PL5"), {0x0a000001u}), 0);
    changed = m_sink.toClientOf(kNarrow, 121);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0].payload, streamOf([&](QDataStream& s) { s << m_id << stored << qint32(2); }));
    // No stored playlist of that id: an empty one.
    m_sink.clear();
    m_ctrl->onPlaylistLoaded(1, loadedPlaylist(QStringLiteral("PL6"), {0x0a000001u}), QString(), 0, QByteArray());
    changed = m_sink.toClientOf(kNarrow, 121);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0].payload, streamOf([&](QDataStream& s) { s << m_id << qvr::VflObject() << qint32(2); }));
}

TEST_F(StatusPushes, TranscodeProgressGoesToEveryClientOfKindsOneTwoAndFour)
{
    ClipTranscodeTask task;
    task.serverId = 0x0A12BC34u;
    task.sourceFile.serverSerial = 0x0A12BC34u;
    task.sourceFile.clipIdText = QStringLiteral("123A");
    task.sourceFile.frameRate = 25;
    task.sourceFile.length = 25 * 86400;   // one day: frame 0
    task.transcodeFile.fileName = QStringLiteral("C0001_HFR");
    task.client = QStringLiteral("QVR:127.0.0.1:42001");
    task.added = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC);
    const struct {
        quint32 state;
        qint32 progress;
        const char* stateText;
        bool namesFile;
    } cases[] = {{ClipTranscodeTask::Queued, 0, "Queued", false},       {ClipTranscodeTask::Starting, 0, "Starting", true},
                 {ClipTranscodeTask::Processing, 40, "Processing", true}, {ClipTranscodeTask::Completed, 100, "Completed", true},
                 {ClipTranscodeTask::Canceled, -1, "Canceled", false},   {ClipTranscodeTask::Failed, -1, "Failed", false},
                 {9, 5, "", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        task.state = c.state;
        task.progress = c.progress;
        m_sink.clear();
        m_ctrl->onTranscode(task);
        const auto got = m_sink.withId(133);
        ASSERT_EQ(got.size(), 3);
        const int kinds[] = {1, 2, 4};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(got[i].route, RecordedPush::Kind);
            EXPECT_EQ(got[i].bitsOrKind, kinds[i]);
            EXPECT_EQ(got[i].payload, got[0].payload);
        }
        QDataStream ds(got[0].payload);
        ds.setVersion(QDataStream::Qt_5_15);
        TranscodeTaskInfo info;
        ds >> info;
        EXPECT_EQ(info.serverId, QStringLiteral("0a12bc34"));
        EXPECT_EQ(info.clipId, QStringLiteral("123A"));
        EXPECT_EQ(info.client, task.client);
        EXPECT_EQ(info.statusText, QString::fromLatin1(c.stateText));
        EXPECT_EQ(info.transcodeFile, c.namesFile ? QStringLiteral("C0001_HFR") : QString());
        EXPECT_EQ(info.progress, c.progress);
        EXPECT_EQ(info.time1, task.added);
        EXPECT_EQ(info.tcText, QStringLiteral("00:00:00:00"));
    }
    // The source length within one day of the source's own rate.
    task.sourceFile.length = 25 * 86400 + 26;
    EXPECT_EQ(toTranscodeTaskInfo(task).tcText, QStringLiteral("00:00:01:01"));
    task.sourceFile.frameRate = 30;
    task.sourceFile.length = -1;
    EXPECT_EQ(toTranscodeTaskInfo(task).tcText, QStringLiteral("23:59:59:29"));
}

TEST(ClipTranscodeTaskText, DescriptionLineKeepsPercentSignsOfItsTexts)
{
    ClipTranscodeTask task;
    task.statusText = QStringLiteral("Clip Transcode started.");
    task.sourceFile.serverSerial = 0x00AB0001u;
    task.sourceFile.clipIdText = QStringLiteral("045B");
    task.transcodeFile.fileId = 12;
    task.transcodeFile.fileName = QStringLiteral("C%1");
    task.client = QStringLiteral("QVR:%2");
    task.state = ClipTranscodeTask::Started;
    task.progress = 7;
    EXPECT_EQ(task.describe(), QStringLiteral("Clip Transcode started. Sub clip : [00ab0001:045B], Transcode file : "
                                              "[12:C%1], from Client : [QVR:%2], Task Status : [Started], "
                                              "Progress : [7]."));
}

TEST_F(StatusPushes, MakeClipReadyCallsThePendingCallbacksOfAScheduledClip)
{
    // A clip made on behalf of a server that is not there: accepted with
    // nothing for this server's module to do, so the callback is kept.
    MakeClipParam p;
    p.clipId = QStringLiteral("211A");
    p.text10 = QStringLiteral("15000099");
    p.text11 = QStringLiteral("333C");
    QVector<QPair<QString, bool>> calls;
    auto callback = [&](const qvr::ClipInfo& clip, bool made) { calls.append(qMakePair(clip.clipId, made)); };
    ASSERT_TRUE(m_ctrl->makeClipForSchedule(p, callback, false));

    ServerFileInfo f;
    f.serverSerial = 0x15000051u;
    f.clipIdText = QStringLiteral("211A");
    f.fileName = QStringLiteral("C0211");
    // Deferred reports fill the table entry and call nothing. An open-end
    // clip still being recorded: called, and kept for the next report.
    f.recording = 1;
    m_ctrl->onMakeClipReady(f, 0);
    EXPECT_TRUE(calls.isEmpty());
    m_ctrl->onMakeClipReady(f, 1);
    // Recording ended: called again, then dropped.
    f.recording = 0;
    m_ctrl->onMakeClipReady(f, 0);
    m_ctrl->onMakeClipReady(f, 1);
    m_ctrl->onMakeClipReady(f, 1);
    EXPECT_EQ(calls, (QVector<QPair<QString, bool>>{{QStringLiteral("211A"), true}, {QStringLiteral("211A"), true}}));

    // A failed clip reports made = false once.
    calls.clear();
    p.clipId = QStringLiteral("212A");
    p.text11 = QStringLiteral("334C");
    ASSERT_TRUE(m_ctrl->makeClipForSchedule(p, callback, false));
    f.clipIdText = QStringLiteral("212A");
    m_ctrl->onMakeClipReady(f, 2);
    m_ctrl->onMakeClipReady(f, 2);
    EXPECT_EQ(calls, (QVector<QPair<QString, bool>>{{QStringLiteral("212A"), false}}));

    // Every report goes out as push 105: 50 deferred, 100 made, -1 failed.
    QVector<qint32> progress;
    for (const RecordedPush& r : m_sink.toClientOf(kClient, 105)) {
        QDataStream ds(r.payload);
        ds.setVersion(QDataStream::Qt_5_15);
        qvr::ClipInfo clip;
        qint32 value = 0;
        ds >> clip >> value;
        progress << value;
    }
    EXPECT_EQ(progress, (QVector<qint32>{50, 100, 50, 100, 100, -1, -1}));
}

TEST_F(StatusPushes, RecordRemainStoresAndPushesItemsThreeThenFive)
{
    m_ctrl->onRecordRemain(125, true, {{1, 30}});
    const auto got = m_sink.toClientOf(kClient, 109);
    ASSERT_EQ(got.size(), 2);
    QDataStream a(got[0].payload), b(got[1].payload);
    a.setVersion(QDataStream::Qt_5_15);
    b.setVersion(QDataStream::Qt_5_15);
    qint32 item = 0;
    QString text;
    a >> item >> text;
    EXPECT_EQ(item, 3);
    EXPECT_EQ(text, QStringLiteral("2H5M"));
    b >> item;
    EXPECT_EQ(item, 5);
    int s1 = 0;
    QString s2, s3;
    m_ctrl->statusItems(&s1, &s2, &s3);
    EXPECT_EQ(s3, QStringLiteral("2H5M"));
    m_ctrl->onRecordRemain(59, false, {});
    m_ctrl->statusItems(&s1, &s2, &s3);
    EXPECT_EQ(s3, QStringLiteral("0H59M"));
}

TEST_F(StatusPushes, RecordingPushOnlyOnChange)
{
    m_ctrl->onRecordingChanged(false);
    m_ctrl->onRecordingChanged(true);
    m_ctrl->onRecordingChanged(true);
    m_ctrl->onRecordingChanged(false);
    EXPECT_EQ(m_sink.toClientOf(kClient, 111).size(), 2);
}

TEST_F(StatusPushes, PortStatusPushesRecordFlagsOfRecordPortsAndCallsWatchers)
{
    QVector<QPair<int, int>> watched;
    m_ctrl->setPortStateCallback(0, [&](const QString& sid, int p, const qvr::PortState& s) {
        EXPECT_EQ(sid, m_id);
        watched.append(qMakePair(p, s.value2));
    });
    // First report: nothing to compare against, no push 111.
    m_ctrl->onPortStatus({{0, port(1, 0, false)}, {1, port(2, 0, false)}, {2, port(1, 0, false)}});
    EXPECT_TRUE(m_sink.withId(111).isEmpty());
    EXPECT_EQ(m_sink.toClientOf(kClient, 112).size(), 1);
    EXPECT_TRUE(m_sink.toClientOf(kNarrow, 112).isEmpty());
    // Only a playback port changed its flag: push 112 but no 111.
    m_sink.clear();
    m_ctrl->onPortStatus({{0, port(1, 0, false)}, {1, port(2, 0, true)}, {2, port(1, 0, false)}});
    EXPECT_TRUE(m_sink.withId(111).isEmpty());
    EXPECT_EQ(m_sink.withId(112).size(), 1);
    // Two record ports start recording: one 111 to every client of kind 1,
    // highest port first.
    m_sink.clear();
    m_ctrl->onPortStatus({{0, port(1, 5, true)}, {1, port(2, 0, true)}, {2, port(1, 5, true)}});
    const auto rec = m_sink.withId(111);
    ASSERT_EQ(rec.size(), 1);
    EXPECT_EQ(rec[0].route, RecordedPush::Kind);
    EXPECT_EQ(rec[0].bitsOrKind, 1);
    EXPECT_EQ(rec[0].payload, streamOf([&](QDataStream& s) {
                  s << m_id << false << quint32(2) << qint32(2) << true << qint32(0) << true;
              }));
    // The watcher of port 0 saw the status number change twice: from the
    // default state (-1) to 0 at the first report, then 0 -> 5.
    EXPECT_EQ(watched, (QVector<QPair<int, int>>{{0, 0}, {0, 5}}));
    EXPECT_EQ(m_ctrl->portStates().value(2).value2, 5);
}

TEST_F(StatusPushes, FailedMeltReleasesTheReservedClipId)
{
    QString token, reserved;
    const bool ok = m_ctrl->reserveClipId(QStringLiteral("321C"), true, 0, &token, &reserved);
    if (!ok)
        GTEST_SKIP() << "clip reservations are not available in this build";
    auto reserved321C = [&] {
        for (const auto& r : m_ctrl->reservationsCopy())
            if (r.first == QLatin1String("321C"))
                return true;
        return false;
    };
    ASSERT_TRUE(reserved321C());
    m_ctrl->onMelt(0, 1, QStringLiteral("321C"), QStringLiteral("Completed"), 1);
    EXPECT_TRUE(reserved321C()) << "completed: still reserved";
    m_ctrl->onMelt(0, 1, QString(), QStringLiteral("Failed"), 1);
    EXPECT_TRUE(reserved321C()) << "failed without a clip id: nothing released";
    m_ctrl->onMelt(0, 1, QStringLiteral("321C"), QStringLiteral("Failed"), 1);
    EXPECT_FALSE(reserved321C());
}

TEST_F(StatusPushes, LoopRecordObserverGetsServerAndState)
{
    m_ctrl->onLoopRecCleanup(true);   // no observer: nothing happens
    QStringList seen;
    m_ctrl->setLoopRecObserver([&](const QString& sid, bool running) {
        seen << sid + (running ? QStringLiteral(" on") : QStringLiteral(" off"));
    });
    m_ctrl->onLoopRecCleanup(true);
    m_ctrl->onLoopRecCleanup(false);
    EXPECT_EQ(seen, (QStringList{m_id + " on", m_id + " off"}));
}

TEST_F(StatusPushes, BadIdsAreRefused)
{
    const QVector<CutoutKeyFrame> list{CutoutKeyFrame()};
    for (const char* bad : {"../x", "12A", "123G", "1/3A", "123A/..", ""}) {
        EXPECT_FALSE(m_ctrl->setCutoutData(QString::fromLatin1(bad), list)) << bad;
        EXPECT_TRUE(m_ctrl->cutoutDataCopy(QString::fromLatin1(bad)).isEmpty()) << bad;
    }
    EXPECT_TRUE(m_ctrl->setCutoutData(QStringLiteral("123A"), list));
    EXPECT_EQ(m_ctrl->cutoutDataCopy(QStringLiteral("123A")).size(), 1);
}

// ---------------------------------------------------------------------------
// Files across manager restarts, with simulated servers.

namespace {

using qvrm_test::simClip;

using Sim = qvrm_test::SimServer;

class ServerFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_h.options().ctrlReadyWaitMs = 5000;
        ASSERT_TRUE(m_h.start());
        m_mgr = &m_h.registry();
        m_data = ManagerSettings::instance()->dataFolder;
        if (!m_data.endsWith(QLatin1Char('/')))
            m_data += QLatin1Char('/');
    }
    void TearDown() override { m_h.stop(); }

    void startRegistry()
    {
        ASSERT_TRUE(m_h.startRegistry());
        m_mgr = &m_h.registry();
    }
    // Every server leaves, then the registry goes (its files are saved).
    void stopRegistry()
    {
        m_h.stopRegistry();
        m_mgr = nullptr;
        pumpUntil([] { return false; }, 50);
    }

    Sim& addSim(const char* address, uint32_t serial, const std::vector<SimClip>& clips)
    {
        Sim& s = m_h.addServer(address, serial, clips);
        EXPECT_TRUE(s.listening);
        return s;
    }

    // Connects the server's push connection and waits until its file list
    // has been loaded.
    QVRDeviceManager::CtrlPtr connect(Sim& s) { return m_h.connectServer(s); }

    QString clipsPath(const QString& id) const { return m_data + QStringLiteral("Clips/clips_%1.xml").arg(id); }
    QString cutoutPath(const QString& id) const
    {
        return m_data + QStringLiteral("CutoutData/cutout_%1.xml").arg(id);
    }
    static QByteArray read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void write(const QString& path, const QByteArray& bytes)
    {
        bool keep = false;
        ASSERT_TRUE(writeFileReplacing(path, bytes, &keep));
    }

    RecordingSink m_sink;
    qvrm_test::ManagerHarness m_h;
    QVRDeviceManager* m_mgr = nullptr;
    QString m_data;
};

}  // namespace

TEST_F(ServerFiles, ClipsFileAndLinkClipsSurviveARestart)
{
    const QString idA = QStringLiteral("15000061"), idB = QStringLiteral("15000062");
    Sim& a = addSim("127.0.0.61", 0x15000061u, {simClip(1, "123A", 0x11)});
    Sim& b = addSim("127.0.0.62", 0x15000062u, {simClip(7, "045B", 0x22)});
    const QString umidB = QString(32, QLatin1Char('2'));

    QMap<QString, ClipMetaRecord> records;
    ClipMetaRecord rated;
    rated.rating = 3;
    rated.memo = QStringLiteral("kept");
    records.insert(QStringLiteral("123A"), rated);
    ClipMetaRecord gone;   // level 0 and no clip on the server: dropped
    gone.rating = 1;
    records.insert(QStringLiteral("999F"), gone);
    ClipMetaRecord link;
    link.targetServerId = idB;
    link.targetClipId = QStringLiteral("045B");
    link.targetUmid = umidB;
    link.name = QStringLiteral("link to B");
    link.in = 12;
    link.out = 80;
    link.rating = 4;
    records.insert(QStringLiteral("124A"), link);
    ClipMetaRecord evil = link;   // a target id that is no server id is never used
    evil.targetServerId = QStringLiteral("../../x");
    records.insert(QStringLiteral("126A"), evil);
    ClipMetaRecord self = link;   // a link to the own server is never loaded
    self.targetServerId = idA;
    records.insert(QStringLiteral("125A"), self);
    write(clipsPath(idA), clipsToXml(idA, records));

    auto ca = connect(a);
    ASSERT_TRUE(ca);
    ASSERT_TRUE(m_mgr->registerNotification(idA, kClient, 1 | 4));
    qvr::ClipInfo c;
    ASSERT_TRUE(ca->clipCopy(QStringLiteral("123A"), &c));
    EXPECT_EQ(c.rating, 3);
    EXPECT_EQ(c.memo, QStringLiteral("kept"));
    // B is not there: the link is a placeholder built from its record.
    ASSERT_TRUE(ca->clipCopy(QStringLiteral("124A"), &c));
    EXPECT_EQ(c.fileName, QStringLiteral("CLIP_LINK"));
    EXPECT_EQ(c.umid, umidB.toUtf8());
    EXPECT_EQ(c.inTc, 12);
    EXPECT_EQ(c.outTc, 80);
    EXPECT_EQ(c.clipName, QStringLiteral("link to B"));
    EXPECT_EQ(c.serverSerial, 0x15000061u);
    EXPECT_EQ(c.text45, QStringLiteral("045B"));
    QString target[2];
    EXPECT_TRUE(ca->linkTarget(QStringLiteral("124A"), target));
    EXPECT_EQ(target[0], idB);
    EXPECT_FALSE(ca->linkTarget(QStringLiteral("125A")));
    EXPECT_FALSE(ca->linkTarget(QStringLiteral("126A")));
    EXPECT_FALSE(ca->clipMetaCopy(QStringLiteral("126A"), nullptr));
    EXPECT_FALSE(ca->linkTarget(QStringLiteral("123A")));

    // B becomes ready: the registry's worker fills the link from B's clip.
    m_sink.clear();
    auto cb = connect(b);
    ASSERT_TRUE(cb);
    ASSERT_TRUE(pumpUntil([&] { return !m_sink.toClientOf(kClient, 102).isEmpty(); }, 5000));
    ASSERT_TRUE(ca->clipCopy(QStringLiteral("124A"), &c));
    qvr::ClipInfo targetClip;
    ASSERT_TRUE(cb->clipCopy(QStringLiteral("045B"), &targetClip));
    EXPECT_EQ(c.fileName, targetClip.fileName);
    EXPECT_EQ(c.umid, targetClip.umid);
    EXPECT_EQ(c.clipId, QStringLiteral("124A"));
    EXPECT_EQ(c.clipName, QStringLiteral("link to B"));
    EXPECT_EQ(c.inFrame, 12u);
    EXPECT_EQ(c.outFrame, 80u);
    EXPECT_EQ(c.rating, 4);
    EXPECT_EQ(c.serverSerial, 0x15000061u);
    EXPECT_EQ(c.value44, 0x15000062u);
    // A link never yields a file path of its own; the target's clip does.
    EXPECT_TRUE(ca->clipFilePath(QStringLiteral("999F"), true).isEmpty());
    EXPECT_TRUE(ca->clipFilePath(QStringLiteral("124A"), true).isEmpty());
    EXPECT_EQ(cb->clipFilePath(QStringLiteral("045B"), false),
              cb->storagePath() + targetClip.fileName + QStringLiteral(".mxf"));
    EXPECT_EQ(cb->clipFilePath(QStringLiteral("045B"), true),
              QStringLiteral("\\15000062\\") + cb->storagePath() + targetClip.fileName + QStringLiteral(".mxf"));

    // A port that plays the link's target is reported under the link clip
    // the operator loaded; another file of the target server under its own.
    ca->setPortSource(1, idA, QStringLiteral("124A"));
    ServerFileInfo played;
    played.serverSerial = 0x15000062u;
    played.clipIdText = QStringLiteral("045B");
    ca->onClipLoaded(1, played, 0, 0);
    played.clipIdText = QStringLiteral("046B");
    ca->onClipLoaded(1, played, 0, 0);
    ca->setPortSource(1, QString(), QString());
    played.clipIdText = QStringLiteral("045B");
    ca->onClipLoaded(1, played, 0, 0);
    const auto loads = m_sink.withId(113);
    ASSERT_EQ(loads.size(), 3);
    const QString expected[3][2] = {{idA, QStringLiteral("124A")}, {idB, QStringLiteral("046B")},
                                    {idB, QStringLiteral("045B")}};
    for (int i = 0; i < 3; ++i) {
        QDataStream ds(loads[i].payload);
        ds.setVersion(QDataStream::Qt_5_15);
        qint32 kind = 0, portNo = 0;
        QString sid, cid;
        ds >> kind >> portNo >> sid >> cid;
        EXPECT_EQ(sid, expected[i][0]) << i;
        EXPECT_EQ(cid, expected[i][1]) << i;
    }

    // Paths of a playlist's clips: links give none, a repeated clip twice.
    qvr::VflObject pl;
    qvr::VflClip item;
    item.serverId = idA;
    item.clipId = QStringLiteral("123A");
    pl.clips.append(item);
    item.clipId = QStringLiteral("124A");
    pl.clips.append(item);
    item.serverId = idB;
    item.clipId = QStringLiteral("045B");
    pl.clips.append(item);
    pl.clips.append(item);
    item.serverId = QStringLiteral("15000099");   // not registered
    pl.clips.append(item);
    ca->setPlaylist(QStringLiteral("PL1"), pl);
    qvr::ClipInfo ownClip;
    ASSERT_TRUE(ca->clipCopy(QStringLiteral("123A"), &ownClip));
    const QString pathB =
        QStringLiteral("\\15000062\\") + cb->storagePath() + targetClip.fileName + QStringLiteral(".mxf");
    EXPECT_EQ(ca->playlistClipPaths(QStringLiteral("PL1")),
              (QStringList{QStringLiteral("\\15000061\\") + ca->storagePath() + ownClip.fileName +
                               QStringLiteral(".mxf"),
                           pathB, pathB}));

    // Restart over the same data folder.
    stopRegistry();
    const QByteArray saved = read(clipsPath(idA));
    EXPECT_FALSE(saved.contains("999F")) << saved.constData();
    EXPECT_FALSE(saved.contains("125A"));
    EXPECT_TRUE(saved.contains("id=\"124A\""));
    EXPECT_FALSE(saved.contains('\n')) << "no indentation";
    startRegistry();
    ca = connect(a);
    ASSERT_TRUE(ca);
    ASSERT_TRUE(ca->clipCopy(QStringLiteral("123A"), &c));
    EXPECT_EQ(c.rating, 3);
    EXPECT_TRUE(ca->linkTarget(QStringLiteral("124A"), target));
    ClipMetaRecord back;
    ASSERT_TRUE(ca->clipMetaCopy(QStringLiteral("124A"), &back));
    EXPECT_EQ(back.targetUmid, umidB);
    EXPECT_EQ(back.in, 12);
}

TEST_F(ServerFiles, CutoutFileRoundTripAndForeignFileKeptAside)
{
    const QString id = QStringLiteral("15000063");
    Sim& s = addSim("127.0.0.63", 0x15000063u, {simClip(2, "211A", 0x33), simClip(3, "212A", 0x44)});
    auto ctrl = connect(s);
    ASSERT_TRUE(ctrl);
    CutoutKeyFrame k;
    k.frame = 25;
    k.x = 960.5f;
    k.y = 540.25f;
    k.z = 1.5f;
    k.stillIn = true;
    ASSERT_TRUE(ctrl->setCutoutData(QStringLiteral("211A"), {k, k}));
    ASSERT_TRUE(ctrl->setCutoutData(QStringLiteral("212A"), {}));
    ASSERT_TRUE(ctrl->setCutoutData(QStringLiteral("311A"), {k}));   // no such clip: not written
    qvr::ClipInfo probe;
    ASSERT_TRUE(ctrl->clipCopy(QStringLiteral("211A"), &probe));
    EXPECT_TRUE(ctrl->saveData());
    const QByteArray doc = read(cutoutPath(id));
    EXPECT_TRUE(doc.contains("<clipCount>1</clipCount>")) << doc.constData();
    EXPECT_FALSE(doc.contains("311A"));

    stopRegistry();
    startRegistry();
    ctrl = connect(s);
    ASSERT_TRUE(ctrl);
    const QVector<CutoutKeyFrame> back = ctrl->cutoutDataCopy(QStringLiteral("211A"));
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(back[0].frame, 25);
    EXPECT_FLOAT_EQ(back[0].x, 960.5f);
    EXPECT_FLOAT_EQ(back[0].y, 540.25f);
    EXPECT_TRUE(back[0].stillIn);

    // The cut-out file of another server under this server's name: refused,
    // kept aside at the next save, never overwritten.
    stopRegistry();
    QMap<QString, QVector<CutoutKeyFrame>> table{{QStringLiteral("211A"), {k}}};
    const QByteArray foreign =
        cutoutDocument(QStringLiteral("15000099"), 1, {{QStringLiteral("211A"), QString(32, QLatin1Char('3'))}}, table);
    write(cutoutPath(id), foreign);
    write(clipsPath(id), "<qvr><metadata>");   // malformed clips file
    startRegistry();
    ctrl = connect(s);
    ASSERT_TRUE(ctrl);
    EXPECT_TRUE(ctrl->cutoutDataCopy(QStringLiteral("211A")).isEmpty());
    EXPECT_TRUE(ctrl->saveData());
    EXPECT_EQ(read(cutoutPath(id) + QStringLiteral(".bad")), foreign);
    EXPECT_EQ(read(clipsPath(id) + QStringLiteral(".bad")), QByteArray("<qvr><metadata>"));
    QString sid;
    EXPECT_TRUE(parseCutoutXml(read(cutoutPath(id)), &sid, nullptr));
    EXPECT_EQ(sid, id);
    QVector<ClipsFileEntry> entries;
    EXPECT_EQ(parseClipsXml(read(clipsPath(id)), id, &entries), ClipsFileError::None);
}

// Clips, playlists and cut-out files nested deeper than any document of the
// system, or larger than the cap, are not loaded and are kept aside at the
// next save; the registry lives on.
TEST_F(ServerFiles, DataFilesNestedTooDeepOrTooLargeAreKeptAside)
{
    const QString id = QStringLiteral("15000070");
    Sim& s = addSim("127.0.0.70", 0x15000070u, {simClip(2, "211A", 0x33)});
    const QString playlistPath = m_data + QStringLiteral("Playlists/playlist_%1.xml").arg(id);
    CutoutKeyFrame k;
    k.frame = 25;
    const QByteArray documents[] = {
        clipsToXml(id, {}),
        playlistsToXml(id, {}),
        cutoutDocument(id, 1, {{QStringLiteral("211A"), QString(32, QLatin1Char('3'))}},
                       {{QStringLiteral("211A"), {k}}}),
    };
    const QString paths[] = {clipsPath(id), playlistPath, cutoutPath(id)};
    auto nested = [](const QByteArray& doc, int depth) {
        return doc.left(doc.size() - 6) + QByteArray("<x>").repeated(depth) + QByteArray("</x>").repeated(depth) +
               "</qvr>";
    };
    auto huge = [](const QByteArray& doc) {
        return doc + QByteArray(int(kMaxDataFileBytes) + 1 - doc.size(), ' ');
    };
    const struct {
        const char* what;
        std::function<QByteArray(const QByteArray&)> make;
        bool loads;
    } cases[] = {
        {"64 deep", [&](const QByteArray& d) { return nested(d, 64); }, true},
        {"20,000 deep", [&](const QByteArray& d) { return nested(d, 20000); }, false},
        {"60,000 deep", [&](const QByteArray& d) { return nested(d, 60000); }, false},
        {"one byte over the cap", huge, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        stopRegistry();
        QByteArray written[3];
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(documents[i].endsWith("</qvr>"));
            written[i] = c.make(documents[i]);
            QFile::remove(paths[i] + QStringLiteral(".bad"));
            write(paths[i], written[i]);
        }
        startRegistry();
        auto ctrl = connect(s);
        ASSERT_TRUE(ctrl);
        EXPECT_EQ(ctrl->cutoutDataCopy(QStringLiteral("211A")).size(), c.loads ? 1 : 0);
        EXPECT_TRUE(ctrl->saveData());
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(paths[i].toStdString());
            EXPECT_EQ(QFile::exists(paths[i] + QStringLiteral(".bad")), !c.loads);
            if (!c.loads) {
                EXPECT_EQ(QFileInfo(paths[i] + QStringLiteral(".bad")).size(), written[i].size());
            }
        }
    }
}

TEST_F(ServerFiles, ClipDurationIsShownAsATimecodeWithinOneDay)
{
    Sim& s = addSim("127.0.0.64", 0x15000064u, {});
    auto ctrl = connect(s);
    ASSERT_TRUE(ctrl);
    const int perDay = 25 * 86400;   // the simulated server runs at 25 frames per second
    const struct {
        int frames;
        const char* text;
    } cases[] = {{0, "00:00:00:00"}, {perDay, "00:00:00:00"}, {-1, "23:59:59:24"}, {perDay + 26, "00:00:01:01"}};
    for (const auto& c : cases) {
        ctrl->onClipDurationChanged(c.frames);
        int s1 = 0;
        QString s2, s3;
        ctrl->statusItems(&s1, &s2, &s3);
        EXPECT_EQ(s2, QString::fromLatin1(c.text)) << c.frames;
    }
}

TEST_F(ServerFiles, RemainingTimePerCameraFollowsTheServersCameraMap)
{
    Sim& s = addSim("127.0.0.65", 0x15000065u, {});
    auto ctrl = connect(s);
    ASSERT_TRUE(ctrl);
    const QMap<qint32, qint32> cameras = ctrl->serverSettings().map22;   // camera -> record port
    ASSERT_FALSE(cameras.isEmpty()) << "the simulated server has record ports";
    QMap<int, int> perPort;
    for (int p = 0; p < 8; ++p)
        if (p != cameras.first())   // the first camera's port has no open-end figure: 0
            perPort.insert(p, 100 + p);
    ctrl->onRecordRemain(61, true, perPort);
    QStringList expected;
    for (auto it = cameras.constBegin(); it != cameras.constEnd(); ++it)
        expected << (it == cameras.constBegin() ? QStringLiteral("0") : QString::number(100 + it.value()));
    EXPECT_EQ(ctrl->status5(), expected.join(QLatin1Char('|')));
    int s1 = 0;
    QString s2, s3;
    ctrl->statusItems(&s1, &s2, &s3);
    EXPECT_EQ(s3, QStringLiteral("1H1M"));
    ctrl->onRecordRemain(61, false, perPort);
    EXPECT_EQ(ctrl->status5(), QStringList(QVector<QString>(cameras.size(), QStringLiteral("-1")).toList()).join(QLatin1Char('|')));
}

TEST_F(ServerFiles, LinksInBothDirectionsResolveWhenBothServersAreReady)
{
    const QString idA = QStringLiteral("15000066"), idB = QStringLiteral("15000067");
    Sim& a = addSim("127.0.0.66", 0x15000066u, {simClip(1, "123A", 0x66)});
    Sim& b = addSim("127.0.0.67", 0x15000067u, {simClip(2, "045B", 0x67)});
    auto linkTo = [](const QString& server, const QString& clip, const QString& umid) {
        ClipMetaRecord r;
        r.targetServerId = server;
        r.targetClipId = clip;
        r.targetUmid = umid;
        r.name = QStringLiteral("link");
        r.in = 0;
        r.out = 10;
        return r;
    };
    // UMID texts of the targets: 16 bytes 0x67 on B, 16 bytes 0x66 on A.
    const QMap<QString, ClipMetaRecord> ra{
        {QStringLiteral("124A"), linkTo(idB, QStringLiteral("045B"), QStringLiteral("67").repeated(16))}};
    const QMap<QString, ClipMetaRecord> rb{
        {QStringLiteral("046B"), linkTo(idA, QStringLiteral("123A"), QStringLiteral("66").repeated(16))}};
    write(clipsPath(idA), clipsToXml(idA, ra));
    write(clipsPath(idB), clipsToXml(idB, rb));
    auto ca = connect(a);
    auto cb = connect(b);
    ASSERT_TRUE(ca && cb);
    auto resolved = [](const QVRDeviceManager::CtrlPtr& c, const QString& id) {
        qvr::ClipInfo clip;
        return c->clipCopy(id, &clip) && clip.fileName != QLatin1String("CLIP_LINK");
    };
    EXPECT_TRUE(pumpUntil([&] { return resolved(ca, QStringLiteral("124A")); }, 5000));
    EXPECT_TRUE(resolved(cb, QStringLiteral("046B"))) << "A was ready when B loaded its clips file";
    qvr::ClipInfo c;
    ASSERT_TRUE(cb->clipCopy(QStringLiteral("046B"), &c));
    EXPECT_EQ(c.serverSerial, 0x15000067u);
    EXPECT_EQ(c.value44, 0x15000066u);
}

TEST_F(ServerFiles, LoadingALinkClipIsReportedUnderTheLinkClip)
{
    const QString idA = QStringLiteral("15000068"), idB = QStringLiteral("15000069");
    Sim& a = addSim("127.0.0.68", 0x15000068u, {simClip(1, "123A", 0x68)});
    Sim& b = addSim("127.0.0.69", 0x15000069u, {simClip(2, "045B", 0x69)});
    ClipMetaRecord link;
    link.targetServerId = idB;
    link.targetClipId = QStringLiteral("045B");
    link.targetUmid = QStringLiteral("69").repeated(16);
    link.name = QStringLiteral("link");
    link.in = 0;
    link.out = 10;
    write(clipsPath(idA), clipsToXml(idA, {{QStringLiteral("124A"), link}}));
    auto ca = connect(a);
    auto cb = connect(b);
    ASSERT_TRUE(ca && cb);
    ASSERT_TRUE(m_mgr->registerNotification(idA, kClient, 4));
    qvr::ClipInfo linkClip, ownClip;
    ASSERT_TRUE(pumpUntil([&] { return ca->clipCopy(QStringLiteral("124A"), &linkClip) &&
                                       linkClip.fileName != QLatin1String("CLIP_LINK"); }, 5000));
    ASSERT_TRUE(ca->clipCopy(QStringLiteral("123A"), &ownClip));

    auto loadAndReport = [&](const qvr::ClipInfo& clip) {
        ServerFileInfo request;
        QVRDeviceCtrl::clipToFileInfo(clip, request);
        request.clipIdText = clip.clipId;
        request.serverSerial = 0x15000068u;
        m_sink.clear();
        ca->loadClip(1, request, 100, 0, -1, 0);
        QPair<QString, QString> ids;
        if (!pumpUntil([&] { return !m_sink.toClientOf(kClient, 113).isEmpty(); }, 5000))
            return ids;
        QDataStream ds(m_sink.toClientOf(kClient, 113).first().payload);
        ds.setVersion(QDataStream::Qt_5_15);
        qint32 kind = 0, port = -1;
        ds >> kind >> port >> ids.first >> ids.second;
        EXPECT_EQ(port, 1);
        return ids;
    };
    // B's file plays on A's port 1, reported as the link clip of A; a clip
    // of A loaded next on that port is reported as itself.
    EXPECT_EQ(loadAndReport(linkClip), qMakePair(idA, QStringLiteral("124A")));
    EXPECT_EQ(loadAndReport(ownClip), qMakePair(idA, QStringLiteral("123A")));
    // After a direct load the port no longer stands for the link: B's clip
    // reported on it keeps its own ids.
    ServerFileInfo played;
    played.serverSerial = 0x15000069u;
    played.clipIdText = QStringLiteral("045B");
    m_sink.clear();
    ca->onClipLoaded(1, played, 0, 0);
    const auto direct = m_sink.toClientOf(kClient, 113);
    ASSERT_EQ(direct.size(), 1);
    QDataStream ds(direct[0].payload);
    ds.setVersion(QDataStream::Qt_5_15);
    qint32 kind = 0, port = -1;
    QString sid, cid;
    ds >> kind >> port >> sid >> cid;
    EXPECT_EQ(sid, idB);
    EXPECT_EQ(cid, QStringLiteral("045B"));
}
