// The play road end to end: a controller client identifies at the manager,
// reads the server list, registers for a server and receives its status
// snapshot, lists clips, loads a clip on a port and sends play requests;
// each request reaches the simulated server as its SITE command with the
// port and speed asked for, and the server's state comes back to the client
// as port-state pushes. Two simulated servers at 127.0.2.2 and 127.0.2.3.

#include <gtest/gtest.h>

#include "MakeClipParam.h"
#include "RoadHarness.h"

namespace {

using road::PushRecorder;

const uint32_t kSerialA = 0x15000202u;
const uint32_t kSerialB = 0x15000203u;
const QString kServerA = QStringLiteral("15000202");
const QString kServerB = QStringLiteral("15000203");
const int kBitsClipsAndStatus = 1, kBitsPortStates = 2, kBitsLoads = 4, kBitsRecordState = 512;

int siteCount(SimServerModel& m, int port, const std::string& kind)
{
    int n = 0;
    for (const SimSiteCommand& c : m.SiteCommands())
        n += (c.port == port && c.kind == kind) ? 1 : 0;
    return n;
}

// Latest port state of a port pushed for a server (false when none came).
bool lastPushedPort(const PushRecorder& rec, const QString& serverId, int port, qvr::PortState* out)
{
    bool found = false;
    for (const PushRecorder::Push& p : rec.withId(112, serverId))
        if (p.ports.contains(port)) {
            *out = p.ports.value(port);
            found = true;
        }
    return found;
}

class Road : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_manager = std::make_unique<road::Manager>();
        ASSERT_TRUE(m_manager->listening());
        ASSERT_TRUE(m_manager->addServer("127.0.2.2", kSerialA, 5, 2)) << "server A registered and ready";
        ASSERT_TRUE(m_manager->addServer("127.0.2.3", kSerialB, 3, 1)) << "server B registered and ready";
        m_client = std::make_unique<road::Client>(&m_pushes);
        bool ok = false;
        ASSERT_TRUE(road::runClient<bool>(
            [this] {
                return m_client->get().connectToManager(QStringLiteral("127.0.0.1"), m_manager->commandPort()) &&
                       m_client->get().identify();
            },
            &ok, 15000));
        ASSERT_TRUE(ok) << "connected and identified";
    }
    void TearDown() override
    {
        m_client.reset();
        m_manager.reset();
    }

    // A request on the client's side while the manager's loop runs.
    bool call(std::function<bool()> request)
    {
        bool ok = false;
        return road::runClient<bool>(std::move(request), &ok, 15000) && ok;
    }

    PushRecorder m_pushes;
    std::unique_ptr<road::Manager> m_manager;
    std::unique_ptr<road::Client> m_client;
};

}  // namespace

TEST_F(Road, ServerListRegistrationSnapshotAndClipLists)
{
    QVector<qvr::ServerInfo> servers;
    ASSERT_TRUE(call([&] { return qvr::QVRMClient::getServers(&servers); }));
    QMap<QString, qvr::ServerInfo> byId;
    for (const qvr::ServerInfo& s : servers)
        byId.insert(s.id, s);
    ASSERT_EQ(byId.keys(), (QStringList{kServerA, kServerB}));
    EXPECT_TRUE(byId[kServerA].flag7) << "connected";
    EXPECT_TRUE(byId[kServerB].flag7) << "connected";
    EXPECT_EQ(byId[kServerA].controlAddress, QStringLiteral("127.0.2.2"));
    EXPECT_EQ(byId[kServerB].controlAddress, QStringLiteral("127.0.2.3"));

    // The registration brings the server's current status at once: status
    // items 1, 2 and 5, the PTP domains, the record state, the maintenance mode.
    const int bits = kBitsClipsAndStatus | kBitsPortStates | kBitsLoads | kBitsRecordState;
    ASSERT_TRUE(call([&] { return qvr::QVRMClient::registerServerNotifications(kServerA, bits); }));
    road::pumpUntil([&] { return !m_pushes.withId(2008).isEmpty(); }, 3000);
    QVector<int> items;
    for (const PushRecorder::Push& p : m_pushes.withId(109, kServerA))
        items << p.item;
    EXPECT_EQ(items.mid(0, 3), (QVector<int>{1, 2, 5})) << "status snapshot (push 109) after the registration";
    EXPECT_FALSE(m_pushes.withId(131).isEmpty()) << "PTP domains (push 131) in the snapshot";
    EXPECT_FALSE(m_pushes.withId(111, kServerA).isEmpty()) << "record state (push 111) in the snapshot";
    EXPECT_FALSE(m_pushes.withId(2008).isEmpty()) << "maintenance mode (push 2008) in the snapshot";
    EXPECT_TRUE(m_pushes.withId(109, kServerB).isEmpty()) << "nothing of a server not registered for";

    // Clip lists match what each simulated server holds.
    struct Case {
        QString server;
        uint32_t serial;
        int clips;
        int trains;
    } cases[] = {{kServerA, kSerialA, 5, 2}, {kServerB, kSerialB, 3, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.server.toStdString());
        QVector<qvr::ClipInfo> clips;
        QVector<qvr::RecordTrainInfo> trains;
        ASSERT_TRUE(call([&] {
            return qvr::QVRMClient::getClipsOfServer(c.server, &clips) &&
                   qvr::QVRMClient::getRecordTrainsOfServer(c.server, &trains);
        }));
        QStringList ids, names, want, wantNames;
        for (const qvr::ClipInfo& clip : clips)
            ids << clip.clipId, names << clip.clipName;
        for (const SimClip& s : SimSeedEntries(c.clips, 0, c.serial)) {
            want << QString::fromStdString(s.clipId);
            wantNames << QString::fromStdU16String(s.clipName);
        }
        EXPECT_EQ(ids, want);
        EXPECT_EQ(names, wantNames);
        EXPECT_EQ(trains.size(), c.trains);
    }
}

