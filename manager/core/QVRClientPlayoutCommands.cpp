// Playout and recording commands of a client: loading clips, record trains
// and playlists on player ports, cueing, playing, going back to the record
// train, recording, and the PGM/PRV pairing. None of them answers; the
// server's state comes back to the clients as pushes.
#include "QVRClient.h"

#include "RecordStream.h"

#include "ClientRequestCheck.h"
#include "ManagerLog.h"
#include "QVRDeviceCtrl.h"
#include "QVRDeviceManager.h"
#include "ServerCtrlModule.h"
#include "ServerFileInfo.h"

namespace {

// The server file description of a clip of a server (the clip as it lies on
// that server, links not followed).
bool resolveClip(const std::shared_ptr<QVRDeviceCtrl> &ctrl, const QString &clipId, ServerFileInfo *info)
{
    if (!ctrl)
        return false;
    if (!ctrl->isReady() && !ctrl->waitReadyFor(QVRDeviceCtrl::readyWaitMs()))
        return false;
    qvr::ClipInfo clip;
    if (!ctrl->clipCopy(clipId, &clip))
        return false;
    QVRDeviceCtrl::clipToFileInfo(clip, *info);
    return true;
}

bool resolveRecordTrain(const std::shared_ptr<QVRDeviceCtrl> &ctrl, quint16 number, ServerFileInfo *info)
{
    if (!ctrl)
        return false;
    qvr::RecordTrainInfo train;
    if (!ctrl->recordTrainCopy(number, &train))
        return false;
    QVRDeviceCtrl::recordTrainToFileInfo(train, *info);
    return true;
}

}  // namespace

bool QVRClient::onLoadClip(QDataStream &in, QDataStream &, bool &reply)
{
    reply = false;
    QString serverId, clipServerId, clipId;
    qint32 port = 0, speed = 0, mode = 0, timecode = 0, flags = 0;
    if (!qvr::readArgs(in, serverId, port, clipServerId, clipId, speed, mode, timecode, flags))
        return false;
    ServerFileInfo info;
    if (!resolveClip(findServer(clipServerId), clipId, &info))
        return false;
    const std::shared_ptr<QVRDeviceCtrl> ctrl = findServer(serverId);
    if (!ctrl)
        return false;
    return ctrl->loadClip(port, info, speed, mode, timecode, flags);
}

bool QVRClient::onLoadRecordTrain(QDataStream &in, QDataStream &, bool &reply)
{
    reply = false;
    QString serverId, recServerId, recordTrainNumber;
    qint32 port = 0, speed = 0, mode = 0, timecode = 0, chaseDelay = 0, flags = 0;
    if (!qvr::readArgs(in, serverId, port, recServerId, recordTrainNumber, speed, mode, timecode, chaseDelay, flags))
        return false;
    ServerFileInfo info;
    const quint16 number = quint16(recordTrainNumber.toInt(nullptr, 10) & 0xFFFF);
    if (!resolveRecordTrain(findServer(recServerId), number, &info))
        return false;
    const std::shared_ptr<QVRDeviceCtrl> ctrl = findServer(serverId);
    if (!ctrl)
        return false;
    ctrl->clearPortSource(port);
    return ctrl->module().PlayRecTrainFile(port, info, speed, timecode, mode, chaseDelay, (flags & 4) ? 0x40 : 0,
                                           true);
}

bool QVRClient::onLoadPlaylist(QDataStream &in, QDataStream &, bool &reply)
{
    reply = false;
    QString serverId;
    qint32 port = 0;
    qvr::VflObject playlist;
    qint32 firstTimecode = 0, flags = 0, preRoll = 0, postRoll = 0, appendPosition = 0;
    if (!qvr::readArgs(in, serverId, port, playlist, firstTimecode, flags, preRoll, postRoll, appendPosition))
        return false;
    const std::shared_ptr<QVRDeviceCtrl> ctrl = findServer(serverId);
    if (!ctrl)
        return false;
    return ctrl->loadPlaylist(port, playlist, firstTimecode, flags, preRoll, postRoll, appendPosition);
}

