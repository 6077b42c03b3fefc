// The server control module against a simulated server on loopback: what
// the server receives for play-speed changes, the guards of a connected
// module, and the connect-time refusals.

#include "ProtocolSettings.h"
#include "MakeClipParam.h"
#include "SdkTestSupport.h"
#include "ServerCtrlModule.h"
#include "ServerSdk.h"
#include "ServerStatuDelegate.h"
#include "ServerStatusClass.h"
#include "SimControlServer.h"
#include "SimServerModel.h"

#include <gtest/gtest.h>

#include <limits>

#include <QElapsedTimer>
#include <QMutex>
#include <QStringList>
#include <QThread>

#include <memory>
#include <thread>

namespace {

const char* const kAddr = "127.0.0.2";

class Owner : public ServerStatuDelegate
{
public:
    void onClipLoaded(int port, const ServerFileInfo&, int result, unsigned flags) override
    {
        QMutexLocker l(&lock);
        loaded << QStringLiteral("%1:%2:%3").arg(port).arg(result).arg(flags);
    }
    void onConnectionChanged(bool connected) override
    {
        QMutexLocker l(&lock);
        connection << connected;
    }
    void onMakeClipReady(const ServerFileInfo& f, int status) override
    {
        QMutexLocker l(&lock);
        clipsReady << QStringLiteral("%1:%2").arg(f.clipIdText).arg(status);
    }
    QMutex lock;
    QStringList loaded;
    QStringList clipsReady;
    QList<bool> connection;
};

class SimFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        model = std::make_shared<SimServerModel>();
        model->SetPortType(0, 1);
        model->SetPortType(1, 2);
        model->SetPortType(2, 2);
        model->LoadFile(1, "CLP20240101120000000");
        model->SetSerial(0x12000001);
        sim = std::make_unique<SimControlServer>(model);
        ASSERT_TRUE(sim->Start(kAddr, 0));
        XAVCServer::ProtocolSettings s = XAVCServer::GetProtocolSettings();
        saved = s;
        s.controlPort = sim->Port();
        s.readTimeoutMs = 2000;
        s.connectTimeoutMs = 2000;
        s.pollLimitMs = 500;
        XAVCServer::SetProtocolSettings(s);
        ASSERT_TRUE(module.Initialize(&owner));
    }
    void TearDown() override
    {
        module.CloseXAVCServer();
        sim->Stop();
        XAVCServer::SetProtocolSettings(saved);
    }
    bool open() { return module.OpenXAVCServer(QString::fromLatin1(kAddr), 18); }

    // SITE DISK commands received since the last clear, as "c1c2" hex.
    QStringList commandCodes() const
    {
        QStringList out;
        for (const SimSiteCommand& c : model->SiteCommands())
            out << QString::asprintf("%02x%02x", c.c1, c.c2);
        return out;
    }
    // The status thread's senses (system and share-play status, reference
    // lock) and the user-bit mode and remain-time checks that its deeper
    // levels queue.
    static bool isBackgroundCommand(const SimSiteCommand& c)
    {
        return (c.c1 == 0xF1 && (c.c2 == 0x01 || c.c2 == 0xE1)) || ((c.c1 == 0xFC || c.c1 == 0xFD) && c.c2 == 0x02)
            || (c.c1 == 0xF7 && c.c2 == 0x13) || (c.c1 == 0xF4 && c.c2 == 0xDE);
    }
    // Commands from the command session only (the status thread also senses).
    std::vector<SimSiteCommand> playCommands() const
    {
        std::vector<SimSiteCommand> out;
        for (const SimSiteCommand& c : model->SiteCommands())
            if (!isBackgroundCommand(c))
                out.push_back(c);
        return out;
    }

    std::shared_ptr<SimServerModel> model;
    std::unique_ptr<SimControlServer> sim;
    XAVCServer::ProtocolSettings saved;
    Owner owner;
    ServerCtrlModule module;
};

} // namespace

TEST_F(SimFixture, OpenConnectsAndStartsTheThreads)
{
    ASSERT_TRUE(open());
    EXPECT_TRUE(module.isConnected());
    EXPECT_EQ(module.address(), QString::fromLatin1(kAddr));
    EXPECT_TRUE(module.dispatcher().procThread(0).isRunning());
    EXPECT_TRUE(module.dispatcher().statusThread().isRunning());
    EXPECT_EQ(module.statusStore()->portLoadedName(1), QStringLiteral("CLP20240101120000000"));
    EXPECT_TRUE(module.statusStore()->isUsableDecoderPort(1));
}

TEST_F(SimFixture, ServerInFormatIsNotConnected)
{
    LogCapture cap;
    model->SetStorageBusy(true);
    EXPECT_FALSE(open());
    EXPECT_FALSE(module.isConnected());
    EXPECT_FALSE(module.dispatcher().procThread(0).isRunning());
    EXPECT_FALSE(module.dispatcher().statusThread().isRunning());
    EXPECT_EQ(cap.count(QStringLiteral("WARNING <SERVERSDK> Server is in process. format or salvage etc. Try connect later.")), 1);
    EXPECT_GE(cap.count(QStringLiteral("<SERVERSDK> Close the connection to server.")), 1);
}

