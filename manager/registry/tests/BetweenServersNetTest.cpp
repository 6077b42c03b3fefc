// Clips between simulated servers: a copy from one server to another with
// its progress pushes, a transfer cut halfway (retried once, then failed),
// and a clip of one server playing on a port of another with the channels
// counted, pushed and released when a server loses its genlock link; a
// high-frame-rate data clip transcoded on its own server before it travels,
// aborts of a queued and of a running transfer, and the whole road with
// three servers.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDataStream>

#include "SimClipPushes.h"
#include "ClipTranscodeMgr.h"
#include "ClipTransferMgr.h"
#include "ClipsFile.h"
#include "ManagerSettings.h"
#include "ManagerTestHarness.h"
#include "PlaylistsFile.h"
#include "QVRDeviceCtrl.h"
#include "QVRDeviceManager.h"
#include "RegistryTestSupport.h"
#include "ServerCtrlModule.h"
#include "ServerFileInfo.h"
#include "ServerStatusClass.h"

namespace {

const QString kClient = QStringLiteral("QVR:127.0.0.1:41101");

using qvrm_test::SimServer;

SimSharePlay sharing()
{
    SimSharePlay s;
    s.ready = 1;
    s.link = 1;
    s.genlock = 3;
    s.assignedTx = 2;
    s.assignedRx = 2;
    return s;
}

struct Progress {
    QString source[2];
    qvr::ClipInfo clip;
    qint32 progress = 0;
};

class BetweenServers : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_h.options().ctrlReadyWaitMs = 5000;
        m_h.options().readyWaitMs = 5000;
        ClipTransferMgr::setPollDelayMs(20);
        ASSERT_TRUE(m_h.start());
        m_mgr = &m_h.registry();
    }
    void TearDown() override
    {
        for (SimServer& s : m_h.sims())
            s.model().SetClipObserver({});
        m_h.stop();
        ClipTransferMgr::setPollDelayMs(100);
    }

    // A registered server whose file changes reach the manager as pushes.
    QVRDeviceManager::CtrlPtr start(const char* address, uint32_t serial, const std::vector<SimClip>& clips,
                                    SimServer** out)
    {
        QVRDeviceManager::CtrlPtr ctrl = m_h.startServer(address, serial, clips, out);
        SimPushClient* push = (*out)->push.get();
        ForwardClipChanges((*out)->model(), push);
        return ctrl;
    }

    // Pushes 106 that reached the client registered for a server.
    QVector<Progress> progressPushes()
    {
        QVector<Progress> out;
        for (const RecordedPush& p : m_sink.toClientOf(kClient, 106)) {
            QDataStream ds(p.payload);
            ds.setVersion(QDataStream::Qt_5_15);
            qint32 kind = 0;
            QString sid, message;
            Progress r;
            ds >> sid >> kind >> r.source[0] >> r.source[1] >> r.clip >> r.progress >> message;
            out << r;
        }
        return out;
    }

    // Pushes 119 that carried a server's resource state.
    QVector<ResourceState> resourcePushes(const QString& serverId)
    {
        QVector<ResourceState> out;
        for (const RecordedPush& p : m_sink.withId(119)) {
            QDataStream ds(p.payload);
            ds.setVersion(QDataStream::Qt_5_15);
            quint32 n = 0;
            QString id;
            ResourceState s;
            ds >> n >> id >> s;
            if (id == serverId)
                out << s;
        }
        return out;
    }

    // What a server was told and where B's transfers stand, for a failure.
    static std::string trace(SimServer* sim, const QVRDeviceManager::CtrlPtr& ctrl)
    {
        std::string out;
        for (const std::string& line : sim->model().ReceivedLines())
            if (line.rfind("SITE DISK", 0) != 0)
                out += line + "\n";
        for (const ClipTransferTask& t : ctrl->module().transferMgr()->tasks())
            out += "task " + std::to_string(t.state) + " " + t.statusText.toStdString() + "\n";
        return out;
    }

    RecordingSink m_sink;
    qvrm_test::ManagerHarness m_h;
    QVRDeviceManager* m_mgr = nullptr;
};

}  // namespace

