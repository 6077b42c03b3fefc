#pragma once
// Where the server link hands the playlists the manager reports, in the GUI
// thread once the clip records their items name are at hand, and what it
// reads back of the local playlists. The playlist repository implements it
// and makes itself current; without one the pushes are dropped.

#include <QMap>
#include <QPair>
#include <QString>
#include <QVector>

#include "ClipNum.h"
#include "ClipInfo.h"
#include "ServerClipId.h"
#include "VflObject.h"

class AppClipObj;
class XAVCServerController;

// Clip records the manager gave for playlist items that the clip cache
// lacks, by the item's server and clip id.
using PlaylistClipRecords = QMap<ServerClipId, qvr::ClipInfo>;

class ServerPlaylistStore {
public:
    static ServerPlaylistStore *current();
    static void setCurrent(ServerPlaylistStore *store);

    // Every playlist of a server, as pushed (link: the link that took them).
    virtual void storeServerPlaylists(const XAVCServerController &link, const QString &serverId,
                                      const QVector<qvr::VflObject> &records, const PlaylistClipRecords &clips) = 0;
    // One changed playlist with the push's flags.
    virtual void applyServerPlaylist(const XAVCServerController &link, const QString &serverId,
                                     const qvr::VflObject &record, int flags, const PlaylistClipRecords &clips) = 0;
    // A deleted playlist.
    virtual void dropServerPlaylist(const QString &serverId, const ClipLoc &loc) = 0;
    // In the clip cache's thread.
    virtual void setServerConnected(const QString &serverId, bool connected) = 0;

    struct Summary {
        QString name;
        int dropFrame = 0;
        int endTc = 0;  // packed timecode of the last frame
    };
    // Name and length of a local playlist; false when there is none.
    virtual bool localPlaylistSummary(const ClipLoc &loc, Summary *summary) = 0;
    // The clips of a local playlist's items and aux item, each with the
    // item's server and clip id.
    virtual QVector<QPair<ServerClipId, const AppClipObj *>> localPlaylistClips(const ClipLoc &loc) = 0;

protected:
    ~ServerPlaylistStore();
};