TEST_F(SimFixture, SetPlaySpeedSendsWhatTheSpeedAndTypeAsk)
{
    ASSERT_TRUE(open());
    struct Case {
        int speed, type, flags;
        const char* last;        // kind of the last command received
        int32_t serverSpeed;     // for Shuttle / Variable
        bool feedMode;           // feed play mode asked first
        bool muting;             // audio jog muting sensed first
        bool logged;             // "Set Speed Command" line written
    };
    const Case cases[] = {
        {100, 0, 0, "PlayOnly", 0, true, false, true},
        {50, 0, 0, "Variable", 500, false, true, true},
        {-200, 0, 0, "Shuttle", -2000, false, true, true},
        {0, 0, 0, "StopOnly", 0, false, true, true},
        {50, 1, 0, "StopOnly", 0, false, false, true},
        {50, 2, 0, "Variable", 500, false, true, false},
        {-50, 3, 0, "Variable", -500, false, true, false},
        {300, 3, 0, "Shuttle", 3000, false, true, false},
        {100, 2, 0, "Variable", 1000, false, true, false},
    };
    LogCapture cap;
    for (const Case& c : cases) {
        const QString what = QStringLiteral("speed %1 type %2").arg(c.speed).arg(c.type);
        model->ClearReceived();
        cap.clear();
        EXPECT_TRUE(module.SetPlaySpeed(1, c.speed, c.type, c.flags, false)) << what.toStdString();
        const std::vector<SimSiteCommand> cmds = playCommands();
        ASSERT_FALSE(cmds.empty()) << what.toStdString();
        const SimSiteCommand& last = cmds.back();
        EXPECT_EQ(last.kind, c.last) << what.toStdString();
        EXPECT_EQ(last.port, 1) << what.toStdString();
        EXPECT_TRUE(last.checksumOk);
        if (last.kind == "Shuttle" || last.kind == "Variable") {
            EXPECT_EQ(last.speed, c.serverSpeed) << what.toStdString();
        }
        bool feed = false, mute = false;
        for (const SimSiteCommand& s : cmds) {
            feed |= s.c1 == 0xF7 && s.c2 == 0xF4;
            mute |= s.c1 == 0xF7 && s.c2 == 0xB9;
        }
        EXPECT_EQ(feed, c.feedMode) << what.toStdString();
        EXPECT_EQ(mute, c.muting) << what.toStdString();
        const QString line = QStringLiteral("INFO <SERVERSDK> Set Speed Command >> %1. Port : [1], Speed : [%2], Play Cmd Type : [%3], Force shuttle : [0], Return Value : [1].")
                                 .arg(QLatin1String(kAddr)).arg(c.speed * 10).arg(c.type);
        EXPECT_EQ(cap.count(line), c.logged ? 1 : 0) << what.toStdString();
        EXPECT_EQ(model->Port(1).speed, last.kind == "StopOnly" ? 0 : c.speed * 10) << what.toStdString();
    }
}

TEST_F(SimFixture, QueuedSpeedCommandsReachTheServerInOrder)
{
    ASSERT_TRUE(open());
    model->ClearReceived();
    const int speeds[] = {100, 50, -200, 0};
    for (int s : speeds) {
        ASSERT_TRUE(module.SetPlaySpeed(1, s, 0, 0, true));
        // Let each run before the next is queued, so none is superseded.
        ASSERT_TRUE(waitUntil([&] {
            for (const SimSiteCommand& c : playCommands())
                if ((s == 100 && c.kind == "PlayOnly") || (s == 0 && c.kind == "StopOnly")
                    || ((c.kind == "Variable" || c.kind == "Shuttle") && c.speed == s * 10))
                    return true;
            return false;
        }));
    }
    QStringList kinds;
    for (const SimSiteCommand& c : playCommands())
        if (c.kind == "PlayOnly" || c.kind == "StopOnly" || c.kind == "Variable" || c.kind == "Shuttle")
            kinds << QString::fromStdString(c.kind);
    EXPECT_EQ(kinds, (QStringList{"PlayOnly", "Variable", "Shuttle", "StopOnly"}));
}

TEST_F(SimFixture, SpeedOnAPortWithoutFileIsRefusedWhenItRuns)
{
    ASSERT_TRUE(open());
    LogCapture cap;
    model->ClearReceived();
    EXPECT_TRUE(module.SetPlaySpeed(2, 100, 0, 0, true));
    ASSERT_TRUE(waitUntil([&] {
        return cap.count(QStringLiteral("Can't set speed because there is no file opened in the specified Port. Port : [2].")) == 1;
    }));
    for (const SimSiteCommand& c : playCommands())
        EXPECT_NE(c.port, 2) << c.kind;
}