TEST_F(BetweenServers, ACopyReportsProgressAndBringsMetadataAndKeyFrames)
{
    SimServer* sa = nullptr;
    SimServer* sb = nullptr;
    QVRDeviceManager::CtrlPtr a =
        start("127.0.0.41", 0x12000041u, {qvrm_test::simClip(10, "111A", 0x11, 2400)}, &sa);
    QVRDeviceManager::CtrlPtr b = start("127.0.0.42", 0x12000042u, {}, &sb);
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(m_mgr->registerNotification(b->serverId(), kClient, 1024));
    ClipMetaRecord meta = a->clipMeta(QStringLiteral("111A"));
    meta.keywords[0] = QStringLiteral("goal");
    meta.rating = 4;
    ASSERT_TRUE(a->setClipMeta(QStringLiteral("111A"), meta));
    CutoutKeyFrame key;
    ASSERT_TRUE(a->setCutoutData(QStringLiteral("111A"), {key}));

    ASSERT_EQ(b->transferClipsFrom(a, {{QStringLiteral("111A"), QStringLiteral("222A")}}, kClient), 0);
    // The copy ends as a clip 222A of B, made from the received file.
    ASSERT_TRUE(pumpUntil(
        [&] {
            qvr::ClipInfo c;
            return b->clipCopy(QStringLiteral("222A"), &c) && c.fileName.startsWith(QStringLiteral("CLP"));
        },
        20000));
    // The task's last report comes once the clip is made.
    ASSERT_TRUE(pumpUntil(
        [&] {
            const QVector<Progress> p = progressPushes();
            return b->module().transferMgr()->tasks().isEmpty() && !p.isEmpty() && p.last().progress == 100;
        },
        5000));
    const QVector<Progress> pushes = progressPushes();
    ASSERT_GE(pushes.size(), 2);
    EXPECT_EQ(pushes.first().source[0], a->serverId());
    EXPECT_EQ(pushes.first().source[1], QStringLiteral("111A"));
    EXPECT_EQ(pushes.first().clip.clipId, QStringLiteral("222A"));
    EXPECT_EQ(pushes.last().progress, 100);
    for (int i = 1; i < pushes.size(); ++i)
        EXPECT_GE(pushes[i].progress, pushes[i - 1].progress);
    EXPECT_EQ(b->clipMeta(QStringLiteral("222A")).keywords[0], QStringLiteral("goal"));
    EXPECT_EQ(b->clipMeta(QStringLiteral("222A")).rating, 4);
    EXPECT_EQ(b->cutoutDataCopy(QStringLiteral("222A")).size(), 1);
    // The received file is on B, byte for byte A's.
    bool received = false;
    SimStoredFile stored;
    for (const std::string& line : sb->model().ReceivedLines())
        if (line.rfind("STOR ", 0) == 0)
            received = sb->model().File(line.substr(5), stored) && stored.size > 0;
    EXPECT_TRUE(received);
}

TEST_F(BetweenServers, ATransferCutHalfwayIsRetriedOnceThenFails)
{
    SimServer* sa = nullptr;
    QVRDeviceManager::CtrlPtr a =
        start("127.0.0.43", 0x12000043u, {qvrm_test::simClip(10, "111A", 0x11, 2400)}, &sa);
    SimServer* sb = nullptr;
    QVRDeviceManager::CtrlPtr b = start("127.0.0.44", 0x12000044u, {}, &sb);
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(m_mgr->registerNotification(b->serverId(), kClient, 1024));
    SimTransferFaults faults;
    faults.failReceiveAtPercent = 50;

    sb->model().SetTransferFaults(faults);
    ASSERT_EQ(b->transferClipsFrom(a, {{QStringLiteral("111A"), QStringLiteral("333A")}}, kClient), 0);
    ASSERT_TRUE(pumpUntil(
        [&] {
            const QVector<Progress> p = progressPushes();
            return !p.isEmpty() && p.last().progress == -1 && b->module().transferMgr()->tasks().isEmpty();
        },
        30000));
    // Sent twice: the first failure put the task back in the queue, the
    // second ended it.
    int sends = 0;
    for (const std::string& line : sa->model().ReceivedLines())
        sends += line.rfind("SITE REPF ", 0) == 0 ? 1 : 0;
    EXPECT_EQ(sends, 2);
    qvr::ClipInfo c;
    EXPECT_TRUE(!b->clipCopy(QStringLiteral("333A"), &c) || c.fileName.isEmpty());
}

