#include "VflClip.h"

namespace qvr {

qint64 SwapPoint::packedTracks() const
{
    quint64 v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | tracks[size_t(i)];
    return qint64(v);
}

void SwapPoint::setPackedTracks(qint64 packed)
{
    quint64 v = quint64(packed);
    for (size_t i = 0; i < tracks.size(); ++i) {
        tracks[i] = quint8(v & 0xFF);
        v >>= 8;
    }
}

bool operator==(const SwapPoint &a, const SwapPoint &b)
{
    return a.offset == b.offset && a.tracks == b.tracks;
}

QDataStream &operator<<(QDataStream &s, const SwapPoint &p)
{
    s << p.offset << p.packedTracks();
    return s;
}

QDataStream &operator>>(QDataStream &s, SwapPoint &p)
{
    qint64 packed = p.packedTracks();
    readField(s, p.offset);
    readField(s, packed);
    p.setPackedTracks(packed);
    return s;
}

QDataStream &operator>>(QDataStream &s, QVector<SwapPoint> &v)
{
    return readVector(s, v);
}

bool operator==(const VflClip &a, const VflClip &b)
{
    return a.serverId == b.serverId && a.clipId == b.clipId && a.linkServerId == b.linkServerId
        && a.linkClipId == b.linkClipId && a.umid == b.umid && a.audioFxType == b.audioFxType
        && a.videoFxType == b.videoFxType && a.audioFxDuration == b.audioFxDuration
        && a.videoFxDuration == b.videoFxDuration && a.speed == b.speed && a.videoIn == b.videoIn
        && a.videoOut == b.videoOut && a.audioIn == b.audioIn && a.audioOut == b.audioOut
        && a.audioSplitType == b.audioSplitType && a.audioSplitOffset == b.audioSplitOffset
        && a.videoSplitType == b.videoSplitType && a.videoSplitOffset == b.videoSplitOffset
        && a.swapPoints == b.swapPoints && a.flag20 == b.flag20;
}

QDataStream &operator<<(QDataStream &s, const VflClip &c)
{
    s << c.serverId << c.clipId << c.linkServerId << c.linkClipId << c.umid << c.videoFxType
      << c.audioFxType << c.videoFxDuration << c.audioFxDuration << c.speed << c.videoIn << c.videoOut
      << c.audioIn << c.audioOut << c.audioSplitType << c.audioSplitOffset << c.videoSplitType
      << c.videoSplitOffset << c.swapPoints << c.flag20;
    return s;
}

QDataStream &operator>>(QDataStream &s, VflClip &c)
{
    readField(s, c.serverId);
    readField(s, c.clipId);
    readField(s, c.linkServerId);
    readField(s, c.linkClipId);
    readField(s, c.umid);
    readField(s, c.videoFxType);
    readField(s, c.audioFxType);
    readField(s, c.videoFxDuration);
    readField(s, c.audioFxDuration);
    readField(s, c.speed);
    readField(s, c.videoIn);
    readField(s, c.videoOut);
    readField(s, c.audioIn);
    readField(s, c.audioOut);
    readField(s, c.audioSplitType);
    readField(s, c.audioSplitOffset);
    readField(s, c.videoSplitType);
    readField(s, c.videoSplitOffset);
    readField(s, c.swapPoints);
    readField(s, c.flag20);
    return s;
}

QDataStream &operator>>(QDataStream &s, QVector<VflClip> &v)
{
    return readVector(s, v);
}

} // namespace qvr