TEST_F(Road, PlayRequestsReachTheServerAndPortStatesComeBack)
{
    ASSERT_TRUE(call([&] {
        return qvr::QVRMClient::registerServerNotifications(kServerA, kBitsClipsAndStatus | kBitsPortStates |
                                                                          kBitsLoads) &&
               qvr::QVRMClient::registerServerNotifications(kServerB, kBitsPortStates | kBitsLoads);
    }));
    SimServerModel& a = m_manager->sim(0).model();
    SimServerModel& b = m_manager->sim(1).model();

    // Load: the server opens the clip's file on the port.
    struct Load {
        QString server;
        SimServerModel* model;
        int port;
        QString clip;
    } loads[] = {{kServerA, &a, 1, QStringLiteral("112A")}, {kServerB, &b, 2, QStringLiteral("113A")}};
    for (const Load& l : loads) {
        SCOPED_TRACE(l.server.toStdString());
        ASSERT_TRUE(call([&] {
            return qvr::QVRMClient::loadClip(qvr::ServerPort(l.server, l.port), ServerClipId(l.server, l.clip), 0, 0,
                                             -1, 0);
        }));
        const std::string file = "C" + l.clip.toStdString();
        EXPECT_TRUE(road::pumpUntil([&] { return l.model->Port(l.port).loadedFile == file; }, 8000))
            << "the open reached the server";
    }

    // Each load ends with its result (push 113) naming port and clip.
    for (const Load& l : loads) {
        SCOPED_TRACE(l.server.toStdString());
        bool done = false;
        road::pumpUntil(
            [&] {
                for (const PushRecorder::Push& p : m_pushes.withId(113, l.server))
                    done = done || (p.item == l.port && p.value == l.clip && p.flag);
                return done;
            },
            8000);
        EXPECT_TRUE(done) << "load result push 113 for port " << l.port;
    }

    // The manager senses the loaded file and pushes the port's state.
    qvr::PortState state;
    const bool sensed = road::pumpUntil(
        [&] {
            return lastPushedPort(m_pushes, kServerA, 1, &state) && state.currentFile.contains(QStringLiteral("112A"));
        },
        8000);
    EXPECT_TRUE(sensed) << "a port-state push (112) for port 1 of " << kServerA.toStdString()
                        << " naming the loaded clip; pushes 112 seen: " << m_pushes.withId(112).size();

    // Play requests: each becomes the server's SITE command for that port
    // and speed (per cent on the wire, thousandths at the server).
    struct Play {
        QString server;
        SimServerModel* model;
        int port;
        int speed;
        int operation;
        const char* kind;
        int32_t serverSpeed;
        SimPlayState state;
    } plays[] = {
        {kServerA, &a, 1, 100, 0, "PlayOnly", 1000, SimPlayState::Playing},
        {kServerA, &a, 1, 200, 3, "Shuttle", 2000, SimPlayState::Shuttle},
        {kServerB, &b, 2, -400, 3, "Shuttle", -4000, SimPlayState::Shuttle},
        {kServerA, &a, 1, -300, 3, "Shuttle", -3000, SimPlayState::Shuttle},
        {kServerA, &a, 1, 0, 1, "StopOnly", 0, SimPlayState::Stopped},
        {kServerB, &b, 2, 0, 1, "StopOnly", 0, SimPlayState::Stopped},
    };
    for (const Play& p : plays) {
        SCOPED_TRACE(p.server.toStdString() + " port " + std::to_string(p.port) + " " + p.kind + " " +
                     std::to_string(p.speed));
        const int before = siteCount(*p.model, p.port, p.kind);
        // Until the manager has sensed the open it refuses to change speed;
        // the request is repeated a bounded number of times then.
        bool reached = false;
        for (int attempt = 0; attempt < (sensed ? 1 : 20) && !reached; ++attempt) {
            ASSERT_TRUE(call([&] {
                return qvr::QVRMClient::play(qvr::ServerPort(p.server, p.port), p.speed, p.operation, 0);
            }));
            reached = road::pumpUntil([&] { return siteCount(*p.model, p.port, p.kind) > before; },
                                      sensed ? 5000 : 500);
        }
        ASSERT_TRUE(reached) << "the SITE command reached the server";
        const SimPort port = p.model->Port(p.port);
        EXPECT_EQ(port.speed, p.serverSpeed);
        EXPECT_EQ(int(port.state), int(p.state));
        // The manager senses the new speed and pushes it (per cent).
        qvr::PortState pushed;
        EXPECT_TRUE(road::pumpUntil(
            [&] { return lastPushedPort(m_pushes, p.server, p.port, &pushed) && pushed.value5 == p.serverSpeed / 10; },
            8000))
            << "port-state push with the new speed; last pushed speed " << pushed.value5;
    }

    // Each server received only its own commands.
    EXPECT_EQ(siteCount(b, 1, "PlayOnly") + siteCount(b, 1, "Shuttle"), 0);
    EXPECT_EQ(siteCount(a, 2, "Shuttle") + siteCount(a, 2, "StopOnly"), 0);
}

