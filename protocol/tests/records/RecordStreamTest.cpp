// Hostile and broken input: counts that cannot fit, cut-short lists, fields
// kept on failure, stream status kept the Qt way.

#include "ProtocolFrame.h"
#include "ProtocolIdentify.h"
#include "ProtocolRecords.h"
#include "TestHex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>

using namespace qvr;

// Largest single heap request while tracking is on. Qt containers allocate
// with malloc/realloc, so both are watched.
namespace {
std::atomic<bool> g_track{false};
std::atomic<size_t> g_largest{0};

void note(size_t n)
{
    if (!g_track.load(std::memory_order_relaxed))
        return;
    size_t cur = g_largest.load(std::memory_order_relaxed);
    while (n > cur && !g_largest.compare_exchange_weak(cur, n)) {
    }
}

struct AllocationWatch {
    AllocationWatch()
    {
        g_largest = 0;
        g_track = true;
    }
    ~AllocationWatch() { g_track = false; }
    size_t largest() const { return g_largest.load(); }
};
} // namespace

extern "C" void *__libc_malloc(size_t);
extern "C" void *__libc_realloc(void *, size_t);
extern "C" void *__libc_calloc(size_t, size_t);

extern "C" void *malloc(size_t n) noexcept
{
    note(n);
    return __libc_malloc(n);
}

extern "C" void *realloc(void *p, size_t n) noexcept
{
    note(n);
    return __libc_realloc(p, n);
}

extern "C" void *calloc(size_t count, size_t n) noexcept
{
    note(count * n);
    return __libc_calloc(count, n);
}

namespace {

constexpr size_t kSmallAllocation = 1 << 20;

template <class T>
QDataStream::Status readStatus(const QByteArray &bytes, T &v)
{
    QDataStream s(bytes);
    setupStream(s);
    readValue(s, v);
    return s.status();
}

template <class T>
void expectHostileCountRefused(const char *name, const QByteArray &bytes)
{
    SCOPED_TRACE(name);
    T v;
    QDataStream::Status status;
    size_t largest;
    {
        AllocationWatch watch;
        status = readStatus(bytes, v);
        largest = watch.largest();
    }
    EXPECT_EQ(status, QDataStream::ReadCorruptData);
    EXPECT_LT(largest, kSmallAllocation);
    EXPECT_TRUE(v.isEmpty());
}

} // namespace

TEST(RecordStream, StreamsUseTheProtocolSettings)
{
    QByteArray bytes;
    QDataStream s(&bytes, QIODevice::WriteOnly);
    s.setByteOrder(QDataStream::LittleEndian);
    s.setFloatingPointPrecision(QDataStream::SinglePrecision);
    setupStream(s);
    EXPECT_EQ(s.version(), int(QDataStream::Qt_5_15));
    EXPECT_EQ(s.byteOrder(), QDataStream::BigEndian);
    EXPECT_EQ(s.floatingPointPrecision(), QDataStream::DoublePrecision);
}

TEST(RecordStream, HostileCountsAreRefusedWithoutAllocating)
{
    expectHostileCountRefused<QVector<ClipInfo>>("clip list", hx("7FFFFFFF 0000000000000000"));
    expectHostileCountRefused<QVector<qint32>>("number list", hx("00FFFFFF 0000000000000000"));
    expectHostileCountRefused<QStringList>("text list", hx("FFFFFFFE 00000000"));
    expectHostileCountRefused<PortStateMap>("port-state map", hx("7FFFFFFF 00000001"));
    expectHostileCountRefused<CutoutCtrlKeyFrames>("key frames", hx("10000000") + QByteArray(1000, '\0'));
    expectHostileCountRefused<QVector<VflObject>>("playlists", hx("00100000") + QByteArray(4096, '\0'));
    expectHostileCountRefused<ServerPortNames>("port names", hx("7FFFFFFF"));
    // A count that exactly needs one byte more than is left.
    expectHostileCountRefused<QVector<quint8>>("bytes", hx("00000005 01020304"));
}

