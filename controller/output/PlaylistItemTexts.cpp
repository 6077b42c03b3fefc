#include "PlaylistItemTexts.h"

#include "AppClipObj.h"
#include "Playlist.h"
#include "Timecode.h"

namespace {

// Text of a frame count in the clip's format, brought into one day.
QString clipFramesText(const AppClipObj &clip, qint64 frames)
{
    const cmn::timecode_format fmt = cmn::timecode_format_of_rate(clip.frameRate, clip.dropFrame);
    const int32_t day = fmt.mode ? fmt.mode->frames_per_day() : 0;
    if (day <= 0)
        return cmn::timecode(0, fmt).to_string();
    frames %= day;
    if (frames < 0)
        frames += day;
    return cmn::timecode(int32_t(frames), fmt).to_string();
}

}  // namespace

QString playlistItemClipName(const PlaylistItem &item)
{
    return item.clip ? item.clip->clipName : QString();
}

QString playlistItemServerIdText(const PlaylistItem &item)
{
    if (!item.serverId.isEmpty() && !item.clipId.isEmpty())
        return item.serverId;
    return item.clip ? item.clip->serverIdText() : QString();
}

QString playlistItemClipNumText(const PlaylistItem &item)
{
    if (!item.linkServerId.isEmpty() && !item.linkClipId.isEmpty())
        return item.linkClipId;
    return item.clipNum.toString();
}

QString playlistItemDurationText(const PlaylistItem &item)
{
    return item.clip ? clipFramesText(*item.clip, item.duration) : QString();
}

QString playlistItemSplitText(const PlaylistItem &item, bool shortForm)
{
    const int kind = item.audioSplitType;
    if (kind == 0 || item.audioSplitOffset == 0 || kind == 4 || kind == 6 || !item.clip)
        return QString();
    const bool advance = kind == 1 || kind == 3;
    const QString sign = shortForm ? QString(advance ? "-" : "+") : QString(advance ? "AA: -" : "AD: +");
    return QStringLiteral("%1%2").arg(sign, clipFramesText(*item.clip, item.audioSplitOffset).right(5));
}

int playlistItemDurationAtSpeed(int speed, int frames)
{
    const int s = speed == 0 ? 100 : speed;
    const double played = (100.0 / s) * frames;
    if ((qint64(frames) * 100) % s == 0)
        return int(played);
    return int(played + 1.0);
}
