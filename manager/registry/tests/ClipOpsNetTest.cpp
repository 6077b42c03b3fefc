// Clip ids, clip operations, loads, registrations with their status snapshot
// and the server information changes, against simulated servers on their
// own loopback addresses.

#include <gtest/gtest.h>

#include <QDataStream>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include "Cmd.h"
#include "MakeClipParam.h"
#include "ManagerSettings.h"
#include "ManagerTestHarness.h"
#include "QVRDeviceCtrl.h"
#include "QVRDeviceManager.h"
#include "RegistryTestSupport.h"
#include "RecRemainTimeClass.h"
#include "ServerCtrlModule.h"
#include "ServerFileInfo.h"
#include "ServerSdkLog.h"

namespace {

const QString kClient = QStringLiteral("QVR:127.0.0.1:41001");
const QString kOther = QStringLiteral("QVR:127.0.0.1:41002");

using qvrm_test::SimServer;

SimClip simClip(uint16_t fileId, const std::string& clipId, uint8_t umidByte)
{
    return qvrm_test::simClip(fileId, clipId, umidByte, 600, u"ops clip");
}

template <class T>
QVector<T> payloadFields(const QByteArray& payload, int count)
{
    QVector<T> out;
    QDataStream ds(payload);
    ds.setVersion(QDataStream::Qt_5_15);
    for (int i = 0; i < count; ++i) {
        T v;
        ds >> v;
        out << v;
    }
    return out;
}

class ClipOps : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_h.options().ctrlReadyWaitMs = 5000;
        m_h.options().readyWaitMs = 5000;
        ASSERT_TRUE(m_h.start());
        m_mgr = &m_h.registry();
    }
    void TearDown() override { m_h.stop(); }

    // A server at address with the given clips, registered and ready.
    QVRDeviceManager::CtrlPtr startServer(const char* address, uint32_t serial, const std::vector<SimClip>& clips,
                                          SimServer** out = nullptr)
    {
        return m_h.startServer(address, serial, clips, out);
    }

    QString entryFileName(QVRDeviceCtrl& ctrl, const QString& clipId)
    {
        QMutexLocker lock(&ctrl.clipMutex());
        const qvr::ClipInfo* c = ctrl.clipInfo(clipId);
        return c ? c->fileName : QStringLiteral("<none>");
    }

    QVector<qint16> idsToClient(const QString& client)
    {
        QVector<qint16> ids;
        for (const RecordedPush& p : m_sink.all())
            if (p.route == RecordedPush::Client && p.clientId == client)
                ids << p.id;
        return ids;
    }

    RecordingSink m_sink;
    qvrm_test::ManagerHarness m_h;
    QVRDeviceManager* m_mgr = nullptr;
};

}  // namespace

TEST(ClipIdText, OnlyThreeDigitsAndALetterAToF)
{
    const struct {
        const char* text;
        bool valid;
    } cases[] = {{"111A", true}, {"000F", true}, {"999C", true}, {"111G", false}, {"111a", false},
                 {"11A", false}, {"1111A", false}, {"../A", false}, {"", false}, {"1 1A", false}};
    for (const auto& c : cases)
        EXPECT_EQ(isValidClipId(QString::fromLatin1(c.text)), c.valid) << c.text;
}

TEST_F(ClipOps, ReservationsHoldAnIdUntilReleasedAndRefuseTakenOrBadIds)
{
    QVRDeviceManager::CtrlPtr ctrl = startServer("127.0.0.2", 0x15000012u, {simClip(10, "111A", 0x11)});
    ASSERT_TRUE(ctrl);
    const QString id = ctrl->serverId();
    ASSERT_EQ(entryFileName(*ctrl, QStringLiteral("111A")), QStringLiteral("C1010"));
    ASSERT_TRUE(m_mgr->registerNotification(id, kClient, 1));

    {
        QMutexLocker lock(&ctrl->clipMutex());
        EXPECT_EQ(ctrl->findFreeClipId({}, false), QStringLiteral("111B"));
        EXPECT_EQ(ctrl->findFreeClipId({{QStringLiteral("111B"), QString()}}, false), QStringLiteral("111C"));
    }
    m_sink.clear();
    QString token;
    ASSERT_TRUE(ctrl->reserveClipId(QStringLiteral("111B"), true, 7, &token));
    EXPECT_EQ(token, QStringLiteral("100"));
    qvr::ClipInfo reserved;
    ASSERT_TRUE(ctrl->clipCopy(QStringLiteral("111B"), &reserved));
    EXPECT_EQ(reserved.fileName, QStringLiteral("CLIP_RESERVED"));
    EXPECT_EQ(reserved.clipName, QStringLiteral("Creating..."));
    const QVector<RecordedPush> p120 = m_sink.toClientOf(kClient, 120);
    ASSERT_EQ(p120.size(), 1);
    {
        QDataStream ds(p120[0].payload);
        ds.setVersion(QDataStream::Qt_5_15);
        QString sid, cid;
        bool on = false;
        qint32 type = 0;
        ds >> sid >> cid >> on >> type;
        EXPECT_EQ(sid, id);
        EXPECT_EQ(cid, QStringLiteral("111B"));
        EXPECT_TRUE(on);
        EXPECT_EQ(type, 7);
    }
    // A reserved entry is no longer free, and shows in a full listing.
    {
        QMutexLocker lock(&ctrl->clipMutex());
        EXPECT_EQ(ctrl->findFreeClipId({}, false), QStringLiteral("111C"));
    }
    QVector<qvr::ClipInfo> all;
    ASSERT_TRUE(ctrl->searchClips(all, 0, {}));
    QStringList ids;
    for (const qvr::ClipInfo& c : all)
        ids << c.clipId;
    EXPECT_EQ(ids, (QStringList{QStringLiteral("111A"), QStringLiteral("111B")}));

    const struct {
        const char* clipId;
        const char* why;
    } refused[] = {{"111B", "reserved already"}, {"111A", "a real clip"}, {"11B", "bad id"}, {"../x", "bad id"},
                   {"111G", "bad letter"}};
    for (const auto& r : refused)
        EXPECT_FALSE(ctrl->reserveClipId(QString::fromLatin1(r.clipId), false, 0)) << r.clipId << ": " << r.why;
    EXPECT_EQ(entryFileName(*ctrl, QStringLiteral("111A")), QStringLiteral("C1010")) << "the real clip is untouched";

    m_sink.clear();
    ctrl->unreserveClipId(QStringLiteral("111B"), true);
    EXPECT_TRUE(entryFileName(*ctrl, QStringLiteral("111B")).isEmpty());
    EXPECT_EQ(m_sink.toClientOf(kClient, 102).size(), 1);
    EXPECT_TRUE(ctrl->reservationsCopy().isEmpty());
    ASSERT_TRUE(ctrl->reserveClipId(QStringLiteral("111B"), false, 0, &token));
    EXPECT_EQ(token, QStringLiteral("101")) << "the next token after a release";
    ctrl->unreserveClipId(QStringLiteral("111B"), false);

    // Without clip pages no id is chosen; with pages 0 and 5, page 5 comes first.
    QString chosen;
    EXPECT_FALSE(ctrl->reserveClipId(QString(), false, 0, &token, &chosen));
    EXPECT_TRUE(chosen.isEmpty());
    ServerEntry entry;
    ManagerSettings::instance()->serverEntry(id, &entry);
    entry.clipPages = {0, 5};
    ManagerSettings::instance()->setServerEntry(id, entry);
    ASSERT_TRUE(ctrl->reserveClipId(QString(), false, 0, &token, &chosen));
    EXPECT_EQ(chosen, QStringLiteral("511A"));
    EXPECT_EQ(entryFileName(*ctrl, QStringLiteral("511A")), QStringLiteral("CLIP_RESERVED"));
}