TEST_F(SimFixture, ParameterAndFormattingGuards)
{
    ASSERT_TRUE(open());
    LogCapture cap;
    ServerFileInfo clip;
    clip.fileName = QStringLiteral("CLP1");
    ServerFileInfo noName;
    struct Case { std::function<bool()> op; QString logged; };
    const QString sdk = QStringLiteral("INFO <SERVERSDK> ");
    const Case params[] = {
        {[&] { return module.SetPlaySpeed(8, 100, 0, 0, true); }, sdk + "Can't set play speed because invalide parameter."},
        {[&] { return module.SetPlaySpeed(-1, 100, 0, 0, false); }, sdk + "Can't set play speed because invalide parameter."},
        // Speeds whose tenfold does not fit the server's number.
        {[&] { return module.SetPlaySpeed(1, std::numeric_limits<int>::max(), 0, 0, false); },
         sdk + "Can't set play speed because invalide parameter."},
        {[&] { return module.SetPlaySpeed(1, std::numeric_limits<int>::min() / 10 - 1, 3, 0, true); },
         sdk + "Can't set play speed because invalide parameter."},
        {[&] { return module.LoadClipAndPlay(1, clip, -std::numeric_limits<int>::max(), 0, 2, 0, true); },
         sdk + "Can't load clip because invalide parameter."},
        {[&] { return module.CueUpAndPlay(1, 0, 2, std::numeric_limits<int>::max() / 5, 0, true); },
         sdk + QStringLiteral("Can't cue up because invalide parameter. Server Id : [%1], Port : [1].").arg(module.serverIdText())},
        {[&] { return module.LoadClipAndPlay(9, clip, 100, 0, 2, 0, true); }, sdk + "Can't load clip because invalide parameter."},
        {[&] { return module.LoadClipAndPlay(1, noName, 100, 0, 2, 0, true); },
         sdk + "ServerCtrlModule::LoadClipAndPlay return Parameter Error. Invalid file name."},
        {[&] { return module.CueUpAndPlay(8, 0, 0, 100, 0, true); },
         sdk + QStringLiteral("Can't cue up because invalide parameter. Server Id : [%1], Port : [8].").arg(module.serverIdText())},
        {[&] { return module.VflNextSkip(8, 0, true); }, sdk + "Can't jump to next clip in playlist because invalide parameter."},
        {[&] { return module.LoopPlayModeSetup(8, 1, 0, 10, true); }, sdk + "Can't set loop play mode because invalide parameter."},
        {[&] { return module.ReturnToParent(0, 0, clip, clip, 100, 0, 0, 0, true); },
         sdk + "Can't return to parent file because invalide parameter."},
        {[&] { return module.PlaybackRecTrain(1, 1, 100, 0, 0, 0, true); },
         sdk + QStringLiteral("Can't play Rec Train because invalide parameter. Server Sn : [%1], Dec Port : [1], Rec Port [1].").arg(module.serverIdText())},
        {[&] { return module.PlayRecTrainFile(0, clip, 100, 0, 0, 0, 0, true); },
         sdk + QStringLiteral("Can't play record train file because invalide parameter. Server Sn : [%1], Dec Port : [0].").arg(module.serverIdText())},
    };
    for (const Case& c : params) {
        cap.clear();
        EXPECT_FALSE(c.op()) << c.logged.toStdString();
        EXPECT_EQ(cap.count(c.logged), 1) << c.logged.toStdString();
    }

    // Formatting: every operation refuses in either form and queues nothing.
    // The commands queued when the server opened must have run first.
    auto queuesEmpty = [&] {
        for (int n = 0; n < 3; ++n)
            if (module.dispatcher().procThread(n).pendingCount() != 0)
                return false;
        return true;
    };
    ASSERT_TRUE(waitUntil(queuesEmpty));
    model->SetStorageBusy(true);
    ASSERT_TRUE(waitUntil([&] { return module.statusStore()->storageExecFlag(); }));
    const QString formatting = sdk
        + QStringLiteral("Do not send any command while server is formatting. Server Id : [%1].").arg(module.serverIdText());
    const std::function<bool(bool)> ops[] = {
        [&](bool q) { return module.SetPlaySpeed(1, 100, 0, 0, q); },
        [&](bool q) { return module.LoadClipAndPlay(1, clip, 100, 0, 2, 0, q); },
        [&](bool q) { return module.CueUpAndPlay(1, 0, 2, 100, 0, q); },
        [&](bool q) { return module.VflNextSkip(1, 0, q); },
        [&](bool q) { return module.LoopPlayModeSetup(1, 1, 0, 10, q); },
        [&](bool q) { return module.PlayRecTrainFile(1, clip, 100, 0, 0, 0, 0, q); },
        [&](bool q) { return module.ClosePort(1, q); },
    };
    model->ClearReceived();
    for (const auto& op : ops) {
        for (bool queued : {true, false}) {
            cap.clear();
            EXPECT_FALSE(op(queued));
            EXPECT_EQ(cap.count(formatting), 1);
        }
    }
    EXPECT_TRUE(queuesEmpty());
    for (const SimSiteCommand& c : model->SiteCommands())
        EXPECT_TRUE(c.c1 == 0xF1 && c.c2 == 0x01) << "only status senses while formatting, got " << c.kind;
}

TEST_F(SimFixture, LostConnectionIsReportedOnce)
{
    ASSERT_TRUE(open());
    LogCapture cap;
    sim->Stop();
    ASSERT_TRUE(waitUntil([&] { return !module.isConnected(); }, 8000));
    ASSERT_TRUE(waitUntil([&] {
        QMutexLocker l(&owner.lock);
        return !owner.connection.isEmpty();
    }));
    EXPECT_EQ(owner.connection, (QList<bool>{false}));
    EXPECT_EQ(cap.count(QStringLiteral("WARNING <SERVERSDK> Ftp connection down. Server [")), 1);
    EXPECT_FALSE(module.SetPlaySpeed(1, 100, 0, 0, true));
}

