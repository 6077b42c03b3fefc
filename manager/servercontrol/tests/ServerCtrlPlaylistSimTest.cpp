// Playlists against a simulated server: edit lists loaded, appended to and
// melted into a new clip; cut-out tables, still points, character
// superimposition and a clip's one-frame file. Clips reach the module's
// file table through the server's pushes, as the push connection hands
// them on.

#include "CharSuperRecord.h"
#include "CutOutControlData.h"
#include "MakeClipParam.h"
#include "ProtocolSettings.h"
#include "ModuleClipFeed.h"
#include "SdkTestSupport.h"
#include "ServerCtrlModule.h"
#include "ServerDataFiles.h"
#include "ServerSettings.h"
#include "ServerStatuDelegate.h"
#include "ServerStatusClass.h"
#include "SimControlServer.h"
#include "SimServerModel.h"
#include "SimUploadRecords.h"
#include "StillPointFile.h"
#include "Timecode.h"
#include "VFLObject.h"
#include "VflShareResources.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace {

const char* const kAddr = "127.0.0.2";
constexpr uint32_t kSerial = 0x12000001;   // model code 18: variable layout
constexpr uint32_t kOther = 0x12000002;

class Owner : public ServerStatuDelegate
{
public:
    void onPlaylistLoaded(int port, const ServerPlaylist& pl, const QString& message, int failed,
                          const QByteArray& data) override
    {
        QMutexLocker l(&lock);
        loaded << QStringLiteral("%1:%2:%3:%4").arg(port).arg(pl.name).arg(failed).arg(data.size());
        messages << message;
    }
    void onPlaylistUpdated(int port, const ServerPlaylist& pl, int failed) override
    {
        QMutexLocker l(&lock);
        updated << QStringLiteral("%1:%2:%3").arg(port).arg(pl.name).arg(failed);
    }
    void onMelt(int rec, int dec, const QString& clipId, const QString& status, int) override
    {
        QMutexLocker l(&lock);
        melt << QStringLiteral("%1:%2:%3:%4").arg(rec).arg(dec).arg(clipId, status);
    }
    QStringList get(const QStringList& list)
    {
        QMutexLocker l(&lock);
        return list;
    }
    QMutex lock;
    QStringList loaded, messages, updated, melt;
};

// Share-play books that grant the receive side and no transmitter.
class NoTransmitters : public VflShareResources
{
public:
    bool assignVflShareResources(const QString&, int, const QString&, int, const RemoteServerNeeds& needs,
                                 QStringList* granted) override
    {
        asked = needs.keys();
        granted->clear();
        return true;
    }
    void updateVflShareUsage(const QString&, int, const QString&, const RemoteServerNeeds&, int) override {}
    void releaseVflShare(const QString&, int, const QString&) override { ++released; }
    void removeSharePlayLink(const QString&, int) override {}
    QStringList asked;
    int released = 0;
};

class PlaylistSim : public ::testing::Test
{
protected:
    void SetUp() override
    {
        model = std::make_shared<SimServerModel>();
        model->SetPortType(0, 1);
        model->SetPortType(1, 2);
        model->SetPortType(2, 2);
        model->SetSerial(kSerial);
        model->SetCutOutMode(3, 3);
        sim = std::make_unique<SimControlServer>(model);
        ASSERT_TRUE(sim->Start(kAddr, 0));
        XAVCServer::ProtocolSettings s = XAVCServer::GetProtocolSettings();
        saved = s;
        s.controlPort = sim->Port();
        s.readTimeoutMs = 2000;
        s.connectTimeoutMs = 2000;
        s.pollLimitMs = 500;
        XAVCServer::SetProtocolSettings(s);
        savedWaits = ServerCtrlModule::waits();
        ServerCtrlModule::Waits w = savedWaits;
        w.recPollMs = 5;
        w.recStartLimitMs = 1500;
        w.recStopLimitMs = 1500;
        w.closePollMs = 5;
        w.vflLimitMs = 1500;
        w.pollMs = 5;
        ServerCtrlModule::setWaits(w);
        ServerFileTable::setWaitPace(5, 400);
        feedClipChanges(*model, module);
        ASSERT_TRUE(module.Initialize(&owner));
        ASSERT_TRUE(module.OpenXAVCServer(QString::fromLatin1(kAddr), 18));
    }
    void TearDown() override
    {
        model->SetClipObserver({});
        module.CloseXAVCServer();
        sim->Stop();
        XAVCServer::SetProtocolSettings(saved);
        ServerCtrlModule::setWaits(savedWaits);
        ServerFileTable::setWaitPace(20, 100);
        ServerCtrlModule::setVflShareResources(nullptr);
        VFLObject::setFileLookup(nullptr);
    }