TEST_F(ClipOps, ClipOrRecordTrainByText)
{
    QVRDeviceManager::CtrlPtr ctrl = startServer("127.0.0.3", 0x15000013u, {simClip(10, "111A", 0x11)});
    ASSERT_TRUE(ctrl);
    SimServer& s = m_h.sims().back();
    SimClip rt;
    rt.entryType = 0x80;
    rt.fileId = 7;
    rt.fileName = "RT0007";
    rt.length = 900;
    ASSERT_TRUE(s.push->sendInsert([&] {
        const auto r = rt.ToRecord();
        return QByteArray(reinterpret_cast<const char*>(r.data()), int(r.size()));
    }()));
    ASSERT_TRUE(pumpUntil([&] { return ctrl->recordTrainCount() == 1; }, 5000));
    {
        QMutexLocker lock(&ctrl->clipMutex());
        const qvr::RecordTrainInfo* clip = ctrl->clipOrRecordTrain(QStringLiteral("111A"));
        ASSERT_TRUE(clip);
        EXPECT_EQ(clip->fileName, QStringLiteral("C1010"));
    }
    const struct {
        const char* text;
        bool found;
    } cases[] = {{"RT@7", true}, {"RT@8", false}, {"RT@x", false}, {"RT@", false}, {"RT7", false}, {"111G", false}};
    for (const auto& c : cases) {
        QMutexLocker lock(&ctrl->clipMutex());
        EXPECT_EQ(ctrl->clipOrRecordTrain(QString::fromLatin1(c.text)) != nullptr, c.found) << c.text;
    }
    QVector<qvr::RecordTrainInfo> trains;
    ASSERT_TRUE(ctrl->searchRecordTrains(trains, 0, {}));
    ASSERT_EQ(trains.size(), 1);
    EXPECT_EQ(trains[0].fileName, QStringLiteral("RT0007"));
}

TEST_F(ClipOps, OpenEndClipWithAnUnknownParentIsQueuedButNeverReachesTheServer)
{
    SimServer* s = nullptr;
    QVRDeviceManager::CtrlPtr ctrl = startServer("127.0.0.4", 0x15000014u, {simClip(10, "111A", 0x11)}, &s);
    ASSERT_TRUE(ctrl);
    s->control->Model()->ClearReceived();
    MakeClipParam p;
    p.clipId = QStringLiteral("113A");
    p.value3 = 2;
    p.value4 = 10;
    p.value8 = 0x7777;
    std::atomic<bool> noParent{false};
    setServerSdkLogObserver([&](int, const QString& line) {
        if (line.contains(QStringLiteral("Can't create open end clip because couldn't get the source file info.")))
            noParent = true;
    });
    EXPECT_TRUE(ctrl->makeClips({p}, true)) << "the module takes the open-end request";
    pumpUntil([&] { return noParent.load(); }, 2000);
    setServerSdkLogObserver(nullptr);
    EXPECT_TRUE(noParent.load());
    for (const SimSiteCommand& c : s->control->Model()->SiteCommands())
        EXPECT_FALSE(c.c1 == 0xF3 && c.c2 == 0x43) << "no open-end create reaches the server";
}

TEST_F(ClipOps, MakeClipWithAnUnknownParentIsQueuedButNeverReachesTheServer)
{
    SimServer* s = nullptr;
    QVRDeviceManager::CtrlPtr ctrl = startServer("127.0.0.6", 0x15000016u, {simClip(10, "111A", 0x11)}, &s);
    ASSERT_TRUE(ctrl);
    s->control->Model()->ClearReceived();
    MakeClipParam p;
    p.clipId = QStringLiteral("114A");
    p.value3 = 2;
    p.value4 = 10;
    p.value5 = 100;
    p.value8 = 0x7777;
    // The queued command runs on the module's thread and finds no parent.
    std::atomic<bool> noParent{false};
    setServerSdkLogObserver([&](int, const QString& line) {
        if (line.contains(QStringLiteral("Can't create clip because couldn't get the source file info.")))
            noParent = true;
    });
    EXPECT_TRUE(ctrl->makeClips({p}, false)) << "the module takes the request";
    pumpUntil([&] { return noParent.load(); }, 2000);
    setServerSdkLogObserver(nullptr);
    EXPECT_TRUE(noParent.load());
    for (const SimSiteCommand& c : s->control->Model()->SiteCommands())
        EXPECT_NE(c.kind, "CreateSubClipWithShort");
}

