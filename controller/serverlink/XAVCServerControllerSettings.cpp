// Settings of any server from a cache filled on demand, and the transfer of
// the manager-side configuration of all servers (settings export and
// import).
#include "XAVCServerController.h"

#include <QDataStream>
#include <QThread>

#include "AppClipObj.h"
#include "ControllerLog.h"
#include "QVRMClient.h"
#include "RecordStream.h"

namespace {

// One server in the transfer block.
struct ServerConfigRecord {
    QString name;
    quint32 flag = 0;
    QString text;
    QVector<qint32> first;
    QVector<qint32> second;
    QVector<qint32> third;
    QMap<qint32, QString> portNames;
};

QDataStream &operator<<(QDataStream &s, const ServerConfigRecord &r)
{
    return s << r.name << r.flag << r.text << r.first << r.second << r.third << r.portNames;
}

QDataStream &operator>>(QDataStream &s, ServerConfigRecord &r)
{
    qvr::readField(s, r.name);
    qvr::readField(s, r.flag);
    qvr::readField(s, r.text);
    qvr::readField(s, r.first);
    qvr::readField(s, r.second);
    qvr::readField(s, r.third);
    qvr::readField(s, r.portNames);
    return s;
}

}  // namespace

namespace qvr {
template <> struct WireSize<ServerConfigRecord> { static constexpr qint64 min = 4 + 4 + 4 + 3 * 4 + 4; };
}  // namespace qvr

namespace {

struct ServerConfigBlock {
    qint32 primary = -1;
    qint32 secondary = -1;
    qint32 maintenance = 0;
    QMap<QString, ServerConfigRecord> servers;
};

// Reads a block whole: false when it is short, damaged or has bytes left.
bool readBlock(const QByteArray &bytes, ServerConfigBlock *block)
{
    QDataStream s(bytes);
    qvr::setupStream(s);
    s >> block->primary >> block->secondary >> block->maintenance;
    qvr::readMap(s, block->servers);
    return s.status() == QDataStream::Ok && s.atEnd();
}

}  // namespace

qvr::ServerSettings XAVCServerController::getServerSettings(const QString &serverId)
{
    if (serverId.isEmpty())
        return qvr::ServerSettings();
    {
        QMutexLocker lock(&m_mutexServerSettings);
        const auto it = m_mapServerSettings.constFind(serverId);
        if (it != m_mapServerSettings.cend())
            return it.value();
    }
    if (QThread::currentThread() != thread()) {
        qvr::ServerSettings s;
        if (!qvr::QVRMClient::getSettingsOfServer(serverId, &s))
            return qvr::ServerSettings();
        storeServerSettings(serverId, s);
        return s;
    }
    // The GUI thread never waits for the manager: asked on the link's
    // thread, the record is there for the next look.
    prefetchServerSettings({serverId});
    return qvr::ServerSettings();
}

void XAVCServerController::prefetchServerSettings(const QStringList &serverIds)
{
    QStringList wanted;
    for (const QString &id : serverIds)
        if (!id.isEmpty() && !m_setSettingsAsked.contains(id) && !hasServerSettings(id) && !wanted.contains(id))
            wanted.append(id);
    if (wanted.isEmpty())
        return;
    withServerSettings(wanted, nullptr);
}

void XAVCServerController::withServerSettings(const QStringList &serverIds, std::function<void()> then)
{
    QStringList missing;
    for (const QString &id : serverIds)
        if (!id.isEmpty() && !hasServerSettings(id) && !missing.contains(id))
            missing.append(id);
    if (missing.isEmpty()) {
        if (then)
            then();
        return;
    }
    for (const QString &id : missing)
        m_setSettingsAsked.insert(id);
    runInPlaylistWorker([this, missing, then] {
        QMap<QString, qvr::ServerSettings> got;
        for (const QString &id : missing) {
            qvr::ServerSettings s;
            if (qvr::QVRMClient::getSettingsOfServer(id, &s))
                got.insert(id, s);
        }
        QMetaObject::invokeMethod(
            this,
            [this, missing, got, then] {
                for (const QString &id : missing)
                    m_setSettingsAsked.remove(id);
                for (auto it = got.cbegin(); it != got.cend(); ++it) {
                    storeServerSettings(it.key(), it.value());
                    emit sigServerSettingsReady(it.key());
                }
                if (then)
                    then();
            },
            Qt::QueuedConnection);
    });
}

bool XAVCServerController::hasServerSettings(const QString &serverId) const
{
    QMutexLocker lock(&m_mutexServerSettings);
    return m_mapServerSettings.contains(serverId);
}

qvr::ServerSettings XAVCServerController::cachedServerSettings(const QString &serverId) const
{
    QMutexLocker lock(&m_mutexServerSettings);
    return m_mapServerSettings.value(serverId);
}

void XAVCServerController::storeServerSettings(const QString &serverId, const qvr::ServerSettings &settings)
{
    if (serverId.isEmpty())
        return;
    QMutexLocker lock(&m_mutexServerSettings);
    m_mapServerSettings[serverId] = settings;
}

