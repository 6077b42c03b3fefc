// The playlist controller's object, its attachments (channels, storyboard,
// panel), the choice of the current playlist, the cursor and the views.
#include "PlaylistController.h"

#include <QDataStream>

#include "AppClipManager.h"
#include "ChannelHost.h"
#include "ControllerLog.h"
#include "KhErrLogApi.h"
#include "ChannelPanel.h"
#include "PgmController.h"
#include "PlaylistMng.h"
#include "QVRMClient.h"
#include "RecordStream.h"
#include "SettingData.h"
#include "PlaylistBoard.h"
#include "XAVCServerController.h"

namespace {

PlaylistController::AskFn &askFn()
{
    static PlaylistController::AskFn fn;
    return fn;
}

PlaylistController::CautionFn &cautionFn()
{
    static PlaylistController::CautionFn fn;
    return fn;
}

}  // namespace

void PlaylistController::setPrompts(AskFn ask, CautionFn caution)
{
    askFn() = std::move(ask);
    cautionFn() = std::move(caution);
}

void PlaylistController::ask(const QString &text, std::function<void()> yes, std::function<void()> no)
{
    if (askFn()) {
        askFn()(text, std::move(yes), std::move(no));
        return;
    }
    ChannelHost *mc = ChannelHost::current();
    if (mc && mc->showConfirmDialog(text, QStringLiteral("Confirm"), 2))
        yes();
    else
        no();
}

PlaylistController::PlaylistController(ChannelPanel *pPanel, PgmController *pPgm, PgmController *pPrv)
    : QObject(nullptr),
      m_pClipMng(AppClipManager::instance()),
      m_pPlaylistMng(PlaylistMng::instance()),
      m_pPgm(pPgm),
      m_pPrv(pPrv),
      m_curLoc(-1, -1, -1, false),
      m_workPlaylist(ClipLoc(-1, -1, -1, false), QString()),
      m_pOwnPanel(pPanel)
{
    if (m_pPgm) {
        m_pPgm->m_pPlaylistCtrl = this;
        connect(m_pPgm, &PgmController::sigPlaylistCursorChanged, this, &PlaylistController::cursorChanged);
    }
}

PlaylistController::~PlaylistController()
{
    if (m_pPgm && m_pPgm->m_pPlaylistCtrl == this)
        m_pPgm->m_pPlaylistCtrl = nullptr;
    if (Playlist *pl = curPlaylist())
        if (m_bHolding && pl->panelLockCount > 0)
            --pl->panelLockCount;
}

void PlaylistController::setPgmControllers(PgmController *pPgm, PgmController *pPrv)
{
    for (PgmController *old : {m_pPrv, m_pPgm})
        if (old) {
            if (old->m_pPlaylistCtrl == this)
                old->m_pPlaylistCtrl = nullptr;
            disconnect(old, &PgmController::sigPlaylistCursorChanged, this, &PlaylistController::cursorChanged);
        }
    m_pPgm = pPgm;
    m_pPrv = pPrv;
    if (pPrv) {
        if (pPrv->m_pPlaylistCtrl == this)
            pPrv->m_pPlaylistCtrl = nullptr;
        disconnect(pPrv, &PgmController::sigPlaylistCursorChanged, this, &PlaylistController::cursorChanged);
    }
    if (pPgm) {
        pPgm->m_pPlaylistCtrl = this;
        connect(pPgm, &PgmController::sigPlaylistCursorChanged, this, &PlaylistController::cursorChanged,
                Qt::UniqueConnection);
        updateStoryBoardTitle();
    }
}

void PlaylistController::connectStoryBoard(PlaylistBoard *pBoard)
{
    idbg_api("[%04x] INFO <PlaylistController> %s sync with storyboard: %s", logThreadId(),
             objectName().toLatin1().constData(), pBoard ? "yes" : "no");
    if (!pBoard) {
        if (m_pStoryBoard)
            m_pStoryBoard->detachController(this);
        m_pStoryBoard = nullptr;
        return;
    }
    if (pBoard == m_pStoryBoard)
        return;
    if (m_pStoryBoard)
        m_pStoryBoard->detachController(this);
    m_pStoryBoard = pBoard;
    pBoard->attachController(this);
    updateStoryBoardTitle();
    if (m_iCuePos == -1) {
        if (Playlist *pl = curPlaylist())
            pl->cursor.busy = false;
        m_pStoryBoard->setLoading(false);
    }
}

