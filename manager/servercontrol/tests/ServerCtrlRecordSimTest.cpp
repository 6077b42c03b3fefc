// Recording and clip changes against a simulated server whose file list
// changes with the commands: its pushes reach the module's file table as
// the push connection would hand them on. The frame clock is stepped by
// hand, so recorded lengths are exact.

#include "MakeClipParam.h"
#include "ProtocolSettings.h"
#include "RecRemainTimeClass.h"
#include "ModuleClipFeed.h"
#include "SdkTestSupport.h"
#include "ServerCtrlModule.h"
#include "ServerSettings.h"
#include "ServerStatuDelegate.h"
#include "ServerStatusClass.h"
#include "SimControlServer.h"
#include "SimServerModel.h"
#include "Timecode.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QMutex>
#include <QStringList>

#include <memory>
#include <thread>

namespace {

const char* const kAddr = "127.0.0.2";

class Owner : public ServerStatuDelegate
{
public:
    void onMakeClipReady(const ServerFileInfo& f, int status) override
    {
        QMutexLocker l(&lock);
        ready << QStringLiteral("%1:%2").arg(f.clipIdText).arg(status);
        readyFiles << f;
    }
    void onClipCopied(const QPair<QString, QString>& source, const QString& pos, int result) override
    {
        QMutexLocker l(&lock);
        copied << QStringLiteral("%1:%2:%3").arg(source.second, pos).arg(result);
    }
    void onClipMoved(const QPair<QString, QString>& source, const QString& pos, int result) override
    {
        QMutexLocker l(&lock);
        moved << QStringLiteral("%1:%2:%3").arg(source.second, pos).arg(result);
    }
    void onFileRenamed(const ServerFileInfo& f) override
    {
        QMutexLocker l(&lock);
        renamed << f.clipName;
    }
    void onFileDeleted(const ServerFileInfo& f) override
    {
        QMutexLocker l(&lock);
        deleted << f.clipIdText;
    }
    void onRecordRemain(int minutes, bool portsValid, const QMap<int, int>& ports) override
    {
        QMutexLocker l(&lock);
        remain << QStringLiteral("%1:%2:%3").arg(minutes).arg(portsValid).arg(ports.value(0, -99));
    }
    void onLoopRecCleanup(bool running) override
    {
        QMutexLocker l(&lock);
        cleanUp << running;
    }
    QStringList take(QStringList& list)
    {
        QMutexLocker l(&lock);
        QStringList out = list;
        list.clear();
        return out;
    }
    QMutex lock;
    QStringList ready, copied, moved, renamed, deleted, remain;
    QVector<ServerFileInfo> readyFiles;
    QList<bool> cleanUp;
};

class RecordSim : public ::testing::Test
{
protected:
    void SetUp() override
    {
        model = std::make_shared<SimServerModel>();
        model->SetPortType(0, 1);
        model->SetPortType(1, 2);
        model->SetPortType(2, 2);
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
        savedWaits = ServerCtrlModule::waits();
        ServerCtrlModule::Waits w = savedWaits;
        w.recPollMs = 5;
        w.recStartLimitMs = 1500;
        w.recStopLimitMs = 1500;
        w.closePollMs = 5;
        w.cleanUpMs = 300;
        ServerCtrlModule::setWaits(w);
        ServerFileTable::setWaitPace(5, 300);
        // The push connection's part: every change of the file list reaches the table.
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
        ServerCtrlModule::setServerStateLookup(nullptr);
    }

