// Playlists as the manager reports them (all of a server, one changed, one
// deleted) turned into the repository's Playlist objects, and the one
// playlist request that goes the other way.
//
// Playlist objects, the repository and the clip cache's objects belong to the
// GUI thread: the socket thread only logs and posts. Clip records that the
// clip cache lacks are asked for on a worker thread under one deadline per
// pushed list, so neither the GUI thread nor the socket thread waits on the
// manager.
#include "XAVCServerController.h"

#include <QDataStream>
#include <QDebug>
#include <QDeadlineTimer>
#include <QMetaObject>
#include <QThread>

#include <cmath>

#include "AppClipManager.h"
#include "AppClipObj.h"
#include "ControllerLog.h"
#include "Playlist.h"
#include "PlaylistMng.h"
#include "QVRMClient.h"

namespace {

QByteArray utf8(const QString &s) { return s.toUtf8(); }

}  // namespace

const AppClipObj *XAVCServerController::cachedClipOf(const qvr::VflClip &entry) const
{
    // The cache knows an item's clip by the clip it was taken from; an empty
    // slot of the local tables holds none.
    const AppClipObj *clip =
        m_pClipManager ? m_pClipManager->getClip(entry.linkServerId, ClipNum::fromString(entry.linkClipId)) : nullptr;
    return clip && clip->clipState != 0 ? clip : nullptr;
}

void XAVCServerController::runInPlaylistWorker(std::function<void()> fn)
{
    QMetaObject::invokeMethod(m_pPlaylistWorkerContext, std::move(fn), Qt::QueuedConnection);
}

QList<ServerClipId> XAVCServerController::missingClipRecords(const QVector<qvr::VflObject> &records) const
{
    QList<ServerClipId> out;
    auto check = [&](const qvr::VflClip &entry) {
        if (isCached(entry))
            return;
        const ServerClipId asked(entry.serverId, entry.clipId);
        if (!out.contains(asked))
            out.append(asked);
    };
    for (const qvr::VflObject &record : records) {
        for (const qvr::VflClip &entry : record.clips) {
            if (entry.serverId.isEmpty() || entry.clipId.isEmpty())
                break;  // the conversion drops this entry and all later ones
            check(entry);
        }
        const qvr::VflClip &aux = record.auxClip;
        if (!aux.umid.isEmpty() && !aux.serverId.isEmpty() && !aux.clipId.isEmpty())
            check(aux);
    }
    return out;
}

XAVCServerController::ClipRecords XAVCServerController::fetchClipRecords(const QList<ServerClipId> &clips,
                                                                       int deadlineMs)
{
    ClipRecords out;
    QDeadlineTimer deadline(deadlineMs);
    for (const ServerClipId &clip : clips) {
        qvr::ClipInfo info;
        if (qvr::QVRMClient::getClipInfo(clip.serverId, clip.clipId, &info) && !info.umid.isEmpty())
            out.insert(clip, info);
        // Past the deadline the remaining items take stand-by records.
        if (deadline.hasExpired() || QThread::currentThread()->isInterruptionRequested())
            break;
    }
    return out;
}

// Every playlist push goes GUI thread (what the cache lacks), worker (the
// manager's clip records), GUI thread (the repository), so pushes keep their
// order.
void XAVCServerController::handOverPlaylists(std::function<QList<ServerClipId>()> missing,
                                             std::function<void(const ClipRecords &)> apply)
{
    const int waitMs = m_iPlaylistClipWaitMs;
    QMetaObject::invokeMethod(
        this,
        [this, missing, apply, waitMs] {
            const QList<ServerClipId> wanted = missing();
            runInPlaylistWorker([this, wanted, apply, waitMs] {
                const ClipRecords records = wanted.isEmpty() ? ClipRecords() : fetchClipRecords(wanted, waitMs);
                QMetaObject::invokeMethod(this, [apply, records] { apply(records); }, Qt::QueuedConnection);
            });
        },
        Qt::QueuedConnection);
}

