// Server information changes through the registry: whether clips may be
// removed, port names and the maintenance mode.

#include "QVRDeviceManager.h"

#include <QDataStream>

#include "ManagerLog.h"
#include "ManagerSettings.h"
#include "QVRDeviceCtrl.h"
#include "IdText.h"

namespace {

QByteArray latin(const QString& s) { return s.toLatin1(); }

}  // namespace

bool QVRDeviceManager::canRemoveClips(const QString& serverIdText, const QStringList& clipIds,
                                      QMap<QString, bool>* removable)
{
    const QString serverId = serverIdKey(serverIdText);
    if (!isValidServerId(serverId))
        return false;
    // The server's write right and protected pages decide first: a server
    // without the right gives up no clip, and no clip of a protected page
    // may go.
    ServerEntry entry;
    bool canWrite = true;   // a server without settings entry is read-write
    QList<int> protectedPages;
    if (ManagerSettings* s = ManagerSettings::instance()) {
        if (s->serverEntry(serverId, &entry)) {
            canWrite = entry.canReadWrite;
            protectedPages = entry.clipProtectedPages;
        }
    }
    if (!canWrite) {
        managerLog("[%04x] WARNING <QVRDeviceManager> Clips may not be removed: server [%s] is not read-write.",
                   logThreadId(), latin(serverId).constData());
        return false;
    }

    QMutexLocker shareLock(&m_shareMutex);
    for (auto it = m_vflShareUsage.constBegin(); it != m_vflShareUsage.constEnd(); ++it)
        if (it.key().serverId == serverId || it.value().contains(serverId))
            return false;
    if (!removable)
        return false;

    QStringList working;
    for (const QString& clipId : clipIds) {
        const int page = isValidClipId(clipId) ? clipId[0].digitValue() : -1;
        if (!isValidClipId(clipId) || protectedPages.contains(page))
            removable->insert(clipId, false);
        else
            working << clipId;
    }
    QMap<QString, CtrlPtr> servers;
    {
        QMutexLocker lock(&m_mutex);
        servers = m_servers;
    }
    for (auto it = servers.constBegin(); it != servers.constEnd() && !working.isEmpty(); ++it) {
        QMap<QString, bool> reported;
        it.value()->clipsUnusedInPlaylists(serverId, working, &reported);
        for (auto r = reported.constBegin(); r != reported.constEnd(); ++r) {
            removable->insert(r.key(), r.value());
            if (!r.value())
                working.removeAll(r.key());
        }
    }
    for (bool ok : *removable)
        if (!ok)
            return false;
    return true;
}

void QVRDeviceManager::setPortName(const qvr::ServerPort& portIn, const QString& name)
{
    qvr::ServerPort port = portIn;
    port.serverId = serverIdKey(portIn.serverId);
    if (!isValidServerId(port.serverId) || name.size() > 256)
        return;
    QByteArray payload;
    QDataStream ds(&payload, QIODevice::WriteOnly);
    ds.setVersion(QDataStream::Qt_5_15);
    ds << port.serverId << qint32(port.port) << name;

    if (ManagerSettings* s = ManagerSettings::instance()) {
        ServerEntry entry;
        // A server without an entry is read-write; naming a port must not
        // take that right away.
        if (!s->serverEntry(port.serverId, &entry))
            entry.canReadWrite = true;
        entry.portNames[port.port] = name;
        s->setServerEntry(port.serverId, entry);
    }
    {
        QMutexLocker lock(&m_mutex);
        auto it = m_serverInfos.find(port.serverId);
        if (it != m_serverInfos.end())
            it->map23[port.port] = name;
    }
    pushToKind(2007, payload, 1);
    pushToKind(2007, payload, 3);
}

void QVRDeviceManager::applyMaintenanceMode(int mode)
{
    if (ManagerSettings* s = ManagerSettings::instance())
        s->setMaintenanceMode(mode);
    QByteArray payload;
    QDataStream ds(&payload, QIODevice::WriteOnly);
    ds.setVersion(QDataStream::Qt_5_15);
    ds << qint32(mode) << !hasClientOfKind(3);
    pushToKind(2008, payload, 1);
    pushToKind(2008, payload, 3);
}