    int sent(uint8_t c1, uint8_t c2) const
    {
        int n = 0;
        for (const SimSiteCommand& c : model->SiteCommands())
            n += (c.c1 == c1 && c.c2 == c2) ? 1 : 0;
        return n;
    }
    // Starts recording on port 0 and records frames; the record train's record.
    ServerFileInfo record(uint32_t frames)
    {
        EXPECT_TRUE(module.RecStart(0, false));
        model->StepFrames(frames);
        ServerFileInfo train;
        const QString name = module.statusStore()->portLoadedName(0);
        EXPECT_TRUE(module.fileTable().findByName(name, &train)) << name.toStdString();
        EXPECT_TRUE(waitUntil([&] { return module.statusStore()->portPosition(0) >= int(frames); }));
        return train;
    }
    // The remain-time check queued at connect has reported; later reports
    // come only from the test.
    void settleRemainReports()
    {
        ASSERT_TRUE(waitUntil([&] {
            QMutexLocker l(&owner.lock);
            return !owner.remain.isEmpty();
        }));
        owner.take(owner.remain);
    }
    ServerFileInfo clipWithId(const QString& id)
    {
        for (const ServerFileInfo& f : module.fileTable().files())
            if (f.clipIdText == id)
                return f;
        return ServerFileInfo();
    }
    static MakeClipParam frames(const char* pos, qint32 in, qint32 out, qint32 start, qint32 end, quint16 parent)
    {
        MakeClipParam p;
        p.clipId = QString::fromLatin1(pos);
        p.clipName = QStringLiteral("Goal");
        p.value3 = 2;
        p.value4 = in;
        p.value5 = out;
        p.value6 = start;
        p.value7 = end;
        p.value8 = parent;
        return p;
    }

    std::shared_ptr<SimServerModel> model;
    std::unique_ptr<SimControlServer> sim;
    XAVCServer::ProtocolSettings saved;
    ServerCtrlModule::Waits savedWaits;
    Owner owner;
    ServerCtrlModule module;
};

} // namespace

TEST_F(RecordSim, RecordCutRenameModifyCopyMoveDeleteAndStop)
{
    const ServerFileInfo train = record(1000);
    ASSERT_TRUE(train.recording);
    EXPECT_TRUE(train.fileName.startsWith(QStringLiteral("CAMA"))) << "camera 1 records on port 0";

    // Cut from the growing train: 10 frames of guard band before and after.
    ASSERT_TRUE(module.MakeClipEx({frames("101A", 100, 300, 90, 320, train.fileId)}, false));
    EXPECT_EQ(owner.take(owner.ready), QStringList{"101A:1"});
    ServerFileInfo clip = clipWithId(QStringLiteral("101A"));
    EXPECT_EQ(clip.clipName, QStringLiteral("Goal"));
    EXPECT_EQ(clip.startOffset, 90);
    EXPECT_EQ(clip.length, 231);
    EXPECT_EQ(clip.inOffset, 10);
    EXPECT_EQ(clip.outOffset, 210);

    EXPECT_TRUE(module.RenameClips({clip.fileId}, QStringLiteral("Save"), false));
    EXPECT_FALSE(module.RenameClips({clip.fileId}, QStringLiteral("Save"), false)) << "same name: refused";
    EXPECT_EQ(owner.take(owner.renamed), QStringList{"Save"});

    model->ClearReceived();
    EXPECT_TRUE(module.ModifyClipTC(clip.fileId, 1, 20, 2, false));
    EXPECT_TRUE(module.ModifyClipTC(clip.fileId, 1, 20, 2, false)) << "same value: no call";
    EXPECT_FALSE(module.ModifyClipTC(clip.fileId, 2, 25, 2, false)) << "shorter than 10 frames";
    EXPECT_FALSE(module.ModifyClipTC(clip.fileId, 0, 0x01000000, 2, false)) << "start timecode needs mode 0";
    EXPECT_EQ(sent(0xF3, 0x41), 1);
    EXPECT_EQ(clipWithId(QStringLiteral("101A")).inOffset, 20);
    EXPECT_TRUE(module.ModifyClipTC(clip.fileId, 0, 0x02000000, 0, false));
    EXPECT_EQ(clipWithId(QStringLiteral("101A")).startTimecode, 0x02000000);

    // A position of three digits keeps the camera letter; a full one is taken as it is.
    EXPECT_TRUE(module.CopyClips({{clip.fileId, QStringLiteral("150")}}, false));
    EXPECT_EQ(owner.take(owner.copied), QStringList{"101A:150:1"});
    const ServerFileInfo copy = clipWithId(QStringLiteral("150A"));
    EXPECT_NE(copy.fileId, clip.fileId);
    EXPECT_NE(copy.fileName, clip.fileName);

    EXPECT_TRUE(module.MoveClips({{copy.fileId, QStringLiteral("160C")}}, false));
    EXPECT_FALSE(module.MoveClips({{clip.fileId, QStringLiteral("101A")}}, false)) << "move onto itself";
    EXPECT_EQ(owner.take(owner.moved), (QStringList{"150A:160C:1", "101A:101A:2"}));
    EXPECT_EQ(clipWithId(QStringLiteral("160C")).fileId, copy.fileId);

    EXPECT_TRUE(module.DeleteClips({copy.fileId, clip.fileId}, false));
    EXPECT_EQ(owner.take(owner.deleted), (QStringList{"160C", "101A"}));
    EXPECT_FALSE(module.fileTable().findById(clip.fileId, nullptr));

    model->StepFrames(50);
    EXPECT_TRUE(module.RecStopAllPorts(true, false));
    ServerFileInfo stopped;
    ASSERT_TRUE(module.fileTable().findById(train.fileId, &stopped));
    EXPECT_FALSE(stopped.recording);
    EXPECT_EQ(stopped.length, 1050);
}

