// Loading the current playlist on the channel: pre- and post-roll cut at the
// clip's edges, items of disconnected servers, the copy with rolls that the
// manager receives, the report of the load and the whole-clip copy of the
// trims.
#include "PlaylistController.h"

#include <QGuiApplication>

#include "AppClipManager.h"
#include "AppClipObj.h"
#include "ControllerLog.h"
#include "KhErrLogApi.h"
#include "ChannelPanel.h"
#include "PgmController.h"
#include "PlaylistMng.h"
#include "QVRMClient.h"
#include "QVRMRequestRecords.h"
#include "SettingData.h"
#include "PlaylistBoard.h"
#include "XAVCServerController.h"

namespace {

constexpr int kNoOffset = -2147483647 - 1;

cmn::timecode_format formatOfItem(const PlaylistItem &item)
{
    const AppClipObj *clip = item.clip.get();
    return clip ? cmn::timecode_format_of_rate(clip->frameRate, clip->dropFrame) : cmn::timecode_format();
}

// Whole seconds of a frame count in the item's clip mode, back as frames.
int rollFrames(int frames, const PlaylistItem &item, int *seconds = nullptr)
{
    const cmn::timecode_format fmt = formatOfItem(item);
    const AppClipObj *clip = item.clip.get();
    if (!fmt.mode || !clip) {
        if (seconds)
            *seconds = 0;
        return 0;
    }
    const int wrapped = wrapFrames(fmt, frames);
    const int rate = fmt.mode->rate();
    const int secs = rate > 0 ? int(qint64(wrapped) * fmt.divisor / (qint64(rate) * 1000)) : 0;
    if (seconds)
        *seconds = secs;
    return packedTcToFrames(fmt, (secs / 3600) << 24 | ((secs / 60) % 60) << 16 | (secs % 60) << 8);
}

int secondsAsFrames(const PlaylistItem &item, int seconds)
{
    const cmn::timecode_format fmt = formatOfItem(item);
    return packedTcToFrames(fmt, (seconds / 3600) << 24 | ((seconds / 60) % 60) << 16 | (seconds % 60) << 8);
}

bool serverConnected(const QString &serverId)
{
    const XAVCServerController *link = XAVCServerController::current();
    return link && link->getServerInfoCopy(serverId).flag7;
}

QString serverOfClip(const AppClipObj *clip) { return QStringLiteral("%1").arg(uint(clip->serverNumber), 8, 16, QLatin1Char('0')); }

}  // namespace

void PlaylistController::updateRollDurations()
{
    Playlist *pl = curPlaylist();
    if (!pl)
        return;
    const SettingData *s = SettingData::current();
    const int preSetting = s ? s->m_iPlaylistPreRollDur : 0;
    const int postSetting = s ? s->m_iPlaylistPostRollDur : 0;
    int post = 0;
    int pre = 0;
    if (!pl->items.isEmpty() && postSetting >= 1) {
        const PlaylistItem &last = pl->items.last();
        if (last.clip) {
            const int wanted = secondsAsFrames(last, postSetting);
            const int available = int(qint64(last.clip->length - last.videoOut - 1) * 100 / last.playSpeed());
            post = qMax(0, rollFrames(qMin(wanted, available), last));
        }
    }
    if (!pl->items.isEmpty() && preSetting >= 1) {
        const PlaylistItem *ref = &pl->items.first();
        if (pl->hasAuxClip() && pl->auxItem.clip &&
            100.0 / pl->auxItem.playSpeed() * pl->auxItem.videoIn < 100.0 / ref->playSpeed() * ref->videoIn)
            ref = &pl->auxItem;
        if (ref->clip) {
            const int wanted = secondsAsFrames(*ref, preSetting);
            const int available = int(100.0 / ref->playSpeed() * ref->videoIn);
            const int roll = rollFrames(qMin(wanted, available), *ref);
            // Whole source frames before the in point.
            const int back = int(ref->videoIn - roll / (100.0 / ref->playSpeed()));
            pre = qMax(0, PlaylistItem::durationAtSpeed(back, ref->videoIn - 1, ref->speed));
        }
    }
    m_iPreRoll = pre;
    m_iPostRoll = post;
    pl->cursor.preRoll = pre;
    pl->cursor.postRoll = post;
    sendRollOsd();
}

