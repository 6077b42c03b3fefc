#pragma once
// CutoutCtrlKeyFrames: the cut-out key frames of one clip.
// Wire form of a key frame: frame, ptX, ptY, ptZ, stillIn, stillOut, stillX,
// stillY, stillZ; every float as an 8-byte double.

#include "RecordStream.h"

#include <QDataStream>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QVector>

class CutoutCtrlKeyFrame {
public:
    qint32 frame = -1;
    float ptX = -1.0f;
    float ptY = -1.0f;
    float ptZ = -1.0f;
    bool stillIn = false;
    bool stillOut = false;
    float stillX = -1.0f;
    float stillY = -1.0f;
    float stillZ = -1.0f;
};

bool operator==(const CutoutCtrlKeyFrame &a, const CutoutCtrlKeyFrame &b);
inline bool operator!=(const CutoutCtrlKeyFrame &a, const CutoutCtrlKeyFrame &b) { return !(a == b); }
QDataStream &operator<<(QDataStream &s, const CutoutCtrlKeyFrame &k);
QDataStream &operator>>(QDataStream &s, CutoutCtrlKeyFrame &k);

typedef QVector<CutoutCtrlKeyFrame> CutoutCtrlKeyFrames;
QDataStream &operator>>(QDataStream &s, QVector<CutoutCtrlKeyFrame> &v);

// Cut-out data of a server: clip id -> key frames.
typedef QMap<QString, CutoutCtrlKeyFrames> CutoutDataMap;
QDataStream &operator>>(QDataStream &s, QMap<QString, QVector<CutoutCtrlKeyFrame>> &m);

namespace qvr {
template <> struct WireSize<CutoutCtrlKeyFrame> { static constexpr qint64 min = 4 + 6 * 8 + 2; };
} // namespace qvr

Q_DECLARE_METATYPE(CutoutCtrlKeyFrame)
