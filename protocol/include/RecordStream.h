#pragma once
// Stream helpers shared by every record of the controller-manager protocol.
//
// Both applications write and read the records with a QDataStream set up by
// qvr::setupStream (Qt 5.15 stream version, big-endian, doubles). Containers
// that come from a peer are read with the bounded readers below: a count that
// cannot fit into the bytes left is refused before anything is allocated
// (status ReadCorruptData, empty container). Record readers go through
// qvr::readField so that a field is only changed when it was read whole.

#include <QByteArray>
#include <QDataStream>
#include <QDate>
#include <QDateTime>
#include <QIODevice>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

#include <limits>
#include <type_traits>
#include <utility>

namespace qvr {

constexpr QDataStream::Version kStreamVersion = QDataStream::Qt_5_15;

// Puts the protocol's settings on a stream (version, byte order, precision).
void setupStream(QDataStream &s);

// Smallest number of bytes one value of T takes on the wire; used to bound
// element counts read from a peer. Records specialise it next to their
// declaration; anything unknown counts as one byte.
template <class T, class Enable = void>
struct WireSize {
    static constexpr qint64 min = 1;
};
template <class T>
struct WireSize<T, std::enable_if_t<std::is_arithmetic<T>::value>> {
    // floats travel as doubles
    static constexpr qint64 min = std::is_floating_point<T>::value ? 8 : qint64(sizeof(T));
};
template <> struct WireSize<QString> { static constexpr qint64 min = 4; };
template <> struct WireSize<QByteArray> { static constexpr qint64 min = 4; };
template <> struct WireSize<QStringList> { static constexpr qint64 min = 4; };
template <> struct WireSize<QDate> { static constexpr qint64 min = 8; };
template <> struct WireSize<QDateTime> { static constexpr qint64 min = 13; };
template <class T> struct WireSize<QVector<T>> { static constexpr qint64 min = 4; };
template <class T> struct WireSize<QList<T>> { static constexpr qint64 min = 4; };
template <class K, class V> struct WireSize<QMap<K, V>> { static constexpr qint64 min = 4; };
template <class A, class B> struct WireSize<QPair<A, B>> {
    static constexpr qint64 min = WireSize<A>::min + WireSize<B>::min;
};

// Bytes that can still be read from the stream's device.
qint64 bytesLeft(const QDataStream &s);

// Keeps the stream status the Qt way around a container read: a status that
// had failed before is cleared for the read (unless a read transaction is
// open on the device) and put back afterwards.
class StreamStateGuard {
public:
    explicit StreamStateGuard(QDataStream &s);
    ~StreamStateGuard();
    StreamStateGuard(const StreamStateGuard &) = delete;
    StreamStateGuard &operator=(const StreamStateGuard &) = delete;

private:
    QDataStream &m_s;
    QDataStream::Status m_old;
};

// True when n elements of at least minSize bytes each can still be in the
// stream; otherwise marks the stream ReadCorruptData.
bool checkCount(QDataStream &s, quint32 n, qint64 minSize);

template <class T> void readValue(QDataStream &s, QVector<T> &v);
template <class T> void readValue(QDataStream &s, QList<T> &v);
template <class K, class V> void readValue(QDataStream &s, QMap<K, V> &m);
template <class A, class B> void readValue(QDataStream &s, QPair<A, B> &p);
void readValue(QDataStream &s, QStringList &v);
void readValue(QDataStream &s, float &v);
// A date-time whose time-spec byte names no spec, or whose time zone Qt
// cannot resolve, is refused (status ReadCorruptData, null value): Qt would
// take it and crash when it is written out again.
void readValue(QDataStream &s, QDateTime &v);
// Texts and byte arrays: the length in front is checked against the bytes
// left before Qt allocates for it (ReadPastEnd, empty value otherwise).
void readValue(QDataStream &s, QString &v);
void readValue(QDataStream &s, QByteArray &v);

// Any other value: its own stream operator.
template <class T>
inline void readValue(QDataStream &s, T &v)
{
    s >> v;
}

// QVector and QList share one reader: a count checked against the bytes
// left, then the elements; a failure leaves the container empty.
template <class Container>
QDataStream &readSequence(QDataStream &s, Container &v)
{
    using T = typename Container::value_type;
    StreamStateGuard guard(s);
    v.clear();
    quint32 n = 0;
    s >> n;
    if (s.status() != QDataStream::Ok || !checkCount(s, n, WireSize<T>::min))
        return s;
    v.reserve(int(n));
    for (quint32 i = 0; i < n; ++i) {
        T t{};
        readValue(s, t);
        if (s.status() != QDataStream::Ok) {
            v.clear();
            break;
        }
        v.append(std::move(t));
    }
    return s;
}

template <class T>
QDataStream &readVector(QDataStream &s, QVector<T> &v) { return readSequence(s, v); }

template <class T>
QDataStream &readList(QDataStream &s, QList<T> &v) { return readSequence(s, v); }

// Pairs come from the largest key down; every pair is kept, an equal key
// does not replace an earlier one.
template <class K, class V>
QDataStream &readMap(QDataStream &s, QMap<K, V> &m)
{
    StreamStateGuard guard(s);
    m.clear();
    quint32 n = 0;
    s >> n;
    if (s.status() != QDataStream::Ok
        || !checkCount(s, n, WireSize<K>::min + WireSize<V>::min))
        return s;
    QMultiMap<K, V> all;
    for (quint32 i = 0; i < n; ++i) {
        K k{};
        V t{};
        readValue(s, k);
        readValue(s, t);
        if (s.status() != QDataStream::Ok) {
            all.clear();
            break;
        }
        all.insert(k, t);
    }
    m = all;
    return s;
}

template <class T> inline void readValue(QDataStream &s, QVector<T> &v) { readVector(s, v); }
template <class T> inline void readValue(QDataStream &s, QList<T> &v) { readList(s, v); }
template <class K, class V> inline void readValue(QDataStream &s, QMap<K, V> &m) { readMap(s, m); }
template <class A, class B>
inline void readValue(QDataStream &s, QPair<A, B> &p)
{
    readValue(s, p.first);
    readValue(s, p.second);
}

// Reads one field of a record. The field keeps its value unless it was read
// whole; after a failure nothing more is read.
template <class T>
inline void readField(QDataStream &s, T &field)
{
    if (s.status() != QDataStream::Ok)
        return;
    T tmp{};
    readValue(s, tmp);
    if (s.status() == QDataStream::Ok)
        field = std::move(tmp);
}

// Reads the arguments of a request in order through the bounded readers.
// True when every one was read whole; after a failure the rest keep their
// values and the stream's status tells why.
template <class... T>
inline bool readArgs(QDataStream &s, T &...fields)
{
    (readField(s, fields), ...);
    return s.status() == QDataStream::Ok;
}

// A float field goes out as an 8-byte double.
inline void writeFloat(QDataStream &s, float v) { s << double(v); }

// Serialises one value (record or container) with the protocol's settings.
template <class T>
QByteArray toBytes(const T &v)
{
    QByteArray bytes;
    QDataStream s(&bytes, QIODevice::WriteOnly);
    setupStream(s);
    s << v;
    return bytes;
}

// Reads one value from bytes with the protocol's settings; false when the
// bytes were cut short or malformed (the value is then not to be used).
template <class T>
bool fromBytes(const QByteArray &bytes, T &v)
{
    QDataStream s(bytes);
    setupStream(s);
    readValue(s, v);
    return s.status() == QDataStream::Ok;
}

} // namespace qvr
