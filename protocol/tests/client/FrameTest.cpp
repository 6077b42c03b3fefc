// Wire bytes of frames and identify payloads, and the incremental reader.

#include <gtest/gtest.h>

#include <QDataStream>
#include <QDateTime>
#include <QTimeZone>

#include "ProtocolFrame.h"
#include "ProtocolIdentify.h"
#include "RecordStream.h"

#include <limits>

using namespace qvr;

namespace {

QByteArray hex(const char *h) { return QByteArray::fromHex(QByteArray(h)); }

// 2026-12-16 21:30:00.000 UTC as QDataStream 5.15 writes it: Julian day
// (qint64), msecs since midnight (quint32), time spec (qint8, 1 = UTC).
const char *kTimeHex = "0000000000258ecf" "049d07c0" "01";
QDateTime fixedTime() {
    return QDateTime(QDate(2026, 12, 16), QTime(21, 30), Qt::UTC);
}

// UTF-16BE of an ASCII text with its quint32 byte count.
QByteArray qstr(const QString &s) {
    QByteArray out;
    QDataStream ds(&out, QIODevice::WriteOnly);
    ds << quint32(s.size() * 2);
    for (QChar c : s)
        ds << quint16(c.unicode());
    return out;
}

const QString kReqId = QStringLiteral("{00000000-0000-0000-0000-000000000001}");

}  // namespace

TEST(ProtocolFrame, HeartbeatRequestGoldenBytes) {
    // Command 99, null payload (count 0xFFFFFFFF).
    const QByteArray body = hex("0001" "0063") + hex(kTimeHex) + qstr(kReqId) + hex("0000") +
                            hex("ffffffff");
    ASSERT_EQ(body.size(), 2 + 2 + 13 + 4 + 76 + 2 + 4);
    const QByteArray expected = hex("0000000000000067") + body;
    EXPECT_EQ(buildRequestFrame(kCmdHeartbeat, kReqId, QByteArray(), fixedTime()).toHex(),
              expected.toHex());
}

TEST(ProtocolFrame, TypicalRequestGoldenBytes) {
    // Command 3 "Register Server Notifications": server id text, filter -1.
    QByteArray payload;
    {
        QDataStream ds(&payload, QIODevice::WriteOnly);
        setupStream(ds);
        ds << QStringLiteral("0a1b2c3d") << qint32(-1);
    }
    const QByteArray payloadHex = hex("00000010" "00300061003100620032006300330064" "ffffffff");
    ASSERT_EQ(payload.toHex(), payloadHex.toHex());
    const QByteArray body = hex("0001" "0003") + hex(kTimeHex) + qstr(kReqId) + hex("0000") +
                            hex("00000018") + payloadHex;
    QByteArray len(8, 0);
    len[7] = char(body.size());
    EXPECT_EQ(buildRequestFrame(3, kReqId, payload, fixedTime()).toHex(), (len + body).toHex());
}

TEST(ProtocolFrame, ResponseAndPushGoldenBytes) {
    const QByteArray respBody = hex("0002" "0026") + hex(kTimeHex) + qstr(kReqId) + hex("0001") +
                                hex("00000001" "01");
    QByteArray len(8, 0);
    len[7] = char(respBody.size());
    EXPECT_EQ(buildResponseFrame(38, kReqId, StatusSuccess, hex("01"), fixedTime()).toHex(),
              (len + respBody).toHex());

    // A push has neither request id nor status.
    const QByteArray pushBody = hex("0003" "006c") + hex(kTimeHex) + hex("00000004" "00410042");
    len.fill(0);
    len[7] = char(pushBody.size());
    EXPECT_EQ(buildPushFrame(108, hex("00410042"), fixedTime()).toHex(), (len + pushBody).toHex());
}

