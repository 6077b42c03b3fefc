#include "PlaylistMng.h"

PlaylistMng *PlaylistMng::instance()
{
    static PlaylistMng *s = new PlaylistMng;
    return s;
}

void PlaylistMng::setServerConnected(const QString &serverId, bool connected)
{
    QMutexLocker lock(&m_lock);
    m_connected[serverId] = connected;
}

bool PlaylistMng::isServerConnected(const QString &serverId) const
{
    QMutexLocker lock(&m_lock);
    return m_connected.value(serverId, true);
}