void PlaylistController::sendRollOsd()
{
    const XAVCServerController *link = XAVCServerController::current();
    if (!m_pPgm || !link || !qvr::QVRMClient::instance())
        return;
    Playlist *pl = curPlaylist();
    int preSecs = 0;
    int postSecs = 0;
    if (pl && !pl->items.isEmpty()) {
        rollFrames(m_iPreRoll, pl->items.first(), &preSecs);
        rollFrames(m_iPostRoll, pl->items.last(), &postSecs);
    }
    qvr::MonitorOsdItem osd;
    osd.lastColumn = 39;
    osd.text = QStringLiteral("%1:%2").arg(preSecs).arg(postSecs);
    qvr::QVRMClient::updateMonitorOsd(qvr::ServerPort(link->localServerId(), m_pPgm->m_iOutPort), 50, osd, 32);
    const SettingData *s = SettingData::current();
    if (m_pPrv && s && s->PgmPrvMode)
        qvr::QVRMClient::updateMonitorOsd(qvr::ServerPort(link->localServerId(), m_pPrv->m_iOutPort), 50, osd, 32);
}

void PlaylistController::loadCurrentPlaylist(int iItem, int iOffset, bool bAutoPreview1stClip, int iCueTc)
{
    if (!m_pPgm) {
        if (m_pStoryBoard) {
            refreshPlaylistView(true, 0, false);
            if (!m_pStoryBoard->isLoading())
                m_pStoryBoard->setCurrentItem((iItem == -1 ? m_iCursor : iItem) + (iOffset == kNoOffset ? 0 : iOffset),
                                              true);
        }
        return;
    }
    Playlist *pl = curPlaylist();
    ChannelPanel *p = panel(true);
    if (!pl || !p || !p->isPlaylistPanel())
        return;
    m_iCuePos = -1;
    if (m_pStoryBoard)
        m_pStoryBoard->setBoardEnabled(false);
    setBusy(true);
    m_bLoading = true;
    int cue;
    if (iItem == -1)
        cue = pl->cueTimecodeOf(m_iCursor, m_iPreRoll, false);
    else if (iOffset != kNoOffset)
        cue = pl->cueTimecodeOf(iItem, iOffset + m_iPreRoll, false);
    else
        cue = iCueTc;
    pl->cueTimecode = quint32(cue);
    idbg_api("[%04x] DEBUG <PlaylistController> Playlist Dur: %s, Cueup FTC: %s", logThreadId(),
             pl->totalDurationText().toLatin1().constData(), cmn::tc_text(cue).toLatin1().constData());
    checkAndLoadCurrentPlaylist(bAutoPreview1stClip);
}

bool PlaylistController::hasDisconnectedItems(bool bCheck)
{
    Playlist *pl = curPlaylist();
    if (!pl)
        return false;
    if (bCheck)
        for (const PlaylistItem &item : pl->items)
            if (item.clip && !serverConnected(serverOfClip(item.clip.get())))  // items without a clip are skipped
                return true;
    refreshItemClips(false, false);
    return false;
}

void PlaylistController::checkAndLoadCurrentPlaylist(bool bAutoPreview1stClip)
{
    if (!hasDisconnectedItems(true)) {
        loadWithRolls(bAutoPreview1stClip);
        return;
    }
    QMetaObject::invokeMethod(this, "confirmAndLoadCurrentPlaylist", Qt::QueuedConnection,
                              Q_ARG(bool, bAutoPreview1stClip));
}

void PlaylistController::confirmAndLoadCurrentPlaylist(bool bAutoPreview1stClip)
{
    QPointer<PlaylistController> self(this);
    const bool flag = bAutoPreview1stClip;
    ask(QStringLiteral("Replace disconnected network clips with dummy clips? \nOr they will be removed from %1.")
            .arg(m_curLoc.toString()),
        [self, flag]() {
            if (!self)
                return;
            self->refreshItemClips(true, true);
            self->refreshPlaylistView(true, 0, true);
            self->loadWithRolls(flag);
        },
        [self, flag]() {
            if (!self)
                return;
            self->refreshItemClips(false, true);
            self->refreshPlaylistView(true, 0, true);
            self->loadWithRolls(flag);
        });
}

void PlaylistController::refreshItemClips(bool bKeepDisconnected, bool bApply)
{
    Playlist *pl = curPlaylist();
    if (!pl)
        return;
    const QString localId = m_pPlaylistMng->localServerId;
    for (PlaylistItem &item : pl->items) {
        if (!item.clip)
            continue;  // an empty item has no server to ask
        const QString server = serverOfClip(item.clip.get());
        if (serverConnected(server)) {
            // Other servers' clips come from the clip cache too, which the
            // manager's clip reports keep current: no wait on the GUI thread.
            if (AppClipObj *found = m_pClipMng->getClip(item.serverId, ClipNum::fromString(item.clipId)))
                item.setClipObject(found);
        } else if (bApply && !bKeepDisconnected) {
            *item.clip = AppClipObj();
        }
    }
    if (pl->hasAuxClip())
        if (AppClipObj *aux = m_pClipMng->getClip(localId, pl->auxItem.clipNum))
            pl->auxItem.setClipObject(aux);
    if (pl->removeInvalidItems())
        if (XAVCServerController *link = XAVCServerController::current())
            link->updatePlaylist(pl->toVflObject());
    m_pPlaylistMng->updatePlaylistCells(pl);
}

