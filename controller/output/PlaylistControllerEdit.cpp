// Editing the current playlist: new items from clips, insertions through one
// engine that tries the result on a scratch copy, removal, moves, the aux
// clip, sorting and the limit messages.
#include "PlaylistController.h"

#include "AppClipManager.h"
#include "AppClipObj.h"
#include "ControllerLog.h"
#include "KhErrLogApi.h"
#include "ChannelPanel.h"
#include "PgmController.h"
#include "PlaylistMng.h"
#include "QVRMClient.h"
#include "SettingData.h"
#include "PlaylistBoard.h"
#include "XAVCServerController.h"

namespace {

constexpr int kHfrCodec = 8;

bool localKind21()
{
    const XAVCServerController *link = XAVCServerController::current();
    return link && link->localSettings().model == qvr::ServerSettings::kModelRXC7100;
}

Playlist scratchCopy(const Playlist &pl)
{
    Playlist scratch(ClipLoc(-1, -1, -1, false), QString());
    scratch.items = pl.items;
    scratch.auxItem = pl.auxItem;
    scratch.cursor.insertMode = pl.cursor.insertMode;
    return scratch;
}

}  // namespace

PlaylistItem PlaylistController::makeItem(const AppClipObj *clip) const
{
    Playlist *pl = curPlaylist();
    if (!clip || !pl) {
        PlaylistItem empty;
        empty.speed = 7;
        return empty;
    }
    PlaylistItem item = PlaylistItem::fromClip(clip);
    const SettingData *s = SettingData::current();
    if (s && s->m_iDefaultSpdForHfrClip == 1) {
        item.speed = 100;
        item.duration = item.videoOut - item.videoIn + 1;
    }
    if (pl->canUseEffects() && s) {
        item.videoFxDuration = qint32(s->m_iVideoEffectDur);
        item.audioFxDuration = qint32(s->m_iAudioEffectDur);
        if (s->m_iDefaultEffectMode != 1) {
            item.videoFxType = s->m_iDefaultEffectMode == 2 ? 2 : 1;
            item.audioFxType = s->m_iDefaultEffectMode == 2 ? 0 : 1;
        }
    }
    return item;
}

bool PlaylistController::canAddClip(Playlist *pl, const AppClipObj *clip) const
{
    if (!pl || !clip)
        return false;
    const XAVCServerController *link = XAVCServerController::current();
    const QString localId = m_pPlaylistMng->localServerId;
    const bool local = clip->serverIdText() == localId && !clip->isNetworkCopy;
    Playlist *cur = curPlaylist();
    if (cur && cur->cursor.playingOut) {
        if (!m_pPgm || clip->serverIdText() != localId || clip->isNetworkCopy || qAbs(m_pPgm->m_iCurSpeed) > 100)
            return false;
        if (!cur->items.isEmpty()) {
            const AppClipObj *first = pl->items.isEmpty() ? nullptr : pl->items.first().clip.get();
            const cmn::timecode_format fmt = first ? cmn::timecode_format_of_rate(first->frameRate, first->dropFrame)
                                                   : cmn::timecode_format_of_rate(30, false);
            if (pl->cursor.remainingFrames < packedTcToFrames(fmt, 0x00000100))
                return false;
        }
    }
    if (clip->clipState != 2 || !link || !link->isClipFormatPlayable(clip))
        return false;
    const QString server = clip->isNetworkCopy ? clip->sourceServerId : clip->serverIdText();
    if (!link->getServerInfoCopy(server).flag7)
        return false;
    if (localKind21() && !local)
        return false;
    return true;
}

bool PlaylistController::canInsertPlaylist(Playlist *pSrc) const
{
    Playlist *cur = curPlaylist();
    if (!pSrc || !cur || pSrc->items.isEmpty())
        return false;
    if (pSrc->serverId == cur->serverId && pSrc->location == cur->location)
        return false;
    if (pSrc->serverId == m_pPlaylistMng->localServerId)
        return true;
    const XAVCServerController *link = XAVCServerController::current();
    if (!link)
        return false;
    const qvr::ServerInfo info = link->getServerInfoCopy(pSrc->serverId);
    return !(info.value17 == 21 && !info.flag16);
}

