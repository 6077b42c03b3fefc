// Archives through a simulated gateway of clips held by simulated servers:
// a clip archived and its job followed to the end with its pushes and
// callbacks, refusals before any request, a cancel, folder lists, playlists
// and cut-out data written to the share and announced, and documents taken
// back from the share into a server.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QTemporaryDir>

#include <atomic>

#include "ArchiveParam.h"
#include "ManagerTestHarness.h"
#include "MgwCtrl.h"
#include "MgwManager.h"
#include "MgwPushSink.h"
#include "MgwShare.h"
#include "ProtocolFrame.h"
#include "QVRDeviceCtrl.h"
#include "QVRDeviceManager.h"
#include "ScheduleFile.h"
#include "ScheduleManager.h"
#include "SimGateway.h"

namespace {

using qvrm_test::pumpUntil;

const QString kClient = QStringLiteral("QVR:127.0.0.1:41001");
const QString kAllBitsClient = QStringLiteral("QVR:127.0.0.1:41002");
// Addresses of this test program's own: its cases run as separate programs
// at once, each with servers sharing one control port on two addresses.
QString loopback(int host)
{
    const int n = int(QCoreApplication::applicationPid() % 60000);
    return QStringLiteral("127.%1.%2.%3").arg(1 + n / 250).arg(n % 250).arg(host);
}
const QString kGatewayAddress = loopback(4);
const QString kGatewayId = QStringLiteral("MGW@") + kGatewayAddress;

struct Push {
    qint16 id = 0;
    QByteArray payload;
    int bitsOrKind = 0;
    QString clientId;
};

// Records every push of the registry and of the gateway layer.
class Pushes : public RegistryPushSink, public MgwPushSink {
public:
    Pushes() { QVRDeviceManager::setPushSink(this); }
    ~Pushes() override { QVRDeviceManager::setPushSink(nullptr); }

    void toSubscribers(qint16 id, const QByteArray &payload, int bits) override { add({id, payload, bits, {}}); }
    void toKind(qint16 id, const QByteArray &payload, int kind) override { add({id, payload, kind, {}}); }
    void toClient(const QString &clientId, qint16 id, const QByteArray &payload, int bits) override
    {
        add({id, payload, bits, clientId});
    }
    QList<Push> withId(qint16 id) const
    {
        QMutexLocker l(&m_lock);
        QList<Push> out;
        for (const Push &p : m_all)
            if (p.id == id)
                out.append(p);
        return out;
    }

private:
    void add(const Push &p)
    {
        QMutexLocker l(&m_lock);
        m_all.append(p);
    }
    mutable QMutex m_lock;
    QList<Push> m_all;
};

QDataStream &reader(QDataStream &ds)
{
    qvr::prepareStream(ds);
    return ds;
}

// Progress codes of the pushes 126 for one clip.
QList<int> progressOf(const QList<Push> &pushes, const QString &clipId)
{
    QList<int> codes;
    for (const Push &p : pushes) {
        QDataStream ds(p.payload);
        reader(ds);
        QString server, clip;
        qint32 code = 0;
        ds >> server >> clip >> code;
        if (clip == clipId)
            codes.append(code);
    }
    return codes;
}

SimGateway::Drive drive(const char *id, const char *cart)
{
    SimGateway::Drive d;
    d.driveId = id;
    d.cartridgeId = cart;
    d.driveName = QStringLiteral("Drive ") + id;
    d.mountPoint = "/mnt/";
    return d;
}

struct Progress {
    QMutex lock;
    QStringList jobIds;
    QList<QPair<int, int>> codes;  // (status, code)
    void job(const QString &id)
    {
        QMutexLocker l(&lock);
        jobIds.append(id);
    }
    void status(JobInfo::Status s, int code, int)
    {
        QMutexLocker l(&lock);
        codes.append({int(s), code});
    }
    bool ended()
    {
        QMutexLocker l(&lock);
        return !codes.isEmpty() && (codes.last().second == 100 || codes.last().second < 0);
    }
};

class MgwArchiveNetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(share.isValid());
        h.options().ctrlReadyWaitMs = 5000;
        h.options().readyWaitMs = 5000;
        ASSERT_TRUE(h.start());
        serverA = h.startServer(qPrintable(loopback(2)), 0x15000002,
                                {qvrm_test::simClip(1, "111A", 0x11), qvrm_test::simClip(2, "112B", 0x12)});
        serverB = h.startServer(qPrintable(loopback(3)), 0x15000003, {qvrm_test::simClip(3, "222B", 0x22)});
        ASSERT_TRUE(serverA && serverB);
        ASSERT_TRUE(h.registry().registerNotification(serverA->serverId(), kClient, 128));

