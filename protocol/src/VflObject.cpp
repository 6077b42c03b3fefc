#include "VflObject.h"

namespace qvr {

VflObject::VflObject()
{
    while (keywords.size() < 5)
        keywords.append(QString(""));
}

VflObject::~VflObject() = default;

bool operator==(const VflObject &a, const VflObject &b)
{
    return a.clips == b.clips && a.name == b.name && a.location == b.location && a.auxClip == b.auxClip
        && a.keywords == b.keywords && a.rating == b.rating && a.colors == b.colors
        && a.value8 == b.value8 && a.value9 == b.value9;
}

QDataStream &operator<<(QDataStream &s, const VflObject &p)
{
    s << p.clips << p.name << p.location << p.auxClip << p.keywords << p.rating << p.colors << p.value8
      << p.value9;
    return s;
}

QDataStream &operator>>(QDataStream &s, VflObject &p)
{
    readField(s, p.clips);
    readField(s, p.name);
    readField(s, p.location);
    readField(s, p.auxClip);
    readField(s, p.keywords);
    readField(s, p.rating);
    readField(s, p.colors);
    readField(s, p.value8);
    readField(s, p.value9);
    return s;
}

QDataStream &operator>>(QDataStream &s, QVector<VflObject> &v)
{
    return readVector(s, v);
}

} // namespace qvr