qvr::ServerSettings XAVCServerController::fetchServerSettings(const QString &serverId)
{
    if (serverId.isEmpty())
        return qvr::ServerSettings();
    if (serverId == m_strLocalServerId) {
        QMutexLocker lock(&m_mutexServerSettings);
        const auto it = m_mapServerSettings.constFind(serverId);
        if (it != m_mapServerSettings.cend())
            return it.value();
    }
    qvr::ServerSettings s;
    if (!qvr::QVRMClient::getSettingsOfServer(serverId, &s))
        return qvr::ServerSettings();
    QMutexLocker lock(&m_mutexServerSettings);
    m_mapServerSettings[serverId] = s;
    return s;
}

QByteArray XAVCServerController::exportServerConfig()
{
    QVector<qvr::ServerInfo> listed;
    {
        QMutexLocker lock(&m_mutexServerInfo);
        for (const QString &id : m_listedServerIds)
            listed.append(m_mapServerInfo.value(id));
    }
    QMap<QString, ServerConfigRecord> servers;
    for (const qvr::ServerInfo &info : listed) {
        ServerConfigRecord r;
        r.name = info.name;
        r.flag = info.clipsUsable ? 1 : 0;
        r.text = info.text18;
        r.first = info.numbers19;
        r.second = info.numbers20;
        r.third = info.numbers21;
        r.portNames = info.map23;
        servers[info.id] = r;
    }
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    qvr::setupStream(s);
    {
        QMutexLocker lock(&m_mutexPtpDomain);
        s << qint32(m_iPtpPriDomain) << qint32(m_iPtpSecDomain);
    }
    s << qint32(m_iMaintenanceMode) << servers;
    return out;
}

void XAVCServerController::noteServerList(const QVector<qvr::ServerInfo> &servers)
{
    QMutexLocker lock(&m_mutexServerInfo);
    m_listedServerIds.clear();
    for (const qvr::ServerInfo &s : servers) {
        m_mapServerInfo[s.id] = s;
        m_listedServerIds.append(s.id);
    }
}

QByteArray XAVCServerController::emptyServerConfig()
{
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    qvr::setupStream(s);
    s << qint32(-1) << qint32(-1) << qint32(0) << QMap<QString, ServerConfigRecord>();
    return out;
}

bool XAVCServerController::checkServerConfig(const QByteArray &bytes)
{
    ServerConfigBlock block;
    return readBlock(bytes, &block);
}

bool XAVCServerController::importServerConfig(const QByteArray &bytes)
{
    ServerConfigBlock block;
    if (!readBlock(bytes, &block))
        return false;
    if (!qvr::QVRMClient::instance())
        return true;
    // -1: the exporting controller never learnt the domains; not a value to set.
    if (block.primary >= 0 && block.secondary >= 0)
        qvr::QVRMClient::setPtpDomain(block.primary, block.secondary);
    qvr::QVRMClient::setMaintenanceMode(block.maintenance);
    for (auto it = block.servers.cbegin(); it != block.servers.cend(); ++it) {
        const QString &id = it.key();
        const ServerConfigRecord &r = it.value();
        qvr::QVRMClient::updateServerInfo(id, 1, r.name);
        qvr::QVRMClient::updateServerInfo(id, 2, qvr::flagText(r.flag != 0));
        qvr::QVRMClient::updateServerInfo(id, 3, r.text);
        qvr::QVRMClient::updateServerInfo(id, 5, qvr::joinNumbers(r.second));
        qvr::QVRMClient::updateServerInfo(id, 4, qvr::joinNumbers(r.first));
        qvr::QVRMClient::updateServerInfo(id, 6, qvr::joinNumbers(r.third));
        for (auto p = r.portNames.cbegin(); p != r.portNames.cend(); ++p) {
            idbg_api("[%04x] INFO <QVRMClient> Rename Port: (%s, %d), %s", logThreadId(), id.toLatin1().constData(),
                     p.key(), p.value().toLocal8Bit().constData());
            QByteArray payload;
            QDataStream ps(&payload, QIODevice::WriteOnly);
            qvr::setupStream(ps);
            ps << id << qint32(p.key()) << p.value();
            qvr::QVRMClient::instance()->sendRequest(1009, payload, true);
        }
    }
    return true;
}

QVector<qvr::ServerInfo> XAVCServerController::requestServers()
{
    QVector<qvr::ServerInfo> servers;
    if (!qvr::QVRMClient::getServers(&servers))
        servers.clear();
    return servers;
}

void XAVCServerController::prepareArchive(const QVector<AppClipObj *> &clips, const ArchiveParam &param)
{
    for (const AppClipObj *clip : clips) {
        if (!clip)
            continue;
        qvr::QVRMClient::prepareArchive(m_strLocalServerId, QStringList{clip->clipIdText, clip->serverIdText()}, param);
    }
}