        ASSERT_TRUE(gw.start(QHostAddress(kGatewayAddress)));
        gw.setDrives({drive("D1", "CART1"), drive("D2", "CART2")});
        gw.setClipIds({{"C1001", "111A"}, {"C1002", "112B"}});
        gw.setShareRoot(share.path());
        GatewaySettings settings;
        settings.httpPort = gw.port();
        settings.applicationId = QStringLiteral("7c30f9e2-5d41-4b8a-9e67-2f0d83a1c5b4");
        settings.requestTimeoutMs = 400;
        settings.sweepIntervalMs = 40;
        settings.shareRoot = share.path();
        mgr = std::make_unique<MgwManager>();
        mgr->setGatewaySettings(settings);
        mgr->setPushSink(&pushes);
        ASSERT_TRUE(mgr->addMgw(kGatewayAddress, 2));
        ctrl = mgr->getMgw(kGatewayId);
        ASSERT_TRUE(ctrl);
        ASSERT_TRUE(pumpUntil([&] { return ctrl->drives().size() == 2; }, 3000));
    }
    void TearDown() override
    {
        ctrl.reset();
        mgr.reset();
        // The controls end only once nobody holds them.
        serverA.reset();
        serverB.reset();
        h.stop();
    }

    QList<SimGateway::Request> requestsOf(const QString &method, const QString &path) const
    {
        QList<SimGateway::Request> out;
        for (const SimGateway::Request &r : gw.requests())
            if (r.method == method && r.path == path)
                out.append(r);
        return out;
    }

    QTemporaryDir share;
    Pushes pushes;
    qvrm_test::ManagerHarness h;
    QVRDeviceManager::CtrlPtr serverA;
    QVRDeviceManager::CtrlPtr serverB;
    SimGateway gw;
    std::unique_ptr<MgwManager> mgr;
    std::shared_ptr<MgwCtrl> ctrl;
};

TEST_F(MgwArchiveNetTest, ClipArchiveIsFollowedToItsEnd)
{
    gw.setProgressStep(40);
    Progress progress;
    AvidRelinkInfo relink;
    relink.relinkKey = QStringLiteral("{k}");
    relink.mediaType = 1;
    relink.clipName = QStringLiteral("Goal");
    ASSERT_TRUE(ctrl->archive(serverA->serverId(), "111A", "D2", "F7", 3,
                              [&](const QString &id) { progress.job(id); },
                              [&](JobInfo::Status s, int c, int f) { progress.status(s, c, f); }, relink));
    ASSERT_TRUE(pumpUntil([&] { return progress.ended(); }, 5000));

    const QList<SimGateway::Request> adds = requestsOf("POST", "/library/catalogs");
    ASSERT_EQ(adds.size(), 1);
    const QByteArray doc = adds.at(0).body;
    EXPECT_TRUE(doc.contains("<cartridgeId>CART2</cartridgeId>")) << doc.constData();
    EXPECT_TRUE(doc.contains("C1001.mxf</filePath>")) << doc.constData();
    EXPECT_TRUE(doc.contains("<relinkKey>{k}</relinkKey>")) << doc.constData();
    EXPECT_TRUE(doc.contains("<mediaType>Proxy</mediaType>")) << doc.constData();
    EXPECT_TRUE(doc.contains("<catalogId>F7</catalogId>")) << doc.constData();
    EXPECT_EQ(progress.jobIds, QStringList{"J1"});
    // Processing 0, 40, 80, then finished: the callback and push 126 to the
    // client registered for bit 128 say the same.
    QList<int> codes;
    for (const auto &c : progress.codes)
        codes.append(c.second);
    EXPECT_EQ(codes, (QList<int>{0, 40, 80, 100}));
    EXPECT_EQ(progress.codes.last().first, int(JobInfo::Finished));
    const QList<Push> p126 = pushes.withId(126);
    EXPECT_EQ(progressOf(p126, "111A"), codes);
    for (const Push &p : p126)
        EXPECT_EQ(p.clientId, kClient);
}

