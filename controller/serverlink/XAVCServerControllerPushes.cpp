// The manager's pushes, on the manager client's socket thread. Clip-cache
// writes are queued to the cache's thread before the signal that announces
// them, so the receivers find the cache already up to date.
#include "XAVCServerController.h"

#include <QDebug>
#include <QTextStream>

#include <cmath>

#include "AppClipManager.h"
#include "ControllerLog.h"
#include "ServerPlaylistStore.h"
#include "Timecode.h"
#include "TimecodeMode.h"

void XAVCServerController::onClipsOfServer(const QString &serverId, const QVector<qvr::ClipInfo> &clips)
{
    AppClipManager *cache = m_pClipManager;
    cache->runInCacheThread([cache, serverId, clips] { cache->updateClips(serverId, clips); });
    emit sigRemoteClipsReady(serverId);
}

void XAVCServerController::onClipInfoChanged(const QString &serverId, const qvr::ClipInfo &clip, int field)
{
    idbg_api("[%04x] INFO <XAVCServerController> ClipInfoChanged. Server id : [%s], clip id : [%s], field : [%d].",
             logThreadId(), serverId.toLatin1().constData(), clip.clipId.toLatin1().constData(), field);
    if (clip.clipId.isEmpty()) {
        qDebug() << "Warning: Invalid Clip Info Received!";
        return;
    }
    const AppClipObj obj(clip);
    const ClipNum num = ClipNum::fromString(clip.clipId);
    AppClipManager *cache = m_pClipManager;
    cache->runInCacheThread([cache, serverId, obj, num, field] {
        cache->updateClip(serverId, obj);
        if (field != 5)
            cache->finishClip(serverId, num);
    });
    emit sigRenameClipDone(serverId, num, field);
    if (field >= 6 && field <= 15)
        emit sigUpdateClipMetadata(serverId, num, qvr::ClipField(field));
}

void XAVCServerController::onRecordTrainsOfServer(const QString &serverId, const QVector<qvr::RecordTrainInfo> &trains)
{
    if (serverId != m_strLocalServerId)
        return;
    QMutexLocker lock(&m_mutexRecordTrains);
    qDeleteAll(m_mapRecordTrains);
    m_mapRecordTrains.clear();
    for (const qvr::RecordTrainInfo &t : trains) {
        delete m_mapRecordTrains.value(t.fileName);
        m_mapRecordTrains[t.fileName] = new RecordTrain(t);
    }
}

void XAVCServerController::onRecordTrainChanged(const QString &serverId, const qvr::RecordTrainInfo &train)
{
    if (serverId != m_strLocalServerId)
        return;
    QMutexLocker lock(&m_mutexRecordTrains);
    RecordTrain *&entry = m_mapRecordTrains[train.fileName];
    if (entry) {
        *entry = train;
        emit sigRecTrainInfoUpdated(*entry);
    } else {
        entry = new RecordTrain(train);
    }
}

void XAVCServerController::onClipDeleted(const ServerClipId &clip)
{
    const ClipNum num = ClipNum::fromString(clip.clipId);
    if (!num.isValid())
        return;
    AppClipManager *cache = m_pClipManager;
    const QString serverId = clip.serverId;
    cache->runInCacheThread([cache, serverId, num] { cache->removeClip(serverId, num); });
    emit sigDeleteClipDone(serverId, num);
}

void XAVCServerController::onAllClipsCleared(const QString &serverId) { emit sigAllClipsCleared(serverId); }

void XAVCServerController::onServerStatus(const QString &serverId, int type, const QString &value)
{
    const GlobalStatusItem item = (type >= 1 && type <= 3) ? GlobalStatusItem(type) : StatusNone;
    if (type == 3 && serverId == m_strLocalServerId) {
        QString text = value;
        QTextStream ts(&text);
        int hours = 0, minutes = 0;
        QChar sep;
        ts >> hours >> sep >> minutes >> sep;
        const qvr::ServerSettings s = localSettings();
        const cmn::timecode_format fmt = cmn::timecode_format_of_rate(s.value12, s.value13 != 0);
        QMutexLocker lock(&m_mutexRecording);
        if (fmt.mode)
            m_iRemainingRecFrames = int(std::trunc(double(fmt.mode->rate()) * 1000.0 * ((hours * 60.0 + minutes) * 60.0) /
                                                       fmt.divisor +
                                                   0.5));
        else
            m_iRemainingRecFrames = 0;
    }
    emit sigUpdateServerStatusData(serverId, item, value);
    emit sigStatusUpdated(serverId, item, value);
}