TEST_F(ClipOps, MakeClipsRefusesBadIdsAndUndoesLinksToAnUnregisteredSource)
{
    QVRDeviceManager::CtrlPtr ctrl = startServer("127.0.0.5", 0x15000015u, {simClip(10, "111A", 0x11)});
    ASSERT_TRUE(ctrl);
    const QString id = ctrl->serverId();

    // Bad ids change nothing.
    const struct {
        const char* clipId;
        const char* sourceServer;
        const char* sourceClip;
    } bad[] = {{"11B", "", ""}, {"112A", "../../x", "111A"}, {"112A", "15000099", "1/1A"}, {"112A", "1500009", "111A"}};
    for (const auto& b : bad) {
        MakeClipParam p;
        p.clipId = QString::fromLatin1(b.clipId);
        p.text10 = QString::fromLatin1(b.sourceServer);
        p.text11 = QString::fromLatin1(b.sourceClip);
        EXPECT_FALSE(ctrl->makeClips({p}, false)) << b.clipId << " " << b.sourceServer << " " << b.sourceClip;
    }
    EXPECT_TRUE(ctrl->reservationsCopy().isEmpty());
    EXPECT_TRUE(entryFileName(*ctrl, QStringLiteral("112A")).isEmpty());

    // A clip made by a server that is not registered: no link, no
    // redirection; the id stays reserved here.
    MakeClipParam p;
    p.clipId = QStringLiteral("112A");
    p.text10 = QStringLiteral("15000099");
    p.text11 = QStringLiteral("333C");
    p.value12 = 2;
    EXPECT_TRUE(ctrl->makeClips({p}, false)) << "no clip of this server failed";
    QString target[2];
    EXPECT_FALSE(ctrl->linkTarget(QStringLiteral("112A"), target));
    EXPECT_TRUE(m_mgr->clipRedirect(ServerClipId(QStringLiteral("15000099"), QStringLiteral("333C"))).serverId.isEmpty());
    EXPECT_EQ(entryFileName(*ctrl, QStringLiteral("112A")), QStringLiteral("CLIP_RESERVED"));
    EXPECT_EQ(ctrl->clipState(QStringLiteral("112A")), 2) << "the level is kept";

    // A call that fails on its second item gives back the id it reserved
    // for the first one.
    MakeClipParam first;
    first.clipId = QStringLiteral("113A");
    first.text10 = QStringLiteral("15000099");
    first.text11 = QStringLiteral("333D");
    MakeClipParam taken;
    taken.clipId = QStringLiteral("111A");   // a real clip
    EXPECT_FALSE(ctrl->makeClips({first, taken}, false));
    EXPECT_TRUE(entryFileName(*ctrl, QStringLiteral("113A")).isEmpty());
    EXPECT_EQ(ctrl->reservationsCopy().size(), 1) << "only 112A stays reserved";
    (void)id;
}

TEST_F(ClipOps, LoadClipOnAPortReachesTheServerAsOpenCueAndPlay)
{
    SimServer* s = nullptr;
    QVRDeviceManager::CtrlPtr ctrl = startServer("127.0.0.6", 0x15000016u, {simClip(10, "111A", 0x11)}, &s);
    ASSERT_TRUE(ctrl);
    qvr::ClipInfo clip;
    ASSERT_TRUE(ctrl->clipCopy(QStringLiteral("111A"), &clip));
    ServerFileInfo file;
    QVRDeviceCtrl::clipToFileInfo(clip, file);
    file.clipIdText = QStringLiteral("111A");
    EXPECT_EQ(file.serverSerial, 0x15000016u);
    EXPECT_EQ(ctrl->module().serialNumber(), 0x15000016u);

    // A clip of a server that is not registered is refused here.
    ServerFileInfo foreign = file;
    foreign.serverSerial = 0x15000099u;
    EXPECT_FALSE(ctrl->loadClip(1, foreign, 100, 0, 0, 0));

    s->control->Model()->ClearReceived();
    ASSERT_TRUE(ctrl->loadClip(1, file, 100, 0, 0, 0));
    ASSERT_TRUE(pumpUntil([&] {
        const SimPort p = s->control->Model()->Port(1);
        return p.loadedFile == "C1010" && p.state == SimPlayState::Playing;
    }, 5000)) << "port 1 loaded: " << s->control->Model()->Port(1).loadedFile << " after "
               << [&] {
                      std::string k;
                      for (const SimSiteCommand& c : s->control->Model()->SiteCommands())
                          k += c.kind + "(" + std::to_string(c.port) + ") ";
                      return k;
                  }();
    // On the wire: the file is opened and cued on port 1 (by its file id),
    // then played there.
    QStringList kinds;
    std::vector<uint8_t> openData;
    for (const SimSiteCommand& c : s->control->Model()->SiteCommands())
        if (c.port == 1) {
            kinds << QString::fromStdString(c.kind);
            if (c.kind == "ShareOpenAndCueup")
                openData = c.data;
        }
    ASSERT_GE(kinds.size(), 2);
    EXPECT_EQ(kinds.mid(kinds.size() - 2), (QStringList{QStringLiteral("ShareOpenAndCueup"), QStringLiteral("PlayOnly")}))
        << kinds.join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(openData.empty());
}

