// The playlist road end to end, driven by the controller's own client
// against an in-process manager and two simulated servers: record on A and
// cut two clips, load a playlist that also holds a clip of B on a playback
// port of A, play it and append a clip while it plays, melt it into a new
// clip on A's record port, send cut-out tables, still points and the
// on-screen display, and receive the melted clip's thumbnail. Each step is
// checked where the server sees it.

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <cstdlib>

#include "FileIoBinding.h"
#include "MakeClipParam.h"
#include "QVRDeviceCtrl.h"
#include "QVRMRequestRecords.h"
#include "RoadHarness.h"
#include "SimUploadRecords.h"
#include "VflObject.h"

namespace {

const uint32_t kSerialA = 0x12000204u;
const uint32_t kSerialB = 0x12000205u;
const QString kServerA = QStringLiteral("12000204");
const QString kServerB = QStringLiteral("12000205");
const int kBitsClipsAndStatus = 1, kBitsPortStates = 2, kBitsLoads = 4, kBitsRecordState = 512;

// The pushes of this road (they arrive on the client's socket thread).
class Pushes : public qvr::QVRMClientDelegate {
public:
    struct Load {
        int port;
        QString name;
        bool ok;
        QString message;
    };
    struct Melt {
        int recordPort, decodePort;
        QString clipId, status;
    };

    QVector<Load> loads() const
    {
        QMutexLocker l(&m_lock);
        return m_loads;
    }
    QVector<Melt> melts() const
    {
        QMutexLocker l(&m_lock);
        return m_melts;
    }
    int madeProgress(const QString& clipId) const
    {
        QMutexLocker l(&m_lock);
        return m_made.value(clipId, -1);
    }
    QString clipName(const QString& clipId) const
    {
        QMutexLocker l(&m_lock);
        return m_names.value(clipId);
    }
    qint32 recordedFrames() const
    {
        QMutexLocker l(&m_lock);
        return m_recorded;
    }
    QImage thumbnail(const QString& clipId) const
    {
        QMutexLocker l(&m_lock);
        return m_thumbnails.value(clipId);
    }