TEST_F(RecordSim, StartRefusalsAndAStopThatLeavesAShortTrainRecording)
{
    LogCapture log;
    EXPECT_TRUE(module.RecStartAllPorts(1u << 5, false)) << "camera 6 has no port: nothing to start";
    EXPECT_TRUE(log.has(QStringLiteral("Cam Angles specified by User Setting : [0x020], Ports will start REC : [0x00].")));
    EXPECT_EQ(sent(0x10, 0x50), 0);
    EXPECT_FALSE(module.RecStart(1, false)) << "a decoder port";
    EXPECT_TRUE(log.has(QStringLiteral("Can't start rec because not an input port.")));

    EXPECT_TRUE(module.RecStartAllPorts(1, false));
    EXPECT_TRUE(module.statusStore()->isPortRecording(0));
    EXPECT_TRUE(module.RecStartAllPorts(1, false)) << "already recording: ignored";
    EXPECT_TRUE(log.has(QStringLiteral("There is at least one port in recording. RecStart request is ignored.")));
    EXPECT_EQ(sent(0x10, 0x50), 1);

    model->StepFrames(8);
    log.clear();
    EXPECT_FALSE(module.RecStopAllPorts(true, false));
    EXPECT_EQ(log.count(QStringLiteral("Waiting for the REC Train ready for stopping...")), 10);
    EXPECT_TRUE(module.statusStore()->isPortRecording(0)) << "under 10 frames: left recording";
}

TEST_F(RecordSim, RecordStartTimesOutWhenTheServerNeverShowsIt)
{
    // The server takes the start but its file never reaches the table.
    model->SetPushFault(SimServerModel::PushFault::Drop);
    LogCapture log;
    EXPECT_FALSE(module.RecStartAllPorts(1, false));
    EXPECT_TRUE(log.has(QStringLiteral("Status sense timeout. Start command sent : [1], Status changed : [0].")))
        << log.lines().join('\n').toStdString();
}