TEST(ProtocolFrame, IdentifyPayloadGoldenBytes) {
    const QString identity = QString::fromLatin1(kDefaultClientIdentity);
    ASSERT_EQ(identity.size(), 38);
    const QByteArray payload = buildIdentifyPayload(identity, kClientKindController, fixedTime());
    // 128 U+0000 characters, the identity, qint32 1, the time.
    const QByteArray raw = hex("00000100") + QByteArray(256, '\0') + qstr(identity) +
                           hex("00000001") + hex(kTimeHex);
    // qCompress form: 4-byte big-endian uncompressed size, then zlib.
    ASSERT_GE(payload.size(), 6);
    EXPECT_EQ(payload.left(4).toHex(), hex("00000165").toHex());
    EXPECT_EQ(raw.size(), 0x165);
    EXPECT_EQ(qUncompress(payload).toHex(), raw.toHex());

    // And the whole identify frame: command 1 with that payload.
    const QByteArray frame = buildRequestFrame(kCmdIdentify, kReqId, payload, fixedTime());
    const QByteArray head = hex("0001" "0001") + hex(kTimeHex) + qstr(kReqId) + hex("0000");
    QByteArray len(8, 0);
    const int bodySize = head.size() + 4 + payload.size();
    len[6] = char(bodySize >> 8);
    len[7] = char(bodySize & 0xff);
    QByteArray count(4, 0);
    count[2] = char(payload.size() >> 8);
    count[3] = char(payload.size() & 0xff);
    EXPECT_EQ(frame.toHex(), (len + head + count + payload).toHex());
}

TEST(ProtocolFrame, IdentifyPayloadRoundTripAndCaps) {
    IdentifyInfo info;
    ASSERT_TRUE(parseIdentifyPayload(buildIdentifyPayload(QStringLiteral("{X}"), 1), &info));
    EXPECT_EQ(info.identity, QStringLiteral("{X}"));
    EXPECT_EQ(info.kind, 1);
    EXPECT_EQ(info.clientName.size(), 128);

    // Not compressed, declared too large, a bomb under a small declared size,
    // and a cut stream are all refused without inflating past the cap.
    QByteArray bomb = qCompress(QByteArray(8 << 20, 'a'));
    bomb[0] = 0;
    bomb[1] = 0;
    bomb[2] = 0x01;
    bomb[3] = 0;
    QByteArray big = qCompress(QByteArray(kMaxIdentifyPayload + 1, 'a'));
    const QByteArray good = buildIdentifyPayload(QStringLiteral("{X}"), 1);
    const QByteArray cases[] = {
        QByteArray("plain text, not compressed"), big, bomb, good.left(good.size() - 3),
        QByteArray(), qCompress(QByteArray("\x00\x00\x00\x10", 4)),
    };
    for (const QByteArray &c : cases)
        EXPECT_FALSE(parseIdentifyPayload(c, &info)) << c.left(16).toHex().constData();

    QByteArray out;
    EXPECT_TRUE(boundedUncompress(qCompress(QByteArray(100, 'z')), 100, &out));
    EXPECT_EQ(out, QByteArray(100, 'z'));
    EXPECT_FALSE(boundedUncompress(qCompress(QByteArray(101, 'z')), 100, &out));
}

TEST(ProtocolFrame, BodySizeLimitIsExact) {
    // Requests stay within 1 MiB; answers and pushes may carry a whole clip table.
    for (const auto &c : {std::make_pair(qint16(PacketRequest), kMaxFrameBody),
                          std::make_pair(qint16(PacketResponse), kMaxResponseBody),
                          std::make_pair(qint16(PacketPush), kMaxResponseBody)}) {
        SCOPED_TRACE(c.first);
        Frame f;
        f.type = c.first;
        f.id = 17;
        f.requestId = kReqId;
        f.time = fixedTime();
        const qint64 limit = c.second;
        EXPECT_EQ(maxBodyOf(f.type), limit);
        const qint64 head = frameBodySize(f);  // null payload: head + 4
        f.payload = QByteArray(int(limit - head), 'x');
        ASSERT_EQ(frameBodySize(f), limit);
        const QByteArray atLimit = buildFrame(f);
        ASSERT_EQ(atLimit.size(), limit + 8);
        f.payload.append('x');
        EXPECT_EQ(frameBodySize(f), limit + 1);
        EXPECT_TRUE(buildFrame(f).isEmpty());
    }
    EXPECT_GT(kMaxResponseBody, kMaxFrameBody);
    Frame f;
    f.type = 9;
    EXPECT_TRUE(buildFrame(f).isEmpty());
}

