// Edits tried on a scratch copy before the real playlist takes them, the
// split as the operator enters it, and the audio swap points of the items.
#include "Playlist.h"

#include <algorithm>

#include "AppClipObj.h"

namespace {

// A scratch playlist: an invalid location, no server, the items and the aux
// item (the vector is shared until the scratch writes).
Playlist scratchOf(const Playlist &pl)
{
    Playlist scratch(ClipLoc(-1, -1, -1, false), QString());
    scratch.items = pl.items;
    scratch.auxItem = pl.auxItem;
    return scratch;
}

int signedRequest(int kind, int amount) { return kind == 0 ? 0 : (kind == 1 ? amount : -amount); }

}  // namespace

AudioSwapPoint noSwapPoint()
{
    AudioSwapPoint p;
    p.offset = -1;
    for (int k = 0; k < 8; ++k)
        p.tracks[k] = quint8((k + 1) * 0x11);
    return p;
}

QString swapPointText(const AudioSwapPoint &at, const AudioSwapPoint &before)
{
    if (at.offset == -1)
        return QStringLiteral(" \n ");
    const QChar arrow(0x2192);
    auto pair = [&](int k) {
        return QString::number(before.tracks[k] & 0x0F) + arrow + QString::number(at.tracks[k] & 0x0F);
    };
    return QStringLiteral("%1 %2 %3 %4\n%5 %6 %7 %8")
        .arg(pair(0), pair(2), pair(4), pair(6), pair(1), pair(3), pair(5), pair(7));
}

PlaylistItem PlaylistItem::fromClip(const AppClipObj *object)
{
    PlaylistItem item;
    if (!object)
        return item;
    item.serverId = object->serverIdText();
    item.clipId = object->clipIdText;
    item.umid = QString::fromLatin1(object->fileData1.toHex());
    if (object->isNetworkCopy) {
        item.linkServerId = object->sourceServerId;
        item.linkClipId = object->sourceClipId;
    }
    item.clipNum = ClipNum::fromString(object->clipIdText);
    item.speed = 100 * (object->fileValue > 1 ? object->fileValue : 1);
    item.videoIn = object->inOffset;
    item.videoOut = object->outOffset;
    item.audioIn = item.videoIn;
    item.audioOut = item.videoOut;
    item.serverConnected = true;
    item.clip = std::make_unique<AppClipObj>(*object);
    item.recomputeDuration();
    item.audioEmpty = item.audioLength() == 0;
    return item;
}

void PlaylistItem::setRequestedSplit(int kind, int amount)
{
    if (amount == 0)
        kind = 0;
    videoSplitType = kind;
    videoSplitOffset = amount;
    const int s = signedRequest(kind, amount);
    videoIn = audioIn - int(qint64(s) * playSpeed() / 100);
    if (s > 0)
        setEffectiveSplit(2, s);
    else if (s < 0)
        setEffectiveSplit(1, -s);
    else
        setEffectiveSplit(0, 0);
    recomputeDuration();
    updateTiming();
}

void PlaylistItem::followNextRequestedSplit(const PlaylistItem &next)
{
    const int keep = audioOut;
    const int t = next.audioSplitType;
    const int s = (t == 2 || t == 5 || t == 6) ? -next.audioSplitOffset : next.audioSplitOffset;
    videoOut = keep + int(qint64(s) * playSpeed() / 100);
    recomputeDuration();
    applyNextSplit(&next);
}

void PlaylistItem::setSwapPoint(const AudioSwapPoint &point)
{
    for (AudioSwapPoint &p : swapPoints)
        if (p.offset == point.offset) {
            p = point;
            return;
        }
    swapPoints.append(point);
    std::stable_sort(swapPoints.begin(), swapPoints.end(),
                     [](const AudioSwapPoint &a, const AudioSwapPoint &b) { return a.offset < b.offset; });
}

void PlaylistItem::dropSwapPointsOutsideAudio()
{
    swapPoints.erase(std::remove_if(swapPoints.begin(), swapPoints.end(),
                                    [this](const AudioSwapPoint &p) { return p.offset < audioIn || p.offset > audioOut; }),
                     swapPoints.end());
}

QString PlaylistItem::clipNumText() const
{
    if (!linkServerId.isEmpty() && !linkClipId.isEmpty())
        return linkClipId;
    return clipNum.toString();
}

bool Playlist::hasAudioSplit() const
{
    for (const PlaylistItem &item : items)
        if (item.audioSplitType != 0 && item.audioSplitOffset != 0)
            return true;
    return false;
}