bool QVRClient::onPlaybackRecordTrain(QDataStream &in, QDataStream &, bool &reply)
{
    reply = false;
    QString serverId;
    qint32 recPort = 0, decPort = 0, valueA = 0, timecode = 0, valueB = 0;
    if (!qvr::readArgs(in, serverId, recPort, decPort, valueA, timecode, valueB))
        return false;
    const std::shared_ptr<QVRDeviceCtrl> ctrl = findServer(serverId);
    if (!ctrl)
        return false;
    ctrl->clearPortSource(decPort);
    const int positionMode = timecode == -1 ? 0 : 2;  // live, or at the timecode
    return ctrl->module().PlaybackRecTrain(decPort, recPort, valueA, timecode, positionMode, valueB, true);
}

bool QVRClient::onCueup(QDataStream &in, QDataStream &, bool &reply)
{
    reply = false;
    QString serverId;
    qint32 port = 0, timecode = 0, mode = 0, speed = 0, flags = 0;
    if (!qvr::readArgs(in, serverId, port, timecode, mode, speed, flags))
        return false;
    const std::shared_ptr<QVRDeviceCtrl> ctrl = findServer(serverId);
    if (!ctrl)
        return false;
    const int f = (flags & 8) | ((flags & 4) ? 0x40 : 0);
    return ctrl->module().CueUpAndPlay(port, timecode, mode, speed, f, true);
}

bool QVRClient::onPlay(QDataStream &in, QDataStream &, bool &reply)
{
    reply = false;
    QString serverId;
    qint32 port = 0, speed = 0, operation = 0, flags = 0;
    if (!qvr::readArgs(in, serverId, port, speed, operation, flags))
        return false;
    const std::shared_ptr<QVRDeviceCtrl> ctrl = findServer(serverId);
    if (!ctrl)
        return false;
    return ctrl->module().SetPlaySpeed(port, speed, operation, flags, true);
}

bool QVRClient::onReturnToParent(QDataStream &in, QDataStream &, bool &reply)
{
    reply = false;
    QString serverId, clipServerId, clipId, recServerId;
    quint16 recordTrainNumber = 0;
    qint32 port = 0, recPort = 0, speed = 0, timecode = 0, chaseDelay = 0;
    if (!qvr::readArgs(in, serverId, port, clipServerId, clipId, recServerId, recordTrainNumber, recPort, speed, timecode, chaseDelay))
        return false;
    ServerFileInfo clip;
    if (!resolveClip(findServer(clipServerId), clipId, &clip))
        return false;
    // Without the record train the server still goes back (to live).
    ServerFileInfo recordTrain;
    resolveRecordTrain(findServer(recServerId), recordTrainNumber, &recordTrain);
    const std::shared_ptr<QVRDeviceCtrl> ctrl = findServer(serverId);
    if (!ctrl)
        return false;
    return ctrl->module().ReturnToParent(port, recPort, clip, recordTrain, speed, timecode, 0, chaseDelay, true);
}

bool QVRClient::onSetPgmPrvMode(QDataStream &in, QDataStream &, bool &reply)
{
    reply = false;
    QString serverId;
    bool a = false, b = false;
    if (!qvr::readArgs(in, serverId, a, b))
        return false;
    const std::shared_ptr<QVRDeviceCtrl> ctrl = findServer(serverId);
    if (!ctrl)
        return false;
    return ctrl->module().SetPgmPrvMode(a, b, true);
}

bool QVRClient::onEnablePortSync(QDataStream &in, QDataStream &, bool &reply)
{
    reply = false;
    QString serverId;
    bool enable = false;
    if (!qvr::readArgs(in, serverId, enable))
        return false;
    const std::shared_ptr<QVRDeviceCtrl> ctrl = findServer(serverId);
    if (!ctrl)
        return false;
    ctrl->module().SetPortSyncMode(enable, true);
    return true;
}

bool QVRClient::onExchangePgmPrv(QDataStream &in, QDataStream &, bool &reply)
{
    reply = false;
    QString serverId;
    qint32 a = 0, b = 0;
    if (!qvr::readArgs(in, serverId, a, b))
        return false;
    const std::shared_ptr<QVRDeviceCtrl> ctrl = findServer(serverId);
    if (!ctrl)
        return false;
    return ctrl->exchangePgmPrv(a, b);
}

bool QVRClient::onSetPortRecordTrains(QDataStream &in, QDataStream &, bool &reply)
{
    reply = false;
    QString serverId;
    qint32 mode = 0;
    QMap<qint32, QString> trains;
    if (!qvr::readArgs(in, serverId, mode, trains))
        return false;
    const std::shared_ptr<QVRDeviceCtrl> ctrl = findServer(serverId);
    if (!ctrl)
        return false;
    return ctrl->setPortRecordTrains(mode, trains);
}