TEST_F(BetweenServers, SharePlayCountsChannelsAndGenlockLossDropsTheLink)
{
    SimServer* sa = nullptr;
    SimServer* sb = nullptr;
    QVRDeviceManager::CtrlPtr a =
        start("127.0.0.45", 0x12000045u, {qvrm_test::simClip(10, "111A", 0x11, 2400)}, &sa);
    QVRDeviceManager::CtrlPtr b = start("127.0.0.46", 0x12000046u, {}, &sb);
    ASSERT_TRUE(a && b);
    sa->model().SetSharePlay(sharing());
    sb->model().SetSharePlay(sharing());
    ASSERT_TRUE(pumpUntil([&] { return a->isGenlockReady() && b->isGenlockReady(); }, 10000));
    ASSERT_TRUE(m_mgr->canSharePlay(a->serverId(), qvr::ServerPort(b->serverId(), 1)));

    ServerFileInfo file;
    ASSERT_TRUE(a->findFileInfo(QStringLiteral("111A"), &file, false));
    // The clip's format is the one B's port plays.
    ASSERT_TRUE(b->module().statusStore());
    const PortConfigRec port = b->module().statusStore()->portConfig(1);
    file.baseFrameRate = port.systemFrameRate;
    file.codec = port.codec;
    file.width = port.width;
    file.height = port.height;
    file.formatCodeA = port.formatCodeA;
    file.formatCodeB = port.formatCodeB;
    file.scanType = port.scanMode;
    m_sink.clear();
    ASSERT_TRUE(b->loadClip(1, file, 0, 0, -1, 0));
    // The servers count the stream; the registry pushes what they report.
    ASSERT_TRUE(pumpUntil(
        [&] {
            return sa->model().SharePlay().usingTx == 1 && sb->model().SharePlay().usingRx[1] == 1
                && a->resourceState().usingTx == 1 && b->resourceState().usingRx[1] == 1
                && a->provisionalCount() == 0 && b->provisionalCount() == 0;
        },
        10000));
    // The load names the clip and its file; a port report that sees the
    // new file first names the file alone: which comes last is the
    // threads' affair.
    const QStringList links = m_mgr->sharePlayLinkTexts();
    ASSERT_EQ(links.size(), 1);
    EXPECT_TRUE(links[0] == QStringLiteral("Src: [%1] 111A/C1010, Dst: [%2] Port B").arg(a->serverId(), b->serverId())
                || links[0] == QStringLiteral("Src: [%1] C1010, Dst: [%2] Port B").arg(a->serverId(), b->serverId()))
        << links[0].toStdString();
    bool pushedA = false;
    for (const RecordedPush& p : m_sink.withId(119)) {
        QDataStream ds(p.payload);
        ds.setVersion(QDataStream::Qt_5_15);
        quint32 n = 0;
        QString id;
        ResourceState s;
        ds >> n >> id >> s;
        pushedA = pushedA || (id == a->serverId() && s.usingTx == 1);
    }
    EXPECT_TRUE(pushedA);
    // No channel left on A for a third port: two streams at most.
    SimSharePlay full = sa->model().SharePlay();
    EXPECT_EQ(full.assignedTx, 2);

    // The port closes: both servers give the channels back, the link goes,
    // and the freed counts are pushed.
    m_sink.clear();
    ASSERT_TRUE(b->module().ClosePort(1, true));
    ASSERT_TRUE(pumpUntil(
        [&] {
            return sa->model().SharePlay().usingTx == 0 && sb->model().SharePlay().usingRx[1] == 0
                && a->resourceState().usingTx == 0 && b->resourceState().usingRx[1] == 0
                && m_mgr->sharePlayLinkTexts().isEmpty();
        },
        10000));
    bool freedA = false;
    for (const ResourceState& s : resourcePushes(a->serverId()))
        freedA = freedA || s.usingTx == 0;
    EXPECT_TRUE(freedA);

    // Loaded again for the genlock loss below.
    ASSERT_TRUE(b->loadClip(1, file, 0, 0, -1, 0));
    ASSERT_TRUE(pumpUntil(
        [&] { return sa->model().SharePlay().usingTx == 1 && !m_mgr->sharePlayLinkTexts().isEmpty(); }, 10000));

    // B loses its genlock link: its links go, the port it was fed on is
    // closed and A gives the channel back.
    SimSharePlay lost = sb->model().SharePlay();
    lost.link = 0;
    sb->model().SetSharePlay(lost);
    ASSERT_TRUE(pumpUntil(
        [&] {
            return m_mgr->sharePlayLinkTexts().isEmpty() && sb->model().Port(1).loadedFile.empty()
                && sa->model().SharePlay().usingTx == 0;
        },
        10000));
    EXPECT_FALSE(m_mgr->canSharePlay(a->serverId(), qvr::ServerPort(b->serverId(), 1)));
}

