#include "PlaylistMng.h"

#include "AppClipManager.h"
#include "AppClipObj.h"
#include "QVRMClient.h"

namespace {

ClipLoc flipped(ClipLoc loc)
{
    loc.remote = !loc.remote;
    return loc;
}

// Whether the browser side a location names shows the server.
bool sideShows(const ClipLoc &loc, const QString &serverId, const QString &localSide, const QString &networkSide)
{
    return (loc.remote ? networkSide : localSide) == serverId;
}

bool hasContent(const Playlist &pl) { return !pl.items.isEmpty() || pl.hasAuxClip(); }

}  // namespace

void fillPlaylistCells(const QVector<AppClipObj *> &cells, const Playlist *playlist)
{
    const bool content = playlist && hasContent(*playlist);
    if (cells.size() >= 4) {
        AppClipObj *c1 = cells[0];
        c1->clipIdText = playlist ? playlist->location.toString() : QString();
        c1->clipName = playlist ? playlist->name : QString();
        if (!content) {
            for (int i = 1; i < 4; ++i) {
                cells[i]->clipIdText.clear();
                cells[i]->clipName.clear();
            }
            c1->archived = false;
            c1->archiveFailed = false;
            c1->archiveProgress = -1;
        } else {
            cells[1]->clipIdText = QStringLiteral("%1").arg(playlist->items.size(), 3, 10, QLatin1Char('0'));
            cells[1]->clipName = QStringLiteral("Clips");
            cells[2]->clipIdText = QStringLiteral("Dur.");
            cells[2]->clipName = playlist->totalDurationText();
            cells[3]->clipIdText = QStringLiteral("Aux.");
            cells[3]->clipName = playlist->hasAuxClip() ? playlist->auxItem.clipNum.toString() : QString();
        }
    }
    for (AppClipObj *cell : cells)
        cell->clipState = content ? 2 : 0;
}

PlaylistMng *PlaylistMng::instance()
{
    static PlaylistMng *s = new PlaylistMng;
    return s;
}

Playlist *PlaylistMng::localPlaylistLocked(const ClipLoc &loc)
{
    std::shared_ptr<Playlist> &entry = localPlaylists[loc];
    if (!entry)
        entry = std::make_shared<Playlist>(loc, localServerId);
    return entry.get();
}

Playlist *PlaylistMng::getLocalPlaylist(const ClipLoc &loc)
{
    QMutexLocker lock(&localLock);
    return localPlaylistLocked(loc);
}

Playlist *PlaylistMng::getPlaylist(const QString &serverId, const ClipLoc &loc)
{
    if (serverId == localServerId)
        return getLocalPlaylist(loc);
    QMutexLocker lock(&serverLock);
    std::shared_ptr<Playlist> &entry = serverPlaylists[serverId][loc];
    if (!entry)
        entry = std::make_shared<Playlist>(loc, serverId);
    return entry.get();
}

QList<ClipLoc> PlaylistMng::renameClipInPlaylists(const QString &serverId, const ClipNum &clip, bool nameChanged)
{
    QList<ClipLoc> changed;
    const AppClipObj *record = AppClipManager::instance()->getClip(serverId, clip);
    if (!record)
        return changed;
    const QString clipId = clip.toString();
    QList<Playlist *> walked;
    {
        QMutexLocker lock(&localLock);
        for (const std::shared_ptr<Playlist> &pl : qAsConst(localPlaylists)) {
            if (!pl)
                continue;
            bool uses = false;
            for (const PlaylistItem &item : pl->items)
                uses = uses || (item.serverId == serverId && item.clipId == clipId);
            if (!uses)
                continue;
            pl->updateClip(serverId, clipId, record);
            changed << pl->location;
            walked << pl.get();
        }
    }
    // Local playlists are never removed, so the pointers outlive the lock.
    if (nameChanged)
        for (Playlist *pl : qAsConst(walked))
            updatePlaylistCells(pl);
    return changed;
}

QList<ClipLoc> PlaylistMng::removeClipFromPlaylists(const ServerClipId &clip)
{
    QList<ClipLoc> changed;
    QList<Playlist *> walked;
    {
        QMutexLocker lock(&localLock);
        for (const std::shared_ptr<Playlist> &pl : qAsConst(localPlaylists)) {
            if (!pl)
                continue;
            const int before = pl->items.size();
            pl->removeClip(clip.serverId, clip.clipId);
            if (pl->items.size() != before)
                changed << pl->location;
            walked << pl.get();
        }
    }
    // Local playlists are never removed, so the pointers outlive the lock;
    // renaming signals, and a slot may look playlists up.
    for (Playlist *pl : qAsConst(walked)) {
        if (!hasContent(*pl) && pl->panelLockCount <= 0)
            qvr::QVRMClient::deletePlaylist(pl->serverId, pl->location.toString());
        if (pl->items.isEmpty())
            pl->setName(QString());
        updatePlaylistCells(pl);
    }
    return changed;
}

