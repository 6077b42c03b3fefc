// Client commands of the media gateways: the gateway list, clip archives,
// archives of playlists and cut-out data through the share, folder lists.
#include "QVRClient.h"

#include "ArchiveParam.h"
#include "MgwCtrl.h"
#include "MgwInfo.h"
#include "MgwManager.h"
#include "RecordStream.h"

#include <QDataStream>

namespace {
constexpr qint16 kPushMediaGateways = 129;
}

bool QVRClient::onGetMediaGateways(QDataStream &in, QDataStream &out, bool &reply)
{
    bool async = false;
    if (!qvr::readArgs(in, async))
        return false;
    reply = !async;
    QVector<qvr::MgwInfo> gateways;
    if (MgwManager *manager = MgwManager::instance())
        gateways = manager->getMgwInfos();
    if (!async) {
        out << gateways;
        return true;
    }
    QByteArray payload;
    QDataStream ds(&payload, QIODevice::WriteOnly);
    ds.setVersion(out.version());
    ds << gateways;
    sendOwnPush(kPushMediaGateways, payload);
    return true;
}

// Commands 43 and 44 archive one clip file, as Normal (1) or ISO (2).
static bool archiveClip(QDataStream &in, int mode)
{
    QString mgwId, serverId, clipId, driveId, folderId;
    if (!qvr::readArgs(in, mgwId, serverId, clipId, driveId, folderId))
        return false;
    MgwManager *manager = MgwManager::instance();
    return manager && manager->archive(mgwId, mode, serverId, QStringList{clipId, driveId, folderId});
}

bool QVRClient::onArchiveToGateway(QDataStream &in, QDataStream &, bool &reply)
{
    reply = false;
    return archiveClip(in, 1);
}

bool QVRClient::onRetrieveFromGateway(QDataStream &in, QDataStream &, bool &reply)
{
    reply = false;
    return archiveClip(in, 2);
}

bool QVRClient::onPrepareArchive(QDataStream &in, QDataStream &, bool &reply)
{
    reply = false;
    QString serverId;
    QVector<QString> fileNames;
    ArchiveParam param;
    if (!qvr::readArgs(in, serverId, fileNames, param))
        return false;
    const std::shared_ptr<QVRDeviceCtrl> server = findServer(serverId);
    MgwManager *manager = MgwManager::instance();
    const std::shared_ptr<MgwCtrl> gateway = manager ? manager->getMgw(param.mgwId) : nullptr;
    if (!server || !gateway) {
        logRefused(48, QStringLiteral("unknown server [%1] or gateway [%2]")
                           .arg(serverId.left(40), param.mgwId.left(40)));
        return false;
    }
    return gateway->prepareArchive(serverId, QStringList(fileNames.begin(), fileNames.end()), param);
}

bool QVRClient::onFetchFolders(QDataStream &in, QDataStream &, bool &reply)
{
    reply = false;
    QString mgwId, driveId, parentId;
    if (!qvr::readArgs(in, mgwId, driveId, parentId))
        return false;
    MgwManager *manager = MgwManager::instance();
    const std::shared_ptr<MgwCtrl> gateway = manager ? manager->getMgw(mgwId) : nullptr;
    return gateway && gateway->fetchFolders(driveId, parentId);
}
