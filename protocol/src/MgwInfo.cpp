#include "MgwInfo.h"

namespace qvr {

bool operator==(const MgwInfo &a, const MgwInfo &b)
{
    return a.text1 == b.text1 && a.text2 == b.text2 && a.text3 == b.text3 && a.drives == b.drives;
}

QDataStream &operator<<(QDataStream &s, const MgwInfo &m)
{
    s << m.text1 << m.text2 << m.text3 << m.drives;
    return s;
}

QDataStream &operator>>(QDataStream &s, MgwInfo &m)
{
    readField(s, m.text1);
    readField(s, m.text2);
    readField(s, m.text3);
    readField(s, m.drives);
    return s;
}

QDataStream &operator>>(QDataStream &s, QVector<MgwInfo> &v)
{
    return readVector(s, v);
}

bool operator==(const FourTextEntry &a, const FourTextEntry &b)
{
    return a.text1 == b.text1 && a.text2 == b.text2 && a.text3 == b.text3 && a.text4 == b.text4;
}

QDataStream &operator<<(QDataStream &s, const FourTextEntry &e)
{
    s << e.text1 << e.text2 << e.text3 << e.text4;
    return s;
}

QDataStream &operator>>(QDataStream &s, FourTextEntry &e)
{
    readField(s, e.text1);
    readField(s, e.text2);
    readField(s, e.text3);
    readField(s, e.text4);
    return s;
}

QDataStream &operator>>(QDataStream &s, QList<FourTextEntry> &v)
{
    return readList(s, v);
}

} // namespace qvr