void PlaylistMng::copyPlaylist(const ClipLoc &source, const ClipLoc &destination, const QString &sourceServerId)
{
    if (!source.isValid() || !destination.isValid() || !source.isPlaylist() || !destination.isPlaylist())
        return;
    std::shared_ptr<Playlist> src;
    if (sourceServerId == localServerId) {
        QMutexLocker lock(&localLock);
        src = localPlaylists.value(source);
    } else {
        QMutexLocker lock(&serverLock);
        src = serverPlaylists.value(sourceServerId).value(source);
    }
    if (!src)
        return;
    Playlist *dest = getPlaylist(localServerId, destination);
    if (dest == src.get())
        return;
    const qint32 insertMode = dest->cursor.insertMode;
    dest->assign(*src);
    dest->location = destination;
    dest->serverId = localServerId;
    dest->cursor.insertMode = insertMode;
    updatePlaylistCells(dest);
}

void PlaylistMng::updatePlaylistCells(const Playlist *playlist)
{
    if (!playlist)
        return;
    AppClipManager *cache = AppClipManager::instance();
    const QString localSide = cache->localId();
    const QString networkSide = cache->networkId();
    const ClipLoc loc = playlist->location;
    if (sideShows(loc, playlist->serverId, localSide, networkSide))
        fillPlaylistCells(cache->getClipsOfAllCams(loc), playlist);
    if (sideShows(flipped(loc), playlist->serverId, localSide, networkSide))
        fillPlaylistCells(cache->getClipsOfAllCams(flipped(loc)), playlist);
}

void PlaylistMng::refreshPlaylist(const QString &serverId, const ClipLoc &loc)
{
    if (!loc.isPlaylist())
        return;
    AppClipManager *cache = AppClipManager::instance();
    const QString localSide = cache->localId();
    const QString networkSide = cache->networkId();
    const ClipLoc other = flipped(loc);
    if (serverId == localServerId) {
        QMutexLocker lock(&localLock);
        const Playlist *pl = localPlaylists.value(loc).get();
        if (sideShows(loc, serverId, localSide, networkSide))
            fillPlaylistCells(cache->getClipsOfAllCams(loc), pl);
        if (sideShows(other, serverId, localSide, networkSide))
            fillPlaylistCells(cache->getClipsOfAllCams(other), pl);
        return;
    }
    QMutexLocker lock(&serverLock);
    const Playlist *pl = serverPlaylists.value(serverId).value(loc).get();
    if (sideShows(loc, serverId, localSide, networkSide))
        fillPlaylistCells(cache->getServerLocClips(serverId, loc), pl);
    if (sideShows(other, serverId, localSide, networkSide))
        fillPlaylistCells(cache->getServerLocClips(serverId, other), pl);
}

void PlaylistMng::updatePagePlaylists(int page)
{
    for (int index = 0; index < 10; ++index) {
        const ClipLoc loc(page, ClipLoc::kPlaylistBank, index, false);
        fillPlaylistCells(AppClipManager::instance()->getClipsOfAllCams(loc), getPlaylist(currentServerId, loc));
    }
}

void PlaylistMng::updateRemotePagePlaylists(int page)
{
    for (int index = 0; index < 10; ++index) {
        const ClipLoc loc(page, ClipLoc::kPlaylistBank, index, true);
        fillPlaylistCells(AppClipManager::instance()->getClipsOfAllCams(loc), getPlaylist(networkServerId, loc));
    }
}

void PlaylistMng::applyPlaylistChange(const QString &serverId, const std::shared_ptr<Playlist> &playlist, int iFlags)
{
    if (!playlist)
        return;
    if (serverId != localServerId) {
        QMutexLocker lock(&serverLock);
        serverPlaylists[serverId][playlist->location] = playlist;
        return;
    }
    if (iFlags == 0)
        return;
    Playlist *local = getPlaylist(playlist->serverId, playlist->location);
    if (iFlags == 2) {
        if (local->items.size() != playlist->items.size() || local->items.isEmpty())
            return;
        for (int i = 0; i < local->items.size(); ++i)
            local->items[i].flag20 = playlist->items[i].flag20;
        return;
    }
    if (local->panelLockCount > 0)
        return;
    local->assign(*playlist);
    if (!hasContent(*playlist))
        qvr::QVRMClient::deletePlaylist(serverId, playlist->location.toString());
    if (playlist->items.isEmpty())
        local->setName(QString());
}

