#include "RecordStream.h"

#include <QTimeZone>
#include <QtEndian>

namespace qvr {

void setupStream(QDataStream &s)
{
    s.setVersion(kStreamVersion);
    s.setByteOrder(QDataStream::BigEndian);
    s.setFloatingPointPrecision(QDataStream::DoublePrecision);
}

qint64 bytesLeft(const QDataStream &s)
{
    QIODevice *dev = s.device();
    return dev ? dev->bytesAvailable() : 0;
}

StreamStateGuard::StreamStateGuard(QDataStream &s) : m_s(s), m_old(s.status())
{
    QIODevice *dev = s.device();
    if (!dev || !dev->isTransactionStarted())
        m_s.resetStatus();
}

StreamStateGuard::~StreamStateGuard()
{
    if (m_old != QDataStream::Ok) {
        m_s.resetStatus();
        m_s.setStatus(m_old);
    }
}

bool checkCount(QDataStream &s, quint32 n, qint64 minSize)
{
    if (minSize < 1)
        minSize = 1;
    // A count that cannot fit into what is left is a corrupt payload; refuse
    // it before anything is allocated.
    if (n > quint32(std::numeric_limits<int>::max()) || qint64(n) > bytesLeft(s) / minSize) {
        s.setStatus(QDataStream::ReadCorruptData);
        return false;
    }
    return true;
}

void readValue(QDataStream &s, QStringList &v)
{
    readList(s, static_cast<QList<QString> &>(v));
}

void readValue(QDataStream &s, QDateTime &v)
{
    v = QDateTime();
    if (s.status() != QDataStream::Ok)
        return;
    // Since Qt 5.2 the fixed part is the day (8 bytes), the milliseconds (4)
    // and the time-spec byte; look at that byte before Qt builds the value.
    constexpr int kSpecAt = 8 + 4;
    QIODevice *dev = s.device();
    if (dev && s.version() >= QDataStream::Qt_5_2) {
        const QByteArray head = dev->peek(kSpecAt + 1);
        if (head.size() == kSpecAt + 1) {
            switch (qint8(head[kSpecAt])) {
            case Qt::LocalTime:
            case Qt::UTC:
            case Qt::OffsetFromUTC:
            case Qt::TimeZone:
                break;
            default:
                dev->skip(kSpecAt + 1);
                s.setStatus(QDataStream::ReadCorruptData);
                return;
            }
        }
    }
    s >> v;
    if (s.status() != QDataStream::Ok) {
        v = QDateTime();
        return;
    }
    // A zone Qt cannot resolve is kept without one, and crashes Qt when it
    // is written out again: refused as well.
    if (v.timeSpec() == Qt::TimeZone && !v.timeZone().isValid()) {
        v = QDateTime();
        s.setStatus(QDataStream::ReadCorruptData);
    }
}

namespace {

// True when the 32-bit byte length in front of a text or byte array
// (0xFFFFFFFF for a null value) fits into what is left.
bool lengthFits(QDataStream &s)
{
    QIODevice *dev = s.device();
    if (!dev || s.status() != QDataStream::Ok)
        return true;  // Qt's own reader reports these
    char raw[4];
    if (dev->peek(raw, 4) != 4)
        return true;
    const quint32 n = s.byteOrder() == QDataStream::BigEndian ? qFromBigEndian<quint32>(raw)
                                                              : qFromLittleEndian<quint32>(raw);
    if (n == 0xFFFFFFFFu || qint64(n) <= bytesLeft(s) - 4)
        return true;
    s.setStatus(QDataStream::ReadPastEnd);
    return false;
}

} // namespace

void readValue(QDataStream &s, QString &v)
{
    if (!lengthFits(s)) {
        v.clear();
        return;
    }
    s >> v;
}

void readValue(QDataStream &s, QByteArray &v)
{
    if (!lengthFits(s)) {
        v.clear();
        return;
    }
    s >> v;
}

void readValue(QDataStream &s, float &v)
{
    double d = 0.0;
    s >> d;
    v = float(d);
}

} // namespace qvr