TEST(RecordStream, HostileCountInsideARecordFailsTheRecord)
{
    // ServerInfo with numbers19 claiming 0x7fffffff entries.
    ServerInfo info;
    info.numbers19 = {1};
    QByteArray bytes = toBytes(info);
    const QByteArray one = hx("00000001 00000001");
    const int at = bytes.indexOf(one);
    ASSERT_GE(at, 0);
    bytes.replace(at, 4, hx("7FFFFFFF"));

    ServerInfo back;
    QDataStream::Status status;
    size_t largest;
    {
        AllocationWatch watch;
        status = readStatus(bytes, back);
        largest = watch.largest();
    }
    EXPECT_EQ(status, QDataStream::ReadCorruptData);
    EXPECT_LT(largest, kSmallAllocation);
    EXPECT_TRUE(back.numbers19.isEmpty());

    // A record-train whose keyword count is absurd.
    RecordTrainInfo r;
    QByteArray rb = toBytes(r);
    const int kw = rb.indexOf(hx("00000005 00000000"));
    ASSERT_GT(kw, 0);
    rb.replace(kw, 4, hx("7FFFFFFF"));
    RecordTrainInfo rback;
    rback.keywords = QStringList{"kept"};
    {
        AllocationWatch watch;
        EXPECT_EQ(readStatus(rb, rback), QDataStream::ReadCorruptData);
        EXPECT_LT(watch.largest(), kSmallAllocation);
    }
    EXPECT_EQ(rback.keywords, QStringList{"kept"});
}

TEST(RecordStream, ListCutInsideTheTwelfthRecordIsDropped)
{
    QVector<ClipInfo> clips(20);
    for (int i = 0; i < clips.size(); ++i) {
        clips[i].clipId = QString::number(i + 100);
        clips[i].memo = QString(200, QLatin1Char('m'));
    }
    const QByteArray bytes = toBytes(clips);
    const int perRecord = toBytes(clips[0]).size();
    const QByteArray cut = bytes.left(4 + 11 * perRecord + perRecord / 2);

    // The count still fits what is left: the twelfth record breaks off.
    QVector<ClipInfo> back{ClipInfo()};
    EXPECT_EQ(readStatus(cut, back), QDataStream::ReadPastEnd);
    EXPECT_TRUE(back.isEmpty());

    ASSERT_TRUE(fromBytes(bytes, back));
    ASSERT_EQ(back.size(), 20);
    EXPECT_EQ(back[11].clipId, QString("111"));

    // Small records: the count no longer fits and is refused up front.
    const QVector<ClipInfo> small(20);
    const QByteArray smallBytes = toBytes(small);
    back = {ClipInfo()};
    EXPECT_EQ(readStatus(smallBytes.left(smallBytes.size() * 23 / 40), back), QDataStream::ReadCorruptData);
    EXPECT_TRUE(back.isEmpty());
}

TEST(RecordStream, FieldsAfterTheBreakKeepWhatTheyHeld)
{
    ClipInfo c;
    c.fileName = "F";
    c.inTc = 0x01020304;
    c.outTc = 0x05060708;
    const QByteArray bytes = toBytes(c);

    ClipInfo target;
    target.fileName = "old";
    target.inTc = 11;
    target.outTc = 22;
    target.memo = "memo";
    target.clipId = "999A";
    // fileName (6 bytes), inTc (4), then half of outTc.
    EXPECT_EQ(readStatus(bytes.left(12), target), QDataStream::ReadPastEnd);
    EXPECT_EQ(target.fileName, QString("F"));
    EXPECT_EQ(target.inTc, 0x01020304);
    EXPECT_EQ(target.outTc, 22);
    EXPECT_EQ(target.memo, QString("memo"));
    EXPECT_EQ(target.clipId, QString("999A"));
}

TEST(RecordStream, ContainerKeepsAnEarlierFailureStatus)
{
    const QByteArray bytes = hx("00000002 00000001 00000002 00000003 FFFFFFFF");
    {
        QDataStream s(bytes);
        setupStream(s);
        s.setStatus(QDataStream::ReadPastEnd);
        QVector<qint32> v;
        readVector(s, v);
        EXPECT_EQ(s.status(), QDataStream::ReadPastEnd);
        EXPECT_EQ(v, (QVector<qint32>{1, 2}));
    }
    {
        // A corrupt count after an earlier failure still shows the first one.
        QDataStream s(hx("7FFFFFFF"));
        setupStream(s);
        s.setStatus(QDataStream::ReadPastEnd);
        QVector<qint32> v{5};
        readVector(s, v);
        EXPECT_EQ(s.status(), QDataStream::ReadPastEnd);
        EXPECT_TRUE(v.isEmpty());
    }
    {
        // Records read nothing more once the stream has failed.
        QDataStream s(toBytes(PortState()));
        setupStream(s);
        s.setStatus(QDataStream::ReadCorruptData);
        PortState p;
        p.status = 42;
        s >> p;
        EXPECT_EQ(p.status, 42);
        EXPECT_EQ(s.status(), QDataStream::ReadCorruptData);
    }
}

