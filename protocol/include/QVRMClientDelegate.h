#pragma once
// Receiver of the manager's pushes and of the loss of the connection. Every
// operation runs on the client's socket thread (the loss after a missed
// heartbeat on the heartbeat thread): implementers pass the work on and never
// issue synchronous requests from here.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QMap>
#include <QString>
#include <QVector>

#include "ProtocolRecords.h"

namespace qvr {

class QVRMClientDelegate {
public:
    virtual ~QVRMClientDelegate() = default;

    virtual void onClipsOfServer(const QString &serverId, const QVector<ClipInfo> &clips) {
        Q_UNUSED(serverId) Q_UNUSED(clips)
    }
    virtual void onClipInfoChanged(const QString &serverId, const ClipInfo &clip, int field) {
        Q_UNUSED(serverId) Q_UNUSED(clip) Q_UNUSED(field)
    }
    virtual void onRecordTrainsOfServer(const QString &serverId,
                                        const QVector<RecordTrainInfo> &recordTrains) {
        Q_UNUSED(serverId) Q_UNUSED(recordTrains)
    }
    virtual void onRecordTrainChanged(const QString &serverId, const RecordTrainInfo &recordTrain) {
        Q_UNUSED(serverId) Q_UNUSED(recordTrain)
    }
    virtual void onClipDeleted(const ServerClipId &clip) { Q_UNUSED(clip) }
    virtual void onAllClipsCleared(const QString &serverId) { Q_UNUSED(serverId) }
    virtual void onServerStatus(const QString &serverId, int statusItem, const QString &value) {
        Q_UNUSED(serverId) Q_UNUSED(statusItem) Q_UNUSED(value)
    }
    virtual void onServerInfoChanged(const ServerInfo &server) { Q_UNUSED(server) }
    // Called with false and the last error when a connection that was up is lost.
    virtual void onManagerConnectionChanged(bool connected, int error) {
        Q_UNUSED(connected) Q_UNUSED(error)
    }
    virtual void onTranscodeProgress(const TranscodeTaskInfo &task) { Q_UNUSED(task) }
    virtual void onClipTransferProgress(const QString &textA, int operation, const QString &textB,
                                        const ServerClipId &source, const ClipInfo &clip,
                                        int progress) {
        Q_UNUSED(textA) Q_UNUSED(operation) Q_UNUSED(textB) Q_UNUSED(source) Q_UNUSED(clip)
        Q_UNUSED(progress)
    }
    virtual void onPlaylistsReady(const QString &serverId, const QVector<VflObject> &playlists) {
        Q_UNUSED(serverId) Q_UNUSED(playlists)
    }
    virtual void onPlaylistChanged(const QString &serverId, const VflObject &playlist, int number) {
        Q_UNUSED(serverId) Q_UNUSED(playlist) Q_UNUSED(number)
    }
    virtual void onPlaylistDeleted(const QString &serverId, const QString &playlistId) {
        Q_UNUSED(serverId) Q_UNUSED(playlistId)
    }
    virtual void onMakeClipProgress(const ClipInfo &clip, int progress, const QString &message) {
        Q_UNUSED(clip) Q_UNUSED(progress) Q_UNUSED(message)
    }
    virtual void onConnectStateChanged(bool connected) { Q_UNUSED(connected) }
    virtual void onRecordStateChanged(const QString &serverId, bool recording,
                                      const QMap<PortNo, bool> &portStates) {
        Q_UNUSED(serverId) Q_UNUSED(recording) Q_UNUSED(portStates)
    }
    virtual void onPortStates(const QString &serverId, const QMap<PortNo, PortState> &states) {
        Q_UNUSED(serverId) Q_UNUSED(states)
    }
    // The push carries the load type first, then the port.
    virtual void onLoadDone(int loadType, int port, const QString &fileServerId,
                            const QString &fileClipId, int flags, bool success,
                            const QString &message, const QByteArray &data) {
        Q_UNUSED(loadType) Q_UNUSED(port) Q_UNUSED(fileServerId) Q_UNUSED(fileClipId)
        Q_UNUSED(flags) Q_UNUSED(success) Q_UNUSED(message) Q_UNUSED(data)
    }
    virtual void onPush117() {}
    virtual void onThumbnail(const ServerClipId &clip, int timecode, const QImage &picture) {
        Q_UNUSED(clip) Q_UNUSED(timecode) Q_UNUSED(picture)
    }
    virtual void onPgmPrvTakeDone(bool exchanged) { Q_UNUSED(exchanged) }
    virtual void onResourceStates(const ResourceStateData &states) { Q_UNUSED(states) }
    virtual void onClipIdReserved(const ServerClipId &clip, bool reserved, int type) {
        Q_UNUSED(clip) Q_UNUSED(reserved) Q_UNUSED(type)
    }
    virtual void onCutoutData(const QString &serverId,
                              const QMap<QString, CutoutCtrlKeyFrames> &data) {
        Q_UNUSED(serverId) Q_UNUSED(data)
    }
    virtual void onMediaGatewayJobProgress(const QString &textA, const QString &textB, int value) {
        Q_UNUSED(textA) Q_UNUSED(textB) Q_UNUSED(value)
    }
    virtual void onPush127(const QString &textA, const QString &textB, int value) {
        Q_UNUSED(textA) Q_UNUSED(textB) Q_UNUSED(value)
    }
    virtual void onServersReady(const QVector<ServerInfo> &servers) { Q_UNUSED(servers) }
    virtual void onCutoutDataChanged(const ServerClipId &clip, const CutoutCtrlKeyFrames &keyFrames) {
        Q_UNUSED(clip) Q_UNUSED(keyFrames)
    }
    virtual void onMediaGatewaysReady(const QVector<MgwInfo> &gateways) { Q_UNUSED(gateways) }
    virtual void onArchiveDataReady(const ArchiveParam &param) { Q_UNUSED(param) }
    virtual void onPtpDomainChanged(int primary, int secondary) {
        Q_UNUSED(primary) Q_UNUSED(secondary)
    }
    virtual void onPlaylistJumpDone(int port, int type, bool success, int startFrame, int count) {
        Q_UNUSED(port) Q_UNUSED(type) Q_UNUSED(success) Q_UNUSED(startFrame) Q_UNUSED(count)
    }
    virtual void onSchedules(const QList<ScheduleInfo> &schedules, qint64 value) {
        Q_UNUSED(schedules) Q_UNUSED(value)
    }
    virtual void onScheduleAdded(const ScheduleInfo &schedule) { Q_UNUSED(schedule) }
    virtual void onScheduleChanged(const ScheduleInfo &schedule, int value) {
        Q_UNUSED(schedule) Q_UNUSED(value)
    }
    virtual void onScheduleRemoved(const QString &scheduleId) { Q_UNUSED(scheduleId) }
    virtual void onPush2005(const QString &textA, const QString &textB,
                            const QList<FourTextEntry> &entries) {
        Q_UNUSED(textA) Q_UNUSED(textB) Q_UNUSED(entries)
    }
    virtual void onPush2999(const QByteArray &data) { Q_UNUSED(data) }
    virtual void onDatedSchedulesRemoved(const QString &text, int value) {
        Q_UNUSED(text) Q_UNUSED(value)
    }
    virtual void onPortNameChanged(const ServerPort &port, const QString &name) {
        Q_UNUSED(port) Q_UNUSED(name)
    }
    virtual void onMaintenanceModeChanged(int mode, bool canEdit) {
        Q_UNUSED(mode) Q_UNUSED(canEdit)
    }
    virtual void onMeltProgress(const QString &serverId, int recordPort, int decodePort,
                                const QString &clipId, int frameCount, const QString &status) {
        Q_UNUSED(serverId) Q_UNUSED(recordPort) Q_UNUSED(decodePort) Q_UNUSED(clipId)
        Q_UNUSED(frameCount) Q_UNUSED(status)
    }
};

}  // namespace qvr
