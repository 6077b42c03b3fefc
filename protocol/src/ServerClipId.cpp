#include "ServerClipId.h"

#include <tuple>

bool operator<(const ServerClipId &a, const ServerClipId &b)
{
    return std::tie(a.serverId, a.clipId) < std::tie(b.serverId, b.clipId);
}

bool operator==(const ServerClipId &a, const ServerClipId &b)
{
    return a.serverId == b.serverId && a.clipId == b.clipId;
}

QDataStream &operator<<(QDataStream &s, const ServerClipId &id)
{
    s << id.serverId << id.clipId;
    return s;
}

QDataStream &operator>>(QDataStream &s, ServerClipId &id)
{
    qvr::readField(s, id.serverId);
    qvr::readField(s, id.clipId);
    return s;
}
