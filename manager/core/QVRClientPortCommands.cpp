// Port commands of a client: loop play, jumps inside a loaded playlist and
// closing a port, each queued on the server's command queues, and two
// settings sent at once. They answer nothing; the module and the server
// link log their own refusals.
#include "QVRClient.h"

#include "RecordStream.h"

#include "QVRDeviceCtrl.h"
#include "ServerCtrlModule.h"
#include "ServerSdk.h"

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