bool PlaylistController::tryInsertItems(Playlist *pl, int pos, const QVector<PlaylistItem> &items, bool bMarkFirst,
                                        int *code) const
{
    Playlist scratch = scratchCopy(*pl);
    int p = pos;
    for (int i = 0; i < items.size(); ++i)
        scratch.insertItem(p++, items[i], 2, bMarkFirst && i == 0);
    return Playlist::validate(scratch, code);
}

void PlaylistController::insertItems(Playlist *pl, int iPos, const QVector<PlaylistItem> &items, int as,
                                     InsertCallback callback, bool bUseInsertMode, bool bMarkFirst)
{
    auto done = [callback](bool ok, int pos, bool extra) {
        if (callback)
            callback(ok, pos, extra);
    };
    if (!pl) {
        done(false, -1, false);
        return;
    }
    const bool allLocal = pl->allItemsOnServer(QString());
    bool hadHfr = false;
    for (const PlaylistItem &item : pl->items)
        hadHfr = hadHfr || (item.clip && item.clip->codec == kHfrCodec);
    QVector<PlaylistItem> kept;
    bool keptRemote = false;
    bool keptHfr = false;
    const QString localId = m_pPlaylistMng->localServerId;
    for (const PlaylistItem &item : items) {
        if (!canAddClip(pl, item.clip.get()))
            continue;
        kept.append(item);
        keptRemote = keptRemote || item.clip->serverIdText() != localId || item.clip->isNetworkCopy;
        keptHfr = keptHfr || item.clip->codec == kHfrCodec;
    }
    if (kept.isEmpty()) {
        done(false, -1, false);
        return;
    }
    const SettingData *s = SettingData::current();
    int pos = iPos;
    if (bUseInsertMode && s && s->m_iInsertInPlaylistMode != 0)
        pos = iPos + 1;
    pos = qBound(0, pos, pl->items.size());
    int code = 0;
    if (!tryInsertItems(pl, pos, kept, bMarkFirst, &code)) {
        showEditError(code);
        done(false, pos, false);
        return;
    }
    const XAVCServerController *link = XAVCServerController::current();
    const bool twoPortEffects = link && link->localSettings().flag20 && s && s->m_bEffectByTwoPorts;
    const bool needFirst = allLocal && keptRemote;
    const bool needSecond = keptHfr && !pl->items.isEmpty() && !hadHfr && !twoPortEffects;
    QPointer<Playlist> guard(pl);
    QPointer<PlaylistController> self(this);
    auto second = [=](bool afterFirst) {
        const QString text =
            QStringLiteral("Insert RXC HFR-D clip will cause all effects\n of %1 to be cleared, continue?")
                .arg(pl->location.toString());
        ask(
            text,
            [=]() {
                if (!self || !guard)
                    return;
                commitInsert(guard, pos, kept, as, true, true, true);
                if (afterFirst)
                    if (ChannelPanel *p = panel(true))
                        p->setDataFlag(11, false);
                done(true, pos, true);
            },
            [=]() { done(false, pos, true); });
    };
    if (needFirst) {
        const QString text =
            QStringLiteral("Insert network clip will cause all audio split and\nswap data of %1 to be cleared, continue?")
                .arg(pl->location.toString());
        ask(
            text,
            [=]() {
                if (!self || !guard)
                    return;
                if (!needSecond) {
                    commitInsert(guard, pos, kept, as, true, false, bMarkFirst);
                    done(true, pos, false);
                    QMetaObject::invokeMethod(this, "cleanupCurrentPlaylist", Qt::QueuedConnection);
                    return;
                }
                if (ChannelPanel *p = panel(true)) {
                    p->popAction();
                    p->setDataFlag(11, true);
                }
                second(true);
            },
            [=]() { done(false, pos, false); });
        return;
    }
    if (needSecond) {
        second(false);
        return;
    }
    commitInsert(pl, pos, kept, as, false, false, bMarkFirst);
    done(true, pos, false);
}

