#include "ClipInfo.h"

namespace qvr {

ClipInfo::ClipInfo() = default;
ClipInfo::~ClipInfo() = default;

QDataStream &operator<<(QDataStream &s, const ClipInfo &c)
{
    s << static_cast<const RecordTrainInfo &>(c);
    s << c.clipId << c.clipName << c.flag43 << c.value44 << c.text45 << c.value46 << c.value47;
    return s;
}

QDataStream &operator>>(QDataStream &s, ClipInfo &c)
{
    s >> static_cast<RecordTrainInfo &>(c);
    readField(s, c.clipId);
    readField(s, c.clipName);
    readField(s, c.flag43);
    readField(s, c.value44);
    readField(s, c.text45);
    readField(s, c.value46);
    readField(s, c.value47);
    return s;
}

QDataStream &operator>>(QDataStream &s, QVector<ClipInfo> &v)
{
    return readVector(s, v);
}

} // namespace qvr
