// Server control without a server: the log line, the file record, the
// decoding of file entries and the refusals of a module that is not
// connected.

#include "MakeClipParam.h"
#include "SdkTestSupport.h"
#include "ServerCtrlModule.h"
#include "ServerFileTable.h"
#include "ServerSdk.h"
#include "ServerStatusClass.h"

#include <gtest/gtest.h>

#include <limits>

#include <QMutex>
#include <QStringList>

#include <functional>
#include <vector>

namespace {

// Each operation refuses (false) and logs its line.
struct Refusal
{
    std::function<bool()> op;
    const char* logged;
};

void expectRefusedAndLogged(LogCapture& cap, const std::vector<Refusal>& cases)
{
    for (const Refusal& c : cases) {
        cap.clear();
        EXPECT_FALSE(c.op()) << c.logged;
        EXPECT_TRUE(cap.has(QString::fromLatin1(c.logged))) << c.logged;
    }
}

} // namespace

TEST(ServerSdkLogTest, LineFormatAndLevels)
{
    LogCapture cap;
    serverSdkLog(4, 4, QStringLiteral("SERVERSDK"), QStringLiteral("hello %s %d"));
    serverSdkLog(5, 4, QStringLiteral("T"), QStringLiteral("op"));
    serverSdkLog(3, 3, QStringLiteral("T"), QStringLiteral("op3"));
    serverSdkLog(1, 4, QStringLiteral("T"), QStringLiteral("always"));
    serverSdkLog(7, 7, QString(), QStringLiteral("x"));
    const QStringList lines = cap.lines();
    ASSERT_EQ(lines.size(), 5);
    const QString prefix = QStringLiteral("[%1] ").arg(serverSdkThreadId(), 4, 16, QLatin1Char('0'));
    EXPECT_EQ(lines[0], prefix + QStringLiteral("INFO <SERVERSDK> hello %s %d"));
    EXPECT_EQ(cap.levels(), (QList<int>{0, 1, 1, 0, 1}));
    EXPECT_EQ(lines[4], prefix + QStringLiteral("INFO <> x"));
    const int sev[] = {0, 1, 2, 3, 4, 7, -1};
    const char* names[] = {"FATAL", "ERROR", "WARNING", "OPERATION", "INFO", "INFO", "INFO"};
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ(serverSdkSeverityName(sev[k]), QLatin1String(names[k]));
}

TEST(ServerFileInfoTest, DefaultsAndCompleteness)
{
    ServerFileInfo d;
    EXPECT_EQ(d.fileId, 0xFFFF);
    EXPECT_EQ(d.serverSerial, 0xFFFFFFFFu);
    EXPECT_EQ(d.speedFactor, 1);
    EXPECT_EQ(d.playable, 1);
    EXPECT_EQ(d.inOffset, -1);
    EXPECT_FALSE(d.isValid());

    ServerFileInfo f;
    f.entryType = 1;
    f.serverSerial = 0x12000001;
    f.startTimecode = 0x01000000;
    f.secondTimecode = 0x01000000;
    f.refStartTimecode = 0x01000000;
    f.startOffset = 0;
    f.inOffset = 0;
    f.length = 100;
    f.baseFrameRate = 30;
    f.frameRate = 30;
    f.width = 1920;
    f.height = 1080;
    f.fileName = QStringLiteral("CLP20240101");
    f.identityBytes = QByteArray(16, '\1');
    f.materialId = QByteArray(16, '\2');
    struct Case { const char* id; bool valid; };
    const Case cases[] = {{"010A", true}, {"001A", true}, {"000F", true}, {"101A", true}, {"010I", false},
                          {"010H", true}, {"01A", false}, {"A10A", false}};
    for (const Case& c : cases) {
        f.clipIdText = QString::fromLatin1(c.id);
        EXPECT_EQ(f.isValid(), c.valid) << c.id;
    }
    f.clipIdText = QStringLiteral("010A");
    ServerFileInfo g = f;
    g.fileName.clear();
    EXPECT_FALSE(g.isValid());
    g = f;
    g.materialId.clear();
    EXPECT_FALSE(g.isValid());
    g = f;
    g.entryType = 3;
    EXPECT_FALSE(g.isValid());
}

