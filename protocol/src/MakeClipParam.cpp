#include "MakeClipParam.h"

bool operator==(const MakeClipParam &a, const MakeClipParam &b)
{
    return a.clipId == b.clipId && a.clipName == b.clipName && a.value3 == b.value3 && a.value4 == b.value4
        && a.value5 == b.value5 && a.value6 == b.value6 && a.value7 == b.value7 && a.value8 == b.value8
        && a.text9 == b.text9 && a.text10 == b.text10 && a.text11 == b.text11 && a.value12 == b.value12;
}

QDataStream &operator<<(QDataStream &s, const MakeClipParam &p)
{
    s << p.clipId << p.clipName << p.value3 << p.value4 << p.value5 << p.value6 << p.value7 << p.value8
      << p.text9 << p.text10 << p.text11 << p.value12;
    return s;
}

QDataStream &operator>>(QDataStream &s, MakeClipParam &p)
{
    using qvr::readField;
    readField(s, p.clipId);
    readField(s, p.clipName);
    readField(s, p.value3);
    readField(s, p.value4);
    readField(s, p.value5);
    readField(s, p.value6);
    readField(s, p.value7);
    readField(s, p.value8);
    readField(s, p.text9);
    readField(s, p.text10);
    readField(s, p.text11);
    readField(s, p.value12);
    return s;
}

QDataStream &operator>>(QDataStream &s, QList<MakeClipParam> &v)
{
    return qvr::readList(s, v);
}
