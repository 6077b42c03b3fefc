// Clip table and record-train updates of one server control, and the pushes
// that reach a client registered for the server.

#include <gtest/gtest.h>

#include <QDataStream>

#include "QVRDeviceCtrl.h"
#include "QVRDeviceManager.h"
#include "RegistryTestSupport.h"
#include "ServerFileInfo.h"
#include "VFLObject.h"

namespace {

const QString kServer = QStringLiteral("15000007");
const QString kClient = QStringLiteral("QVR:127.0.0.1:40001");
const QString kOther = QStringLiteral("QVR:127.0.0.1:40002");

ServerFileInfo clipEntry(const QString& clipId, quint16 fileId, quint16 parentId)
{
    ServerFileInfo f;
    f.serverSerial = 0x15000007u;
    f.entryType = 2;
    f.fileId = fileId;
    f.parentFileId = parentId;
    f.clipIdText = clipId;
    f.clipName = QStringLiteral("clip ") + clipId;
    f.fileName = QStringLiteral("RT0001");
    f.frameRate = 25;
    f.baseFrameRate = 25;
    f.width = 3840;
    f.height = 2160;
    f.startTimecode = 0x01000000;
    f.inOffset = 10;
    f.outOffset = 99;
    f.length = 200;
    f.materialId = QByteArray(16, char(fileId & 0xFF));
    return f;
}

ServerFileInfo recordTrainEntry(quint16 fileId, quint16 parentId, bool recording)
{
    ServerFileInfo f;
    f.serverSerial = 0x15000007u;
    f.entryType = 5;
    f.fileId = fileId;
    f.parentFileId = parentId;
    f.fileName = QStringLiteral("RT%1").arg(fileId);
    f.frameRate = 25;
    f.length = 1000;
    f.recording = recording ? 1 : 0;
    return f;
}

// Reads the server id and clip record of a push 102.
void readClipPush(const RecordedPush& p, QString* serverId, qvr::ClipInfo* clip, qint32* field)
{
    QDataStream ds(p.payload);
    ds.setVersion(QDataStream::Qt_5_15);
    ds >> *serverId >> *clip >> *field;
    ASSERT_EQ(ds.status(), QDataStream::Ok);
    ASSERT_TRUE(ds.atEnd());
}

class ClipTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_mgr.reset(new QVRDeviceManager(0));
        // A hello gives the control its id; the server cannot be opened here.
        m_ctrl = helloOnlyControl(0x07);
        ASSERT_EQ(m_ctrl->serverId(), kServer);
        ASSERT_FALSE(m_ctrl->isOpened());
        ASSERT_TRUE(m_mgr->registerNotification(kServer, kClient, 1 | 4));
        ASSERT_TRUE(m_mgr->registerNotification(kServer, kOther, 8));
        // File list loaded (empty): the control is ready.
        m_ctrl->onFileListLoaded(true, {}, {});
        ASSERT_TRUE(m_ctrl->isReady());
        m_sink.clear();
    }
    void TearDown() override
    {
        m_ctrl.reset();
        m_mgr.reset();
    }

    int level(const QString& clipId)
    {
        qvr::ClipInfo c;
        if (!m_ctrl->clipCopy(clipId, &c))
            return -100;
        return c.value46;
    }

    RecordingSink m_sink;
    std::unique_ptr<QVRDeviceManager> m_mgr;
    std::unique_ptr<QVRDeviceCtrl> m_ctrl;
};

}  // namespace

TEST(ClipIds, TableIndexOfClipIds)
{
    struct Case {
        const char* id;
        int index;
    };
    const Case cases[] = {{"111A", 0}, {"999F", 5333}, {"000A", 5994}, {"000F", 5999}, {"112A", 6},
                          {"121A", 60},  {"211A", 600},  {"11A1", -1},   {"111G", -1},   {"111a", -1},
                          {"11", -1},    {"12345", -1},  {"1x1A", -1},   {"", -1}};
    for (const Case& c : cases)
        EXPECT_EQ(QVRDeviceCtrl::clipIndex(QString::fromLatin1(c.id)), c.index) << c.id;
}

TEST(Addresses, DottedTextAndBack)
{
    const unsigned char a[4] = {192, 168, 0, 5};
    EXPECT_EQ(ipv4ToText(a), QStringLiteral("192.168.0.5"));

    unsigned char b[4] = {9, 9, 9, 9};
    EXPECT_FALSE(textToIpv4(QStringLiteral("10.0.0"), b));
    EXPECT_EQ(b[0], 9);
    EXPECT_TRUE(textToIpv4(QStringLiteral("10..0.1"), b));
    EXPECT_EQ(b[0], 10);
    EXPECT_EQ(b[1], 0);
    EXPECT_EQ(b[2], 0);
    EXPECT_EQ(b[3], 1);
    EXPECT_TRUE(textToIpv4(QStringLiteral("300.x.1.2"), b));
    EXPECT_EQ(b[0], 300 % 256);
    EXPECT_EQ(b[1], 0);
}