TEST_F(RecordSim, TwentyFourHourRuleStopsAFastPortAtTwiceTheLimit)
{
    const cmn::timecode_mode* mode = cmn::timecode_format_of_rate(module.serverSettings().value12,
                                                                 module.serverSettings().value13 != 0).mode;
    ASSERT_NE(mode, nullptr);
    const uint32_t limit = uint32_t(mode->bcd_to_frames(0x23550000));
    int state = 1;
    ServerCtrlModule::setServerStateLookup([&](const QString&) { return state; });
    PortConfigRec fast = module.statusStore()->portConfig(0);
    fast.speedFactor = 2;
    module.statusStore()->setPortConfig(0, fast);
    record(limit);
    LogCapture log;
    module.CheckRecoringFileLength();
    QThread::msleep(50);
    EXPECT_FALSE(log.has(QStringLiteral("Recording will stop"))) << "speed 2: not yet";

    model->StepFrames(limit);
    ASSERT_TRUE(waitUntil([&] { return module.statusStore()->portPosition(0) >= int(2 * limit); }));
    state = 0;
    module.CheckRecoringFileLength();
    EXPECT_TRUE(log.has(QStringLiteral("Recording will stop before the file length reaches 24h in real time. Port : [0], Speed : [x2], Frame counter : [%1].")
                            .arg(2 * limit)));
    QThread::msleep(100);
    EXPECT_EQ(sent(0x19, 0x00), 0) << "the registry's state word is not 1";

    state = 1;
    module.CheckRecoringFileLength();
    EXPECT_TRUE(waitUntil([&] { return !module.statusStore()->isPortRecording(0); }));
}

TEST_F(RecordSim, OpenEndClipsClosedByRequestByTheNextAndAtDisconnect)
{
    const ServerFileInfo train = record(500);
    MakeClipParam first = frames("201A", 100, 0, 90, 0, train.fileId);
    ASSERT_TRUE(module.OpenEndClipCreate({first}, false));
    EXPECT_EQ(owner.take(owner.ready), QStringList{"201A:1"});
    ServerFileInfo growing = clipWithId(QStringLiteral("201A"));
    EXPECT_TRUE(growing.recording);
    EXPECT_EQ(growing.inOffset, 10);

    // A second one on the same train closes the first at the available end.
    model->StepFrames(100);
    ASSERT_TRUE(waitUntil([&] { return module.statusStore()->portPosition(0) >= 600; }));
    ASSERT_TRUE(module.OpenEndClipCreate({frames("202A", 400, 0, 400, 0, train.fileId)}, false));
    // The file table reports a clip that stops growing on its own.
    EXPECT_EQ(owner.take(owner.ready), (QStringList{"201A:1", "202A:1"}));
    ServerFileInfo closed = clipWithId(QStringLiteral("201A"));
    EXPECT_FALSE(closed.recording);
    EXPECT_EQ(closed.length, 600 - 45 - 90) << "45 frames of guard band behind the head";

    // Closed by request with only its clip id known.
    model->StepFrames(200);
    ASSERT_TRUE(waitUntil([&] { return module.statusStore()->portPosition(0) >= 800; }));
    ServerFileInfo byId;
    byId.clipIdText = QStringLiteral("202A");
    ASSERT_TRUE(module.OpenEndClipClose(byId, false));
    EXPECT_EQ(owner.take(owner.ready), (QStringList{"202A:1", "202A:1"})) << "the table's report, then the close's";
    EXPECT_EQ(clipWithId(QStringLiteral("202A")).length, 800 - 45 - 400);

    // No growing clip carries that id: reported done.
    LogCapture log;
    ASSERT_TRUE(module.OpenEndClipClose(byId, false));
    EXPECT_TRUE(log.has(QStringLiteral("Can't close open end clip because invalid parameter.")));
    EXPECT_EQ(owner.take(owner.ready), QStringList{"202A:1"});

    // One left growing is closed when the module closes.
    ASSERT_TRUE(module.OpenEndClipCreate({frames("203A", 700, 0, 700, 0, train.fileId)}, false));
    model->ClearReceived();
    module.CloseXAVCServer();
    int closes = 0;
    for (const SimSiteCommand& c : model->SiteCommands())
        closes += (c.c1 == 0xF3 && c.c2 == 0x43 && !c.data.empty() && c.data[0] == 0x01) ? 1 : 0;
    EXPECT_EQ(closes, 1);
}

TEST_F(RecordSim, OpenEndClipOnAStoppedTrainFails)
{
    ServerFileInfo train = record(300);
    model->StepFrames(20);
    ASSERT_TRUE(module.RecStopAllPorts(true, false));
    ASSERT_TRUE(module.OpenEndClipCreate({frames("204A", 100, 0, 100, 0, train.fileId)}, false));
    EXPECT_EQ(owner.take(owner.ready), QStringList{"204A:2"});
    EXPECT_EQ(sent(0xF3, 0x43), 0);
}

