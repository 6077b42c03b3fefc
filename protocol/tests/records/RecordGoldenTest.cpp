// Wire bytes of every record, checked against the bytes written out in field
// order, plus round trips and cut-short input.

#include "ProtocolRecords.h"
#include "TestHex.h"

#include <gtest/gtest.h>

#include <functional>

using namespace qvr;

namespace {

struct Case {
    const char *name;
    std::function<QByteArray()> write;
    // reads the bytes, writes the result again; false when reading failed
    std::function<bool(const QByteArray &, QByteArray *)> reread;
    QByteArray expected;
};

template <class T>
Case makeCase(const char *name, const T &value, const QByteArray &expected)
{
    Case c;
    c.name = name;
    c.expected = expected;
    c.write = [value] { return toBytes(value); };
    c.reread = [](const QByteArray &bytes, QByteArray *again) {
        T v;
        const bool ok = fromBytes(bytes, v);
        if (again)
            *again = toBytes(v);
        return ok;
    };
    return c;
}

const char *const kDefaultRecordTrain[] = {
    "FFFFFFFF",                                               // fileName (null)
    "FFFFFFFF FFFFFFFF FFFFFFFF",                             // inTc outTc startTc
    "FFFFFFFF FFFFFFFF",                                      // value5 value6
    "00000000 00000000",                                      // value7 length
    "FFFFFFFF FFFFFFFF FFFFFFFF",                             // inFrame outFrame value11
    "00000000",                                               // value12
    "00000000 00000000",                                      // width height
    "00000000 00000000",                                      // value15 value16
    "00000000 00000000",                                      // baseRateCode frameRateCode
    "00",                                                     // dropFrame
    "00000000 00000000",                                      // scan codec
    "FFFFFFFF FFFFFFFF",                                      // date time
    "00",                                                     // flag24
    "00000000 00000000 FFFFFFFF",                             // value25 value26 value27
    "FFFF FFFF",                                              // fileId parentFileId
    "FFFFFFFF FFFFFFFF",                                      // umid bytes31 (null)
    "00000001 FFFFFFFF",                                      // frameRatio serverSerial
    "00",                                                     // recording
    "FFFFFFFF",                                               // bytes35
    "00000005 00000000 00000000 00000000 00000000 00000000",  // five empty keywords
    "FFFFFFFF 00000000 00000000",                             // rating color archiveStatus
    "FFFFFFFF",                                               // memo (null)
};

QByteArray defaultRecordTrainHex()
{
    QByteArray all;
    for (const char *p : kDefaultRecordTrain)
        all += hx(p);
    return all;
}

const char *const kDefaultVflClipHex =
    "FFFFFFFF FFFFFFFF FFFFFFFF FFFFFFFF FFFFFFFF"  // five null texts
    "00000000 00000000 00000000 00000000"          // video/audio fx type, durations
    "00000064"                                     // speed 100
    "FFFFFFFF FFFFFFFF FFFFFFFF FFFFFFFF"          // video in/out, audio in/out
    "00000000 00000000 00000000 00000000"          // splits
    "00000000"                                     // no swap points
    "00";                                          // flag20

const char *const kDefaultKeyFrameHex =
    "FFFFFFFF"
    "BFF0000000000000 BFF0000000000000 BFF0000000000000"
    "00 00"
    "BFF0000000000000 BFF0000000000000 BFF0000000000000";

const char *const kDefaultPortStateHex =
    "00000000 FFFFFFFF FFFFFFFF 00000000 00000000 00000001 00000000"  // value1..currentLength
    "01 00 00 00"                                                     // flag8..flag11
    "00000000 00000000 FFFFFFFF FFFFFFFF"                             // value12 value14 value13 value15
    "FFFFFFFF 00000000 FFFF";                                         // currentFile value17 value18

ClipInfo populatedClip()
{
    ClipInfo c;
    c.fileName = "F";
    c.inTc = 0x01020304;
    c.outTc = 0x05060708;
    c.startTc = 0x0A000000;
    c.value5 = 5;
    c.value6 = 6;
    c.value7 = 7;
    c.length = 8;
    c.inFrame = 9;
    c.outFrame = 10;
    c.value11 = 11;
    c.value12 = 12;
    c.width = 3840;
    c.height = 2160;
    c.value15 = 15;
    c.value16 = 16;
    c.baseRateCode = 29;
    c.frameRateCode = 59;
    c.dropFrame = true;
    c.scan = 2;
    c.codec = 5;
    c.date = "D";
    c.time = "";
    c.flag24 = true;
    c.value25 = -2;
    c.value26 = 26;
    c.value27 = 27;
    c.fileId = 0x1234;
    c.parentFileId = 0xFFFF;
    c.umid = QByteArray("\xAB\xCD", 2);
    c.bytes31 = QByteArray("");
    c.frameRatio = 2;
    c.serverSerial = 0x1A;
    c.recording = true;
    c.bytes35 = QByteArray();
    c.keywords = QStringList{"a", "", QString()};
    c.rating = 2;
    c.color = 0x81;
    c.archiveStatus = 3;
    c.memo = "";
    c.clipId = "1A";
    c.clipName = QString();
    c.flag43 = true;
    c.value44 = 0x44;
    c.text45 = "t";
    c.value46 = -46;
    c.value47 = 0xFFFF;
    return c;
}

const char *const kPopulatedClipHex =
    "00000002 0046"                          // fileName "F"
    "01020304 05060708 0A000000"             // inTc outTc startTc
    "00000005 00000006 00000007 00000008"    // value5 value6 value7 length
    "00000009 0000000A 0000000B 0000000C"    // inFrame outFrame value11 value12
    "00000F00 00000870"                      // width height
    "0000000F 00000010"                      // value15 value16
    "0000001D 0000003B"                      // baseRateCode frameRateCode
    "01"                                     // dropFrame
    "00000002 00000005"                      // scan codec
    "00000002 0044 00000000"                 // date "D", time ""
    "01"                                     // flag24
    "FFFFFFFE 0000001A 0000001B"             // value25..27
    "1234 FFFF"                              // fileId parentFileId
    "00000002 ABCD 00000000"                 // umid, bytes31 (empty)
    "00000002 0000001A"                      // frameRatio serverSerial
    "01"                                     // recording
    "FFFFFFFF"                               // bytes35 (null)
    "00000003 00000002 0061 00000000 FFFFFFFF"  // three keywords
    "00000002 00000081 00000003"             // rating color archiveStatus
    "00000000"                               // memo (empty, not null)
    "00000004 0031 0041"                     // clipId "1A"
    "FFFFFFFF"                               // clipName (null)
    "01 00000044"                            // flag43 value44
    "00000002 0074"                          // text45 "t"
    "FFFFFFD2 FFFF";                         // value46 value47

VflClip fxClip()
{
    VflClip c;
    c.serverId = "S";
    c.linkServerId = "";
    c.umid = "ab";
    c.audioFxType = 1;
    c.videoFxType = 2;
    c.audioFxDuration = 3;
    c.videoFxDuration = 4;
    c.speed = 200;
    c.videoIn = 1;
    c.videoOut = 2;
    c.audioIn = 3;
    c.audioOut = 4;
    c.audioSplitType = 5;
    c.audioSplitOffset = 6;
    c.videoSplitType = 7;
    c.videoSplitOffset = 8;
    SwapPoint p;
    p.offset = 10;
    p.tracks = {1, 2, 3, 4, 5, 6, 7, 8};
    c.swapPoints.append(p);
    c.flag20 = true;
    return c;
}

ResourceState countingResourceState()
{
    ResourceState r;
    r.role = 1;
    r.genlockStatus = 2;
    r.readyStatus = 3;
    r.value4 = 4;
    r.value5 = 5;
    r.value6 = 6;
    r.assignedTx = 7;
    r.assignedRx = 8;
    r.usingTx = 9;
    r.usingRxTotal = 10;
    for (int i = 0; i < 8; ++i)
        r.usingRx[size_t(i)] = quint32(11 + i);
    return r;
}

ServerSettings sampleSettings()
{
    ServerSettings s;
    s.value1 = 1;
    s.value2 = 2;
    s.value3 = 3;
    s.value4 = 4;
    s.value5 = 5;
    s.value6 = 6;
    s.value7 = 7;
    s.value8 = 8;
    s.value9 = 9;
    s.value10 = 10;
    s.value11 = 11;
    s.value12 = 12;
    s.value13 = 13;
    s.numbers14 = {7};
    s.model = ServerSettings::kModelRXC7100;
    s.flag16 = true;
    s.pgmPrvAllowed = true;
    s.flag18 = false;
    s.hfrClipsUsable = true;
    s.flag20 = false;
    s.map21 = {{1, 10}, {2, 20}};
    s.portCount1 = 4;
    s.portCount2 = -1;
    return s;
}

ServerInfo sampleServer()
{
    ServerInfo r;
    r.id = "S";
    r.controlAddress = "";
    r.flag7 = true;
    r.value11 = 11;
    r.value12 = 12;
    r.value13 = 13;
    r.clipsUsable = true;
    r.value17 = 21;
    r.numbers19 = {1, 3};
    r.numbers21 = {5};
    r.map22 = {{2, 3}};
    r.map23 = {{4, "p"}};
    return r;
}

TranscodeTaskInfo sampleTask()
{
    TranscodeTaskInfo t;
    t.serverId = "S";
    t.client = "";
    t.statusText = "Failed";
    t.progress = 50;
    t.time1 = QDateTime(QDate(2025, 1, 31), QTime(14, 23, 0), Qt::UTC);
    t.time3 = QDateTime(QDate(2024, 12, 1), QTime(0, 0, 0, 5), Qt::OffsetFromUTC, 3600);
    t.tcText = "t";
    return t;
}

ScheduleInfo sampleSchedule()
{
    ScheduleInfo r;
    r.id = "i";
    r.withProxy = true;
    r.startDate = QDate(2025, 1, 31);
    r.start = 100;
    r.end = 200;
    r.port = 3;
    r.type = 1;
    r.master.clipId = "c";
    r.master.progress = 50;
    r.master.status = 2;
    r.master.creating = true;
    r.master.text7 = "m";
    return r;
}

std::vector<Case> goldenCases()
{
    std::vector<Case> cases;
    cases.push_back(makeCase("RecordTrainInfo default", RecordTrainInfo(), defaultRecordTrainHex()));
    cases.push_back(makeCase("ClipInfo default", ClipInfo(),
                             defaultRecordTrainHex()
                                 + hx("FFFFFFFF FFFFFFFF 00 FFFFFFFF FFFFFFFF 00000000 FFFF")));
    cases.push_back(makeCase("ClipInfo populated", populatedClip(), hx(kPopulatedClipHex)));
    cases.push_back(makeCase("clip list", QVector<ClipInfo>{ClipInfo(), populatedClip()},
                             hx("00000002") + toBytes(ClipInfo()) + hx(kPopulatedClipHex)));
    cases.push_back(makeCase("record train list (empty)", QVector<RecordTrainInfo>(), hx("00000000")));

    cases.push_back(makeCase("VflClip default", VflClip(), hx(kDefaultVflClipHex)));
    cases.push_back(makeCase("VflClip video before audio, swap point", fxClip(),
                             hx({"00000002 0053 FFFFFFFF 00000000 FFFFFFFF 00000004 0061 0062",
                                 "00000002 00000001 00000004 00000003",  // video type, audio type, durations
                                 "000000C8",                             // speed 200
                                 "00000001 00000002 00000003 00000004",
                                 "00000005 00000006 00000007 00000008",
                                 "00000001 0000000A 0807060504030201",   // one swap point, channel 8 first
                                 "01"})));
    cases.push_back(makeCase("VflObject default", VflObject(),
                             hx({"00000000 FFFFFFFF FFFFFFFF", kDefaultVflClipHex,
                                 "00000005 00000000 00000000 00000000 00000000 00000000",
                                 "FFFFFFFF 00000000 00000009 00000009"})));
    {
        VflObject p;
        p.clips = {VflClip()};
        p.name = "n";
        p.location = "PL12";
        p.keywords = QStringList{"k"};
        p.rating = 1;
        p.colors = 2;
        p.value8 = 3;
        p.value9 = 4;
        cases.push_back(makeCase("playlist list", QVector<VflObject>{p},
                                 hx({"00000001", "00000001", kDefaultVflClipHex, "00000002 006E",
                                     "00000008 0050 004C 0031 0032", kDefaultVflClipHex,
                                     "00000001 00000002 006B", "00000001 00000002 00000003 00000004"})));
    }

    cases.push_back(makeCase("ResourceState role last", countingResourceState(),
                             hx({"00000002 00000003 00000004 00000005 00000006 00000007 00000008 00000009",
                                 "0000000A 0000000B 0000000C 0000000D 0000000E 0000000F 00000010 00000011",
                                 "00000012", "00000001"})));
    cases.push_back(makeCase("ServerSettings swapped pairs", sampleSettings(),
                             hx({"00000001 00000002 00000003 00000005 00000004 00000006 00000007",
                                 "00000009 00000008 0000000A 0000000B 0000000C 0000000D",
                                 "00000001 00000007",   // numbers14
                                 "15",                  // model
                                 "01 00 01 01 00",      // flag16 flag18 pgmPrvAllowed hfrClipsUsable flag20
                                 "00000002 00000002 00000014 00000001 0000000A",  // map21, largest key first
                                 "00000000",            // map22
                                 "00000004 FFFFFFFF"})));
    cases.push_back(makeCase("PortState default", PortState(), hx(kDefaultPortStateHex)));
    {
        PortState p;
        p.value13 = 5;
        p.value14 = 7;
        p.currentFile = "x";
        cases.push_back(makeCase("PortState value14 before value13", p,
                                 hx({"00000000 FFFFFFFF FFFFFFFF 00000000 00000000 00000001 00000000",
                                     "01 00 00 00", "00000000 00000007 00000005 FFFFFFFF",
                                     "00000002 0078 00000000 FFFF"})));
        PortState three;
        three.status = 3;
        cases.push_back(makeCase("port-state map", PortStateMap{{3, three}, {1, PortState()}},
                                 hx({"00000002",
                                     "00000003 00000000 FFFFFFFF FFFFFFFF 00000003 00000000 00000001 00000000",
                                     "01 00 00 00 00000000 00000000 FFFFFFFF FFFFFFFF FFFFFFFF 00000000 FFFF",
                                     "00000001", kDefaultPortStateHex})));
    }
    cases.push_back(makeCase("recording-state map", RecordingStateMap{{1, true}, {2, false}},
                             hx("00000002 00000002 00 00000001 01")));
    {
        ResourceState r;
        r.role = 1;
        cases.push_back(makeCase("resource-state data", ResourceStateData{{"s", r}},
                                 hx({"00000001 00000002 0073",
                                     "00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000",
                                     "00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000",
                                     "00000000 00000001"})));
    }
    cases.push_back(makeCase("ServerInfo", sampleServer(),
                             hx({"00000002 0053 FFFFFFFF 00000000 FFFFFFFF FFFFFFFF",  // id name addr text4 text5
                                 "00 01",                                             // flag6 flag7
                                 "FFFFFFFF FFFFFFFF FFFFFFFF",                        // text8..10
                                 "0000000B 0000000C 0000000D",
                                 "00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000",
                                 "00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000",
                                 "00000000 00000000",                                 // resource state
                                 "01 00 15",                                          // clipsUsable flag16 value17
                                 "FFFFFFFF",                                          // text18
                                 "00000002 00000001 00000003 00000000 00000001 00000005",
                                 "00000001 00000002 00000003",                        // map22
                                 "00000001 00000004 00000002 0070"})));               // map23
    cases.push_back(makeCase("server list (empty)", QVector<ServerInfo>(), hx("00000000")));
    {
        ServerPortNames names;
        names["b"][1] = "x";
        names["a"];
        cases.push_back(makeCase("port names", names,
                                 hx("00000002 00000002 0062 00000001 00000001 00000002 0078"
                                    "00000002 0061 00000000")));
    }
    cases.push_back(makeCase("ServerPort", ServerPort("s", 2), hx("00000002 0073 00000002")));
    cases.push_back(makeCase("ServerClipId", ServerClipId("s", "c"), hx("00000002 0073 00000002 0063")));

    cases.push_back(makeCase("TranscodeTaskInfo", sampleTask(),
                             hx({"00000002 0053 FFFFFFFF 00000000",              // serverId clipId client
                                 "0000000C 0046 0061 0069 006C 0065 0064",       // "Failed"
                                 "FFFFFFFF 00000032",                            // transcodeFile progress
                                 "0000000000258C23 031619A0 01",                 // 2025-01-31 14:23 UTC
                                 "8000000000000000 FFFFFFFF 00",                 // null date-time
                                 "0000000000258BE6 00000005 02 00000E10",        // +01:00 offset
                                 "00000002 0074"})));
    cases.push_back(makeCase("transcode task list", QVector<TranscodeTaskInfo>{TranscodeTaskInfo()},
                             hx("00000001 FFFFFFFF FFFFFFFF FFFFFFFF FFFFFFFF FFFFFFFF 00000000"
                                "8000000000000000 FFFFFFFF 00 8000000000000000 FFFFFFFF 00"
                                "8000000000000000 FFFFFFFF 00 FFFFFFFF")));
    cases.push_back(makeCase("ScheduleInfo dates before times", sampleSchedule(),
                             hx({"00000002 0069 FFFFFFFF FFFFFFFF FFFFFFFF",  // id parentId serverId name
                                 "01",                                       // withProxy
                                 "0000000000258C23 00000064",                // startDate start
                                 "8000000000000000 000000C8",                // endDate end
                                 "00000003 00000001",                        // port type
                                 "00000002 0063 FFFFFFFF FFFFFFFF FFFFFFFF FFFFFFFF FFFFFFFF",
                                 "00000032 00000002 01 00000002 006D",       // master: progress status creating text7
                                 "FFFFFFFF FFFFFFFF FFFFFFFF FFFFFFFF FFFFFFFF FFFFFFFF",
                                 "FFFFFFFF 00000000 00 FFFFFFFF"})));        // proxy defaults
    cases.push_back(makeCase("schedule list", QList<ScheduleInfo>{sampleSchedule()},
                             hx("00000001") + toBytes(sampleSchedule())));
    {
        ArchiveParam a;
        a.mgwId = "g";
        a.driveId = "d";
        a.fileNames = QStringList{"f"};
        cases.push_back(makeCase("ArchiveParam", a,
                                 hx("00000002 0067 FFFFFFFF FFFFFFFF 00000002 0064 FFFFFFFF FFFFFFFF"
                                    "00000001 00000002 0066")));
    }
    cases.push_back(makeCase("MakeClipParam default", MakeClipParam(),
                             hx("FFFFFFFF FFFFFFFF 00000000 FFFFFFFF FFFFFFFF FFFFFFFF FFFFFFFF FFFF"
                                "FFFFFFFF FFFFFFFF FFFFFFFF 00000000")));
    {
        MakeClipParam m;
        m.clipId = "1";
        m.value3 = 2;
        m.value8 = 0x0102;
        m.text11 = "x";
        m.value12 = 7;
        cases.push_back(makeCase("make-clip list", QList<MakeClipParam>{m},
                                 hx("00000001 00000002 0031 FFFFFFFF 00000002 FFFFFFFF FFFFFFFF FFFFFFFF"
                                    "FFFFFFFF 0102 FFFFFFFF FFFFFFFF 00000002 0078 00000007")));
    }
    {
        CutoutCtrlKeyFrame k;
        k.frame = 5;
        k.ptX = 0.5f;
        k.ptY = 0.25f;
        k.ptZ = 1.0f;
        k.stillIn = true;
        k.stillX = 0.0f;
        k.stillZ = 2.0f;
        cases.push_back(makeCase("cut-out key frames", CutoutCtrlKeyFrames{CutoutCtrlKeyFrame(), k},
                                 hx({"00000002", kDefaultKeyFrameHex,
                                     "00000005 3FE0000000000000 3FD0000000000000 3FF0000000000000 01 00",
                                     "0000000000000000 BFF0000000000000 4000000000000000"})));
        CutoutDataMap map;
        map["b"] = CutoutCtrlKeyFrames{CutoutCtrlKeyFrame()};
        map["a"];
        cases.push_back(makeCase("cut-out data map", map,
                                 hx({"00000002 00000002 0062 00000001", kDefaultKeyFrameHex,
                                     "00000002 0061 00000000"})));
    }
    {
        MgwInfo g;
        g.text1 = "g";
        g.text3 = "1";
        g.drives = {MgwDrive("d", "n")};
        cases.push_back(makeCase("gateway list", QVector<MgwInfo>{g},
                                 hx("00000001 00000002 0067 FFFFFFFF 00000002 0031"
                                    "00000001 00000002 0064 00000002 006E")));
    }
    {
        FourTextEntry e;
        e.text1 = "a";
        e.text3 = "";
        e.text4 = "d";
        cases.push_back(makeCase("four-text entries", QList<FourTextEntry>{e},
                                 hx("00000001 00000002 0061 FFFFFFFF 00000000 00000002 0064")));
    }
    return cases;
}

} // namespace