void PlaylistController::commitInsert(Playlist *pl, int pos, const QVector<PlaylistItem> &items, int as,
                                      bool bClearSplits, bool bClearEffects, bool bMarkFirst)
{
    cancelAction();
    const bool blocked = pl->blockSignals(true);
    if (!pl->cursor.playingOut) {
        pl->cursor.cursorItem = pos;
        if (pl == curPlaylist())
            m_iCursor = m_iSelected = pos;
    }
    const int first = pos;
    for (int i = 0; i < items.size(); ++i) {
        const PlaylistItem &item = items[i];
        if (!item.isLocal) {
            // The clip cache holds every server's clips: the GUI thread does
            // not wait for the manager here.
            const AppClipObj *known = m_pClipMng->getClip(item.serverId, ClipNum::fromString(item.clipId));
            if (known && known->fileData1.isEmpty())
                continue;
        }
        pl->insertItem(pos++, item, as, bMarkFirst && i == 0);
    }
    if (bClearSplits || !pl->allItemsOnServer(QString()))
        pl->clearAudioSplits();
    if (bClearEffects)
        for (PlaylistItem &item : pl->items) {
            item.videoFxType = item.audioFxType = 0;
            item.videoFxDuration = item.audioFxDuration = 0;
        }
    pl->blockSignals(blocked);
    const int reason = pl->cursor.insertMode == 2 ? 26 : (items.size() == 1 ? 6 : 11);
    QMetaObject::invokeMethod(pl, "sigPlaylistChanged", Qt::QueuedConnection, Q_ARG(int, reason), Q_ARG(int, first),
                              Q_ARG(int, as));
}

void PlaylistController::insertClip(int iPos, const ClipNum &iClip, PlaylistItem *pNewItem)
{
    idbg_api("[%04x] DEBUG <PlaylistController> insert clip %s to position %d", logThreadId(),
             iClip.toString().toLatin1().constData(), iPos);
    Playlist *cur = curPlaylist();
    if (!cur)
        return;
    QPointer<PlaylistController> self(this);
    if (iClip.loc.isPlaylist()) {
        if (cur->cursor.playingOut)
            return;
        Playlist *src = m_pPlaylistMng->getPlaylist(m_pPlaylistMng->currentServerId, iClip.loc);
        if (!src || src->items.isEmpty() || (src->location == cur->location && src->serverId == cur->serverId)) {
            idbg_api("[%04x] DEBUG <PlaylistController> Cannot insert: %s", logThreadId(),
                     iClip.loc.toString().toLatin1().constData());
            return;
        }
        setBusy(true);
        insertItems(cur, iPos, src->items, 1, [self](bool ok, int, bool) {
            if (self && !ok)
                self->setBusy(false);
        }, false, true);
        return;
    }
    if (cur->cursor.playingOut)
        iPos = cur->items.size();
    AppClipObj *clip = m_pClipMng->getLocalClip(iClip);
    if (!clip || !canAddClip(cur, clip))
        return;
    setBusy(true);
    insertItems(cur, iPos, {makeItem(clip)}, 0, [self, pNewItem](bool ok, int pos, bool) {
        if (!self)
            return;
        Playlist *pl = self->curPlaylist();
        if (ok && pNewItem && pl && pos >= 0 && pos < pl->items.size()) {
            *pNewItem = pl->items[pos];
            return;
        }
        self->setBusy(false);
    }, false, true);
}