void PlaylistController::loadWithRolls(bool bAutoPreview1stClip)
{
    Playlist *pl = curPlaylist();
    if (!pl)
        return;
    if (!pl->canUseEffects())
        for (const PlaylistItem &item : pl->items)
            if (item.clip && item.clip->codec == 8) {
                pl->clearAudioEffects();
                break;
            }
    if (m_iPreRoll == 0 && m_iPostRoll == 0) {
        sendLoad(pl, bAutoPreview1stClip);
        return;
    }
    Playlist copy(*pl);
    const int n = copy.items.size();
    if (n > 0 && copy.items.last().clip) {
        PlaylistItem &last = copy.items.last();
        last.videoOut += int(m_iPostRoll / (100.0 / last.playSpeed()));
        last.recomputeDuration();
        last.applyNextSplit(nullptr);
        if (last.audioEmpty)
            for (int k = n - 1; k >= 0; --k) {
                const int t = copy.items[k].audioSplitType;
                if (t == 2 || t == 5 || t == 6) {
                    Playlist trial(copy);
                    trial.reapplySplit(k, m_iPostRoll, 2);
                    if (Playlist::validate(trial))
                        copy.reapplySplit(k, m_iPostRoll, 2);
                    break;
                }
            }
        if (!Playlist::validate(copy)) {
            // Cut at the clip's end.
            PlaylistItem &l = copy.items.last();
            l.videoOut = l.clip->length - 1;
            l.recomputeDuration();
            l.applyNextSplit(nullptr);
        }
    }
    if (n > 0 && copy.items.first().clip) {
        if (copy.items.first().audioEmpty)
            for (int k = 1; k < n; ++k) {
                const int t = copy.items[k].audioSplitType;
                if (t == 1 || t == 3 || t == 4) {
                    Playlist trial(copy);
                    trial.reapplySplit(k, m_iPreRoll, 2);
                    if (Playlist::validate(trial))
                        copy.reapplySplit(k, m_iPreRoll, 2);
                    break;
                }
            }
        PlaylistItem &first = copy.items.first();
        first.videoIn -= int(m_iPreRoll / (100.0 / first.playSpeed()));
        first.audioSplitType = first.audioSplitOffset = 0;
        first.videoSplitType = first.videoSplitOffset = 0;
        first.chainSplitAmount = 0;
        first.recomputeDuration();
        first.updateTiming();
        if (!Playlist::validate(copy)) {
            // Cut at the clip's start.
            PlaylistItem &f = copy.items.first();
            f.videoIn = 0;
            f.recomputeDuration();
            f.updateTiming();
        }
    }
    sendLoad(&copy, bAutoPreview1stClip);
}

void PlaylistController::sendLoad(Playlist *pl, bool bAutoPreview1stClip)
{
    if (!m_pPgm || !pl)
        return;
    m_iCuePos = -1;
    if (m_pStoryBoard)
        m_pStoryBoard->setBoardEnabled(false);
    setBusy(true);
    m_bLoading = true;
    ChannelPanel *p = panel(true);
    if (p)
        p->setPlaylistLoad(true);
    Playlist *cur = curPlaylist();
    const bool playOut = cur && cur->cursor.playingOut;
    int append = -1;
    if (pl->cursor.playingOut && !pl->items.isEmpty())
        append = pl->totalDuration() - pl->cursor.jumpTotal - pl->items.last().duration;
    const bool trims = m_iAction == 23 || m_iAction == 24;
    const int pre = trims ? 0 : m_iPreRoll;
    const int post = trims ? 0 : m_iPostRoll;
    const int channel = m_pPgm->m_iPgm;
    if (m_pPgm->m_plLoc.isValid() && !(m_pPgm->m_plLoc == pl->location))
        m_pPlaylistMng->setPlaylistFlags(m_pPgm->m_plLoc, false, channel);
    XAVCServerController *link = XAVCServerController::current();
    if (link && link->loadPlaylist(m_pPgm->m_iOutPort, pl->toVflObject(), int(pl->cueTimecode), bAutoPreview1stClip,
                                   pre, post, playOut, append)) {
        m_pPlaylistMng->setPlaylistFlags(pl->location, true, channel);
        m_pPgm->m_iStatus = 3;
        m_pPgm->m_plLoc = pl->location;
        m_pPgm->updatePlaylistOverlay();
        return;
    }
    if (p)
        p->setPlaylistLoad(false);
    if (m_pStoryBoard)
        m_pStoryBoard->setBoardEnabled(true);
    setBusy(false);
    m_bLoading = false;
}