TEST_F(SimFixture, LoadClipWithoutOwnFilePlaysItsRecordTrain)
{
    SimClip train;
    train.fileName = "CAMA20240101100000000";
    train.fileId = 5;
    train.clipId = "000A";
    train.length = 3000;
    train.startTimecode = 0x10000000; // 10:00:00:00
    train.entryType = 0x00;
    train.materialId.fill(0x5A);
    model->AddClip(train);
    ASSERT_TRUE(open());
    ASSERT_TRUE(module.GetFileList(false));
    ServerFileInfo found;
    ASSERT_TRUE(module.fileTable().findById(5, &found));
    EXPECT_TRUE(found.identityBytes.isEmpty());

    ServerFileInfo clip;
    clip.fileName = QStringLiteral("CLP20240101100500000");
    clip.clipIdText = QStringLiteral("011A");
    clip.serverSerial = module.serialNumber();
    clip.frameRate = 30;
    clip.startTimecode = 0x0A000000;
    clip.materialId = QByteArray(16, char(0x5A));
    clip.inOffset = 10;
    clip.length = 100;
    clip.startOffset = 200;
    // The server answers the open-and-cue-up container with reply bytes
    // 10 01 and shows the file on the port.
    const std::string openPrefix = "SITE DISK 0 0 30191050";
    model->ClearReceived();
    EXPECT_TRUE(module.LoadClipAndPlay(2, clip, 100, -1, 0, 0x40, false));
    SimSiteCommand open;
    bool opened = false;
    for (const std::string& line : model->ReceivedLines())
        if (line.rfind(openPrefix, 0) == 0)
            opened = SimServerModel::DecodeSiteDisk(line, open);
    ASSERT_TRUE(opened);
    EXPECT_TRUE(open.checksumOk);
    // [0C][F6 02] port 00 00 serial(4) 00 file id(4), then [07][F9 15] port,
    // mode 245, direction 0x10, frame 210 (In + start in parent).
    const std::vector<uint8_t>& d = open.data;
    ASSERT_EQ(d.size(), 25u);
    EXPECT_EQ(d[0], 0x0C);
    EXPECT_EQ(d[3], 2);
    EXPECT_EQ(d[11], 5);
    EXPECT_EQ(d[15], 0x07);
    EXPECT_EQ(d[18], 2);
    EXPECT_EQ(d[19], 245);
    EXPECT_EQ(d[20], 0x10);
    EXPECT_EQ(d[21], 210);
    const std::vector<SimSiteCommand> cmds = playCommands();
    ASSERT_FALSE(cmds.empty());
    EXPECT_EQ(cmds.back().kind, "PlayOnly");
    EXPECT_EQ(cmds.back().port, 2);
    QMutexLocker l(&owner.lock);
    EXPECT_EQ(owner.loaded, (QStringList{QStringLiteral("2:0:64")}));
}

TEST_F(SimFixture, LoadClipNotCreatedYetNotifiesFailure)
{
    ASSERT_TRUE(open());
    LogCapture cap;
    ServerFileInfo clip;
    clip.fileName = QStringLiteral("CLP1");
    clip.clipIdText = QStringLiteral("012B");
    clip.serverSerial = 0x15000001;
    clip.materialId = QByteArray(16, char(0x77));
    model->ClearReceived();
    EXPECT_FALSE(module.LoadClipAndPlay(2, clip, 100, -1, 0, 0, false));
    EXPECT_EQ(cap.count(QStringLiteral("INFO <SERVERSDK> Can't load clip because it is not created yet. Dec Port : [2], Clip Id : [15000001:012B].")), 1);
    EXPECT_TRUE(playCommands().empty());
    QMutexLocker l(&owner.lock);
    EXPECT_EQ(owner.loaded, (QStringList{QStringLiteral("2:1:0")}));
}

TEST_F(SimFixture, ReadFirstSettersSkipWhatIsAlreadySet)
{
    ASSERT_TRUE(open());
    ServerSdk* sdk = module.serverSdk();
    LogCapture cap;
    // Feed play mode: set once, then the same mode sends no set.
    ASSERT_TRUE(sdk->SetFeedPlayMode(1, 2));
    model->ClearReceived();
    cap.clear();
    EXPECT_TRUE(sdk->SetFeedPlayMode(1, 2));
    EXPECT_EQ(commandCodes().filter(QStringLiteral("f6f4")).size(), 0);
    EXPECT_EQ(cap.count(QStringLiteral("The Feed Play Mode is same with needed >> 127.0.0.2. Port : [1], Mode : [2].")), 1);

    // Loop play: mode 0 ignores the frames, mode 1 compares them.
    model->ClearReceived();
    EXPECT_TRUE(sdk->LoopPlayModeSetup(1, 0, 5, 6));
    EXPECT_EQ(commandCodes().filter(QStringLiteral("f6")).size(), 0) << commandCodes().join(',').toStdString();
    model->ClearReceived();
    EXPECT_TRUE(sdk->LoopPlayModeSetup(1, 1, 10, 20));
    EXPECT_EQ(model->Port(1).loopMode, 1);
    EXPECT_EQ(model->Port(1).loopIn, 10);
    EXPECT_EQ(model->Port(1).loopOut, 20);
    model->ClearReceived();
    EXPECT_TRUE(sdk->LoopPlayModeSetup(1, 1, 10, 20));
    EXPECT_EQ(playCommands().size(), 1u) << "only the sense";
}

