#include "ProtocolFrame.h"

#include "RecordStream.h"

#include <QtEndian>

namespace qvr {

namespace {

bool hasRequestFields(qint16 type) { return type == PacketRequest || type == PacketResponse; }

bool knownType(qint16 type) {
    return type == PacketRequest || type == PacketResponse || type == PacketPush;
}

// Writes the fields in front of the payload.
void writeHead(QDataStream &ds, const Frame &f) {
    ds << qint16(f.type) << qint16(f.id)
       << (f.time.isValid() ? f.time : QDateTime::currentDateTime());
    if (hasRequestFields(f.type))
        ds << f.requestId << qint16(f.status);
}

}  // namespace

qint64 frameBodySize(const Frame &frame) {
    if (!knownType(frame.type))
        return -1;
    QByteArray head;
    {
        QDataStream ds(&head, QIODevice::WriteOnly);
        prepareStream(ds);
        writeHead(ds, frame);
    }
    return qint64(head.size()) + 4 + (frame.payload.isNull() ? 0 : frame.payload.size());
}

QByteArray buildFrame(const Frame &frame) {
    const qint64 bodySize = frameBodySize(frame);
    if (bodySize < 0 || bodySize > maxBodyOf(frame.type))
        return QByteArray();
    QByteArray out;
    out.reserve(int(bodySize) + kFrameHeaderSize);
    QDataStream ds(&out, QIODevice::WriteOnly);
    prepareStream(ds);
    ds << qint64(bodySize);
    writeHead(ds, frame);
    ds << frame.payload;
    Q_ASSERT(out.size() == bodySize + kFrameHeaderSize);
    return out;
}

QByteArray buildRequestFrame(qint16 commandId, const QString &requestId,
                             const QByteArray &payload, const QDateTime &time) {
    Frame f;
    f.type = PacketRequest;
    f.id = commandId;
    f.time = time;
    f.requestId = requestId;
    f.status = StatusNone;
    f.payload = payload;
    return buildFrame(f);
}

QByteArray buildResponseFrame(qint16 commandId, const QString &requestId, qint16 status,
                              const QByteArray &payload, const QDateTime &time) {
    Frame f;
    f.type = PacketResponse;
    f.id = commandId;
    f.time = time;
    f.requestId = requestId;
    f.status = status;
    f.payload = payload;
    return buildFrame(f);
}

QByteArray buildPushFrame(qint16 pushId, const QByteArray &payload, const QDateTime &time) {
    Frame f;
    f.type = PacketPush;
    f.id = pushId;
    f.time = time;
    f.payload = payload;
    return buildFrame(f);
}

FrameParse parseFrameBody(const QByteArray &body, Frame *out) {
    Frame f;
    QDataStream ds(body);
    prepareStream(ds);
    ds >> f.type >> f.id;
    readValue(ds, f.time);
    if (ds.status() != QDataStream::Ok) {
        if (out)
            *out = f;
        return FrameParse::Malformed;
    }
    if (!knownType(f.type)) {
        if (out)
            *out = f;
        return FrameParse::UnknownType;
    }
    if (hasRequestFields(f.type))
        ds >> f.requestId >> f.status;
    ds >> f.payload;
    const bool ok = ds.status() == QDataStream::Ok;
    if (out)
        *out = f;
    return ok ? FrameParse::Ok : FrameParse::Malformed;
}

void FrameReader::append(const QByteArray &bytes) {
    if (m_failed || bytes.isEmpty())
        return;
    compact();
    m_buffer.append(bytes);
}

void FrameReader::append(const char *data, qint64 size) {
    if (m_failed || size <= 0)
        return;
    compact();
    m_buffer.append(data, int(size));
}

qint64 FrameReader::pendingBodyLength() const {
    if (buffered() < kFrameHeaderSize)
        return -1;
    return qFromBigEndian<qint64>(m_buffer.constData() + m_offset);
}

FrameReader::Result FrameReader::next(QByteArray *body) {
    if (m_failed)
        return BadLength;
    if (buffered() < kFrameHeaderSize)
        return NeedMore;
    const qint64 len = pendingBodyLength();
    if (len <= 0 || len > m_maxBody) {
        // Nothing after a bad length can be trusted to start a frame.
        m_failed = true;
        m_badLength = len;
        m_buffer.clear();
        m_offset = 0;
        return BadLength;
    }
    if (buffered() - kFrameHeaderSize < len)
        return NeedMore;
    const int start = m_offset + kFrameHeaderSize;
    if (body)
        *body = m_buffer.mid(start, int(len));
    m_offset = start + int(len);
    if (m_offset == m_buffer.size()) {
        m_buffer.clear();
        m_offset = 0;
    }
    return Body;
}

void FrameReader::reset() {
    m_buffer.clear();
    m_offset = 0;
    m_failed = false;
    m_badLength = 0;
}

void FrameReader::compact() {
    // Drop consumed bytes before growing, so the buffer stays near one frame.
    if (m_offset > 0) {
        m_buffer.remove(0, m_offset);
        m_offset = 0;
    }
}

}  // namespace qvr
