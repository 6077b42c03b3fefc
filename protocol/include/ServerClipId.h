#pragma once
// ServerClipId: a clip named by its server id text and clip id. Where a
// message carries one, its two strings travel in order.

#include "RecordStream.h"

#include <QDataStream>
#include <QMetaType>
#include <QString>

class ServerClipId {
public:
    ServerClipId() = default;
    ServerClipId(const QString &server, const QString &clip) : serverId(server), clipId(clip) {}

    QString serverId;
    QString clipId;
};

// Ordered by server id, then clip id.
bool operator<(const ServerClipId &a, const ServerClipId &b);
bool operator==(const ServerClipId &a, const ServerClipId &b);
inline bool operator!=(const ServerClipId &a, const ServerClipId &b) { return !(a == b); }
QDataStream &operator<<(QDataStream &s, const ServerClipId &id);
QDataStream &operator>>(QDataStream &s, ServerClipId &id);

namespace qvr {
template <> struct WireSize<ServerClipId> { static constexpr qint64 min = 8; };
} // namespace qvr

Q_DECLARE_METATYPE(ServerClipId)