void PlaylistController::loadPlaylistDone(ClipLoc iPlaylist, bool bSucceed, QString strMsg)
{
    if (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
    if (iPlaylist.toString() != m_curLoc.toString())
        return;
    ChannelPanel *p = panel(true);
    if (!p) {
        m_bLoading = false;
        return;
    }
    if (m_pStoryBoard && (p->action() == 8 || (p->action() != 9 && p->isPlaylistPanel()) || p->leverControl()))
        m_pStoryBoard->setBoardEnabled(true);
    setBusy(false);
    p->setPlaylistLoad(false);
    Playlist *pl = curPlaylist();
    if (pl && pl->cursor.playingOut) {
        if (m_pStoryBoard)
            m_pStoryBoard->setBoardEnabled(true);
        if (m_pPgm)
            m_pPgm->setOsdStatus(3, true);
    } else {
        if (m_pPgm)
            m_pPgm->setOsdStatus(2, true);
        m_iCuePos = -1;
        m_iJumpStart = m_iJumpFrames = m_iLastJumpType = m_iJumpItem = m_iLastCursor = m_iJumpMark = 0;
        if (pl) {
            pl->cursor.jumpOffsetBefore = 0;
            pl->cursor.jumpTotal = 0;
        }
    }
    if (bSucceed)
        m_iCuePos = m_iRestorePos;
    m_iRestorePos = -1;
    m_bLoading = false;
    if (!bSucceed) {
        p->showLcdMessage(strMsg, 3000);
        p->beep();
    }
}

void PlaylistController::checkPreRoll(bool bForce)
{
    Playlist *pl = curPlaylist();
    const SettingData *s = SettingData::current();
    if (!pl || pl->checkPreRoll(s ? s->m_iPlaylistPreRollDur : 0, bForce))
        return;
    if (ChannelPanel *p = panel(true)) {
        p->beep();
        p->showLcdMessage(QStringLiteral("The preroll is not enough."), 3000);
    }
}

void PlaylistController::reload(bool)
{
    Playlist *pl = curPlaylist();
    if (!pl || !m_pPgm)
        return;
    {
        QMutexLocker lock(&m_pPgm->m_mutexUserBits);
        pl->cueTimecode = quint32(m_pPgm->m_iUserBits);
    }
    checkAndLoadCurrentPlaylist(true);
}

void PlaylistController::cleanupCurrentPlaylist()
{
    refreshItemClips(false, false);
    refreshPlaylistView(true, 0, true);
}

void PlaylistController::reloadForTrim()
{
    Playlist *pl = curPlaylist();
    if (!m_pPgm || !pl)
        return;
    m_workPlaylist.assign(*pl);
    for (PlaylistItem &item : m_workPlaylist.items) {
        if (!item.clip)
            continue;
        item.videoFxType = item.audioFxType = 0;
        item.videoFxDuration = item.audioFxDuration = 0;
        item.audioSplitType = item.audioSplitOffset = 0;
        item.videoSplitType = item.videoSplitOffset = 0;
        item.chainSplitAmount = 0;
        item.videoIn = 0;
        item.videoOut = item.clip->length - 1;
        item.recomputeDuration();
        item.updateTiming();
        item.applyNextSplit(nullptr);
    }
    int offset = 0;
    if (!pl->items.isEmpty()) {
        const cmn::timecode_format fmt = formatOfItem(pl->items.first());
        int userBits;
        {
            QMutexLocker lock(&m_pPgm->m_mutexUserBits);
            userBits = m_pPgm->m_iUserBits;
        }
        const qint64 p = qint64(packedTcToFrames(fmt, userBits)) - m_iPreRoll;
        qint64 sum = 0;
        for (const PlaylistItem &item : pl->items) {
            if (sum + item.duration > p) {
                offset = int(100.0 / item.playSpeed() * item.videoIn + (p - sum));
                break;
            }
            sum += item.duration;
        }
    }
    m_workPlaylist.cueTimecode = quint32(m_workPlaylist.cueTimecodeOf(m_iCursor, offset, false));
    sendLoad(&m_workPlaylist, false);
}
