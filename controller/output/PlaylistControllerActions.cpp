// The panel's two-press edit actions (a first press snapshots the cursor
// item, the dial edits the snapshot, a second press applies it), the audio
// trims, marks taken from the channel, splitting an item, swap-point stepping
// and the storyboard's insert, lock and overwrite states.
#include "PlaylistController.h"

#include <QDrag>

#include "AppClipObj.h"
#include "ChannelPanel.h"
#include "PgmController.h"
#include "SettingData.h"
#include "PlaylistBoard.h"
#include "TimeCode.h"

namespace {

bool lockToVideo()
{
    const SettingData *s = SettingData::current();
    return s ? s->m_bLockToVideo : true;
}

bool isTrim(int action) { return action == 23 || action == 24; }

// The channel's position as a frame of an item's clip. The position is a
// timecode (of whatever the channel plays: another item's clip, the port),
// so it is re-based on the clip's start rather than read as a frame count.
int frameInClip(const TimeCode &pos, const PlaylistItem &item)
{
    TimeCode base = TimeCode::fromClip(item.clip.get(), 0);
    base.ratio = item.frameRatio();
    return pos.durationFrom(base, pos.scaled).offset;
}

// A position as the port plays it: whole frames from the port's reference
// timecode and the sub-frame apart, so positions of different clips compare.
struct PortPosition {
    int frames = 0;
    int subFrame = 0;
};

bool operator<(const PortPosition &a, const PortPosition &b)
{
    return a.frames < b.frames || (a.frames == b.frames && a.subFrame < b.subFrame);
}

PortPosition portPosition(const PgmController *pgm, TimeCode t)
{
    t.foldSubFrame();
    const int r = t.ratio < 1 ? 1 : t.ratio;
    int whole = t.offset, sub = 0;
    if (t.scaled) {
        whole = t.offset / r - (t.offset % r < 0 ? 1 : 0);
        sub = t.offset - whole * r;
    }
    PortPosition p;
    p.frames = toPortTimecode(pgm->m_pServer, pgm->m_iOutPort, framesToPackedTc(t.format, t.frames + whole), nullptr,
                              nullptr, false);
    p.subFrame = sub;
    return p;
}

}  // namespace

void PlaylistController::followOverwriteRule()
{
    Playlist *pl = curPlaylist();
    if (m_pStoryBoard)
        m_pStoryBoard->setOverwriteEnabled(m_iAction == 0 && pl && pl->cursor.panelMode == 0 && !pl->hasAudioSplit());
}

void PlaylistController::doAction(int iAction)
{
    Playlist *pl = curPlaylist();
    if (!pl || pl->items.isEmpty()) {
        m_iAction = 0;
        followOverwriteRule();
        return;
    }
    const int c = m_iCursor;
    if (iAction == 0) {
        // Ends the running action unapplied.
        if (m_iAction == 0)
            return;
        const bool trim = isTrim(m_iAction);
        pl->setEditMode(0, lockToVideo());
        pl->cursor.trimMode = 0;
        m_iAction = 0;
        if (trim)
            emit pl->sigPlaylistChanged(4, c, 1);
        followOverwriteRule();
        refreshPlaylistView(false, 0, true);
        return;
    }
    if (iAction == m_iAction) {
        // The snapshot was taken from an item under the cursor.
        if (!pl->cursor.editedItem.clipId.isEmpty()) {
            pl->cursor.editMode = 0;
            pl->cursor.trimMode = 0;
            if (!applyAction(pl, iAction)) {
                if (ChannelPanel *p = panel(true))
                    p->beep();
                refreshPlaylistView(false, 0, true);
            }
        }
        m_iAction = 0;
        followOverwriteRule();
        m_bAllItems = false;
        return;
    }
    pl->setEditMode(iAction, lockToVideo());
    if (pl->cursor.editedItem.clipId.isEmpty()) {
        // No item under the cursor: the running action stays.
        pl->cursor.editMode = 0;
        pl->cursor.trimMode = 0;
        return;
    }
    if (isTrim(m_iAction))
        emit pl->sigPlaylistChanged(4, c, 1);
    refreshPlaylistView(false, 0, true);
    startAction(pl, iAction);
    m_iAction = iAction;
    followOverwriteRule();
}