TEST_F(MgwArchiveNetTest, ClientArchiveModesReachTheGateway)
{
    ASSERT_TRUE(mgr->archive(kGatewayId, 2, serverA->serverId(), {"112B", "D1", "F1"}));
    ASSERT_TRUE(pumpUntil([&] { return gw.jobs().size() == 1; }, 3000));
    EXPECT_EQ(gw.jobs().at(0).mode, "ISO");
    EXPECT_EQ(gw.jobs().at(0).deviceId, serverA->serverId());
    // A gateway nobody registered takes nothing.
    EXPECT_FALSE(mgr->archive("MGW@127.0.0.9", 1, serverA->serverId(), {"112B", "D1", "F1"}));
}

TEST_F(MgwArchiveNetTest, ArchiveRefusedBeforeAnyRequest)
{
    struct Case {
        const char *what;
        QString serverId;
        QString clipId;
        QString driveId;
    };
    const QList<Case> cases{
        {"unknown drive", serverA->serverId(), "111A", "D9"},
        {"unknown server", "15000009", "111A", "D1"},
        {"clip without a file", serverA->serverId(), "999F", "D1"},
    };
    for (const Case &c : cases) {
        Progress progress;
        ASSERT_TRUE(ctrl->archive(c.serverId, c.clipId, c.driveId, "F1", 1, nullptr,
                                  [&](JobInfo::Status s, int code, int f) { progress.status(s, code, f); }, {}));
        ASSERT_TRUE(pumpUntil([&] { return progress.ended(); }, 3000)) << c.what;
        EXPECT_EQ(progress.codes, (QList<QPair<int, int>>{{-1, -1}})) << c.what;
    }
    EXPECT_TRUE(requestsOf("POST", "/library/catalogs").isEmpty());
}

TEST_F(MgwArchiveNetTest, UnusableArchiveReplyGivesAnEmptyJobId)
{
    gw.setFault(SimGateway::Fault::ErrorPage);
    Progress progress;
    std::atomic<bool> called{false};
    ASSERT_TRUE(ctrl->archive(serverA->serverId(), "111A", "D1", "F1", 1,
                              [&](const QString &id) {
                                  progress.job(id);
                                  called = true;
                              },
                              nullptr, {}));
    ASSERT_TRUE(pumpUntil([&] { return called.load(); }, 3000));
    EXPECT_EQ(progress.jobIds, QStringList{QString()});
}

TEST_F(MgwArchiveNetTest, CancelledArchiveEndsWithMinusThree)
{
    gw.setProgressStep(1);
    Progress progress;
    ASSERT_TRUE(ctrl->archive(serverA->serverId(), "111A", "D1", "F1", 1,
                              [&](const QString &id) { progress.job(id); },
                              [&](JobInfo::Status s, int c, int f) { progress.status(s, c, f); }, {}));
    ASSERT_TRUE(pumpUntil(
        [&] {
            QMutexLocker l(&progress.lock);
            return !progress.codes.isEmpty();
        },
        3000));
    ASSERT_TRUE(ctrl->cancelJob("J1"));
    ASSERT_TRUE(pumpUntil([&] { return progress.ended(); }, 3000));
    EXPECT_EQ(progress.codes.last(), qMakePair(int(JobInfo::Canceled), -3));
    EXPECT_EQ(requestsOf("PUT", "/library/jobs/J1/cancel-request").size(), 1);
}

TEST_F(MgwArchiveNetTest, FoldersArePushedToSchedulingClients)
{
    gw.setFolders({{"F1", "", "News", "/News", "CART2"},
                   {"F2", "", "Sport", "/Sport", "CART2"},
                   {"F3", "F1", "Day", "/News/Day", "CART2"}});
    ASSERT_TRUE(ctrl->fetchFolders("D2", QString()));
    ASSERT_TRUE(pumpUntil([&] { return !pushes.withId(2005).isEmpty(); }, 3000));
    const Push p = pushes.withId(2005).at(0);
    EXPECT_EQ(p.bitsOrKind, 3);
    QDataStream ds(p.payload);
    reader(ds);
    QString gatewayId, driveId;
    quint32 count = 0;
    ds >> gatewayId >> driveId >> count;
    EXPECT_EQ(gatewayId, kGatewayId);
    EXPECT_EQ(driveId, "D2");
    ASSERT_EQ(count, 3u);
    QStringList rows;
    for (quint32 i = 0; i < count; ++i) {
        QString id, parent, name, full;
        ds >> id >> parent >> name >> full;
        rows << QStringList{id, parent, name, full}.join('|');
    }
    // The top level has no parent key and an empty root entry first.
    EXPECT_EQ(rows, (QStringList{"||/|/", "F1||News|/News", "F2||Sport|/Sport"}));
    const QList<SimGateway::Request> gets = requestsOf("GET", "/library/catalogs");
    ASSERT_EQ(gets.size(), 1);
    EXPECT_FALSE(gets.at(0).query.contains("parentId"));
    EXPECT_EQ(gets.at(0).query.value("cartridgeId"), "CART2");

    // A drive the gateway does not have asks nothing.
    ASSERT_TRUE(ctrl->fetchFolders("D9", "F1"));
    ASSERT_TRUE(ctrl->fetchFolders("D2", "F1"));
    ASSERT_TRUE(pumpUntil([&] { return pushes.withId(2005).size() == 2; }, 3000));
    EXPECT_EQ(requestsOf("GET", "/library/catalogs").size(), 2);
    EXPECT_EQ(requestsOf("GET", "/library/catalogs").at(1).query.value("parentId"), "F1");
}

