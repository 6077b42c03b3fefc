#pragma once
// MakeClipParam: the parameters of one clip of a make-clip or melt request.
// Wire form: fields in declaration order, value8 as 16 bits.

#include "RecordStream.h"

#include <QDataStream>
#include <QList>
#include <QMetaType>
#include <QString>

class MakeClipParam {
public:
    QString clipId;
    QString clipName;
    qint32 value3 = 0;
    qint32 value4 = -1;
    qint32 value5 = -1; // binary timecode
    qint32 value6 = -1; // binary timecode
    qint32 value7 = -1; // binary timecode
    quint16 value8 = 0xFFFF;
    QString text9;
    QString text10;
    QString text11;
    qint32 value12 = 0;
};

bool operator==(const MakeClipParam &a, const MakeClipParam &b);
inline bool operator!=(const MakeClipParam &a, const MakeClipParam &b) { return !(a == b); }
QDataStream &operator<<(QDataStream &s, const MakeClipParam &p);
QDataStream &operator>>(QDataStream &s, MakeClipParam &p);
QDataStream &operator>>(QDataStream &s, QList<MakeClipParam> &v);

namespace qvr {
template <> struct WireSize<MakeClipParam> { static constexpr qint64 min = 2 * 4 + 5 * 4 + 2 + 3 * 4 + 4; };
} // namespace qvr

Q_DECLARE_METATYPE(MakeClipParam)