bool Playlist::clearAudioSplits()
{
    bool any = false;
    for (const PlaylistItem &item : items)
        any = any || item.audioSplitOffset != 0 || item.videoSplitOffset != 0 || !item.swapPoints.isEmpty();
    for (int j = 0; j < items.size(); ++j) {
        PlaylistItem &item = items[j];
        if (j > 0) {
            item.videoSplitType = item.videoSplitOffset = 0;
            item.audioSplitType = item.audioSplitOffset = 0;
            item.chainSplitAmount = 0;
            item.updateTiming();
            if (items[j - 1].clip)
                items[j - 1].applyNextSplit(&item);
        }
        item.swapPoints.clear();
    }
    return any;
}

void Playlist::setRequestedSplit(int i, int kind, int amount)
{
    if (amount == 0)
        kind = 0;
    const int count = items.size();
    bool changed = false;
    if (i == -1) {
        for (int j = 1; j < count; ++j) {
            items[j].clearSplit(&items[j - 1]);
            items[j].setRequestedSplit(kind, amount);
            items[j - 1].followNextRequestedSplit(items[j]);
        }
        changed = true;
    } else if (i >= 0 && i < count) {
        if (i >= 1)
            items[i].clearSplit(&items[i - 1]);
        items[i].setRequestedSplit(kind, amount);
        if (i >= 1)
            items[i - 1].followNextRequestedSplit(items[i]);
        changed = true;
    }
    fixShortSplits();
    if (changed) {
        updateAvSync();
        emit sigPlaylistChanged(13, i, 1);
    }
}

bool Playlist::canInsertItem(int position, const PlaylistItem &item) const
{
    Playlist scratch = scratchOf(*this);
    scratch.cursor.insertMode = cursor.insertMode;
    scratch.insertItem(position, item, 2, true);
    int code = 0;
    // Short items and an empty-looking result are the overwrite rules' to
    // report; only the day and the item limit refuse here.
    return validate(scratch, &code) || code == 3 || code == 4;
}

bool Playlist::canApplySplit(int index, int kind, int amount) const
{
    const int n = items.size();
    if (!(index == -1 || (index >= 1 && index < n)))
        return false;
    if (index >= 0 && (items[index].audioSplitType == 4 || items[index].audioSplitType == 6))
        return false;
    Playlist scratch = scratchOf(*this);
    scratch.cursor.preRoll = cursor.preRoll;
    scratch.cursor.postRoll = cursor.postRoll;
    scratch.applySplit(index, kind, amount, 1);
    return validate(scratch);
}

bool Playlist::canSetRequestedSplit(int index, int kind, int amount) const
{
    const int n = items.size();
    if (!(index == -1 || (index >= 1 && index < n)))
        return false;
    if (index >= 0 && (items[index].audioSplitType == 4 || items[index].audioSplitType == 6))
        return false;
    Playlist scratch = scratchOf(*this);
    scratch.cursor.preRoll = cursor.preRoll;
    scratch.cursor.postRoll = cursor.postRoll;
    scratch.setRequestedSplit(index, kind, amount);
    return validate(scratch);
}

bool Playlist::canSetSwapPoint(int index, const AudioSwapPoint &point, int *code) const
{
    const int n = items.size();
    if (index < -1 || index >= n)
        return false;
    // -1 (apply to all) tests every item's range and count.
    const int first = index == -1 ? 0 : index;
    const int last = index == -1 ? n - 1 : index;
    for (int k = first; k <= last; ++k) {
        const PlaylistItem &item = items[k];
        if (!(item.audioIn <= point.offset && point.offset < item.audioOut)) {
            if (code)
                *code = 3;
            return false;
        }
    }
    Playlist scratch = scratchOf(*this);
    scratch.setSwapPoint(index, point);
    if (!validate(scratch, code))
        return false;
    for (int k = first; k <= last; ++k)
        if (scratch.items[k].swapPoints.size() >= 6)
            return false;
    return true;
}

void Playlist::setSwapPoint(int index, const AudioSwapPoint &point)
{
    if (index == -1) {
        for (PlaylistItem &item : items)
            item.setSwapPoint(point);
        emit sigPlaylistChanged(14, -1, 1);
    } else if (index >= 0 && index < items.size()) {
        items[index].setSwapPoint(point);
        emit sigPlaylistChanged(14, index, 1);
    }
}

bool Playlist::removeSwapPoint(int index, int k)
{
    if (index < 0 || index >= items.size())
        return true;
    PlaylistItem &item = items[index];
    if (k >= 0 && k < item.swapPoints.size()) {
        item.swapPoints.remove(k);
        emit sigPlaylistChanged(14, index, 1);
        return true;
    }
    return item.swapPoints.isEmpty();
}