TEST_F(MgwArchiveNetTest, RelinkKeyIsMadeWithoutTheGateway)
{
    QMutex lock;
    QList<AvidRelinkInfo> answers;
    ASSERT_TRUE(ctrl->requestAvidRelink("Goal", [&](const AvidRelinkInfo &info, bool ok) {
        QMutexLocker l(&lock);
        if (ok)
            answers.append(info);
    }));
    ASSERT_TRUE(pumpUntil(
        [&] {
            QMutexLocker l(&lock);
            return !answers.isEmpty();
        },
        3000));
    EXPECT_EQ(answers.at(0).clipName, "Goal");
    EXPECT_EQ(answers.at(0).relinkKey.size(), 38);
    EXPECT_TRUE(answers.at(0).relinkKey.startsWith('{'));
    EXPECT_EQ(answers.at(0).mediaType, 0);
}

ArchiveParam archiveParam()
{
    ArchiveParam p;
    p.mgwId = kGatewayId;
    p.text2 = QStringLiteral("0x21000000");
    p.driveId = QStringLiteral("D1");
    p.text5 = QStringLiteral("x");
    p.folderId = QStringLiteral("F1");
    return p;
}

QString readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("<missing>");
}

TEST_F(MgwArchiveNetTest, PlaylistAndCutoutDataGoOutThroughTheShare)
{
    const QString sid = serverA->serverId();
    qvr::VflObject playlist;
    playlist.name = QStringLiteral("Highlights");
    playlist.location = QStringLiteral("PL11");
    qvr::VflClip clip;
    clip.serverId = sid;
    clip.clipId = QStringLiteral("111A");
    clip.umid = QStringLiteral("11");
    playlist.clips = {clip};
    serverA->setPlaylist(QStringLiteral("PL11"), playlist);
    CutoutKeyFrame kf;
    kf.frame = 12;
    ASSERT_TRUE(serverA->setCutoutData(QStringLiteral("112B"), {kf}));
    // One earlier archive of that playlist is on the share: the next is 002.
    const QString archive = gw.shareFolder("archive");
    ASSERT_TRUE(QDir().mkpath(archive));
    QFile(archive + "PL11_" + sid + "_001.txt").open(QIODevice::WriteOnly);

    ASSERT_TRUE(h.registry().registerNotification(sid, kAllBitsClient, -1));
    ASSERT_TRUE(ctrl->prepareArchive(sid, {"PL11"}, archiveParam()));
    ASSERT_TRUE(ctrl->prepareArchive(sid, {"112B", sid}, archiveParam()));
    ASSERT_TRUE(pumpUntil([&] { return pushes.withId(130).size() == 2; }, 3000));

    const QString plTxt = readFile(archive + "PL11_" + sid + "_002.txt");
    EXPECT_EQ(plTxt, serverA->clipFilePath("111A", true));
    EXPECT_TRUE(plTxt.startsWith("\\")) << qPrintable(plTxt);
    EXPECT_TRUE(readFile(archive + "PL11_" + sid + "_002.xml").contains("Highlights"));
    EXPECT_EQ(readFile(archive + "112B_" + sid + "_CutOut_001.txt"), serverA->clipFilePath("112B", true));
    EXPECT_TRUE(readFile(archive + "112B_" + sid + "_CutOut_001.xml").contains("keyframe"));

    // Only to the client whose filter has every bit set.
    const QList<Push> p130 = pushes.withId(130);
    EXPECT_EQ(p130.at(0).clientId, kAllBitsClient);
    QDataStream ds(p130.at(0).payload);
    reader(ds);
    ArchiveParam sent;
    ds >> sent;
    EXPECT_EQ(sent.mgwId, kGatewayId);
    EXPECT_EQ(sent.text2, "0x21000000");
    EXPECT_EQ(sent.text3, "");
    EXPECT_EQ(sent.driveId, "D1");
    EXPECT_EQ(sent.folderId, "F1");
    EXPECT_EQ(sent.fileNames, QStringList{"C:\\MG_PLCD\\archive\\qvrm\\PL11_" + sid + "_002.xml"});
}

