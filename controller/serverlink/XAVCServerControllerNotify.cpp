// Events of other servers: who in the controller asked for which kinds
// (the manager is told their union), and the start timecodes of the cameras
// those servers record. GUI thread only.
#include "XAVCServerController.h"

#include <QDataStream>

#include "ControllerLog.h"
#include "QVRMClient.h"

namespace {

// The manager's answer to a registration tells the controller nothing it
// uses: sent without waiting for it.
void sendRegistration(const QString &serverId, int mask)
{
    qvr::QVRMClient *client = qvr::QVRMClient::instance();
    if (!client)
        return;
    idbg_api("[%04x] INFO <QVRMClient> Register Server Notifications: [%s] %d", logThreadId(),
             serverId.toUtf8().constData(), mask);
    QByteArray payload;
    QDataStream ds(&payload, QIODevice::WriteOnly);
    qvr::setupStream(ds);
    ds << serverId << qint32(mask);
    client->sendRequest(3, payload, true);
}

}  // namespace

int XAVCServerController::notificationMask(const QString &serverId) const
{
    int mask = 0;
    const auto it = m_mapNotifyRegistrations.constFind(serverId);
    if (it != m_mapNotifyRegistrations.cend())
        for (int bits : it.value())
            mask |= bits;
    return mask;
}

void XAVCServerController::registerNotifications(int key, const QString &serverId, int bits)
{
    if (serverId == m_strLocalServerId)
        return;
    const int old = notificationMask(serverId);
    const int current = m_mapNotifyRegistrations.value(serverId).value(key, 0);
    if ((current | bits) == current)
        return;
    m_mapNotifyRegistrations[serverId][key] = current | bits;
    const int now = notificationMask(serverId);
    if (now != old)
        sendRegistration(serverId, now);
}

void XAVCServerController::unregisterNotifications(int key, const QString &serverId)
{
    if (serverId == m_strLocalServerId || !m_mapNotifyRegistrations.contains(serverId))
        return;
    const int old = notificationMask(serverId);
    QMap<int, int> &keys = m_mapNotifyRegistrations[serverId];
    keys[key] = keys.value(key, 0) & ~0x200;
    const int now = notificationMask(serverId);
    if (now == 0) {
        m_mapNotifyRegistrations.remove(serverId);
        qvr::QVRMClient *client = qvr::QVRMClient::instance();
        if (!client)
            return;
        idbg_api("[%04x] INFO <QVRMClient> Unregister Server Notifications: [%s]", logThreadId(),
                 serverId.toUtf8().constData());
        QByteArray payload;
        QDataStream ds(&payload, QIODevice::WriteOnly);
        qvr::setupStream(ds);
        ds << serverId;
        client->sendRequest(4, payload, true);
    } else if (now != old) {
        sendRegistration(serverId, now);
    }
}

void XAVCServerController::reregisterNotifications()
{
    const QMap<QString, int> masks = notificationMasks();
    for (auto it = masks.cbegin(); it != masks.cend(); ++it)
        sendRegistration(it.key(), it.value());
}

QMap<QString, int> XAVCServerController::notificationMasks() const
{
    QMap<QString, int> out;
    for (auto it = m_mapNotifyRegistrations.cbegin(); it != m_mapNotifyRegistrations.cend(); ++it) {
        const int mask = notificationMask(it.key());
        if (mask != 0)
            out.insert(it.key(), mask);
    }
    return out;
}

void XAVCServerController::updateMapServerStartTc(QString strServerId, bool bForce)
{
    if (!bForce && m_mapServerStartTc.contains(strServerId))
        return;
    // Another server's trains are asked anew on the link's thread; the map
    // is filled when the answers are in.
    if (strServerId != m_strLocalServerId && isGuiThread()) {
        if (m_setStartTcPending.isEmpty())
            connect(this, &XAVCServerController::sigRemoteAnswersReady, this,
                    &XAVCServerController::fillPendingStartTc, Qt::UniqueConnection);
        m_setStartTcPending.insert(strServerId);
        askRemoteAnswers(-1, strServerId, true, nullptr);
        return;
    }
    fillStartTc(strServerId);
}

void XAVCServerController::fillPendingStartTc(QString strServerId)
{
    if (m_setStartTcPending.remove(strServerId))
        fillStartTc(strServerId);
}

void XAVCServerController::fillStartTc(const QString &strServerId)
{
    const QMap<int, RecordTrain> trains = recordTrainsOf(strServerId);
    for (auto it = trains.cbegin(); it != trains.cend(); ++it) {
        const RecordTrain &t = it.value();
        const cmn::timecode_format fmt = cmn::timecode_format_of_rate(int(t.frameRateCode), t.dropFrame);
        const int startFrames = fmt.mode ? fmt.mode->bcd_to_frames(cmn::tc_bin_to_bcd(t.startTc)) : 0;
        ServerStartTc &entry = m_mapServerStartTc[strServerId][it.key()];
        entry.startTc = cmn::timecode(startFrames, fmt);
        entry.frameRatio = int(t.frameRatio);
        entry.state = 0;
        entry.valid = true;
        entry.spare1 = entry.spare2 = 0;
        // The local server's own flag, else the format rule of a remote one.
        entry.compatible = isRecordTrainFormatPlayable(t, false);
    }
}

void XAVCServerController::clearMapServerStartTc(QString strServerId) { m_mapServerStartTc.remove(strServerId); }

ServerStartTc XAVCServerController::serverStartTc(const QString &serverId, int cam) const
{
    ServerStartTc entry = m_mapServerStartTc.value(serverId).value(cam);
    entry.compatible = false;
    return entry;
}

bool XAVCServerController::isCamAvailable(const QString &serverId, int cam, bool defaultAnswer) const
{
    const auto server = m_mapServerStartTc.constFind(serverId);
    if (server == m_mapServerStartTc.cend())
        return defaultAnswer;
    const auto entry = server->constFind(cam);
    return entry == server->cend() ? defaultAnswer : entry->compatible;
}
