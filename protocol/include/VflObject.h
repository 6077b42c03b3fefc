#pragma once
// qvr::VflObject: a playlist as the controller and the manager exchange it.
// Wire form: clips, name, location, auxClip, keywords, rating, colors,
// value8, value9. The five keyword slots of a new playlist are empty,
// non-null strings.

#include "VflClip.h"

#include <QMetaType>
#include <QStringList>
#include <QVector>

namespace qvr {

class VflObject {
public:
    VflObject();
    VflObject(const VflObject &) = default;
    VflObject &operator=(const VflObject &) = default;
    VflObject(VflObject &&) = default;
    VflObject &operator=(VflObject &&) = default;
    virtual ~VflObject();

    QVector<VflClip> clips; // 1 play order
    QString name;           // 2
    QString location;       // 3 ClipLoc text; empty without a valid location
    VflClip auxClip;        // 4
    QStringList keywords;   // 5 five slots after construction
    qint32 rating = -1;     // 6
    qint32 colors = 0;      // 7
    qint32 value8 = 9;      // 8
    qint32 value9 = 9;      // 9
};

bool operator==(const VflObject &a, const VflObject &b);
inline bool operator!=(const VflObject &a, const VflObject &b) { return !(a == b); }
QDataStream &operator<<(QDataStream &s, const VflObject &p);
QDataStream &operator>>(QDataStream &s, VflObject &p);
QDataStream &operator>>(QDataStream &s, QVector<VflObject> &v);

template <> struct WireSize<VflObject> {
    static constexpr qint64 min = 4 + 4 + 4 + WireSize<VflClip>::min + 4 + 4 * 4;
};

} // namespace qvr

Q_DECLARE_METATYPE(qvr::VflObject)
