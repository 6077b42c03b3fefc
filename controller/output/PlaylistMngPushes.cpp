// The playlists the manager reports for a server, turned into the
// repository's Playlist objects (GUI thread), and what the server link reads
// back of the local playlists. Items whose clip neither the clip cache nor
// the given records hold get a stand-by clip made from the item.
#include "PlaylistMng.h"

#include "AppClipObj.h"
#include "ControllerLog.h"
#include "KhErrLogApi.h"
#include "Timecode.h"
#include "XAVCServerController.h"

namespace {

PlaylistItem playlistItemFromVfl(const XAVCServerController &link, const qvr::VflClip &entry,
                                 const PlaylistClipRecords &clips)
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

    const AppClipObj *cached = link.cachedClipOf(entry);
    if (cached) {
        item.clip = std::make_unique<AppClipObj>(*cached);
        item.audioEmpty = PlaylistItem::durationAtSpeed(entry.audioIn, entry.audioOut, entry.speed) == 0;
        item.recomputeDuration();
    } else {
        item.audioEmpty = true;
    }
    item.isLocal = entry.serverId == link.localServerId();
    if (!item.clip) {
        qvr::ClipInfo record;
        const auto given = clips.constFind(ServerClipId(entry.serverId, entry.clipId));
        if (given != clips.cend() && !given->umid.isEmpty()) {
            record = *given;
        } else {
            // Stand-by record: the item's own points at the local rate.
            const qvr::ServerSettings local = link.localSettings();
            bool ok = false;
            record.serverSerial = entry.serverId.toUInt(&ok, 16);
            record.clipId = entry.clipId;
            record.fileName = entry.clipId;
            record.frameRateCode = quint32(local.value12);
            record.baseRateCode = quint32(local.value12);
            record.dropFrame = local.value13 != 0;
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

std::shared_ptr<Playlist> playlistFromVfl(const XAVCServerController &link, const qvr::VflObject &record,
                                          const PlaylistClipRecords &clips)
{
    auto playlist = std::make_shared<Playlist>(ClipLoc(-1, -1, 0, false), QString());
    playlist->setName(record.name);
    playlist->location = ClipLoc::fromString(record.location);
    for (const qvr::VflClip &entry : record.clips) {
        if (entry.serverId.isEmpty() || entry.clipId.isEmpty()) {
            idbg_api("[%04x] WARNING <XAVCServerController> Invalid playlist item found, playlist data might be "
                     "corrupted: %s",
                     logThreadId(), record.location.toUtf8().constData());
            break;
        }
        playlist->items.append(playlistItemFromVfl(link, entry, clips));
    }
    const qvr::VflClip &aux = record.auxClip;
    if (!aux.umid.isEmpty() && !aux.serverId.isEmpty() && !aux.clipId.isEmpty())
        playlist->setAuxItem(playlistItemFromVfl(link, aux, clips), 0);
    playlist->rebuildSplitChains();
    return playlist;
}

}  // namespace

void PlaylistMng::storeServerPlaylists(const XAVCServerController &link, const QString &serverId,
                                       const QVector<qvr::VflObject> &records, const PlaylistClipRecords &clips)
{
    QMap<ClipLoc, std::shared_ptr<Playlist>> converted;
    for (const qvr::VflObject &record : records) {
        std::shared_ptr<Playlist> p = playlistFromVfl(link, record, clips);
        converted[p->location] = p;
    }
    for (const std::shared_ptr<Playlist> &p : qAsConst(converted)) {
        p->serverId = serverId;
        if (Playlist *stored = getPlaylist(serverId, p->location))
            stored->assign(*p);
    }
}

void PlaylistMng::applyServerPlaylist(const XAVCServerController &link, const QString &serverId,
                                      const qvr::VflObject &record, int flags, const PlaylistClipRecords &clips)
{
    std::shared_ptr<Playlist> p = playlistFromVfl(link, record, clips);
    p->serverId = serverId;
    applyPlaylistChange(serverId, p, flags);
}

void PlaylistMng::dropServerPlaylist(const QString &serverId, const ClipLoc &loc)
{
    if (serverId != localServerId)
        removeServerPlaylist(serverId, loc);
    refreshPlaylist(serverId, loc);
}

bool PlaylistMng::localPlaylistSummary(const ClipLoc &loc, Summary *summary)
{
    const Playlist *pl = getLocalPlaylist(loc);
    if (!pl)
        return false;
    summary->name = pl->name;
    if (!pl->items.isEmpty() && pl->items.first().clip) {
        const AppClipObj *first = pl->items.first().clip.get();
        summary->dropFrame = first->dropFrame;
        summary->endTc = cmn::frames_to_tc(first->frameRate, first->dropFrame, pl->totalDuration() - 1);
    }
    return true;
}

QVector<QPair<ServerClipId, const AppClipObj *>> PlaylistMng::localPlaylistClips(const ClipLoc &loc)
{
    QVector<QPair<ServerClipId, const AppClipObj *>> out;
    const Playlist *pl = getLocalPlaylist(loc);
    if (!pl)
        return out;
    for (const PlaylistItem &item : pl->items)
        if (item.clip)
            out.append(qMakePair(item.serverClipId(), static_cast<const AppClipObj *>(item.clip.get())));
    const PlaylistItem &aux = pl->auxItem;
    if (aux.clipNum.isValid() && aux.clip)
        out.append(qMakePair(aux.serverClipId(), static_cast<const AppClipObj *>(aux.clip.get())));
    return out;
}
