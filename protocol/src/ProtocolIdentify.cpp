#include "ProtocolIdentify.h"

#include "ProtocolFrame.h"
#include "RecordStream.h"

#include <QDataStream>
#include <QtEndian>

#include <zlib.h>

namespace qvr {

const char kDefaultClientIdentity[] = "{60A81E99-2003-425E-BAA9-5FED56FBB884}";

namespace {
constexpr int kClientNameLength = 128;
}

QByteArray buildIdentifyPayload(const QString &identity, qint32 kind, const QDateTime &time) {
    QByteArray raw;
    {
        QDataStream ds(&raw, QIODevice::WriteOnly);
        prepareStream(ds);
        ds << QString(kClientNameLength, QChar(0)) << identity << kind
           << (time.isValid() ? time : QDateTime::currentDateTime());
    }
    return qCompress(raw, -1);
}

bool boundedUncompress(const QByteArray &data, int maxSize, QByteArray *out) {
    if (out)
        out->clear();
    if (data.size() < 5 || maxSize <= 0)
        return false;
    const quint32 declared = qFromBigEndian<quint32>(data.constData());
    if (declared > quint32(maxSize))
        return false;
    // Inflate into a buffer one byte larger than allowed: filling it means the
    // stream holds more than maxSize bytes.
    QByteArray buf(maxSize + 1, Qt::Uninitialized);
    z_stream zs{};
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData() + 4));
    zs.avail_in = uInt(data.size() - 4);
    zs.next_out = reinterpret_cast<Bytef *>(buf.data());
    zs.avail_out = uInt(buf.size());
    if (inflateInit(&zs) != Z_OK)
        return false;
    const int rc = inflate(&zs, Z_FINISH);
    const qint64 produced = qint64(buf.size()) - zs.avail_out;
    inflateEnd(&zs);
    if (rc != Z_STREAM_END || produced > maxSize)
        return false;
    buf.truncate(int(produced));
    if (out)
        *out = buf;
    return true;
}

bool parseIdentifyPayload(const QByteArray &payload, IdentifyInfo *out) {
    QByteArray raw;
    if (!boundedUncompress(payload, kMaxIdentifyPayload, &raw))
        return false;
    IdentifyInfo info;
    QDataStream ds(raw);
    prepareStream(ds);
    ds >> info.clientName >> info.identity >> info.kind;
    readValue(ds, info.time);
    if (ds.status() != QDataStream::Ok)
        return false;
    if (out)
        *out = info;
    return true;
}

QByteArray buildIdentifyReply(bool accepted, qint32 version) {
    QByteArray data;
    QDataStream ds(&data, QIODevice::WriteOnly);
    prepareStream(ds);
    ds << accepted << version;
    return data;
}

bool parseIdentifyReply(const QByteArray &data, bool *accepted, qint32 *version) {
    bool a = false;
    qint32 v = 0;
    QDataStream ds(data);
    prepareStream(ds);
    ds >> a >> v;
    if (ds.status() != QDataStream::Ok)
        return false;
    if (accepted)
        *accepted = a;
    if (version)
        *version = v;
    return true;
}

}  // namespace qvr