TEST_F(ClipTable, UpdatesFillTheTableAndReachTheRegisteredClient)
{
    m_ctrl->applyClipUpdate(clipEntry(QStringLiteral("111A"), 10, 1));
    qvr::ClipInfo c;
    ASSERT_TRUE(m_ctrl->clipCopy(QStringLiteral("111A"), &c));
    EXPECT_EQ(c.clipId, QStringLiteral("111A"));
    EXPECT_EQ(c.clipName, QStringLiteral("clip 111A"));
    EXPECT_EQ(c.fileId, 10);
    EXPECT_EQ(c.length, 200u);
    EXPECT_EQ(c.serverSerial, 0x15000007u);

    // The client registered with bit 1 gets push 102; the one with only
    // bit 8 does not; kind 2 gets it whether registered or not.
    const auto mine = m_sink.toClientOf(kClient, 102);
    ASSERT_EQ(mine.size(), 1);
    EXPECT_TRUE(m_sink.toClientOf(kOther, 102).isEmpty());
    int kind2 = 0;
    for (const RecordedPush& p : m_sink.withId(102))
        if (p.route == RecordedPush::Kind && p.bitsOrKind == 2)
            ++kind2;
    EXPECT_EQ(kind2, 1);

    QString sid;
    qvr::ClipInfo pushed;
    qint32 field = -1;
    readClipPush(mine[0], &sid, &pushed, &field);
    EXPECT_EQ(sid, kServer);
    EXPECT_EQ(pushed.clipId, QStringLiteral("111A"));
    EXPECT_EQ(field, 0);
}

TEST_F(ClipTable, LevelsFollowArrivalAndDeletionPromotes)
{
    m_ctrl->applyClipUpdate(clipEntry(QStringLiteral("111A"), 10, 1));
    m_ctrl->applyClipUpdate(clipEntry(QStringLiteral("111B"), 11, 1));
    m_ctrl->applyClipUpdate(clipEntry(QStringLiteral("111C"), 12, 1));
    EXPECT_EQ(level(QStringLiteral("111A")), 2);
    EXPECT_EQ(level(QStringLiteral("111B")), 1);
    EXPECT_EQ(level(QStringLiteral("111C")), 0);
    // Another group starts over.
    m_ctrl->applyClipUpdate(clipEntry(QStringLiteral("112A"), 20, 2));
    EXPECT_EQ(level(QStringLiteral("112A")), 2);

    m_sink.clear();
    m_ctrl->removeClipsOfFile(10);
    EXPECT_EQ(level(QStringLiteral("111A")), -100) << "entry emptied";
    EXPECT_EQ(level(QStringLiteral("111B")), 2);
    EXPECT_EQ(level(QStringLiteral("111C")), 1);
    EXPECT_EQ(level(QStringLiteral("112A")), 2);

    const auto deleted = m_sink.toClientOf(kClient, 107);
    ASSERT_EQ(deleted.size(), 1);
    QDataStream ds(deleted[0].payload);
    ds.setVersion(QDataStream::Qt_5_15);
    QString sid, clipId;
    ds >> sid >> clipId;
    EXPECT_EQ(clipId, QStringLiteral("111A"));
    // Two promotions, each a push 102 with field 5.
    int field5 = 0;
    for (const RecordedPush& p : m_sink.toClientOf(kClient, 102)) {
        QString s;
        qvr::ClipInfo c;
        qint32 f = 0;
        readClipPush(p, &s, &c, &f);
        if (f == 5)
            ++field5;
    }
    EXPECT_EQ(field5, 2);
}

TEST_F(ClipTable, DeleteByParentRemovesEveryClipOfTheFile)
{
    m_ctrl->applyClipUpdate(clipEntry(QStringLiteral("111A"), 10, 1));
    m_ctrl->applyClipUpdate(clipEntry(QStringLiteral("111B"), 11, 1));
    m_ctrl->applyClipUpdate(clipEntry(QStringLiteral("121A"), 12, 2));
    m_ctrl->removeClipsOfFile(1);
    EXPECT_FALSE(m_ctrl->clipCopy(QStringLiteral("111A"), nullptr));
    EXPECT_FALSE(m_ctrl->clipCopy(QStringLiteral("111B"), nullptr));
    EXPECT_TRUE(m_ctrl->clipCopy(QStringLiteral("121A"), nullptr));
}

