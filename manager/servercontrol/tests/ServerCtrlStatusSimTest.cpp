// The server control module against simulated servers on loopback, with
// nothing in between: the connect-time step and its configuration check, the
// status thread, the file mirror kept by pushes, loading and playing a clip,
// program/preview pairing with port sync, share play of another server's
// file, and a file moved between two servers.

#include "PortState.h"
#include "ProtocolSettings.h"
#include "ModuleClipFeed.h"
#include "SdkTestSupport.h"
#include "ServerCtrlModule.h"
#include "ServerFileTable.h"
#include "ServerSdk.h"
#include "ServerSettings.h"
#include "ServerStatuDelegate.h"
#include "ServerStatusClass.h"
#include "ServerStatusSenseThread.h"
#include "SimControlServer.h"
#include "SimServerModel.h"
#include "XAVCServerRecords.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QMutex>
#include <QStringList>
#include <QThread>

#include <cstring>
#include <memory>

namespace {

const char* const kAddrA = "127.0.0.2";
const char* const kAddrB = "127.0.0.3";
const quint32 kSerialA = 0x12000001;
const quint32 kSerialB = 0x12000002;

class Owner : public ServerStatuDelegate
{
public:
    void onFileListLoaded(bool ok, const QVector<ServerFileInfo>& clips, const QVector<ServerFileInfo>&) override
    {
        QMutexLocker l(&lock);
        lists << QStringLiteral("%1:%2").arg(ok).arg(clips.size());
    }
    void onClipCountChanged(int count) override
    {
        QMutexLocker l(&lock);
        counts << count;
    }
    void onClipDurationChanged(int frames) override
    {
        QMutexLocker l(&lock);
        lengths << frames;
    }
    void onMakeClipReady(const ServerFileInfo& f, int status) override
    {
        QMutexLocker l(&lock);
        ready << QStringLiteral("%1:%2").arg(f.fileId).arg(status);
    }
    void onConnectionChanged(bool connected) override
    {
        QMutexLocker l(&lock);
        connection << connected;
    }
    void onPortStatus(const QMap<int, qvr::PortState>& s) override
    {
        QMutexLocker l(&lock);
        states = s;
        ++stateCalls;
    }
    void onSharePlayStatus(const unsigned char*) override
    {
        QMutexLocker l(&lock);
        ++shareCalls;
    }
    void onClipLoaded(int port, const ServerFileInfo& f, int result, unsigned flags) override
    {
        QMutexLocker l(&lock);
        loaded << QStringLiteral("%1:%2:%3:%4").arg(port).arg(f.fileName).arg(result).arg(flags);
    }
    void onCapacity(const QString& text) override
    {
        QMutexLocker l(&lock);
        capacity << text;
    }
    void onPgmPrvModeChanged(bool mode) override
    {
        QMutexLocker l(&lock);
        pgmPrv << mode;
    }
    void onPgmPrvExchanged(bool ok) override
    {
        QMutexLocker l(&lock);
        exchanged << ok;
    }
    mutable QMutex lock;
    QStringList lists, ready, loaded, capacity;
    QList<int> counts, lengths;
    QList<bool> connection, pgmPrv, exchanged;
    QMap<int, qvr::PortState> states;
    int stateCalls = 0;
    int shareCalls = 0;
};

std::array<uint8_t, 14> config(uint8_t codec = 5, uint8_t pairing = 0, bool excl10 = false, bool excl13 = false)
{
    std::array<uint8_t, 14> c{};
    c[0] = codec;
    c[1] = 0;   // multiplier 1
    c[2] = 0;   // scan mode 0
    c[3] = 1;   // 1920x1080
    c[10] = excl10 ? 15 : 0;
    c[11] = pairing;
    c[13] = excl13 ? 1 : 0;
    return c;
}

// The usual layout: encoders on ports 0 and 2, decoders on 1 and 3 (two
// outputs), 30 frames per second, XAVC HD.
void standardLayout(SimServerModel& m, quint32 serial)
{
    m.SetSerial(serial);
    m.SetSystemFrequency(4);
    const uint8_t types[8] = {1, 2, 1, 2, 2, 2, 2, 2};
    for (int p = 0; p < 8; ++p) {
        m.SetPortType(p, types[p]);
        m.SetPortConfig(p, config());
    }
}

SimClip subClip(uint16_t id, const std::string& name, const std::string& clipId, uint32_t length)
{
    SimClip c;
    c.fileId = id;
    c.fileName = name;
    c.clipId = clipId;
    c.length = length;
    c.entryType = 0x60;
    c.startTimecode = 0x10000000;
    c.inOffset = 0;
    c.outOffset = length - 1;
    c.identity.fill(uint8_t(id));
    c.materialId.fill(uint8_t(0x40 + id));
    return c;
}

QString kindsOf(const std::vector<SimSiteCommand>& cmds)
{
    QStringList out;
    for (const SimSiteCommand& c : cmds)
        out << QString::fromStdString(c.kind);
    return out.join(QLatin1Char(','));
}

// Commands a playback operation sends (the status thread's senses and the
// maintenance its deeper levels queue left out).
std::vector<SimSiteCommand> operationCommands(const SimServerModel& m)
{
    std::vector<SimSiteCommand> out;
    for (const SimSiteCommand& c : m.SiteCommands()) {
        const bool background = (c.c1 == 0xF1 && (c.c2 == 0x01 || c.c2 == 0xE1))
            || ((c.c1 == 0xFC || c.c1 == 0xFD) && c.c2 == 0x02)
            || (c.c1 == 0xF7 && c.c2 == 0x13) || (c.c1 == 0xF4 && c.c2 == 0xDE);
        if (!background)
            out.push_back(c);
    }
    return out;
}

class StatusSimTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved = XAVCServer::GetProtocolSettings();
        savedWaits = ServerCtrlModule::waits();
        ServerCtrlModule::Waits w;
        w.openLimitMs = 2000;
        w.cueLimitMs = 600;
        w.pollMs = 10;
        w.pgmPrvLimitMs = 600;
        w.pgmPrvPollMs = 40;
        w.portSyncPollMs = 10;
        ServerCtrlModule::setWaits(w);
        ServerStatusSenseThread::setTickMs(10);
        ServerFileTable::setWaitPace(5, 100);
        modelA = std::make_shared<SimServerModel>();
        modelB = std::make_shared<SimServerModel>();
        standardLayout(*modelA, kSerialA);
        standardLayout(*modelB, kSerialB);
        simA = std::make_unique<SimControlServer>(modelA);
        simB = std::make_unique<SimControlServer>(modelB);
        // Both servers listen on one port number, as real servers on port 21.
        bool both = false;
        for (int attempt = 0; attempt < 5 && !both; ++attempt) {
            ASSERT_TRUE(simA->Start(kAddrA, 0));
            both = simB->Start(kAddrB, simA->Port());
            if (!both)
                simA->Stop();
        }
        ASSERT_TRUE(both);
        XAVCServer::ProtocolSettings s = saved;
        s.controlPort = simA->Port();
        s.readTimeoutMs = 1000;
        s.connectTimeoutMs = 1000;
        s.pollLimitMs = 300;
        XAVCServer::SetProtocolSettings(s);
        ASSERT_TRUE(moduleA.Initialize(&ownerA));
        ASSERT_TRUE(moduleB.Initialize(&ownerB));
    }
    void TearDown() override
    {
        ServerCtrlModule::setPeerResolver(nullptr);
        ServerCtrlModule::setSharePlayResources(nullptr);
        moduleA.CloseXAVCServer();
        moduleB.CloseXAVCServer();
        simA->Stop();
        simB->Stop();
        XAVCServer::SetProtocolSettings(saved);
        ServerCtrlModule::setWaits(savedWaits);
        ServerStatusSenseThread::setTickMs(ServerStatusSenseThread::kTickMs);
        ServerFileTable::setWaitPace(20, 100);
    }
    bool openA() { return moduleA.OpenXAVCServer(QString::fromLatin1(kAddrA), 18); }
    bool openB() { return moduleB.OpenXAVCServer(QString::fromLatin1(kAddrB), 18); }

    XAVCServer::ProtocolSettings saved;
    ServerCtrlModule::Waits savedWaits;
    std::shared_ptr<SimServerModel> modelA, modelB;
    std::unique_ptr<SimControlServer> simA, simB;
    Owner ownerA, ownerB;
    ServerCtrlModule moduleA, moduleB;
};

