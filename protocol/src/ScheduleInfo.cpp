#include "ScheduleInfo.h"

namespace qvr {

bool operator==(const ScheduleClip &a, const ScheduleClip &b)
{
    return a.clipId == b.clipId && a.clipUmid == b.clipUmid && a.jobId == b.jobId && a.mgwId == b.mgwId
        && a.mgwDriveId == b.mgwDriveId && a.mgwFolderId == b.mgwFolderId && a.text7 == b.text7
        && a.progress == b.progress && a.status == b.status && a.creating == b.creating;
}

QDataStream &operator<<(QDataStream &s, const ScheduleClip &c)
{
    s << c.clipId << c.clipUmid << c.jobId << c.mgwId << c.mgwDriveId << c.mgwFolderId << c.progress
      << c.status << c.creating << c.text7;
    return s;
}

QDataStream &operator>>(QDataStream &s, ScheduleClip &c)
{
    readField(s, c.clipId);
    readField(s, c.clipUmid);
    readField(s, c.jobId);
    readField(s, c.mgwId);
    readField(s, c.mgwDriveId);
    readField(s, c.mgwFolderId);
    readField(s, c.progress);
    readField(s, c.status);
    readField(s, c.creating);
    readField(s, c.text7);
    return s;
}

ScheduleInfo::~ScheduleInfo() = default;

bool operator==(const ScheduleInfo &a, const ScheduleInfo &b)
{
    return a.id == b.id && a.parentId == b.parentId && a.serverId == b.serverId && a.name == b.name
        && a.withProxy == b.withProxy && a.startDate == b.startDate && a.endDate == b.endDate
        && a.start == b.start && a.end == b.end && a.port == b.port && a.type == b.type
        && a.master == b.master && a.proxy == b.proxy;
}

// Each date travels just before its time.
QDataStream &operator<<(QDataStream &s, const ScheduleInfo &r)
{
    s << r.id << r.parentId << r.serverId << r.name << r.withProxy << r.startDate << r.start << r.endDate
      << r.end << r.port << r.type << r.master << r.proxy;
    return s;
}

QDataStream &operator>>(QDataStream &s, ScheduleInfo &r)
{
    readField(s, r.id);
    readField(s, r.parentId);
    readField(s, r.serverId);
    readField(s, r.name);
    readField(s, r.withProxy);
    readField(s, r.startDate);
    readField(s, r.start);
    readField(s, r.endDate);
    readField(s, r.end);
    readField(s, r.port);
    readField(s, r.type);
    readField(s, r.master);
    readField(s, r.proxy);
    return s;
}

QDataStream &operator>>(QDataStream &s, QList<ScheduleInfo> &v)
{
    return readList(s, v);
}

} // namespace qvr