void PlaylistController::startAction(Playlist *pl, int iAction)
{
    PlaylistItem &snap = pl->cursor.editedItem;
    switch (iAction) {
    case 15:
    case 16:
        m_bSwapMode = false;
        snap.setEffectiveSplit(iAction == 15 ? 1 : 2, 0);
        snap.updateTiming();
        break;
    case 17:
    case 18:
        snap.setRequestedSplit(iAction == 17 ? 1 : 2, 0);
        break;
    case 23:
        m_bSwapMode = false;
        pl->cursor.trimMode = 1;
        reloadForTrim();
        break;
    case 24:
        pl->cursor.trimMode = 1;
        reloadForTrim();
        break;
    default:
        break;
    }
}

bool PlaylistController::applyAction(Playlist *pl, int iAction)
{
    const PlaylistItem snap = pl->cursor.editedItem;
    const int c = m_iCursor;
    const int target = m_bAllItems ? -1 : c;
    switch (iAction) {
    case 1:
        if (!m_bAllItems) {
            pl->setEffectKind(c, snap.videoFxType);
        } else {
            pl->allEffectKind = snap.videoFxType;
            for (PlaylistItem &item : pl->items) {
                item.videoFxType = snap.videoFxType;
                item.audioFxType = snap.videoFxType < 2 ? snap.videoFxType : 0;
            }
            emit pl->sigPlaylistChanged(1, -1, 1);
        }
        return true;
    case 2:
        setEffectDurations(snap.videoFxDuration);
        return true;
    case 3: {
        // The dial edits the speed at the clip's rate; frameRatio counts a
        // ratio below 1 as 1.
        const int speed = snap.speed / snap.frameRatio();
        return m_bAllItems ? pl->setSpeedAll(speed, true) : pl->setItemSpeed(c, speed, true);
    }
    case 15:
    case 16: {
        const int kind = iAction == 15 ? 1 : 2;
        if (!pl->canApplySplit(target, kind, snap.audioSplitOffset))
            return false;
        pl->applySplit(target, kind, snap.audioSplitOffset, 1);
        return true;
    }
    case 17:
    case 18: {
        const int kind = iAction == 17 ? 1 : 2;
        if (!pl->canSetRequestedSplit(target, kind, snap.videoSplitOffset))
            return false;
        pl->setRequestedSplit(target, kind, snap.videoSplitOffset);
        return true;
    }
    case 19:
        if (!m_bAllItems) {
            if (c >= 0 && c < pl->items.size() && pl->items[c].videoFxType != snap.videoFxType) {
                pl->items[c].videoFxType = snap.videoFxType;
                emit pl->sigPlaylistChanged(1, c, 1);
            }
        } else {
            for (PlaylistItem &item : pl->items)
                item.videoFxType = snap.videoFxType;
            emit pl->sigPlaylistChanged(1, -1, 1);
        }
        return true;
    case 21:
    case 22:
        // The dial writes the edited duration of either kind into the video
        // field.
        if (lockToVideo())
            setEffectDurations(snap.videoFxDuration);
        else if (iAction == 21)
            setVideoEffectDuration(c, snap.videoFxDuration);
        else
            setAudioEffectDuration(c, snap.videoFxDuration);
        return true;
    case 23:
    case 24:
        pl->cursor.trimMode = 0;
        emit pl->sigPlaylistChanged(4, c, 1);
        m_iRestorePos = c;
        return true;
    default:
        return true;
    }
}

void PlaylistController::setEffectDurations(int iDuration)
{
    Playlist *pl = curPlaylist();
    if (!pl)
        return;
    if (!m_bAllItems) {
        pl->setEffectDuration(m_iCursor, quint32(iDuration));
        return;
    }
    pl->allVideoEffectDuration = pl->allAudioEffectDuration = quint32(iDuration);
    for (PlaylistItem &item : pl->items)
        item.videoFxDuration = item.audioFxDuration = iDuration;
    emit pl->sigPlaylistChanged(2, -1, 1);
}