TEST(ProtocolFrame, ParseRejectsTruncatedAndUnknownBodies) {
    const QByteArray frame = buildResponseFrame(63, kReqId, StatusSuccess, hex("0102030405"));
    const QByteArray body = frame.mid(8);
    Frame f;
    ASSERT_EQ(parseFrameBody(body, &f), FrameParse::Ok);
    EXPECT_EQ(f.type, PacketResponse);
    EXPECT_EQ(f.id, 63);
    EXPECT_EQ(f.requestId, kReqId);
    EXPECT_EQ(f.status, StatusSuccess);
    EXPECT_EQ(f.payload, hex("0102030405"));
    for (int cut = 0; cut < body.size(); cut += 7)
        EXPECT_EQ(parseFrameBody(body.left(cut), &f), FrameParse::Malformed) << cut;

    QByteArray odd = body;
    odd[1] = 7;  // packet type 7
    EXPECT_EQ(parseFrameBody(odd, &f), FrameParse::UnknownType);
    EXPECT_EQ(f.type, 7);
}

TEST(FrameReader, YieldsWholeBodiesWhateverTheSplit) {
    QByteArray stream;
    QList<QByteArray> bodies;
    for (int i = 0; i < 5; ++i) {
        const QByteArray fr = buildPushFrame(qint16(101 + i), QByteArray(i * 3, char('a' + i)));
        bodies.append(fr.mid(8));
        stream += fr;
    }
    // Chunk sizes: byte by byte, through the length field, several frames at once.
    for (int chunk : {1, 3, 8, 9, 50, 1000}) {
        FrameReader r;
        QList<QByteArray> got;
        QByteArray b;
        for (int pos = 0; pos < stream.size(); pos += chunk) {
            r.append(stream.mid(pos, chunk));
            for (int guard = 0; guard < 10; ++guard) {
                const auto res = r.next(&b);
                ASSERT_NE(res, FrameReader::BadLength);
                if (res == FrameReader::NeedMore)
                    break;
                got.append(b);
            }
        }
        EXPECT_EQ(got, bodies) << "chunk " << chunk;
        EXPECT_EQ(r.buffered(), 0);
    }
}

TEST(FrameReader, RemembersLengthUntilBodyComplete) {
    const QByteArray fr = buildPushFrame(110, hex("01"));
    FrameReader r;
    r.append(fr.left(10));
    QByteArray b;
    EXPECT_EQ(r.next(&b), FrameReader::NeedMore);
    EXPECT_EQ(r.pendingBodyLength(), fr.size() - 8);
    r.append(fr.mid(10));
    EXPECT_EQ(r.next(&b), FrameReader::Body);
    EXPECT_EQ(b, fr.mid(8));
}

TEST(FrameReader, BadLengthsStopTheStream) {
    struct Case {
        const char *lengthHex;
        qint64 value;
    } cases[] = {
        {"0000000000000000", 0},
        {"ffffffffffffffff", -1},
        {"8000000000000000", std::numeric_limits<qint64>::min()},
        {"4000000000000000", qint64(1) << 62},
        {"0000000000100001", kMaxFrameBody + 1},
    };
    for (const Case &c : cases) {
        FrameReader r;
        r.append(hex(c.lengthHex) + buildPushFrame(117, QByteArray()));
        QByteArray b;
        EXPECT_EQ(r.next(&b), FrameReader::BadLength) << c.lengthHex;
        EXPECT_EQ(r.badLength(), c.value);
        EXPECT_TRUE(r.failed());
        // Sticky until reset: nothing after a bad length is trusted.
        r.append(buildPushFrame(117, QByteArray()));
        EXPECT_EQ(r.next(&b), FrameReader::BadLength);
        r.reset();
        r.append(buildPushFrame(117, QByteArray()));
        EXPECT_EQ(r.next(&b), FrameReader::Body);
    }
    // Exactly the largest body is accepted.
    FrameReader r;
    r.append(hex("0000000000100000"));
    QByteArray b;
    EXPECT_EQ(r.next(&b), FrameReader::NeedMore);
    EXPECT_FALSE(r.failed());
}