// Push 111 comes from the manager in two forms: server id and recording
// flag (the registration snapshot and a change of the server's recording
// state), or with the ports whose recording flag changed as well (the port
// status check). The client must hand both to its delegate.
namespace {

int progressOf(const PushRecorder& rec, const QString& clipId, int progress)
{
    int n = 0;
    for (const PushRecorder::Push& p : rec.withId(105))
        n += (p.value == clipId && p.item == progress) ? 1 : 0;
    return n;
}

bool hasPush(const PushRecorder& rec, int id, const QString& value)
{
    for (const PushRecorder::Push& p : rec.withId(id))
        if (p.value == value)
            return true;
    return false;
}

}  // namespace

// Recording and clip making end to end: the client starts recording, cuts a
// clip from the growing record train, renames, copies, moves and deletes it
// and stops recording; each step comes back as pushes.
TEST_F(Road, RecordCutChangeCopyMoveDeleteAndStop)
{
    m_manager->pushFileChanges(0);
    SimServerModel& a = m_manager->sim(0).model();
    ASSERT_TRUE(call([&] {
        return qvr::QVRMClient::registerServerNotifications(kServerA, kBitsClipsAndStatus | kBitsPortStates |
                                                                          kBitsRecordState) &&
               qvr::QVRMClient::updateServerInfo(kServerA, 2, QStringLiteral("true"));
    }));
    ASSERT_TRUE(call([&] { return qvr::QVRMClient::startRecord(kServerA, 1, false); }));
    ASSERT_TRUE(road::pumpUntil([&] { return a.Port(0).state == SimPlayState::Recording; }, 8000));
    a.StepFrames(600);
    // A clip is cut only from frames the manager has seen recorded.
    ASSERT_TRUE(road::pumpUntil([&] {
        qvr::PortState s;
        return lastPushedPort(m_pushes, kServerA, 0, &s) && s.value13 >= 600;
    }, 8000));
    QVector<qvr::RecordTrainInfo> trains;
    quint16 train = 0xFFFF;
    ASSERT_TRUE(road::pumpUntil([&] {
        trains.clear();
        call([&] { return qvr::QVRMClient::getRecordTrainsOfServer(kServerA, &trains); });
        for (const qvr::RecordTrainInfo& t : trains)
            if (t.recording)
                train = t.fileId;
        return train != 0xFFFF;
    }, 8000)) << "the growing record train is listed";

    MakeClipParam p;
    p.clipId = QStringLiteral("301A");
    p.clipName = QStringLiteral("Goal");
    p.value3 = 2;
    p.value4 = 100;
    p.value5 = 300;
    p.value6 = 90;
    p.value7 = 310;
    p.value8 = train;
    ASSERT_TRUE(call([&] { return qvr::QVRMClient::makeClip(kServerA, {p}); }));
    ASSERT_TRUE(road::pumpUntil([&] { return progressOf(m_pushes, p.clipId, 100) > 0; }, 8000)) << "made";

    qvr::ClipInfo renamed;
    renamed.clipId = p.clipId;
    renamed.clipName = QStringLiteral("Save");
    ASSERT_TRUE(call([&] { return qvr::QVRMClient::updateClip(ServerClipId(kServerA, p.clipId), renamed, 2); }));
    EXPECT_TRUE(road::pumpUntil([&] { return hasPush(m_pushes, 102, QStringLiteral("301A:Save")); }, 8000));

    int code = -2;
    ASSERT_TRUE(call([&] {
        code = qvr::QVRMClient::transferClips(kServerA, kServerA, {{p.clipId, QStringLiteral("302A")}}, 1);
        return true;
    }));
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(road::pumpUntil([&] { return hasPush(m_pushes, 102, QStringLiteral("302A:Save")); }, 8000))
        << "the copy arrives";
    ASSERT_TRUE(call([&] {
        code = qvr::QVRMClient::transferClips(kServerA, kServerA, {{QStringLiteral("302A"), QStringLiteral("303B")}}, 2);
        return true;
    }));
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(road::pumpUntil([&] { return hasPush(m_pushes, 102, QStringLiteral("303B:Save")); }, 8000))
        << "the moved clip arrives under its new id";

    ASSERT_TRUE(call([&] { return qvr::QVRMClient::clearClips(kServerA, {QStringLiteral("303B")}); }));
    EXPECT_TRUE(road::pumpUntil([&] { return hasPush(m_pushes, 107, QStringLiteral("303B")); }, 8000));

    a.StepFrames(20);
    ASSERT_TRUE(call([&] { return qvr::QVRMClient::stopRecord(kServerA, true); }));
    EXPECT_TRUE(road::pumpUntil([&] { return a.Port(0).state != SimPlayState::Recording; }, 8000));
    int sent = 0;
    for (const SimSiteCommand& c : a.SiteCommands())
        sent += c.kind == "CreateSubClipWithShort" || c.kind == "CopySubClip" || c.kind == "DeleteSubClip" ? 1 : 0;
    EXPECT_EQ(sent, 3);
}