TEST(ServerFileInfoTest, TimecodesWrapIntoOneDay)
{
    ServerFileInfo f;
    f.frameRate = 30;
    f.startTimecode = (23 << 24) | (59 << 16) | (59 << 8); // 23:59:59:00
    f.length = 60;
    f.inOffset = 10;
    f.outOffset = 45;
    EXPECT_EQ(f.lastFrame(), 29);                           // 00:00:00:29
    EXPECT_EQ(f.inFrame(), (23 << 24) | (59 << 16) | (59 << 8) | 10);
    EXPECT_EQ(f.outFrame(), 15);                            // 00:00:00:15
}

TEST(ServerFileInfoTest, AvailableLengthOfAFinishedFile)
{
    ServerFileInfo f;
    f.serverSerial = 0x12000001;
    f.entryType = 3;
    f.startTimecode = 0;
    f.baseFrameRate = f.frameRate = 25;
    f.width = 1920;
    f.height = 1080;
    f.fileName = QStringLiteral("CAMA1");
    f.length = 1000;
    EXPECT_EQ(f.availableLength(1, false, 400), 1000) << "a finished file: its length";
    f.recording = 1;
    // Still recording: what the recording port holds, less the guard band.
    struct Case {
        int use;
        bool other;
        int recorded;
        int available;
    };
    const Case cases[] = {
        {1, false, -1, 1000},   // no port records it: the stored length
        {0, false, 400, 400},   // no guard band
        {1, false, 400, 355},   // 45 frames behind the head
        {2, true, 400, 280},    // 120 frames for another server's file
        {2, true, 100, 0},      // never negative
    };
    for (const Case &c : cases)
        EXPECT_EQ(f.availableLength(c.use, c.other, c.recorded), c.available)
            << c.use << " " << c.other << " " << c.recorded;
    f.fileName.clear();
    EXPECT_EQ(f.availableLength(0, false, 400), 0);
}

// A record train at 25 frames per second starting 10:00:00:00, recording.
static ServerFileInfo recordingTrain(int speedFactor = 1)
{
    ServerFileInfo f;
    f.serverSerial = 0x12000001;
    f.entryType = 3;
    f.startTimecode = 10 << 24;
    f.baseFrameRate = f.frameRate = 25;
    f.speedFactor = speedFactor;
    f.width = 1920;
    f.height = 1080;
    f.fileName = QStringLiteral("CAMA20261217021500000");
    f.identityBytes = QByteArray(16, '\x11');
    f.materialId = QByteArray(16, '\x22');
    f.recording = 1;
    f.length = 0;
    return f;
}

// A sub clip of the train from its first frame, ending `end` frames in.
static ServerFileInfo subClipOf(const ServerFileInfo& parent, qint64 end)
{
    ServerFileInfo c = parent;
    c.entryType = 1;
    c.clipIdText = QStringLiteral("001A");
    c.startOffset = 0;
    c.inOffset = 100;
    c.outOffset = int(qMax<qint64>(101, end - 125));
    c.length = int(end + 1);
    c.recording = 0;
    return c;
}

TEST(ServerFileInfoTest, GuardBandOfARecordingTrain)
{
    struct Case {
        int speedFactor;
        int recorded;
        int use;
        bool other;
        int available;
    };
    const Case cases[] = {
        {1, 1000, 1, false, 955},
        {1, 1000, 0, false, 1000},
        {1, 1000, 2, true, 880},
        {1, 30, 1, false, 0},     // not negative
        {2, 1000, 1, false, 910}, // the band doubles
        {0, 1000, 1, false, 955}, // a stored 0 reads as 1
    };
    for (const Case& c : cases)
        EXPECT_EQ(recordingTrain(c.speedFactor).availableLength(c.use, c.other, c.recorded),
                  c.available)
            << c.speedFactor << " " << c.recorded << " " << c.use;
    // Last usable frame: 955 frames after 10:00:00:00, less one.
    EXPECT_EQ(recordingTrain().lastAvailableTc(1000), (10 << 24) | (38 << 8) | 4);
    ServerFileInfo noIds = recordingTrain();
    noIds.materialId.clear();
    EXPECT_EQ(noIds.lastAvailableTc(1000), -1);
}