    void onLoadDone(int, int port, const QString&, const QString& name, int, bool success, const QString& message,
                    const QByteArray&) override
    {
        QMutexLocker l(&m_lock);
        m_loads << Load{port, name, success, message};
    }
    void onMeltProgress(const QString&, int recordPort, int decodePort, const QString& clipId, int,
                        const QString& status) override
    {
        QMutexLocker l(&m_lock);
        m_melts << Melt{recordPort, decodePort, clipId, status};
    }
    void onMakeClipProgress(const qvr::ClipInfo& clip, int progress, const QString&) override
    {
        QMutexLocker l(&m_lock);
        m_made[clip.clipId] = progress;
    }
    void onClipInfoChanged(const QString&, const qvr::ClipInfo& clip, int) override
    {
        QMutexLocker l(&m_lock);
        m_names[clip.clipId] = clip.clipName;
    }
    void onThumbnail(const ServerClipId& clip, int, const QImage& picture) override
    {
        QMutexLocker l(&m_lock);
        m_thumbnails[clip.clipId] = picture;
    }
    void onPortStates(const QString& serverId, const QMap<PortNo, qvr::PortState>& states) override
    {
        QMutexLocker l(&m_lock);
        if (serverId == kServerA && states.contains(0))
            m_recorded = qMax(m_recorded, qint32(states.value(0).value13));
    }

private:
    mutable QMutex m_lock;
    QVector<Load> m_loads;
    QVector<Melt> m_melts;
    QMap<QString, int> m_made;
    QMap<QString, QString> m_names;
    qint32 m_recorded = 0;
    QMap<QString, QImage> m_thumbnails;
};

// Share play between the two servers: genlocked, two channels each way.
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

// Both servers run at 30 frames per second; the playback ports play the
// clips' format (XAVC 1920x1080, progressive), so that a clip of one server
// plays on the other.
void prepare(SimServerModel& m)
{
    m.SetSystemFrequency(4);
    m.SetPortType(0, 1);
    const std::array<uint8_t, 14> playable{{5, 0, 0, 1}};
    for (int port = 1; port <= 2; ++port) {
        m.SetPortType(port, 2);
        m.SetPortConfig(port, playable);
    }
    m.SetCutOutMode(3, 3);
}

std::vector<SimUpload> uploads(SimServerModel& m, const std::string& verb)
{
    std::vector<SimUpload> out;
    for (const SimUpload& u : m.Uploads())
        if (u.verb == verb)
            out.push_back(u);
    return out;
}

qvr::VflClip entryOf(const QString& serverId, const qvr::ClipInfo& clip)
{
    qvr::VflClip e;
    e.serverId = serverId;
    e.clipId = clip.clipId;
    e.umid = QString::fromLatin1(clip.umid.toHex());
    e.videoIn = e.audioIn = qint32(clip.inFrame);
    e.videoOut = e.audioOut = qint32(clip.outFrame);
    return e;
}

QByteArray payload(const std::function<void(QDataStream&)>& write)
{
    QByteArray bytes;
    QDataStream ds(&bytes, QIODevice::WriteOnly);
    qvr::prepareStream(ds);
    write(ds);
    return bytes;
}

class PlaylistRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_manager = std::make_unique<road::Manager>();
        ASSERT_TRUE(m_manager->listening());
        ASSERT_TRUE(m_manager->addServer("127.0.2.4", kSerialA, 0, 1, prepare));
        ASSERT_TRUE(m_manager->addServer("127.0.2.5", kSerialB, 3, 0, prepare));
        m_manager->pushFileChanges(0);
        m_manager->pushFileChanges(1);
        m_client = std::make_unique<road::Client>(&m_pushes);
        ASSERT_TRUE(call([this] {
            return m_client->get().connectToManager(QStringLiteral("127.0.0.1"), m_manager->commandPort()) &&
                   m_client->get().identify();
        }));
    }
    void TearDown() override
    {
        m_client.reset();
        m_manager.reset();
    }

    bool call(std::function<bool()> request)
    {
        bool ok = false;
        return road::runClient<bool>(std::move(request), &ok, 15000) && ok;
    }
    // A request without an answer, as the controller sends it.
    bool send(int cmd, const std::function<void(QDataStream&)>& write)
    {
        const QByteArray bytes = payload(write);
        return call([&] { return m_client->get().sendRequest(cmd, bytes, true); });
    }
    bool ask(int cmd, const std::function<void(QDataStream&)>& write, QByteArray* answer)
    {
        const QByteArray bytes = payload(write);
        qvr::QVRMReply reply;
        if (!call([&] { return m_client->get().sendRequest(cmd, bytes, false, &reply); }))
            return false;
        *answer = reply.data;
        return reply.status == qvr::StatusSuccess;
    }
    bool clipOf(const QString& serverId, const QString& clipId, qvr::ClipInfo* out)
    {
        return call([&] { return qvr::QVRMClient::getClipInfo(serverId, clipId, out); });
    }
    bool loadPlaylist(int port, const qvr::VflObject& playlist, int flags)
    {
        return send(17, [&](QDataStream& ds) {
            ds << kServerA << qint32(port) << playlist << qint32(0) << qint32(flags) << qint32(0) << qint32(0)
               << qint32(-1);
        });
    }
    bool loadReported(int port, const QString& name, int count)
    {
        return road::pumpUntil(
            [&] {
                int n = 0;
                for (const Pushes::Load& l : m_pushes.loads())
                    n += (l.port == port && l.name == name && l.ok) ? 1 : 0;
                return n >= count;
            },
            10000);
    }

    Pushes m_pushes;
    std::unique_ptr<road::Manager> m_manager;
    std::unique_ptr<road::Client> m_client;
};

}  // namespace