TEST_F(ClipTable, RecordTrainsStoredPushedAndRemovedByEitherNumber)
{
    m_ctrl->updateRecordTrain(recordTrainEntry(5, 0xFFFF, false));
    m_ctrl->updateRecordTrain(recordTrainEntry(6, 5, false));
    m_ctrl->updateRecordTrain(recordTrainEntry(7, 0xFFFF, false));
    EXPECT_EQ(m_ctrl->recordTrainCount(), 3);
    const auto pushed = m_sink.toClientOf(kClient, 104);
    ASSERT_EQ(pushed.size(), 3);
    {
        QDataStream ds(pushed[1].payload);
        ds.setVersion(QDataStream::Qt_5_15);
        QString sid;
        qvr::RecordTrainInfo rt;
        ds >> sid >> rt;
        EXPECT_EQ(sid, kServer);
        EXPECT_EQ(rt.fileId, 6);
        EXPECT_EQ(rt.fileName, QStringLiteral("RT6"));
    }
    m_sink.clear();
    // File 5 is the first number of one and the second number of another.
    m_ctrl->removeRecordTrain(5);
    EXPECT_EQ(m_ctrl->recordTrainCount(), 1);
    EXPECT_TRUE(m_ctrl->recordTrainCopy(7, nullptr));
    QStringList ids;
    for (const RecordedPush& p : m_sink.toClientOf(kClient, 107)) {
        QDataStream ds(p.payload);
        ds.setVersion(QDataStream::Qt_5_15);
        QString sid, id;
        ds >> sid >> id;
        ids << id;
    }
    ids.sort();
    EXPECT_EQ(ids, (QStringList{QStringLiteral("RT@5"), QStringLiteral("RT@6")}));
}

TEST_F(ClipTable, RegetKeepsReservedPlaceholdersOnly)
{
    m_ctrl->applyClipUpdate(clipEntry(QStringLiteral("111A"), 10, 1));
    {
        QMutexLocker lock(&m_ctrl->clipMutex());
        m_ctrl->clipInfo(QStringLiteral("111B"))->fileName = QStringLiteral("CLIP_RESERVED");
    }
    m_ctrl->updateRecordTrain(recordTrainEntry(5, 0xFFFF, false));
    m_ctrl->resetClips(true);
    EXPECT_FALSE(m_ctrl->isReady());
    EXPECT_FALSE(m_ctrl->clipCopy(QStringLiteral("111A"), nullptr));
    qvr::ClipInfo reserved;
    ASSERT_TRUE(m_ctrl->clipCopy(QStringLiteral("111B"), &reserved));
    EXPECT_EQ(reserved.fileName, QStringLiteral("CLIP_RESERVED"));
    EXPECT_EQ(m_ctrl->recordTrainCount(), 0);
}

TEST_F(ClipTable, PortStatesGoHighestPortFirstThenServerId)
{
    QMap<int, qvr::PortState> ports;
    for (int p : {1, 4, 2}) {
        qvr::PortState s;
        s.value1 = p;
        s.currentFile = QStringLiteral("F%1").arg(p);
        ports.insert(p, s);
    }
    m_mgr->registerNotification(kServer, kOther, 2);
    m_ctrl->pushPortStates(ports);
    const auto got = m_sink.toClientOf(kOther, 112);
    ASSERT_EQ(got.size(), 1);
    QDataStream ds(got[0].payload);
    ds.setVersion(QDataStream::Qt_5_15);
    quint32 count = 0;
    ds >> count;
    ASSERT_EQ(count, 3u);
    QList<int> order;
    for (quint32 i = 0; i < count; ++i) {
        qint32 port = 0;
        qint32 n[7];
        bool b[4];
        quint32 u[4];
        QString file;
        qint32 last = 0;
        quint16 tail = 0;
        ds >> port;
        for (qint32& v : n)
            ds >> v;
        for (bool& v : b)
            ds >> v;
        for (quint32& v : u)
            ds >> v;
        ds >> file >> last >> tail;
        EXPECT_EQ(n[0], port);
        EXPECT_EQ(file, QStringLiteral("F%1").arg(port));
        order << port;
    }
    QString sid;
    ds >> sid;
    EXPECT_EQ(order, (QList<int>{4, 2, 1}));
    EXPECT_EQ(sid, kServer);
    EXPECT_TRUE(ds.atEnd());
}

