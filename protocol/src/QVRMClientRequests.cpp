// Request functions of the manager client: each writes its payload in wire
// order and sends it on the process-wide client. Outputs change only when an
// answer of status 1 was read whole.

#include "QVRMClient.h"

#include "ProtocolLog.h"

namespace qvr {

namespace {

#define QVRM_INFO(fmt, ...) \
    protocolLog("[%04x] INFO <QVRMClient> " fmt, logThreadId(), ##__VA_ARGS__)

inline QByteArray u8(const QString &s) { return s.toUtf8(); }

template <class Writer>
QByteArray payloadOf(Writer write) {
    QByteArray bytes;
    QDataStream ds(&bytes, QIODevice::WriteOnly);
    setupStream(ds);
    write(ds);
    return bytes;
}

template <class T>
void readOne(QDataStream &ds, T &v) {
    if (ds.status() == QDataStream::Ok)
        readValue(ds, v);
}

template <class... T>
bool readReply(const QByteArray &data, int cmd, T &...fields) {
    QDataStream ds(data);
    setupStream(ds);
    (readOne(ds, fields), ...);
    if (ds.status() == QDataStream::Ok)
        return true;
    protocolLog("[%04x] ERROR <QVRMClient> Malformed reply dropped: %d\n", logThreadId(), cmd);
    return false;
}

bool sendAsync(QVRMClient *c, int cmd, const QByteArray &payload) {
    return c->sendRequest(cmd, payload, true, nullptr);
}

// Waits for the answer; true only for status 1. answered tells whether an
// answer came at all.
bool sendSync(QVRMClient *c, int cmd, const QByteArray &payload, QVRMReply *reply,
              bool *answered = nullptr) {
    const bool ok = c->sendRequest(cmd, payload, false, reply);
    if (answered)
        *answered = ok;
    return ok && reply->status == StatusSuccess;
}

}  // namespace

bool QVRMClient::getServers(QVector<ServerInfo> *servers) {
    QVRMClient *c = instance();
    if (!c)
        return false;
    QVRM_INFO("Get Servers.");
    QVRMReply r;
    if (!sendSync(c, 2, QByteArray(), &r))
        return false;
    QVector<ServerInfo> v;
    if (!readReply(r.data, 2, v))
        return false;
    if (servers)
        *servers = v;
    return true;
}

bool QVRMClient::registerServerNotifications(const QString &serverId, int filterBits) {
    QVRMClient *c = instance();
    if (!c)
        return false;
    QVRM_INFO("Register Server Notifications: [%s] %d", u8(serverId).constData(), filterBits);
    QVRMReply r;
    if (!sendSync(c, 3, payloadOf([&](QDataStream &ds) { ds << serverId << qint32(filterBits); }),
                  &r))
        return false;
    bool registered = false;
    return readReply(r.data, 3, registered) && registered;
}

bool QVRMClient::getSettingsOfServer(const QString &serverId, ServerSettings *settings) {
    QVRMClient *c = instance();
    if (!c)
        return false;
    QVRM_INFO("Get Settings of Server[%s]", u8(serverId).constData());
    QVRMReply r;
    if (!sendSync(c, 5, payloadOf([&](QDataStream &ds) { ds << serverId; }), &r))
        return false;
    ServerSettings s;
    if (!readReply(r.data, 5, s))
        return false;
    if (settings)
        *settings = s;
    return true;
}

bool QVRMClient::getClipsOfServer(const QString &serverId, QVector<ClipInfo> *clips,
                                  const QMap<int, QString> &filter) {
    QVRMClient *c = instance();
    if (!c)
        return false;
    QVRM_INFO("Get Clips of Server: [%s] async = %d", u8(serverId).constData(), 0);
    QMap<qint32, QString> f;
    for (auto it = filter.begin(); it != filter.end(); ++it)
        f.insert(qint32(it.key()), it.value());
    QVRMReply r;
    if (!sendSync(c, 6, payloadOf([&](QDataStream &ds) { ds << serverId << false << f; }), &r))
        return false;
    QVector<ClipInfo> v;
    if (!readReply(r.data, 6, v))
        return false;
    if (clips)
        *clips = v;
    return true;
}

bool QVRMClient::getRecordTrainsOfServer(const QString &serverId, QVector<RecordTrainInfo> *trains,
                                         const QMap<int, QString> &filter) {
    QVRMClient *c = instance();
    if (!c)
        return false;
    QVRM_INFO("Get RecordTrains of Server: [%s] async = %d", u8(serverId).constData(), 0);
    QMap<qint32, QString> f;
    for (auto it = filter.begin(); it != filter.end(); ++it)
        f.insert(qint32(it.key()), it.value());
    QVRMReply r;
    if (!sendSync(c, 7, payloadOf([&](QDataStream &ds) { ds << serverId << false << f; }), &r))
        return false;
    QVector<RecordTrainInfo> v;
    if (!readReply(r.data, 7, v))
        return false;
    if (trains)
        *trains = v;
    return true;
}

bool QVRMClient::getThumbnailOfClip(const ServerClipId &clip, int timecode) {
    QVRMClient *c = instance();
    if (!c)
        return false;
    QVRM_INFO("Get Thumbnail of Clip: [%s] %s, tc = %d", u8(clip.serverId).constData(),
              u8(clip.clipId).constData(), timecode);
    return sendAsync(c, 8, payloadOf([&](QDataStream &ds) {
                         ds << clip.serverId << clip.clipId << qint32(timecode);
                     }));
}

bool QVRMClient::updateClip(const ServerClipId &clip, const ClipInfo &info, int field) {
    QVRMClient *c = instance();
    if (!c)
        return false;
    QVRM_INFO("Update Clip: [%s] clip = %s, field = %d", u8(clip.serverId).constData(),
              u8(clip.clipId).constData(), field);
    return sendAsync(c, 10, payloadOf([&](QDataStream &ds) {
                         ds << clip.serverId << clip.clipId << info << qint32(field);
                     }));
}

bool QVRMClient::clearClips(const QString &serverId, const QStringList &clipIds) {
    QVRMClient *c = instance();
    if (!c)
        return false;
    QVRM_INFO("Clear Clips: [%s]", u8(serverId).constData());
    return sendAsync(c, 11, payloadOf([&](QDataStream &ds) { ds << serverId << clipIds; }));
}

int QVRMClient::transferClips(const QString &srcServerId, const QString &dstServerId,
                              const QMap<QString, QString> &clips, int operation) {
    QVRMClient *c = instance();
    if (!c)
        return -1;
    const QString srcIds = QStringList(clips.keys()).join(QLatin1Char(','));
    const QString dstIds = QStringList(clips.values()).join(QLatin1Char(','));
    QVRM_INFO("Transfer Clips: from [%s: %s] to [%s: %s], op = %d", u8(srcServerId).constData(),
              u8(srcIds).constData(), u8(dstServerId).constData(), u8(dstIds).constData(),
              operation);
    QVRMReply r;
    if (!sendSync(c, 13, payloadOf([&](QDataStream &ds) {
                      ds << srcServerId << dstServerId << clips << qint32(operation);
                  }),
                  &r))
        return -1;
    qint32 result = -1;
    return readReply(r.data, 13, result) ? result : -1;
}

bool QVRMClient::cancelClipTransfer(const QString &serverId, const QString &taskId) {
    QVRMClient *c = instance();
    if (!c)
        return false;
    QVRM_INFO("Cancel Clip Transfer: [%s] task = %s", u8(serverId).constData(),
              u8(taskId).constData());
    return sendAsync(c, 14, payloadOf([&](QDataStream &ds) { ds << serverId << taskId; }));
}

bool QVRMClient::loadClip(const ServerPort &target, const ServerClipId &clip, int speed, int mode,
                          int timecode, int flags) {
    Q_UNUSED(speed)  // the manager is always sent 0
    QVRMClient *c = instance();
    if (!c)
        return false;
    QVRM_INFO("Load Clip: [%s] port = %d, clip = [%s, %s], speed = %d, mode = %d, tc = %d, "
              "flags = 0x%08x",
              u8(target.serverId).constData(), target.port, u8(clip.serverId).constData(),
              u8(clip.clipId).constData(), 0, mode, timecode, unsigned(flags));
    return sendAsync(c, 15, payloadOf([&](QDataStream &ds) {
                         ds << target.serverId << qint32(target.port) << clip.serverId
                            << clip.clipId << qint32(0) << qint32(mode) << qint32(timecode)
                            << qint32(flags);
                     }));
}

bool QVRMClient::loadRecordTrain(const ServerPort &target, const QString &recordServerId,
                                 const QString &recordId, int speed, int mode, int timecode,
                                 int chaseDelay, int flags) {
    QVRMClient *c = instance();
    if (!c)
        return false;
    QVRM_INFO("Load RecordTrain: [%s] port = %d, record = [%s, %s], iSpeed = %d, iMode = %d, "
              "iTc = %d, iChaseDelay = %d, iFlags = %d",
              u8(target.serverId).constData(), target.port, u8(recordServerId).constData(),
              u8(recordId).constData(), speed, mode, timecode, chaseDelay, flags);
    return sendAsync(c, 16, payloadOf([&](QDataStream &ds) {
                         ds << target.serverId << qint32(target.port) << recordServerId
                            << recordId << qint32(speed) << qint32(mode) << qint32(timecode)
                            << qint32(chaseDelay) << qint32(flags);
                     }));
}

bool QVRMClient::cueup(const ServerPort &target, int timecode, int mode, int flags) {
    QVRMClient *c = instance();
    if (!c)
        return false;
    QVRM_INFO("Cueup: [%s] port = %d, tc = %d, mode = %d, speed = %d, flags = %d",
              u8(target.serverId).constData(), target.port, timecode, mode, 0, flags);
    return sendAsync(c, 19, payloadOf([&](QDataStream &ds) {
                         ds << target.serverId << qint32(target.port) << qint32(timecode)
                            << qint32(mode) << qint32(0) << qint32(flags);
                     }));
}

bool QVRMClient::play(const ServerPort &target, int speed, int operation, int flags) {
    QVRMClient *c = instance();
    if (!c)
        return false;
    QVRM_INFO("Play: [%s] port = %d, speed = %d, op = %d, slow = %d, feed = %d, ImpulsJog = %d",
              u8(target.serverId).constData(), target.port, speed, operation, (flags >> 1) & 1,
              flags & 1, (flags >> 2) & 1);
    return sendAsync(c, 20, payloadOf([&](QDataStream &ds) {
                         ds << target.serverId << qint32(target.port) << qint32(speed)
                            << qint32(operation) << qint32(flags);
                     }));
}

bool QVRMClient::returnToParent(const ServerPort &target, const ServerClipId &clip,
                                const QString &file, qint16 fileNumber, int recordPort, int speed,
                                int timecode, int chaseDelay) {
    QVRMClient *c = instance();
    if (!c)
        return false;
    QVRM_INFO("Return to Parent: [%s] port = %d, clip = [%s, %s], file = [%s, %d], rec port = %d, "
              "speed = %d, tc = %d, chase delay = %d",
              u8(target.serverId).constData(), target.port, u8(clip.serverId).constData(),
              u8(clip.clipId).constData(), u8(file).constData(), int(fileNumber), recordPort,
              speed, timecode, chaseDelay);
    return sendAsync(c, 21, payloadOf([&](QDataStream &ds) {
                         ds << target.serverId << qint32(target.port) << clip.serverId
                            << clip.clipId << file << fileNumber << qint32(recordPort)
                            << qint32(speed) << qint32(timecode) << qint32(chaseDelay);
                     }));
}

bool QVRMClient::cutoutControlPlaylist(const ServerPort &target, const VflObject &playlist,
                                       const QVector<KeyFrameTriple> &keyFrames, int offset) {
    QVRMClient *c = instance();
    if (!c)
        return false;
    QVRM_INFO("Cutout Control: [%s] port = %d, PL = %s, offset = %d",
              u8(target.serverId).constData(), target.port, u8(playlist.location).constData(),
              offset);
    return sendAsync(c, 26, payloadOf([&](QDataStream &ds) {
                         ds << target.serverId << qint32(target.port) << playlist
                            << qint32(keyFrames.size());
                         for (const KeyFrameTriple &k : keyFrames)
                             ds << k;
                         ds << qint32(offset);
                     }));
}

bool QVRMClient::startRecord(const QString &serverId, int cameras, bool loop) {
    QVRMClient *c = instance();
    if (!c)
        return false;
    QVRM_INFO("Start Record: [%s] cams = %d, loop = %d", u8(serverId).constData(), cameras,
              int(loop));
    return sendAsync(c, 27, payloadOf([&](QDataStream &ds) {
                         ds << serverId << qint32(cameras) << loop;
                     }));
}

bool QVRMClient::stopRecord(const QString &serverId, bool check) {
    QVRMClient *c = instance();
    if (!c)
        return false;
    QVRM_INFO("Stop Record: [%s] check = %d", u8(serverId).constData(), int(check));
    return sendAsync(c, 28, payloadOf([&](QDataStream &ds) { ds << serverId << check; }));
}

bool QVRMClient::updateServerInfo(const QString &serverId, int field, const QString &value) {
    QVRMClient *c = instance();
    if (!c)
        return false;
    QVRM_INFO("Update Server Info: [%s] field = %d, val = %s", u8(serverId).constData(), field,
              u8(value).constData());
    return sendAsync(c, 34, payloadOf([&](QDataStream &ds) {
                         ds << serverId << qint32(field) << value;
                     }));
}

bool QVRMClient::reserveClipId(const ServerClipId &clip, QString *reservedServerId,
                               QString *reservedClipId) {
    QVRMClient *c = instance();
    if (!c)
        return false;
    const qint32 type = 5;
    QVRM_INFO("Reserve Clip Id: [%s] clip = %s, type = %d", u8(clip.serverId).constData(),
              u8(clip.clipId).constData(), type);
    QVRMReply r;
    if (!sendSync(c, 35, payloadOf([&](QDataStream &ds) {
                      ds << clip.serverId << clip.clipId << true << type;
                  }),
                  &r))
        return false;
    bool reserved = false;
    QString sid;
    QString cid;
    if (!readReply(r.data, 35, reserved, sid, cid))
        return false;
    if (reservedServerId)
        *reservedServerId = sid;
    if (reservedClipId)
        *reservedClipId = cid;
    return reserved;
}

bool QVRMClient::tryReserveClipId(const QString &serverId, QString *reservedServerId,
                                  QString *reservedClipId) {
    if (!instance())
        return false;
    // An empty clip id lets the manager choose.
    return reserveClipId(ServerClipId(serverId, QString()), reservedServerId, reservedClipId);
}

bool QVRMClient::unreserveClipId(const ServerClipId &clip) {
    QVRMClient *c = instance();
    if (!c)
        return false;
    QVRM_INFO("Unreserve Clip Id: [%s] clip = %s", u8(clip.serverId).constData(),
              u8(clip.clipId).constData());
    return sendAsync(c, 35, payloadOf([&](QDataStream &ds) {
                         ds << clip.serverId << clip.clipId << false;
                     }));
}

bool QVRMClient::getPlaylists(const QString &serverId, QVector<VflObject> *playlists, bool async) {
    QVRMClient *c = instance();
    if (!c)
        return false;
    QVRM_INFO("Get Playlists: [%s] async = %d", u8(serverId).constData(), int(async));
    const QByteArray p = payloadOf([&](QDataStream &ds) { ds << serverId << async; });
    if (async)
        return sendAsync(c, 37, p);  // answered by push 123
    QVRMReply r;
    if (!sendSync(c, 37, p, &r))
        return false;
    QVector<VflObject> v;
    if (!readReply(r.data, 37, v))
        return false;
    if (playlists)
        *playlists = v;
    return true;
}

bool QVRMClient::createPlaylist(const QString &serverId, const QString &playlistId) {
    QVRMClient *c = instance();
    if (!c)
        return false;
    QVRM_INFO("Create Playlist: [%s] %s", u8(serverId).constData(), u8(playlistId).constData());
    QVRMReply r;
    if (!sendSync(c, 38, payloadOf([&](QDataStream &ds) { ds << serverId << playlistId; }), &r))
        return false;
    bool created = false;
    return readReply(r.data, 38, created) && created;
}

bool QVRMClient::deletePlaylist(const QString &serverId, const QString &playlistId) {
    QVRMClient *c = instance();
    if (!c)
        return false;
    QVRM_INFO("Delete Playlist: [%s] %s", u8(serverId).constData(), u8(playlistId).constData());
    return sendAsync(c, 40, payloadOf([&](QDataStream &ds) { ds << serverId << playlistId; }));
}

bool QVRMClient::getCutoutData(const QString &serverId, QMap<QString, CutoutCtrlKeyFrames> *data,
                               bool async) {
    QVRMClient *c = instance();
    if (!c)
        return false;
    QVRM_INFO("Get Cutout Data: [%s] async = %d", u8(serverId).constData(), int(async));
    const QByteArray p = payloadOf([&](QDataStream &ds) { ds << serverId << async; });
    if (async)
        return sendAsync(c, 41, p);  // answered by push 124
    QVRMReply r;
    if (!sendSync(c, 41, p, &r))
        return false;
    QMap<QString, CutoutCtrlKeyFrames> m;
    if (!readReply(r.data, 41, m))
        return false;
    if (data)
        *data = m;
    return true;
}

bool QVRMClient::updateCutoutData(const QString &serverId, const QString &clipId,
                                  const CutoutCtrlKeyFrames &keyFrames) {
    QVRMClient *c = instance();
    if (!c)
        return false;
    QVRM_INFO("Update Cutout Data: [%s] %s", u8(serverId).constData(), u8(clipId).constData());
    return sendAsync(c, 42, payloadOf([&](QDataStream &ds) {
                         ds << serverId << clipId << qint32(keyFrames.size());
                         for (const CutoutCtrlKeyFrame &k : keyFrames)
                             ds << k;
                     }));
}

bool QVRMClient::makeClip(const QString &serverId, const QVector<MakeClipParam> &params) {
    QVRMClient *c = instance();
    if (!c)
        return false;
    QVRM_INFO("Make Clip: [%s]", u8(serverId).constData());
    return sendAsync(c, 46, payloadOf([&](QDataStream &ds) { ds << serverId << params; }));
}

bool QVRMClient::prepareArchive(const QString &serverId, const QStringList &files,
                                const ArchiveParam &param) {
    QVRMClient *c = instance();
    if (!c)
        return false;
    QVRM_INFO("Prepare Archive: [%s], MGW: %s, driveId: %s, folderId: %s",
              u8(serverId).constData(), u8(param.mgwId).constData(),
              u8(param.driveId).constData(), u8(param.folderId).constData());
    return sendAsync(c, 48, payloadOf([&](QDataStream &ds) { ds << serverId << files << param; }));
}

bool QVRMClient::getLoopRecMode(const QString &serverId, int cameras, int *mode,
                                QMap<int, int> *portModes) {
    QVRMClient *c = instance();
    if (!c)
        return false;
    QVRM_INFO("Get LoopRec Mode: [%s] cams = %d", u8(serverId).constData(), cameras);
    QVRMReply r;
    if (!sendSync(c, 52, payloadOf([&](QDataStream &ds) { ds << serverId << qint32(cameras); }),
                  &r))
        return false;
    qint32 m = 0;
    QMap<qint32, qint32> ports;
    if (!readReply(r.data, 52, m, ports))
        return false;
    if (mode)
        *mode = m;
    if (portModes)
        *portModes = ports;
    return true;
}

bool QVRMClient::setPtpDomain(int primary, int secondary) {
    QVRMClient *c = instance();
    if (!c)
        return false;
    QVRM_INFO("Set Ptp Domain: %d", primary);
    return sendAsync(c, 53, payloadOf([&](QDataStream &ds) {
                         ds << qint32(primary) << qint32(secondary);
                     }));
}

bool QVRMClient::cancelTranscode(const QString &serverId, const QString &clipId) {
    QVRMClient *c = instance();
    if (!c)
        return false;
    return sendAsync(c, 57, payloadOf([&](QDataStream &ds) { ds << serverId << clipId; }));
}

bool QVRMClient::transcodeClip(const QString &serverId, const QString &clipId, int *result) {
    QVRMClient *c = instance();
    if (!c)
        return false;
    const QByteArray payload =
        payloadOf([&](QDataStream &ds) { ds << serverId << clipId << bool(result == nullptr); });
    if (!result)
        return sendAsync(c, 56, payload);
    QVRMReply r;
    if (!sendSync(c, 56, payload, &r))
        return false;
    qint32 code = 0;
    if (!readReply(r.data, 56, code))
        return false;
    *result = code;
    return true;
}

bool QVRMClient::getTranscodeTasks(const QString &serverId, QVector<TranscodeTaskInfo> *tasks) {
    QVRMClient *c = instance();
    if (!c)
        return false;
    QVRM_INFO("Get Transcode Tasks: [%s]", u8(serverId).constData());
    QVRMReply r;
    if (!sendSync(c, 60, payloadOf([&](QDataStream &ds) { ds << serverId; }), &r))
        return false;
    QVector<TranscodeTaskInfo> v;
    if (!readReply(r.data, 60, v))
        return false;
    if (tasks)
        *tasks = v;
    return true;
}

bool QVRMClient::initMonitorOsd(const QString &serverId,
                                const QMap<int, QMap<int, MonitorOsdItem>> &layout) {
    QVRMClient *c = instance();
    if (!c)
        return false;
    QVRM_INFO("Init Monitor Osd: [%s]", u8(serverId).constData());
    return sendAsync(c, 58, payloadOf([&](QDataStream &ds) { ds << serverId << layout; }));
}

bool QVRMClient::updateMonitorOsd(const ServerPort &target, int item, const MonitorOsdItem &osd,
                                  int flags) {
    QVRMClient *c = instance();
    if (!c)
        return false;
    QVRM_INFO("Update Monitor Osd: [%s] port = %d, name = %d, flags = %d",
              u8(target.serverId).constData(), target.port, item, flags);
    return sendAsync(c, 59, payloadOf([&](QDataStream &ds) {
                         ds << target.serverId << qint32(target.port) << qint32(item) << osd
                            << qint32(flags);
                     }));
}

bool QVRMClient::getPortStates(const QString &serverId, QMap<PortNo, PortState> *states) {
    QVRMClient *c = instance();
    if (!c)
        return false;
    QVRM_INFO("Get Port States: [%s]", u8(serverId).constData());
    QVRMReply r;
    if (!sendSync(c, 61, payloadOf([&](QDataStream &ds) { ds << serverId; }), &r))
        return false;
    QMap<PortNo, PortState> m;
    if (!readReply(r.data, 61, m))
        return false;
    if (states)
        *states = m;
    return true;
}

bool QVRMClient::getClipInfo(const QString &serverId, const QString &clipId, ClipInfo *info) {
    QVRMClient *c = instance();
    if (!c)
        return false;
    QVRM_INFO("Get ClipInfo: [%s] %s", u8(serverId).constData(), u8(clipId).constData());
    QVRMReply r;
    if (!sendSync(c, 63, payloadOf([&](QDataStream &ds) { ds << serverId << clipId; }), &r))
        return false;
    ClipInfo ci;
    if (!readReply(r.data, 63, ci))
        return false;
    if (info)
        *info = ci;
    return true;
}

bool QVRMClient::canRemoveClip(const QString &serverId, const QStringList &clipIds,
                               QMap<QString, bool> *perClip) {
    QVRMClient *c = instance();
    if (!c)
        return false;
    QVRM_INFO("Can Remove Clip: [%s]", u8(serverId).constData());
    QVRMReply r;
    if (!sendSync(c, 1008, payloadOf([&](QDataStream &ds) { ds << serverId << clipIds; }), &r))
        return false;
    bool removable = false;
    if (!perClip)
        return readReply(r.data, 1008, removable) && removable;
    QMap<QString, bool> m;
    if (!readReply(r.data, 1008, removable, m))
        return false;
    *perClip = m;
    return removable;
}

bool QVRMClient::setMaintenanceMode(int mode) {
    QVRMClient *c = instance();
    if (!c)
        return false;
    QVRM_INFO("Set Maintenance Mode: %d", mode);
    return sendAsync(c, 1010, payloadOf([&](QDataStream &ds) { ds << qint32(mode); }));
}

}  // namespace qvr