void PlaylistController::setAudioEffectDuration(int iItem, int iDuration)
{
    Playlist *pl = curPlaylist();
    if (!pl)
        return;
    if (!m_bAllItems) {
        if (iItem < 0 || iItem >= pl->items.size() || pl->items[iItem].audioFxDuration == iDuration)
            return;
        pl->items[iItem].audioFxDuration = iDuration;
        emit pl->sigPlaylistChanged(2, iItem, 1);
        return;
    }
    pl->allAudioEffectDuration = quint32(iDuration);
    for (PlaylistItem &item : pl->items)
        item.audioFxDuration = iDuration;
    emit pl->sigPlaylistChanged(2, -1, 1);
}

void PlaylistController::setVideoEffectDuration(int iItem, int iDuration)
{
    Playlist *pl = curPlaylist();
    if (!pl)
        return;
    if (!m_bAllItems) {
        if (iItem < 0 || iItem >= pl->items.size() || pl->items[iItem].videoFxDuration == iDuration)
            return;
        pl->items[iItem].videoFxDuration = iDuration;
        emit pl->sigPlaylistChanged(2, iItem, 1);
        return;
    }
    pl->allVideoEffectDuration = quint32(iDuration);
    for (PlaylistItem &item : pl->items)
        item.videoFxDuration = iDuration;
    emit pl->sigPlaylistChanged(2, -1, 1);
}

void PlaylistController::cancelAction()
{
    Playlist *pl = curPlaylist();
    ChannelPanel *p = panel(true);
    if (m_iAction == 0 || isTrim(m_iAction) || !p || p->action() != 8)
        return;
    m_iAction = 0;
    followOverwriteRule();
    if (pl) {
        pl->cursor.editMode = 0;
        pl->cursor.trimMode = 0;
    }
    refreshPlaylistView(false, 0, true);
}

Playlist *PlaylistController::updateEditState(int iState)
{
    Playlist *pl = curPlaylist();
    if (!pl)
        return nullptr;
    if (iState == 0 || iState == 2)
        pl->cursor.insertMode = iState;
    // Locked keeps the row's drops but no edits; a drag already running is
    // cancelled by the board.
    if (m_pStoryBoard && (iState == 0 || iState == 1 || iState == 2))
        m_pStoryBoard->setEditMode(iState);
    followOverwriteRule();
    return pl;
}

void PlaylistController::enableOverwrite(bool bEnable)
{
    Playlist *pl = curPlaylist();
    if (bEnable && pl && m_iAction == 0 && pl->cursor.panelMode == 0 && !pl->hasAudioSplit()) {
        pl->cursor.insertMode = 2;
        if (m_pStoryBoard)
            m_pStoryBoard->setEditMode(2);
        followOverwriteRule();
        return;
    }
    if (!pl || !pl->cursor.playingOut) {
        updateEditState(0);
        return;
    }
    if (!bEnable)
        pl->cursor.insertMode = 0;
    updateEditState(1);
}

void PlaylistController::setPlaylistMode(int iMode, bool bReset)
{
    Playlist *pl = curPlaylist();
    if (!m_pPgm || !pl || pl->cursor.panelMode == iMode)
        return;
    pl->cursor.panelMode = iMode;
    if (bReset) {
        m_bSwapMode = false;
        doAction(0);
        if (ChannelPanel *p = m_pPgm->m_pCtrlPanel) {
            p->setKeyLed(18, 2, false);
            p->setKeyLed(19, 2, false);
        }
    }
    refreshPlaylistView(false, 0, false);
}