TEST(RegistryWorker, DestructionDoesNotWaitForAServerThatNeverBecomesReady)
{
    RecordingSink sink;
    auto mgr = std::make_unique<QVRDeviceManager>(0);
    // A registered server whose file list never arrives.
    auto* ctrl = new QVRDeviceCtrl(-1);
    QByteArray hello(5, '\0');
    hello[1] = char(0x15);
    hello[4] = char(0x31);
    QDataStream ds(hello);
    ctrl->handlePush(ds, 0, hello.size());
    mgr->addServer(ctrl);
    ASSERT_TRUE(mgr->getDeviceCtrl(QStringLiteral("15000031")));
    ASSERT_FALSE(mgr->getDeviceCtrl(QStringLiteral("15000031"))->isReady());
    // The change worker now waits for that server to become ready.
    mgr->notifyServerChanged(QStringLiteral("15000031"));
    QThread::msleep(50);
    // Returns (a hang here ends the test by its time-out).
    mgr.reset();
    EXPECT_EQ(QVRDeviceManager::instance(), nullptr);
}

// A controller's playlist as the server's edit list: the list goes under the
// playlist's id, an entry of a server that is not registered plays as the
// filler, and the aux clip's two track choices become track masks.
TEST_F(ClipTable, PlaylistBecomesTheServersEditList)
{
    m_ctrl->applyClipUpdate(clipEntry(QStringLiteral("111A"), 10, 1));
    m_ctrl->applyClipUpdate(clipEntry(QStringLiteral("111B"), 11, 1));

    qvr::VflClip own;
    own.serverId = kServer;
    own.clipId = QStringLiteral("111A");
    own.videoIn = 20;
    own.videoOut = 59;
    own.speed = 50;
    own.audioSplitType = 4;
    qvr::VflClip absent;
    absent.serverId = QStringLiteral("22000002");
    absent.clipId = QStringLiteral("0042AB");
    absent.videoIn = 0;
    absent.videoOut = 29;
    qvr::VflObject playlist;
    playlist.name = QStringLiteral("Road");
    playlist.location = QStringLiteral("PL03");
    playlist.clips = {own, absent};

    ServerPlaylist list;
    ASSERT_TRUE(m_ctrl->toServerPlaylist(playlist, list));
    EXPECT_EQ(list.name, QStringLiteral("PL03"));
    EXPECT_EQ(list.localServer, 0x15000007);
    ASSERT_EQ(list.clips.size(), 2);
    EXPECT_EQ(list.clips[0].file.fileId, 10);
    EXPECT_EQ(list.clips[0].inOffset, 20);
    EXPECT_EQ(list.clips[0].outOffset, 59);
    EXPECT_EQ(list.clips[0].speed, 50);
    EXPECT_EQ(list.clips[0].audioSplitType, 1);
    EXPECT_FALSE(list.clips[0].useDummyFiller);
    EXPECT_EQ(list.clips[1].file.serverSerial, 0x22000002u);
    EXPECT_EQ(list.clips[1].file.clipIdText, QStringLiteral("0042"));
    EXPECT_EQ(list.clips[1].file.length, 30);
    EXPECT_TRUE(list.clips[1].useDummyFiller);
    EXPECT_FALSE(list.hasAuxClip);

    playlist.location.clear();
    ASSERT_TRUE(m_ctrl->toServerPlaylist(playlist, list));
    EXPECT_EQ(list.name, QStringLiteral("Road")) << "a playlist without an id goes under its name";

    // Aux clip: choice n picks tracks 2n-1 and 2n, 9 every track, others none.
    struct Case {
        qint32 choice;
        quint32 mask;
    };
    const Case cases[] = {{1, 0x3}, {2, 0xC}, {5, 0x300}, {8, 0xC000}, {9, 0xFFFF}, {0, 0}, {10, 0}, {-1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choice);
        qvr::VflClip aux;
        aux.serverId = kServer;
        aux.clipId = QStringLiteral("111B");
        aux.umid = QString::fromLatin1(QByteArray(16, char(11)).toHex());
        aux.videoIn = 0;
        aux.videoOut = 99;
        aux.audioFxType = c.choice;
        aux.videoFxType = c.choice == 9 ? 1 : c.choice;
        playlist.auxClip = aux;
        ASSERT_TRUE(m_ctrl->toServerPlaylist(playlist, list));
        EXPECT_TRUE(list.hasAuxClip);
        EXPECT_EQ(list.auxClip.file.fileId, 11);
        EXPECT_EQ(list.auxSourceTracks, c.mask);
        EXPECT_EQ(list.auxOutputTracks, c.choice == 9 ? 0x3u : c.mask);
    }

    // An entry of this server that does not resolve refuses the list.
    playlist.clips[0].clipId = QStringLiteral("999Z");
    EXPECT_FALSE(m_ctrl->toServerPlaylist(playlist, list));
}