void PlaylistController::updateStoryBoardTitle()
{
    if (!m_pPgm || !m_pStoryBoard)
        return;
    m_pStoryBoard->setTitle(m_pPgm->channelLabel());
    const XAVCServerController *link = XAVCServerController::current();
    m_pStoryBoard->setHfrWarning(link && !link->localSettings().map21.values().contains(m_pPgm->m_iOutPort));
}

ChannelPanel *PlaylistController::panel(bool bFallback) const
{
    if (m_pOwnPanel)
        return m_pOwnPanel;
    if (m_pPgm && m_pPgm->m_pCtrlPanel)
        return m_pPgm->m_pCtrlPanel;
    if (m_pPrv && m_pPrv->m_pCtrlPanel)
        return m_pPrv->m_pCtrlPanel;
    if (bFallback && m_pPgm && !m_pPrv)
        return m_pPgm->m_pPanel;
    return nullptr;
}

void PlaylistController::beep()
{
    if (ChannelPanel *p = panel(true))
        p->beep();
}

void PlaylistController::showMessage(const QString &text)
{
    if (ChannelPanel *p = panel(true)) {
        if (!text.isEmpty())
            p->showLcdMessage(text, 3000);
        p->beep();
        return;
    }
    if (text.isEmpty())
        return;
    ChannelHost *mc = ChannelHost::current();
    if (mc && mc->anyPanelEnabled())
        return;
    if (cautionFn())
        cautionFn()(text);
    else if (mc)
        mc->showConfirmDialog(text, QStringLiteral("Caution"), 3);
}

void PlaylistController::setLcdMessage(ChannelPanel *p, const QString &text)
{
    p->setLcdText(text);
}

void PlaylistController::setBusy(bool busy)
{
    if (Playlist *pl = curPlaylist())
        pl->cursor.busy = busy;
    if (m_pStoryBoard)
        m_pStoryBoard->setLoading(busy);
}

void PlaylistController::setCurPlaylist(const ClipLoc &loc, bool bCreate, bool bCheckPreRoll)
{
    m_bEffectShown = false;
    Playlist *target = m_pPlaylistMng->getLocalPlaylist(loc);
    Playlist *current = curPlaylist();
    if (current && current == target && current->location.toString() == loc.toString()) {
        m_iCursor = current->cursor.cursorItem;
        updateRollDurations();
        refreshItemClips(false, false);
        refreshPlaylistView(true, 0, true);
        return;
    }
    disconnectPlaylist();
    m_pCurPlaylist = target;
    if (target) {
        // A panel's playlist is held so that the repository keeps it.
        if (bCreate && m_pOwnPanel) {
            ++target->panelLockCount;
            m_bHolding = true;
        }
        ChannelPanel *p = panel(true);
        if (p && p->isPlaylistPanel() && bCheckPreRoll)
            checkPreRoll(true);
        updateRollDurations();
        if (bCreate && target->items.isEmpty() && !target->hasAuxClip()) {
            // Sent without waiting: the manager's playlist change follows.
            if (qvr::QVRMClient *client = qvr::QVRMClient::instance()) {
                QByteArray payload;
                QDataStream ds(&payload, QIODevice::WriteOnly);
                qvr::setupStream(ds);
                ds << m_pPlaylistMng->localServerId << loc.toString();
                client->sendRequest(38, payload, true);
            }
        }
        if (!(m_curLoc == loc))
            m_curLoc = loc;
        updateCutoutState();
        connect(target, &Playlist::sigPlaylistChanged, this, &PlaylistController::playlistChanged);
        connect(target, &Playlist::sigAVSyncChanged, this, &PlaylistController::slotAVSyncChanged);
        m_iCursor = target->cursor.cursorItem;
        if (target->cursor.playingOut) {
            target->cursor.insertMode = 0;
            updateEditState(1);
        } else {
            updateEditState(0);
        }
        refreshItemClips(false, false);
        refreshPlaylistView(true, 0, true);
    } else {
        m_curLoc = loc;
    }
    m_bSwapMode = false;
}