TEST_F(MgwArchiveNetTest, UnusableArchiveRequestsWriteNothing)
{
    const QString sid = serverA->serverId();
    // No file name, an unknown playlist, a name that would leave the folder,
    // a cut-out without its holding server.
    ASSERT_TRUE(ctrl->prepareArchive(sid, {}, archiveParam()));
    ASSERT_TRUE(ctrl->prepareArchive(sid, {"PL55"}, archiveParam()));
    ASSERT_TRUE(ctrl->prepareArchive(sid, {"PL/../../x"}, archiveParam()));
    ASSERT_TRUE(ctrl->prepareArchive(sid, {"112B"}, archiveParam()));
    ASSERT_TRUE(ctrl->requestAvidRelink("sync", nullptr));
    std::atomic<bool> done{false};
    ASSERT_TRUE(ctrl->requestAvidRelink("sync", [&](const AvidRelinkInfo &, bool) { done = true; }));
    ASSERT_TRUE(pumpUntil([&] { return done.load(); }, 3000));
    EXPECT_TRUE(pushes.withId(130).isEmpty());
    EXPECT_TRUE(gw.shareFiles("archive").isEmpty());
}

TEST_F(MgwArchiveNetTest, RetrievedPlaylistIsStoredWithItsFilesDeleted)
{
    // A playlist of server A's clip 111A, taken back into server B where
    // the clip is now 222B.
    const QString sidA = serverA->serverId();
    const QString sidB = serverB->serverId();
    qvr::VflObject playlist;
    playlist.name = QStringLiteral("Back");
    qvr::VflClip clip;
    clip.serverId = sidA;
    clip.clipId = QStringLiteral("111A");
    clip.umid = QStringLiteral("11");
    playlist.clips = {clip};
    serverA->setPlaylist(QStringLiteral("PL33"), playlist);
    const QByteArray document = serverA->exportPlaylist("PL33").toUtf8();
    const QByteArray idList = ("Version2.0\n" + sidA + " 111A x \\" + sidB + "\\ 222B y\n").toUtf8();

    // A pair whose list names no server stays.
    ASSERT_TRUE(gw.dropForRetrieval("orphan", document, "111A x 222B y z\n"));
    ASSERT_TRUE(gw.dropForRetrieval("back", document, idList));
    ASSERT_TRUE(pumpUntil([&] { return serverB->playlists().contains("PL12"); }, 3000));
    ASSERT_TRUE(pumpUntil([&] { return gw.shareFiles("retrieve") == QStringList{"orphan.txt", "orphan.xml"}; },
                          3000));
    const qvr::VflObject stored = serverB->playlists().value("PL12");
    EXPECT_EQ(stored.name, "Back");
    EXPECT_EQ(stored.location, "PL12");
    ASSERT_EQ(stored.clips.size(), 1);
    EXPECT_EQ(stored.clips.at(0).serverId, sidB);
    EXPECT_EQ(stored.clips.at(0).clipId, "222B");
    EXPECT_TRUE(stored.clips.at(0).umid.startsWith("222222")) << qPrintable(stored.clips.at(0).umid);
    EXPECT_FALSE(serverA->playlists().contains("PL12"));
}

