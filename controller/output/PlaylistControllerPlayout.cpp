// How the controller follows changes of its current playlist (storyboard,
// the manager's copy, the load on the channel, the panel), the play-out with
// the server's jumps, Next and Skip, and the cut-out state.
#include "PlaylistController.h"

#include <QCursor>
#include <QGuiApplication>

#include "AppClipObj.h"
#include "Timecode.h"
#include "ControllerLog.h"
#include "KhErrLogApi.h"
#include "ChannelPanel.h"
#include "PgmController.h"
#include "PlaylistMng.h"
#include "SettingData.h"
#include "PlaylistBoard.h"
#include "XAVCServerController.h"

namespace {

constexpr int kNoOffset = -2147483647 - 1;

// The wait cursor for the whole handling, restored at every exit.
class WaitCursor {
public:
    WaitCursor()
    {
        if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
            m_set = true;
        }
    }
    ~WaitCursor()
    {
        if (m_set)
            QGuiApplication::restoreOverrideCursor();
    }

private:
    bool m_set = false;
};

}  // namespace

int PlaylistController::cueOffsetFor(int iReason, int iItem) const
{
    Playlist *pl = curPlaylist();
    if (!pl || iItem < 0 || iItem >= pl->items.size())
        return 0;
    const PlaylistItem &item = pl->items[iItem];
    const bool trims = m_iAction == 23 || m_iAction == 24;
    if (iReason == 25) {
        const int f = m_iMarkInFrames;
        if (f < item.videoIn || f > item.videoOut)
            return 0;
        return int(qint64(f - item.videoIn) * 100 / item.playSpeed());
    }
    const int d = pl->cursor.cursorTc.offset;
    if (d >= item.videoIn && d <= item.videoOut)
        return int(qint64(d - item.videoIn) * 100 / item.playSpeed());
    if (d < item.videoIn) {
        if (iItem == 0 && m_iPreRoll > 0 && !trims)
            return -int(qint64(item.videoIn - d) * 100 / item.playSpeed());
        return 0;
    }
    if (iItem == pl->items.size() - 1 && m_iPostRoll > 0 && !trims)
        return item.duration - 1 + int(qint64(d - item.videoOut) * 100 / item.playSpeed());
    return 0;
}

void PlaylistController::playlistChanged(int iReason, int iItem, int as)
{
    WaitCursor wait;
    Playlist *pl = curPlaylist();
    if (!pl)
        return;
    int offset = 0;
    int cueTc = -1;
    bool previewNext = false;
    auto refreshItem = [this, pl](int item) {
        if (m_pStoryBoard && item >= 0 && item < pl->items.size()) {
            m_pStoryBoard->updateItem(item, pl->items.at(item));
            m_pStoryBoard->updateAudioSplit();
        }
    };
    switch (iReason) {
    case 9:
        refreshPlaylistView(true, 0, true);
        afterPlaylistChange();
        return;
    case 1:
    case 2:
    case 3:
    case 13:
    case 14:
        refreshPlaylistView(iItem == -1 || iReason == 13, 0, true);
        refreshItem(iItem);
        if (iReason == 13 || iReason == 14) {
            offset = kNoOffset;
            if (m_pPgm) {
                QMutexLocker lock(&m_pPgm->m_mutexUserBits);
                cueTc = m_pPgm->m_iUserBits;
            }
        }
        break;
    case 4:
    case 5:
        refreshPlaylistView(iItem == -1, 0, true);
        refreshItem(iItem);
        offset = cueOffsetFor(iReason, iItem);
        break;
    case 25:
        updateCutoutState();
        refreshPlaylistView(iItem == -1, 0, true);
        refreshItem(iItem);
        offset = cueOffsetFor(iReason, iItem);
        previewNext = m_pPrv != nullptr;
        break;
    case 6:
    case 7:
        updateCutoutState();
        if (as != 1)
            refreshAllItems(pl);
        iItem = qMin(iItem, pl->items.size() - 1);
        refreshPlaylistView(as == 1, 0, true);
        if (iReason == 7 && as == 0 && !m_pPgm && m_pStoryBoard)
            m_pStoryBoard->setCurrentItem(iItem, true);
        break;
    case 8:
        iItem = iItem >> 16;
        if (as != 1)
            refreshAllItems(pl);
        refreshPlaylistView(as == 1, 0, true);
        if (as == 0 && !m_pPgm && m_pStoryBoard)
            m_pStoryBoard->setCurrentItem(iItem, true);
        break;
    case 10:
    case 26:
        if (iReason == 26)
            updateCutoutState();
        if (as == 2)
            return;
        refreshPlaylistView(true, 0, true);
        break;
    case 11:
    case 12:
        if (iReason == 11)
            updateCutoutState();
        refreshPlaylistView(true, 0, true);
        break;
    case 27:
        if (!pl->cursor.playingOut)
            refreshPlaylistView(true, 1, true);
        break;
    default:
        return;
    }
    if (as == 2)
        return;
    if (m_pStoryBoard) {
        m_pStoryBoard->highlightSplit(m_pStoryBoard->currentItem());
        m_pStoryBoard->setOverwriteEnabled(m_iAction == 0 && pl->cursor.panelMode == 0 && !pl->hasAudioSplit());
    }
    if (XAVCServerController *link = XAVCServerController::current())
        link->updatePlaylist(pl->toVflObject());
    if (iReason == 27 && pl->cursor.playingOut) {
        pl->cursor.reloadPending = true;
        return;
    }
    checkPreRoll(false);
    updateRollDurations();
    const bool trims = m_iAction == 23 || m_iAction == 24;
    if (!trims) {
        if (previewNext && iItem >= 0)
            previewNextItem(iItem);
        loadCurrentPlaylist(iItem, offset, iReason == 25 && m_pPrv, cueTc);
    } else if (iReason == 6 || iReason == 7 || iReason == 8) {
        reloadForTrim();
    }
    afterPlaylistChange();
    ChannelPanel *p = panel(true);
    if (curPlaylist() && m_pPgm && p) {
        if (pl->items.isEmpty()) {
            p->setKeyLed(18, 2, false);
            p->setKeyLed(19, 2, false);
            p->updateSoftKeys(false);
            doAction(0);
        }
        // Entering the panel's playlist editing again after the local state
        // changed comes with the panel's playlist editing commands.
    }
    m_bLocalStateChanged = false;
}