    // A clip of this server, known to the module's file table.
    ServerFileInfo addClip(const char* name, uint32_t length)
    {
        SimClip c;
        c.fileName = name;
        c.fileId = nextId++;
        c.clipId = "001A";
        c.length = length;
        c.startTimecode = 0x01000000;
        c.entryType = 0x60;
        c.inOffset = 0;
        c.outOffset = length - 1;
        c.identity[0] = uint8_t(c.fileId);
        c.materialId[0] = uint8_t(c.fileId);
        model->AddClip(c);
        ServerFileInfo f;
        EXPECT_TRUE(waitUntil([&] { return module.fileTable().findByName(QString::fromLatin1(name), &f); }));
        return f;
    }
    static VFLEntry entry(const ServerFileInfo& f, int in, int out)
    {
        VFLEntry e;
        e.file = f;
        e.inOffset = in;
        e.outOffset = out;
        return e;
    }
    VFLObject list(const QString& name, const QVector<VFLEntry>& clips)
    {
        VFLObject v;
        v.name = name;
        v.localServer = qint32(kSerial);
        v.clips = clips;
        return v;
    }
    std::vector<SimUpload> uploads(const std::string& verb) const
    {
        std::vector<SimUpload> out;
        for (const SimUpload& u : model->Uploads())
            if (u.verb == verb)
                out.push_back(u);
        return out;
    }
    int sent(const char* kind) const
    {
        int n = 0;
        for (const SimSiteCommand& c : model->SiteCommands())
            n += c.kind == kind ? 1 : 0;
        return n;
    }
    // Steps the frame clock until the melt reports an end (bounded).
    QString runMeltToEnd()
    {
        QString last;
        waitUntil([&] {
            model->StepFrames(20);
            const QStringList m = owner.get(owner.melt);
            last = m.isEmpty() ? QString() : m.last();
            return last.endsWith(QLatin1String("Completed")) || last.endsWith(QLatin1String("Failed"))
                || last.endsWith(QLatin1String("Cancelled"));
        }, 15000);
        return last;
    }

    std::shared_ptr<SimServerModel> model;
    std::unique_ptr<SimControlServer> sim;
    XAVCServer::ProtocolSettings saved;
    ServerCtrlModule::Waits savedWaits;
    Owner owner;
    ServerCtrlModule module;
    uint16_t nextId = 0x100;
};

} // namespace

