#include "PlaylistController.h"

#include "ControllerLog.h"
#include "KhErrLogApi.h"
#include "Playlist.h"
#include "PlaylistMng.h"

PlaylistController::PlaylistController(PanelController *panel, PgmController *first, PgmController *second)
    : QObject(nullptr), m_pPanel(panel), m_pPgm1(first), m_pPgm2(second)
{
}

void PlaylistController::connectStoryBoard(QObject *storyBoard)
{
    idbg_api("[%04x] INFO <PlaylistController> %s sync with storyboard: %s", logThreadId(),
             objectName().toLatin1().constData(), storyBoard ? "yes" : "no");
    m_pStoryBoard = storyBoard;
}

Playlist *PlaylistController::curPlaylist() const
{
    return m_curLoc.isValid() ? PlaylistMng::instance()->getLocalPlaylist(m_curLoc) : nullptr;
}

void PlaylistController::setCurPlaylist(const ClipLoc &loc, bool takeHold, bool refresh)
{
    Playlist *old = curPlaylist();
    if (old && takeHold && old->panelLockCount > 0)
        --old->panelLockCount;
    m_curLoc = loc;
    m_iActivePos = 0;
    Playlist *now = curPlaylist();
    if (now && takeHold)
        ++now->panelLockCount;
    if (refresh)
        refreshPlaylistView(false, false, true);
}

bool PlaylistController::hasAuxClip() const
{
    const Playlist *p = curPlaylist();
    return p && p->hasAuxClip();
}

bool PlaylistController::usesClip(const QString &serverId, const ClipNum &clip) const
{
    const Playlist *p = curPlaylist();
    if (!p)
        return false;
    const QString text = clip.toString();
    for (const PlaylistItem &item : p->items)
        if (item.serverId == serverId && item.clipId == text)
            return true;
    return false;
}

void PlaylistController::refreshPlaylistView(bool, bool, bool) { ++m_iViewRefreshes; }

void PlaylistController::loadPlaylistDone(ClipLoc iPlaylist, bool bSucceed, QString)
{
    if (bSucceed && iPlaylist.isValid())
        m_iState = 0;
}