bool PlaylistController::canInsertClipToCurPlaylist(int iPos, const ClipNum &iClip)
{
    Playlist *cur = curPlaylist();
    if (!cur)
        return false;
    if (iClip.loc.isPlaylist()) {
        if (cur->cursor.playingOut || cur->cursor.insertMode == 2)
            return false;
        Playlist *src = m_pPlaylistMng->getPlaylist(m_pPlaylistMng->currentServerId, iClip.loc);
        if (!canInsertPlaylist(src))
            return false;
        // The drop is offered for the items the insertion would keep; it
        // checks every item again.
        Playlist scratch = scratchCopy(*cur);
        QVector<PlaylistItem> wanted;
        for (const PlaylistItem &item : src->items)
            if (canAddClip(cur, item.clip.get()))
                wanted.append(item);
        int p = qMin(qMax(iPos, 0), scratch.items.size());
        for (const PlaylistItem &item : wanted)
            scratch.insertItem(p++, item, 2, true);
        return Playlist::validate(scratch);
    }
    AppClipObj *clip = m_pClipMng->getLocalClip(iClip);
    if (!canAddClip(cur, clip))
        return false;
    return cur->canInsertItem(iPos, makeItem(clip));
}

void PlaylistController::insertClipAt(bool bAtEnd)
{
    Playlist *cur = curPlaylist();
    if (!m_pPrv || !cur)
        return;
    const int pos = bAtEnd ? cur->items.size() : m_iCursor;
    const PlaylistItem &onChannel = m_pPrv->m_item;
    if (onChannel.clip && onChannel.clip->clipState == 2 && !onChannel.clipId.isEmpty() && onChannel.videoIn >= 0 &&
        onChannel.videoIn <= onChannel.videoOut) {
        AppClipObj *clip = m_pClipMng->getClip(onChannel.serverId, ClipNum::fromString(onChannel.clipId));
        if (!canAddClip(cur, clip)) {
            beep();
            return;
        }
        PlaylistItem item = makeItem(clip);
        item.videoIn = item.audioIn = onChannel.videoIn;
        item.videoOut = item.audioOut = onChannel.videoOut;
        item.recomputeDuration();
        insertItems(cur, pos, {item}, 1, nullptr, true, true);
        return;
    }
    AppClipObj *clip = m_pClipMng->getClip(m_pPrv->m_strClipServerId, m_pPrv->m_clipNum);
    if (!canAddClip(cur, clip)) {
        beep();
        return;
    }
    insertItems(cur, pos, {makeItem(clip)}, 1, nullptr, true, true);
}

void PlaylistController::insertClipAtCursor(AppClipObj *clip)
{
    Playlist *cur = curPlaylist();
    if (!cur || cur->cursor.playingOut)
        return;
    insertItems(cur, m_pPgm ? m_iCursor : cur->cursor.cursorItem, {makeItem(clip)}, 1, nullptr, true, true);
}

void PlaylistController::insertClips(int iPos, const QVector<AppClipObj *> &clips, InsertCallback callback)
{
    Playlist *cur = curPlaylist();
    if (!cur) {
        if (callback)
            callback(false, -1, false);
        return;
    }
    QVector<PlaylistItem> items;
    for (AppClipObj *clip : clips)
        items.append(makeItem(clip));
    insertItems(cur, iPos, items, 1, std::move(callback), true, true);
}

void PlaylistController::showEditError(int iCode)
{
    QString text;
    Playlist *cur = curPlaylist();
    if (iCode == 1)
        text = QStringLiteral("The duration of playlist should not over 24 hours.");
    else if (iCode == 2)
        text = QStringLiteral("Can not add clip to %1. \nThe maximum number of clips in each playlist is %2.")
                   .arg(cur ? cur->location.toString() : m_curLoc.toString())
                   .arg(playlistItemLimit());
    else if (iCode == 3 && cur && cur->cursor.insertMode == 2)
        text = QStringLiteral("After overwrite, any clip needs over 10 frames.");
    if (panel(true)) {
        showMessage(text);
        return;
    }
    if (!text.isEmpty())
        showMessage(text);
}