TEST(RecordStream, ScheduleRequestRoundTripAndHostileTargetCount)
{
    ScheduleRequest r;
    r.masterGatewayId = "MGW@127.0.0.2";
    r.masterDriveId = "D1";
    r.masterFolderId = "F1";
    r.names = "Match\nMatch proxy";
    r.startDate = QDate(2026, 12, 17);
    r.start = 0x02000000;
    r.endDate = QDate(2026, 12, 18);
    r.end = 0x00300000;
    r.withProxy = true;
    r.type = 1;
    r.targets = {{"15000002", 1}, {"15000003", 2}};
    r.proxyPorts.insert({"15000002", 1}, 3);
    ScheduleRequest back;
    ASSERT_TRUE(fromBytes(toBytes(r), back));
    EXPECT_EQ(back, r);

    // A target count far beyond the bytes present fails the record
    // without a large allocation.
    QByteArray bytes = toBytes(r);
    const int at = bytes.indexOf(hx("00000002 00000010"));  // count 2, then the first id's length
    ASSERT_GT(at, 0);
    bytes.replace(at, 4, hx("7FFFFFFF"));
    ScheduleRequest bad;
    {
        AllocationWatch watch;
        EXPECT_EQ(readStatus(bytes, bad), QDataStream::ReadCorruptData);
        EXPECT_LT(watch.largest(), kSmallAllocation);
    }
    EXPECT_TRUE(bad.targets.isEmpty());
}

TEST(RecordStream, OddStringByteCountIsCorrupt)
{
    ServerClipId id;
    EXPECT_NE(readStatus(hx("00000003 004100 00000000"), id), QDataStream::Ok);
}

// The bound used for counts must never refuse a genuine payload: the
// smallest wire form of each record is exactly its lower bound.
TEST(RecordStream, LowerBoundsMatchTheSmallestWireForms)
{
    RecordTrainInfo r;
    r.keywords.clear();
    EXPECT_EQ(toBytes(r).size(), WireSize<RecordTrainInfo>::min);
    ClipInfo c;
    c.keywords.clear();
    EXPECT_EQ(toBytes(c).size(), WireSize<ClipInfo>::min);
    VflObject p;
    p.keywords.clear();
    EXPECT_EQ(toBytes(p).size(), WireSize<VflObject>::min);
    EXPECT_EQ(toBytes(VflClip()).size(), WireSize<VflClip>::min);
    EXPECT_EQ(toBytes(SwapPoint()).size(), WireSize<SwapPoint>::min);
    EXPECT_EQ(toBytes(ResourceState()).size(), WireSize<ResourceState>::min);
    EXPECT_EQ(toBytes(ServerInfo()).size(), WireSize<ServerInfo>::min);
    EXPECT_EQ(toBytes(ServerSettings()).size(), WireSize<ServerSettings>::min);
    EXPECT_EQ(toBytes(PortState()).size(), WireSize<PortState>::min);
    EXPECT_EQ(toBytes(ServerPort()).size(), WireSize<ServerPort>::min);
    EXPECT_EQ(toBytes(ServerClipId()).size(), WireSize<ServerClipId>::min);
    EXPECT_EQ(toBytes(TranscodeTaskInfo()).size(), WireSize<TranscodeTaskInfo>::min);
    EXPECT_EQ(toBytes(ScheduleClip()).size(), WireSize<ScheduleClip>::min);
    EXPECT_EQ(toBytes(ScheduleInfo()).size(), WireSize<ScheduleInfo>::min);
    EXPECT_EQ(toBytes(ArchiveParam()).size(), WireSize<ArchiveParam>::min);
    EXPECT_EQ(toBytes(MakeClipParam()).size(), WireSize<MakeClipParam>::min);
    EXPECT_EQ(toBytes(CutoutCtrlKeyFrame()).size(), WireSize<CutoutCtrlKeyFrame>::min);
    EXPECT_EQ(toBytes(MgwInfo()).size(), WireSize<MgwInfo>::min);
    EXPECT_EQ(toBytes(ScheduleTarget()).size(), WireSize<ScheduleTarget>::min);
    EXPECT_EQ(toBytes(ScheduleRequest()).size(), WireSize<ScheduleRequest>::min);
    EXPECT_EQ(toBytes(FourTextEntry()).size(), WireSize<FourTextEntry>::min);
    EXPECT_EQ(toBytes(QDateTime()).size(), WireSize<QDateTime>::min);
    EXPECT_EQ(toBytes(QDate()).size(), WireSize<QDate>::min);
}

