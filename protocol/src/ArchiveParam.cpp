#include "ArchiveParam.h"

bool operator==(const ArchiveParam &a, const ArchiveParam &b)
{
    return a.mgwId == b.mgwId && a.text2 == b.text2 && a.text3 == b.text3 && a.driveId == b.driveId
        && a.text5 == b.text5 && a.folderId == b.folderId && a.fileNames == b.fileNames;
}

QDataStream &operator<<(QDataStream &s, const ArchiveParam &p)
{
    s << p.mgwId << p.text2 << p.text3 << p.driveId << p.text5 << p.folderId << p.fileNames;
    return s;
}

QDataStream &operator>>(QDataStream &s, ArchiveParam &p)
{
    using qvr::readField;
    readField(s, p.mgwId);
    readField(s, p.text2);
    readField(s, p.text3);
    readField(s, p.driveId);
    readField(s, p.text5);
    readField(s, p.folderId);
    readField(s, p.fileNames);
    return s;
}