TEST_F(ClipOps, RegistrationSendsTheCurrentStatusAtOnceAndLocalMarksAreExclusive)
{
    QVRDeviceManager::CtrlPtr ctrl = startServer("127.0.0.7", 0x15000017u, {simClip(10, "111A", 0x11)});
    ASSERT_TRUE(ctrl);
    const QString id = ctrl->serverId();
    m_sink.clear();
    ASSERT_TRUE(m_mgr->registerNotification(id, kClient, 1));
    EXPECT_EQ(idsToClient(kClient), (QVector<qint16>{109, 109, 109, 131, 111, 2008}));
    QVector<int> bits;
    for (const RecordedPush& p : m_sink.all())
        if (p.route == RecordedPush::Client && p.clientId == kClient)
            bits << p.bitsOrKind;
    EXPECT_EQ(bits, (QVector<int>{1, 1, 1, 4, 512, 0}));
    const QVector<RecordedPush> domains = m_sink.toClientOf(kClient, 131);
    ASSERT_EQ(domains.size(), 1);
    EXPECT_EQ(payloadFields<qint32>(domains[0].payload, 2), (QVector<qint32>{100, 101}));
    const QVector<RecordedPush> items = m_sink.toClientOf(kClient, 109);
    EXPECT_EQ(payloadFields<qint32>(items[0].payload, 1), QVector<qint32>{1});
    EXPECT_EQ(payloadFields<qint32>(items[2].payload, 1), QVector<qint32>{5});

    // Bad server ids are refused and stored nowhere.
    EXPECT_FALSE(m_mgr->registerNotification(QStringLiteral("../../etc"), kClient, 1));
    EXPECT_TRUE(m_mgr->notifyFilters(QStringLiteral("../../etc")).isEmpty());

    // The local mark: one client at a time.
    m_sink.clear();
    ASSERT_TRUE(m_mgr->registerNotification(id, kOther, -1));
    EXPECT_FALSE(m_mgr->registerNotification(id, kClient, -1));
    EXPECT_EQ(m_mgr->notifyFilters(id).value(kClient), 1) << "the refused local registration stored nothing";
    auto lastLocalFlag = [&] {
        const QVector<RecordedPush> p = m_sink.withId(118);
        if (p.isEmpty())
            return -1;
        QDataStream ds(p.last().payload);
        ds.setVersion(QDataStream::Qt_5_15);
        qvr::ServerInfo info;
        ds >> info;
        return info.flag6 ? 1 : 0;
    };
    EXPECT_EQ(lastLocalFlag(), 1);
    m_sink.clear();
    m_mgr->releaseClient(kOther);
    EXPECT_EQ(lastLocalFlag(), 0);
    EXPECT_FALSE(m_mgr->notifyFilters(id).contains(kOther));
    EXPECT_TRUE(m_mgr->registerNotification(id, kClient, -1)) << "the mark is free again";

    // A client that is not local leaves without a push.
    m_sink.clear();
    ASSERT_TRUE(m_mgr->registerNotification(id, kOther, 6));
    m_sink.clear();
    m_mgr->releaseClient(kOther);
    EXPECT_TRUE(m_sink.withId(118).isEmpty());
}

TEST_F(ClipOps, ServerInformationChangesAndClipRemovalRights)
{
    QVRDeviceManager::CtrlPtr a = startServer("127.0.0.8", 0x15000018u, {simClip(10, "111A", 0x11), simClip(11, "211A", 0x12)});
    QVRDeviceManager::CtrlPtr b = startServer("127.0.0.9", 0x15000019u, {simClip(10, "111A", 0x21)});
    ASSERT_TRUE(a && b);
    const QString idA = a->serverId();
    const QString idB = b->serverId();

    // Server B holds a playlist that uses clip 211A of server A.
    qvr::VflObject pl;
    pl.location = QStringLiteral("PL11");
    qvr::VflClip item;
    item.serverId = idA;
    item.clipId = QStringLiteral("211A");
    pl.clips << item;
    b->setPlaylist(pl.location, pl);

    auto setEntry = [&](bool readWrite, QList<int> protectedPages) {
        ServerEntry e;
        ManagerSettings::instance()->serverEntry(idA, &e);
        e.canReadWrite = readWrite;
        e.clipProtectedPages = protectedPages;
        ManagerSettings::instance()->setServerEntry(idA, e);
    };
    const struct {
        const char* what;
        bool readWrite;
        QList<int> protectedPages;
        QStringList clips;
        bool expected;
        QMap<QString, bool> removable;
    } cases[] = {
        {"unused clip", true, {}, {QStringLiteral("111A")}, true, {{QStringLiteral("111A"), true}}},
        {"clip in another server's playlist", true, {}, {QStringLiteral("111A"), QStringLiteral("211A")}, false,
         {{QStringLiteral("111A"), true}, {QStringLiteral("211A"), false}}},
        {"protected page", true, {1}, {QStringLiteral("111A")}, false, {{QStringLiteral("111A"), false}}},
        {"no read-write right", false, {}, {QStringLiteral("111A")}, false, {}},
    };
    for (const auto& c : cases) {
        setEntry(c.readWrite, c.protectedPages);
        QMap<QString, bool> removable;
        EXPECT_EQ(m_mgr->canRemoveClips(idA, c.clips, &removable), c.expected) << c.what;
        EXPECT_EQ(removable, c.removable) << c.what;
    }
    EXPECT_FALSE(m_mgr->canRemoveClips(QStringLiteral("nothex!!"), {QStringLiteral("111A")}, nullptr));

    // Port names: settings, the server record, push 2007 to kinds 1 and 3 only.
    m_sink.clear();
    m_mgr->setPortName(qvr::ServerPort(idB, 2), QStringLiteral("CAM3"));
    ServerEntry eb;
    ASSERT_TRUE(ManagerSettings::instance()->serverEntry(idB, &eb));
    EXPECT_EQ(eb.portNames.value(2), QStringLiteral("CAM3"));
    bool seen = false;
    for (const qvr::ServerInfo& i : m_mgr->getServerInfos())
        if (i.id == idB) {
            seen = true;
            EXPECT_EQ(i.map23.value(2), QStringLiteral("CAM3"));
        }
    EXPECT_TRUE(seen);
    QVector<int> kinds;
    for (const RecordedPush& p : m_sink.withId(2007)) {
        EXPECT_EQ(p.route, RecordedPush::Kind);
        kinds << p.bitsOrKind;
    }
    EXPECT_EQ(kinds, (QVector<int>{1, 3}));
    EXPECT_TRUE(m_sink.withId(118).isEmpty());

    // Maintenance mode.
    m_sink.clear();
    m_mgr->applyMaintenanceMode(3);
    EXPECT_EQ(ManagerSettings::instance()->getMaintenanceMode(), 3);
    kinds.clear();
    for (const RecordedPush& p : m_sink.withId(2008)) {
        kinds << p.bitsOrKind;
        QDataStream ds(p.payload);
        ds.setVersion(QDataStream::Qt_5_15);
        qint32 mode = 0;
        bool noYta = false;
        ds >> mode >> noYta;
        EXPECT_EQ(mode, 3);
        EXPECT_TRUE(noYta);
    }
    EXPECT_EQ(kinds, (QVector<int>{1, 3}));

    // Transfer address: one of the server's own addresses only.
    EXPECT_FALSE(m_mgr->setTransferAddress(QStringLiteral("15000099"), QStringLiteral("127.0.0.8")));
    EXPECT_FALSE(m_mgr->setTransferAddress(idA, QStringLiteral("192.0.2.77")));
    EXPECT_EQ(a->transferAddress(), QStringLiteral("127.0.0.8"));
}