TEST(ServerFileInfoTest, SubClipWaitsOrRetriesForItsEnd)
{
    // Recorded 1000 frames: 955 usable, so frame 954 is the last.
    struct Case {
        int speedFactor;
        qint64 missingFrames; // beyond the last usable frame
        bool wait;
        int retry;
    };
    const Case cases[] = {
        {1, -1, false, 0},               // already there
        {1, 5 * 25, true, 6},            // 5 s missing
        {1, 5 * 25 + 24, true, 6},       // the frames of the missing time drop
        {1, 2 * 3600 * 25, true, 72},    // capped at 72 s
        {2, 5 * 25, true, 3},            // twice the speed, half the wait
    };
    for (const Case& c : cases) {
        const ServerFileInfo parent = recordingTrain(c.speedFactor);
        const int last = parent.availableLength(1, false, 1000) - 1;
        ServerFileInfo clip = subClipOf(parent, last + c.missingFrames);
        bool wait = !c.wait;
        int retry = -1;
        EXPECT_TRUE(parent.checkSubClipFrames(clip, 1000, &wait, &retry)) << c.missingFrames;
        EXPECT_EQ(wait, c.wait) << c.missingFrames;
        if (c.wait) {
            EXPECT_EQ(retry, c.retry) << c.speedFactor << " " << c.missingFrames;
        }
    }
}

TEST(ServerFileInfoTest, SubClipFramesOfAStoppedOrShortTrain)
{
    QStringList lines;
    setServerSdkLogObserver([&](int, const QString& line) { lines << line; });
    ServerFileInfo parent = recordingTrain();
    // The In frame is not recorded: refused, with or without a wait.
    ServerFileInfo clip = subClipOf(parent, 2000);
    clip.inOffset = 1000;
    bool wait = false;
    EXPECT_FALSE(parent.checkSubClipFrames(clip, 1000, &wait));
    // The train stopped at 1000 frames: the End past it is cut back.
    parent.recording = 0;
    parent.length = 1000;
    clip = subClipOf(parent, 1100);
    clip.outOffset = 900;
    EXPECT_TRUE(parent.checkSubClipFrames(clip, -1, &wait));
    EXPECT_EQ(clip.length, 1000);
    EXPECT_EQ(clip.lastFrame(), (10 << 24) | (39 << 8) | 24);
    // Its Out past the end: refused.
    clip = subClipOf(parent, 1100);
    clip.outOffset = 1000;
    EXPECT_FALSE(parent.checkSubClipFrames(clip, -1, nullptr));
    // Still recording but no wait asked: the Out must be there already.
    parent = recordingTrain();
    clip = subClipOf(parent, 990);
    clip.outOffset = 960;
    EXPECT_FALSE(parent.checkSubClipFrames(clip, 1000, nullptr));
    // A finished, empty train passes with nothing checked.
    parent.recording = 0;
    parent.length = 0;
    EXPECT_TRUE(parent.checkSubClipFrames(clip, -1, nullptr));
    setServerSdkLogObserver(nullptr);
    EXPECT_TRUE(lines.filter(QStringLiteral("The IN point specified does not exist.")).size() == 1);
    EXPECT_TRUE(lines.filter(QStringLiteral("End will be : [10003924]")).size() == 1) << lines.join('\n').toStdString();
}

TEST(ServerFileInfoTest, OpenEndFrameWait)
{
    const ServerFileInfo parent = recordingTrain();
    struct Case {
        bool start;
        int frame;      // In offset or last frame of the clip
        bool ok;
        int waitMs;
    };
    const Case cases[] = {
        {true, 900, true, 0},          // usable already
        {true, 955 + 25, true, 1000},  // one second ahead
        {true, 955 + 75, true, 2000},  // three seconds: capped
        {false, 955 + 10, true, 400},  // the end frame
    };
    for (const Case& c : cases) {
        ServerFileInfo clip = subClipOf(parent, 0);
        clip.inOffset = c.frame;
        clip.length = c.frame + 1;
        int wait = -1;
        EXPECT_EQ(parent.checkOpenEndFrame(clip, c.start, 1000, &wait), c.ok) << c.frame;
        EXPECT_EQ(wait, c.waitMs) << c.frame;
    }
    // 29.97: the same frames take 1.001 times longer.
    ServerFileInfo ntsc = recordingTrain();
    ntsc.frameRate = ntsc.baseFrameRate = 29;
    ServerFileInfo clip = subClipOf(ntsc, 0);
    clip.inOffset = 955 + 45;
    int wait = -1;
    EXPECT_TRUE(ntsc.checkOpenEndFrame(clip, true, 1000, &wait));
    EXPECT_EQ(wait, 1501);
    // A train that no longer records cannot take an open-end clip.
    ServerFileInfo stopped = parent;
    stopped.recording = 0;
    stopped.length = 500;
    EXPECT_FALSE(stopped.checkOpenEndFrame(clip, true, -1, &wait));
    stopped.length = 0;
    EXPECT_TRUE(stopped.checkOpenEndFrame(clip, true, -1, &wait));
}

