// The server list of the settings store.
#include "SettingData.h"

#include "ControllerLog.h"

namespace {

XAVServerConfig fromInfo(const qvr::ServerInfo &info)
{
    XAVServerConfig c;
    c.id = info.id;
    c.name = info.name;
    c.isSetAsLocal = info.flag6;
    c.isConnected = info.flag7;
    c.address = info.controlAddress;
    c.clipCountText = info.text8;
    c.totalDurationText = info.text9;
    c.remainTimeText = info.text10;
    c.roleType = info.resourceState.role;
    c.addresses = QStringList{info.controlAddress, info.text4, info.text5};
    c.resourceCounts[0] = qMakePair(int(info.resourceState.assignedTx), int(info.resourceState.usingTx));
    c.resourceCounts[1] = qMakePair(int(info.resourceState.assignedRx), int(info.resourceState.usingRxTotal));
    c.isEditable = info.clipsUsable;
    c.transferIp = info.text18;
    c.pushReceivePages = info.numbers19;
    c.clipSavePages = info.numbers20;
    c.protectedPages = info.numbers21;
    c.genlockStatus = info.resourceState.genlockStatus;
    c.readyStatus = info.resourceState.readyStatus;
    return c;
}

}  // namespace

void SettingData::initServerList(const QVector<qvr::ServerInfo> &infos)
{
    m_vecServers.clear();
    for (const qvr::ServerInfo &info : infos) {
        XAVServerConfig c = fromInfo(info);
        c.isLocal = c.address == m_strXAVServerIp;
        logInfo("Master_Server", QStringLiteral("Master Server::initServerList(): serverId: [%1], ServerRoleType: [%2].")
                                     .arg(c.id)
                                     .arg(c.roleType));
        m_vecServers.append(c);
    }
}

void SettingData::serverInfoChanged(const qvr::ServerInfo &info)
{
    for (XAVServerConfig &c : m_vecServers) {
        if (c.id != info.id)
            continue;
        const XAVServerConfig n = fromInfo(info);
        c.name = n.name;
        c.isSetAsLocal = n.isSetAsLocal;
        c.isConnected = n.isConnected;
        c.address = n.address;
        c.isEditable = n.isEditable;
        c.pushReceivePages = n.pushReceivePages;
        c.clipSavePages = n.clipSavePages;
        c.protectedPages = n.protectedPages;
        c.transferIp = n.transferIp;
        c.addresses = n.addresses;
        logInfo("Master_Server", QStringLiteral("Master Server::serverInfoChanged(): Id: [%1], Name: [%2], set as "
                                                "local : [%3], connected : [%4], transfer ip : [%5].")
                                     .arg(c.id, c.name)
                                     .arg(int(c.isSetAsLocal))
                                     .arg(int(c.isConnected))
                                     .arg(c.transferIp));
        return;
    }
}

void SettingData::resourceStateChanged(const ResourceStateData &states)
{
    for (XAVServerConfig &c : m_vecServers) {
        const auto it = states.constFind(c.id);
        if (it == states.cend())
            continue;
        const qvr::ResourceState &r = it.value();
        c.roleType = r.role;
        c.genlockStatus = r.genlockStatus;
        c.readyStatus = r.readyStatus;
        c.resourceCounts.clear();
        c.resourceCounts[0] = qMakePair(int(r.assignedTx), int(r.usingTx));
        c.resourceCounts[1] = qMakePair(int(r.assignedRx), int(r.usingRxTotal));
        logInfo("Master_Server", QStringLiteral("Master Server::resourceStateChanged(): serverId: [%1], "
                                                "ServerRoleType: [%2].")
                                     .arg(c.id)
                                     .arg(c.roleType));
    }
}

void SettingData::serverStatusUpdated(const QString &strServerId, GlobalStatusItem iItem, const QString &strVal)
{
    for (XAVServerConfig &c : m_vecServers) {
        if (c.id != strServerId)
            continue;
        if (iItem == StatusClipCount)
            c.clipCountText = strVal;
        else if (iItem == StatusTotalDuration)
            c.totalDurationText = strVal;
        else if (iItem == StatusRemainTime)
            c.remainTimeText = strVal;
        return;
    }
}

void SettingData::changeServer(ServerChangedType kind, const QString &id, const XAVServerConfig &value)
{
    if (kind == Local) {
        for (XAVServerConfig &c : m_vecServers) {
            c.isLocal = c.id == id;
            if (c.isLocal)
                m_strXAVServerIp = c.address;
        }
        return;
    }
    for (XAVServerConfig &c : m_vecServers) {
        if (c.id != id)
            continue;
        switch (kind) {
        case Name: c.name = value.name; break;
        case Push: setPushServerId(c.id); break;
        case TransferIp: c.transferIp = value.transferIp; break;
        case PushReceivePage: c.pushReceivePages = value.pushReceivePages; break;
        case ServerEditable: c.isEditable = value.isEditable; break;
        case ClipSavePage: c.clipSavePages = value.clipSavePages; break;
        case ProtectedPage: c.protectedPages = value.protectedPages; break;
        default: break;
        }
        return;
    }
}

bool SettingData::isServerUnknown(const QString &id) const
{
    for (const XAVServerConfig &c : m_vecServers)
        if (c.id == id)
            return false;
    return true;
}

void SettingData::getServerConfig(const QString &id, XAVServerConfig &out) const
{
    for (const XAVServerConfig &c : m_vecServers)
        if (c.id == id) {
            out = c;
            return;
        }
}

QString SettingData::getServerName(const QString &id) const
{
    if (id.isEmpty())
        return QString();
    if (id == m_strLocalServerId)
        return QStringLiteral("Local");
    for (const XAVServerConfig &c : m_vecServers)
        if (c.id == id)
            return c.name;
    return id;
}