void XAVCServerController::onServerInfoChanged(const qvr::ServerInfo &info)
{
    bool connectChanged = false;
    bool nameChanged = false;
    {
        QMutexLocker lock(&m_mutexServerInfo);
        qvr::ServerInfo &stored = m_mapServerInfo[info.id];
        connectChanged = stored.flag7 != info.flag7;
        nameChanged = stored.name != info.name;
        stored = info;
        if (!m_listedServerIds.contains(info.id))
            m_listedServerIds.append(info.id);  // the manager tells of it: it lists it
    }
    if (!info.flag7) {
        {
            QMutexLocker lock(&m_mutexTransfers);
            for (auto it = m_mapTransferProgress.begin(); it != m_mapTransferProgress.end(); ++it)
                if (it.key().first.serverId == info.id || it.key().second.serverId == info.id)
                    it.value() = -1;
        }
        QMutexLocker lock(&m_mutexServerSettings);
        m_mapServerSettings.remove(info.id);
    }
    emit sigUpdateServerInfoData(info);
    emit sigServerInfoChanged(info.id, connectChanged, true, nameChanged);
    if (info.id == m_strLocalServerId && !info.flag7)
        for (PgmNum pgm : pgmChannels())
            emit sigLoadClipDone(m_strLocalServerId, pgm, ClipNum(), true, 0);
    qDebug() << "Server Info Changed: Id = " << info.id << ", Name = " << info.name;
    if (connectChanged) {
        // The repository lives in the GUI thread; the change goes there.
        const QString id = info.id;
        const bool connected = info.flag7;
        m_pClipManager->runInCacheThread([id, connected] {
            if (ServerPlaylistStore *store = ServerPlaylistStore::current())
                store->setServerConnected(id, connected);
        });
    }
}

void XAVCServerController::onManagerConnectionChanged(bool connected, int errorNo)
{
    if (connected)
        return;
    m_bConnected = false;
    {
        QMutexLocker lock(&m_mutexServerInfo);
        for (qvr::ServerInfo &s : m_mapServerInfo)
            s.flag7 = false;
    }
    emit sigQvrmDisconnected(errorNo);
}

void XAVCServerController::onConnectStateChanged(bool connected) { emit sigConnectStateChanged(connected); }

void XAVCServerController::onRecordStateChanged(const QString &serverId, bool recording,
                                                const QMap<PortNo, bool> &ports)
{
    {
        QMutexLocker lock(&m_mutexRecording);
        m_mapServerRecording[serverId] = recording;
    }
    // The start-timecode map is the GUI thread's.
    if (recording)
        QMetaObject::invokeMethod(this, "updateMapServerStartTc", Qt::QueuedConnection, Q_ARG(QString, serverId),
                                  Q_ARG(bool, true));
    else
        QMetaObject::invokeMethod(this, "clearMapServerStartTc", Qt::QueuedConnection, Q_ARG(QString, serverId));
    emit sigRecordStateChanged(serverId, recording, ports);
}

void XAVCServerController::onThumbnail(const ServerClipId &clip, int tc, const QImage &image)
{
    QMetaObject::invokeMethod(this, "thumbnailReady", Qt::QueuedConnection, Q_ARG(ServerClipId, clip),
                              Q_ARG(int, tc), Q_ARG(QImage, image));
}

void XAVCServerController::onPgmPrvTakeDone(bool exchanged) { emit sigPgmPrvTakeDone(exchanged); }

void XAVCServerController::onResourceStates(const ResourceStateData &states)
{
    {
        QMutexLocker lock(&m_mutexServerInfo);
        for (auto it = states.cbegin(); it != states.cend(); ++it) {
            auto stored = m_mapServerInfo.find(it.key());
            if (stored == m_mapServerInfo.end())
                continue;
            if (it.key() == m_strLocalServerId && it->value4 != stored->resourceState.value4)
                emit sigExtRefStateChanged(it->value4 != 0);
            stored->resourceState = it.value();
        }
    }
    emit sigUpdateResourceStateData(states);
    emit sigResourceStateChanged();
}