void XAVCServerController::onPlaylistsReady(const QString &serverId, const QVector<qvr::VflObject> &playlists)
{
    qDebug() << "Playlists Ready: " << serverId;
    handOverPlaylists([this, playlists] { return missingClipRecords(playlists); },
                      [this, serverId, playlists](const ClipRecords &clips) {
                          storePlaylists(serverId, playlistsFromVfl(playlists, clips));
                      });
}

void XAVCServerController::onPlaylistChanged(const QString &serverId, const qvr::VflObject &playlist, int flags)
{
    qDebug() << "Playlist Changed: " << serverId << ", " << playlist.location;
    handOverPlaylists([this, playlist] { return missingClipRecords({playlist}); },
                      [this, serverId, playlist, flags](const ClipRecords &clips) {
                          applyChangedPlaylist(serverId, playlist, flags, clips);
                      });
}

void XAVCServerController::playlistsReady(QString strServerId, QVector<VflObject> playlists)
{
    storePlaylists(strServerId, playlistsFromVfl(playlists));
}

void XAVCServerController::playlistChanged(QString strServerId, VflObject playlist, int iFlags)
{
    applyChangedPlaylist(strServerId, playlist, iFlags, ClipRecords());
}

void XAVCServerController::storePlaylists(const QString &serverId,
                                          const QMap<ClipLoc, std::shared_ptr<Playlist>> &playlists)
{
    PlaylistMng *repo = PlaylistMng::instance();
    for (auto it = playlists.cbegin(); it != playlists.cend(); ++it) {
        Playlist &converted = **it;
        converted.serverId = serverId;
        if (Playlist *stored = repo->getPlaylist(serverId, converted.location))
            stored->assign(converted);
    }
}

void XAVCServerController::applyChangedPlaylist(const QString &serverId, const qvr::VflObject &record, int flags,
                                                const ClipRecords &clips)
{
    std::shared_ptr<Playlist> p = playlistFromVfl(record, clips);
    p->serverId = serverId;
    PlaylistMng::instance()->applyPlaylistChange(serverId, p, flags);
    emit sigPlaylistUpdated(ClipLoc::fromString(record.location), flags);
}

void XAVCServerController::onPlaylistDeleted(const QString &serverId, const QString &locationText)
{
    qDebug() << "Playlist Deleted: " << serverId << ", " << locationText;
    const ClipLoc loc = ClipLoc::fromString(locationText);
    handOverPlaylists([] { return QList<ServerClipId>(); },
                      [this, serverId, loc](const ClipRecords &) {
                          PlaylistMng *repo = PlaylistMng::instance();
                          if (serverId != repo->localServerId)
                              repo->removeServerPlaylist(serverId, loc);
                          repo->refreshPlaylist(serverId, loc);
                          emit sigPlaylistUpdated(loc, 0);
                      });
}

QMap<ClipLoc, std::shared_ptr<Playlist>> XAVCServerController::playlistsFromVfl(const QVector<qvr::VflObject> &records,
                                                                               const ClipRecords &clips) const
{
    QMap<ClipLoc, std::shared_ptr<Playlist>> map;
    for (const qvr::VflObject &record : records) {
        std::shared_ptr<Playlist> p = playlistFromVfl(record, clips);
        map[p->location] = p;
    }
    return map;
}

std::shared_ptr<Playlist> XAVCServerController::playlistFromVfl(const qvr::VflObject &record,
                                                               const ClipRecords &clips) const
{
    auto p = std::make_shared<Playlist>(ClipLoc(-1, -1, 0, false), QString());
    fillPlaylistFromVfl(*p, record, clips);
    return p;
}

