// Where a channel's position lies in a playlist and the texts the operator
// sees of it: remaining time, item number, clip, effects, speed, audio split
// and routing.
#include "Playlist.h"

#include "AppClipObj.h"
#include "TimecodeMode.h"

namespace {

cmn::timecode_format formatOfClip(const AppClipObj *clip)
{
    return clip ? cmn::timecode_format_of_rate(clip->frameRate, clip->dropFrame)
                : cmn::timecode_format_of_rate(30, false);
}

cmn::timecode_format firstFormat(const Playlist &pl)
{
    return formatOfClip(pl.items.isEmpty() ? nullptr : pl.items.first().clip.get());
}

int speedOf(const PlaylistItem &item) { return item.playSpeed(); }

// Span of an item: its play time, or over the whole clip.
int spanOf(const PlaylistItem &item, bool wholeClips)
{
    if (!wholeClips)
        return item.duration;
    if (!item.clip)
        return 0;
    return PlaylistItem::durationAtSpeed(0, item.clip->length - 1, item.speed);
}

QString lastFive(quint32 packed) { return cmn::tc_text(qint32(packed)).right(5); }

QString videoKindText(int kind)
{
    switch (kind) {
    case 0: return QStringLiteral("V.Cut");
    case 1: return QStringLiteral("V.Mix");
    case 2: return QStringLiteral("V.WF");
    default: return QString();
    }
}

QString audioKindText(int kind)
{
    switch (kind) {
    case 0: return QStringLiteral("A.Cut");
    case 1: return QStringLiteral("A.Mix");
    default: return QString();
    }
}

QString splitTextOf(const PlaylistItem &item)
{
    switch (item.audioSplitType) {
    case 1:
    case 3: return QStringLiteral("AA: -") + lastFive(quint32(item.audioSplitOffset));
    case 2:
    case 5: return QStringLiteral("AD: +") + lastFive(quint32(item.audioSplitOffset));
    default: return QString();
    }
}

}  // namespace

PlaylistCursor::PlaylistCursor()
    : remainText(QStringLiteral("00:00:00:00")),
      indexText(QStringLiteral("0/0")),
      speedText(QStringLiteral("Spd 100")),
      audioEffectText(QStringLiteral("A.Cut 00:00")),
      videoEffectText(QStringLiteral("V.Cut 00:00")),
      swapBefore(noSwapPoint()),
      swapAt(noSwapPoint())
{
}

int Playlist::itemAt(int packedTc, int *remaining, bool wholeClips, int *offset, int jumpPoint, int jumpTotal,
                     int jumpOffsetBefore, int preRoll, int postRoll) const
{
    const int n = items.size();
    if (n == 0)
        return -1;
    const cmn::timecode_format fmt = firstFormat(*this);
    const int p = packedTcToFrames(fmt, packedTc);
    const qint64 c = qint64(p) + (p < jumpPoint ? jumpOffsetBefore : jumpTotal);
    qint64 start = 0;
    int result = n - 1;
    qint64 acc = 0;
    for (int i = 0; i < n; ++i) {
        qint64 span = spanOf(items[i], wholeClips);
        if (!wholeClips) {
            if (i == 0)
                span += preRoll;
            if (i == n - 1)
                span += postRoll;
        }
        if (acc + span > c) {
            result = i;
            start = acc;
            break;
        }
        acc += span;
        if (i == n - 1)
            start = acc - span;
    }
    if (offset)
        *offset = int(c - start);
    if (remaining) {
        if (!wholeClips) {
            *remaining = int(qMax<qint64>(0, qint64(totalDuration()) + preRoll - (qint64(p) + jumpTotal) - 1));
        } else {
            const qint64 v = qint64(p) + jumpTotal;
            const PlaylistItem &item = items[result];
            const qint64 x = qint64(item.videoIn) * 100 / speedOf(item) + start;
            qint64 r = 0;
            if (x > v)
                r += item.duration - 1;
            else if (v < item.duration + x)
                r += item.duration - (v - x) - 1;
            for (int i = result + 1; i < n; ++i)
                r += items[i].duration;
            *remaining = int(r);
        }
    }
    return result;
}