void PlaylistController::disconnectPlaylist()
{
    Playlist *pl = curPlaylist();
    if (!pl)
        return;
    if (m_iAction != 0 && m_iAction != 23 && m_iAction != 24) {
        doAction(0);
    } else if (m_iAction == 23 || m_iAction == 24) {
        m_iAction = 0;
        if (m_pStoryBoard)
            m_pStoryBoard->setOverwriteEnabled(pl->cursor.panelMode == 0 && !pl->hasAudioSplit());
        pl->cursor.editMode = 0;
        pl->cursor.trimMode = 0;
    }
    pl->cursor.insertMode = 0;
    disconnect(pl, nullptr, this, nullptr);
    if (m_bHolding && pl->panelLockCount > 0)
        --pl->panelLockCount;
    m_bHolding = false;
    m_pCurPlaylist = nullptr;
}

void PlaylistController::selectItem(int iPos, bool bFromTop)
{
    Playlist *pl = curPlaylist();
    if (!m_pPgm) {
        m_iCursor = iPos;
        if (m_pStoryBoard && !m_pStoryBoard->isLoading())
            m_pStoryBoard->setCurrentItem(iPos, true);
        return;
    }
    if (!pl || iPos < 0 || iPos >= pl->items.size())
        return;
    m_iCuePos = iPos;
    setBusy(true);
    const bool trims = m_iAction == 23 || m_iAction == 24;
    const int offset = (bFromTop && iPos == 0) ? 0 : (trims ? 0 : m_iPreRoll);
    m_pPgm->cueup(pl->cueTimecodeOf(iPos, offset, trims), 1, false, 0, !bFromTop);
}

void PlaylistController::cursorChanged(int iPos)
{
    Playlist *pl = curPlaylist();
    if (!pl || !m_pPgm)
        return;
    const SettingData *s = SettingData::current();
    const XAVCServerController *link = XAVCServerController::current();
    if (m_pPrv && s && s->m_bEffectByTwoPorts && link && link->localSettings().flag20 && s->m_iPanelMode == 0) {
        const bool shown = pl->cursor.inEffect;
        // The preview channel's effect control comes with its control mode.
        m_bEffectShown = shown;
    }
    const bool moved = iPos != m_iCursor;
    m_iCursor = iPos;
    if (m_iCuePos != -1 && (iPos == m_iCuePos || (pl->cursor.jumpTotal != 0 && iPos > m_iCuePos))) {
        m_iCuePos = -1;
        setBusy(false);
        m_iLastCursor = iPos;
    } else if (m_iCuePos == -1) {
        m_iLastCursor = iPos;
    }
    ChannelPanel *p = panel(false);
    if (!(m_pPgm->m_bCtrl != 0 || !p || p->leverControl()))
        return;
    if (m_pStoryBoard && !m_pStoryBoard->isLoading())
        m_pStoryBoard->setCurrentItem(iPos, true);
    if (!p)
        return;
    if (m_pStoryBoard && p->action() == 9 && p->isPlaylistPanel()) {
        const int width = (s && s->m_bPLSamllSize) ? 119 : 245;
        m_pStoryBoard->setRowScroll(m_iCursor >= 2 ? (m_iCursor - 1) * width : 0);
    }
    if (moved) {
        if (m_pPrv && m_iCuePos == -1 && p->action() == 9 && iPos + 1 < pl->items.size())
            m_pPrv->loadPlaylistItem(pl->items[iPos + 1], 1, false);
        if (p->action() == 8 || p->action() == 9)
            p->updateSoftKeys(false);
    }
    if (m_bLoading)
        return;
    setLcdMessage(p, QStringLiteral("Rem.") + pl->cursor.remainText);
    if (m_iCuePos == -1)
        setLcdMessage(p, QStringLiteral("Pos:%1").arg(m_iCursor));
    const int m = pl->cursor.editMode;
    const bool e = pl->cursor.editFlag;
    if (m == 3)
        setLcdMessage(p, pl->cursor.speedText);
    if (m == 21 || m == 2 || (m == 22 && e) || m == 1 || m == 19)
        setLcdMessage(p, pl->cursor.videoEffectText);
    if (m == 22 || m == 2 || (m == 21 && e) || m == 1)
        setLcdMessage(p, pl->cursor.audioEffectText);
}