TEST_F(RecordSim, MakeClipWaitsForFramesThenIsMadeAndLatePushesStillConfirm)
{
    const ServerFileInfo train = record(300);
    // End 400 is not recorded yet: reported waiting and queued for later.
    ASSERT_TRUE(module.MakeClipEx({frames("105A", 100, 300, 90, 400, train.fileId)}, false));
    EXPECT_EQ(owner.take(owner.ready), QStringList{"105A:0"});
    EXPECT_EQ(sent(0xF3, 0x40), 0);

    model->StepFrames(200);
    ASSERT_TRUE(waitUntil([&] { return module.statusStore()->portPosition(0) >= 500; }));
    // The pushes come only after the server has answered.
    model->SetPushFault(SimServerModel::PushFault::Hold);
    bool made = false;
    std::thread maker([&] { made = module.MakeClipEx({frames("105A", 100, 300, 90, 400, train.fileId)}, false); });
    EXPECT_TRUE(waitUntil([&] { return sent(0xF3, 0x40) == 1; }));
    model->SetPushFault(SimServerModel::PushFault::None);
    model->ReleaseHeldPushes();
    maker.join();
    EXPECT_TRUE(made);
    EXPECT_EQ(owner.take(owner.ready), QStringList{"105A:1"});
}

TEST_F(RecordSim, CopyWhosePushNeverComesFails)
{
    const ServerFileInfo train = record(600);
    ASSERT_TRUE(module.MakeClipEx({frames("301B", 100, 300, 90, 320, train.fileId)}, false));
    const ServerFileInfo clip = clipWithId(QStringLiteral("301B"));
    ServerFileTable::setWaitPace(2, 10);
    model->SetPushFault(SimServerModel::PushFault::Drop);
    EXPECT_FALSE(module.CopyClips({{clip.fileId, QStringLiteral("302")}}, false));
    EXPECT_EQ(owner.take(owner.copied), QStringList{"301B:302:2"});
}

TEST_F(RecordSim, RemainTimeInLoopAndDirectModes)
{
    settleRemainReports();
    model->SetLoopRemainMinutes(0, 20);
    module.remainTime()->setPortCount(module.portCount(), 0x01, nullptr, true);
    EXPECT_EQ(module.remainTime()->recMode(), RecRemainTimeClass::ModeLoop);
    module.CheckRemainTime(false);
    EXPECT_EQ(owner.take(owner.remain), QStringList{"20:1:20"});

    model->SetLoopRemainMinutes(0, -1);
    model->SetRemainMinutes(75);
    module.remainTime()->setPortCount(module.portCount(), 0x01, nullptr, true);
    EXPECT_EQ(module.remainTime()->recMode(), RecRemainTimeClass::ModeDirect);
    module.CheckRemainTime(false);
    EXPECT_EQ(owner.take(owner.remain), QStringList{"75:0:-99"}) << "direct: no per-port minutes";
}

TEST_F(RecordSim, OpenEndClipLengthLowersThePortsRemainingMinutes)
{
    settleRemainReports();
    model->SetLoopRemainMinutes(0, 20);
    module.remainTime()->setPortCount(module.portCount(), 0x01, nullptr, true);
    const ServerFileInfo train = record(100);
    ASSERT_TRUE(module.OpenEndClipCreate({frames("401A", 10, 0, 0, 0, train.fileId)}, false));
    const cmn::timecode_mode* mode = cmn::timecode_format_of_rate(train.frameRate, train.dropFrame != 0).mode;
    ASSERT_NE(mode, nullptr);
    // Twelve minutes of clip on a port with twenty minutes left.
    model->StepFrames(uint32_t(mode->bcd_to_frames(0x00120000)));
    ASSERT_TRUE(waitUntil([&] { return module.statusStore()->portPosition(0) >= mode->bcd_to_frames(0x00120000); }));
    module.CheckRemainTime(false);
    EXPECT_EQ(owner.take(owner.remain), QStringList{"20:1:8"});
}