bool Playlist::updateCursor(int packedTc, int speed)
{
    PlaylistCursor &cur = cursor;
    int remaining = 0;
    int offset = 0;
    const int i = itemAt(packedTc, &remaining, cur.trimMode != 0, &offset, cur.jumpPoint, cur.jumpTotal,
                         cur.jumpOffsetBefore, cur.preRoll, cur.postRoll);
    const bool changed = i != cur.cursorItem;
    cur.cursorItem = i;
    cur.swapAtIndex = -1;
    cur.remainingFrames = remaining;
    if (i == -1) {
        PlaylistCursor fresh;
        fresh.editFlag = cur.editFlag;
        fresh.playingOut = cur.playingOut;
        fresh.panelMode = cur.panelMode;
        fresh.insertMode = cur.insertMode;
        cur = fresh;
        return changed;
    }
    const int n = items.size();
    const PlaylistItem &item = items[i];
    const AppClipObj *clip = item.clip.get();
    const cmn::timecode_format fmt = formatOfClip(clip);
    const bool first = i == 0;
    const bool last = i == n - 1;
    const int J = cur.preRoll;
    const qint64 K = offset;
    const int s = speedOf(item);

    cur.cursorOffset = first ? (offset <= J ? 0 : offset - J) : offset;
    const int shownSpeed = speed <= 0 ? 100 : speed;
    cur.remainText = cmn::timecode(wrapFrames(fmt, int(qint64(remaining) * 100 / shownSpeed)), fmt).to_string();

    qint64 d;
    if (cur.trimMode) {
        d = K * s / 100;
        if (qint64(item.videoIn) * 100 / s == K)
            d = item.videoIn;
        else if (qint64(item.videoOut + 1) * 100 / s == K)
            d = item.videoOut + 1;
    } else {
        d = item.videoIn + K * s / 100;
        if (first) {
            if (K < J)
                d = item.videoIn - (J - K) * s / 100;
            else if (K == J)
                d = item.videoIn;
            else
                d = d - qint64(J) * s / 100;
        }
        if (last && d > item.videoOut) {
            d = item.videoOut + (K - item.duration + 1) * s / 100;
            if (n == 1)
                d = d - qint64(J) * s / 100;
        }
        if (K == item.duration - 1 + (first ? J : 0))
            d = item.videoOut;
    }
    cur.cursorTc = TimeCode::fromClip(clip, int(d));
    cur.inTc = TimeCode::fromClip(clip, item.videoIn);
    cur.outTc = TimeCode::fromClip(clip, item.videoOut);
    cur.audioInTc = TimeCode::fromClip(clip, item.audioIn);
    cur.audioOutTc = TimeCode::fromClip(clip, item.audioOut);

    cur.swapAt = noSwapPoint();
    cur.swapBefore = noSwapPoint();
    for (int k = 0; k < item.swapPoints.size(); ++k) {
        const AudioSwapPoint &p = item.swapPoints[k];
        if (!(item.audioIn <= p.offset && p.offset < item.audioOut))
            continue;
        if (p.offset == cur.cursorTc.offset) {
            cur.swapAt = p;
            cur.swapAtIndex = k;
        }
        if (p.offset < d)
            cur.swapBefore = p;  // points are in frame order: the last one before d wins
    }

    const qint64 spanEnd = cur.trimMode ? qint64(item.videoOut + 1) * 100 / s : item.duration + (first ? J : 0);
    cur.inEffect = item.videoFxType != 0 && (d - item.videoIn) * 100 / s >= 0 &&
                   (d - item.videoIn) * 100 / s < packedTcToFrames(fmt, item.videoFxDuration);

    const int ratio = item.frameRatio();
    qint64 itemRemain = spanEnd - K - 1;
    if (d < item.videoIn) {
        itemRemain = cur.trimMode ? qint64(item.videoIn / ratio - int(d) / ratio) * 100 / s * ratio : J - K;
    } else if (d > item.videoOut) {
        itemRemain = cur.trimMode ? qint64(int(d) / ratio - item.videoOut / ratio) * 100 / s * ratio
                                  : K - (first ? J : 0) - item.duration + 1;
    }
    cur.itemRemainText = cmn::frames_text(clip ? clip->frameRate : 30, clip && clip->dropFrame, int(itemRemain), false);
    cur.indexText = QStringLiteral("%1/%2").arg(i + 1).arg(n);
    cur.clipText = QStringLiteral("%1/%2").arg(item.clipNumText(), clip ? clip->clipName : QString());

    const int m = cur.editMode;
    const bool e = cur.editFlag;
    const PlaylistItem &snap = cur.editedItem;
    const qint32 vDur = (m == 21 || m == 2 || (m == 22 && e)) ? snap.videoFxDuration : item.videoFxDuration;
    const int vKind = (m == 19 || m == 1) ? snap.videoFxType : item.videoFxType;
    cur.videoEffectText = QStringLiteral("%1 %2").arg(videoKindText(vKind), lastFive(quint32(vDur)));
    const qint32 aDur = (m == 22 || m == 2 || (m == 21 && e)) ? snap.audioFxDuration : item.audioFxDuration;
    const int aKind = m == 1 ? snap.audioFxType : item.audioFxType;
    cur.audioEffectText = QStringLiteral("%1 %2").arg(audioKindText(aKind), lastFive(quint32(aDur)));
    const PlaylistItem &speedItem = m == 3 ? snap : item;
    cur.speedText = QStringLiteral("Spd %1").arg(speedItem.speed / speedItem.frameRatio());
    const bool splitFromSnap = (cur.panelMode == 1 && (m == 15 || m == 16)) || (cur.panelMode == 2 && (m == 17 || m == 18));
    cur.splitText = splitTextOf(splitFromSnap ? snap : item);
    cur.swapText = swapPointText(cur.swapAt, cur.swapBefore);
    if (changed && cur.jumpTotal != 0)
        cur.jumpKind = 0;
    return changed;
}

