#pragma once
// Stand-in of the playlist repository until the playlists exist: the
// process-wide object, and which servers the manager reports connected (the
// repository shows their playlists as available or not).

#include <QMap>
#include <QMutex>
#include <QString>

class PlaylistMng {
public:
    static PlaylistMng *instance();
    void setServerConnected(const QString &serverId, bool connected);
    // True until the manager reports the server disconnected.
    bool isServerConnected(const QString &serverId) const;

private:
    PlaylistMng() = default;
    mutable QMutex m_lock;
    QMap<QString, bool> m_connected;
};