bool XAVCServerController::fillPlaylistFromVfl(Playlist &playlist, const qvr::VflObject &record,
                                               const ClipRecords &clips) const
{
    playlist.setName(record.name);
    playlist.location = ClipLoc::fromString(record.location);
    for (const qvr::VflClip &entry : record.clips) {
        if (entry.serverId.isEmpty() || entry.clipId.isEmpty()) {
            idbg_api("[%04x] WARNING <XAVCServerController> Invalid playlist item found, playlist data might be "
                     "corrupted: %s",
                     logThreadId(), utf8(record.location).constData());
            break;
        }
        playlist.items.append(playlistItemFromVfl(entry, clips));
    }
    const qvr::VflClip &aux = record.auxClip;
    if (!aux.umid.isEmpty() && !aux.serverId.isEmpty() && !aux.clipId.isEmpty())
        playlist.setAuxItem(playlistItemFromVfl(aux, clips), 0);
    playlist.rebuildSplitChains();
    return true;
}

PlaylistItem XAVCServerController::playlistItemFromVfl(const qvr::VflClip &entry, const ClipRecords &clips) const
{
    PlaylistItem item;
    static_cast<qvr::VflClip &>(item) = entry;
    item.clipNum = ClipNum::fromString(entry.clipId);
    item.isAux = false;
    item.isLocal = true;
    item.serverConnected = true;
    item.chainSplitAmount = entry.audioSplitOffset;
    item.audioEmpty = false;
    item.avSyncCandidate = false;
    item.avInSync = false;

    const AppClipObj *cached = cachedClipOf(entry);
    if (cached) {
        item.clip = std::make_unique<AppClipObj>(*cached);
        item.audioEmpty = PlaylistItem::durationAtSpeed(entry.audioIn, entry.audioOut, entry.speed) == 0;
        item.recomputeDuration();
    } else {
        item.audioEmpty = true;
    }
    item.isLocal = entry.serverId == m_strLocalServerId;
    if (!item.clip) {
        qvr::ClipInfo record;
        const auto given = clips.constFind(ServerClipId(entry.serverId, entry.clipId));
        if (given != clips.cend() && !given->umid.isEmpty()) {
            record = *given;
        } else {
            // Stand-by record: the item's own points at the local rate.
            bool ok = false;
            record.serverSerial = entry.serverId.toUInt(&ok, 16);
            record.clipId = entry.clipId;
            record.fileName = entry.clipId;
            record.frameRateCode = quint32(m_localSettings.value12);
            record.baseRateCode = quint32(m_localSettings.value12);
            record.dropFrame = m_localSettings.value13 != 0;
            record.inTc = entry.videoIn;
            record.inFrame = quint32(entry.videoIn);
            record.outTc = entry.videoOut;
            record.outFrame = quint32(entry.videoOut);
            record.startTc = 0;
            record.value5 = entry.videoOut;
            record.length = quint32(entry.videoOut + 1);
            record.umid = entry.umid.toUtf8();
        }
        item.clip = std::make_unique<AppClipObj>(record);
        if (item.clip->isNetworkCopy) {
            item.clip->serverNumber = int(item.clip->sourceServerId.toUInt(nullptr, 16));
            item.clip->clipIdText = item.clip->sourceClipId;
        }
        item.recomputeDuration();
    }
    return item;
}

bool XAVCServerController::updatePlaylist(const Playlist *playlist)
{
    if (!playlist)
        return false;
    const qvr::VflObject record = playlist->toVflObject();
    qvr::QVRMClient *client = qvr::QVRMClient::instance();
    if (!client)
        return false;
    idbg_api("[%04x] INFO <QVRMClient> Update Playlist: [%s] PL = %s, flags = %d", logThreadId(),
             utf8(m_strLocalServerId).constData(), utf8(record.location).constData(), 0);
    QByteArray payload;
    QDataStream ds(&payload, QIODevice::WriteOnly);
    qvr::setupStream(ds);
    ds << m_strLocalServerId << record << qint32(0);
    return client->sendRequest(39, payload, true);
}
