// Push table of the manager client: one handler per push id, each reading its
// fields and calling one delegate operation. A payload that is cut short or
// malformed is dropped whole; nothing half-read reaches the delegate.

#include "QVRMClient.h"

#include "ProtocolLog.h"

#include <QDate>
#include <QImage>

namespace qvr {

namespace {

template <class T>
void readOne(QDataStream &ds, T &v) {
    if (ds.status() == QDataStream::Ok)
        readValue(ds, v);
}

template <class... T>
bool readPush(QDataStream &ds, int id, T &...fields) {
    (readOne(ds, fields), ...);
    if (ds.status() == QDataStream::Ok)
        return true;
    protocolLog("[%04x] ERROR <QVRMClient> Malformed push dropped: %d\n", logThreadId(), id);
    return false;
}

}  // namespace

void QVRMClient::registerPushHandlers() {
    auto &h = m_pushHandlers;
    QVRMClientDelegate *const d = m_delegate;

    h[101] = [d](QDataStream &ds) {
        QString serverId;
        QVector<ClipInfo> clips;
        if (readPush(ds, 101, serverId, clips) && d)
            d->onClipsOfServer(serverId, clips);
    };
    h[102] = [d](QDataStream &ds) {
        QString serverId;
        ClipInfo clip;
        qint32 field = 0;
        if (readPush(ds, 102, serverId, clip, field) && d)
            d->onClipInfoChanged(serverId, clip, field);
    };
    h[103] = [d](QDataStream &ds) {
        QString serverId;
        QVector<RecordTrainInfo> trains;
        if (readPush(ds, 103, serverId, trains) && d)
            d->onRecordTrainsOfServer(serverId, trains);
    };
    h[104] = [d](QDataStream &ds) {
        QString serverId;
        RecordTrainInfo train;
        if (readPush(ds, 104, serverId, train) && d)
            d->onRecordTrainChanged(serverId, train);
    };
    h[105] = [d](QDataStream &ds) {
        ClipInfo clip;
        qint32 progress = -1;
        QString message;
        if (readPush(ds, 105, clip, progress, message) && d)
            d->onMakeClipProgress(clip, progress, message);
    };
    h[106] = [d](QDataStream &ds) {
        QString textA;
        qint32 operation = 0;
        ServerClipId source;
        ClipInfo clip;
        qint32 progress = -1;
        QString textB;
        if (readPush(ds, 106, textA, operation, source, clip, progress, textB) && d)
            d->onClipTransferProgress(textA, operation, textB, source, clip, progress);
    };
    h[107] = [d](QDataStream &ds) {
        ServerClipId clip;
        if (readPush(ds, 107, clip) && d)
            d->onClipDeleted(clip);
    };
    h[108] = [d](QDataStream &ds) {
        QString serverId;
        if (readPush(ds, 108, serverId) && d)
            d->onAllClipsCleared(serverId);
    };
    h[109] = [d](QDataStream &ds) {
        // The server id comes last on the wire and first in the call.
        qint32 item = 0;
        QString value;
        QString serverId;
        if (readPush(ds, 109, item, value, serverId) && d)
            d->onServerStatus(serverId, item, value);
    };
    h[110] = [d](QDataStream &ds) {
        bool connected = false;
        if (readPush(ds, 110, connected) && d)
            d->onConnectStateChanged(connected);
    };
    h[111] = [d](QDataStream &ds) {
        QString serverId;
        bool recording = false;
        QMap<PortNo, bool> ports;
        // The manager sends this push in two forms: with the changed ports
        // (port status) and without them (the server's recording flag alone).
        const bool ok = readPush(ds, 111, serverId, recording)
            && (ds.atEnd() || readPush(ds, 111, ports));
        if (ok && d)
            d->onRecordStateChanged(serverId, recording, ports);
    };
    h[112] = [d](QDataStream &ds) {
        QMap<PortNo, PortState> states;
        QString serverId;
        if (readPush(ds, 112, states, serverId) && d)
            d->onPortStates(serverId, states);
    };
    h[113] = [d](QDataStream &ds) {
        qint32 loadType = -1;
        qint32 port = 0;
        ServerClipId file;
        bool success = false;
        QString message;
        QByteArray data;
        qint32 flags = 0;
        if (readPush(ds, 113, loadType, port, file, success, message, data, flags) && d)
            d->onLoadDone(loadType, port, file.serverId, file.clipId, flags, success, message,
                          data);
    };
    h[114] = [d](QDataStream &ds) {
        ServerClipId clip;
        qint32 timecode = -1;
        QImage picture;
        if (readPush(ds, 114, clip, timecode, picture) && d)
            d->onThumbnail(clip, timecode, picture);
    };
    h[115] = [d](QDataStream &ds) {
        bool exchanged = false;
        if (readPush(ds, 115, exchanged) && d)
            d->onPgmPrvTakeDone(exchanged);
    };
    h[117] = [d](QDataStream &) {
        if (d)
            d->onPush117();
    };
    h[118] = [d](QDataStream &ds) {
        ServerInfo server;
        if (readPush(ds, 118, server) && d)
            d->onServerInfoChanged(server);
    };
    h[119] = [d](QDataStream &ds) {
        ResourceStateData states;
        if (readPush(ds, 119, states) && d)
            d->onResourceStates(states);
    };
    h[120] = [d](QDataStream &ds) {
        ServerClipId clip;
        bool reserved = false;
        qint32 type = 0;
        if (readPush(ds, 120, clip, reserved, type) && d)
            d->onClipIdReserved(clip, reserved, type);
    };
    h[121] = [d](QDataStream &ds) {
        QString serverId;
        VflObject playlist;
        qint32 number = 0;
        if (readPush(ds, 121, serverId, playlist, number) && d)
            d->onPlaylistChanged(serverId, playlist, number);
    };
    h[122] = [d](QDataStream &ds) {
        QString serverId;
        QString playlistId;
        if (readPush(ds, 122, serverId, playlistId) && d)
            d->onPlaylistDeleted(serverId, playlistId);
    };
    h[123] = [d](QDataStream &ds) {
        QString serverId;
        QVector<VflObject> playlists;
        if (readPush(ds, 123, serverId, playlists) && d)
            d->onPlaylistsReady(serverId, playlists);
    };
    h[124] = [d](QDataStream &ds) {
        QString serverId;
        QMap<QString, CutoutCtrlKeyFrames> data;
        if (readPush(ds, 124, serverId, data) && d)
            d->onCutoutData(serverId, data);
    };
    h[125] = [d](QDataStream &ds) {
        ServerClipId clip;
        CutoutCtrlKeyFrames keyFrames;
        if (readPush(ds, 125, clip, keyFrames) && d)
            d->onCutoutDataChanged(clip, keyFrames);
    };
    h[126] = [d](QDataStream &ds) {
        QString textA;
        QString textB;
        qint32 value = -1;
        if (readPush(ds, 126, textA, textB, value) && d)
            d->onMediaGatewayJobProgress(textA, textB, value);
    };
    h[127] = [d](QDataStream &ds) {
        QString textA;
        QString textB;
        qint32 value = -1;
        if (readPush(ds, 127, textA, textB, value) && d)
            d->onPush127(textA, textB, value);
    };
    h[128] = [d](QDataStream &ds) {
        QVector<ServerInfo> servers;
        if (readPush(ds, 128, servers) && d)
            d->onServersReady(servers);
    };
    h[129] = [d](QDataStream &ds) {
        QVector<MgwInfo> gateways;
        if (readPush(ds, 129, gateways) && d)
            d->onMediaGatewaysReady(gateways);
    };
    h[130] = [d](QDataStream &ds) {
        ArchiveParam param;
        if (readPush(ds, 130, param) && d)
            d->onArchiveDataReady(param);
    };
    h[131] = [d](QDataStream &ds) {
        qint32 primary = 0;
        qint32 secondary = 0;
        if (readPush(ds, 131, primary, secondary) && d)
            d->onPtpDomainChanged(primary, secondary);
    };
    h[133] = [d](QDataStream &ds) {
        TranscodeTaskInfo task;
        if (readPush(ds, 133, task) && d)
            d->onTranscodeProgress(task);
    };
    h[134] = [d](QDataStream &ds) {
        qint32 port = -1;
        qint32 type = 0;
        bool success = false;
        qint32 startFrame = 0;
        qint32 count = 0;
        if (readPush(ds, 134, port, type, success, startFrame, count) && d)
            d->onPlaylistJumpDone(port, type, success, startFrame, count);
    };
    h[2001] = [d](QDataStream &ds) {
        QList<ScheduleInfo> schedules;
        qint64 value = 0;
        if (readPush(ds, 2001, schedules, value) && d)
            d->onSchedules(schedules, value);
    };
    h[2002] = [d](QDataStream &ds) {
        ScheduleInfo schedule;
        if (readPush(ds, 2002, schedule) && d)
            d->onScheduleAdded(schedule);
    };
    h[2003] = [d](QDataStream &ds) {
        ScheduleInfo schedule;
        qint32 value = 0;
        if (readPush(ds, 2003, schedule, value) && d)
            d->onScheduleChanged(schedule, value);
    };
    h[2004] = [d](QDataStream &ds) {
        QString scheduleId;
        if (readPush(ds, 2004, scheduleId) && d)
            d->onScheduleRemoved(scheduleId);
    };
    h[2005] = [d](QDataStream &ds) {
        QString textA;
        QString textB;
        QList<FourTextEntry> entries;
        if (readPush(ds, 2005, textA, textB, entries) && d)
            d->onPush2005(textA, textB, entries);
    };
    h[2006] = [d](QDataStream &ds) {
        // Value A and the date are read and dropped.
        QString text;
        qint32 valueA = 0;
        QDate date;
        qint32 valueB = 0;
        if (readPush(ds, 2006, text, valueA, date, valueB) && d)
            d->onDatedSchedulesRemoved(text, valueB);
    };
    h[2007] = [d](QDataStream &ds) {
        ServerPort port;
        QString name;
        if (readPush(ds, 2007, port, name) && d)
            d->onPortNameChanged(port, name);
    };
    h[2008] = [d](QDataStream &ds) {
        qint32 mode = 0;
        bool canEdit = false;
        if (readPush(ds, 2008, mode, canEdit) && d)
            d->onMaintenanceModeChanged(mode, canEdit);
    };
    h[2009] = [d](QDataStream &ds) {
        QString serverId;
        qint32 recordPort = -1;
        qint32 decodePort = -1;
        QString clipId;
        qint32 frameCount = 0;
        QString status;
        if (readPush(ds, 2009, serverId, recordPort, decodePort, clipId, frameCount, status) && d)
            d->onMeltProgress(serverId, recordPort, decodePort, clipId, frameCount, status);
    };
    h[2999] = [d](QDataStream &ds) {
        QByteArray data;
        if (readPush(ds, 2999, data) && d)
            d->onPush2999(data);
    };
}

}  // namespace qvr