TEST(RoadPushForms, RecordStatePushesOfBothFormsReachTheDelegate)
{
    struct Case {
        const char* name;
        std::function<void(QDataStream&)> write;
        bool recording;
        QMap<PortNo, bool> ports;
    } cases[] = {
        {"id and flag", [](QDataStream& ds) { ds << kServerA << true; }, true, {}},
        {"with ports",
         [](QDataStream& ds) { ds << kServerA << false << quint32(2) << qint32(3) << true << qint32(1) << false; },
         false, {{1, false}, {3, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        struct Seen : qvr::QVRMClientDelegate {
            int calls = 0;
            QString id;
            bool recording = false;
            QMap<PortNo, bool> ports;
            void onRecordStateChanged(const QString& s, bool r, const QMap<PortNo, bool>& p) override
            {
                ++calls, id = s, recording = r, ports = p;
            }
        } seen;
        qvr::QVRMClient client(&seen);
        QByteArray bytes;
        {
            QDataStream w(&bytes, QIODevice::WriteOnly);
            qvr::prepareStream(w);
            c.write(w);
        }
        QDataStream r(bytes);
        qvr::prepareStream(r);
        client.pushReceived(111, r);
        if (seen.calls != 1) {
            ADD_FAILURE() << "push 111 (" << c.name << ", " << bytes.size() << " bytes) did not reach the delegate";
            continue;
        }
        EXPECT_EQ(seen.id.toStdString(), kServerA.toStdString());
        EXPECT_EQ(seen.recording, c.recording);
        EXPECT_EQ(seen.ports, c.ports);
    }
}