TEST_F(SimFixture, WrapperGuardsRefuseWithoutTraffic)
{
    ASSERT_TRUE(open());
    ServerSdk* sdk = module.serverSdk();
    LogCapture cap;
    model->ClearReceived();
    XAVCServer::GenLockRecord g;
    g.controlMode = 1;
    g.ptpDomain1 = g.ptpDomain2 = 3;
    g.masterIp1[0] = 10;
    EXPECT_FALSE(module.PlayShareGenLockSetup(g));
    g.ptpDomain2 = 4;
    std::fill(std::begin(g.masterIp1), std::end(g.masterIp1), uint8_t(255));
    EXPECT_FALSE(module.PlayShareGenLockSetup(g));
    EXPECT_EQ(cap.count(QStringLiteral("INFO <SERVERSDK> Can't set Play Share GenLock because invalid parameter >> 127.0.0.2.")), 2);
    // A text with a line break never reaches a command line.
    EXPECT_FALSE(sdk->RecStart(0, "CAMA\r\nDELE x"));
    EXPECT_FALSE(sdk->DeleteSubClip(std::string("CLP\0x", 5)));
    EXPECT_EQ(cap.count(QStringLiteral("Invalid text parameter")), 2);
    EXPECT_TRUE(playCommands().empty());
    // Connect while connected: true, nothing logged.
    cap.clear();
    EXPECT_TRUE(sdk->Connect(QStringLiteral("127.0.0.2"), 18));
    EXPECT_TRUE(cap.lines().isEmpty());
}

TEST_F(SimFixture, CueUpBeyondTheFileIsRefused)
{
    SimClip clip;
    clip.fileName = "CLP20240101120000000";
    clip.fileId = 9;
    clip.clipId = "011A";
    clip.length = 3000;
    clip.startTimecode = 0x01000000;
    clip.entryType = 0x60;
    model->AddClip(clip);
    ASSERT_TRUE(open());
    ASSERT_TRUE(module.GetFileList(false));
    ASSERT_EQ(module.statusStore()->loadedFileInfo(1), 1);
    LogCapture cap;
    model->ClearReceived();
    EXPECT_FALSE(module.CueUpAndPlay(1, 3000, 2, 100, 0, false));
    EXPECT_EQ(cap.count(QStringLiteral("Can't cue up because out of file range. Server Id : [%1], Port : [1], Frame offset : [3000], Cue up mode : [2], File Id : [0x0009], Start TC : [01000000], length : [3000], is recording : [0].")
                            .arg(module.serverIdText())), 1);
    EXPECT_FALSE(module.CueUpAndPlay(1, -5, 0, 100, 0, false));
    EXPECT_EQ(cap.count(QStringLiteral("Can't cue up for invalid parameter. Server Id : [%1], Port : [1], TC : [-5], Cue up mode : [0].")
                            .arg(module.serverIdText())), 1);
    EXPECT_TRUE(playCommands().empty());
    // Within the file: cue to the frame and play.
    EXPECT_TRUE(module.CueUpAndPlay(1, 2999, 2, 100, 0, false));
    const std::vector<SimSiteCommand> cmds = playCommands();
    ASSERT_GE(cmds.size(), 2u);
    EXPECT_EQ(cmds[0].kind, "FileCueUP1") << QString::asprintf("%02x%02x", cmds[0].c1, cmds[0].c2).toStdString();
    EXPECT_EQ(cmds.back().kind, "PlayOnly");
    EXPECT_FALSE(module.CueUpAndPlay(3, 0, 2, 100, 0, false)); // nothing loaded
    EXPECT_EQ(cap.count(QStringLiteral("Can't cue up because port is closed. Port : [%1:3].").arg(module.serverIdText())), 1);
}

TEST_F(SimFixture, RecordTrainChaseDelayWaitIsBounded)
{
    ASSERT_TRUE(open());
    const int savedLimit = ServerCtrlModule::chaseWaitLimitMs();
    ServerCtrlModule::setChaseWaitLimitMs(200);
    ServerFileInfo train;
    train.serverSerial = module.serialNumber();
    train.entryType = 3;
    train.baseFrameRate = train.frameRate = 30;
    train.width = 1920;
    train.height = 1080;
    train.startTimecode = 0;
    train.fileName = QStringLiteral("CAMB20240101");
    train.fileId = 11;
    train.recording = 1;
    train.length = 100; // its recording port is not known: the stored length counts
    LogCapture cap;
    model->ClearReceived();
    // 5 s chase delay = 150 frames: 100 + 45 >= 150 fails, so it cannot be met.
    EXPECT_TRUE(module.PlayRecTrainFile(2, train, 100, -1, 4, 5, 0, false));
    EXPECT_EQ(cap.count(QStringLiteral("Can not open record train with chase delay. Port : [%1:2], Record train : [%2:CAMB20240101], length : [100], Chase delay : [5s].")
                            .arg(module.serverIdText(), train.serverIdText())), 1);
    EXPECT_TRUE(playCommands().empty());
    // 4 s = 120 frames: 100 + 45 >= 120, so it waits, up to the limit, then plays.
    cap.clear();
    SimClip simTrain;
    simTrain.fileName = "CAMB20240101";
    simTrain.fileId = 11;
    simTrain.recording = true;
    model->AddClip(simTrain);
    EXPECT_TRUE(module.PlayRecTrainFile(2, train, 100, -1, 4, 4, 0, false));
    EXPECT_EQ(cap.count(QStringLiteral("Waiting for the record train ready for cueing up. Port : [%1:2]").arg(module.serverIdText())), 1);
    EXPECT_EQ(cap.count(QStringLiteral("Inform the Reference Start TC to UI. Dec Port : [2], Ref Start TC : [00000000].")), 1);
    ServerCtrlModule::setChaseWaitLimitMs(savedLimit);
}

