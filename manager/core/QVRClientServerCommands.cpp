// Server, notification and gateway commands of a client: the server list,
// notification registrations, a server's settings record, changes of what
// the manager keeps about a server and the removal of servers gone away.
#include "QVRClient.h"

#include "RecordStream.h"

#include <QMutexLocker>

#include <functional>

#include "ManagerLog.h"
#include "ManagerSettings.h"
#include "QVRDeviceCtrl.h"
#include "QVRDeviceManager.h"

namespace {

// "a;b;c" -> numbers; a part that is not a number gives 0, an empty text no
// list at all.
QVector<qint32> pageList(const QString &value)
{
    QVector<qint32> pages;
    if (value.isEmpty())
        return pages;
    for (const QString &part : value.split(QLatin1Char(';'))) {
        bool ok = false;
        const qint32 n = part.toInt(&ok, 10);
        pages.append(ok ? n : 0);
    }
    return pages;
}

QList<int> toList(const QVector<qint32> &v) { return QList<int>(v.begin(), v.end()); }

}  // namespace

bool QVRClient::onGetServers(QDataStream &, QDataStream &out, bool &reply)
{
    reply = true;
    QVector<qvr::ServerInfo> infos;
    if (QVRDeviceManager *registry = QVRDeviceManager::instance())
        infos = registry->getServerInfos();
    out << quint32(infos.size());
    for (const qvr::ServerInfo &info : infos)
        out << info;
    return true;
}

bool QVRClient::onRegisterServerNotifications(QDataStream &in, QDataStream &out, bool &reply)
{
    QString serverId;
    qint32 filter = 0;
    if (!qvr::readArgs(in, serverId, filter))
        return false;
    reply = true;
    bool ok = false;
    if (kind() == 2 && filter == 1) {
        ok = true;  // gateways get the clip pushes by their kind already
    } else if (serverId.isEmpty()) {
        setNotificationFilter(filter);
        ok = true;
    } else if (QVRDeviceManager *registry = QVRDeviceManager::instance()) {
        ok = registry->registerNotification(serverId, name(), filter);
    }
    out << ok;
    return true;
}

bool QVRClient::onUnregisterServerNotifications(QDataStream &in, QDataStream &, bool &reply)
{
    reply = false;
    QString serverId;
    if (!qvr::readArgs(in, serverId))
        return false;
    if (QVRDeviceManager *registry = QVRDeviceManager::instance())
        registry->unregisterNotification(serverId, name());
    return true;
}

bool QVRClient::onGetSettingsOfServer(QDataStream &in, QDataStream &out, bool &reply)
{
    reply = true;
    QString serverId;
    if (!qvr::readArgs(in, serverId))
        return false;
    const std::shared_ptr<QVRDeviceCtrl> ctrl = findServer(serverId);
    if (!ctrl)
        return false;
    out << ctrl->serverSettings();
    return true;
}

bool QVRClient::onUpdateServerInfo(QDataStream &in, QDataStream &, bool &reply)
{
    reply = false;
    QString serverId;
    qint32 field = 0;
    QString value;
    if (!qvr::readArgs(in, serverId, field, value))
        return false;
    // Every id makes a settings entry kept across restarts: only server ids.
    if (!isValidServerId(serverId)) {
        managerLog("[%04x] ERROR <QVRClient> Update server info refused: invalid server id [%s].", logThreadId(),
                   serverId.left(16).toUtf8().constData());
        return false;
    }
    QVRDeviceManager *registry = QVRDeviceManager::instance();
    ManagerSettings *settings = ManagerSettings::instance();
    if (!registry || !settings)
        return false;

    // Changes the registry's record and tells every client (push 118);
    // false when the server has no record (unless inserting one).
    auto changeRecord = [&](const std::function<void(qvr::ServerInfo &)> &change, bool insert = false) {
        qvr::ServerInfo changed;
        if (!registry->updateServerInfo(serverId, change, &changed, insert))
            return false;
        registry->pushServerInfo(changed);
        return true;
    };
    auto updateEntry = [&](const std::function<void(ServerEntry &)> &change) {
        ServerEntry entry;
        settings->serverEntry(serverId, &entry);
        change(entry);
        settings->setServerEntry(serverId, entry);
    };

    switch (field) {
    case 1: {  // name; the registry names its records from the settings entry
        const QString name = value.isEmpty() ? serverId : value;
        updateEntry([&](ServerEntry &e) { e.name = name; });
        changeRecord([&](qvr::ServerInfo &info) { info.name = name; });
        return true;
    }
    case 2: {  // read-write flag, only for a registered server
        if (!registry->getDeviceCtrl(serverId))
            return false;
        const bool flag = value == QLatin1String("true");
        updateEntry([&](ServerEntry &e) { e.canReadWrite = flag; });
        changeRecord([&](qvr::ServerInfo &info) { info.clipsUsable = flag; });
        return true;
    }
    case 3:
        return registry->setTransferAddress(serverId, value);
    case 4:
    case 5:
    case 6: {
        const QVector<qint32> pages = pageList(value);
        updateEntry([&](ServerEntry &e) {
            (field == 4 ? e.pushPages : field == 5 ? e.clipPages : e.clipProtectedPages) = toList(pages);
        });
        auto setPages = [&](qvr::ServerInfo &info) {
            (field == 4 ? info.numbers19 : field == 5 ? info.numbers20 : info.numbers21) = pages;
        };
        // A server without a record gets one with default values that holds
        // only the new list; it is stored and pushed.
        changeRecord(setPages, true);
        return true;
    }
    default:
        return false;
    }
}

bool QVRClient::onRemoveOfflineServers(QDataStream &, QDataStream &, bool &reply)
{
    reply = false;
    if (QVRDeviceManager *registry = QVRDeviceManager::instance()) {
        registry->removeOfflineServers();
        return true;
    }
    return false;
}