TEST_F(ClipOps, PlaylistTableCreateAndDelete)
{
    QVRDeviceManager::CtrlPtr ctrl = startServer("127.0.0.10", 0x1500001Au, {simClip(10, "111A", 0x11)});
    ASSERT_TRUE(ctrl);
    const QString id = ctrl->serverId();
    ASSERT_TRUE(m_mgr->registerNotification(id, kClient, 8));

    qvr::VflObject named;
    named.location = QStringLiteral("PL11");
    named.name = QStringLiteral("keep me");
    ctrl->setPlaylist(named.location, named);
    EXPECT_EQ(ctrl->createPlaylist(QStringLiteral("PL11")), 1);
    EXPECT_EQ(ctrl->playlists().value(QStringLiteral("PL11")).name, QStringLiteral("keep me"));

    qvr::VflObject full = named;
    qvr::VflClip item;
    item.serverId = id;
    item.clipId = QStringLiteral("111A");
    full.clips << item;
    ctrl->setPlaylist(full.location, full);
    EXPECT_EQ(ctrl->createPlaylist(QStringLiteral("PL11")), 0);
    EXPECT_EQ(ctrl->playlists().value(QStringLiteral("PL11")).clips.size(), 1) << "a playlist with clips stays";
    EXPECT_EQ(ctrl->createPlaylist(QStringLiteral("PL12")), 1);
    EXPECT_EQ(ctrl->createPlaylist(QStringLiteral("../PL")), 0);

    QVector<qvr::VflObject> listed;
    ASSERT_TRUE(ctrl->getPlaylists(listed));
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(listed[0].location, QStringLiteral("PL11"));
    EXPECT_EQ(listed[1].location, QStringLiteral("PL12"));

    m_sink.clear();
    EXPECT_TRUE(ctrl->deletePlaylist(QStringLiteral("PL11")));
    EXPECT_FALSE(ctrl->deletePlaylist(QStringLiteral("PL11")));
    const QVector<RecordedPush> p122 = m_sink.toClientOf(kClient, 122);
    ASSERT_EQ(p122.size(), 1);
    EXPECT_EQ(payloadFields<QString>(p122[0].payload, 2), (QVector<QString>{id, QStringLiteral("PL11")}));
}

TEST_F(ClipOps, LoadingAClipThatStandsForAnotherServersClipLoadsThatClip)
{
    SimServer* sa = nullptr;
    QVRDeviceManager::CtrlPtr a = startServer("127.0.0.11", 0x1500001Bu, {simClip(10, "111A", 0x11)}, &sa);
    QVRDeviceManager::CtrlPtr b = startServer("127.0.0.12", 0x1500001Cu, {simClip(20, "131B", 0x77)});
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(m_mgr->registerNotification(a->serverId(), kClient, 4));

    // Clip 211A of A holds the material of clip 131B of B.
    qvr::ClipInfo bClip;
    ASSERT_TRUE(b->clipCopy(QStringLiteral("131B"), &bClip));
    ServerFileInfo stand;
    QVRDeviceCtrl::clipToFileInfo(bClip, stand);
    stand.clipIdText = QStringLiteral("211A");
    stand.serverSerial = 0x1500001Bu;
    stand.fileId = 30;
    stand.secondText = QStringLiteral("1500001c:131B");
    a->applyClipUpdate(stand);
    qvr::ClipInfo aClip;
    ASSERT_TRUE(a->clipCopy(QStringLiteral("211A"), &aClip));
    ASSERT_EQ(aClip.value44, 0x1500001Cu);
    ASSERT_EQ(aClip.text45, QStringLiteral("131B"));

    ServerFileInfo request;
    QVRDeviceCtrl::clipToFileInfo(aClip, request);
    request.clipIdText = QStringLiteral("211A");
    request.inOffset = 5;
    request.outOffset = 50;

    // Different material: refused before anything reaches the server, and
    // the failure is reported for the port.
    ServerFileInfo wrong = request;
    wrong.materialId = QByteArray(16, char(0x55));
    sa->control->Model()->ClearReceived();
    m_sink.clear();
    EXPECT_FALSE(a->loadClip(2, wrong, 100, 0, -1, 0));
    const QVector<RecordedPush> failed = m_sink.toClientOf(kClient, 113);
    ASSERT_EQ(failed.size(), 1);
    {
        QDataStream ds(failed[0].payload);
        ds.setVersion(QDataStream::Qt_5_15);
        qint32 kind = 0, port = -1;
        QString sid, cid;
        bool ok = true;
        ds >> kind >> port >> sid >> cid >> ok;
        EXPECT_EQ(port, 2);
        EXPECT_FALSE(ok);
    }
    for (const SimSiteCommand& c : sa->control->Model()->SiteCommands())
        EXPECT_NE(c.port, 2) << c.kind;

    // Same material: B's file is what port 2 of A is asked to load.
    m_sink.clear();
    EXPECT_TRUE(a->loadClip(2, request, 100, 0, -1, 0));
    ASSERT_TRUE(pumpUntil([&] { return !m_sink.toClientOf(kClient, 113).isEmpty(); }, 5000));
    // The module was handed B's file: its load report names B's clip. (The
    // share-play open itself waits for the registry's share-play resources.)
    const RecordedPush done = m_sink.toClientOf(kClient, 113).first();
    QDataStream ds(done.payload);
    ds.setVersion(QDataStream::Qt_5_15);
    qint32 kind = 0, port = -1;
    QString sid, cid;
    ds >> kind >> port >> sid >> cid;
    EXPECT_EQ(port, 2);
    EXPECT_EQ(sid, QStringLiteral("1500001c"));
    EXPECT_EQ(cid, QStringLiteral("131B"));

    // A clip whose stand-in names its own server is loaded as it is.
    ServerFileInfo self = stand;
    self.clipIdText = QStringLiteral("212A");
    self.fileId = 31;
    self.secondText = QStringLiteral("1500001b:111A");
    a->applyClipUpdate(self);
    qvr::ClipInfo selfClip;
    ASSERT_TRUE(a->clipCopy(QStringLiteral("212A"), &selfClip));
    ASSERT_EQ(selfClip.value44, 0x1500001Bu);
    ServerFileInfo selfRequest;
    QVRDeviceCtrl::clipToFileInfo(selfClip, selfRequest);
    selfRequest.clipIdText = QStringLiteral("212A");
    m_sink.clear();
    sa->control->Model()->ClearReceived();
    EXPECT_TRUE(a->loadClip(2, selfRequest, 100, 0, -1, 0));
    ASSERT_TRUE(pumpUntil([&] { return !m_sink.toClientOf(kClient, 113).isEmpty(); }, 5000));
    QDataStream ds2(m_sink.toClientOf(kClient, 113).first().payload);
    ds2.setVersion(QDataStream::Qt_5_15);
    ds2 >> kind >> port >> sid >> cid;
    EXPECT_EQ(sid, QStringLiteral("1500001b"));
    EXPECT_EQ(cid, QStringLiteral("212A"));
    bool reachedPort = false;
    for (const SimSiteCommand& c : sa->control->Model()->SiteCommands())
        reachedPort = reachedPort || (c.port == 2 && c.kind == "ShareOpenAndCueup");
    EXPECT_TRUE(reachedPort) << "the load went to the server, not back as a mismatch";
}