TEST(ServerFileInfoTest, CameraOfARecordTrain)
{
    struct Case {
        const char* name;
        int statusCamera;
        int camera;
    };
    const Case cases[] = {
        {"CAMC20261217", 0, 3}, {"CAMH1", 0, 8}, {"CAMI1", 0, 0}, {"CAM", 0, 0},
        {"CLPA20261217", 0, 0}, {"CAMC20261217", 5, 5},
    };
    for (const Case& c : cases) {
        ServerFileInfo f = recordingTrain();
        f.fileName = QString::fromLatin1(c.name);
        EXPECT_EQ(f.cameraNumber(c.statusCamera), c.camera) << c.name;
    }
}

TEST(ServerFileTableTest, DecodesAFileEntry)
{
    QByteArray e(432, '\0');
    auto put32be = [&](int at, quint32 v) {
        e[at] = char(v >> 24); e[at + 1] = char(v >> 16); e[at + 2] = char(v >> 8); e[at + 3] = char(v);
    };
    e[2] = 0x01; e[3] = 0x23;            // file id
    e[4] = char(0x04 | 0x80);            // rate index 4 (30), drop frame
    e[5] = 0x60;                         // sub clip
    e[7] = 0x02;                         // bit 25: recording
    e[20] = 0x01;                        // 1920x1080
    e[22] = 0x50;                        // codec 5
    e[24] = 3;                           // 29
    e[28] = 2;
    e[60] = 0x10; e[61] = 0x20; e[62] = 0x30; e[63] = 0x15;
    put32be(68, 500);
    e[76] = 0x00; e[77] = 0x07;
    put32be(80, 10);
    put32be(84, 90);
    memcpy(e.data() + 88, "012B", 4);
    memcpy(e.data() + 175, "CLP2024", 7);
    e[237] = 'H'; e[239] = 'i';
    ServerFileInfo f;
    ASSERT_TRUE(ServerFileTable::decodeEntry(e, 0x12345678, f));
    EXPECT_EQ(f.fileId, 0x0123);
    EXPECT_EQ(f.entryType, 1);
    EXPECT_EQ(f.baseFrameRate, 30);
    EXPECT_EQ(f.dropFrame, 1);
    EXPECT_EQ(f.recording, 1);
    EXPECT_EQ(f.width, 1920);
    EXPECT_EQ(f.codec, 5);
    EXPECT_EQ(f.frameRate, 29);
    EXPECT_EQ(f.speedFactor, 2);
    EXPECT_EQ(f.startTimecode, (10 << 24) | (20 << 16) | (30 << 8) | 15);
    EXPECT_EQ(f.length, 500);
    EXPECT_EQ(f.parentFileId, 7);
    EXPECT_EQ(f.inOffset, 10);
    EXPECT_EQ(f.outOffset, 90);
    EXPECT_EQ(f.clipIdText, QStringLiteral("012B"));
    EXPECT_EQ(f.fileName, QStringLiteral("CLP2024"));
    EXPECT_EQ(f.clipName, QStringLiteral("Hi"));
    EXPECT_EQ(f.serverSerial, 0x12345678u);
    EXPECT_EQ(f.fileEntry.size(), 432);

    EXPECT_FALSE(ServerFileTable::decodeEntry(e.left(431), 1, f));
    QByteArray noName = e;
    noName[175] = 0;
    EXPECT_FALSE(ServerFileTable::decodeEntry(noName, 1, f));
}

