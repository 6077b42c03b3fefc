#pragma once
// qvr::ServerPort: a port of a server; qvr::ServerPortNames: the port names
// of every server (server id text -> port -> name).

#include "RecordStream.h"

#include <QDataStream>
#include <QMap>
#include <QMetaType>
#include <QString>

namespace qvr {

struct ServerPort {
    QString serverId;
    qint32 port = 0;

    ServerPort() = default;
    ServerPort(const QString &id, qint32 p) : serverId(id), port(p) {}
};

// Ordered by server id, then port.
bool operator<(const ServerPort &a, const ServerPort &b);
bool operator==(const ServerPort &a, const ServerPort &b);
inline bool operator!=(const ServerPort &a, const ServerPort &b) { return !(a == b); }
// Where a message carries one: the server id text, then the port.
QDataStream &operator<<(QDataStream &s, const ServerPort &p);
QDataStream &operator>>(QDataStream &s, ServerPort &p);

template <> struct WireSize<ServerPort> { static constexpr qint64 min = 8; };

typedef QMap<QString, QMap<qint32, QString>> ServerPortNames;

} // namespace qvr

// Bounded reader of the port-name map (found for every such QMap).
QDataStream &operator>>(QDataStream &s, QMap<QString, QMap<qint32, QString>> &m);

Q_DECLARE_METATYPE(qvr::ServerPort)
