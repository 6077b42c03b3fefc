#pragma once
// Wire frame of the controller-manager connection, shared by both ends.
//
// A frame is a qint64 body length (big-endian, not counting itself) followed
// by the body written with QDataStream (version Qt_5_15, big-endian):
//   qint16 packet type (1 request, 2 response, 3 push)
//   qint16 command id (requests, responses) or push id (pushes)
//   QDateTime sender's local time (read and ignored by receivers)
//   QString request id                     -- requests and responses only
//   qint16 status (0 request, 1 ok, 2 fail) -- requests and responses only
//   QByteArray payload (itself a QDataStream of the arguments)

#include <QByteArray>
#include <QDataStream>
#include <QDateTime>
#include <QString>

namespace qvr {

// Stream version of every frame, payload and record on this connection.
constexpr int kProtocolStreamVersion = QDataStream::Qt_5_15;

// Largest request body: the controller sends no more, the manager accepts no
// more (bigger frames are refused by the builders and close the connection
// in the reader).
constexpr qint64 kMaxFrameBody = 0x100000;

// Largest response or push body (manager to controller). A whole clip table
// (6,000 clips, each carrying its server's 432-byte file entry beside the
// texts) answers about 6 MiB; the rest is room for the operators' memos and
// keywords. The controller's reader accepts bodies up to this size.
constexpr qint64 kMaxResponseBody = 64 * 0x100000;

// The cap of a body of that packet type (kMaxFrameBody for requests).
constexpr qint64 maxBodyOf(qint16 type)
{
    return type == 1 ? kMaxFrameBody : kMaxResponseBody;
}

// Size of the length field in front of every body.
constexpr int kFrameHeaderSize = 8;

enum PacketType : qint16 {
    PacketRequest = 1,
    PacketResponse = 2,
    PacketPush = 3,
};

enum ResponseStatus : qint16 {
    StatusNone = 0,      // requests carry 0
    StatusSuccess = 1,
    StatusFailure = 2,
};

// One decoded body.
struct Frame {
    qint16 type = 0;
    qint16 id = 0;
    QDateTime time;
    QString requestId;  // empty for pushes
    qint16 status = 0;  // 0 for pushes
    QByteArray payload;
};

// Sets the protocol's stream version; use on every payload stream too.
inline void prepareStream(QDataStream &ds) { ds.setVersion(kProtocolStreamVersion); }

// Builders: return the whole frame (length + body), or an EMPTY array when the
// body would exceed the cap of its type (maxBodyOf). A null payload travels as count 0xFFFFFFFF.
// `time` defaults to the current local date and time.
QByteArray buildRequestFrame(qint16 commandId, const QString &requestId,
                             const QByteArray &payload,
                             const QDateTime &time = QDateTime());
QByteArray buildResponseFrame(qint16 commandId, const QString &requestId,
                              qint16 status, const QByteArray &payload,
                              const QDateTime &time = QDateTime());
QByteArray buildPushFrame(qint16 pushId, const QByteArray &payload,
                          const QDateTime &time = QDateTime());
// Builds from a Frame (type decides which fields are written); empty array
// when the type is not 1, 2 or 3 or the body is above maxBodyOf(type).
QByteArray buildFrame(const Frame &frame);

// Size of the body a frame would have, without building it: lets a sender
// tell "too large" apart from other failures. -1 for an unknown type.
qint64 frameBodySize(const Frame &frame);

enum class FrameParse {
    Ok,
    UnknownType,  // frame.type holds the type read
    Malformed,    // truncated or unreadable body
};

// Decodes one body (the bytes after the length field). On anything but Ok
// `out` holds at most the fields read so far and must not be acted on.
FrameParse parseFrameBody(const QByteArray &body, Frame *out);

// Accumulates bytes from a stream connection and yields whole bodies.
// Usable from either end; not thread-safe (one reader per connection, used
// on the connection's own thread).
//
//   reader.append(socket->readAll());
//   QByteArray body;
//   for (;;) {
//       auto r = reader.next(&body);
//       if (r == FrameReader::NeedMore) break;
//       if (r == FrameReader::BadLength) { close the connection; break; }
//       handle(body);  // parse failures drop only this body
//   }
class FrameReader {
public:
    enum Result {
        NeedMore,   // no whole frame buffered yet
        Body,       // one body was taken out into *body
        BadLength,  // length <= 0 or > the reader's cap: the stream is unusable
    };

    // maxBody: kMaxFrameBody where requests arrive (the manager),
    // kMaxResponseBody where responses and pushes arrive (a controller).
    explicit FrameReader(qint64 maxBody = kMaxFrameBody) : m_maxBody(maxBody) {}

    void append(const QByteArray &bytes);
    void append(const char *data, qint64 size);
    Result next(QByteArray *body);

    // Forget everything buffered and any error (new connection).
    void reset();

    // Once BadLength was returned, every later next() returns it again
    // until reset().
    bool failed() const { return m_failed; }
    // The offending length of the last BadLength.
    qint64 badLength() const { return m_badLength; }
    // Bytes buffered and not yet handed out.
    qint64 buffered() const { return m_buffer.size() - m_offset; }
    // Body length of the frame being waited for, or -1 when the length field
    // itself is not complete yet.
    qint64 pendingBodyLength() const;

private:
    void compact();

    QByteArray m_buffer;
    int m_offset = 0;
    qint64 m_maxBody;
    bool m_failed = false;
    qint64 m_badLength = 0;
};

}  // namespace qvr