TEST_F(SimFixture, WrapperLinesOnFailureAndFixedArguments)
{
    ASSERT_TRUE(open());
    ServerSdk* sdk = module.serverSdk();
    LogCapture cap;
    SimControlServer::Rule refuse;
    refuse.prefix = "SITE DISK 0 0 30031ad0";
    refuse.reply = "500 refused\r\n";
    sim->AddRule(refuse);
    EXPECT_EQ(sdk->FileStatusSense(1, 14), 255);
    EXPECT_EQ(cap.count(QStringLiteral("ERROR <SERVERSDK> File Status Sense failed >> 127.0.0.2. Port : [1], table : [0xe], result : [0xff]")), 1);
    // The drop-frame flag is always asked of port 1.
    model->ClearReceived();
    uint8_t df = 9;
    sdk->PortDFFlag(5, df);
    const std::vector<SimSiteCommand> cmds = playCommands();
    ASSERT_EQ(cmds.size(), 1u);
    ASSERT_FALSE(cmds[0].data.empty());
    EXPECT_EQ(cmds[0].data[0], 1);
    EXPECT_EQ(cap.count(QStringLiteral("Get port config DF/NDF. Port : [1], DF Flag : [")), 1);
}

TEST_F(SimFixture, HighFrameRateFilesAlwaysShuttle)
{
    ASSERT_TRUE(open());
    // The file on port 1 is a factor-4 recording.
    ServerFileInfo f;
    f.fileId = 3;
    f.fileName = QStringLiteral("CLP20240101120000000");
    f.serverSerial = module.serialNumber();
    f.entryType = 1;
    f.speedFactor = 4;
    module.fileTable().insert(f);
    ASSERT_EQ(module.statusStore()->loadedFileInfo(1), 1);
    struct Case { int speed, type, flags; const char* kind; uint8_t c1; };
    const Case cases[] = {
        {50, 2, 0, "Shuttle", 0x19},      // forced shuttle, no option
        {80, 3, 0x4, "Shuttle", 0xF9},    // 80 <= 20 x 4: shuttle option
        {-80, 3, 0x4, "Shuttle", 0xF9},
        {90, 3, 0x4, "Shuttle", 0x19},    // beyond 20 x 4
        {80, 2, 0x4, "Shuttle", 0x19},    // option only for play type 3
    };
    for (const Case& c : cases) {
        model->ClearReceived();
        EXPECT_TRUE(module.SetPlaySpeed(1, c.speed, c.type, c.flags, false));
        const std::vector<SimSiteCommand> cmds = playCommands();
        ASSERT_FALSE(cmds.empty());
        EXPECT_EQ(cmds.back().kind, c.kind) << c.speed << "/" << c.type;
        EXPECT_EQ(cmds.back().c1, c.c1) << c.speed << "/" << c.type;
        EXPECT_EQ(cmds.back().speed, c.speed * 10);
    }
    // Normal play of a factor-4 file with flag 0x1 sets feed play mode 3.
    model->ClearReceived();
    EXPECT_TRUE(module.SetPlaySpeed(1, 100, 0, 0x1, false));
    EXPECT_EQ(model->Port(1).feedPlayMode, 3);
}

TEST_F(SimFixture, LiveOfARecordingPortThatDoesNotRecord)
{
    ASSERT_TRUE(open());
    LogCapture cap;
    model->ClearReceived();
    EXPECT_FALSE(module.PlaybackRecTrain(1, 0, 100, -1, 4, 0, false));
    EXPECT_EQ(cap.count(QStringLiteral("INFO <SERVERSDK> Can not go to Live because Rec Port [%1:0] is not in Recording...")
                            .arg(module.serverIdText())), 1);
    EXPECT_TRUE(playCommands().empty());
}

namespace {

// A sub clip of 200 frames from frame 100 of a recording.
ServerFileInfo subClipRequest()
{
    ServerFileInfo f;
    f.parentFileName = QStringLiteral("CAMA20261217021500000");
    f.fileName = QStringLiteral("CLPA20261217021600000");
    f.startOffset = 100;
    f.length = 200;
    f.inOffset = 10;
    f.outOffset = 150;
    f.clipName = QStringLiteral("Goal");
    f.clipIdText = QStringLiteral("001A");
    return f;
}

int countOf(const std::vector<SimSiteCommand>& commands, uint8_t c1, uint8_t c2)
{
    int n = 0;
    for (const SimSiteCommand& c : commands)
        n += (c.c1 == c1 && c.c2 == c2) ? 1 : 0;
    return n;
}

} // namespace

