#include "ServerPort.h"

#include <tuple>

namespace qvr {

bool operator<(const ServerPort &a, const ServerPort &b)
{
    return std::tie(a.serverId, a.port) < std::tie(b.serverId, b.port);
}

bool operator==(const ServerPort &a, const ServerPort &b)
{
    return a.serverId == b.serverId && a.port == b.port;
}

QDataStream &operator<<(QDataStream &s, const ServerPort &p)
{
    s << p.serverId << p.port;
    return s;
}

QDataStream &operator>>(QDataStream &s, ServerPort &p)
{
    readField(s, p.serverId);
    readField(s, p.port);
    return s;
}

} // namespace qvr

QDataStream &operator>>(QDataStream &s, QMap<QString, QMap<qint32, QString>> &m)
{
    return qvr::readMap(s, m);
}