// The length word decides the out point of entries without their own; any
// value a server sends, the extreme ones too, gives a defined out point.
TEST(ServerFileTableTest, OutPointOfEveryLengthWord)
{
    struct Case {
        quint32 word;
        qint32 length;
        qint32 out;
    };
    const Case cases[] = {
        {0u, 0, -1},
        {500u, 500, 499},
        {0xFFFFFFFFu, -1, -2},
        {0x80000000u, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::min()},
        {0x7FFFFFFFu, std::numeric_limits<qint32>::max(), std::numeric_limits<qint32>::max() - 1},
    };
    for (const Case& c : cases) {
        // All zero but the length word (and a file name, so that it decodes).
        QByteArray e(432, '\0');
        e[68] = char(c.word >> 24); e[69] = char(c.word >> 16); e[70] = char(c.word >> 8); e[71] = char(c.word);
        memcpy(e.data() + 175, "CLP1", 4);
        ServerFileInfo f;
        ASSERT_TRUE(ServerFileTable::decodeEntry(e, 1, f)) << std::hex << c.word;
        EXPECT_EQ(f.length, c.length) << std::hex << c.word;
        EXPECT_EQ(f.inOffset, 0) << std::hex << c.word;
        EXPECT_EQ(f.outOffset, c.out) << std::hex << c.word;
    }
    // The entry as it came from the fuzzer: no file name, refused.
    QByteArray fuzzed(432, '\0');
    fuzzed[68] = char(0x80);
    ServerFileInfo f;
    EXPECT_FALSE(ServerFileTable::decodeEntry(fuzzed, 1, f));
}

TEST(ServerStatusTest, PortRecordConversion)
{
    unsigned char r[124] = {0};
    r[0] = 2;
    r[5] = 0x12; r[6] = 0x34; r[7] = 0x56; r[8] = 0x10; // ff ss mm hh
    r[24] = 0xD0; r[25] = 0x07; r[26] = 0x80;           // -2000
    r[28] = 0x01;                                        // state 0
    r[36] = 0x80;
    r[44] = 0x78; r[45] = 0x56; r[46] = 0x34; r[47] = 0x12;
    r[48] = 0;
    memcpy(r + 49, "CAMA", 5);
    PortStatusRec p;
    p.fromPortRecord(r);
    EXPECT_EQ(p.type, 2);
    EXPECT_EQ(p.state, 0);
    EXPECT_EQ(p.speed, -2000);
    EXPECT_EQ(p.flag36, 1);
    EXPECT_EQ(p.ownerSerial, 0x12345678);
    EXPECT_EQ(p.loadedName, QStringLiteral("CAMA"));
    EXPECT_EQ(p.firstTcText, QStringLiteral("10563412"));
    r[48] = 0xFF;
    r[28] = 0;
    p.fromPortRecord(r);
    EXPECT_TRUE(p.loadedName.isEmpty());
    EXPECT_EQ(p.state, 0) << "no state bit keeps the previous state";
}

TEST(ServerCtrlModuleTest, RefusesEverythingWhileNotConnected)
{
    LogCapture cap;
    ServerCtrlModule m;
    ASSERT_TRUE(m.Initialize(nullptr));
    ServerFileInfo clip;
    clip.fileName = QStringLiteral("CLP1");
    expectRefusedAndLogged(cap, {
        {[&] { return m.LoadClipAndPlay(1, clip, 100, 0, 2, 0, true); },
         "INFO <SERVERSDK> Can't load clips because not connected to the server yet."},
        {[&] { return m.ReturnToParent(1, 0, clip, clip, 100, 0, 0, 0, true); },
         "INFO <SERVERSDK> Can't go back to Rec Train because not connected to the server yet."},
        {[&] { return m.PlaybackRecTrain(1, 0, 100, 0, 0, 0, true); },
         "INFO <SERVERSDK> Can't play Rec Train because not connected to the server yet."},
        {[&] { return m.PlayRecTrainFile(1, clip, 100, 0, 0, 0, 0, false); },
         "INFO <SERVERSDK> Can't play Rec Train because not connected to the server yet."},
        {[&] { return m.ClosePort(1, false); }, "Can't close port because not connected to the server yet."},
        {[&] { return m.RecStart(0, false); },
         "INFO <SERVERSDK> Can't start rec because not connected to the server yet. Server : []."},
        {[&] { return m.RecStartAllPorts(1, false); }, "INFO <SERVERSDK> Can't start REC because not connected to the server yet."},
        {[&] { return m.LoopRecAreaCleanUp(false); },
         "INFO <SERVERSDK> Can't clean up loop rec area because not connected to the server yet."},
        {[&] { return m.ModifyClipTC(5, 1, 10, 2, true); },
         "INFO <SERVERSDK> Can't modify clip TC because not conneted to the server yet."},
        {[&] { return m.OpenEndClipClose(clip, true); },
         "INFO <SERVERSDK> Can't close open end clips because not connected to the server yet."},
        {[&] { return m.CheckDummyFillerClip(false); },
         "INFO <SERVERSDK> Can't check dummy filler clip because not connected to the server yet."},
        {[&] { return m.GetFileList(true); }, "Can't get file list because not connected to the server yet."},
    });
    // These refuse with a debug trace only: no log line, nothing queued.
    cap.clear();
    EXPECT_FALSE(m.SetPlaySpeed(1, 100, 0, 0, true));
    EXPECT_FALSE(m.CueUpAndPlay(1, 0, 0, 100, 0, true));
    EXPECT_FALSE(m.VflNextSkip(1, 0, true));
    EXPECT_FALSE(m.LoopPlayModeSetup(1, 0, 0, 0, true));
    EXPECT_FALSE(m.RenameClips({5}, QStringLiteral("New"), true));
    EXPECT_FALSE(m.DeleteClips({5}, true));
    EXPECT_FALSE(m.RecStopAllPorts(true, false));
    EXPECT_FALSE(m.DecStopAllPorts(false));
    EXPECT_TRUE(cap.lines().isEmpty());
    for (int n = 0; n < 3; ++n)
        EXPECT_EQ(m.dispatcher().procThread(n).pendingCount(), 0);
    EXPECT_FALSE(m.PlayShareResourceRelease(0xFFFFFFFFu, 0xFF));
}