TEST_F(RecordSim, LoopAreaCleanUpLastsItsFullWait)
{
    model->SetCleanUpBusySenses(3);
    QElapsedTimer t;
    t.start();
    EXPECT_TRUE(module.LoopRecAreaCleanUp(false));
    EXPECT_GE(t.elapsed(), 300);
    EXPECT_GE(sent(0xF4, 0xD0), 4) << "sensed until the storage is no longer busy";
    QMutexLocker l(&owner.lock);
    EXPECT_EQ(owner.cleanUp, (QList<bool>{true, false}));
    EXPECT_FALSE(module.isLoopCleanUpRunning());
}

TEST_F(RecordSim, FillerClipIsMadeOnceAndKept)
{
    if (module.serverSettings().map22.isEmpty() || module.serverSettings().portCount1 <= 0)
        GTEST_SKIP() << "no recorder port or program output on this configuration";
    EXPECT_TRUE(module.CheckDummyFillerClip(false));
    EXPECT_TRUE(module.CheckDummyFillerClip(false));
    EXPECT_EQ(sent(0xF6, 0x0A), 1);
    ServerFileInfo filler;
    ASSERT_TRUE(module.fileTable().findByName(QStringLiteral("VFLFILLERCLIP"), &filler));
    EXPECT_EQ(filler.length, 30) << "one second";
    EXPECT_TRUE(module.CheckDummyFillerClip(true)) << "skipped";
    EXPECT_EQ(sent(0xF6, 0x0A), 1);
}

TEST_F(RecordSim, WrappedLoopRecordingGetsItsValidStartOffset)
{
    settleRemainReports();
    model->SetLoopRemainMinutes(0, 30);
    module.remainTime()->setPortCount(module.portCount(), 0x01, nullptr, true);
    ASSERT_EQ(module.remainTime()->recMode(), RecRemainTimeClass::ModeLoop);
    const ServerFileInfo train = record(1);
    const cmn::timecode_mode* mode = cmn::timecode_format_of_rate(train.frameRate, train.dropFrame != 0).mode;
    ASSERT_NE(mode, nullptr);
    // Thirty minutes of loop area, filled and 100 frames over.
    const int area = mode->bcd_to_frames(0x00300000);
    model->StepFrames(uint32_t(area + 99));
    ASSERT_TRUE(waitUntil([&] { return module.statusStore()->portPosition(0) >= area + 100; }));
    module.CheckRemainTime(false);
    module.CheckRemainTime(false);
    ServerFileInfo updated;
    ASSERT_TRUE(module.fileTable().findById(train.fileId, &updated));
    EXPECT_EQ(updated.validStartOffset, 100);
}

TEST_F(RecordSim, LoopPortsStartWhateverElseRecords)
{
    LogCapture log;
    // No loop-recording port known: nothing to start.
    EXPECT_TRUE(module.RecStartAllPorts(256, false));
    EXPECT_TRUE(log.has(QStringLiteral("Cam Angles specified by User Setting : [0x100], Ports will start REC : [0x00].")));
    EXPECT_EQ(sent(0x10, 0x50), 0);

    model->SetLoopRemainMinutes(0, 30);
    module.remainTime()->setPortCount(module.portCount(), 0x01, nullptr, true);
    ASSERT_EQ(module.remainTime()->loopRecPorts(), 0x01u);
    EXPECT_TRUE(module.RecStartAllPorts(256, false));
    EXPECT_TRUE(module.statusStore()->isPortRecording(0));
    EXPECT_EQ(module.statusStore()->remainTimePortMask(), 0x01u);
    // Already recording: skipped with its line, and nothing sent makes the result false.
    log.clear();
    EXPECT_FALSE(module.RecStartAllPorts(256, false));
    EXPECT_TRUE(log.has(QStringLiteral("Port status : recording. Port No : [0]")));
    EXPECT_EQ(sent(0x10, 0x50), 1);
}