TEST_F(BetweenServers, AHighFrameRateClipIsTranscodedOnItsServerBeforeItTravels)
{
    SimServer* sa = nullptr;
    SimServer* sb = nullptr;
    SimClip data = qvrm_test::simClip(10, "112A", 0x21, 2400);
    data.codec = 8;
    QVRDeviceManager::CtrlPtr a = start("127.0.0.47", 0x15000047u, {data}, &sa);
    QVRDeviceManager::CtrlPtr b = start("127.0.0.48", 0x12000048u, {}, &sb);
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(m_mgr->registerNotification(b->serverId(), kClient, 1024));

    ASSERT_EQ(b->transferClipsFrom(a, {{QStringLiteral("112A"), QStringLiteral("444A")}}, kClient), 0);
    ASSERT_TRUE(pumpUntil(
        [&] {
            qvr::ClipInfo c;
            return b->clipCopy(QStringLiteral("444A"), &c) && c.fileName.startsWith(QStringLiteral("CLP"))
                && b->module().transferMgr()->tasks().isEmpty();
        },
        30000))
        << trace(sa, b) << trace(sb, b);
    // A transcoded first; what travelled is the transcoded file, asked for
    // only after the transcode had begun.
    const std::vector<std::string> lines = sa->model().ReceivedLines();
    std::string transcodeName;
    std::size_t started = lines.size(), sent = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind("SITE STTR 10 ", 0) == 0 && started == lines.size()) {
            started = i;
            transcodeName = lines[i].substr(13);
        }
        if (lines[i].rfind("SITE REPF ", 0) == 0 && sent == lines.size())
            sent = i;
    }
    ASSERT_LT(started, lines.size());
    ASSERT_LT(sent, lines.size());
    EXPECT_LT(started, sent);
    EXPECT_EQ(lines[sent].find("SITE REPF " + transcodeName + ".mxf"), 0u) << lines[sent];
    // The transcode completes and the source record links the new file.
    ASSERT_TRUE(pumpUntil(
        [&] {
            QVector<ClipTranscodeTask> tasks;
            a->module().transcodeMgr()->GetTasks(&tasks);
            return tasks.size() == 1 && tasks[0].state == ClipTranscodeTask::Completed;
        },
        20000));
    const std::vector<SimTranscode> transcodes = sa->model().Transcodes();
    ASSERT_EQ(transcodes.size(), 1u);
    EXPECT_EQ(transcodes[0].progress, 100);
    ServerFileInfo source;
    ASSERT_TRUE(a->module().fileTable().findById(10, &source));
    EXPECT_EQ(source.linkedFileId, qint16(transcodes[0].targetId));
}

