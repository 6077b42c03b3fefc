// Playlists as the manager reports them (all of a server, one changed, one
// deleted) handed to the playlist repository, and the one playlist request
// that goes the other way.
//
// The repository and the clip cache's objects belong to the GUI thread: the socket thread only logs and posts. Clip records that the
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
#include "QVRMClient.h"
#include "ServerPlaylistStore.h"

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
                          storePlaylists(serverId, playlists, clips);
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
    storePlaylists(strServerId, playlists, ClipRecords());
}

void XAVCServerController::playlistChanged(QString strServerId, VflObject playlist, int iFlags)
{
    applyChangedPlaylist(strServerId, playlist, iFlags, ClipRecords());
}

void XAVCServerController::storePlaylists(const QString &serverId, const QVector<qvr::VflObject> &records,
                                          const ClipRecords &clips)
{
    if (ServerPlaylistStore *store = ServerPlaylistStore::current())
        store->storeServerPlaylists(*this, serverId, records, clips);
}

void XAVCServerController::applyChangedPlaylist(const QString &serverId, const qvr::VflObject &record, int flags,
                                                const ClipRecords &clips)
{
    if (ServerPlaylistStore *store = ServerPlaylistStore::current())
        store->applyServerPlaylist(*this, serverId, record, flags, clips);
    emit sigPlaylistUpdated(ClipLoc::fromString(record.location), flags);
}

void XAVCServerController::onPlaylistDeleted(const QString &serverId, const QString &locationText)
{
    qDebug() << "Playlist Deleted: " << serverId << ", " << locationText;
    const ClipLoc loc = ClipLoc::fromString(locationText);
    handOverPlaylists([] { return QList<ServerClipId>(); },
                      [this, serverId, loc](const ClipRecords &) {
                          if (ServerPlaylistStore *store = ServerPlaylistStore::current())
                              store->dropServerPlaylist(serverId, loc);
                          emit sigPlaylistUpdated(loc, 0);
                      });
}

bool XAVCServerController::updatePlaylist(const qvr::VflObject &record)
{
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