void PlaylistController::refreshAllItems(Playlist *pl)
{
    if (!m_pStoryBoard)
        return;
    for (int i = 0; i < pl->items.size(); ++i)
        m_pStoryBoard->updateItem(i, pl->items.at(i));
    m_pStoryBoard->updateAudioSplit();
}

void PlaylistController::afterPlaylistChange()
{
    Playlist *pl = curPlaylist();
    if (!pl)
        return;
    if (m_pStoryBoard)
        m_pStoryBoard->updatePlaylistInfo(pl);
    if (m_curLoc.isValid() && m_pBrowser)
        m_pPlaylistMng->updatePlaylistCells(pl);
}

void PlaylistController::enterPlayout()
{
    Playlist *pl = curPlaylist();
    if (!pl)
        return;
    pl->cursor.playingOut = true;
    pl->cursor.editMode = 0;
    m_bInPlayout = true;
    updateEditState(1);
    if (m_pPgm)
        m_pPgm->setOsdStatus(3, true);
}

void PlaylistController::exitPlayout(bool bStop)
{
    Playlist *pl = curPlaylist();
    if (pl)
        pl->cursor.playingOut = false;
    m_bInPlayout = false;
    updateEditState(pl ? pl->cursor.insertMode : 0);
    if (bStop) {
        resetPlayoutPosition(-1);
        if (m_pPgm)
            m_pPgm->play(0);
    }
    if (m_pPgm)
        m_pPgm->setOsdStatus(2, true);
}

void PlaylistController::resetPlayoutPosition(int iItem)
{
    Playlist *pl = curPlaylist();
    if (!pl || (pl->cursor.jumpTotal == 0 && !pl->cursor.reloadPending))
        return;
    int reported = m_iLastCursor;
    if (pl->cursor.reloadPending) {
        pl->cursor.reloadPending = false;
        iItem = -1;
        reported = -1;
    }
    m_iCuePos = -1;
    m_iJumpStart = m_iJumpFrames = m_iLastJumpType = m_iJumpItem = m_iLastCursor = m_iJumpMark = 0;
    pl->cursor.jumpOffsetBefore = pl->cursor.jumpTotal = pl->cursor.jumpPoint = 0;
    if (iItem == -1)
        playlistChanged(4, reported, 1);
    else
        loadCurrentPlaylist(iItem, 0, false, -1);
}

void PlaylistController::onPlaylistJump(int iType, int iStartFrame, int iCount)
{
    Playlist *pl = curPlaylist();
    if (!pl || !m_pPgm)
        return;
    setBusy(true);
    m_iJumpStart = iStartFrame;
    const int framesBefore = m_iJumpFrames;
    m_iJumpFrames += iCount;
    if (iType == 0) {
        m_iJumpMark = m_iJumpFrames;
        if (m_iCuePos == -1)
            m_iJumpItem = m_iLastCursor + 1;
    } else if (iType == 1) {
        if (m_iLastJumpType != 1) {
            m_iJumpMark = framesBefore;
            m_iJumpItem = m_iLastCursor + 2;
        } else {
            m_iJumpItem = m_iCuePos == -1 ? m_iLastCursor + 2 : m_iJumpItem + 1;
        }
        previewNextItem(m_iJumpItem - 1);
        if (m_iJumpItem == pl->items.size()) {
            iCount -= m_iPostRoll;
            m_iJumpFrames -= m_iPostRoll;
        }
    }
    const int totalBefore = pl->cursor.jumpTotal;
    pl->cursor.jumpPoint = iStartFrame;
    pl->cursor.jumpTotal += iCount;
    if (iType == 0)
        pl->cursor.jumpOffsetBefore = pl->cursor.jumpTotal;
    else if (iType == 1 && m_iLastJumpType != 1)
        pl->cursor.jumpOffsetBefore = totalBefore;
    pl->cursor.jumpKind = iType;
    m_iCuePos = m_iJumpItem;
    idbg_api("[%04x] DEBUG <PlaylistController> JUMP:%d, %d, Pos = %d", logThreadId(), iStartFrame, iCount, m_iCuePos);
    m_iLastJumpType = iType;
    if (ChannelPanel *p = panel(true))
        p->updateSoftKeys(false);
}

