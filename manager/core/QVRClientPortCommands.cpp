// Port commands of a client: loop play, jumps inside a loaded playlist,
// closing ports, starting and stopping recording, each queued on the
// server's command queues, two settings sent at once and the loop-record
// mode of the recording ports. They answer nothing; the module and the server
// link log their own refusals.
#include "QVRClient.h"

#include "RecordStream.h"

#include "QVRDeviceCtrl.h"
#include "RecRemainTimeClass.h"
#include "ServerCtrlModule.h"
#include "ServerSdk.h"
#include "ServerStatusClass.h"

bool QVRClient::onLoopPlay(QDataStream &in, QDataStream &, bool &reply)
{
    reply = false;
    QString serverId;
    qint32 port = 0, mode = 0, loopIn = 0, loopOut = 0;
    if (!qvr::readArgs(in, serverId, port, mode, loopIn, loopOut))
        return false;
    const std::shared_ptr<QVRDeviceCtrl> ctrl = findServer(serverId);
    if (!ctrl)
        return false;
    return ctrl->module().LoopPlayModeSetup(port, mode, loopIn, loopOut, true);
}

bool QVRClient::onPlaylistNextClip(QDataStream &in, QDataStream &, bool &reply)
{
    reply = false;
    QString serverId;
    qint32 port = 0, jumpType = 0;
    if (!qvr::readArgs(in, serverId, port, jumpType))
        return false;
    const std::shared_ptr<QVRDeviceCtrl> ctrl = findServer(serverId);
    if (!ctrl)
        return false;
    return ctrl->module().VflNextSkip(port, jumpType, true);
}

bool QVRClient::onClosePort(QDataStream &in, QDataStream &, bool &reply)
{
    reply = false;
    QString serverId;
    qint32 port = 0;
    if (!qvr::readArgs(in, serverId, port))
        return false;
    const std::shared_ptr<QVRDeviceCtrl> ctrl = findServer(serverId);
    if (!ctrl)
        return false;
    return ctrl->module().ClosePort(port, true);
}

// Two settings sent straight to the server (in the client's thread), only
// while the server's control connection is open.
bool QVRClient::onSetMultiMonitorDisplay(QDataStream &in, QDataStream &, bool &reply)
{
    reply = false;
    QString serverId;
    bool display = false;
    if (!qvr::readArgs(in, serverId, display))
        return false;
    const std::shared_ptr<QVRDeviceCtrl> ctrl = findServer(serverId);
    if (!ctrl || !ctrl->module().isConnected() || !ctrl->module().serverSdk())
        return false;
    return ctrl->module().serverSdk()->MonitorDispSetup(display ? 1 : 0);
}

bool QVRClient::onSetAudioJogMuting(QDataStream &in, QDataStream &, bool &reply)
{
    reply = false;
    QString serverId;
    qint32 port = 0;
    bool muting = false;
    if (!qvr::readArgs(in, serverId, port, muting))
        return false;
    const std::shared_ptr<QVRDeviceCtrl> ctrl = findServer(serverId);
    if (!ctrl || !ctrl->module().isConnected() || !ctrl->module().serverSdk())
        return false;
    // Sensed first; sent only when the server's setting differs.
    return ctrl->module().serverSdk()->AudioJogMutingSetup(uint8_t(port), muting ? 1 : 0);
}

bool QVRClient::onStartRecord(QDataStream &in, QDataStream &, bool &reply)
{
    reply = false;
    QString serverId;
    qint32 selection = 0;
    bool unused = false;
    if (!qvr::readArgs(in, serverId, selection, unused))
        return false;
    const std::shared_ptr<QVRDeviceCtrl> ctrl = findServer(serverId);
    if (!ctrl)
        return false;
    // The high half names one port (1-based) when the low half is empty;
    // otherwise the bits are camera angles.
    if ((selection & 0xFFFF) == 0 && (selection >> 16) != 0)
        return ctrl->module().RecStart((selection >> 16) - 1, true);
    return ctrl->module().RecStartAllPorts(quint32(selection), true);
}

bool QVRClient::onStopRecord(QDataStream &in, QDataStream &, bool &reply)
{
    reply = false;
    QString serverId;
    bool checkStatus = false;
    if (!qvr::readArgs(in, serverId, checkStatus))
        return false;
    const std::shared_ptr<QVRDeviceCtrl> ctrl = findServer(serverId);
    if (!ctrl)
        return false;
    return ctrl->module().RecStopAllPorts(checkStatus, true);
}

bool QVRClient::onCloseAllPorts(QDataStream &in, QDataStream &, bool &reply)
{
    reply = false;
    QString serverId;
    if (!qvr::readArgs(in, serverId))
        return false;
    const std::shared_ptr<QVRDeviceCtrl> ctrl = findServer(serverId);
    if (!ctrl)
        return false;
    return ctrl->module().DecStopAllPorts(true);
}

bool QVRClient::onGetLoopRecMode(QDataStream &in, QDataStream &out, bool &reply)
{
    // Answered in every case: status 2 and nothing else when refused.
    reply = true;
    QString serverId;
    qint32 cameraBits = 0;
    if (!qvr::readArgs(in, serverId, cameraBits))
        return false;
    const std::shared_ptr<QVRDeviceCtrl> ctrl = findServer(serverId);
    if (!ctrl)
        return false;
    ServerCtrlModule &m = ctrl->module();
    RecRemainTimeClass *remain = m.remainTime();
    if (!m.statusStore() || !remain)
        return false;
    const quint32 mask = m.statusStore()->LoopRecPortsOf(quint32(cameraBits));
    QMap<qint32, qint32> ports;
    const qint32 mode = remain->setPortCount(m.portCount(), mask, &ports, false);
    out << mode << ports;
    return true;
}
