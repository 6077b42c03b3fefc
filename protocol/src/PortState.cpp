#include "PortState.h"

namespace qvr {

bool operator==(const PortState &a, const PortState &b)
{
    return a.value1 == b.value1 && a.value2 == b.value2 && a.value3 == b.value3 && a.status == b.status
        && a.value5 == b.value5 && a.frameRatio == b.frameRatio && a.currentLength == b.currentLength
        && a.flag8 == b.flag8 && a.flag9 == b.flag9 && a.flag10 == b.flag10 && a.flag11 == b.flag11
        && a.value12 == b.value12 && a.value13 == b.value13 && a.value14 == b.value14
        && a.value15 == b.value15 && a.currentFile == b.currentFile && a.value17 == b.value17
        && a.value18 == b.value18;
}

// value13 and value14 travel swapped against the declaration.
QDataStream &operator<<(QDataStream &s, const PortState &r)
{
    s << r.value1 << r.value2 << r.value3 << r.status << r.value5 << r.frameRatio << r.currentLength
      << r.flag8 << r.flag9 << r.flag10 << r.flag11 << r.value12 << r.value14 << r.value13 << r.value15
      << r.currentFile << r.value17 << r.value18;
    return s;
}

QDataStream &operator>>(QDataStream &s, PortState &r)
{
    readField(s, r.value1);
    readField(s, r.value2);
    readField(s, r.value3);
    readField(s, r.status);
    readField(s, r.value5);
    readField(s, r.frameRatio);
    readField(s, r.currentLength);
    readField(s, r.flag8);
    readField(s, r.flag9);
    readField(s, r.flag10);
    readField(s, r.flag11);
    readField(s, r.value12);
    readField(s, r.value14);
    readField(s, r.value13);
    readField(s, r.value15);
    readField(s, r.currentFile);
    readField(s, r.value17);
    readField(s, r.value18);
    return s;
}

QDataStream &operator>>(QDataStream &s, QMap<qint32, PortState> &m)
{
    return readMap(s, m);
}

} // namespace qvr

QDataStream &operator>>(QDataStream &s, QMap<qint32, bool> &m)
{
    return qvr::readMap(s, m);
}