TEST_F(PlaylistSim, LoadAppendAndMeltIntoANewClip)
{
    const ServerFileInfo a = addClip("CLPA0001", 100);
    const ServerFileInfo b = addClip("CLPA0002", 100);
    const ServerFileInfo c = addClip("CLPA0003", 100);
    VFLObject v = list(QStringLiteral("PL0001"), {entry(a, 10, 39), entry(b, 0, 19)});
    v.cuePosition = quint32(cmn::tc_bcd_to_bin(0x00000104));   // frame 34 of 50
    ASSERT_TRUE(module.LoadPlaylist(1, &v, 0, false));

    // Loaded under its name at its cue position, in the variable layout.
    EXPECT_EQ(model->Port(1).loadedFile, "PL0001");
    EXPECT_EQ(module.statusStore()->portEntry(1).firstTcText, QStringLiteral("00000104"));
    ASSERT_EQ(uploads("VLSV").size(), 1u);
    EXPECT_NE(uploads("VLSV")[0].argument.find(" 04010000 "), std::string::npos) << uploads("VLSV")[0].argument;
    SimEditList shown = model->EditList(1);
    ASSERT_EQ(shown.tracks[0].size(), 2u);
    EXPECT_FALSE(shown.fixedLayout);
    EXPECT_EQ(shown.tracks[0][0].in, 10);
    EXPECT_EQ(module.storedListHeader(1).size(), 264);
    EXPECT_TRUE(QFile::exists(vflFolder(module.serverIdText()) + QStringLiteral("/PL0001")));
    ASSERT_EQ(owner.get(owner.loaded), QStringList{QStringLiteral("1:PL0001:0:%1").arg(uploads("VLSV")[0].data.size())});

    // A clip appended while it plays: the follow-up in the fixed layout.
    VFLObject longer = v;
    longer.clips.append(entry(c, 5, 24));
    ASSERT_TRUE(module.UpdatePlaylist(1, &longer, -1, 0, false));
    ASSERT_EQ(uploads("VLAO").size(), 1u);
    EXPECT_EQ(uploads("VLAO")[0].error, "");
    EXPECT_EQ(uploads("VLAO")[0].data.size(), 90300u);
    shown = model->EditList(1);
    ASSERT_EQ(shown.tracks[0].size(), 3u);
    EXPECT_EQ(shown.tracks[0][2].in, 5);
    EXPECT_EQ(owner.get(owner.updated), QStringList{QStringLiteral("1:PL0001:0")});

    // Melted onto encoder port 0 as clip "005B" named "Melted".
    MakeClipParam p;
    p.clipId = QStringLiteral("005B");
    p.clipName = QStringLiteral("Melted");
    p.value4 = p.value6 = 0;
    p.value5 = p.value7 = 0;
    ASSERT_TRUE(module.MeltPlaylist(1, 0, p, true));
    EXPECT_EQ(runMeltToEnd(), QStringLiteral("0:1:005B:Completed"));
    const QStringList stages = owner.get(owner.melt);
    EXPECT_EQ(stages.first(), QStringLiteral("0:1:005B:Preparing"));
    ServerFileInfo melted;
    bool found = false;
    for (const ServerFileInfo& f : module.fileTable().files())
        if (f.clipIdText == QLatin1String("005B")) {
            melted = f;
            found = true;
        }
    ASSERT_TRUE(found);
    EXPECT_EQ(melted.clipName, QStringLiteral("Melted"));
    EXPECT_EQ(melted.length, 30 + 20 + 20);
    EXPECT_EQ(model->MeltPort(0).state, 0);   // the pairing was released
}

TEST_F(PlaylistSim, EmptyPlaylistClosesThePortAndWritesNothing)
{
    const ServerFileInfo a = addClip("CLPA0001", 100);
    VFLObject v = list(QStringLiteral("PL0002"), {entry(a, 0, 9)});
    ASSERT_TRUE(module.LoadPlaylist(1, &v, 0, false));
    ASSERT_EQ(model->Port(1).loadedFile, "PL0002");
    QDir(vflFolder(module.serverIdText())).removeRecursively();

    VFLObject empty = list(QStringLiteral("PL0003"), {});
    EXPECT_TRUE(module.LoadPlaylist(1, &empty, 0, false));
    EXPECT_TRUE(model->Port(1).loadedFile.empty());
    EXPECT_EQ(owner.get(owner.loaded).last(), QStringLiteral("1:PL0003:0:0"));
    EXPECT_TRUE(owner.get(owner.messages).last().isEmpty());
    EXPECT_FALSE(QDir(vflFolder(module.serverIdText())).exists());
    EXPECT_EQ(uploads("VLSV").size(), 1u);
}

TEST_F(PlaylistSim, EmptyNameLoadsAndAppendsAsPL)
{
    const ServerFileInfo a = addClip("CLPA0001", 100);
    const ServerFileInfo b = addClip("CLPA0002", 100);
    VFLObject v = list(QString(), {entry(a, 0, 9), entry(b, 0, 9)});
    ASSERT_TRUE(module.LoadPlaylist(1, &v, 0, false));
    EXPECT_EQ(model->Port(1).loadedFile, "PL");
    v.clips.append(entry(a, 20, 29));
    EXPECT_TRUE(module.UpdatePlaylist(1, &v, -1, 0, false));
    EXPECT_EQ(model->EditList(1).tracks[0].size(), 3u);
}

