#pragma once
// The process-wide store of every playlist the controller knows: the local
// server's playlists, which the operator edits, and those of other servers as
// the manager last reported them. Lookups create empty playlists on demand;
// local entries are never removed, so a pointer to one stays valid for the
// life of the process. The repository keeps no file: local playlists live on
// the manager.
//
// Two locks, never held together: the local lock over the local map and the
// server lock over the other servers' maps. While one is held the clip cache
// may take its own lock, never the other way round. The access flags and the
// server ids are used from the GUI thread only.

#include <QList>
#include <QMap>
#include <QMutex>
#include <QPair>
#include <QString>
#include <QVector>

#include <memory>

#include "ClipNum.h"
#include "Playlist.h"
#include "ServerClipId.h"
#include "ServerPlaylistStore.h"

class AppClipObj;

// Writes a playlist's summary into the six browser cells of its location
// (camera 1 first); a null playlist empties them.
void fillPlaylistCells(const QVector<AppClipObj *> &cells, const Playlist *playlist);

// The repository takes the playlists the server link reports (as the current
// server playlist store, from its creation on).
class PlaylistMng : public ServerPlaylistStore {
public:
    static PlaylistMng *instance();

    Playlist *getLocalPlaylist(const ClipLoc &loc);
    Playlist *getPlaylist(const QString &serverId, const ClipLoc &loc);
    // Removes the clip from every local playlist; answers the locations of
    // the playlists that lost items.
    QList<ClipLoc> removeClipFromPlaylists(const ServerClipId &clip);
    // The items of a renamed clip take its record again; a new name also
    // redraws the playlists' cells. The changed locations.
    QList<ClipLoc> renameClipInPlaylists(const QString &serverId, const ClipNum &clip, bool nameChanged);
    void copyPlaylist(const ClipLoc &source, const ClipLoc &destination, const QString &sourceServerId);
    void updatePlaylistCells(const Playlist *playlist);
    void refreshPlaylist(const QString &serverId, const ClipLoc &loc);
    void updatePagePlaylists(int page);
    void updateRemotePagePlaylists(int page);
    void applyPlaylistChange(const QString &serverId, const std::shared_ptr<Playlist> &playlist, int iFlags);
    // A changed clip record reaches the local playlists' items (relink: the
    // manager says the clip now stands on its own); answers the locations of
    // the playlists relinked.
    QList<ClipLoc> updateClipReferences(const QString &serverId, const ClipNum &clip, bool relink);
    void setServerConnected(const QString &serverId, bool connected) override;
    // Channels (1, 2, 4) holding a local playlist.
    void setPlaylistFlags(const ClipLoc &loc, bool set, int channel);
    bool isPlaylistAccessible(const ClipLoc &loc, int channel) const;
    bool hasAccessFlags(const ClipLoc &loc) const;
    void clearServerPlaylists(const QString &serverId);
    // Whether the playlist of the location (on the network server's side
    // for a remote location) has items or an aux clip; created when missing.
    bool hasPlaylistContent(const ClipLoc &loc);
    bool hasPlaylistContent(const ClipNum &num) { return hasPlaylistContent(num.loc); }
    // A local playlist with content that no panel holds and no channel
    // plays.
    bool isPlaylistLoadable(const ClipLoc &loc);
    // Empties the playlist of the location, keeping its name and the
    // values applied to all its items, and refreshes its cells.
    void resetPlaylist(const ClipLoc &loc);
    // Removes a deleted playlist of another server.
    void removeServerPlaylist(const QString &serverId, const ClipLoc &loc);

    // What the server link hands over and reads back.
    void storeServerPlaylists(const XAVCServerController &link, const QString &serverId,
                              const QVector<qvr::VflObject> &records, const PlaylistClipRecords &clips) override;
    void applyServerPlaylist(const XAVCServerController &link, const QString &serverId, const qvr::VflObject &record,
                             int flags, const PlaylistClipRecords &clips) override;
    void dropServerPlaylist(const QString &serverId, const ClipLoc &loc) override;
    bool localPlaylistSummary(const ClipLoc &loc, Summary *summary) override;
    QVector<QPair<ServerClipId, const AppClipObj *>> localPlaylistClips(const ClipLoc &loc) override;

    QMutex localLock;
    QMutex serverLock;
    QString localServerId;
    QString currentServerId;
    QMap<QString, QMap<ClipLoc, std::shared_ptr<Playlist>>> serverPlaylists;
    QMap<ClipLoc, std::shared_ptr<Playlist>> localPlaylists;
    QMap<QPair<QString, QString>, int> accessFlags;
    QString networkServerId;

private:
    PlaylistMng() { ServerPlaylistStore::setCurrent(this); }
    Playlist *localPlaylistLocked(const ClipLoc &loc);
    QPair<QString, QString> accessKey(const ClipLoc &loc) const;
};