// Documents nested deeper than any document of the system, or larger than
// the cap, stay on the share; the worker lives on and takes the next one.
TEST_F(MgwArchiveNetTest, RetrievedDocumentsNestedTooDeepOrTooLargeStayOnTheShare)
{
    const QString sidA = serverA->serverId();
    const QString sidB = serverB->serverId();
    qvr::VflObject playlist;
    playlist.name = QStringLiteral("Back");
    qvr::VflClip clip;
    clip.serverId = sidA;
    clip.clipId = QStringLiteral("111A");
    clip.umid = QStringLiteral("11");
    playlist.clips = {clip};
    serverA->setPlaylist(QStringLiteral("PL33"), playlist);
    const QByteArray document = serverA->exportPlaylist("PL33").toUtf8();
    ASSERT_TRUE(document.endsWith("</qvr>"));
    const QByteArray idList = ("Version2.0\n" + sidA + " 111A x \\" + sidB + "\\ 222B y\n").toUtf8();
    auto nested = [&](int depth) {
        return document.left(document.size() - 6) + QByteArray("<x>").repeated(depth) +
               QByteArray("</x>").repeated(depth) + "</qvr>";
    };
    QByteArray huge = document;
    huge.append(QByteArray(kMgwMaxShareFileBytes + 1 - huge.size(), ' '));
    const struct {
        const char *name;
        QByteArray bytes;
        bool taken;
    } cases[] = {
        {"deep64", nested(64), true},
        {"deep20000", nested(20000), false},
        {"deep60000", nested(60000), false},
        {"huge", huge, false},
    };
    QStringList left;
    int taken = 0;
    for (const auto &c : cases) {
        ASSERT_TRUE(gw.dropForRetrieval(c.name, c.bytes, idList));
        if (c.taken)
            ++taken;
        else
            left << QString::fromLatin1(c.name) + ".txt" << QString::fromLatin1(c.name) + ".xml";
    }
    // The last pair is a plain document: once it is taken, every pair above
    // has been looked at.
    ASSERT_TRUE(gw.dropForRetrieval("zlast", document, idList));
    ++taken;
    left.sort();
    ASSERT_TRUE(pumpUntil([&] { return gw.shareFiles("retrieve") == left; }, 5000))
        << qPrintable(gw.shareFiles("retrieve").join(' '));
    EXPECT_EQ(serverB->playlists().size(), taken);
}

// The statuses a schedule went through, from its pushes 2003.
QList<int> statusesOf(const QList<Push> &pushes, const QString &id)
{
    QList<int> out;
    for (const Push &p : pushes) {
        QDataStream ds(p.payload);
        reader(ds);
        qvr::ScheduleInfo s;
        ds >> s;
        if (s.id == id && (out.isEmpty() || out.last() != s.master.status))
            out.append(s.master.status);
    }
    return out;
}

qvr::ScheduleInfo madeClipSchedule(const QString &serverId, const QString &jobId, int status)
{
    qvr::ScheduleInfo s;
    s.id = QStringLiteral("{sched-1}");
    s.serverId = serverId;
    s.name = QStringLiteral("Scheduled");
    s.port = 1;
    s.type = 2;
    s.startDate = QDate::currentDate();
    s.endDate = s.startDate;
    s.start = 0x0A000000;
    s.end = 0x0A010000;
    s.master.clipId = QStringLiteral("111A");
    s.master.clipUmid = QStringLiteral("1111");
    s.master.jobId = jobId;
    s.master.mgwId = kGatewayId;
    s.master.mgwDriveId = QStringLiteral("D1");
    s.master.mgwFolderId = QStringLiteral("F1");
    s.master.status = status;
    return s;
}

TEST_F(MgwArchiveNetTest, ScheduleClipIsArchivedAndFollowed)
{
    gw.setProgressStep(50);
    const QString file = share.path() + "/Schedules.xml";
    const qvr::ScheduleInfo made = madeClipSchedule(serverA->serverId(), QString(), 4);
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(schedulesToXml({{made.id, made}}, 0));
    }
    ScheduleManager schedules(file, 600000, 600000);
    ScheduleRequest edit;
    edit.names = made.name;
    edit.type = made.type;
    edit.startDate = made.startDate;
    edit.endDate = made.endDate;
    edit.start = made.start;
    edit.end = made.end;
    edit.masterGatewayId = made.master.mgwId;
    edit.masterDriveId = made.master.mgwDriveId;
    edit.masterFolderId = made.master.mgwFolderId;
    schedules.editSchedule(made, edit, 0);
    auto statusNow = [&] {
        for (const qvr::ScheduleInfo &s : schedules.schedules())
            if (s.id == made.id)
                return s.master;
        return qvr::ScheduleClip();
    };
    ASSERT_TRUE(pumpUntil([&] { return statusNow().status == 7; }, 5000)) << statusNow().status;
    EXPECT_EQ(statusNow().progress, 100);
    EXPECT_EQ(statusNow().jobId, "J1");
    // Each status pushed: archive job created, archiving, finished.
    const QList<int> seen = statusesOf(pushes.withId(2003), made.id);
    EXPECT_TRUE(seen.endsWith(7));
    EXPECT_TRUE(seen.contains(5));
    EXPECT_TRUE(seen.contains(6));
    EXPECT_EQ(requestsOf("POST", "/library/catalogs").size(), 1);

    // A gateway that is gone: the archive fails with its message.
    qvr::ScheduleInfo other = made;
    other.master.mgwId = QStringLiteral("MGW@127.0.0.99");
    edit.masterGatewayId = other.master.mgwId;
    schedules.editSchedule(other, edit, 0);
    EXPECT_EQ(statusNow().status, -3);
    EXPECT_EQ(statusNow().text7, "MGW not found: MGW@127.0.0.99");
}

