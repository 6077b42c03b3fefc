// Handlers of the commands that drive a server's playback ports beyond one
// clip: cut-out control and tables, still points, melts of a playing
// playlist and the dual-port video effect.
#include "QVRClient.h"

#include "CutOutControlData.h"
#include "CutoutPoint.h"
#include "MakeClipParam.h"
#include "MonitorOsd.h"
#include "OsdTokenMap.h"
#include "QVRDeviceCtrl.h"
#include "RecordStream.h"
#include "ServerCtrlModule.h"
#include "StillPointFile.h"
#include "VflObject.h"

namespace {

// A still point as a controller sends it.
struct WireStillPoint {
    StillPoint point;
};

QDataStream &operator>>(QDataStream &s, WireStillPoint &w)
{
    bool forward = false, reverse = false;
    qint32 frame = 0;
    s >> forward >> reverse >> frame;
    w.point.stopForward = forward ? 1 : 0;
    w.point.stopReverse = reverse ? 1 : 0;
    w.point.frame = frame;
    return s;
}

// The display items' token texts reach the server controls from here.
const bool g_osdTokensInstalled = [] {
    QVRDeviceCtrl::setOsdTokenLookup([](int key) { return key < 0 ? QString() : osdToken(quint32(key)); });
    return true;
}();

}  // namespace

namespace qvr {
template <> struct WireSize<WireStillPoint> { static constexpr qint64 min = 6; };
template <> struct WireSize<CutoutPoint> { static constexpr qint64 min = 3 * 8; };
}  // namespace qvr

bool QVRClient::onSetCutoutControl(QDataStream &in, QDataStream &, bool &reply)
{
    reply = false;
    QString serverId;
    qint32 port = 0;
    float x = 0.f, y = 0.f, z = 0.f;
    if (!qvr::readArgs(in, serverId, port, x, y, z))
        return false;
    const std::shared_ptr<QVRDeviceCtrl> ctrl = findServer(serverId);
    if (!ctrl)
        return false;
    const CutOutKeyFrame keyFrame{x, y, z};
    return ctrl->module().SetHDCutOutControlParam(port, &keyFrame, true);
}

bool QVRClient::onSetCutoutControlTable(QDataStream &in, QDataStream &, bool &reply)
{
    reply = false;
    QString serverId;
    qint32 port = 0, value = 0;
    QVector<CutoutPoint> points;
    if (!qvr::readArgs(in, serverId, port, points, value))
        return false;
    const std::shared_ptr<QVRDeviceCtrl> ctrl = findServer(serverId);
    return ctrl && ctrl->setCutoutControlTable(port, points, value);
}

bool QVRClient::onSetPlayStillPoints(QDataStream &in, QDataStream &, bool &reply)
{
    reply = false;
    QString serverId;
    qint32 port = 0;
    QVector<WireStillPoint> wire;
    if (!qvr::readArgs(in, serverId, port, wire))
        return false;
    const std::shared_ptr<QVRDeviceCtrl> ctrl = findServer(serverId);
    if (!ctrl)
        return false;
    QVector<StillPoint> points;
    points.reserve(wire.size());
    for (const WireStillPoint &w : wire)
        points.append(w.point);
    return ctrl->module().SetPlayStillPoints(port, points, true);
}

bool QVRClient::onCutoutControlPlaylist(QDataStream &in, QDataStream &, bool &reply)
{
    reply = false;
    QString serverId;
    qint32 port = 0, value = 0;
    qvr::VflObject playlist;
    QVector<CutoutPoint> points;
    if (!qvr::readArgs(in, serverId, port, playlist, points, value))
        return false;
    const std::shared_ptr<QVRDeviceCtrl> ctrl = findServer(serverId);
    return ctrl && ctrl->setPlaylistCutoutControl(port, playlist, points, value);
}

bool QVRClient::onSetCutoutRealtimeTable(QDataStream &in, QDataStream &, bool &reply)
{
    reply = false;
    QString serverId;
    qint32 port = 0;
    QVector<CutoutPoint> points;
    if (!qvr::readArgs(in, serverId, port, points))
        return false;
    const std::shared_ptr<QVRDeviceCtrl> ctrl = findServer(serverId);
    return ctrl && ctrl->setCutoutRealtimeTable(port, points);
}

bool QVRClient::onStartMelt(QDataStream &in, QDataStream &, bool &reply)
{
    reply = false;
    QString serverId;
    qint32 recPort = 0, decPort = 0;
    MakeClipParam param;
    if (!qvr::readArgs(in, serverId, recPort, decPort, param))
        return false;
    const std::shared_ptr<QVRDeviceCtrl> ctrl = findServer(serverId);
    if (!ctrl)
        return false;
    // The new clip's id is held for the melt: by the client's reservation,
    // or reserved now.
    const bool held = !param.text9.isEmpty() && ctrl->reservationsCopy().contains(param.text9);
    if (!held && !ctrl->reserveClipId(param.clipId, false, 0))
        return false;
    return ctrl->module().MeltPlaylist(decPort, recPort, param, true);
}

bool QVRClient::onStopMelt(QDataStream &in, QDataStream &, bool &reply)
{
    reply = false;
    QString serverId;
    qint32 recPort = 0, decPort = 0;
    if (!qvr::readArgs(in, serverId, recPort, decPort))
        return false;
    const std::shared_ptr<QVRDeviceCtrl> ctrl = findServer(serverId);
    return ctrl && ctrl->module().StopMelt(recPort, decPort, true);
}

bool QVRClient::onGetAvailableRecPortsForMelt(QDataStream &in, QDataStream &out, bool &reply)
{
    reply = true;
    QString serverId;
    qint32 decPort = 0;
    if (!qvr::readArgs(in, serverId, decPort))
        return false;
    const std::shared_ptr<QVRDeviceCtrl> ctrl = findServer(serverId);
    if (!ctrl)
        return false;
    QVector<int> ports;
    if (!ctrl->module().GetMeltRecPorts(decPort, ports))
        return false;
    out << quint32(ports.size());
    for (int p : ports)
        out << qint32(p);
    return true;
}

bool QVRClient::onEnableDualPortEffect(QDataStream &in, QDataStream &, bool &reply)
{
    reply = false;
    QString serverId;
    qint32 decPort = 0;
    bool on = false;
    if (!qvr::readArgs(in, serverId, decPort, on))
        return false;
    const std::shared_ptr<QVRDeviceCtrl> ctrl = findServer(serverId);
    return ctrl && ctrl->module().SwitchDualPortVFxMode(decPort, on, true);
}

bool QVRClient::onInitMonitorOsd(QDataStream &in, QDataStream &, bool &reply)
{
    reply = false;
    QString serverId;
    OsdLayout layout;
    if (!qvr::readArgs(in, serverId, layout))
        return false;
    const std::shared_ptr<QVRDeviceCtrl> ctrl = findServer(serverId);
    return ctrl && ctrl->initMonitorOsd(layout);
}

bool QVRClient::onUpdateMonitorOsd(QDataStream &in, QDataStream &, bool &reply)
{
    reply = false;
    QString serverId;
    qint32 port = 0, itemId = 0, mask = 0;
    OsdItem item;
    if (!qvr::readArgs(in, serverId, port, itemId, item, mask))
        return false;
    const std::shared_ptr<QVRDeviceCtrl> ctrl = findServer(serverId);
    return ctrl && ctrl->updateMonitorOsd(port, itemId, item, mask);
}