TEST(RecordGolden, WireBytesFollowFieldOrder)
{
    for (const Case &c : goldenCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.write().toHex().toStdString(), c.expected.toHex().toStdString());
    }
}

TEST(RecordGolden, ExpectedBytesReadBackToTheSameBytes)
{
    for (const Case &c : goldenCases()) {
        SCOPED_TRACE(c.name);
        QByteArray again;
        ASSERT_TRUE(c.reread(c.expected, &again));
        EXPECT_EQ(again.toHex().toStdString(), c.expected.toHex().toStdString());
    }
}

TEST(RecordGolden, EveryCutShortInputFails)
{
    for (const Case &c : goldenCases()) {
        SCOPED_TRACE(c.name);
        for (int len = 0; len < c.expected.size(); ++len) {
            SCOPED_TRACE(len);
            ASSERT_FALSE(c.reread(c.expected.left(len), nullptr));
        }
    }
}

TEST(RecordRoundTrip, RecordsCompareEqualAfterReading)
{
    auto roundTrip = [](const auto &value) {
        std::decay_t<decltype(value)> back;
        EXPECT_TRUE(fromBytes(toBytes(value), back));
        return back;
    };
    EXPECT_EQ(roundTrip(fxClip()), fxClip());
    EXPECT_EQ(roundTrip(countingResourceState()), countingResourceState());
    EXPECT_EQ(roundTrip(sampleSettings()), sampleSettings());
    EXPECT_EQ(roundTrip(sampleServer()), sampleServer());
    EXPECT_EQ(roundTrip(sampleTask()), sampleTask());
    EXPECT_EQ(roundTrip(sampleSchedule()), sampleSchedule());
    EXPECT_EQ(roundTrip(PortState()), PortState());

    const ClipInfo clip = roundTrip(populatedClip());
    EXPECT_EQ(clip.keywords.size(), 3); // not padded to five
    EXPECT_TRUE(clip.keywords[2].isNull());
    EXPECT_FALSE(clip.keywords[1].isNull());
    EXPECT_TRUE(clip.memo.isEmpty());
    EXPECT_FALSE(clip.memo.isNull());
    EXPECT_TRUE(clip.clipName.isNull());
    EXPECT_EQ(clip.umid, QByteArray("\xAB\xCD", 2));
    EXPECT_EQ(clip.value46, -46);
    EXPECT_EQ(clip.serverIdText(), QString("0000001a"));

    const RecordTrainInfo def = roundTrip(RecordTrainInfo());
    EXPECT_EQ(def.keywords, QStringList({"", "", "", "", ""}));
    EXPECT_EQ(def.frameRatio, 1u);
    EXPECT_EQ(def.serverSerial, 0xFFFFFFFFu);
    EXPECT_TRUE(def.fileName.isNull());

    // A map with a repeated key keeps both pairs, as Qt's own reader does.
    QMap<qint32, bool> twice;
    ASSERT_TRUE(fromBytes(hx("00000002 00000001 01 00000001 00"), twice));
    EXPECT_EQ(twice.size(), 2);
}

TEST(RecordRoundTrip, MetaTypesAreRegisteredUnderTheirSignalNames)
{
    registerMetaTypes();
    for (const char *name : {"RecordTrain", "qvr::ClipField", "VflObject", "QVector<VflObject>",
                             "qvr::ServerInfo", "qvr::ServerPort", "qvr::ServerPortNames", "QMap<PortNo,bool>",
                             "TranscodeTaskInfo", "ArchiveParam", "CutoutCtrlKeyFrames",
                             "QMap<QString,CutoutCtrlKeyFrames>", "QVector<qvr::MgwInfo>", "ServerClipId",
                             "ClipNum", "CamNum", "PgmNum", "ResourceStateData"}) {
        EXPECT_NE(QMetaType::type(name), int(QMetaType::UnknownType)) << name;
    }
}