TEST(ServerCtrlModuleTest, PortRecordTrainsAreReplacedOnlyInModeOne)
{
    ServerCtrlModule m;
    ServerFileInfo a;
    a.fileId = 5;
    a.fileName = QStringLiteral("RT5");
    ServerFileInfo b;
    b.fileId = 6;
    b.fileName = QStringLiteral("RT6");
    EXPECT_EQ(m.portRecordTrainMode(), 0);
    EXPECT_TRUE(m.portRecordTrains().isEmpty());

    EXPECT_TRUE(m.SetPortRecordTrains(1, {{0, a}, {2, b}}));
    EXPECT_EQ(m.portRecordTrainMode(), 1);
    QMap<int, ServerFileInfo> held = m.portRecordTrains();
    ASSERT_EQ(held.keys(), (QList<int>{0, 2}));
    EXPECT_EQ(held[0].fileName, QStringLiteral("RT5"));
    EXPECT_EQ(held[2].fileId, 6);

    // Another mode is stored but leaves the descriptions as they were.
    EXPECT_TRUE(m.SetPortRecordTrains(0, {{1, b}}));
    EXPECT_EQ(m.portRecordTrainMode(), 0);
    EXPECT_EQ(m.portRecordTrains().keys(), (QList<int>{0, 2}));

    // Mode 1 replaces the whole map, also with an empty one.
    EXPECT_TRUE(m.SetPortRecordTrains(1, {{3, a}}));
    EXPECT_EQ(m.portRecordTrains().keys(), (QList<int>{3}));
    EXPECT_TRUE(m.SetPortRecordTrains(1, {}));
    EXPECT_TRUE(m.portRecordTrains().isEmpty());
}

TEST(ServerCtrlModuleTest, ClipMakingIsRefusedWithAnErrorLine)
{
    // Refused before the module is connected, in both forms, with nothing queued.
    MakeClipParam p;
    p.clipId = QStringLiteral("112A");
    ServerCtrlModule m;
    LogCapture cap;
    expectRefusedAndLogged(cap, {
        {[&] { return m.MakeClipEx({p}, true); },
         "INFO <SERVERSDK> Can't make clips because not connected to the server yet."},
        {[&] { return m.MakeClipEx({p}, false); },
         "INFO <SERVERSDK> Can't make clips because not connected to the server yet."},
        {[&] { return m.OpenEndClipCreate({p, p}, true); },
         "INFO <SERVERSDK> Can't make open end clips because not connected to the server yet."},
        {[&] { return m.OpenEndClipCreate({p, p}, false); },
         "INFO <SERVERSDK> Can't make open end clips because not connected to the server yet."},
    });
    for (int n = 0; n < 3; ++n)
        EXPECT_EQ(m.dispatcher().procThread(n).pendingCount(), 0) << "nothing is queued";
}

TEST(ServerCtrlModuleTest, OpenRefusesABadAddressWithoutServerTraffic)
{
    LogCapture cap;
    ServerCtrlModule m;
    ASSERT_TRUE(m.Initialize(nullptr));
    EXPECT_FALSE(m.OpenXAVCServer(QString(), 18));
    EXPECT_FALSE(m.OpenXAVCServer(QStringLiteral("not-an-address"), 18));
    EXPECT_FALSE(m.OpenXAVCServer(QStringLiteral("127.0.0.1\r\nUSER x"), 18));
    EXPECT_FALSE(m.isConnected());
    EXPECT_TRUE(cap.lines().isEmpty()) << "no connect attempt may be logged";
}