int Playlist::cueTimecodeOf(int n, int offset, bool wholeClips) const
{
    if (items.isEmpty())
        return 0;
    qint64 before = 0;
    qint64 total = 0;
    for (int i = 0; i < items.size(); ++i) {
        const int span = spanOf(items[i], wholeClips);
        if (i < n)
            before += span;
        total += span;
    }
    qint64 x = qint64(offset) + before;
    const qint64 end = qint64(cursor.preRoll) + cursor.postRoll + total;
    if (end <= x)
        x = end - 1;
    x = qMax<qint64>(x, 0);
    const AppClipObj *clip = items.first().clip.get();
    const cmn::timecode_format fmt = firstFormat(*this);
    return cmn::frames_to_tc(clip ? clip->frameRate : 30, clip && clip->dropFrame, wrapFrames(fmt, int(x)));
}

QString Playlist::hfrPositionText(int packedTc, int playlistPos) const
{
    int offset = 0;
    const int i = itemAt(playlistPos, nullptr, cursor.trimMode != 0, &offset, cursor.jumpPoint, cursor.jumpTotal,
                         cursor.jumpOffsetBefore, cursor.preRoll, cursor.postRoll);
    if (i < 0)
        return QString();
    const PlaylistItem &item = items[i];
    const AppClipObj *clip = item.clip.get();
    if (item.flag20 || !clip || clip->fileValue <= 1)
        return QString();
    const int r = clip->fileValue;
    const cmn::timecode_format fmt = formatOfClip(clip);
    const int base = wrapFrames(fmt, packedTcToFrames(fmt, clip->startTc) - clip->serverValue4);
    const int v = wrapFrames(fmt, packedTcToFrames(fmt, packedTc) - base);
    const int whole = wrapFrames(fmt, base + v / r);
    return QStringLiteral("%1.%2").arg(cmn::timecode(whole, fmt).to_string()).arg(v % r);
}

void Playlist::setEditMode(int mode, bool flag)
{
    cursor.editMode = mode;
    cursor.editFlag = flag;
    const int c = cursor.cursorItem;
    cursor.editedItem = (c >= 0 && c < items.size()) ? items[c] : PlaylistItem();
    cursor.playingOut = false;
    cursor.trimMode = (mode == 23 || mode == 24) ? 1 : 0;
}