TEST_F(ClipOps, LoadFlagsOfTheRequestTravelAsTheModulesLoadFlags)
{
    QVRDeviceManager::CtrlPtr ctrl = startServer("127.0.0.13", 0x1500001Du, {simClip(10, "111A", 0x11)});
    ASSERT_TRUE(ctrl);
    ASSERT_TRUE(m_mgr->registerNotification(ctrl->serverId(), kClient, 4));
    qvr::ClipInfo clip;
    ASSERT_TRUE(ctrl->clipCopy(QStringLiteral("111A"), &clip));
    ServerFileInfo file;
    QVRDeviceCtrl::clipToFileInfo(clip, file);
    file.clipIdText = QStringLiteral("111A");

    // The load report gives back bits 0x20 and 0x10 of the module's flags as
    // the request's bits 0 and 1; bits above 2 are dropped on the way in.
    const struct {
        int requestFlags;
        qint32 reported;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {8, 0}, {9, 1}};
    for (const auto& c : cases) {
        m_sink.clear();
        ASSERT_TRUE(ctrl->loadClip(3, file, 100, 0, -1, c.requestFlags)) << c.requestFlags;
        ASSERT_TRUE(pumpUntil([&] { return !m_sink.toClientOf(kClient, 113).isEmpty(); }, 5000)) << c.requestFlags;
        QDataStream ds(m_sink.toClientOf(kClient, 113).first().payload);
        ds.setVersion(QDataStream::Qt_5_15);
        qint32 kind = 0, port = -1, flags = -1;
        QString sid, cid, message;
        bool ok = false;
        QByteArray data;
        ds >> kind >> port >> sid >> cid >> ok >> message >> data >> flags;
        EXPECT_EQ(port, 3);
        EXPECT_EQ(flags, c.reported) << "request flags " << c.requestFlags;
    }
}