void PlaylistController::refreshPlaylistView(bool bRebuild, int iScrollTo, bool bLcd)
{
    Playlist *pl = curPlaylist();
    if (!pl)
        return;
    if (m_pStoryBoard) {
        if (bRebuild)
            m_pStoryBoard->showPlaylist(pl, iScrollTo != 0);
        else
            m_pStoryBoard->refreshAudioFlags(pl);
        m_pStoryBoard->setOverwriteEnabled(m_iAction == 0 && pl->cursor.panelMode == 0 && !pl->hasAudioSplit());
        bool outOfSync = false;
        for (const PlaylistItem &item : pl->items)
            outOfSync = outOfSync || (item.avSyncCandidate && !item.avInSync);
        m_pStoryBoard->setAudioNotEqualShown(outOfSync);
    }
    ChannelPanel *p = panel(false);
    if (!bLcd || !p)
        return;
    bool wrote = false;
    if ((m_pPgm && m_pPgm->m_bCtrl) || m_pPrv) {
        const PgmController *c = m_pPgm ? m_pPgm : m_pPrv;
        setLcdMessage(p, QStringLiteral("PGM\r") + c->channelLabel());
        wrote = true;
    }
    if (!p->isPlaylistPanel() || wrote)
        p->setLcdPlaylist(pl);
    setLcdMessage(p, QStringLiteral("Pos: %1").arg(m_iCursor));
    if (p->lcdPlaylist() && p->lcdPlaylist()->location.toString() == pl->location.toString())
        setLcdMessage(p, QStringLiteral("ActivePLPos:%1").arg(m_iCursor));
}

void PlaylistController::slotShowPlaylist()
{
    if (m_pStoryBoard && curPlaylist())
        m_pStoryBoard->showPlaylist(curPlaylist(), false);
}

void PlaylistController::slotAVSyncChanged(bool bChanged)
{
    if (curPlaylist() && m_pStoryBoard)
        m_pStoryBoard->setAudioNotEqualShown(bChanged);
}

void PlaylistController::tryCancelCurrentAction(int iItem)
{
    if (iItem != m_iCursor)
        cancelAction();
}

void PlaylistController::playCurPlaylist() { idbg_api("[%04x] DEBUG <PlaylistController> play current playlist", logThreadId()); }

void PlaylistController::selectCurPlaylistItem(int iPos)
{
    Playlist *pl = curPlaylist();
    if (pl && pl->cursor.playingOut)
        return;
    idbg_api("[%04x] DEBUG <PlaylistController> select playlist item %d", logThreadId(), iPos);
    if (iPos != m_iCursor)
        tryCancelCurrentAction(iPos);
    selectItem(iPos, false);
    m_iSelected = iPos;
}

void PlaylistController::curPlaylistItemDbClicked(int iPos)
{
    Playlist *pl = curPlaylist();
    if (pl && pl->cursor.playingOut)
        return;
    idbg_api("[%04x] DEBUG <PlaylistController> dbclick playlist item %d", logThreadId(), iPos);
    if (!m_pPrv || !pl || iPos < 0 || iPos >= pl->items.size())
        return;
    const PlaylistItem &item = pl->items[iPos];
    if (AppClipObj *clip = m_pClipMng->getClip(item.serverId, ClipNum::fromString(item.clipId)))
        m_pPrv->loadClip(clip, -1, 0, true);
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
    return p->hasAuxClip() && p->auxItem.serverId == serverId && p->auxItem.clipId == text;
}

bool PlaylistController::isAllLocalEditable() const
{
    const Playlist *p = curPlaylist();
    return p && p->allItemsOnServer(QString()) && p->cursor.insertMode != 2;
}

bool PlaylistController::isPlaylistComplete() const
{
    const SettingData *s = SettingData::current();
    if (s && s->PreviewWithDummyClip)
        return true;
    const Playlist *p = curPlaylist();
    return p && !p->hasMissingItem();
}

QVector<ServerClipId> PlaylistController::localClipIds(bool bDummyOnly) const
{
    QVector<ServerClipId> out;
    const Playlist *p = curPlaylist();
    if (!p)
        return out;
    for (const PlaylistItem &item : p->items) {
        if (item.isLocal || (bDummyOnly && !item.flag20))
            continue;
        const ServerClipId id = item.serverClipId();
        if (!out.contains(id))
            out.append(id);
    }
    return out;
}
