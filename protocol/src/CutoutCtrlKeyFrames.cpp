#include "CutoutCtrlKeyFrames.h"

bool operator==(const CutoutCtrlKeyFrame &a, const CutoutCtrlKeyFrame &b)
{
    return a.frame == b.frame && a.ptX == b.ptX && a.ptY == b.ptY && a.ptZ == b.ptZ
        && a.stillIn == b.stillIn && a.stillOut == b.stillOut && a.stillX == b.stillX
        && a.stillY == b.stillY && a.stillZ == b.stillZ;
}

QDataStream &operator<<(QDataStream &s, const CutoutCtrlKeyFrame &k)
{
    using qvr::writeFloat;
    s << k.frame;
    writeFloat(s, k.ptX);
    writeFloat(s, k.ptY);
    writeFloat(s, k.ptZ);
    s << k.stillIn << k.stillOut;
    writeFloat(s, k.stillX);
    writeFloat(s, k.stillY);
    writeFloat(s, k.stillZ);
    return s;
}

QDataStream &operator>>(QDataStream &s, CutoutCtrlKeyFrame &k)
{
    using qvr::readField;
    readField(s, k.frame);
    readField(s, k.ptX);
    readField(s, k.ptY);
    readField(s, k.ptZ);
    readField(s, k.stillIn);
    readField(s, k.stillOut);
    readField(s, k.stillX);
    readField(s, k.stillY);
    readField(s, k.stillZ);
    return s;
}

QDataStream &operator>>(QDataStream &s, QVector<CutoutCtrlKeyFrame> &v)
{
    return qvr::readVector(s, v);
}

QDataStream &operator>>(QDataStream &s, QMap<QString, QVector<CutoutCtrlKeyFrame>> &m)
{
    return qvr::readMap(s, m);
}