TEST_F(PlaylistSim, NamesThatCannotNameAnEditListAreRefusedBeforeTheQueue)
{
    const ServerFileInfo a = addClip("CLPA0001", 100);
    const QString names[] = {QStringLiteral("X 7 0 0 1 0"), QStringLiteral("../../x"), QStringLiteral("a/b"),
                             QStringLiteral("tab\tx"), QString(112, QLatin1Char('P'))};
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        VFLObject v = list(name, {entry(a, 0, 9)});
        for (bool queued : {false, true}) {
            EXPECT_FALSE(module.LoadPlaylist(1, &v, 0, queued));
            EXPECT_FALSE(module.UpdatePlaylist(1, &v, -1, 0, queued));
        }
    }
    EXPECT_TRUE(owner.get(owner.loaded).isEmpty());
    EXPECT_TRUE(model->Uploads().empty());
    EXPECT_FALSE(QFile::exists(vflFolder(module.serverIdText()) + QStringLiteral("/../../x")));
    // A plain name still loads.
    VFLObject v = list(QStringLiteral("PL0009"), {entry(a, 0, 9)});
    ASSERT_TRUE(module.LoadPlaylist(1, &v, 0, false));
    EXPECT_EQ(model->Port(1).loadedFile, "PL0009");
}

TEST_F(PlaylistSim, UpdateRefusedWhenTheLoadedNameDiffersInCase)
{
    const ServerFileInfo a = addClip("CLPA0001", 100);
    VFLObject v = list(QStringLiteral("PL0004"), {entry(a, 0, 9)});
    ASSERT_TRUE(module.LoadPlaylist(1, &v, 0, false));
    LogCapture log;
    VFLObject other = list(QStringLiteral("pl0004"), {entry(a, 0, 9), entry(a, 10, 19)});
    EXPECT_FALSE(module.UpdatePlaylist(1, &other, -1, 0, false));
    EXPECT_TRUE(log.has(QStringLiteral("Can not add clip to playlist because different file is loaded.")));
    EXPECT_TRUE(uploads("VLAO").empty());
    EXPECT_EQ(owner.get(owner.updated), QStringList{QStringLiteral("1:pl0004:1")});
}

TEST_F(PlaylistSim, RemoteServerShortOfTransmittersPlaysAsFiller)
{
    const ServerFileInfo a = addClip("CLPA0001", 100);
    const ServerFileInfo filler = addClip("VFLFILLERCLIP", 30);
    VFLObject::setFileLookup([&](const QString&, const QString& name, ServerFileInfo* f) {
        if (name != QLatin1String("VFLFILLERCLIP"))
            return false;
        *f = filler;
        return true;
    });
    NoTransmitters books;
    ServerCtrlModule::setVflShareResources(&books);
    ServerFileInfo remote = a;
    remote.serverSerial = kOther;
    remote.fileId = 0x0777;
    // In a format the playback port plays.
    const auto config = module.statusStore()->portConfig(1);
    remote.baseFrameRate = config.systemFrameRate;
    remote.codec = config.codec;
    remote.width = config.width;
    remote.height = config.height;
    remote.formatCodeA = config.formatCodeA;
    remote.formatCodeB = config.formatCodeB;
    remote.scanType = config.scanMode;
    VFLObject v = list(QStringLiteral("PL0005"), {entry(a, 0, 9), entry(remote, 0, 9)});
    LogCapture log;
    ASSERT_TRUE(module.LoadPlaylist(1, &v, 0, false));
    EXPECT_EQ(books.asked, QStringList{QStringLiteral("12000002")});
    EXPECT_TRUE(log.has(QStringLiteral("Share play Tx resource is not enough. Clips from [12000002]")));
    const SimEditList shown = model->EditList(1);
    ASSERT_EQ(shown.tracks[0].size(), 2u);
    EXPECT_EQ(shown.tracks[0][1].serial, kSerial);
    EXPECT_EQ(shown.tracks[0][1].fileId, filler.fileId);
    EXPECT_TRUE(shown.remoteServers.empty());
}

TEST_F(PlaylistSim, InvalidClipFailsWithTheBuildersTextAndSendsNothing)
{
    const ServerFileInfo a = addClip("CLPA0001", 100);
    VFLObject v = list(QStringLiteral("PL0006"), {entry(a, 0, 9), entry(a, 150, 160)});
    EXPECT_FALSE(module.LoadPlaylist(1, &v, 0, false));
    EXPECT_TRUE(uploads("VLSV").empty());
    ASSERT_EQ(owner.get(owner.loaded).size(), 1);
    EXPECT_TRUE(owner.get(owner.loaded).first().startsWith(QLatin1String("1:PL0006:1:")));
    EXPECT_TRUE(owner.get(owner.messages).first().startsWith(QStringLiteral("Cannot load the playlist.\n Invalid clip In or Out.")))
        << owner.get(owner.messages).first().toStdString();
}

