#pragma once
// qvr::VflClip: one entry of a playlist; qvr::SwapPoint: one audio track
// swap inside an entry.
//
// Wire form of an entry: serverId, clipId, linkServerId, linkClipId, umid,
// videoFxType, audioFxType, videoFxDuration, audioFxDuration (video before
// audio), speed, videoIn, videoOut, audioIn, audioOut, audioSplitType,
// audioSplitOffset, videoSplitType, videoSplitOffset, swapPoints, flag20.
// A swap point is its offset, then its eight track bytes as one signed
// 64-bit number whose least significant byte is channel 1.

#include "RecordStream.h"

#include <QDataStream>
#include <QMetaType>
#include <QString>
#include <QVector>

#include <array>

namespace qvr {

struct SwapPoint {
    qint32 offset = 0;
    std::array<quint8, 8> tracks{}; // channels 1 to 8

    qint64 packedTracks() const;
    void setPackedTracks(qint64 packed);
};

bool operator==(const SwapPoint &a, const SwapPoint &b);
QDataStream &operator<<(QDataStream &s, const SwapPoint &p);
QDataStream &operator>>(QDataStream &s, SwapPoint &p);
QDataStream &operator>>(QDataStream &s, QVector<SwapPoint> &v);

template <> struct WireSize<SwapPoint> { static constexpr qint64 min = 12; };

class VflClip {
public:
    QString serverId;         // 1
    QString clipId;           // 2
    QString linkServerId;     // 3
    QString linkClipId;       // 4
    QString umid;             // 5 lower-case hex text
    qint32 audioFxType = 0;   // 6: 0 "A.Cut", 1 "A.Mix"
    qint32 videoFxType = 0;   // 7: 0 "V.Cut", 1 "V.Mix", 2 "V.WF"
    qint32 audioFxDuration = 0; // 8 binary timecode
    qint32 videoFxDuration = 0; // 9 binary timecode
    qint32 speed = 100;       // 10 percent
    qint32 videoIn = -1;      // 11
    qint32 videoOut = -1;     // 12 inclusive
    qint32 audioIn = -1;      // 13
    qint32 audioOut = -1;     // 14 inclusive
    qint32 audioSplitType = 0;   // 15
    qint32 audioSplitOffset = 0; // 16
    qint32 videoSplitType = 0;   // 17
    qint32 videoSplitOffset = 0; // 18
    QVector<SwapPoint> swapPoints; // 19
    bool flag20 = false;      // 20
};

bool operator==(const VflClip &a, const VflClip &b);
inline bool operator!=(const VflClip &a, const VflClip &b) { return !(a == b); }
QDataStream &operator<<(QDataStream &s, const VflClip &c);
QDataStream &operator>>(QDataStream &s, VflClip &c);
QDataStream &operator>>(QDataStream &s, QVector<VflClip> &v);

template <> struct WireSize<VflClip> { static constexpr qint64 min = 5 * 4 + 13 * 4 + 4 + 1; };

} // namespace qvr

Q_DECLARE_METATYPE(qvr::VflClip)