TEST_F(BetweenServers, TransfersAreAbortedWhileQueuedAndWhileRunning)
{
    SimServer* sa = nullptr;
    SimServer* sb = nullptr;
    QVRDeviceManager::CtrlPtr a = start(
        "127.0.0.49", 0x12000049u,
        {qvrm_test::simClip(10, "111A", 0x11, 2400), qvrm_test::simClip(11, "111B", 0x12, 2400)}, &sa);
    QVRDeviceManager::CtrlPtr b = start("127.0.0.50", 0x12000050u, {}, &sb);
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(m_mgr->registerNotification(b->serverId(), kClient, 1024));
    SimTransferFaults faults;
    faults.pauseAtPercent = 50;
    sa->model().SetTransferFaults(faults);
    sb->model().SetMaxReceives(1);

    ASSERT_EQ(b->transferClipsFrom(a,
                                   {{QStringLiteral("111A"), QStringLiteral("555A")},
                                    {QStringLiteral("111B"), QStringLiteral("555B")}},
                                   kClient),
              0);
    ASSERT_TRUE(sa->model().WaitUntilPaused(20000)) << trace(sa, b) << trace(sb, b);
    QString running, queued;
    ASSERT_TRUE(pumpUntil(
        [&] {
            running.clear();
            queued.clear();
            for (const ClipTransferTask& t : b->module().transferMgr()->tasks()) {
                if (t.state == ClipTransferTask::Queued)
                    queued = t.destinationFile.clipIdText;
                else if (t.state == ClipTransferTask::Started || t.state == ClipTransferTask::Processing)
                    running = t.destinationFile.clipIdText;
            }
            return !running.isEmpty() && !queued.isEmpty();
        },
        20000));

    // The queued one goes at once, without a word to the servers.
    ASSERT_TRUE(b->abortClipTransfer(queued));
    ASSERT_TRUE(pumpUntil(
        [&] {
            for (const ClipTransferTask& t : b->module().transferMgr()->tasks())
                if (t.destinationFile.clipIdText == queued)
                    return false;
            return true;
        },
        10000));
    // The running one is aborted on the receiving server and ends there.
    ASSERT_TRUE(b->abortClipTransfer(running));
    sa->model().ReleasePause();
    ASSERT_TRUE(pumpUntil([&] { return b->module().transferMgr()->tasks().isEmpty(); }, 20000));
    bool aborted = false;
    for (const std::string& line : sb->model().ReceivedLines())
        aborted = aborted || line.rfind("ABOR", 0) == 0;
    EXPECT_TRUE(aborted);
    qvr::ClipInfo c;
    EXPECT_TRUE(!b->clipCopy(running, &c) || c.fileName.isEmpty());
    EXPECT_TRUE(!b->clipCopy(queued, &c) || c.fileName.isEmpty());
    // The last report of each is a failure or abort (-1).
    QMap<QString, qint32> last;
    for (const Progress& p : progressPushes())
        last[p.clip.clipId] = p.progress;
    EXPECT_EQ(last.value(running, 0), -1);
    EXPECT_EQ(last.value(queued, 0), -1);
}

TEST_F(BetweenServers, AbortAllLeavesATransferWaitingForItsTranscode)
{
    SimServer* sa = nullptr;
    SimServer* sb = nullptr;
    SimClip data = qvrm_test::simClip(10, "113A", 0x22, 2400);
    data.codec = 8;
    QVRDeviceManager::CtrlPtr a = start("127.0.0.51", 0x15000051u, {data}, &sa);
    QVRDeviceManager::CtrlPtr b = start("127.0.0.52", 0x12000052u, {}, &sb);
    ASSERT_TRUE(a && b);
    SimTranscodeFaults held;
    held.startDelayMs = 30000;   // the transcode's start is held until lowered
    sa->model().SetTranscodeFaults(held);

    ASSERT_EQ(b->transferClipsFrom(a, {{QStringLiteral("113A"), QStringLiteral("666A")}}, kClient), 0);
    auto waiting = [&] {
        const QVector<ClipTransferTask> tasks = b->module().transferMgr()->tasks();
        return tasks.size() == 1 && tasks[0].state == ClipTransferTask::WaitingForTranscode;
    };
    ASSERT_TRUE(pumpUntil(waiting, 10000)) << trace(sa, b);
    b->module().transferMgr()->AbortAll();
    EXPECT_TRUE(waiting());
    sa->model().SetTranscodeFaults(SimTranscodeFaults());
    ASSERT_TRUE(pumpUntil(
        [&] {
            qvr::ClipInfo c;
            return b->clipCopy(QStringLiteral("666A"), &c) && c.fileName.startsWith(QStringLiteral("CLP"))
                && b->module().transferMgr()->tasks().isEmpty();
        },
        30000))
        << trace(sa, b) << trace(sb, b);
}

// Addresses of this program's own: other test programs run at once.
static QByteArray roadAddress(int host)
{
    const int n = int(QCoreApplication::applicationPid() % 60000);
    return QStringLiteral("127.%1.%2.%3").arg(1 + n / 250).arg(n % 250).arg(host).toLatin1();
}