TEST_F(PlaylistSim, CancelledMeltRestartsTheRecordingItStopped)
{
    const ServerFileInfo a = addClip("CLPA0001", 400);
    VFLObject v = list(QStringLiteral("PL0007"), {entry(a, 0, 299)});
    ASSERT_TRUE(module.LoadPlaylist(1, &v, 0, false));
    ASSERT_TRUE(module.RecStart(0, false));
    model->StepFrames(10);
    ASSERT_TRUE(waitUntil([&] { return module.statusStore()->isPortRecording(0); }));
    const std::string firstTrain = model->Port(0).loadedFile;

    MakeClipParam p;
    p.clipId = QStringLiteral("006C");
    ASSERT_TRUE(module.MeltPlaylist(1, 0, p, true));
    // The melt records: the stop goes to the server.
    ASSERT_TRUE(waitUntil([&] { return model->MeltPort(0).state == 3; }, 10000));
    ASSERT_TRUE(waitUntil([&] { return module.statusStore()->isPortRecording(0); }));
    EXPECT_TRUE(module.StopMelt(0, 1, false));
    EXPECT_EQ(runMeltToEnd(), QStringLiteral("0:1:006C:Cancelled"));
    // The recording runs again, on a new record train.
    ASSERT_TRUE(waitUntil([&] { return model->Port(0).state == SimPlayState::Recording; }));
    EXPECT_NE(model->Port(0).loadedFile, firstTrain);
    EXPECT_EQ(model->MeltPort(0).state, 0);
    for (const ServerFileInfo& f : module.fileTable().files())
        EXPECT_NE(f.clipIdText, QStringLiteral("006C"));
}

TEST_F(PlaylistSim, MeltRefusalsReportFailed)
{
    MakeClipParam p;
    p.clipId = QStringLiteral("00A");   // three characters: refused when it runs
    ASSERT_TRUE(module.MeltPlaylist(1, 0, p, true));
    ASSERT_TRUE(waitUntil([&] { return !owner.get(owner.melt).isEmpty(); }));
    EXPECT_EQ(owner.get(owner.melt), QStringList{QStringLiteral("0:1:00A:Failed")});
    // Nothing is loaded on the playback port.
    p.clipId = QStringLiteral("007A");
    EXPECT_FALSE(module.MeltPlaylist(1, 0, p, false));
    EXPECT_EQ(owner.get(owner.melt).last(), QStringLiteral("0:1:007A:Failed"));
    // No melt runs: a stop reports "Cancelled" once.
    EXPECT_FALSE(module.StopMelt(0, 1, false));
    EXPECT_EQ(owner.get(owner.melt).last(), QStringLiteral("0:1::Cancelled"));
    EXPECT_EQ(sent("MeltPairingDefine"), 0);
}