TEST(RecordStream, ListOfSmallestRecordsFillingThePayloadIsAccepted)
{
    QVector<ServerClipId> ids(1000);
    QVector<ServerClipId> back;
    ASSERT_TRUE(fromBytes(toBytes(ids), back));
    EXPECT_EQ(back.size(), 1000);
}

// Every record that carries a date-time refuses one whose time-spec byte
// names no spec: read as valid, it would crash Qt when written out again.
TEST(RecordStream, DateTimeWithUnknownTimeSpecIsRefused)
{
    const QDateTime stamp(QDate(2026, 12, 16), QTime(21, 30), Qt::UTC);
    const QByteArray stampBytes = toBytes(stamp);
    ASSERT_EQ(stampBytes.size(), 13);

    TranscodeTaskInfo task;
    task.serverId = QStringLiteral("15000002");
    task.time2 = stamp;
    const QVector<TranscodeTaskInfo> tasks{TranscodeTaskInfo(), task};

    struct Case {
        const char *name;
        QByteArray bytes;          // carries stamp once
        std::function<bool(const QByteArray &)> read;  // true when accepted
    };
    const Case cases[] = {
        {"date-time", stampBytes,
         [](const QByteArray &b) {
             QDateTime v;
             return fromBytes(b, v);
         }},
        {"transcode task", toBytes(task),
         [](const QByteArray &b) {
             TranscodeTaskInfo v;
             return fromBytes(b, v);
         }},
        {"transcode task list", toBytes(tasks),
         [](const QByteArray &b) {
             QVector<TranscodeTaskInfo> v;
             return fromBytes(b, v) && !v.isEmpty();
         }},
        {"frame body", buildRequestFrame(2, QStringLiteral("{r}"), QByteArray("x"), stamp).mid(kFrameHeaderSize),
         [](const QByteArray &b) {
             Frame f;
             return parseFrameBody(b, &f) == FrameParse::Ok;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int at = c.bytes.indexOf(stampBytes);
        ASSERT_GE(at, 0);
        EXPECT_TRUE(c.read(c.bytes));
        for (const char spec : {'\x04', '\x7f', '\x80', '\xff'}) {
            QByteArray bad = c.bytes;
            bad[at + 12] = spec;
            EXPECT_FALSE(c.read(bad)) << "spec byte " << int(quint8(spec));
        }
        // The other specs this side writes stay readable.
        QByteArray offset = c.bytes;
        offset.replace(at, 13, toBytes(QDateTime(stamp.date(), stamp.time(), Qt::OffsetFromUTC, 3600)));
        EXPECT_TRUE(c.read(offset));
    }

    // The identify payload is compressed: its date-time is patched before.
    QByteArray raw;
    {
        QDataStream ds(&raw, QIODevice::WriteOnly);
        setupStream(ds);
        ds << QString(128, QChar(0)) << QString::fromLatin1(kDefaultClientIdentity) << qint32(1) << stamp;
    }
    IdentifyInfo info;
    ASSERT_TRUE(parseIdentifyPayload(qCompress(raw), &info));
    EXPECT_EQ(info.time, stamp);
    raw[raw.size() - 1] = '\xff';
    EXPECT_FALSE(parseIdentifyPayload(qCompress(raw), &info));
}

// A date-time in time-zone form names its zone by id; one Qt cannot resolve
// reads as a date-time without a zone, which crashes Qt when written out.
TEST(RecordStream, DateTimeInAZoneThatCannotBeResolvedIsRefused)
{
    const QByteArray head = hx("0000000000258ecf 049d07c0 03");  // 2026-12-16 21:30, time-zone form
    struct Case {
        const char *zone;
        bool accepted;
    };
    const Case cases[] = {{"UTC", true}, {"Nowhere/Nothing", false}, {"../../etc/passwd", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.zone);
        const QByteArray bytes = head + toBytes(QString::fromLatin1(c.zone));
        QDateTime v;
        EXPECT_EQ(fromBytes(bytes, v), c.accepted);
        if (c.accepted) {
            EXPECT_TRUE(v.isValid());
            EXPECT_FALSE(toBytes(v).isEmpty());
        }
        TranscodeTaskInfo task;
        EXPECT_EQ(fromBytes(toBytes(TranscodeTaskInfo()).left(4 * 5 + 4 + 13) + bytes
                                + toBytes(QDateTime()) + toBytes(QString()),
                            task),
                  c.accepted);
    }
}
