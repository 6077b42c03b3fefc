// Edits of a playlist's items: insertion (plain or over the play time it
// covers), removal, clip refreshes, effects, speeds and in and out points,
// and the trials that tell whether a reset keeps the playlist playable.
#include "Playlist.h"

#include <cmath>

#include "AppClipObj.h"
#include "SettingData.h"

namespace {

// A playlist to try an edit on: copies of the items and the aux item only.
Playlist scratchOf(const Playlist &pl)
{
    Playlist scratch(ClipLoc(-1, -1, -1, false), QString());
    scratch.items = pl.items;
    scratch.auxItem = pl.auxItem;
    return scratch;
}

int ratioOf(const PlaylistItem &item) { return item.frameRatio(); }

}  // namespace

void Playlist::insertItem(int position, const PlaylistItem &item, int as, bool clearSplits)
{
    if (cursor.insertMode == 2) {
        overwriteItem(position, item, as);
        return;
    }
    const int index = qBound(0, position, items.size());
    if (clearSplits && index < items.size()) {
        const PlaylistItem &at = items[index];
        if (index >= 1 && hasSplitAt(index - 1) && at.audioSplitType != 0 && at.audioSplitOffset != 0 &&
            at.audioSplitType != 4 && at.audioSplitType != 6)
            clearSplitAt(index - 1);
        clearSplitAt(index);
    }
    items.insert(index, item);
    if (as != 2) {
        updateAvSync();
        emit sigPlaylistChanged(6, index, as);
    }
}

bool Playlist::hasSplitAt(int index) const
{
    return index >= 0 && index < items.size() && items[index].audioSplitType != 0 &&
           items[index].audioSplitOffset != 0;
}

void Playlist::overwriteItem(int position, const PlaylistItem &item, int as)
{
    const int start = qBound(0, position, items.size());
    int left = item.duration;
    int k = start;
    for (; k < items.size(); ++k) {
        left -= items[k].duration;
        if (left <= 0)
            break;
    }
    int removeEnd = k < items.size() ? k + 1 : items.size();  // one past the last item to go
    if (left < 0 && k < items.size()) {
        // The new item ends inside items[k]: it keeps its tail.
        PlaylistItem &kept = items[k];
        kept.videoIn = int(std::trunc(kept.videoOut + 1 - double(-left) * kept.playSpeed() / 100.0));
        kept.recomputeDuration();
        kept.updateTiming();
        applyDefaultEffect(kept);
        removeEnd = k;
    }
    for (int n = start; n < removeEnd && start < items.size(); ++n)
        items.remove(start);
    items.insert(start, item);
    if (as != 2) {
        updateAvSync();
        emit sigPlaylistChanged(26, start, as);
    }
}

PlaylistItem Playlist::takeItem(int index, int as, bool clearSplits)
{
    if (index < 0 || index >= items.size())
        return PlaylistItem();
    if (clearSplits) {
        clearSplitAt(index);
        if (hasSplitAt(index + 1))
            clearSplitAt(index + 1);
    }
    PlaylistItem removed = items[index];
    items.remove(index);
    if (clearSplits)
        repairShortItems(index + 1);
    if (items.isEmpty() && as != 2 && !hasAuxClip())
        name.clear();
    if (cursor.insertMode == 2 && index < items.size()) {
        // Overwrite mode closes the gap with the following item's head.
        PlaylistItem &following = items[index];
        following.videoIn =
            int(std::trunc(following.videoIn - double(removed.duration) * following.playSpeed() / 100.0));
        following.recomputeDuration();
        following.updateTiming();
        applyDefaultEffect(following);
    }
    if (as != 2) {
        updateAvSync();
        emit sigPlaylistChanged(7, index, as);
    }
    return removed;
}

void Playlist::removeClip(const QString &clipServerId, const QString &clipId)
{
    auto refersTo = [&](const PlaylistItem &item) {
        if (item.serverId == clipServerId && item.clipId == clipId)
            return true;
        return !item.linkServerId.isEmpty() && !item.linkClipId.isEmpty() && item.linkServerId == clipServerId &&
               item.linkClipId == clipId;
    };
    for (int i = 0; i < items.size();) {
        if (refersTo(items[i])) {
            takeItem(i, 2, true);
            i = 0;
        } else {
            ++i;
        }
    }
    if (cursor.cursorItem >= items.size())
        cursor.cursorItem = items.size() - 1;
    if (auxItem.serverId == clipServerId && auxItem.clipId == clipId) {
        auxItem = PlaylistItem();
        auxItem.isAux = true;
    }
    if (items.isEmpty())
        name.clear();
}

void Playlist::updateClip(const QString &clipServerId, const QString &clipId, const AppClipObj *clip)
{
    if (!clip)
        return;
    for (PlaylistItem &item : items) {
        if (item.serverId != clipServerId || item.clipId != clipId)
            continue;
        item.clipNum = ClipNum::fromString(clip->clipIdText);
        item.setClipObject(clip);
        item.serverId = clip->serverIdText();
        item.clipId = clip->clipIdText;
        item.umid = QString::fromLatin1(clip->fileData1.toHex());
        item.linkServerId.clear();
        item.linkClipId.clear();
        item.isLocal = true;
        item.flag20 = false;
    }
}

bool Playlist::removeInvalidItems()
{
    auto usable = [](const PlaylistItem &item) {
        const AppClipObj *c = item.clip.get();
        return c && c->inTc != -1 && c->outTc != -1 && c->startTc != -1 && c->endTc != -1 && c->clipState == 2 &&
               !c->fileName.isEmpty();
    };
    const int before = items.size() + (hasAuxClip() ? 1 : 0);
    QVector<PlaylistItem> kept;
    for (const PlaylistItem &item : items)
        if (usable(item))
            kept.append(item);
    items = kept;
    if (!usable(auxItem)) {
        auxItem = PlaylistItem();
        auxItem.isAux = true;
    }
    return items.size() + (hasAuxClip() ? 1 : 0) != before;
}