void PlaylistController::previewNextItem(int iItem)
{
    Playlist *pl = curPlaylist();
    const int next = iItem == -1 ? m_iCursor + 1 : iItem + 1;
    if (m_pPrv && pl && next >= 0 && next < pl->items.size())
        m_pPrv->loadPlaylistItem(pl->items[next], 1, false);
}

bool PlaylistController::canSkip()
{
    Playlist *pl = curPlaylist();
    const XAVCServerController *link = XAVCServerController::current();
    bool ok = false;
    if (m_pPgm && pl) {
        const int c = m_iCursor;
        const bool enoughLeft =
            c < 0 || c >= pl->items.size() || pl->items[c].duration - pl->cursor.cursorOffset - 1 >= 10;
        ok = enoughLeft && link && link->portStateNumber5(m_pPgm->m_iOutPort) >= 0;
    }
    if (!ok)
        beep();
    return ok;
}

void PlaylistController::tryNext()
{
    ChannelPanel *p = panel(true);
    if (!p || p->action() == 8 || !curPlaylist() || !m_pPgm || m_pPgm->m_bLoopPlay || m_bCutoutClips || !canSkip())
        return;
    // Next and Skip both ask the server for the next item; the jump push
    // moves the cursor.
    m_pPgm->playlistNextClip(0);
}

void PlaylistController::updateCutoutState()
{
    const SettingData *s = SettingData::current();
    if (!s || !s->m_bCutoutMode)
        return;
    // Clips with cut-out key frames come with the cut-out controller.
    m_bCutoutClips = false;
    ChannelPanel *p = panel(true);
    if (p && p->isPlaylistPanel())
        p->updateSoftKeys(false);
}

void PlaylistController::resetForChannelSwitch()
{
    Playlist *pl = curPlaylist();
    const SettingData *s = SettingData::current();
    if (pl)
        pl->setEditMode(0, s ? s->m_bLockToVideo : true);
    m_bInPlayout = false;
    updateCutoutState();
    checkPreRoll(false);
    // Emptying the preview channel for an empty playlist is the main
    // controller's load report.
}

bool PlaylistController::canMelt(int *pCode)
{
    Playlist *pl = curPlaylist();
    int code = 0;
    const XAVCServerController *link = XAVCServerController::current();
    if (!m_pPgm || !pl || pl->items.isEmpty()) {
        code = 1;
    } else if (pl->hasMissingItem()) {
        code = 2;
    } else if (link && qint64(link->remainingRecFrames()) < qint64(m_iPreRoll) + m_iPostRoll + pl->totalDuration()) {
        code = 3;
    }
    if (pCode)
        *pCode = code;
    return code == 0;
}

QString PlaylistController::meltRemainingText(int iFrames) const
{
    Playlist *pl = curPlaylist();
    if (!pl || pl->items.isEmpty())
        return QStringLiteral("00:00:00:00");
    const AppClipObj *clip = pl->items.first().clip.get();
    const cmn::timecode_format fmt = clip ? cmn::timecode_format_of_rate(clip->frameRate, clip->dropFrame)
                                          : cmn::timecode_format_of_rate(30, false);
    const bool trims = m_iAction == 23 || m_iAction == 24;
    const qint64 rolls = trims ? 0 : qint64(m_iPreRoll) + m_iPostRoll;
    const qint64 left = qMax<qint64>(0, rolls + pl->totalDuration() - iFrames - 1);
    return cmn::timecode(wrapFrames(fmt, int(left % (qint64(1) << 31))), fmt).to_string();
}

bool PlaylistController::meltRange(int iStartTc, MeltRange *out)
{
    if (m_pPgm)
        m_pPgm->setLoopPlay(0);
    Playlist *pl = curPlaylist();
    if (!pl || pl->items.isEmpty() || !out)
        return false;
    const AppClipObj *clip = pl->items.first().clip.get();
    const int rate = clip ? clip->frameRate : 30;
    const bool drop = clip && clip->dropFrame;
    const cmn::timecode_format fmt = cmn::timecode_format_of_rate(rate, drop);
    const int n = packedTcToFrames(fmt, iStartTc);
    const int total = pl->totalDuration();
    out->zero = 0;
    out->startTc = iStartTc;
    out->endTc = cmn::frames_to_tc(rate, drop, wrapFrames(fmt, n + total - 1));
    out->preRollTc = cmn::frames_to_tc(rate, drop, wrapFrames(fmt, n - m_iPreRoll));
    out->postRollTc = cmn::frames_to_tc(rate, drop, wrapFrames(fmt, n + total - 1 + m_iPostRoll));
    return true;
}