TEST_F(BetweenServers, TheRoadBetweenThreeServers)
{
    // A is an RXC7100 with a plain clip and a high-frame-rate data clip; B
    // receives copies; C plays B's copy through share play.
    SimServer* sa = nullptr;
    SimServer* sb = nullptr;
    SimServer* sc = nullptr;
    SimClip data = qvrm_test::simClip(11, "112A", 0x22, 2400);
    data.codec = 8;
    const QByteArray addressA = roadAddress(61), addressB = roadAddress(62), addressC = roadAddress(63);
    QVRDeviceManager::CtrlPtr a =
        start(addressA.constData(), 0x15000061u, {qvrm_test::simClip(10, "111A", 0x21, 2400), data}, &sa);
    QVRDeviceManager::CtrlPtr b = start(addressB.constData(), 0x12000062u, {}, &sb);
    QVRDeviceManager::CtrlPtr c = start(addressC.constData(), 0x12000063u, {}, &sc);
    ASSERT_TRUE(a && b && c);
    ASSERT_TRUE(m_mgr->registerNotification(b->serverId(), kClient, 1024));

    // 1. Both clips travel to B; the data clip is transcoded on A first.
    ASSERT_EQ(b->transferClipsFrom(a,
                                   {{QStringLiteral("111A"), QStringLiteral("222A")},
                                    {QStringLiteral("112A"), QStringLiteral("223A")}},
                                   kClient),
              0);
    ASSERT_TRUE(pumpUntil(
        [&] {
            qvr::ClipInfo x, y;
            return b->clipCopy(QStringLiteral("222A"), &x) && x.fileName.startsWith(QStringLiteral("CLP"))
                && b->clipCopy(QStringLiteral("223A"), &y) && y.fileName.startsWith(QStringLiteral("CLP"))
                && b->module().transferMgr()->tasks().isEmpty();
        },
        40000))
        << trace(sa, b) << trace(sb, b);
    QMap<QString, QVector<qint32>> progress;
    for (const Progress& p : progressPushes())
        progress[p.clip.clipId] << p.progress;
    for (const QString& clip : {QStringLiteral("222A"), QStringLiteral("223A")}) {
        SCOPED_TRACE(clip.toStdString());
        const QVector<qint32> values = progress.value(clip);
        ASSERT_FALSE(values.isEmpty());
        EXPECT_EQ(values.last(), 100);
        for (int i = 1; i < values.size(); ++i)
            EXPECT_GE(values[i], values[i - 1]);
    }
    const std::vector<std::string> lines = sa->model().ReceivedLines();
    std::size_t transcode = lines.size(), sentData = lines.size();
    std::string transcodeName;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind("SITE STTR 11 ", 0) == 0 && transcode == lines.size()) {
            transcode = i;
            transcodeName = lines[i].substr(13);
        }
        if (!transcodeName.empty() && lines[i].rfind("SITE REPF " + transcodeName, 0) == 0)
            sentData = i;
    }
    ASSERT_LT(transcode, lines.size());
    EXPECT_LT(transcode, sentData) << "the transcoded file travels, after its transcode began";
    EXPECT_LT(sentData, lines.size());

    // 2. B's copy plays on a port of C: both servers count the stream and
    // the registry pushes what they report.
    for (SimServer* s : {sa, sb, sc})
        s->model().SetSharePlay(sharing());
    ASSERT_TRUE(pumpUntil([&] { return a->isGenlockReady() && b->isGenlockReady() && c->isGenlockReady(); }, 10000));
    ASSERT_TRUE(m_mgr->canSharePlay(b->serverId(), qvr::ServerPort(c->serverId(), 1)));
    // The RXC7100 may feed others but never plays another server's clip.
    EXPECT_TRUE(m_mgr->canSharePlay(a->serverId(), qvr::ServerPort(c->serverId(), 1)));
    EXPECT_FALSE(m_mgr->canSharePlay(b->serverId(), qvr::ServerPort(a->serverId(), 1)));
    ServerFileInfo file;
    ASSERT_TRUE(b->findFileInfo(QStringLiteral("222A"), &file, false));
    ASSERT_TRUE(c->module().statusStore());
    const PortConfigRec port = c->module().statusStore()->portConfig(1);
    file.baseFrameRate = port.systemFrameRate;
    file.codec = port.codec;
    file.width = port.width;
    file.height = port.height;
    file.formatCodeA = port.formatCodeA;
    file.formatCodeB = port.formatCodeB;
    file.scanType = port.scanMode;
    m_sink.clear();
    ASSERT_TRUE(c->loadClip(1, file, 0, 0, -1, 0));
    ASSERT_TRUE(pumpUntil(
        [&] {
            return sb->model().SharePlay().usingTx == 1 && sc->model().SharePlay().usingRx[1] == 1
                && b->resourceState().usingTx == 1 && c->resourceState().usingRx[1] == 1
                && b->provisionalCount() == 0 && c->provisionalCount() == 0;
        },
        10000));
    EXPECT_EQ(m_mgr->sharePlayLinkTexts().size(), 1);
    bool txPushed = false, rxPushed = false;
    for (const ResourceState& s : resourcePushes(b->serverId()))
        txPushed = txPushed || s.usingTx == 1;
    for (const ResourceState& s : resourcePushes(c->serverId()))
        rxPushed = rxPushed || s.usingRx[1] == 1;
    EXPECT_TRUE(txPushed);
    EXPECT_TRUE(rxPushed);

    // 3. C loses its genlock link: its links go, the port B fed is closed
    // and B gives its channel back.
    SimSharePlay lost = sc->model().SharePlay();
    lost.link = 0;
    sc->model().SetSharePlay(lost);
    ASSERT_TRUE(pumpUntil(
        [&] {
            return m_mgr->sharePlayLinkTexts().isEmpty() && sc->model().Port(1).loadedFile.empty()
                && sb->model().SharePlay().usingTx == 0 && b->resourceState().usingTx == 0;
        },
        10000));
    EXPECT_FALSE(m_mgr->canSharePlay(b->serverId(), qvr::ServerPort(c->serverId(), 1)));
}