void Playlist::setEffectKind(int index, int kind)
{
    if (index < 0 || index >= items.size())
        return;
    PlaylistItem &item = items[index];
    if (kind == item.videoFxType && kind == item.audioFxType)
        return;
    item.videoFxType = kind;
    // A "WF" video effect keeps an audio cut.
    item.audioFxType = kind < 2 ? kind : 0;
    emit sigPlaylistChanged(1, index, 1);
}

void Playlist::setEffectDuration(int index, quint32 duration)
{
    if (index < 0 || index >= items.size())
        return;
    PlaylistItem &item = items[index];
    if (quint32(item.videoFxDuration) == duration && quint32(item.audioFxDuration) == duration)
        return;
    item.videoFxDuration = qint32(duration);
    item.audioFxDuration = qint32(duration);
    emit sigPlaylistChanged(2, index, 1);
}

void Playlist::applyDefaultEffect(PlaylistItem &item) const
{
    const SettingData *settings = SettingData::current();
    item.videoFxDuration = settings ? settings->m_iVideoEffectDur : 0;
    item.audioFxDuration = settings ? settings->m_iAudioEffectDur : 0;
    if (!canUseEffects()) {
        item.videoFxType = item.audioFxType = 0;
        return;
    }
    const int mode = settings ? settings->m_iDefaultEffectMode : 0;
    if (mode == 1) {
        item.videoFxType = item.audioFxType = 0;
    } else if (mode == 2) {
        item.videoFxType = 2;
        item.audioFxType = 0;
    } else {
        item.videoFxType = item.audioFxType = 1;
    }
}

void Playlist::clearAudioEffects()
{
    for (PlaylistItem &item : items) {
        item.audioFxType = 0;
        item.audioFxDuration = 0;
    }
}

bool Playlist::setItemSpeed(int index, int speed, bool scaleByRatio)
{
    if (index < 0 || index >= items.size())
        return false;
    const PlaylistItem &item = items[index];
    const int ratio = ratioOf(item);
    const int current = scaleByRatio ? item.speed / ratio : item.speed;
    if (speed == current)
        return true;
    const int stored = scaleByRatio ? speed * ratio : speed;
    Playlist trial(*this);
    trial.items[index].speed = stored;
    trial.items[index].recomputeDuration();
    trial.reapplySplit(index, 0, 1);
    if (!validate(trial))
        return false;
    items[index].speed = stored;
    items[index].recomputeDuration();
    const bool changed = reapplySplit(index, 0, 1);
    updateAvSync();
    emit sigPlaylistChanged(3, changed ? -1 : index, 1);
    return true;
}

bool Playlist::setSpeedAll(int speed, bool scaleByRatio)
{
    Playlist trial = scratchOf(*this);
    for (int i = 0; i < trial.items.size(); ++i)
        if (!trial.setItemSpeed(i, speed, scaleByRatio))
            return false;
    if (!validate(trial))
        return false;
    allSpeed = speed;
    for (int i = 0; i < items.size(); ++i) {
        PlaylistItem &item = items[i];
        item.speed = scaleByRatio && item.clip ? speed * ratioOf(item) : speed;
        item.duration = PlaylistItem::durationAtSpeed(item.videoIn, item.videoOut, item.speed);
        reapplySplit(i, 0, 1);
    }
    updateAvSync();
    emit sigPlaylistChanged(3, -1, 1);
    return true;
}

void Playlist::setItemIn(int index, int frame)
{
    if (index < 0 || index >= items.size() || items[index].videoIn == frame)
        return;
    PlaylistItem &item = items[index];
    item.videoIn = frame;
    item.recomputeDuration();
    item.updateTiming();
    if (!reapplySplit(index, 0, 2))
        fixShortSplits();
    updateAvSync();
    emit sigPlaylistChanged(4, index, 1);
}

void Playlist::setItemOut(int index, int frame, int as)
{
    if (index < 0 || index >= items.size() || items[index].videoOut == frame)
        return;
    PlaylistItem &item = items[index];
    item.videoOut = frame;
    item.recomputeDuration();
    item.applyNextSplit(index + 1 < items.size() ? &items[index + 1] : nullptr);
    if (!reapplySplit(index, 0, 2))
        fixShortSplits();
    updateAvSync();
    emit sigPlaylistChanged(5, index, as);
}

void Playlist::resetItemIn(int index)
{
    if (index < 0 || index >= items.size())
        return;
    const PlaylistItem &item = items[index];
    setItemIn(index, item.audioSplitType == 1 ? item.audioSplitOffset : 0);
}

void Playlist::resetItemOut(int index)
{
    if (index < 0 || index >= items.size() || !items[index].clip)
        return;
    const PlaylistItem &item = items[index];
    int d = 0;
    if (index + 1 < items.size() && items[index + 1].audioSplitType == 2) {
        const PlaylistItem &next = items[index + 1];
        d = item.playSpeed() * next.audioSplitOffset / next.playSpeed();
    }
    setItemOut(index, item.clip->length - d - 1, 1);
}

bool Playlist::canResetItemIn(int index) const
{
    if (index < 0 || index >= items.size() || items[index].videoIn == 0)
        return false;
    Playlist trial = scratchOf(*this);
    trial.resetItemIn(index);
    return validate(trial);
}

bool Playlist::canResetItemOut(int index) const
{
    if (index < 0 || index >= items.size() || !items[index].clip ||
        items[index].videoOut == items[index].clip->length - 1)
        return false;
    Playlist trial = scratchOf(*this);
    trial.resetItemOut(index);
    return validate(trial);
}