TEST_F(ClipOps, ConcurrentReservationsOfOneIdLetExactlyOneWin)
{
    QVRDeviceManager::CtrlPtr ctrl = startServer("127.0.0.14", 0x1500001Eu, {simClip(10, "111A", 0x11)});
    ASSERT_TRUE(ctrl);
    std::atomic<int> wins{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            if (ctrl->reserveClipId(QStringLiteral("123D"), false, 0))
                ++wins;
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(wins.load(), 1);
    EXPECT_EQ(ctrl->reservationsCopy().size(), 1);
}

TEST_F(ClipOps, AClientLeavingReleasesTheLocalMarkOfEveryServerItHeld)
{
    QVRDeviceManager::CtrlPtr a = startServer("127.0.0.15", 0x1500001Fu, {simClip(10, "111A", 0x11)});
    QVRDeviceManager::CtrlPtr b = startServer("127.0.0.16", 0x15000020u, {simClip(10, "111A", 0x12)});
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(m_mgr->registerNotification(a->serverId(), kClient, -1));
    ASSERT_TRUE(m_mgr->registerNotification(b->serverId(), kClient, -1));
    m_sink.clear();
    m_mgr->releaseClient(kClient);
    QMap<QString, bool> localFlags;
    for (const RecordedPush& p : m_sink.withId(118)) {
        QDataStream ds(p.payload);
        ds.setVersion(QDataStream::Qt_5_15);
        qvr::ServerInfo info;
        ds >> info;
        localFlags.insert(info.id, info.flag6);
    }
    EXPECT_EQ(localFlags, (QMap<QString, bool>{{a->serverId(), false}, {b->serverId(), false}}));
    EXPECT_TRUE(m_mgr->registerNotification(a->serverId(), kOther, -1));
    EXPECT_TRUE(m_mgr->registerNotification(b->serverId(), kOther, -1));
}

TEST_F(ClipOps, AServerThatLeftStaysListedUntilOfflineServersAreRemoved)
{
    QVRDeviceManager::CtrlPtr a = startServer("127.0.0.17", 0x15000021u, {simClip(10, "111A", 0x11)});
    QVRDeviceManager::CtrlPtr b = startServer("127.0.0.18", 0x15000022u, {simClip(10, "111A", 0x12)});
    ASSERT_TRUE(a && b);
    const QString gone = b->serverId();
    b.reset();
    m_h.sims().back().push->close();
    ASSERT_TRUE(pumpUntil([&] { return !m_mgr->getDeviceCtrl(gone); }, 5000));

    QMap<QString, bool> listed;
    for (const qvr::ServerInfo& i : m_mgr->getServerInfos())
        listed.insert(i.id, i.flag7);
    EXPECT_EQ(listed, (QMap<QString, bool>{{a->serverId(), true}, {gone, false}}));

    m_sink.clear();
    m_mgr->removeOfflineServers();
    const QVector<RecordedPush> p128 = m_sink.withId(128);
    ASSERT_EQ(p128.size(), 1);
    EXPECT_EQ(p128[0].route, RecordedPush::Subscribers);
    QDataStream ds(p128[0].payload);
    ds.setVersion(QDataStream::Qt_5_15);
    quint32 count = 0;
    ds >> count;
    ASSERT_EQ(count, 1u);
    qvr::ServerInfo only;
    ds >> only;
    EXPECT_EQ(only.id, a->serverId());
    EXPECT_EQ(m_mgr->getServerInfos().size(), 1);

    // Every port of the opened server, keyed by server and port.
    const QMap<qvr::ServerPort, qvr::PortState> ports = m_mgr->getAllPortStates();
    for (auto it = ports.constBegin(); it != ports.constEnd(); ++it)
        EXPECT_EQ(it.key().serverId, a->serverId());
}

TEST_F(ClipOps, DescriptiveFieldUpdatesChangeTheClipAndPushOnlyChanges)
{
    QVRDeviceManager::CtrlPtr ctrl = startServer("127.0.0.7", 0x15000017u, {simClip(10, "111A", 0x11)});
    ASSERT_TRUE(ctrl);
    ASSERT_TRUE(m_mgr->registerNotification(ctrl->serverId(), kClient, 1));
    const QString id = QStringLiteral("111A");
    auto withKeywords = [](QStringList k) {
        qvr::ClipInfo c;
        c.keywords = k;
        return c;
    };
    qvr::ClipInfo rated;
    rated.rating = 4;
    const struct {
        const char* what;
        qvr::ClipInfo in;
        int field;
        bool result;
        QStringList keywords;   // expected afterwards
        int pushes;
    } cases[] = {
        {"keyword 3 from the first incoming entry", withKeywords({"Tokyo", "x"}), 8, true,
         {"", "", "Tokyo", "", ""}, 1},
        {"keyword 3 with an empty list", withKeywords({}), 8, true, {"", "", "Tokyo", "", ""}, 0},
        {"seven keywords keep five", withKeywords({"a", "b", "c", "d", "e", "f", "g"}), 11, true,
         {"a", "b", "c", "d", "e"}, 1},
        {"two keywords fill up to five", withKeywords({"a", "b"}), 11, true, {"a", "b", "", "", ""}, 1},
        {"rating changed", rated, 12, true, {"a", "b", "", "", ""}, 1},
        {"same rating again", rated, 12, true, {"a", "b", "", "", ""}, 0},
        {"field 17", rated, 17, false, {"a", "b", "", "", ""}, 0},
    };
    for (const auto& c : cases) {
        m_sink.clear();
        EXPECT_EQ(ctrl->updateClip(id, c.in, c.field), c.result) << c.what;
        qvr::ClipInfo now;
        ASSERT_TRUE(ctrl->clipCopy(id, &now));
        EXPECT_EQ(now.keywords, c.keywords) << c.what;
        EXPECT_EQ(m_sink.toClientOf(kClient, 102).size(), c.pushes) << c.what;
    }
    qvr::ClipInfo now;
    ASSERT_TRUE(ctrl->clipCopy(id, &now));
    EXPECT_EQ(now.rating, 4);
    EXPECT_TRUE(ctrl->updateClip(QStringLiteral("999F"), rated, 12)) << "unknown clip: true, nothing changes";
}

TEST_F(ClipOps, LevelChangesInsideALocationGroup)
{
    QVRDeviceManager::CtrlPtr ctrl =
        startServer("127.0.0.8", 0x15000018u, {simClip(10, "123A", 0x11), simClip(11, "123B", 0x12)});
    ASSERT_TRUE(ctrl);
    const QString a = QStringLiteral("123A"), b = QStringLiteral("123B");
    qvr::ClipInfo one;
    one.value46 = 1;
    // 123A holds level 2, nobody level 1: 123B takes level 1; the answer is false.
    ctrl->setClipState(a, 2, false);
    ctrl->setClipState(b, 0, false);
    EXPECT_FALSE(ctrl->updateClip(b, one, 5));
    EXPECT_EQ(ctrl->clipState(b), 1);
    EXPECT_EQ(ctrl->clipState(a), 2);
    // 123A level 1 and 123B level 2: they exchange their levels.
    ctrl->setClipState(a, 1, false);
    ctrl->setClipState(b, 2, false);
    EXPECT_FALSE(ctrl->updateClip(b, one, 5));
    EXPECT_EQ(ctrl->clipState(b), 1);
    EXPECT_EQ(ctrl->clipState(a), 2);
    // No clip of the group has level 2: nothing changes.
    ctrl->setClipState(a, 0, false);
    ctrl->setClipState(b, 0, false);
    EXPECT_FALSE(ctrl->updateClip(b, one, 5));
    EXPECT_EQ(ctrl->clipState(b), 0);
}

TEST_F(ClipOps, CopiesAndMovesArrangeLevelsAndRefuseATakenDestination)
{
    QVRDeviceManager::CtrlPtr ctrl =
        startServer("127.0.0.9", 0x15000019u, {simClip(10, "123A", 0x11), simClip(11, "124A", 0x12)});
    ASSERT_TRUE(ctrl);
    // A one-entry copy of a level-1 clip into an empty group: level 2 there.
    ctrl->setClipState(QStringLiteral("123A"), 1, false);
    EXPECT_EQ(ctrl->copyClipsWithin({{QStringLiteral("123A"), QStringLiteral("456A")}}, 1, kClient), 0);
    EXPECT_EQ(ctrl->clipState(QStringLiteral("456A")), 2);
    // Moving the only clip of its group inside the group: level 2 at the new id.
    ctrl->setClipState(QStringLiteral("124A"), 1, false);
    EXPECT_EQ(ctrl->copyClipsWithin({{QStringLiteral("124A"), QStringLiteral("124B")}}, 2, kClient), 0);
    EXPECT_EQ(ctrl->clipState(QStringLiteral("124A")), 0);
    EXPECT_EQ(ctrl->clipState(QStringLiteral("124B")), 2);
    // A taken destination: 1 for a one-entry map, 4 for nothing to copy.
    ASSERT_TRUE(ctrl->reserveClipId(QStringLiteral("457A"), false, 0));
    EXPECT_EQ(ctrl->copyClipsWithin({{QStringLiteral("123A"), QStringLiteral("457A")}}, 1, kClient), 1);
    EXPECT_EQ(ctrl->copyClipsWithin({}, 1, kClient), 4);
    EXPECT_EQ(ctrl->copyClipsWithin({{QStringLiteral("999A"), QStringLiteral("458A")}}, 1, kClient), 4);
}

TEST_F(ClipOps, RegetDecidesLoopOrDirectRecordingAgain)
{
    SimServer* s = nullptr;
    QVRDeviceManager::CtrlPtr ctrl = startServer("127.0.0.10", 0x1500001au, {simClip(10, "111A", 0x11)}, &s);
    ASSERT_TRUE(ctrl);
    RecRemainTimeClass* remain = ctrl->module().remainTime();
    ASSERT_NE(remain, nullptr);
    // Camera 1's port now records into the loop area.
    s->model().SetLoopRemainMinutes(0, 10);
    ASSERT_TRUE(s->push->sendReget());
    EXPECT_TRUE(pumpUntil([&] { return (remain->loopRecPorts() & 1u) != 0; }, 5000));
    EXPECT_EQ(remain->recMode(), RecRemainTimeClass::ModeLoop);
}

TEST_F(ClipOps, ScheduledClipIsDeletedOnlyWithItsUmidAndWhenNoPlaylistUsesIt)
{
    SimServer* s = nullptr;
    QVRDeviceManager::CtrlPtr ctrl = startServer("127.0.0.11", 0x1500001bu, {simClip(10, "111A", 0x11)}, &s);
    ASSERT_TRUE(ctrl);
    const QString umid = QString(32, QLatin1Char('1'));
    auto deletes = [&] {
        int n = 0;
        for (const SimSiteCommand& c : s->model().SiteCommands())
            n += c.kind == "DeleteSubClip" ? 1 : 0;
        return n;
    };
    qvr::VflObject playlist;
    qvr::VflClip item;
    item.serverId = ctrl->serverId();
    item.clipId = QStringLiteral("111A");
    playlist.clips << item;
    ctrl->setPlaylist(QStringLiteral("PL1"), playlist);
    ctrl->removeScheduledClip(QStringLiteral("111A"), QString(32, QLatin1Char('2')));
    ctrl->removeScheduledClip(QStringLiteral("111A"), umid);   // used by the playlist
    EXPECT_FALSE(pumpUntil([&] { return deletes() > 0; }, 300));

    ctrl->setPlaylist(QStringLiteral("PL1"), qvr::VflObject());
    ctrl->removeScheduledClip(QStringLiteral("111A"), umid);
    EXPECT_TRUE(pumpUntil([&] { return deletes() == 1; }, 5000));
}

// A reference to a control taken on one of its own command threads may be
// the last when the server goes meanwhile: the control's end stops and joins
// those threads, so it must not run there (it would wait for itself for ever).
TEST_F(ClipOps, LastReferenceReleasedOnItsOwnCommandThreadEndsTheControlElsewhere)
{
    QVRDeviceManager::CtrlPtr ctrl = startServer("127.0.0.61", 0x12000061u, {});
    ASSERT_TRUE(ctrl);
    const QString id = ctrl->serverId();
    const int liveBefore = QVRDeviceCtrl::liveCount();

    std::mutex lock;
    std::condition_variable changed;
    bool holding = false, release = false, wasOwnThread = false;
    ctrl->module().dispatcher().setOperationHook([&](const Cmd&) {
        std::unique_lock<std::mutex> l(lock);
        if (holding)
            return;
        QVRDeviceManager::CtrlPtr keep = m_mgr->getDeviceCtrl(id);
        if (!keep)
            return;
        wasOwnThread = keep->runsOnOwnThread();
        holding = true;
        changed.notify_all();
        changed.wait_for(l, std::chrono::seconds(10), [&] { return release; });
        l.unlock();
        keep.reset();   // the last reference, on the command thread
    });
    ctrl->module().dispatcher().addCmd(Cmd(&ctrl->module(), Cmd::CmdGetFileList));
    {
        std::unique_lock<std::mutex> l(lock);
        ASSERT_TRUE(changed.wait_for(l, std::chrono::seconds(10), [&] { return holding; }));
    }
    ctrl.reset();
    m_mgr->removeDevice(id);
    ASSERT_FALSE(m_mgr->getDeviceCtrl(id));
    {
        std::lock_guard<std::mutex> l(lock);
        release = true;
    }
    changed.notify_all();
    EXPECT_TRUE(wasOwnThread);
    EXPECT_TRUE(pumpUntil([&] { return QVRDeviceCtrl::liveCount() == liveBefore - 1; }, 10000));
}
