#pragma once
// qvr::ServerInfo: one production server as the manager lists it, with its
// share-play resource state qvr::ResourceState.
//
// The constructors of ServerInfo and ResourceState give their numbers and
// flags no meaningful value; they are set to 0 / false so that a default
// record writes deterministic bytes.
// Wire form of ServerInfo: fields 1 to 23 in order. Wire form of
// ResourceState: fields 2 to 18, then role last.

#include "RecordStream.h"

#include <QDataStream>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QVector>

#include <array>

namespace qvr {

struct ResourceState {
    qint32 role = 0;           // 1: genlock role, 1 or 2
    qint32 genlockStatus = 0;  // 2
    qint32 readyStatus = 0;    // 3
    qint32 value4 = 0;         // 4
    quint32 value5 = 0;        // 5
    quint32 value6 = 0;        // 6
    quint32 assignedTx = 0;    // 7
    quint32 assignedRx = 0;    // 8
    quint32 usingTx = 0;       // 9
    quint32 usingRxTotal = 0;  // 10: sum of usingRx
    std::array<quint32, 8> usingRx{}; // 11-18: ports 1 to 8
};

bool operator==(const ResourceState &a, const ResourceState &b);
inline bool operator!=(const ResourceState &a, const ResourceState &b) { return !(a == b); }
QDataStream &operator<<(QDataStream &s, const ResourceState &r);
QDataStream &operator>>(QDataStream &s, ResourceState &r);

template <> struct WireSize<ResourceState> { static constexpr qint64 min = 18 * 4; };

class ServerInfo {
public:
    QString id;              // 1 server id text
    QString name;            // 2 update field 1
    QString controlAddress;  // 3
    QString text4;           // 4
    QString text5;           // 5
    bool flag6 = false;      // 6
    bool flag7 = false;      // 7 available
    QString text8;           // 8
    QString text9;           // 9
    QString text10;          // 10
    qint32 value11 = 0;      // 11
    qint32 value12 = 0;      // 12
    qint32 value13 = 0;      // 13
    ResourceState resourceState; // 14
    bool clipsUsable = false; // 15 update field 2
    bool flag16 = false;     // 16
    quint8 value17 = 0;      // 17
    QString text18;          // 18
    QVector<qint32> numbers19; // 19 update field 4
    QVector<qint32> numbers20; // 20 update field 5: port numbers
    QVector<qint32> numbers21; // 21 update field 6
    QMap<qint32, qint32> map22;  // 22
    QMap<qint32, QString> map23; // 23

    // Update-server-information field numbers.
    enum UpdateField : qint32 {
        UpdateName = 1,
        UpdateClipsUsable = 2,
        UpdateRegistry = 3,
        UpdateNumbers19 = 4,
        UpdateNumbers20 = 5,
        UpdateNumbers21 = 6
    };
};

bool operator==(const ServerInfo &a, const ServerInfo &b);
inline bool operator!=(const ServerInfo &a, const ServerInfo &b) { return !(a == b); }
QDataStream &operator<<(QDataStream &s, const ServerInfo &r);
QDataStream &operator>>(QDataStream &s, ServerInfo &r);
QDataStream &operator>>(QDataStream &s, QVector<ServerInfo> &v);

template <> struct WireSize<ServerInfo> {
    static constexpr qint64 min = 8 * 4 + 2 + 3 * 4 + WireSize<ResourceState>::min + 2 + 1 + 4 + 5 * 4;
};

// Value text of an update of a number list: "1;3;5".
QString joinNumbers(const QVector<qint32> &numbers);
// Reverse of joinNumbers; *ok is false when a part is not a number.
QVector<qint32> splitNumbers(const QString &text, bool *ok = nullptr);
// Value text of a flag update: "true" / "false".
inline QString flagText(bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); }

// Server id text -> resource state (resource-states push).
typedef QMap<QString, ResourceState> ResourceStateMap;
QDataStream &operator>>(QDataStream &s, QMap<QString, ResourceState> &m);

} // namespace qvr

typedef qvr::ResourceStateMap ResourceStateData;

Q_DECLARE_METATYPE(qvr::ResourceState)
Q_DECLARE_METATYPE(qvr::ServerInfo)