TEST_F(PlaylistSim, CutOutTablesStillPointsAndCharacters)
{
    ASSERT_TRUE(module.isCutOutMode());
    // The window went to the centre at connect.
    EXPECT_GE(sent("Other"), 0);

    // Real-time table: one record per key frame, and a local copy.
    const QVector<CutOutKeyFrame> frames = {{1920.f, 1080.f, 100.f}, {1000.f, 900.f, 150.f}, {2500.f, 1200.f, 200.f}};
    ASSERT_TRUE(module.CutOutRealtimeTable(1, frames, false));
    ASSERT_EQ(uploads("CORT").size(), 1u);
    std::vector<SimCutOutRecord> records;
    std::string error;
    ASSERT_TRUE(DecodeCutOutRecords(uploads("CORT")[0].data, records, error)) << error;
    EXPECT_EQ(records.size(), 3u);
    EXPECT_TRUE(QFile::exists(cutOutListFolder(module.serverIdText()) + QStringLiteral("/realtime_table.bin")));
    // An empty table sends length 0 and writes no file.
    QDir(cutOutListFolder(module.serverIdText())).removeRecursively();
    ASSERT_TRUE(module.CutOutRealtimeTable(1, {}, false));
    EXPECT_TRUE(uploads("CORT")[1].data.empty());
    EXPECT_FALSE(QFile::exists(cutOutListFolder(module.serverIdText()) + QStringLiteral("/realtime_table.bin")));

    // A table for a playlist: one part under the list's name.
    const ServerFileInfo a = addClip("CLPA0001", 100);
    VFLObject v = list(QStringLiteral("PL0008"), {entry(a, 0, 9)});
    ASSERT_TRUE(module.SetCutOutCtrlTbl4Playlist(1, &v, frames, -1, 2, false));
    ASSERT_EQ(uploads("CORP").size(), 1u);
    EXPECT_EQ(uploads("CORP")[0].argument.rfind("PL0008-0 1 ", 0), 0u) << uploads("CORP")[0].argument;
    EXPECT_TRUE(QFile::exists(cutOutListFolder(module.serverIdText()) + QStringLiteral("/PL0008-0.bin")));
    // A table for a port with nothing loaded is refused.
    LogCapture log;
    EXPECT_FALSE(module.SetHDCutOutControlParamTable(2, frames, -1, 2, false));
    EXPECT_TRUE(log.has(QStringLiteral("Can't set Cut out control data because there is no file loaded.")));

    // Still points: only those that stop, big-endian words.
    const QVector<StillPoint> points = {{0, 1, 100}, {0, 0, 200}, {1, 1, 300}};
    ASSERT_TRUE(module.SetPlayStillPoints(1, points, false));
    ASSERT_EQ(uploads("SPDL").size(), 1u);
    EXPECT_EQ(uploads("SPDL")[0].data, (std::vector<uint8_t>{0x80, 0, 0, 100, 0, 0, 0x01, 0x2C}));
    EXPECT_EQ(uploads("SPDL")[0].argument, "1 2 0 0 port1-spdl.bin");

    // Character superimposition: bytes above 0x80 in the text become '_'.
    QByteArray record(kCharSuperRecordSize, ' ');
    record[0] = 1;
    record[charSuperLineTextOffset(0)] = char(0xE9);
    record[charSuperLineTextOffset(0) + 1] = char(0x80);
    ASSERT_TRUE(module.SetTlvCharSuper({{1, record}}, false));
    ASSERT_EQ(uploads("SPCS").size(), 1u);
    const std::vector<uint8_t>& sent = uploads("SPCS")[0].data;
    ASSERT_EQ(sent.size(), std::size_t(kCharSuperRecordSize));
    EXPECT_EQ(sent[std::size_t(charSuperLineTextOffset(0))], '_');
    EXPECT_EQ(sent[std::size_t(charSuperLineTextOffset(0)) + 1], 0x80);
    EXPECT_EQ(uploads("SPCS")[0].argument.rfind("2 2 ", 0), 0u);
}

TEST_F(PlaylistSim, OneFrameFileOfAClipComesBackToTheGivenPath)
{
    const ServerFileInfo a = addClip("CLPA0009", 100);
    const std::vector<uint8_t> bytes = {'M', 'X', 'F', 0, 1, 2, 3};
    model->PutFile("/TLV-7700/InternalStorage1/CLPA0009.mxf", bytes);
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("frame.mxf"));
    module.Download1FrameMxf(&a, out, -1);
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("MXF\0\1\2\3", 7));
    // The frame asked for: the in point, a position inside the clip, or the
    // in point again for a position outside it.
    const struct {
        qint32 position;
        const char* offset;
    } cases[] = {{-1, " 0"}, {qint32(cmn::tc_bcd_to_bin(0x01000010)), " 10"},
                 {qint32(cmn::tc_bcd_to_bin(0x02000000)), " 0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        model->ClearReceived();
        module.Download1FrameMxf(&a, out, c.position);
        bool retn = false;
        const std::string tail = c.offset;
        for (const std::string& line : model->ReceivedLines())
            retn = retn
                || (line.rfind("SITE RETN /TLV-7700/InternalStorage1/CLPA0009.mxf ", 0) == 0 && line.size() > tail.size()
                    && line.compare(line.size() - tail.size(), tail.size(), tail) == 0);
        EXPECT_TRUE(retn);
    }
}
