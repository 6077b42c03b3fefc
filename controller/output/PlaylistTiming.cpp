// Timing of one playlist item under an entered audio/video offset, its swap
// points, and the playlist's offset against its aux clip.
#include "Playlist.h"

#include <algorithm>

#include "AppClipObj.h"
#include "TimeCode.h"

namespace {

// Frames moved at the item's speed, truncated towards zero.
int scaledOffset(const PlaylistItem &item, int value)
{
    return int(double(item.speed) * value / 100.0);
}

bool isDelayKind(int kind)
{
    return kind == 2 || kind == 5 || kind == 6;
}

}  // namespace

void PlaylistItem::setEffect(int kind, int value)
{
    videoSplitType = kind;
    videoSplitOffset = value;
    const int b = kind == 1 ? value : -value;
    if (b > 0) {
        audioSplitType = 2;
        audioSplitOffset = b;
    } else if (b < 0) {
        audioSplitType = 1;
        audioSplitOffset = -b;
    } else {
        audioSplitType = 0;
        audioSplitOffset = 0;
    }
    chainSplitAmount = audioSplitOffset;
    videoIn = audioIn - scaledOffset(*this, b);
    recomputeDuration();
    updateTiming();
}

void PlaylistItem::applyNextTiming(const PlaylistItem *next)
{
    const int before = audioOut;
    applyNextSplit(next);
    int o = next ? next->videoSplitOffset : 0;
    if (next && isDelayKind(next->videoSplitType))
        o = -o;
    videoOut = before - scaledOffset(*this, o);
    recomputeDuration();
}

void PlaylistItem::setSwapPoint(int number, qint64 tracks)
{
    for (qvr::SwapPoint &p : swapPoints)
        if (p.offset == number) {
            p.setPackedTracks(tracks);
            return;
        }
    qvr::SwapPoint p;
    p.offset = number;
    p.setPackedTracks(tracks);
    swapPoints.append(p);
    std::stable_sort(swapPoints.begin(), swapPoints.end(),
                     [](const qvr::SwapPoint &a, const qvr::SwapPoint &b) { return a.offset < b.offset; });
}

void PlaylistItem::trimSwapPoints()
{
    swapPoints.erase(std::remove_if(swapPoints.begin(), swapPoints.end(),
                                    [this](const qvr::SwapPoint &p) { return p.offset < audioIn || p.offset > audioOut; }),
                     swapPoints.end());
}

bool PlaylistItem::compatibleSplits(int kind1, int value1, int kind2, int value2)
{
    if (kind1 == 0 || value1 == 0 || kind2 == 0 || value2 == 0)
        return false;
    auto advance = [](int k) { return k == 1 || k == 3 || k == 4; };
    auto delay = [](int k) { return k == 2 || k == 5 || k == 6; };
    return !((advance(kind1) && delay(kind2)) || (delay(kind1) && advance(kind2)));
}

QString Playlist::avOffsetText() const
{
    if (!hasAuxClip())
        return QString();
    qint64 a = auxItem.duration;
    for (const PlaylistItem &item : items)
        a -= item.duration;
    const QString sign = a > 0 ? QStringLiteral("+") : a < 0 ? QStringLiteral("-") : QString();
    if (a < 0)
        a = -a;
    const cmn::timecode_format fmt = auxItem.clip
                                         ? cmn::timecode_format_of_rate(auxItem.clip->frameRate, auxItem.clip->dropFrame)
                                         : cmn::timecode_format_of_rate(0, false);
    const int day = fmt.mode ? fmt.mode->frames_per_day() : 0;
    const int frames = day > 0 ? int(a % day) : 0;
    return QStringLiteral("%1%2").arg(sign, cmn::timecode(frames, fmt).to_string());
}