bool PlaylistController::checkTrimRange(bool bForce)
{
    Playlist *pl = curPlaylist();
    if (!pl || !m_pPgm || m_iCursor < 0 || m_iCursor >= pl->items.size())
        return false;
    const PlaylistItem &item = pl->items[m_iCursor];
    if (!bForce) {
        if (!isTrim(m_iAction))
            return false;
        // The channel plays the items' whole clips one after the other: the
        // range and the position compare as the port plays them.
        const AppClipObj *clip = item.clip.get();
        const bool video = m_iAction == 23;
        const PortPosition first = portPosition(m_pPgm, TimeCode::fromClip(clip, video ? item.videoIn : item.audioIn));
        const PortPosition last = portPosition(m_pPgm, TimeCode::fromClip(clip, video ? item.videoOut : item.audioOut));
        const PortPosition at = portPosition(m_pPgm, m_pPgm->m_tcCur);
        if (at < first || last < at)
            return false;
    }
    m_iAction = 0;
    followOverwriteRule();
    emit pl->sigPlaylistChanged(4, m_iCursor, 1);
    pl->cursor.trimMode = 0;
    return true;
}

bool PlaylistController::markItemIn(int iItem) { return markItem(iItem, true); }

bool PlaylistController::markItemOut(int iItem) { return markItem(iItem, false); }

bool PlaylistController::markItem(int iItem, bool bIn)
{
    Playlist *pl = curPlaylist();
    if (!m_pPgm || !pl || iItem < 0 || iItem >= pl->items.size())
        return false;
    const PlaylistItem &item = pl->items[iItem];
    const int pos = frameInClip(m_pPgm->m_tcCur, item);
    const int ratio = item.frameRatio();
    if (!isTrim(m_iAction)) {
        if (bIn) {
            if (!(pos < item.videoOut && pos - pos % ratio >= item.videoIn))
                return false;
        } else if (!(pos > item.videoIn && pos - pos % ratio + ratio - 1 <= item.videoOut)) {
            return false;
        }
        Playlist scratch(*pl);
        const bool reset = bIn && pos == 0 && scratch.canResetItemIn(iItem);
        auto apply = [&](Playlist &p) {
            if (!bIn)
                p.setItemOut(iItem, pos, 1);
            else if (reset)
                p.resetItemIn(iItem);
            else
                p.setItemIn(iItem, pos);
        };
        apply(scratch);
        if (!Playlist::validate(scratch))
            return false;
        apply(*pl);
        return true;
    }
    // In a trim the mark becomes the audio split of a cut.
    int owner = iItem;
    int cut = 0;
    if (bIn) {
        if (iItem == 0 || pos > item.videoOut)
            return false;
        cut = m_iAction == 23 ? item.videoIn : item.audioIn;
    } else {
        if (iItem + 1 >= pl->items.size() || pos < item.videoIn)
            return false;
        owner = iItem + 1;
        cut = m_iAction == 23 ? item.videoOut : item.audioOut;
    }
    const int kind = pos < cut ? 1 : 2;
    const qint64 distance = pos < cut ? qint64(cut) - pos : qint64(pos) - cut;
    const int amount = int(distance * 100 / item.playSpeed());
    const int target = m_bAllItems ? -1 : owner;
    if (m_iAction == 23) {
        if (!pl->canApplySplit(target, kind, amount))
            return false;
        pl->applySplit(target, kind, amount, 1);
    } else {
        if (!pl->canSetRequestedSplit(target, kind, amount))
            return false;
        pl->setRequestedSplit(target, kind, amount);
    }
    return true;
}

void PlaylistController::cueNextSwapPoint() { cueSwapPoint(true); }

void PlaylistController::cuePrevSwapPoint() { cueSwapPoint(false); }

