#include "ScheduleRequest.h"

bool operator<(const ScheduleTarget &a, const ScheduleTarget &b)
{
    return a.serverId != b.serverId ? a.serverId < b.serverId : a.port < b.port;
}

bool operator==(const ScheduleTarget &a, const ScheduleTarget &b)
{
    return a.serverId == b.serverId && a.port == b.port;
}

QDataStream &operator<<(QDataStream &s, const ScheduleTarget &t)
{
    s << t.serverId << t.port;
    return s;
}

QDataStream &operator>>(QDataStream &s, ScheduleTarget &t)
{
    qvr::readField(s, t.serverId);
    qvr::readField(s, t.port);
    return s;
}

bool operator==(const ScheduleRequest &a, const ScheduleRequest &b)
{
    return a.masterGatewayId == b.masterGatewayId && a.masterDriveId == b.masterDriveId &&
           a.masterFolderId == b.masterFolderId && a.proxyGatewayId == b.proxyGatewayId &&
           a.proxyDriveId == b.proxyDriveId && a.proxyFolderId == b.proxyFolderId && a.names == b.names &&
           a.startDate == b.startDate && a.start == b.start && a.endDate == b.endDate && a.end == b.end &&
           a.withProxy == b.withProxy && a.type == b.type && a.targets == b.targets && a.proxyPorts == b.proxyPorts;
}

QDataStream &operator<<(QDataStream &s, const ScheduleRequest &r)
{
    s << r.masterGatewayId << r.masterDriveId << r.masterFolderId << r.proxyGatewayId << r.proxyDriveId
      << r.proxyFolderId << r.names << r.startDate << r.start << r.endDate << r.end << r.withProxy << r.type
      << r.targets << r.proxyPorts;
    return s;
}

QDataStream &operator>>(QDataStream &s, ScheduleRequest &r)
{
    using qvr::readField;
    readField(s, r.masterGatewayId);
    readField(s, r.masterDriveId);
    readField(s, r.masterFolderId);
    readField(s, r.proxyGatewayId);
    readField(s, r.proxyDriveId);
    readField(s, r.proxyFolderId);
    readField(s, r.names);
    readField(s, r.startDate);
    readField(s, r.start);
    readField(s, r.endDate);
    readField(s, r.end);
    readField(s, r.withProxy);
    readField(s, r.type);
    readField(s, r.targets);
    readField(s, r.proxyPorts);
    return s;
}