TEST_F(PlaylistRoad, RecordLoadAppendMeltAndSendTablesStillPointsAndDisplay)
{
    SimServerModel& a = m_manager->sim(0).model();
    SimServerModel& b = m_manager->sim(1).model();
    a.SetSharePlay(sharing());
    b.SetSharePlay(sharing());
    const QVRDeviceManager::CtrlPtr ctrlA = m_manager->registry().getDeviceCtrl(kServerA);
    const QVRDeviceManager::CtrlPtr ctrlB = m_manager->registry().getDeviceCtrl(kServerB);
    ASSERT_TRUE(ctrlA && ctrlB);
    ASSERT_TRUE(road::pumpUntil(
        [&] {
            return ctrlA->isGenlockReady() && ctrlB->isGenlockReady() && ctrlA->resourceState().assignedRx == 2 &&
                   ctrlB->resourceState().assignedTx == 2;
        },
        10000));
    ASSERT_TRUE(call([&] {
        return qvr::QVRMClient::registerServerNotifications(
                   kServerA, kBitsClipsAndStatus | kBitsPortStates | kBitsLoads | kBitsRecordState) &&
               qvr::QVRMClient::updateServerInfo(kServerA, 2, QStringLiteral("true"));
    }));

    // Record on A and cut two clips from the growing record train.
    ASSERT_TRUE(call([&] { return qvr::QVRMClient::startRecord(kServerA, 1, false); }));
    ASSERT_TRUE(road::pumpUntil([&] { return a.Port(0).state == SimPlayState::Recording; }, 8000));
    a.StepFrames(600);
    ASSERT_TRUE(road::pumpUntil([&] { return m_pushes.recordedFrames() >= 600; }, 8000));
    quint16 train = 0xFFFF;
    ASSERT_TRUE(road::pumpUntil(
        [&] {
            QVector<qvr::RecordTrainInfo> trains;
            call([&] { return qvr::QVRMClient::getRecordTrainsOfServer(kServerA, &trains); });
            for (const qvr::RecordTrainInfo& t : trains)
                if (t.recording)
                    train = t.fileId;
            return train != 0xFFFF;
        },
        8000));
    const struct {
        const char* id;
        int in, out;
    } cuts[] = {{"401A", 100, 199}, {"402A", 300, 359}};
    for (const auto& c : cuts) {
        MakeClipParam p;
        p.clipId = QString::fromLatin1(c.id);
        p.clipName = p.clipId;
        p.value3 = 2;
        p.value4 = c.in;
        p.value5 = c.out;
        p.value6 = c.in - 10;
        p.value7 = c.out + 10;
        p.value8 = train;
        ASSERT_TRUE(call([&] { return qvr::QVRMClient::makeClip(kServerA, {p}); }));
        ASSERT_TRUE(road::pumpUntil([&] { return m_pushes.madeProgress(p.clipId) == 100; }, 8000)) << c.id;
    }
    // The stop is confirmed once the record train has grown past it.
    a.StepFrames(20);
    ASSERT_TRUE(call([&] { return qvr::QVRMClient::stopRecord(kServerA, true); }));
    ASSERT_TRUE(road::pumpUntil(
        [&] {
            a.StepFrames(5);
            return a.Port(0).state != SimPlayState::Recording;
        },
        8000));

    // A playlist of A's first clip and a clip of B, under the id PL01.
    qvr::ClipInfo first, second, remote;
    QVector<qvr::ClipInfo> clipsOfB;
    ASSERT_TRUE(clipOf(kServerA, QStringLiteral("401A"), &first));
    ASSERT_TRUE(clipOf(kServerA, QStringLiteral("402A"), &second));
    ASSERT_TRUE(call([&] { return qvr::QVRMClient::getClipsOfServer(kServerB, &clipsOfB); }));
    ASSERT_FALSE(clipsOfB.isEmpty());
    remote = clipsOfB.first();
    qvr::VflObject playlist;
    playlist.name = QStringLiteral("Road");
    playlist.location = QStringLiteral("PL01");
    playlist.clips = {entryOf(kServerA, first), entryOf(kServerB, remote)};

    // Loaded on playback port 1 of A: B's clip stays B's, and the list asks
    // B for one transmit channel.
    ASSERT_TRUE(loadPlaylist(1, playlist, 0));
    ASSERT_TRUE(road::pumpUntil([&] { return a.Port(1).loadedFile == "PL01"; }, 10000)) << [&] {
        std::string why;
        for (const Pushes::Load& l : m_pushes.loads())
            why += "load result " + l.name.toStdString() + (l.ok ? " ok: " : " failed: ") + l.message.toStdString() + "\n";
        for (const SimUpload& u : a.Uploads())
            why += "upload " + u.verb + " " + u.argument + " " + u.error + "\n";
        return why;
    }();
    ASSERT_TRUE(loadReported(1, QStringLiteral("PL01"), 1));
    SimEditList shown = a.EditList(1);
    ASSERT_EQ(shown.tracks[0].size(), 2u);
    EXPECT_EQ(shown.tracks[0][0].serial, kSerialA);
    EXPECT_EQ(shown.tracks[0][0].fileId, first.fileId);
    EXPECT_EQ(shown.tracks[0][1].serial, kSerialB) << "B's clip is not played as the filler";
    EXPECT_EQ(shown.tracks[0][1].fileId, remote.fileId);
    EXPECT_EQ(shown.receiveNeed, 2);
    ASSERT_EQ(shown.remoteServers.size(), 1u);
    EXPECT_EQ(shown.remoteServers[0], std::make_pair(kSerialB, uint8_t(1)));

    // Played, and a clip appended while it plays: the follow-up file.
    const int plays = int(a.SiteCommands().size());
    ASSERT_TRUE(call([&] { return qvr::QVRMClient::play(qvr::ServerPort(kServerA, 1), 100, 0, 0); }));
    ASSERT_TRUE(road::pumpUntil(
        [&] {
            const std::vector<SimSiteCommand> sent = a.SiteCommands();
            for (std::size_t i = std::size_t(plays); i < sent.size(); ++i)
                if (sent[i].kind == "PlayOnly" && sent[i].port == 1)
                    return true;
            return false;
        },
        8000));
    playlist.clips.append(entryOf(kServerA, second));
    ASSERT_TRUE(loadPlaylist(1, playlist, 2));
    ASSERT_TRUE(road::pumpUntil([&] { return uploads(a, "VLAO").size() == 1; }, 10000));
    EXPECT_EQ(uploads(a, "VLAO")[0].error, "");
    EXPECT_EQ(uploads(a, "VLAO")[0].data.size(), 90300u);
    ASSERT_TRUE(loadReported(1, QStringLiteral("PL01"), 2));
    shown = a.EditList(1);
    ASSERT_EQ(shown.tracks[0].size(), 3u);
    EXPECT_EQ(shown.tracks[0][2].fileId, second.fileId);
    EXPECT_EQ(shown.tracks[0][2].entryNumber, 3);

    // Melted onto A's record port 0 as clip 405A.
    QByteArray answer;
    ASSERT_TRUE(ask(1014, [](QDataStream& ds) { ds << kServerA << qint32(1); }, &answer));
    QDataStream in(answer);
    qvr::prepareStream(in);
    quint32 count = 0;
    in >> count;
    QVector<qint32> recordPorts;
    for (quint32 i = 0; i < count && i < 8 && in.status() == QDataStream::Ok; ++i) {
        qint32 p = -1;
        in >> p;
        recordPorts << p;
    }
    ASSERT_TRUE(recordPorts.contains(0)) << "record ports offered: " << recordPorts.size();
    MakeClipParam melt;
    melt.clipId = QStringLiteral("405A");
    melt.clipName = QStringLiteral("Melted");
    ASSERT_TRUE(send(1012, [&](QDataStream& ds) { ds << kServerA << qint32(0) << qint32(1) << melt; }));
    QString last;
    ASSERT_TRUE(road::pumpUntil(
        [&] {
            a.StepFrames(20);
            const QVector<Pushes::Melt> m = m_pushes.melts();
            last = m.isEmpty() ? QString() : m.last().status;
            return last == QLatin1String("Completed") || last == QLatin1String("Failed") ||
                   last == QLatin1String("Cancelled");
        },
        20000));
    EXPECT_EQ(last, QStringLiteral("Completed"));
    const Pushes::Melt done = m_pushes.melts().last();
    EXPECT_EQ(done.recordPort, 0);
    EXPECT_EQ(done.decodePort, 1);
    EXPECT_EQ(done.clipId, QStringLiteral("405A"));
    qvr::ClipInfo melted;
    ASSERT_TRUE(road::pumpUntil([&] { return clipOf(kServerA, QStringLiteral("405A"), &melted); }, 8000));
    EXPECT_EQ(melted.clipName, QStringLiteral("Melted"));
    EXPECT_EQ(int(melted.length), int(first.outFrame - first.inFrame + 1) + int(remote.outFrame - remote.inFrame + 1) +
                                      int(second.outFrame - second.inFrame + 1));
    EXPECT_EQ(a.MeltPort(0).state, 0) << "the pairing was released";

    // Cut-out: a table for the playlist, a live-zoom table and one for a
    // clip loaded on port 2.
    const QVector<qvr::KeyFrameTriple> frames = {{1920.f, 1080.f, 100.f}, {1000.f, 900.f, 150.f},
                                                 {2500.f, 1200.f, 200.f}};
    ASSERT_TRUE(
        call([&] { return qvr::QVRMClient::cutoutControlPlaylist(qvr::ServerPort(kServerA, 1), playlist, frames, 0); }));
    ASSERT_TRUE(send(62, [&](QDataStream& ds) { ds << kServerA << qint32(1) << frames; }));
    ASSERT_TRUE(call([&] {
        return qvr::QVRMClient::loadClip(qvr::ServerPort(kServerA, 2), ServerClipId(kServerA, first.clipId), 0, 0,
                                         -1, 0);
    }));
    ASSERT_TRUE(road::pumpUntil([&] { return !a.Port(2).loadedFile.empty(); }, 8000));
    ASSERT_TRUE(send(24, [&](QDataStream& ds) { ds << kServerA << qint32(2) << frames << qint32(-1); }));
    ASSERT_TRUE(road::pumpUntil(
        [&] { return uploads(a, "CORP").size() == 2 && uploads(a, "CORT").size() == 1; }, 10000));
    struct Table {
        SimUpload upload;
        const char* name;
    } tables[] = {{uploads(a, "CORT")[0], "live zoom"}, {uploads(a, "CORP")[0], "first table"},
                  {uploads(a, "CORP")[1], "second table"}};
    for (const Table& t : tables) {
        SCOPED_TRACE(t.name);
        std::vector<SimCutOutRecord> records;
        std::string error;
        ASSERT_TRUE(DecodeCutOutRecords(t.upload.data, records, error)) << error;
        EXPECT_EQ(records.size(), 3u);
        EXPECT_EQ(t.upload.error, "");
    }
    int forList = 0;
    for (const SimUpload& u : uploads(a, "CORP"))
        forList += u.argument.rfind("PL01-0 ", 0) == 0 ? 1 : 0;
    EXPECT_EQ(forList, 1) << "one table went under the playlist's id";

    // Still points of the playing list: the two that stop.
    ASSERT_TRUE(send(25, [&](QDataStream& ds) {
        ds << kServerA << qint32(1) << quint32(3) << true << false << qint32(10) << false << false << qint32(20)
           << false << true << qint32(30);
    }));
    ASSERT_TRUE(road::pumpUntil([&] { return uploads(a, "SPDL").size() == 1; }, 8000));
    std::vector<SimStillPoint> points;
    std::string error;
    ASSERT_TRUE(DecodeStillPoints(uploads(a, "SPDL")[0].data, points, error)) << error;
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].frame, 10);
    EXPECT_TRUE(points[0].stopForward);
    EXPECT_FALSE(points[0].stopReverse);
    EXPECT_EQ(points[1].frame, 30);
    EXPECT_FALSE(points[1].stopForward);
    EXPECT_TRUE(points[1].stopReverse);

    // On-screen display: a layout of port 1 with a title and an empty line,
    // then the line's text alone.
    qvr::MonitorOsdItem title;
    title.text = QStringLiteral("ROAD");
    qvr::MonitorOsdItem line;
    line.row = 2;
    line.firstColumn = 0;
    line.lastColumn = 9;
    QMap<int, QMap<int, qvr::MonitorOsdItem>> layout;
    layout[1][0] = title;
    layout[1][20] = line;
    ASSERT_TRUE(call([&] { return qvr::QVRMClient::initMonitorOsd(kServerA, layout); }));
    ASSERT_TRUE(road::pumpUntil([&] { return uploads(a, "SPCS").size() == 1; }, 8000));
    qvr::MonitorOsdItem text;
    text.text = QStringLiteral("ON AIR");
    ASSERT_TRUE(call([&] { return qvr::QVRMClient::updateMonitorOsd(qvr::ServerPort(kServerA, 1), 20, text, 32); }));
    ASSERT_TRUE(road::pumpUntil([&] { return uploads(a, "SPCS").size() == 2; }, 8000));
    std::vector<SimCharSuper> records;
    ASSERT_TRUE(DecodeCharSuperRecords(uploads(a, "SPCS")[1].data, records, error)) << error;
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].title, "ROAD");
    EXPECT_EQ(records[0].lines[2].substr(0, 6), "ON AIR");

    // Nothing of this went to B.
    EXPECT_TRUE(b.Uploads().empty());

    // The melted clip's thumbnail: A serves its one-frame file (written by
    // ffmpeg here), the media file library decodes it, the client gets the
    // picture.
    FileIoBinding::instance().bind(KUFILEIO_MODULE_PATH);
    ASSERT_TRUE(FileIoBinding::instance().isLoaded());
    QTemporaryDir folder;
    const QString mxf = folder.filePath(QStringLiteral("frame.mxf"));
    ASSERT_EQ(std::system(("ffmpeg -loglevel error -y -f lavfi -i color=c=blue:s=1920x1080:r=25 -frames:v 1 "
                           "-c:v mpeg2video -q:v 2 -f mxf " + mxf.toStdString()).c_str()), 0);
    QFile file(mxf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    a.PutFile("/TLV-7700/InternalStorage1/" + melted.fileName.toStdString() + ".mxf",
              std::vector<uint8_t>(bytes.begin(), bytes.end()));
    ASSERT_TRUE(call([&] { return qvr::QVRMClient::getThumbnailOfClip(ServerClipId(kServerA, QStringLiteral("405A")), -1); }));
    ASSERT_TRUE(road::pumpUntil([&] { return !m_pushes.thumbnail(QStringLiteral("405A")).isNull(); }, 20000));
    const QImage picture = m_pushes.thumbnail(QStringLiteral("405A"));
    EXPECT_EQ(picture.size(), QSize(480, 270));
    const QColor middle = picture.pixelColor(240, 135);
    EXPECT_GT(middle.blue(), 200);
    EXPECT_LT(middle.red(), 60);
}