void PlaylistController::cueSwapPoint(bool bNext)
{
    Playlist *pl = curPlaylist();
    if (!pl || !m_pPgm || m_iCursor < 0 || m_iCursor >= pl->items.size()) {
        beep();
        return;
    }
    const PlaylistItem &item = pl->items[m_iCursor];
    const int cur = frameInClip(m_pPgm->m_tcCur, item);
    QVector<int> points;
    for (const AudioSwapPoint &sp : item.swapPoints) {
        if (sp.offset >= item.audioIn && sp.offset <= item.audioOut)
            points.append(sp.offset);
    }
    std::sort(points.begin(), points.end());
    int found = -1;
    if (bNext) {
        for (int f : points) {
            if (f > cur) {
                found = f;
                break;
            }
        }
    } else {
        for (int i = 0; i < points.size(); ++i) {
            const bool before = points[i] < cur;
            const bool nextNotBefore = i + 1 >= points.size() || points[i + 1] >= cur;
            if (before && nextNotBefore)
                found = points[i];
        }
    }
    if (found < 0) {
        beep();
        return;
    }
    const int offset = isTrim(m_iAction) ? 0 : m_iPreRoll;
    const qint64 into = (qint64(found - item.videoIn) * 100 + item.playSpeed() - 1) / item.playSpeed();
    m_pPgm->cueup(pl->cueTimecodeOf(m_iCursor, offset + int(into), false), 1, false, 0, true);
}

void PlaylistController::setCursorSwapPoint(const AudioSwapPoint &point)
{
    Playlist *pl = curPlaylist();
    if (!pl || !m_pPgm)
        return;
    AudioSwapPoint p = point;
    p.offset = m_iCursor >= 0 && m_iCursor < pl->items.size() ? frameInClip(m_pPgm->m_tcCur, pl->items[m_iCursor])
                                                               : m_pPgm->m_tcCur.offset;
    const int target = m_bAllItems ? -1 : m_iCursor;
    int code = 0;
    if (pl->canSetSwapPoint(target, p, &code))
        pl->setSwapPoint(target, p);
    else
        showEditError(code);
}

ServerClipId PlaylistController::takeChannelMarks()
{
    Playlist *pl = curPlaylist();
    const int c = m_iCursor;
    if (!pl || !m_pPgm || c < 0 || c >= pl->items.size())
        return ServerClipId();
    const PlaylistItem &item = pl->items[c];
    m_markIn = m_pPgm->markIn(m_pPgm->m_iCam);
    m_markOut = m_pPgm->markOut(m_pPgm->m_iCam);
    m_iMarkInFrames = m_markIn.offset;
    const AppClipObj *clip = item.clip.get();
    if (m_markIn.ratio >= 2 && clip) {
        // A high-frame-rate in mark keeps its whole timecode frame only: the
        // position text without its sub-frame, read back as a frame of the
        // clip (the first frame of that timecode frame).
        const cmn::timecode_format fmt = cmn::timecode_format_of_rate(clip->frameRate, clip->dropFrame);
        const int base = wrapFrames(fmt, packedTcToFrames(fmt, clip->startTc) - clip->serverValue4);
        const int packed = framesToPackedTc(fmt, base + clip->serverValue4 + m_markIn.offset);
        const QString text = pl->hfrPositionText(packed, pl->cueTimecodeOf(c, pl->cursor.preRoll, false)).left(11);
        int ok = 0;
        const int tc = cmn::tc_from_text(text, &ok);
        if (ok == 1)
            m_iMarkInFrames = wrapFrames(fmt, packedTcToFrames(fmt, tc) - base) * item.frameRatio() - clip->serverValue4;
    }
    m_iMarkItem = c;
    return item.serverClipId();
}

namespace {

// Splits item n at clip frame f into two items of the same clip.
bool splitAt(Playlist &pl, int n, int f)
{
    if (n < 0 || n >= pl.items.size())
        return false;
    const PlaylistItem item = pl.items[n];
    if (f >= item.audioOut || f <= item.audioIn)
        return false;
    if (item.videoFxType != 0 && item.clip) {
        const cmn::timecode_format fmt = cmn::timecode_format_of_rate(item.clip->frameRate, item.clip->dropFrame);
        const qint64 effect = packedTcToFrames(fmt, item.videoFxDuration);
        if (effect >= (qint64(f) - item.videoIn) * 100 / item.playSpeed())
            return false;
    }
    // Too close to a swap point to keep it on one side.
    for (const AudioSwapPoint &sp : item.swapPoints) {
        if (qAbs(qint64(sp.offset) - f) < 10)
            return false;
    }
    const int insertMode = pl.cursor.insertMode;
    pl.cursor.insertMode = 0;
    PlaylistItem second = item;
    second.videoIn = f;
    second.audioFxType = second.videoFxType = 0;
    second.audioFxDuration = second.videoFxDuration = 0;
    second.audioSplitType = second.audioSplitOffset = 0;
    second.videoSplitType = second.videoSplitOffset = 0;
    second.recomputeDuration();
    pl.insertItem(n + 1, second, 2, false);
    pl.setItemOut(n, f - 1, 2);
    pl.setItemOut(n + 1, item.videoOut, 2);
    pl.fixShortSplits();
    pl.items[n].updateTiming();
    pl.items[n + 1].updateTiming();
    pl.cursor.insertMode = insertMode;
    return Playlist::validate(pl);
}

}  // namespace