TEST_F(SimFixture, SubClipIsMadeNamedAndConfirmed)
{
    ASSERT_TRUE(open());
    ServerFileTable::setWaitPace(5, 200);
    LogCapture log;
    ServerFileInfo clip = subClipRequest();
    bool made = false;
    std::thread maker([&] { made = module.MakeSubClip(clip, 0, true); });
    // Play the server's pushes: the file shows up, then its name, then its id.
    ServerFileInfo shown;
    shown.fileId = 7;
    shown.fileName = clip.fileName;
    EXPECT_TRUE(waitUntil([&] { return countOf(model->SiteCommands(), 0xF3, 0x40) == 1; }));
    module.fileTable().insert(shown);
    EXPECT_TRUE(waitUntil([&] { return countOf(model->SiteCommands(), 0xF3, 0x4A) == 1; }));
    shown.clipName = QStringLiteral("Goal");
    module.fileTable().insert(shown);
    EXPECT_TRUE(waitUntil([&] { return countOf(model->SiteCommands(), 0xF3, 0x4A) == 2; }));
    shown.clipIdText = QStringLiteral("001A");
    module.fileTable().insert(shown);
    maker.join();
    ServerFileTable::setWaitPace(20, 100);
    EXPECT_TRUE(made);
    EXPECT_EQ(clip.fileId, 7) << "the table's record comes back";
    EXPECT_EQ(clip.clipIdText, QStringLiteral("001A"));
    EXPECT_TRUE(log.has(QStringLiteral("Start : [100], End : [299], Short IN Offset : [10], Short OUT Offset : [150]")))
        << log.lines().join('\n').toStdString();
}

TEST_F(SimFixture, SubClipWithoutRefreshOrThatNeverShows)
{
    ASSERT_TRUE(open());
    ServerFileTable::setWaitPace(2, 10);
    LogCapture log;
    struct Case {
        int type;
        bool refresh;
        const char* clipName;
        bool made;
        uint8_t c2;       // the creating command
        int renames;
    };
    const Case cases[] = {
        {0, false, "Goal", true, 0x40, 0},  // only the server call
        {1, false, "", true, 0x43, 0},      // open-end create
        {2, false, "Goal", true, 0x43, 0},  // open-end close: no renames ever
        {0, true, "Goal", false, 0x40, 0},  // never shows: no rename sent
        {2, true, "", false, 0x43, 0},      // never closes
    };
    for (const Case& c : cases) {
        model->ClearReceived();
        ServerFileInfo clip = subClipRequest();
        clip.clipName = QString::fromLatin1(c.clipName);
        EXPECT_EQ(module.MakeSubClip(clip, c.type, c.refresh), c.made) << c.type << c.refresh;
        const std::vector<SimSiteCommand> sent = model->SiteCommands();
        EXPECT_EQ(countOf(sent, 0xF3, c.c2), 1) << c.type << c.refresh;
        EXPECT_EQ(countOf(sent, 0xF3, 0x4A), c.renames) << c.type << c.refresh;
    }
    ServerFileTable::setWaitPace(20, 100);
    EXPECT_TRUE(log.has(QStringLiteral("Failed to create file. File name : [CLPA20261217021600000].")));
    EXPECT_TRUE(log.has(QStringLiteral("Failed to close open end clip.")));
}

namespace {

// A finished record train of 1000 frames at 30 fps starting at 01:00:00:00.
ServerFileInfo finishedTrain(quint32 serial)
{
    ServerFileInfo t;
    t.serverSerial = serial;
    t.entryType = 3;
    t.baseFrameRate = t.frameRate = 30;
    t.width = 1920;
    t.height = 1080;
    t.startTimecode = 0x01000000;
    t.fileName = QStringLiteral("CAMA20261217010000000");
    t.fileId = 21;
    t.length = 1000;
    t.identityBytes = QByteArray(16, '\x11');
    t.materialId = QByteArray(16, '\x22');
    return t;
}

MakeClipParam clipParam(const char* pos, qint32 mode, qint32 in, qint32 out, qint32 start, qint32 end,
                        quint16 parent = 21)
{
    MakeClipParam p;
    p.clipId = QString::fromLatin1(pos);
    p.clipName = QStringLiteral("Goal");
    p.value3 = mode;
    p.value4 = in;
    p.value5 = out;
    p.value6 = start;
    p.value7 = end;
    p.value8 = parent;
    return p;
}

} // namespace