TEST_F(MgwArchiveNetTest, SchedulePairIsArchivedTogetherWithItsRelinkInformation)
{
    gw.setProgressStep(50);
    const QString file = share.path() + "/Schedules.xml";
    qvr::ScheduleInfo primary = madeClipSchedule(serverA->serverId(), QString(), 4);
    primary.withProxy = true;
    qvr::ScheduleInfo proxy = primary;
    proxy.id = QStringLiteral("{sched-2}");
    proxy.parentId = primary.id;
    proxy.name = QStringLiteral("Scheduled proxy");
    proxy.port = 2;
    proxy.master.clipId = QStringLiteral("112B");
    proxy.master.clipUmid = QStringLiteral("2222");
    proxy.master.mgwDriveId = QStringLiteral("D2");
    proxy.master.mgwFolderId = QStringLiteral("F2");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(schedulesToXml({{primary.id, primary}, {proxy.id, proxy}}, 0));
    }
    ScheduleManager schedules(file, 600000, 600000);
    auto clipOf = [&](const QString &id) {
        for (const qvr::ScheduleInfo &s : schedules.schedules())
            if (s.id == id)
                return s.master;
        return qvr::ScheduleClip();
    };
    ScheduleRequest edit;
    edit.names = primary.name + QStringLiteral("\n") + proxy.name;
    edit.type = primary.type;
    edit.startDate = primary.startDate;
    edit.endDate = primary.endDate;
    edit.start = primary.start;
    edit.end = primary.end;
    edit.withProxy = true;
    edit.masterGatewayId = kGatewayId;
    edit.masterDriveId = QStringLiteral("D1");
    edit.masterFolderId = QStringLiteral("F1");
    edit.proxyGatewayId = kGatewayId;
    edit.proxyDriveId = QStringLiteral("D2");
    edit.proxyFolderId = QStringLiteral("F2");
    // The edit asks for the pair's relink key; its answer archives both.
    schedules.editSchedule(primary, edit, 0);
    ASSERT_TRUE(pumpUntil([&] { return clipOf(primary.id).status == 7 && clipOf(proxy.id).status == 7; }, 5000))
        << clipOf(primary.id).status << " " << clipOf(proxy.id).status;

    const QList<SimGateway::Request> adds = requestsOf("POST", "/library/catalogs");
    ASSERT_EQ(adds.size(), 2);
    QByteArray master, proxyDoc;
    for (const SimGateway::Request &r : adds)
        (r.body.contains("C1001.mxf") ? master : proxyDoc) = r.body;
    auto textOf = [](const QByteArray &doc, const char *name) {
        const QByteArray open = QByteArray("<") + name + ">";
        const int at = doc.indexOf(open);
        return at < 0 ? QByteArray() : doc.mid(at + open.size(), doc.indexOf("</", at) - at - open.size());
    };
    EXPECT_EQ(textOf(master, "mediaType"), "Master") << master.constData();
    EXPECT_EQ(textOf(proxyDoc, "mediaType"), "Proxy") << proxyDoc.constData();
    EXPECT_EQ(textOf(master, "mode"), "ISO");
    EXPECT_EQ(textOf(master, "clipName"), "Scheduled");
    EXPECT_EQ(textOf(proxyDoc, "clipName"), "Scheduled");
    EXPECT_FALSE(textOf(master, "relinkKey").isEmpty());
    EXPECT_EQ(textOf(master, "relinkKey"), textOf(proxyDoc, "relinkKey"));
    EXPECT_EQ(textOf(proxyDoc, "driveId"), "D2");

    // A pair with no gateway named cannot be linked: both fail.
    edit.masterGatewayId.clear();
    edit.proxyGatewayId.clear();
    schedules.editSchedule(primary, edit, 0);
    EXPECT_EQ(clipOf(primary.id).status, -3);
    EXPECT_EQ(clipOf(proxy.id).status, -3);
    EXPECT_EQ(requestsOf("POST", "/library/catalogs").size(), 2);
}