// ---- connect-time step and configuration check --------------------------------------

TEST_F(StatusSimTest, ConfigurationOfTheServerDecidesMapsAndOutputs)
{
    struct Case {
        const char* name;
        uint8_t types[8];
        uint8_t pairing[8];
        int excl13Port;       // -1 none
        bool cutOut;
        int setting;
        QMap<int, int> cameras;
        QMap<int, int> outputs;
        int portCount;
        bool twoPgms;
    };
    const Case cases[] = {
        {"enc dec enc dec", {1, 2, 1, 2, 2, 2, 2, 2}, {0}, -1, false, 1, {{1, 0}, {2, 2}}, {{1, 1}, {2, 3}}, 4, true},
        {"pairing code 2 on port 0", {1, 2, 1, 2, 2, 2, 2, 2}, {2, 0, 0, 0}, -1, false, 16, {{1, 0}, {2, 2}}, {{1, 1}, {2, 3}}, 8, true},
        {"two-port group", {1, 2, 1, 2, 2, 2, 2, 2}, {0}, 2, false, 20, {{1, 0}}, {{1, 1}}, 4, false},
        {"two-port group, cut-out", {1, 2, 1, 2, 2, 2, 2, 2}, {0}, 2, true, 21, {{1, 0}}, {{1, 1}}, 4, false},
        {"every port an encoder", {1, 1, 1, 1, 1, 1, 1, 1}, {0}, -1, false, 24, {{1, 0}, {2, 1}, {3, 2}, {4, 3}}, {}, 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        moduleA.CloseXAVCServer();
        ASSERT_TRUE(moduleA.Initialize(&ownerA));
        for (int p = 0; p < 8; ++p) {
            modelA->SetPortType(p, c.types[p]);
            modelA->SetPortConfig(p, config(5, c.pairing[p], false, p == c.excl13Port));
            modelA->SetCutOutMode(p, c.cutOut ? 3 : 0);
        }
        LogCapture cap;
        ASSERT_TRUE(openA());
        const qvr::ServerSettings& s = moduleA.serverSettings();
        EXPECT_EQ(s.value1, c.setting);
        EXPECT_EQ(s.map22, c.cameras);
        EXPECT_EQ(s.portCount2, c.cameras.size());
        EXPECT_EQ(s.map21, c.outputs);
        EXPECT_EQ(s.portCount1, c.outputs.size());
        EXPECT_EQ(s.pgmPrvAllowed, c.twoPgms);
        EXPECT_EQ(s.value12, 30);
        EXPECT_EQ(s.flag16, c.cutOut);
        EXPECT_EQ(moduleA.portCount(), c.portCount);
        EXPECT_EQ(moduleA.serverIdText(), QStringLiteral("12000001"));
        EXPECT_EQ(moduleA.dispatcher().pgmCount(), c.outputs.size());
        for (auto it = c.cameras.begin(); it != c.cameras.end(); ++it)
            EXPECT_EQ(moduleA.statusStore()->portOfCamera(it.key()), it.value());
        if (c.setting == 24)
            EXPECT_EQ(cap.count(QStringLiteral("WARNING <SERVERSDK> Server system configuration is not supported. Config setting : [24], number of Dec ports : [0].")), 1);
        else
            EXPECT_EQ(cap.count(QStringLiteral("INFO <SERVERSDK> Server Config Setting : [%1].").arg(c.setting)), 1);
    }
}

TEST_F(StatusSimTest, ConnectionsTheCheckRefuses)
{
    struct Case {
        const char* name;
        quint32 serial;
        const char* rulePrefix;   // refused command, or null
        uint8_t rxcByte2, rxcByte3;
        const char* line;
        int lines;            // the connect-time step repeats the check's line
    };
    const Case cases[] = {
        {"set information refused", kSerialA, "SITE DISK 0 0 3002f11c", 5, 0,
         "WARNING <SERVERSDK> Failed to get server basic system info.", 1},
        {"port configuration refused", kSerialA, "SITE DISK 0 0 3001f7a0", 5, 0,
         "WARNING <SERVERSDK> Failed to get server video format setting.", 2},
        {"RXC7100 with format byte 17", 0x15000001, nullptr, 17, 0,
         "WARNING <SERVERSDK> Invalid format setting for RXC. Will not connect.", 1},
        {"RXC7100 with mode byte 4", 0x15000001, nullptr, 5, 4,
         "WARNING <SERVERSDK> Invalid format setting for RXC. Will not connect.", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        modelA->SetSerial(c.serial);
        std::array<uint8_t, 145> rxc{};
        rxc[1] = 4;
        rxc[2] = c.rxcByte2;
        rxc[3] = c.rxcByte3;
        modelA->SetRxcFormatRecord(rxc);
        simA->ClearRules();
        if (c.rulePrefix) {
            SimControlServer::Rule r;
            r.prefix = c.rulePrefix;
            r.reply = "500 refused\r\n";
            simA->AddRule(r);
        }
        LogCapture cap;
        EXPECT_FALSE(openA());
        EXPECT_FALSE(moduleA.isConnected());
        EXPECT_EQ(cap.count(QString::fromLatin1(c.line)), c.lines);
        EXPECT_FALSE(moduleA.dispatcher().statusThread().isRunning());
    }
    // The RXC7100 unit with a valid record: camera on port 0, output on 1.
    simA->ClearRules();
    std::array<uint8_t, 145> rxc{};
    rxc[1] = 4;
    rxc[2] = 9;
    rxc[3] = 0;
    rxc[9 + 4] = 5;     // port 0: XAVC
    rxc[9 + 1] = 1;
    rxc[49 + 4] = 5;    // port 1: XAVC HD, DC picture 1920x1080
    rxc[49 + 1] = 1;
    rxc[49 + 33] = 1;
    modelA->SetRxcFormatRecord(rxc);
    modelA->SetPortType(0, 1);
    modelA->SetPortType(1, 2);
    ASSERT_TRUE(openA());
    const qvr::ServerSettings& s = moduleA.serverSettings();
    EXPECT_EQ(s.value1, 20);
    EXPECT_EQ(s.map22, (QMap<int, int>{{1, 0}}));
    EXPECT_EQ(s.map21, (QMap<int, int>{{1, 1}}));
    EXPECT_EQ(s.model, 21);
    EXPECT_EQ(s.numbers14, (QVector<qint32>{1}));
    EXPECT_EQ(moduleA.portCount(), 4);
}

// ---- the status thread --------------------------------------------------------------------

TEST_F(StatusSimTest, StatusThreadPublishesPortsAndFindsALostServer)
{
    modelA->LoadFile(3, "PL07");
    ASSERT_TRUE(openA());
    // Every tick publishes the ports below the port count.
    ASSERT_TRUE(waitUntil([&] {
        QMutexLocker l(&ownerA.lock);
        return ownerA.stateCalls > 5 && ownerA.shareCalls > 2;
    }));
    {
        QMutexLocker l(&ownerA.lock);
        EXPECT_EQ(ownerA.states.keys(), (QList<int>{0, 1, 2, 3}));
        EXPECT_EQ(ownerA.states.value(0).value1, 1);
        EXPECT_EQ(ownerA.states.value(3).value1, 2);
        EXPECT_EQ(ownerA.states.value(3).currentFile, QStringLiteral("PL07"));
        EXPECT_EQ(ownerA.states.value(3).value17, 3);   // an edit list is loaded
        EXPECT_FALSE(ownerA.states.value(3).flag8);
        EXPECT_TRUE(ownerA.states.value(1).flag8);      // nothing loaded
        EXPECT_EQ(ownerA.states.value(3).value15, kSerialA);
    }
    // Formatting starts and ends: one line per change.
    LogCapture cap;
    modelA->SetStorageBusy(true);
    ASSERT_TRUE(waitUntil([&] { return moduleA.statusStore()->storageExecFlag(); }));
    QThread::msleep(100);
    modelA->SetStorageBusy(false);
    ASSERT_TRUE(waitUntil([&] { return !moduleA.statusStore()->storageExecFlag(); }));
    QThread::msleep(100);
    EXPECT_EQ(cap.count(QStringLiteral("Server storage exec status is in progress. Server Sn : [12000001].")), 1);
    EXPECT_EQ(cap.count(QStringLiteral("Server storage exec status is completed. Server Sn : [12000001].")), 1);

    // The reference lock is lost and found again: one line per change, while
    // the share-play status goes to the owner on every level-1 tick.
    modelA->SetRefLocked(false);
    ASSERT_TRUE(waitUntil([&] { return cap.count(QStringLiteral("Ext ref status error")) > 0; }));
    modelA->SetRefLocked(true);
    ASSERT_TRUE(waitUntil([&] { return cap.count(QStringLiteral("Ext ref status locked")) > 0; }));
    QThread::msleep(100);
    EXPECT_EQ(cap.count(QStringLiteral("WARNING <SERVERSDK> Server total share play status sense. Ext ref status error. Server Sn : [12000001], Ref type : [0].")), 1);
    EXPECT_EQ(cap.count(QStringLiteral("INFO <SERVERSDK> Server total share play status sense. Ext ref status locked. Server Sn : [12000001], Ref type : [0].")), 1);

    // A status reply that never comes: the sense fails, the connection is up,
    // so the server stays and the ticks go on.
    SimControlServer::Rule silent;
    silent.prefix = "SITE DISK 0 0 3003f101";
    silent.action = SimControlServer::Rule::Silence;
    silent.times = 1;
    simA->AddRule(silent);
    int before = 0;
    {
        QMutexLocker l(&ownerA.lock);
        before = ownerA.stateCalls;
    }
    ASSERT_TRUE(waitUntil([&] {
        QMutexLocker l(&ownerA.lock);
        return ownerA.stateCalls > before + 5;
    }));
    EXPECT_TRUE(moduleA.isConnected());
    {
        QMutexLocker l(&ownerA.lock);
        EXPECT_TRUE(ownerA.connection.isEmpty());
    }

    // The server goes away: the status thread finds it and drops it once.
    simA->Stop();
    ASSERT_TRUE(waitUntil([&] { return !moduleA.isConnected(); }, 8000));
    QThread::msleep(100);
    QMutexLocker l(&ownerA.lock);
    EXPECT_EQ(ownerA.connection, (QList<bool>{false}));
    EXPECT_EQ(cap.count(QStringLiteral("WARNING <SERVERSDK> Ftp connection down. Server [12000001:127.0.0.2] will be removed from the device list.")), 1);
}

TEST_F(StatusSimTest, ServerThatRestartsIsDroppedAndOpensAgain)
{
    ASSERT_TRUE(openA());
    ASSERT_TRUE(simA->Restart());
    ASSERT_TRUE(waitUntil([&] { return !moduleA.isConnected(); }, 8000));
    {
        QMutexLocker l(&ownerA.lock);
        EXPECT_EQ(ownerA.connection, (QList<bool>{false}));
    }
    // Its owner closes and opens it again, as the registry does.
    moduleA.CloseXAVCServer();
    ASSERT_TRUE(moduleA.Initialize(&ownerA));
    ASSERT_TRUE(openA());
    EXPECT_EQ(moduleA.serverSettings().value1, 1);
    int before = 0;
    {
        QMutexLocker l(&ownerA.lock);
        before = ownerA.stateCalls;
    }
    ASSERT_TRUE(waitUntil([&] {
        QMutexLocker l(&ownerA.lock);
        return ownerA.stateCalls > before + 3;
    }));
}

TEST_F(StatusSimTest, DeeperLevelsQueueUserBitModeAndCapacity)
{
    ServerStatusSenseThread::setTickMs(1);
    simA->SetCapacityText("Filesystem Size Used Avail\r\nInternalStorage1 100G 10G 90G\r\n");
    ASSERT_TRUE(openA());
    // Level 3 at connect and every 300 ticks: the user-bit mode on the ports
    // of the camera and output maps (0 and 2 record, 1 and 3 play).
    ASSERT_TRUE(waitUntil([&] {
        for (const SimSiteCommand& c : modelA->SiteCommands())
            if (c.c1 == 0xFC && c.c2 == 0x02)
                return true;
        return false;
    }));
    for (const SimSiteCommand& c : modelA->SiteCommands()) {
        if (c.c1 == 0xFC && c.c2 == 0x02) {
            EXPECT_EQ(c.data, (std::vector<uint8_t>{0x0F, 0x01}));
        }
    }
    EXPECT_EQ(moduleA.statusStore()->portsInUseMask(), 0x0Fu);
    // Level 4 (tick 900): the capacity goes to the owner.
    ASSERT_TRUE(waitUntil([&] {
        QMutexLocker l(&ownerA.lock);
        return !ownerA.capacity.isEmpty();
    }, 20000));
    QMutexLocker l(&ownerA.lock);
    EXPECT_TRUE(ownerA.capacity.first().contains(QStringLiteral("InternalStorage1 100G 10G 90G")));
}

// ---- file mirror ------------------------------------------------------------------------

TEST_F(StatusSimTest, FileMirrorFollowsInsertsUpdatesAndDeletes)
{
    SimClip train;
    train.fileId = 1;
    train.fileName = "CAMA20240101100000000";
    train.entryType = 0x00;
    train.length = 9000;
    train.materialId.fill(0x11);
    modelA->AddClip(train);
    SimClip child = subClip(2, "CLPA20240101100100000", "011A", 300);
    child.parentId = 1;
    modelA->AddClip(child);
    ASSERT_TRUE(openA());
    ASSERT_TRUE(moduleA.GetFileList(false));
    ServerFileTable& table = moduleA.fileTable();
    EXPECT_EQ(table.count(), 2);
    EXPECT_EQ(table.subClipCount(), 1);
    {
        QMutexLocker l(&ownerA.lock);
        EXPECT_EQ(ownerA.lists, (QStringList{QStringLiteral("1:1")}));
        EXPECT_EQ(ownerA.counts, (QList<int>{1}));
        EXPECT_EQ(ownerA.lengths, (QList<int>{300}));
    }
    // From here on the server's pushes reach the table as the push reader
    // hands them over.
    feedClipChanges(*modelA, moduleA);
    // A clip being recorded appears; its identity goes to the recording map.
    SimClip rec = subClip(3, "CLPB20240101100200000", "012B", 0);
    rec.outOffset = 0;
    rec.recording = true;
    modelA->AddClip(rec);
    ServerFileInfo f;
    ASSERT_TRUE(table.findById(3, &f));
    EXPECT_EQ(f.recording, 1);
    EXPECT_TRUE(table.recordingMap().contains(3));
    // A record train inserted is not in the table before its first update.
    SimClip train2 = train;
    train2.fileId = 4;
    train2.fileName = "CAMB20240101100300000";
    train2.entryType = 0x41;
    modelA->AddClip(train2);
    EXPECT_FALSE(table.findById(4, nullptr));
    modelA->UpdateClip(train2);
    EXPECT_TRUE(table.findById(4, nullptr));
    // The recording ends: one clip-ready, the count and length change.
    rec.recording = false;
    rec.length = 200;
    rec.outOffset = 199;
    modelA->UpdateClip(rec);
    modelA->UpdateClip(rec);
    {
        QMutexLocker l(&ownerA.lock);
        EXPECT_EQ(ownerA.ready, (QStringList{QStringLiteral("3:1")}));
        EXPECT_EQ(ownerA.counts.last(), 2);
        EXPECT_EQ(ownerA.lengths.last(), 500);
        EXPECT_EQ(ownerA.counts.size(), 2);   // the identical second update changes nothing
    }
    EXPECT_FALSE(table.recordingMap().contains(3));
    // Deleting the record train takes its sub clip with it.
    ASSERT_TRUE(modelA->RemoveClip(1));
    EXPECT_FALSE(table.findById(1, nullptr));
    EXPECT_FALSE(table.findById(2, nullptr));
    EXPECT_TRUE(table.findById(3, nullptr));
    EXPECT_EQ(table.subClipCount(), 1);
    {
        QMutexLocker l(&ownerA.lock);
        EXPECT_EQ(ownerA.counts.last(), 1);
        EXPECT_EQ(ownerA.lengths.last(), 200);
    }
    // The confirmation waits see what the pushes did.
    EXPECT_TRUE(table.waitFileDeleted(1));
    LogCapture cap;
    EXPECT_FALSE(table.waitSubClipRenamed(77, QStringLiteral("nothing"), nullptr));
    EXPECT_EQ(cap.count(QStringLiteral("INFO <SERVERSDK> Failed to rename Sub Clip. File name : [nothing].")), 1);
    EXPECT_EQ(table.count(), 2);
    // A full refresh agrees with the pushed state.
    modelA->RemoveClip(2);
    ASSERT_TRUE(moduleA.GetFileList(false));
    EXPECT_EQ(table.count(), 2);
    EXPECT_EQ(table.subClipCount(), 1);
}

// ---- load and play ------------------------------------------------------------------------

TEST_F(StatusSimTest, LoadClipAndPlayOpensCuesAndPlays)
{
    modelA->AddClip(subClip(7, "CLPA20240101110000000", "021A", 600));
    ASSERT_TRUE(openA());
    ASSERT_TRUE(moduleA.GetFileList(false));
    ServerFileInfo clip;
    ASSERT_TRUE(moduleA.fileTable().findById(7, &clip));
    modelA->ClearReceived();
    ASSERT_TRUE(moduleA.LoadClipAndPlay(1, clip, 100, -1, 0, 0, false));
    std::vector<SimSiteCommand> cmds = operationCommands(*modelA);
    // Feed play mode (read first), the open-and-cue-up container, then play.
    EXPECT_EQ(kindsOf(cmds).toStdString(), "GetFeedPlayMode,ShareOpenAndCueup,PlayOnly");
    ASSERT_EQ(cmds.size(), 3u);
    const std::vector<uint8_t>& d = cmds[1].data;
    ASSERT_EQ(d.size(), 25u);
    EXPECT_EQ(d[3], 1);                       // port
    EXPECT_EQ(d[6] | (d[7] << 8) | (d[8] << 16) | (uint32_t(d[9]) << 24), kSerialA);
    EXPECT_EQ(d[11], 7);                      // file id
    EXPECT_EQ(d[19], 245);                    // cue to a frame offset
    EXPECT_EQ(d[21], 0);                      // the In point
    EXPECT_EQ(modelA->Port(1).loadedFile, "CLPA20240101110000000");
    EXPECT_EQ(modelA->Port(1).speed, 1000);
    {
        QMutexLocker l(&ownerA.lock);
        EXPECT_EQ(ownerA.loaded, (QStringList{QStringLiteral("1:CLPA20240101110000000:0:0")}));
    }
    // The same file again: no open, a cue-up in place confirmed by the file
    // status of the port, then play.
    ASSERT_TRUE(waitUntil([&] { return moduleA.statusStore()->portLoadedName(1) == QStringLiteral("CLPA20240101110000000"); }));
    modelA->ClearReceived();
    ASSERT_TRUE(moduleA.LoadClipAndPlay(1, clip, 100, 0x0A000005, 0, 0, false));
    cmds = operationCommands(*modelA);
    EXPECT_EQ(kindsOf(cmds).toStdString(), "GetFeedPlayMode,FileCueUP1,FileStatusSense,FileStatusSense,FileStatusSense,PlayOnly");
    ASSERT_GE(cmds.size(), 2u);
    EXPECT_EQ(cmds[1].data[1], 245);
    EXPECT_EQ(cmds[1].data[3], 5);            // 10:00:00:05 is frame 5 of the clip
}

TEST_F(StatusSimTest, OpenThatNeverShowsTimesOutAndReportsFailure)
{
    modelA->AddClip(subClip(8, "CLPA20240101120000000", "022A", 100));
    ASSERT_TRUE(openA());
    ASSERT_TRUE(moduleA.GetFileList(false));
    ServerFileInfo clip;
    ASSERT_TRUE(moduleA.fileTable().findById(8, &clip));
    // The server accepts the open but never shows the file.
    SimControlServer::Rule accept;
    accept.prefix = "SITE DISK 0 0 30191050";
    accept.reply = "200 1001\r\n";
    simA->AddRule(accept);
    ServerCtrlModule::Waits w = ServerCtrlModule::waits();
    w.openLimitMs = 200;
    ServerCtrlModule::setWaits(w);
    LogCapture cap;
    EXPECT_FALSE(moduleA.LoadClipAndPlay(1, clip, 100, -1, 0, 0, false));
    EXPECT_EQ(cap.count(QStringLiteral("ServerCtrlModule::IsCueUpComplete. Open file timeout. Server : [12000001], Port : [1], File to open : [12000001:CLPA20240101120000000], Current file : [12000001:].")), 1);
    bool played = false;
    for (const SimSiteCommand& c : operationCommands(*modelA))
        played = played || c.kind == "PlayOnly";
    EXPECT_FALSE(played);
    QMutexLocker l(&ownerA.lock);
    EXPECT_EQ(ownerA.loaded, (QStringList{QStringLiteral("1:CLPA20240101120000000:1:0")}));
}

// ---- pairing and port sync -------------------------------------------------------------------

TEST_F(StatusSimTest, ProgramPreviewPairingExchangeAndPortSync)
{
    modelA->AddClip(subClip(21, "CLPP", "041A", 100));
    modelA->AddClip(subClip(22, "CLPV", "042A", 100));
    ASSERT_TRUE(openA());
    ASSERT_TRUE(moduleA.GetFileList(false));
    ASSERT_TRUE(moduleA.hasTwoPgms());
    EXPECT_EQ(moduleA.pgmPort(1), 1);
    EXPECT_EQ(moduleA.pgmPort(2), 3);
    // Disabling while the server reports no pairing: false, no release sent.
    modelA->ClearReceived();
    EXPECT_FALSE(moduleA.SetPgmPrvMode(false, false, false));
    for (const SimSiteCommand& c : operationCommands(*modelA))
        EXPECT_NE(c.kind, "ProgramPreviewParingRelease");
    // A port still holding a file: the pairing never shows as expected.
    modelA->LoadFile(3, "CLPZ");
    ASSERT_TRUE(waitUntil([&] { return !moduleA.statusStore()->isPortIdle(3); }));
    LogCapture cap;
    EXPECT_FALSE(moduleA.SetPgmPrvMode(true, true, false));
    EXPECT_EQ(cap.count(QStringLiteral("Timeout! After Pgm&Prv mode changed, port status did not change as expected. PGM Port : [1], Current File : [], PRV Port : [3], Current File : [CLPZ].")), 1);
    EXPECT_FALSE(moduleA.isPgmPrvMode());
    modelA->LoadFile(3, "");
    ASSERT_TRUE(waitUntil([&] { return moduleA.statusStore()->isPortIdle(3); }));
    // Empty ports: pairing and port sync confirmed.
    ASSERT_TRUE(moduleA.SetPgmPrvMode(true, true, false));
    EXPECT_TRUE(moduleA.isPgmPrvMode());
    EXPECT_TRUE(moduleA.isPortSyncMode());
    const SimProgramPreview pp = modelA->ProgramPreview();
    EXPECT_TRUE(pp.paired);
    EXPECT_EQ(pp.pgmPort, 1);
    EXPECT_EQ(pp.prvPort, 3);
    uint8_t mode = 0;
    std::array<uint8_t, 8> map{};
    modelA->PortSync(mode, map);
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(map, (std::array<uint8_t, 8>{{0x01, 0x0A, 0x04, 0x0A, 0x10, 0x20, 0x40, 0x80}}));
    // An exchange: both ports hold files; they trade them.
    modelA->LoadFile(1, "CLPP");
    modelA->LoadFile(3, "CLPV");
    ASSERT_TRUE(waitUntil([&] { return moduleA.statusStore()->portLoadedName(3) == QStringLiteral("CLPV"); }));
    XAVCServer::TakeEffect effect;
    effect.type = 1;
    effect.time = 0x0C;   // 12 frames, sent as BCD 0x12
    ASSERT_TRUE(moduleA.ExchangePgmPrv(effect, false));
    EXPECT_EQ(modelA->Port(1).loadedFile, "CLPV");
    EXPECT_EQ(modelA->Port(3).loadedFile, "CLPP");
    EXPECT_EQ(modelA->ProgramPreview().exchanges, 1);
    {
        QMutexLocker l(&ownerA.lock);
        EXPECT_EQ(ownerA.pgmPrv, (QList<bool>{true}));
        EXPECT_EQ(ownerA.exchanged, (QList<bool>{true}));
    }
    // An edit list on a port: no exchange, nothing sent.
    modelA->LoadFile(1, "PL01");
    ASSERT_TRUE(waitUntil([&] { return moduleA.statusStore()->portLoadedName(1) == QStringLiteral("PL01"); }));
    EXPECT_FALSE(moduleA.ExchangePgmPrv(effect, false));
    EXPECT_EQ(modelA->ProgramPreview().exchanges, 1);
    // Port sync off through the queue.
    moduleA.SetPortSyncMode(false, true);
    ASSERT_TRUE(waitUntil([&] { return !moduleA.isPortSyncMode(); }));
    modelA->PortSync(mode, map);
    EXPECT_EQ(mode, 0);
}

// ---- share play and transfers ------------------------------------------------------------------

class RecordingResources : public SharePlayResources
{
public:
    bool canSharePlay(const QString& ownerId, const QString& receiverId, int port, bool* linked) override
    {
        QMutexLocker l(&lock);
        calls << QStringLiteral("can %1 %2:%3").arg(ownerId, receiverId).arg(port);
        if (linked)
            *linked = false;
        return allow;
    }
    void reserve(const QString& ownerId, const QString& receiverId, int port, bool linked,
                 const QString& shareName) override
    {
        QMutexLocker l(&lock);
        calls << QStringLiteral("reserve %1 %2:%3 %4 %5").arg(ownerId, receiverId).arg(port).arg(linked).arg(shareName);
    }
    void openDone(const QString& ownerId, const QString& receiverId, int port, bool cued) override
    {
        QMutexLocker l(&lock);
        calls << QStringLiteral("done %1 %2:%3 %4").arg(ownerId, receiverId).arg(port).arg(cued);
    }
    QMutex lock;
    QStringList calls;
    bool allow = true;
};

TEST_F(StatusSimTest, SharePlayOfAnotherServersFile)
{
    modelB->AddClip(subClip(9, "CLPA20240101130000000", "031A", 900));
    ASSERT_TRUE(openA());
    ASSERT_TRUE(openB());
    ASSERT_TRUE(moduleB.GetFileList(false));
    ServerCtrlModule::setPeerResolver([&](const QString& id) {
        ServerCtrlModule::PeerRef ref;
        if (id == moduleA.serverIdText())
            ref.module = &moduleA;
        else if (id == moduleB.serverIdText())
            ref.module = &moduleB;
        return ref;
    });
    RecordingResources resources;
    ServerCtrlModule::setSharePlayResources(&resources);
    ServerFileInfo clip;
    ASSERT_TRUE(moduleB.fileTable().findById(9, &clip));
    // The registry refuses the resources: nothing is sent.
    resources.allow = false;
    modelA->ClearReceived();
    LogCapture cap;
    EXPECT_FALSE(moduleA.LoadClipAndPlay(1, clip, 100, -1, 0, 0, false));
    EXPECT_EQ(cap.count(QStringLiteral("Can not share play because resource is not enough. Dst Port : [12000001:1], Src file : [12000002:0009:031A/CLPA20240101130000000].")), 1);
    for (const SimSiteCommand& c : operationCommands(*modelA))
        EXPECT_NE(c.kind, "ShareOpenAndCueup");
    // Granted: server A opens server B's file and plays it.
    resources.allow = true;
    ASSERT_TRUE(moduleA.LoadClipAndPlay(1, clip, 100, -1, 0, 0, false));
    EXPECT_EQ(modelA->Port(1).loadedFile, "CLPA20240101130000000");
    EXPECT_EQ(modelA->Port(1).ownerSerial, kSerialB);
    EXPECT_EQ(modelA->Port(1).speed, 1000);
    ASSERT_TRUE(waitUntil([&] { return moduleA.statusStore()->portServerSerial(1) == qint32(kSerialB); }));
    // The port state for clients finds the file in server B's table.
    ASSERT_TRUE(waitUntil([&] {
        QMutexLocker l(&ownerA.lock);
        return ownerA.states.value(1).value18 == 9;
    }));
    {
        QMutexLocker l(&ownerA.lock);
        EXPECT_EQ(ownerA.states.value(1).value17, 1);
        EXPECT_EQ(ownerA.states.value(1).value15, kSerialB);
    }
    {
        QMutexLocker l(&resources.lock);
        EXPECT_EQ(resources.calls, (QStringList{
            QStringLiteral("can 12000002 12000001:1"),
            QStringLiteral("can 12000002 12000001:1"),
            QStringLiteral("reserve 12000002 12000001:1 0 031A/CLPA20240101130000000"),
            QStringLiteral("done 12000002 12000001:1 1")}));
        resources.calls.clear();
    }
    // A file server B does not have: the open fails and the resources go back.
    ServerFileInfo gone = clip;
    gone.fileId = 99;
    gone.fileName = QStringLiteral("CLPGONE");
    EXPECT_FALSE(moduleA.LoadClipAndPlay(3, gone, 100, -1, 0, 0, false));
    QMutexLocker l(&resources.lock);
    ASSERT_FALSE(resources.calls.isEmpty());
    EXPECT_EQ(resources.calls.last(), QStringLiteral("done 12000002 12000001:3 0"));
}

class TransferEnds : public XAVCServer::FileTransferCallback
{
public:
    void OnTransferComplete(int32_t id, int32_t) override { add(id, 0); }
    void OnTransferError(int32_t id, int32_t) override { add(id, 2); }
    void OnTransferAbort(int32_t id, int32_t) override { add(id, 1); }
    void add(int32_t id, int result)
    {
        QMutexLocker l(&lock);
        ends << QStringLiteral("%1:%2").arg(id).arg(result);
    }
    QMutex lock;
    QStringList ends;
};

TEST_F(StatusSimTest, FileMovesBetweenTwoServersWhileBothAreSensed)
{
    ASSERT_TRUE(openA());
    ASSERT_TRUE(openB());
    const uint64_t size = 4u << 20;
    modelB->PutGeneratedFile("CLIP0009.MXF", size);
    TransferEnds ends;
    moduleA.serverSdk()->SetTransferCallback(&ends);
    XAVCServer::TransferEndpoint src, dst;
    std::strncpy(src.host, kAddrB, sizeof src.host - 1);
    std::strncpy(src.fileName, "CLIP0009.MXF", sizeof src.fileName - 1);
    std::strncpy(dst.host, kAddrA, sizeof dst.host - 1);
    std::strncpy(dst.fileName, "IPT0009.MXF", sizeof dst.fileName - 1);
    XAVCServer::TransferIds ids;
    ASSERT_EQ(int(moduleA.serverSdk()->FileTransferWithCallback(src, dst, ids)), 0);
    ASSERT_TRUE(waitUntil([&] {
        QMutexLocker l(&ends.lock);
        return !ends.ends.isEmpty();
    }, 15000));
    {
        QMutexLocker l(&ends.lock);
        EXPECT_EQ(ends.ends, (QStringList{QStringLiteral("%1:0").arg(ids.id)}));
    }
    SimStoredFile source, copy;
    ASSERT_TRUE(modelB->File("CLIP0009.MXF", source));
    ASSERT_TRUE(modelA->File("IPT0009.MXF", copy));
    EXPECT_EQ(copy.size, size);
    EXPECT_EQ(copy.digest, source.digest);
    // The status threads kept sensing through it.
    EXPECT_TRUE(moduleA.isConnected());
    EXPECT_TRUE(moduleB.isConnected());

    // The data connection is cut halfway: the servers answer 426 and the
    // transfer ends as aborted; both servers stay connected.
    SimTransferFaults faults;
    faults.cutDataAtPercent = 50;
    modelB->SetTransferFaults(faults);
    std::strncpy(dst.fileName, "IPT0010.MXF", sizeof dst.fileName - 1);
    ASSERT_EQ(int(moduleA.serverSdk()->FileTransferWithCallback(src, dst, ids)), 0);
    ASSERT_TRUE(waitUntil([&] {
        QMutexLocker l(&ends.lock);
        return ends.ends.size() == 2;
    }, 15000));
    {
        QMutexLocker l(&ends.lock);
        EXPECT_EQ(ends.ends.last(), QStringLiteral("%1:1").arg(ids.id));
    }
    QThread::msleep(100);
    EXPECT_TRUE(moduleA.isConnected());
    EXPECT_TRUE(moduleB.isConnected());
    {
        QMutexLocker l(&ownerA.lock);
        EXPECT_TRUE(ownerA.connection.isEmpty());
    }
    SimStoredFile partial;
    EXPECT_FALSE(modelA->File("IPT0010.MXF", partial)) << "half a file was kept";
    moduleA.serverSdk()->SetTransferCallback(nullptr);
}

} // namespace