void PlaylistController::splitItem()
{
    Playlist *pl = curPlaylist();
    const int c = m_iCursor;
    if (!pl || !m_pPgm || c < 0 || c >= pl->items.size()) {
        beep();
        return;
    }
    cancelAction();
    const int f = frameInClip(m_pPgm->m_tcCur, pl->items[c]);
    if (!isTrim(m_iAction)) {
        Playlist scratch(*pl);
        if (splitAt(scratch, c, f)) {
            const bool blocked = pl->blockSignals(true);
            splitAt(*pl, c, f);
            pl->blockSignals(blocked);
            QMetaObject::invokeMethod(this, "playlistChanged", Qt::QueuedConnection, Q_ARG(int, 6), Q_ARG(int, -1),
                                      Q_ARG(int, 2));
            QMetaObject::invokeMethod(this, "playlistChanged", Qt::QueuedConnection, Q_ARG(int, 6),
                                      Q_ARG(int, c + 1), Q_ARG(int, 1));
            return;
        }
    }
    beep();
}

int PlaylistController::splitSpan(int iTimecode, int *pFirst, int *pLast) const
{
    Playlist *pl = curPlaylist();
    const int c = m_iCursor;
    if (!pl || c < 0 || c >= pl->items.size())
        return -1;
    const AppClipObj *clip = pl->items[c].clip.get();
    const cmn::timecode_format fmt = clip ? cmn::timecode_format_of_rate(clip->frameRate, clip->dropFrame)
                                          : cmn::timecode_format_of_rate(30, false);
    qint64 left = packedTcToFrames(fmt, iTimecode);
    const int last = pl->items.size() - 1;
    int i = 0;
    if (m_iAction == 16) {
        // A delay reaches forward from the cursor item.
        i = c;
        while (i < last && left > pl->items[i].duration)
            left -= pl->items[i++].duration;
        if (pFirst)
            *pFirst = c;
        if (pLast)
            *pLast = i;
    } else {
        // An advance reaches back from the item before the cursor.
        i = qMax(0, c - 1);
        while (i > 0 && left > pl->items[i].duration)
            left -= pl->items[i--].duration;
        if (pFirst)
            *pFirst = i;
        if (pLast)
            *pLast = qMax(0, c - 1);
    }
    return i;
}

int PlaylistController::splitSpanDuration(int iItem) const
{
    Playlist *pl = curPlaylist();
    const int c = m_iCursor;
    if (!pl || c < 0 || c >= pl->items.size())
        return 0;
    const int first = m_iAction == 16 ? c : qMax(0, iItem);
    const int last = m_iAction == 16 ? qMin(iItem, int(pl->items.size()) - 1) : c - 1;
    qint64 frames = 0;
    for (int i = first; i <= last; ++i)
        frames += pl->items[i].duration;
    const AppClipObj *clip = pl->items[c].clip.get();
    const int rate = clip ? clip->frameRate : 30;
    const bool drop = clip && clip->dropFrame;
    const cmn::timecode_format fmt = cmn::timecode_format_of_rate(rate, drop);
    return cmn::frames_to_tc(rate, drop, wrapFrames(fmt, int(frames % (qint64(1) << 31))));
}