TEST_F(MgwArchiveNetTest, ScheduleJobsAreFollowedAgainAfterAReconnection)
{
    gw.setProgressStep(50);
    const QString job = gw.startJob("D1", serverA->serverId(), serverA->clipFilePath("111A", false));
    const QString file = share.path() + "/Schedules.xml";
    const qvr::ScheduleInfo running = madeClipSchedule(serverA->serverId(), job, 6);
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(schedulesToXml({{running.id, running}}, 0));
    }
    ScheduleManager schedules(file, 600000, 600000);
    schedules.mgwConnected(kGatewayId);
    auto master = [&] {
        for (const qvr::ScheduleInfo &s : schedules.schedules())
            if (s.id == running.id)
                return s.master;
        return qvr::ScheduleClip();
    };
    ASSERT_TRUE(pumpUntil([&] { return master().status == 7; }, 5000)) << master().status;
    EXPECT_EQ(master().progress, 100);
}

TEST_F(MgwArchiveNetTest, ScheduleArchiveCancelledByTheOperator)
{
    gw.setProgressStep(1);
    const QString job = gw.startJob("D1", serverA->serverId(), serverA->clipFilePath("111A", false));
    const QString file = share.path() + "/Schedules.xml";
    const qvr::ScheduleInfo running = madeClipSchedule(serverA->serverId(), job, 6);
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(schedulesToXml({{running.id, running}}, 0));
    }
    ScheduleManager schedules(file, 600000, 600000);
    schedules.execSchedule(running.id, 2);
    ASSERT_TRUE(pumpUntil([&] { return requestsOf("PUT", "/library/jobs/" + job + "/cancel-request").size() == 1; },
                          3000));
    for (const qvr::ScheduleInfo &s : schedules.schedules()) {
        if (s.id == running.id) {
            EXPECT_EQ(s.master.status, -5);
        }
    }
}

TEST_F(MgwArchiveNetTest, GatewayWorkerThatDoesNotEndIsLeftRunning)
{
    mgr->setWorkerStopWaitMs(50);
    QMutex gate;
    gate.lock();
    std::atomic<bool> entered{false};
    QMetaObject::invokeMethod(ctrl->proxy(), [&] {
        entered = true;
        gate.lock();  // holds the worker until the test lets it go
        gate.unlock();
    });
    ASSERT_TRUE(pumpUntil([&] { return entered.load(); }, 3000));
    const int before = MgwManager::detachedCount();
    MgwCtrl *raw = ctrl.get();
    ctrl.reset();
    mgr->removeMgw(kGatewayAddress);
    EXPECT_EQ(MgwManager::detachedCount(), before + 1);
    EXPECT_EQ(raw->id(), kGatewayId);  // still alive
    EXPECT_TRUE(raw->workerRunning());
    gate.unlock();
    // Once the worker ends, the kept gateway goes.
    ASSERT_TRUE(pumpUntil([&] { return MgwManager::detachedCount() == before; }, 3000));
}

} // namespace

namespace {

TEST(MgwIdentifyNetTest, SimulatedGatewayIdentifiesAndLeaves)
{
    qvrm_test::ManagerHarness h;
    h.options().commandSide = true;
    ASSERT_TRUE(h.start());
    Pushes pushes;
    MgwManager mgr;
    GatewaySettings settings;
    SimGateway gw;
    ASSERT_TRUE(gw.start(QHostAddress(loopback(5))));
    gw.setDrives({drive("D1", "CART1")});
    settings.httpPort = gw.port();
    settings.applicationId = QStringLiteral("7c30f9e2-5d41-4b8a-9e67-2f0d83a1c5b4");
    mgr.setGatewaySettings(settings);
    mgr.setPushSink(&pushes);

    // The manager's side answers from this thread's event loop.
    bool identified = false;
    ASSERT_TRUE(qvrm_test::runClient<bool>(
        [&] { return gw.identifyAt(QStringLiteral("127.0.0.1"), h.commandPort(), 4); }, &identified, 10000));
    ASSERT_TRUE(identified);
    const QString id = QStringLiteral("MGW@") + loopback(5);
    ASSERT_TRUE(pumpUntil([&] { return mgr.getMgw(id) && mgr.getMgw(id)->drives().size() == 1; }, 5000));
    EXPECT_EQ(mgr.getMgw(id)->clientKind(), 4);
    gw.leaveManager();
    ASSERT_TRUE(pumpUntil([&] { return !mgr.getMgw(id); }, 5000));
    mgr.setPushSink(nullptr);
    h.stop();
}

} // namespace