// B has no transmit channel to spare: the manager's books refuse it, and
// its clip plays as A's filler clip, the list asking no server for a stream.
TEST_F(PlaylistRoad, ClipOfAServerWithoutTransmitChannelsPlaysAsTheFiller)
{
    SimServerModel& a = m_manager->sim(0).model();
    SimServerModel& b = m_manager->sim(1).model();
    SimSharePlay none = sharing();
    none.assignedTx = 0;
    a.SetSharePlay(sharing());
    b.SetSharePlay(none);
    const QVRDeviceManager::CtrlPtr ctrlA = m_manager->registry().getDeviceCtrl(kServerA);
    const QVRDeviceManager::CtrlPtr ctrlB = m_manager->registry().getDeviceCtrl(kServerB);
    ASSERT_TRUE(ctrlA && ctrlB);
    ASSERT_TRUE(road::pumpUntil(
        [&] {
            return ctrlA->isGenlockReady() && ctrlB->isGenlockReady() && ctrlA->resourceState().assignedRx == 2;
        },
        10000));
    SimClip filler = qvrm_test::simClip(0x0500, "", 0x55, 900);
    filler.fileName = "VFLFILLERCLIP";
    a.AddClip(filler);
    ASSERT_TRUE(call([&] {
        return qvr::QVRMClient::registerServerNotifications(kServerA, kBitsClipsAndStatus | kBitsLoads);
    }));

    QVector<qvr::ClipInfo> clipsOfB;
    ASSERT_TRUE(call([&] { return qvr::QVRMClient::getClipsOfServer(kServerB, &clipsOfB); }));
    ASSERT_FALSE(clipsOfB.isEmpty());
    qvr::VflObject playlist;
    playlist.location = QStringLiteral("PL02");
    playlist.clips = {entryOf(kServerB, clipsOfB.first())};
    playlist.clips[0].videoIn = playlist.clips[0].audioIn = 0;
    playlist.clips[0].videoOut = playlist.clips[0].audioOut = 59;
    // The filler reaches the manager's file table with the server's push.
    bool loaded = false;
    for (int attempt = 0; attempt < 20 && !loaded; ++attempt) {
        ASSERT_TRUE(loadPlaylist(1, playlist, 0));
        loaded = road::pumpUntil([&] { return a.Port(1).loadedFile == "PL02"; }, 500);
    }
    ASSERT_TRUE(loaded);
    const SimEditList shown = a.EditList(1);
    ASSERT_EQ(shown.tracks[0].size(), 1u);
    EXPECT_EQ(shown.tracks[0][0].serial, kSerialA);
    EXPECT_EQ(shown.tracks[0][0].fileId, 0x0500);
    EXPECT_TRUE(shown.remoteServers.empty());
    EXPECT_EQ(shown.receiveNeed, 0);
    EXPECT_EQ(b.SharePlay().usingTx, 0);
}
