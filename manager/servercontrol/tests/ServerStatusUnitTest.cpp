// The status store and the file table without a server: port
// configurations, the conversion of port records and status blocks, the port
// states the clients receive, and the decoding of file entries.

#include "PortState.h"
#include "ServerCtrlModule.h"
#include "ServerFileTable.h"
#include "ServerStatuDelegate.h"
#include "ServerStatusClass.h"
#include "ServerStatusSenseThread.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <array>
#include <cstring>
#include <vector>

namespace {

TEST(PortConfigTest, MultiplierScanModeAndFrameRate)
{
    struct Case { uint8_t multiplierCode, scan; int systemRate; int factor, scanMode, frameRate; bool highRate; };
    const Case cases[] = {
        {1, 0, 29, 2, 0, 119, true},     // 60 x 2 - 1
        {1, 2, 29, 1, 2, 59, false},     // scan mode 2 halves the multiplier
        {1, 0, 25, 2, 0, 100, true},
        {0, 1, 30, 1, 3, 30, false},     // scan byte 1 is stored as 3
        {6, 3, 24, 8, 3, 24, true},      // progressive: the system rate
        {15, 0, 30, 0, 0, 30, false},    // unknown code: no multiplier
    };
    for (const Case& c : cases) {
        uint8_t bytes[14] = {5, c.multiplierCode, c.scan, 4, 0, 0, 3, 2, 0, 0, 0, 1, 0, 0};
        PortConfigRec r;
        r.systemFrameRate = c.systemRate;
        r.parse(2, bytes);
        EXPECT_EQ(r.speedFactor, c.factor) << int(c.multiplierCode) << "/" << int(c.scan);
        EXPECT_EQ(r.scanMode, c.scanMode);
        EXPECT_EQ(r.frameRate, c.frameRate);
        EXPECT_EQ(r.highRate, c.highRate);
        EXPECT_EQ(r.width, 3840);
        EXPECT_EQ(r.height, 2160);
        EXPECT_EQ(r.formatCodeA, 3);
        EXPECT_EQ(r.formatCodeB, 2);
        EXPECT_EQ(r.pairingCode, 1);
        EXPECT_TRUE(r.usable());
        EXPECT_EQ(r.raw.size(), 14);
    }
    uint8_t excluded[14] = {5, 0, 0, 1, 0, 0, 0, 0, 0, 0, 15, 0, 0, 1};
    PortConfigRec e;
    e.parse(1, excluded);
    EXPECT_TRUE(e.excluded10);
    EXPECT_TRUE(e.excluded13);
    EXPECT_FALSE(e.usable());
}

TEST(PortConfigTest, DcConfigurationFormatIds)
{
    struct Case { uint8_t e, big; int rate; int id, clock, w, h; };
    const Case cases[] = {
        {0, 1, 25, 3, 2, 1920, 1080},
        {1, 1, 23, 9, 3, 1920, 1080},
        {2, 0, 29, 10, 3, 1280, 720},
        {2, 1, 29, 2, 3, 1920, 1080},
        {3, 0, 25, 5, 2, 1280, 720},
        {7, 0, 25, 250, 2, 1280, 720},   // unknown: the previous id stays
    };
    for (const Case& c : cases) {
        std::array<uint8_t, 40> b{};
        b[4] = 5;
        b[1] = 1;
        b[32] = c.e;
        b[33] = c.big;
        PortConfigRec r;
        r.systemFrameRate = c.rate;
        r.parseDc(0, b.data());
        EXPECT_EQ(r.videoFormatId, c.id) << int(c.e) << "/" << c.rate;
        EXPECT_EQ(r.clockKind, c.clock);
        EXPECT_EQ(r.dcWidth, c.w);
        EXPECT_EQ(r.dcHeight, c.h);
        EXPECT_EQ(r.codec, 5);
        EXPECT_TRUE(r.usable());
    }
}

TEST(PortRecordTest, ClearStateBitsKeepThePreviousState)
{
    unsigned char r[124] = {0};
    r[29] = 0x10;          // shuttle
    PortStatusRec p;
    p.fromPortRecord(r);
    EXPECT_EQ(p.state, 2);
    r[29] = 0;
    p.fromPortRecord(r);
    EXPECT_EQ(p.state, 2);
    r[28] = 0x02 | 0x01;   // recording wins over stopped (later bit)
    p.fromPortRecord(r);
    EXPECT_EQ(p.state, 5);
    r[29] = 0x20;          // byte 29 bits override byte 28
    p.fromPortRecord(r);
    EXPECT_EQ(p.state, 4);
}

class Sink : public ServerStatuDelegate
{
public:
    void onPortStatus(const QMap<int, qvr::PortState>& s) override
    {
        states = s;
        ++calls;
    }
    void onRecordingChanged(bool recording) override { recordings << recording; }
    QMap<int, qvr::PortState> states;
    int calls = 0;
    QList<bool> recordings;
};

// A status block with the given port types and, for port 0, a loaded name.
QByteArray block(const std::array<uint8_t, 8>& types, int recordingPort = -1, const char* name = nullptr)
{
    std::vector<uint8_t> b(1024, 0);
    for (int i = 0; i < 8; ++i) {
        const size_t at = 32 + 124 * size_t(i);
        b[at] = types[size_t(i)];
        for (size_t k = 44; k < 48; ++k)
            b[at + k] = 0xFF;   // owner: this server
        b[at + 48] = 0xFF;
        if (i == recordingPort) {
            b[at + 28] = 0x02;
            b[at + 48] = 0;
            for (size_t k = 0; name[k]; ++k)
                b[at + 49 + k] = uint8_t(name[k]);
        }
    }
    return QByteArray(reinterpret_cast<const char*>(b.data()), int(b.size()));
}

TEST(StatusStoreTest, SystemStatusLearnsTypesOnceAndRecordingBits)
{
    Sink sink;
    ServerCtrlModule m;
    ASSERT_TRUE(m.Initialize(&sink));
    ServerStatusClass& s = *m.statusStore();
    // Port count 0 (before the configuration check): types only.
    s.applySystemStatus(block({1, 2, 1, 2, 2, 2, 2, 2}, 0, "CAMA1"));
    EXPECT_EQ(s.portConfig(0).portType, 1);
    EXPECT_EQ(s.recordingPortBits(), 0u);
    EXPECT_EQ(sink.calls, 0);
    EXPECT_TRUE(sink.recordings.isEmpty());
    // Later senses never change a learned type.
    s.setPortCount(4);
    s.applySystemStatus(block({1, 1, 1, 2, 2, 2, 2, 2}, 0, "CAMA1"));
    EXPECT_EQ(s.portConfig(1).portType, 2);
    EXPECT_EQ(s.recordingPortBits(), 1u);
    EXPECT_EQ(sink.recordings, (QList<bool>{true}));
    EXPECT_EQ(sink.calls, 1);
    EXPECT_EQ(sink.states.keys(), (QList<int>{0, 1, 2, 3}));
    EXPECT_EQ(s.portServerSerial(1), qint32(m.serialNumber()));
    EXPECT_EQ(s.lastRecordingName(0), QStringLiteral("CAMA1"));
    // The same bits again: no second recording callback.
    s.applySystemStatus(block({1, 2, 1, 2, 2, 2, 2, 2}, 0, "CAMA1"));
    EXPECT_EQ(sink.recordings.size(), 1);
    s.applySystemStatus(block({1, 2, 1, 2, 2, 2, 2, 2}));
    EXPECT_EQ(sink.recordings, (QList<bool>{true, false}));
}

ServerFileInfo fileRecord(quint16 id, const QString& name, int type)
{
    ServerFileInfo f;
    f.fileId = id;
    f.fileName = name;
    f.entryType = type;
    f.serverSerial = 0xFFFFFFFFu;   // the module has not read its serial
    f.frameRate = 30;
    f.baseFrameRate = 30;
    f.width = 1920;
    f.height = 1080;
    f.startTimecode = 0x0A000000;
    f.refStartTimecode = 0x0A000000;
    f.length = 900;
    return f;
}

TEST(StatusStoreTest, PortStatesForClients)
{
    Sink sink;
    ServerCtrlModule m;
    ASSERT_TRUE(m.Initialize(&sink));
    ServerStatusClass& s = *m.statusStore();
    s.setPortCount(4);
    m.fileTable().insert(fileRecord(5, QStringLiteral("CLPX"), 1));
    ServerFileInfo train = fileRecord(6, QStringLiteral("CAMR"), 3);
    train.recording = 1;
    m.fileTable().insert(train);

    auto entry = [](int type, int state, const QString& name, const char* tc, int speed = 0) {
        PortStatusRec p;
        p.type = type;
        p.state = state;
        p.loadedName = name;
        p.firstTcText = QString::fromLatin1(tc);
        p.secondTcText = QString::fromLatin1(tc);
        p.speed = speed;
        p.position = 500;
        return p;
    };
    struct Name { const char* name; int kind; int fileId; };
    const Name names[] = {
        {"PL01", 3, -1}, {"PL1", 0, -1}, {"Cutout_", 0, -1}, {"Cutout_A", 3, -1}, {"CLPX", 1, 5},
    };
    for (const Name& n : names) {
        s.setPortEntry(1, entry(2, 0, QString::fromLatin1(n.name), "10000000"));
        const QMap<int, qvr::PortState> states = s.buildPortStates();
        EXPECT_EQ(states.value(1).value17, n.kind) << n.name;
        EXPECT_EQ(qint32(qint16(states.value(1).value18)), n.fileId) << n.name;
        EXPECT_EQ(states.value(1).currentFile, QString::fromLatin1(n.name));
        EXPECT_FALSE(states.value(1).flag8);
    }
    // A decoder following a growing record train that port 0 records at
    // 10:00:10:00 (frame 300 of the hour); 30 frames per second.
    s.setPortEntry(0, entry(1, 5, QStringLiteral("CAMR"), "10001000"));
    struct Live { const char* decoderTc; int chase; bool live; };
    const Live lives[] = {
        {"10000820", 0, true},     // 40 frames behind
        {"10000720", 0, false},    // 70 frames behind
        {"10000610", 100, true},   // 110 behind, |110 - 100| <= 15
        {"10000600", 100, false},  // 120 behind
    };
    for (const Live& l : lives) {
        s.setChaseDelay(1, l.chase);
        s.setPortEntry(1, entry(2, 0, QStringLiteral("CAMR"), l.decoderTc, 1000));
        const QMap<int, qvr::PortState> states = s.buildPortStates();
        EXPECT_EQ(states.value(1).flag9, l.live) << l.decoderTc;
        EXPECT_EQ(states.value(1).value17, 2);
        EXPECT_EQ(states.value(1).currentLength, 500);   // the encoder's recorded length
        // The recording encoder itself: live, a record train.
        EXPECT_TRUE(states.value(0).flag9);
        EXPECT_EQ(states.value(0).value17, 2);
    }
    EXPECT_EQ(sink.calls, 9);
}

TEST(StatusStoreTest, FrameRulesReadTheRecordingServersStatus)
{
    Sink sink;
    ServerCtrlModule m;
    ASSERT_TRUE(m.Initialize(&sink));
    ServerStatusClass& s = *m.statusStore();
    s.setPortCount(4);
    const QString name = QStringLiteral("CAMC20261217021500000");
    PortStatusRec rec;
    rec.type = 1;
    rec.state = 5;   // recording
    rec.loadedName = name;
    rec.position = 1000;
    s.setPortEntry(2, rec);
    // The file names this server by its serial: found through the lookup.
    ServerCtrlModule::setPeerResolver([&m](const QString& id) {
        ServerCtrlModule::PeerRef r;
        if (id == QStringLiteral("12000001"))
            r.module = &m;
        return r;
    });
    ServerFileInfo train = fileRecord(6, name, 3);
    train.serverSerial = 0x12000001;
    train.recording = 1;
    train.identityBytes = QByteArray(16, '\x01');
    train.materialId = QByteArray(16, '\x02');
    EXPECT_EQ(m.availableLength(train, 1), 955);
    EXPECT_EQ(m.availableLength(train, 2, true), 880);
    EXPECT_EQ(m.recordingPort(train), 2);
    EXPECT_EQ(m.cameraNumber(train), 3) << "no camera map: the name's letter";
    ServerFileInfo clip = train;
    clip.entryType = 1;
    clip.startOffset = 0;
    clip.inOffset = 10;
    clip.outOffset = 800;
    clip.length = 960;   // past the 955 usable frames
    bool wait = false;
    int retry = 0;
    EXPECT_TRUE(m.checkSubClipFrames(train, clip, &wait, &retry));
    EXPECT_TRUE(wait);
    EXPECT_EQ(retry, 1);
    // Pinned files decide the camera of a recording file.
    QMap<int, ServerFileInfo> pinned;
    pinned.insert(5, train);
    s.setPinnedFiles(1, pinned);
    EXPECT_EQ(m.cameraNumber(train), 5);
    // Not recorded by any port: the stored length, and no port for camera 3.
    train.fileName = QStringLiteral("CAMC20261217000000000");
    EXPECT_EQ(m.availableLength(train, 1), 900);
    EXPECT_EQ(m.recordingPort(train), -1);
    // A server nobody knows.
    train.fileName = name;
    train.serverSerial = 0x13000001;
    EXPECT_EQ(m.availableLength(train, 1), 900);
    EXPECT_EQ(m.recordingPort(train), -1);
    ServerCtrlModule::setPeerResolver(nullptr);
}

TEST(FileTableTest, EntryRatesSizesAndScanTypes)
{
    struct Case { uint8_t rateIndex, frameRateCode, multiplier, resolution, scan, type; int frameRate, width, length, stc, validStart, in; };
    const Case cases[] = {
        {3, 3, 2, 1, 0, 0x60, 119, 1920, 1000, 40, 0, 10},    // 29.97 base, scan 0, x2
        {2, 2, 2, 1, 0, 0x60, 100, 1920, 1000, 40, 0, 10},    // 25 base, scan 0, x2
        {4, 42, 1, 1, 1, 0x60, 0, 1920, 1000, 40, 0, 10},     // rate code 42: none
        {4, 4, 1, 7, 1, 0x60, 30, 0, 1000, 40, 0, 10},        // resolution 7: no size
        {4, 4, 1, 1, 2, 0x41, 30, 1920, 500, 20, 30, 0},      // scan 2 halves counts, not In/Out
    };
    for (const Case& c : cases) {
        QByteArray e(432, '\0');
        auto be32 = [&](int at, quint32 v) {
            e[at] = char(v >> 24); e[at + 1] = char(v >> 16); e[at + 2] = char(v >> 8); e[at + 3] = char(v);
        };
        e[3] = 1;
        e[4] = char(c.rateIndex);
        e[5] = char(c.type);
        e[20] = char(c.resolution | (c.scan << 6));
        e[22] = 0x50;
        e[24] = char(c.frameRateCode);
        e[28] = char(c.multiplier);
        be32(64, 60);
        be32(68, 1000);
        be32(80, 10);
        be32(84, 20);
        be32(96, 40);
        std::memcpy(e.data() + 175, "F", 1);
        ServerFileInfo f;
        ASSERT_TRUE(ServerFileTable::decodeEntry(e, 1, f));
        SCOPED_TRACE(int(c.frameRateCode));
        EXPECT_EQ(f.frameRate, c.frameRate);
        EXPECT_EQ(f.width, c.width);
        EXPECT_EQ(f.length, c.length);
        EXPECT_EQ(f.startOffset, c.stc);
        EXPECT_EQ(f.validStartOffset, c.validStart);
        EXPECT_EQ(f.inOffset, c.in);
    }
}

TEST(FileTableTest, ReferenceStartOfAClipCutFromItsParent)
{
    QByteArray e(432, '\0');
    e[3] = 2;
    e[4] = 4;             // 30
    e[5] = 0x60;
    e[20] = 1;
    e[24] = 4;
    e[60] = 0x10; e[61] = 0x00; e[62] = 0x01; e[63] = 0x00;   // 10:00:01:00
    e[300] = 0x10; e[301] = 0x00; e[302] = 0x01; e[303] = 0x00;
    e[99] = 30;           // 30 frames into the parent
    std::memcpy(e.data() + 175, "CLP", 3);
    ServerFileInfo f;
    ASSERT_TRUE(ServerFileTable::decodeEntry(e, 1, f));
    EXPECT_EQ(f.refStartTimecode, 0x0A000000);   // 10:00:00:00
    EXPECT_EQ(f.stcOffset, 30);
    e[303] = 0x05;        // another second timecode: the start stands
    ASSERT_TRUE(ServerFileTable::decodeEntry(e, 1, f));
    EXPECT_EQ(f.refStartTimecode, 0x0A000100);
    EXPECT_EQ(f.stcOffset, 0);
}

TEST(StatusThreadTest, LevelsByTickCount)
{
    struct Case { int count, level; };
    const Case cases[] = {{18000, 6}, {1800, 5}, {900, 4}, {300, 3}, {30, 2}, {3, 1}, {1, 0}, {299, 0}, {600, 3}};
    for (const Case& c : cases)
        EXPECT_EQ(ServerStatusSenseThread::levelOfCount(c.count), c.level) << c.count;
}

} // namespace