void PlaylistController::clearCurPlaylist(int as)
{
    idbg_api("[%04x] DEBUG <PlaylistController> clear current playlist", logThreadId());
    Playlist *cur = curPlaylist();
    if (!cur)
        return;
    setAuxClip(ClipNum(), 2);
    if (!cur->allItemsOnServer(QString()))
        m_bLocalStateChanged = true;
    cur->clear(as);
    m_iCursor = 0;
}

void PlaylistController::clearCurPlaylistItem(int iPos, int as)
{
    idbg_api("[%04x] DEBUG <PlaylistController> clear current playlist item %d", logThreadId(), iPos);
    Playlist *cur = curPlaylist();
    if (!cur || iPos < 0 || iPos >= cur->items.size())
        return;
    const bool allLocal = cur->allItemsOnServer(QString());
    bool allowed = true;
    if (!allLocal || cur->cursor.insertMode == 2) {
        Playlist scratch = scratchCopy(*cur);
        scratch.takeItem(iPos, 2, true);
        allowed = scratch.items.isEmpty() || Playlist::validate(scratch);
        if (scratch.allItemsOnServer(QString()) != allLocal)
            m_bLocalStateChanged = true;
    }
    if (!allowed) {
        if (cur->cursor.insertMode == 2) {
            refreshPlaylistView(true, 0, true);
            if (iPos + 1 < cur->items.size())
                showMessage(QStringLiteral("[%1] Not enough duration.").arg(cur->items[iPos + 1].clipNumText()));
        }
        return;
    }
    if (m_pPrv)
        m_pPrv->loadPlaylistItem(cur->items[iPos], 0, true);
    cur->takeItem(iPos, as, true);
    m_iCursor = iPos < cur->items.size() ? iPos : cur->items.size() - 1;
}

void PlaylistController::moveCurPlaylistItem(int iOldPos, int iNewPos, int as)
{
    idbg_api("[%04x] DEBUG <PlaylistController> move playlist item from %d to %d", logThreadId(), iOldPos, iNewPos);
    Playlist *cur = curPlaylist();
    if (iOldPos == iNewPos || !cur)
        return;
    if (cur->cursor.insertMode == 2) {
        beep();
        return;
    }
    if (iOldPos < 0 || iOldPos >= cur->items.size())
        return;
    const PlaylistItem item = cur->takeItem(iOldPos, 2, true);
    cur->insertItem(iNewPos, item, 2, true);
    cur->updateAvSync();
    emit cur->sigPlaylistChanged(8, iOldPos | (iNewPos << 16), as);
    m_iCursor = iNewPos;
}

void PlaylistController::setAuxClip(const ClipNum &iClip, int as)
{
    Playlist *cur = curPlaylist();
    if (!cur || localKind21() || cur->cursor.playingOut)
        return;
    PlaylistItem item;
    if (AppClipObj *clip = iClip.isValid() ? m_pClipMng->getLocalClip(iClip) : nullptr) {
        const QString localId = m_pPlaylistMng->localServerId;
        if (clip->clipState == 1 || clip->serverIdText() != localId || clip->isNetworkCopy)
            return;
        item = PlaylistItem::fromClip(clip);
    }
    item.isAux = true;
    cur->setAuxItem(item, as);
    for (PgmController *c : {m_pPgm, m_pPrv})
        if (c && c->m_pCtrlPanel)
            c->m_pCtrlPanel->updateSoftKeys(false);
}

bool PlaylistController::canSetAuxClip(const ClipNum &iClip)
{
    Playlist *cur = curPlaylist();
    if (!cur || localKind21())
        return false;
    AppClipObj *clip = m_pClipMng->getLocalClip(iClip);
    const XAVCServerController *link = XAVCServerController::current();
    return clip && !clip->isNetworkCopy && clip->serverIdText() == m_pPlaylistMng->localServerId &&
           clip->clipState == 2 && link && link->isClipFormatPlayable(clip) && clip->fileValue <= 1;
}