TEST_F(BetweenServers, ATransferWhoseTranscodeIsRefusedEndsAborted)
{
    SimServer* sa = nullptr;
    SimServer* sb = nullptr;
    SimClip data = qvrm_test::simClip(10, "114A", 0x23, 2400);
    data.codec = 8;
    const QByteArray addressA = roadAddress(64), addressB = roadAddress(65);
    QVRDeviceManager::CtrlPtr a = start(addressA.constData(), 0x15000064u, {data}, &sa);
    QVRDeviceManager::CtrlPtr b = start(addressB.constData(), 0x12000065u, {}, &sb);
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(m_mgr->registerNotification(b->serverId(), kClient, 1024));
    SimTranscodeFaults refused;
    refused.refuseWith = 7;
    sa->model().SetTranscodeFaults(refused);

    ASSERT_EQ(b->transferClipsFrom(a, {{QStringLiteral("114A"), QStringLiteral("777A")}}, kClient), 0);
    // The transfer waited for the transcode; the refusal ends both.
    ASSERT_TRUE(pumpUntil(
        [&] {
            QVector<ClipTranscodeTask> tasks;
            a->module().transcodeMgr()->GetTasks(&tasks);
            return b->module().transferMgr()->tasks().isEmpty() && tasks.size() == 1
                && tasks[0].state == ClipTranscodeTask::Failed;
        },
        20000))
        << trace(sa, b);
    QVector<ClipTranscodeTask> tasks;
    a->module().transcodeMgr()->GetTasks(&tasks);
    EXPECT_EQ(tasks[0].errorCode, 7u);
    const QVector<Progress> pushes = progressPushes();
    ASSERT_FALSE(pushes.isEmpty());
    EXPECT_EQ(pushes.last().clip.clipId, QStringLiteral("777A"));
    EXPECT_EQ(pushes.last().progress, -1);
    for (const std::string& line : sa->model().ReceivedLines())
        EXPECT_NE(line.rfind("SITE REPF ", 0), 0u) << "nothing was sent";
    qvr::ClipInfo c;
    EXPECT_TRUE(!b->clipCopy(QStringLiteral("777A"), &c) || c.fileName.isEmpty());
}

TEST_F(BetweenServers, ATransferWaitingOnASourceWhoseConnectionClosesEndsFailed)
{
    SimServer* sa = nullptr;
    SimServer* sb = nullptr;
    SimClip data = qvrm_test::simClip(10, "115A", 0x24, 2400);
    data.codec = 8;
    const QByteArray addressA = roadAddress(66), addressB = roadAddress(67);
    QVRDeviceManager::CtrlPtr a = start(addressA.constData(), 0x15000066u, {data}, &sa);
    QVRDeviceManager::CtrlPtr b = start(addressB.constData(), 0x12000067u, {}, &sb);
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(m_mgr->registerNotification(b->serverId(), kClient, 1024));
    SimTranscodeFaults held;
    held.startDelayMs = 30000;   // the transcode never starts while the test runs
    sa->model().SetTranscodeFaults(held);

    ASSERT_EQ(b->transferClipsFrom(a, {{QStringLiteral("115A"), QStringLiteral("778A")}}, kClient), 0);
    ASSERT_TRUE(pumpUntil(
        [&] {
            const QVector<ClipTransferTask> tasks = b->module().transferMgr()->tasks();
            return tasks.size() == 1 && tasks[0].state == ClipTransferTask::WaitingForTranscode;
        },
        10000))
        << trace(sa, b);

    // A's connection closes: once its module has closed, the copy ends as
    // failed and the clients get its last report.
    const QString idA = a->serverId();
    a.reset();
    sa->push->close();
    ASSERT_TRUE(pumpUntil([&] { return !m_mgr->getDeviceCtrl(idA); }, 10000));
    ASSERT_TRUE(pumpUntil([&] { return b->module().transferMgr()->tasks().isEmpty(); }, 10000)) << trace(sb, b);
    const QVector<Progress> pushes = progressPushes();
    ASSERT_FALSE(pushes.isEmpty());
    EXPECT_EQ(pushes.last().clip.clipId, QStringLiteral("778A"));
    EXPECT_EQ(pushes.last().progress, -1);
    qvr::ClipInfo c;
    EXPECT_TRUE(!b->clipCopy(QStringLiteral("778A"), &c) || c.fileName.isEmpty());
}