void XAVCServerController::onClipIdReserved(const ServerClipId &clip, bool reserved, int type)
{
    qDebug() << "Clip Id Reserved: " << clip.serverId << clip.clipId << reserved << ", type = " << type;
    idbg_api("[%04x] INFO <XAVCServerController> Clip Id [%s/%s] Reserved: [%d], Type [%d]", logThreadId(),
             clip.serverId.toLatin1().constData(), clip.clipId.toLatin1().constData(), int(reserved), type);
    if (type != 4 && type != 5)
        return;
    AppClipObj obj;
    obj.clipIdText = clip.clipId;
    obj.serverNumber = int(clip.serverId.toUInt(nullptr, 16));
    if (reserved) {
        obj.clipName = QStringLiteral("Creating...");
        obj.clipState = 1;
        obj.playable = false;
    }
    AppClipManager *cache = m_pClipManager;
    const QString serverId = clip.serverId;
    cache->runInCacheThread([cache, serverId, obj] { cache->updateClip(serverId, obj); });
    emit sigClipUpdated(ClipNum::fromString(clip.clipId));
}

void XAVCServerController::onCutoutData(const QString &, const QMap<QString, CutoutCtrlKeyFrames> &data)
{
    emit sigInitCutoutData(data);
}

void XAVCServerController::onServersReady(const QVector<qvr::ServerInfo> &servers)
{
    qDebug() << "Servers Ready.";
    QMutexLocker lock(&m_mutexServerInfo);
    for (const qvr::ServerInfo &s : servers)
        m_mapServerInfo[s.id] = s;
    emit sigResetServers();
}

void XAVCServerController::onCutoutDataChanged(const ServerClipId &clip, const CutoutCtrlKeyFrames &keyFrames)
{
    qDebug() << "Cutout Data Changed: " << clip.serverId << clip.clipId;
    emit sigCutoutDataChanged(clip, keyFrames);
}

void XAVCServerController::onMediaGatewaysReady(const QVector<qvr::MgwInfo> &gateways)
{
    qDebug() << "Mgws Ready.";
    {
        QMutexLocker lock(&m_mutexMediaGateways);
        m_vecMediaGateways = gateways;
    }
    emit sigMgwsReady();
}

void XAVCServerController::onArchiveDataReady(const ArchiveParam &param)
{
    idbg_api("[%04x] INFO <XAVCServerController> Archive data ready.", logThreadId());
    emit sigPrepareArchiveReady(param);
}

void XAVCServerController::onPtpDomainChanged(int primary, int secondary)
{
    QMutexLocker lock(&m_mutexPtpDomain);
    m_iPtpPriDomain = primary;
    m_iPtpSecDomain = secondary;
    emit sigPtpDomainChanged(primary, secondary);
}

void XAVCServerController::onPlaylistJumpDone(int port, int type, bool succeeded, int startFrame, int count)
{
    emit sigPlaylistJumpDone(pgmOfPort(port), type, succeeded, startFrame, count);
}

void XAVCServerController::onPortNameChanged(const qvr::ServerPort &port, const QString &name)
{
    emit sigPortNameChanged(port, name);
}

void XAVCServerController::onMaintenanceModeChanged(int mode, bool canEdit)
{
    m_iMaintenanceMode = mode;
    emit sigMaintenanceModeChanged(mode, canEdit);
}

void XAVCServerController::onMeltProgress(const QString &serverId, int, int port, const QString &clipId,
                                          int frameCount, const QString &status)
{
    PgmNum pgm = 0;
    {
        QMutexLocker lock(&m_mutexServerSettings);
        for (auto it = m_localSettings.map21.cbegin(); it != m_localSettings.map21.cend(); ++it)
            if (it.value() == port) {
                pgm = it.key();
                break;
            }
    }
    if (pgm == 0)
        return;
    emit sigMeltProgress(serverId, pgm, clipId, frameCount, status);
}

QVector<qvr::MgwInfo> XAVCServerController::mediaGateways() const
{
    QMutexLocker lock(&m_mutexMediaGateways);
    return m_vecMediaGateways;
}