TEST_F(SimFixture, ClipsOfOneCallAreCheckedCreatedAndReported)
{
    ASSERT_TRUE(open());
    ServerFileTable::setWaitPace(2, 10);
    module.fileTable().insert(finishedTrain(module.serialNumber()));
    ServerFileInfo sub = finishedTrain(module.serialNumber());
    sub.fileId = 22;
    sub.entryType = 1;
    sub.fileName = QStringLiteral("CLPA20261217010000000");
    module.fileTable().insert(sub);
    LogCapture log;
    model->ClearReceived();
    // Two clips with the same camera letter, then refusals before any server call.
    const QVector<MakeClipParam> items = {
        clipParam("001A", 2, 110, 200, 100, 299),
        clipParam("002A", 2, 120, 220, 100, 299),
        clipParam("003A", 2, 200, 110, 100, 299),                         // Out before In
        clipParam("004A", 0, 0x01000105, 0x01000100, 0x01000000, 0x01000200), // Out before In, timecodes
        clipParam("005A", 2, 110, 115, 100, 299),                         // 6 frames
        clipParam("006", 2, 110, 200, 100, 299),                          // short position
        clipParam("007A", 2, -1, 200, 100, 299),
        clipParam("008A", 2, 110, 200, 100, 299, 99),                     // no such parent
        clipParam("009A", 2, 110, 200, 100, 299, 22),                     // parent is a sub clip
    };
    EXPECT_TRUE(module.MakeClipEx(items, false));
    ServerFileTable::setWaitPace(20, 100);
    // Only the two valid clips reach the server, each under its own file name.
    EXPECT_EQ(countOf(model->SiteCommands(), 0xF3, 0x40), 2);
    QStringList names;
    for (const QString& line : log.lines()) {
        const int at = line.indexOf(QStringLiteral("Subclip file name : ["));
        if (at >= 0)
            names << line.mid(at + 21, 21);
    }
    ASSERT_EQ(names.size(), 2) << log.lines().join('\n').toStdString();
    EXPECT_NE(names[0], names[1]);
    for (const QString& n : names)
        EXPECT_TRUE(n.startsWith(QStringLiteral("CLPA"))) << n.toStdString();
    EXPECT_EQ(log.count(QStringLiteral("Can't create clip because invalid parameter. Server sn : [%1], In : [200], Out : [110], Clip postion : [003A], Cueup mode : [2].")
                            .arg(module.serverIdText())), 1);
    EXPECT_EQ(log.count(QStringLiteral("Can't create clip because invalid parameter. Server sn : [12000001], In : [01000105], Out : [01000100], Clip postion : [004A], Cueup mode : [0].")), 1);
    EXPECT_TRUE(log.has(QStringLiteral("Can't create clip shorter than 10 frame.")));
    EXPECT_TRUE(log.has(QStringLiteral("Can't create clip because couldn't get the source file info. Server sn : [12000001], Parent file name : [].")));
    EXPECT_TRUE(log.has(QStringLiteral("Can't create clip from sub clip. Parent file name : [CLPA20261217010000000].")));
    // The file table never showed the two files: every clip is reported failed, in order.
    QMutexLocker l(&owner.lock);
    EXPECT_EQ(owner.clipsReady, (QStringList{"001A:2", "002A:2", "003A:2", "004A:2", "005A:2", "006:2", "007A:2",
                                             "008A:2", "009A:2"}));
}

TEST_F(SimFixture, MadeClipCarriesOffsetsFromTimecodes)
{
    ASSERT_TRUE(open());
    module.fileTable().insert(finishedTrain(module.serialNumber()));
    ServerFileTable::setWaitPace(5, 200);
    LogCapture log;
    model->ClearReceived();
    // Start 01:00:01:00 (30 frames in), In 01:00:01:10, Out 01:00:04:20, End 01:00:10:00.
    bool done = false;
    std::thread maker([&] {
        done = module.MakeClipEx({clipParam("011B", 0, 0x0100010a, 0x01000414, 0x01000100, 0x01000a00)}, false);
    });
    // The name's log line may follow the command on the wire: wait for both.
    QString name;
    ASSERT_TRUE(waitUntil([&] {
        if (countOf(model->SiteCommands(), 0xF3, 0x40) != 1)
            return false;
        for (const QString& line : log.lines()) {
            const int at = line.indexOf(QStringLiteral("Subclip file name : ["));
            if (at >= 0) {
                name = line.mid(at + 21, 21);
                return true;
            }
        }
        return false;
    }));
    EXPECT_TRUE(name.startsWith(QStringLiteral("CLPB"))) << name.toStdString();
    ServerFileInfo shown = finishedTrain(module.serialNumber());
    shown.fileId = 30;
    shown.entryType = 1;
    shown.fileName = name;
    module.fileTable().insert(shown);
    EXPECT_TRUE(waitUntil([&] { return countOf(model->SiteCommands(), 0xF3, 0x4A) == 1; }));
    shown.clipName = QStringLiteral("Goal");
    module.fileTable().insert(shown);
    EXPECT_TRUE(waitUntil([&] { return countOf(model->SiteCommands(), 0xF3, 0x4A) == 2; }));
    shown.clipIdText = QStringLiteral("011B");
    module.fileTable().insert(shown);
    maker.join();
    ServerFileTable::setWaitPace(20, 100);
    EXPECT_TRUE(done);
    EXPECT_TRUE(log.has(QStringLiteral("Start : [30], End : [300], Short IN Offset : [10], Short OUT Offset : [110]")))
        << log.lines().join('\n').toStdString();
    QMutexLocker l(&owner.lock);
    EXPECT_EQ(owner.clipsReady, QStringList{"011B:1"});
}
