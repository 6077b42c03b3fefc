#include "ServerSettings.h"

namespace qvr {

bool operator==(const ServerSettings &a, const ServerSettings &b)
{
    return a.value1 == b.value1 && a.value2 == b.value2 && a.value3 == b.value3 && a.value4 == b.value4
        && a.value5 == b.value5 && a.value6 == b.value6 && a.value7 == b.value7 && a.value8 == b.value8
        && a.value9 == b.value9 && a.value10 == b.value10 && a.value11 == b.value11
        && a.value12 == b.value12 && a.value13 == b.value13 && a.numbers14 == b.numbers14
        && a.model == b.model && a.flag16 == b.flag16 && a.pgmPrvAllowed == b.pgmPrvAllowed
        && a.flag18 == b.flag18 && a.hfrClipsUsable == b.hfrClipsUsable && a.flag20 == b.flag20
        && a.map21 == b.map21 && a.map22 == b.map22 && a.portCount1 == b.portCount1
        && a.portCount2 == b.portCount2;
}

// Fields 4/5, 8/9 and 17/18 travel swapped against the declaration.
QDataStream &operator<<(QDataStream &s, const ServerSettings &r)
{
    s << r.value1 << r.value2 << r.value3 << r.value5 << r.value4 << r.value6 << r.value7 << r.value9
      << r.value8 << r.value10 << r.value11 << r.value12 << r.value13 << r.numbers14 << r.model
      << r.flag16 << r.flag18 << r.pgmPrvAllowed << r.hfrClipsUsable << r.flag20 << r.map21 << r.map22
      << r.portCount1 << r.portCount2;
    return s;
}

QDataStream &operator>>(QDataStream &s, ServerSettings &r)
{
    readField(s, r.value1);
    readField(s, r.value2);
    readField(s, r.value3);
    readField(s, r.value5);
    readField(s, r.value4);
    readField(s, r.value6);
    readField(s, r.value7);
    readField(s, r.value9);
    readField(s, r.value8);
    readField(s, r.value10);
    readField(s, r.value11);
    readField(s, r.value12);
    readField(s, r.value13);
    readField(s, r.numbers14);
    readField(s, r.model);
    readField(s, r.flag16);
    readField(s, r.flag18);
    readField(s, r.pgmPrvAllowed);
    readField(s, r.hfrClipsUsable);
    readField(s, r.flag20);
    readField(s, r.map21);
    readField(s, r.map22);
    readField(s, r.portCount1);
    readField(s, r.portCount2);
    return s;
}

} // namespace qvr
