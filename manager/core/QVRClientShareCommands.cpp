// Commands about several servers: share play, clip transfers and
// transcodes between them, port states and names, one clip's record, and the
// settings that concern every server (PTP domains, maintenance mode).
#include "QVRClient.h"

#include "RecordStream.h"

#include "ClientRequestCheck.h"
#include "ManagerLog.h"
#include "ManagerSettings.h"
#include "QVRDeviceCtrl.h"
#include "QVRDeviceManager.h"
#include "TranscodeTaskInfo.h"

bool QVRClient::onCancelClipTransfer(QDataStream &in, QDataStream &, bool &reply)
{
    reply = false;
    QString serverId, clipId;
    if (!qvr::readArgs(in, serverId, clipId))
        return false;
    if (!isValidClipId(clipId)) {
        logRefused(14, QStringLiteral("bad clip id [%1]").arg(clipId.left(40)));
        return false;
    }
    const std::shared_ptr<QVRDeviceCtrl> ctrl = findServer(serverId);
    return ctrl && ctrl->abortClipTransfer(clipId);
}

bool QVRClient::onCanSharePlay(QDataStream &in, QDataStream &out, bool &reply)
{
    QString sourceId;
    qvr::ServerPort dst;
    if (!qvr::readArgs(in, sourceId, dst))
        return false;
    reply = true;
    QVRDeviceManager *registry = QVRDeviceManager::instance();
    out << bool(registry && registry->canSharePlay(sourceId, dst));
    return true;
}

bool QVRClient::onSetPtpDomain(QDataStream &in, QDataStream &, bool &reply)
{
    reply = false;
    qint32 first = 0, second = 0;
    if (!qvr::readArgs(in, first, second))
        return false;
    if (QVRDeviceManager *registry = QVRDeviceManager::instance())
        registry->setPtpDomains(first, second);
    return true;
}

bool QVRClient::onTranscodeClip(QDataStream &in, QDataStream &out, bool &reply)
{
    QString serverId, clipId;
    bool noAnswer = false;
    if (!qvr::readArgs(in, serverId, clipId, noAnswer))
        return false;
    qint32 result = 6;
    if (const std::shared_ptr<QVRDeviceCtrl> ctrl = findServer(serverId))
        result = isValidClipId(clipId) ? ctrl->transcodeClip(clipId, name(), QString()) : 3;
    reply = !noAnswer;
    if (reply)
        out << result;
    return true;
}

bool QVRClient::onCancelTranscode(QDataStream &in, QDataStream &, bool &reply)
{
    reply = false;
    QString serverId, clipId;
    if (!qvr::readArgs(in, serverId, clipId))
        return false;
    const std::shared_ptr<QVRDeviceCtrl> ctrl = findServer(serverId);
    return ctrl && ctrl->abortTranscode(clipId);
}

bool QVRClient::onGetTranscodeTasks(QDataStream &in, QDataStream &out, bool &reply)
{
    QString serverId;
    if (!qvr::readArgs(in, serverId))
        return false;
    reply = true;
    QVRDeviceManager *registry = QVRDeviceManager::instance();
    QVector<TranscodeTaskInfo> tasks;
    bool last = false;
    // The controls are asked with no registry lock held.
    if (registry)
        registry->forEachServer([&](QVRDeviceCtrl &c) { last = c.transcodeTasks(&tasks); }, serverId);
    if (!serverId.isEmpty() && !last)
        return false;
    out << tasks;
    return true;
}

bool QVRClient::onGetPortStates(QDataStream &in, QDataStream &out, bool &reply)
{
    QString serverId;
    if (!qvr::readArgs(in, serverId))
        return false;
    reply = true;
    if (!serverId.isEmpty()) {
        const std::shared_ptr<QVRDeviceCtrl> ctrl = findServer(serverId);
        if (!ctrl)
            return false;
        out << ctrl->portStates();
        return true;
    }
    QVRDeviceManager *registry = QVRDeviceManager::instance();
    out << QMap<qint32, qvr::PortState>()
        << (registry ? registry->getAllPortStates() : QMap<qvr::ServerPort, qvr::PortState>());
    return true;
}

bool QVRClient::onGetClipInfo(QDataStream &in, QDataStream &out, bool &reply)
{
    QString serverId, clipId;
    if (!qvr::readArgs(in, serverId, clipId))
        return false;
    reply = true;
    const std::shared_ptr<QVRDeviceCtrl> ctrl = findServer(serverId);
    if (!ctrl || !ctrl->waitReadyFor(QVRDeviceCtrl::readyWaitMs()))
        return false;
    qvr::ClipInfo copy;
    if (!ctrl->clipCopy(clipId, &copy) || copy.clipId.isEmpty())
        return false;
    out << copy;
    return true;
}

bool QVRClient::onCanRemoveClip(QDataStream &in, QDataStream &out, bool &reply)
{
    QString serverId;
    QStringList clipIds;
    if (!qvr::readArgs(in, serverId, clipIds))
        return false;
    reply = true;
    QMap<QString, bool> removable;
    QVRDeviceManager *registry = QVRDeviceManager::instance();
    const bool result = registry && registry->canRemoveClips(serverId, clipIds, &removable);
    out << result << removable;
    return true;
}

bool QVRClient::onRenamePort(QDataStream &in, QDataStream &, bool &reply)
{
    reply = false;
    QString serverId, portName;
    qint32 port = 0;
    if (!qvr::readArgs(in, serverId, port, portName))
        return false;
    if (port < 0 || port > 7) {
        logRefused(1009, QStringLiteral("no port %1").arg(port));
        return false;
    }
    if (QVRDeviceManager *registry = QVRDeviceManager::instance())
        registry->setPortName(qvr::ServerPort(serverId, port), portName);
    return true;
}

bool QVRClient::onSetMaintenanceMode(QDataStream &in, QDataStream &, bool &reply)
{
    reply = false;
    qint32 mode = 0;
    if (!qvr::readArgs(in, mode))
        return false;
    if (QVRDeviceManager *registry = QVRDeviceManager::instance())
        registry->applyMaintenanceMode(mode);
    return true;
}

bool QVRClient::onGetPortNames(QDataStream &, QDataStream &out, bool &reply)
{
    reply = true;
    const ManagerSettings *settings = ManagerSettings::instance();
    qvr::ServerPortNames names;
    if (settings) {
        const QMap<QString, QMap<int, QString>> stored = settings->serverPortNames();
        for (auto it = stored.constBegin(); it != stored.constEnd(); ++it)
            for (auto p = it->constBegin(); p != it->constEnd(); ++p)
                names[it.key()].insert(p.key(), p.value());
    }
    out << names;
    return true;
}