QList<ClipLoc> PlaylistMng::updateClipReferences(const QString &serverId, const ClipNum &clip, bool relink)
{
    QList<ClipLoc> result;
    const AppClipObj *object = AppClipManager::instance()->getClip(serverId, clip);
    if (!object)
        return result;
    const ServerClipId key(serverId, clip.toString());
    QList<Playlist *> relinked;
    QMutexLocker lock(&localLock);
    for (const std::shared_ptr<Playlist> &pl : qAsConst(localPlaylists)) {
        if (!pl)
            continue;
        bool changed = false;
        for (PlaylistItem &item : pl->items) {
            if (item.serverClipId() != key)
                continue;
            item.setClipObject(object);
            if (object->isNetworkCopy) {
                item.isLocal = object->sourceServerId == localServerId;
            } else if (relink && !item.linkServerId.isEmpty() && !item.linkClipId.isEmpty()) {
                item.clipNum = clip;
                item.serverId = key.serverId;
                item.clipId = key.clipId;
                item.linkServerId.clear();
                item.linkClipId.clear();
                item.umid = QString::fromLatin1(object->fileData1.toHex());
                item.isLocal = serverId == localServerId;
                changed = true;
            }
            if (item.isLocal)
                item.flag20 = false;
        }
        if (pl->hasAuxClip() && pl->auxItem.serverClipId() == key)
            pl->auxItem.setClipObject(object);
        if (changed)
            relinked << pl.get();
    }
    lock.unlock();  // slots may look playlists up
    for (Playlist *pl : qAsConst(relinked)) {
        result << pl->location;
        emit pl->sigPlaylistChanged(27, -1, 0);
    }
    return result;
}

void PlaylistMng::setServerConnected(const QString &serverId, bool connected)
{
    QMutexLocker lock(&localLock);
    for (const std::shared_ptr<Playlist> &pl : qAsConst(localPlaylists)) {
        if (!pl)
            continue;
        for (PlaylistItem &item : pl->items) {
            if (item.serverId == serverId)
                item.serverConnected = connected;
        }
    }
}

QPair<QString, QString> PlaylistMng::accessKey(const ClipLoc &loc) const
{
    return qMakePair(localServerId, loc.toString());
}

void PlaylistMng::setPlaylistFlags(const ClipLoc &loc, bool set, int channel)
{
    if (!loc.isPlaylist())
        return;
    int &flags = accessFlags[accessKey(loc)];
    if (set) {
        flags |= channel;
        return;
    }
    getPlaylist(localServerId, loc)->cursor.playingOut = false;
    flags &= ~channel;
}

bool PlaylistMng::isPlaylistAccessible(const ClipLoc &loc, int channel) const
{
    if (!loc.isPlaylist())
        return false;
    const int flags = accessFlags.value(accessKey(loc), 0);
    return flags == 0 || (flags & channel) != 0;
}

bool PlaylistMng::hasPlaylistContent(const ClipLoc &loc)
{
    const Playlist *pl = getPlaylist(loc.remote ? networkServerId : currentServerId, loc);
    return pl && (!pl->items.isEmpty() || pl->hasAuxClip());
}

bool PlaylistMng::isPlaylistLoadable(const ClipLoc &loc)
{
    {
        QMutexLocker lock(&localLock);
        const std::shared_ptr<Playlist> pl = localPlaylists.value(loc);
        if (!pl || (pl->items.isEmpty() && !pl->hasAuxClip()) || pl->panelLockCount > 0)
            return false;
    }
    return !hasAccessFlags(loc);
}

void PlaylistMng::resetPlaylist(const ClipLoc &loc)
{
    const QString server = loc.remote ? networkServerId : currentServerId;
    Playlist *pl = getPlaylist(server, loc);
    Playlist fresh(pl->location, pl->serverId);
    fresh.name = pl->name;
    fresh.allEffectKind = pl->allEffectKind;
    fresh.allVideoEffectDuration = pl->allVideoEffectDuration;
    fresh.allAudioEffectDuration = pl->allAudioEffectDuration;
    fresh.allSpeed = pl->allSpeed;
    pl->assign(fresh);
    refreshPlaylist(server, loc);
}

bool PlaylistMng::hasAccessFlags(const ClipLoc &loc) const
{
    return loc.isPlaylist() && accessFlags.value(accessKey(loc), 0) != 0;
}

void PlaylistMng::clearServerPlaylists(const QString &serverId)
{
    QMap<ClipLoc, std::shared_ptr<Playlist>> copy;
    if (serverId == localServerId) {
        QMutexLocker lock(&localLock);
        copy = localPlaylists;
    } else {
        QMutexLocker lock(&serverLock);
        copy = serverPlaylists.value(serverId);
    }
    for (const std::shared_ptr<Playlist> &pl : qAsConst(copy)) {
        if (!pl)
            continue;
        const bool blocked = pl->blockSignals(true);
        pl->clear(0);
        pl->setName(QString());
        pl->blockSignals(blocked);
    }
}

void PlaylistMng::removeServerPlaylist(const QString &serverId, const ClipLoc &loc)
{
    QMutexLocker lock(&serverLock);
    auto it = serverPlaylists.find(serverId);
    if (it != serverPlaylists.end())
        it->remove(loc);
}