TEST(ServerCtrlModuleTest, CloseOfANeverConnectedModule)
{
    LogCapture cap;
    ServerCtrlModule m;
    ASSERT_TRUE(m.Initialize(nullptr));
    ASSERT_NE(m.serverSdk(), nullptr);
    EXPECT_TRUE(m.CloseXAVCServer());
    EXPECT_EQ(m.serverSdk(), nullptr);
    EXPECT_EQ(m.statusStore(), nullptr);
    EXPECT_TRUE(m.isClosing());
    EXPECT_TRUE(cap.has(QStringLiteral("INFO <SERVERSDK> ServerCtrlModule CloseXAVCServer end.")));
    // A later Initialize recreates the owned objects.
    ASSERT_TRUE(m.Initialize(nullptr));
    EXPECT_NE(m.serverSdk(), nullptr);
    EXPECT_FALSE(m.isClosing());
}

TEST(ServerSdkTest, WrappersRefuseSilentlyWhileNotConnected)
{
    LogCapture cap;
    ServerSdk sdk;
    uint8_t rec[1024] = {0};
    EXPECT_FALSE(sdk.SetSpeed(1, 1000, 0, false, 0));
    EXPECT_FALSE(sdk.TotalSystemStatusSense(rec));
    EXPECT_EQ(sdk.FileStatusSense(1, 0), 0);
    EXPECT_EQ(sdk.SystemFrequency(), 0);
    EXPECT_EQ(sdk.GetTransferProgress(0, "x"), -1);
    EXPECT_EQ(sdk.FileTranscodeStart(1, "TRS1"), 9);
    XAVCServer::TransferEndpoint a, b;
    XAVCServer::TransferIds ids;
    EXPECT_EQ(sdk.FileTransferWithCallback(a, b, ids), 2);
    EXPECT_FALSE(sdk.Logoff());
    XAVCServer::GenLockRecord g;
    EXPECT_FALSE(sdk.PlayShareGenLockSetup(g));
    EXPECT_TRUE(cap.lines().isEmpty());
}

TEST(ServerSdkTest, LineTextGuard)
{
    EXPECT_TRUE(ServerSdk::lineTextOk("CLP20240101120000000"));
    EXPECT_FALSE(ServerSdk::lineTextOk("A\r\nDELE x"));
    EXPECT_FALSE(ServerSdk::lineTextOk(std::string("A\0B", 3)));
    EXPECT_FALSE(ServerSdk::lineTextOk(std::string(256, 'a')));
    EXPECT_TRUE(ServerSdk::lineTextOk(std::string(4, 'a'), 4));
    EXPECT_FALSE(ServerSdk::lineTextOk(std::string(5, 'a'), 4));
}

TEST(ServerCtrlModuleTest, InAndOutChangesKeepTenFramesInsideTheClip)
{
    ServerFileInfo clip;
    clip.inOffset = 10;
    clip.outOffset = 100;
    clip.length = 200;
    const struct {
        int field;
        qint32 offset;
        bool recording;
        bool accepted;
        const char* why;
    } cases[] = {
        {1, 91, false, true, "In 91, Out 100: ten frames"},
        {1, 92, false, false, "nine frames"},
        {2, 19, false, true, "Out 19 after In 10"},
        {2, 18, false, false, "Out too close to the In"},
        {2, 0, false, true, "Out 0 skips the ten-frame rule"},
        {1, -1, false, false, "negative In"},
        {2, 199, false, true, "last frame of the clip"},
        {2, 200, false, false, "Out beyond the clip"},
        {2, 500, true, true, "a clip still recording has no end yet"},
        {2, -5, false, false, "a negative Out reads as a huge unsigned one"},
    };
    for (const auto& c : cases) {
        ServerFileInfo f = clip;
        f.recording = c.recording ? 1 : 0;
        qint32 in = 0, out = 0;
        EXPECT_EQ(ServerCtrlModule::modifyAccepted(f, c.field, c.offset, &in, &out), c.accepted) << c.why;
        EXPECT_EQ(in, c.field == 1 ? c.offset : 10) << c.why;
        EXPECT_EQ(out, c.field == 1 ? 100 : c.offset) << c.why;
    }
}