TEST_F(BetweenServers, ALinkClipMadeRealTakesTheNameAndInPointGivenWhileItTravelled)
{
    const QString idA = qvrm_test::serverIdOf(0x12000053u), idB = qvrm_test::serverIdOf(0x12000054u);
    // B holds 124A, a link to A's 111A, from its clips file.
    ClipMetaRecord link;
    link.targetServerId = idA;
    link.targetClipId = QStringLiteral("111A");
    link.targetUmid = QStringLiteral("53").repeated(16);
    link.name = QStringLiteral("link to A");
    link.in = 12;
    link.out = 80;
    QString data = ManagerSettings::instance()->dataFolder;
    if (!data.endsWith(QLatin1Char('/')))
        data += QLatin1Char('/');
    bool keep = false;
    ASSERT_TRUE(writeFileReplacing(data + QStringLiteral("Clips/clips_%1.xml").arg(idB),
                                   clipsToXml(idB, {{QStringLiteral("124A"), link}}), &keep));
    SimServer* sa = nullptr;
    SimServer* sb = nullptr;
    QVRDeviceManager::CtrlPtr a =
        start("127.0.43.53", 0x12000053u, {qvrm_test::simClip(10, "111A", 0x53, 2400)}, &sa);
    QVRDeviceManager::CtrlPtr b = start("127.0.43.54", 0x12000054u, {}, &sb);
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(b->linkTarget(QStringLiteral("124A")));
    SimTransferFaults faults;
    faults.pauseAtPercent = 50;
    sa->model().SetTransferFaults(faults);

    // Made real: A's file travels to B under the link's id.
    b->copyClipsWithin({{QStringLiteral("124A"), QStringLiteral("124A")}}, 1, kClient);
    ASSERT_TRUE(sa->model().WaitUntilPaused(20000)) << trace(sa, b) << trace(sb, b);
    // Meanwhile the operator renames the link and moves its In point; its
    // Out point stays.
    qvr::ClipInfo change;
    change.clipName = QStringLiteral("renamed on the way");
    ASSERT_TRUE(b->updateClip(QStringLiteral("124A"), change, 2));
    change.inFrame = 20;
    ASSERT_TRUE(b->updateClip(QStringLiteral("124A"), change, 3));
    sa->model().ReleasePause();

    auto made = [&](SimClip* out) {
        for (const SimClip& c : sb->model().Clips())
            if (c.clipId == "124A" && c.entryType != 0) {
                *out = c;
                return true;
            }
        return false;
    };
    SimClip clip;
    ASSERT_TRUE(pumpUntil([&] { return made(&clip) && clip.clipName == u"renamed on the way" && clip.inOffset == 20; },
                          30000))
        << trace(sa, b) << trace(sb, b);
    EXPECT_FALSE(b->linkTarget(QStringLiteral("124A")));
    // The Out point was not changed, so it was not sent.
    int modifies = 0;
    for (const SimSiteCommand& c : sb->model().SiteCommands())
        modifies += c.kind == "ModifySubClip" ? 1 : 0;
    EXPECT_EQ(modifies, 1);
    // The file renamed is B's new one; A's clip of the same number is untouched.
    bool sourceKept = false;
    for (const SimClip& c : sa->model().Clips())
        sourceKept = sourceKept || (c.clipId == "111A" && c.clipName == u"sim clip" && c.inOffset == 0);
    EXPECT_TRUE(sourceKept);
}