bool PlaylistController::hasAuxClip()
{
    Playlist *cur = curPlaylist();
    return cur && cur->hasAuxClip();
}

void PlaylistController::sortByTc()
{
    Playlist *cur = curPlaylist();
    if (!cur || cur->items.size() <= 1)
        return;
    QPointer<Playlist> guard(cur);
    ask(QStringLiteral("Sort all clips by TC IN?\nWARNING: All audio split data will be deleted."),
        [guard]() {
            if (guard)
                guard->sortByTcIn();
        },
        []() {});
}

void PlaylistController::addMadeClip(int iPos, AppClipObj *clip, int iIn, int iOut)
{
    Playlist *cur = curPlaylist();
    if (!cur || iPos < 0 || iPos >= cur->items.size() || !canAddClip(cur, clip))
        return;
    const PlaylistItem old = cur->items[iPos];
    // The trial runs on a copy, which lives until the insertion reports.
    auto copy = std::make_shared<Playlist>(*cur);
    if (cur->cursor.insertMode != 2)
        copy->takeItem(iPos, 2, true);
    PlaylistItem item = PlaylistItem::fromClip(clip);
    item.swapPoints = old.swapPoints;
    item.videoFxDuration = old.videoFxDuration;
    item.audioFxDuration = old.audioFxDuration;
    item.videoFxType = old.videoFxType;
    item.audioFxType = old.audioFxType >= 2 ? 0 : old.audioFxType;
    item.speed = old.playSpeed() * item.frameRatio() / old.frameRatio();
    item.videoIn = item.audioIn = iIn;
    item.videoOut = item.audioOut = iOut;
    item.recomputeDuration();
    item.videoSplitType = old.videoSplitType;
    item.videoSplitOffset = old.videoSplitOffset;
    QPointer<PlaylistController> self(this);
    insertItems(copy.get(), iPos, {item}, 2, [self, copy, item, old](bool ok, int pos, bool extra) {
        if (self)
            self->finishMadeClipInsert(ok, pos, extra, item, old);
    }, false, false);
}

void PlaylistController::finishMadeClipInsert(bool bOk, int iPos, bool bExtra, const PlaylistItem &item,
                                              const PlaylistItem &old)
{
    Playlist *cur = curPlaylist();
    if (bOk && cur && iPos >= 0 && iPos < cur->items.size()) {
        const bool overwrite = cur->cursor.insertMode == 2;
        const bool blocked = cur->blockSignals(true);
        if (overwrite)
            cur->overwriteItem(iPos, item, 2);
        else
            cur->items[iPos] = item;
        bool splitCleared = false;
        if (cur->items[iPos].isLocal) {
            if (old.videoSplitOffset != 0)
                cur->setRequestedSplit(iPos, old.videoSplitType, old.videoSplitOffset);
            if (iPos + 1 < cur->items.size() && cur->items[iPos + 1].isLocal &&
                cur->items[iPos + 1].videoSplitOffset != 0)
                cur->setRequestedSplit(iPos + 1, cur->items[iPos + 1].videoSplitType,
                                       cur->items[iPos + 1].videoSplitOffset);
        } else if (old.videoSplitOffset != 0 || old.audioSplitOffset != 0 || cur->hasAudioSplit()) {
            cur->clearAudioSplits();
            splitCleared = true;
        }
        cur->updateAvSync();
        cur->blockSignals(blocked);
        const int reported = (bExtra || splitCleared || overwrite) ? -1 : iPos;
        QMetaObject::invokeMethod(this, "playlistChanged", Qt::QueuedConnection, Q_ARG(int, 25), Q_ARG(int, reported),
                                  Q_ARG(int, 1));
    }
    if (ChannelPanel *p = panel(true)) {
        p->updateSoftKeys(false);
        if (bExtra)
            p->setDataFlag(12, true);
    }
}
