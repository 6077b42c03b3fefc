// qvr-cli: drives a manager through the controller's own client.
//
//   qvr-cli [--manager HOST:PORT] [--identity TEXT] [--timeout MS] COMMAND [ARGS]
//   qvr-cli [--manager HOST:PORT] -e "COMMAND ARGS; COMMAND ARGS; ..."
//
// Commands:
//   servers                        the manager's server list
//   register SERVERID [BITS]       notifications of a server (default 3:
//                                  clips and status, port states)
//   clips SERVERID                 its clips
//   trains SERVERID                its record trains
//   ports SERVERID                 its port states
//   load SERVERID PORT CLIPID [CLIPSERVERID]
//   play SERVERID PORT [SPEED]     SPEED in per cent of normal (default 100)
//   shuttle SERVERID PORT SPEED    e.g. 200, -400
//   stop SERVERID PORT
//   record SERVERID [CAMERAS]      start recording (camera bits, default 1)
//   stoprec SERVERID               stop recording
//   make SERVERID CLIPID IN OUT [NAME]
//                                  a clip from frames IN to OUT of the newest
//                                  record train (10 frames of guard band)
//   setinfo SERVERID FIELD VALUE   a server setting (2: read-write right)
//   rename SERVERID CLIPID NAME
//   copy SERVERID CLIPID NEWID     copy or move a clip within the server
//   move SERVERID CLIPID NEWID
//   delete SERVERID CLIPID...
//   watch SECONDS                  only prints pushes for a while
//   gateways                       the media gateways and their drives
//   schedules                      the schedule list
//   schedule-add SERVERID PORT DATE START END NAME [MGWID DRIVEID FOLDERID]
//                                  a recording from START to END (HH:MM:SS:FF)
//                                  on DATE (yyyy-MM-dd), archived when a
//                                  gateway is given
//   schedule-remove ID
//   transfer SRCID CLIPID DSTID NEWID [WAIT]
//                                  copy a clip to another server; with WAIT
//                                  (seconds) registers for DSTID's transfer
//                                  pushes and waits for the copy's end
//   abort DSTID NEWID [WAIT]       abort the transfer into NEWID (with WAIT:
//                                  until it reports its end)
//   transcode SERVERID CLIPID [WAIT]
//                                  transcode a high-frame-rate clip on its
//                                  server (with WAIT: until it ends)
//   transcode-abort SERVERID CLIPID
//   tasks [SERVERID]               the transcode tasks (all servers without id)
//   playlist SERVERID PORT PLID ITEM...
//                                  loads a playlist on a port; ITEM is
//                                  [SERVERID/]CLIPID[:IN-OUT] (IN and OUT
//                                  default to the clip's own)
//   append SERVERID PORT PLID ITEM...
//                                  the playlist again with a clip added at
//                                  its end, while it plays
//   melt SERVERID RECPORT DECPORT CLIPID [NAME]
//                                  melts the playlist loaded on DECPORT into
//                                  a new clip, waits for the end and prints
//                                  the new clip
//   cutout SERVERID PORT X:Y:ZOOM...
//                                  cut-out key frames of the loaded clip
//   cutout-live SERVERID PORT X:Y:ZOOM...
//                                  live cut-out (zoom) key frames of a port
//   thumbnail SERVERID CLIPID [FRAME [PNGFILE]]
//                                  waits for the clip's thumbnail (FRAME -1:
//                                  the clip's default frame) and saves it
//
// --kind N identifies as a client of kind N (1 controller, 3 scheduling).
//
// Every push that arrives is printed as a line starting with "push".
// Exit 0 when every command succeeded, 1 when one failed, 2 on bad usage.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QWaitCondition>
#include <QMutex>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <cstdio>

#include "MakeClipParam.h"
#include "ProtocolIdentify.h"
#include "QVRMClient.h"
#include "TaskVerbs.h"
#include "QVRMRequestRecords.h"
#include "Timecode.h"
#include "VflObject.h"

namespace {

QMutex g_out;

// Melt progress pushes: the last status of each new clip id.
QMutex g_meltLock;
QMap<QString, QString> g_meltStatus;

void say(const QString &line)
{
    QMutexLocker lock(&g_out);
    std::printf("%s\n", line.toLocal8Bit().constData());
    std::fflush(stdout);
}

QString portStateText(PortNo port, const qvr::PortState &s)
{
    // value5: speed in per cent; value13: position; status: start timecode (BCD).
    return QStringLiteral("port %1 file \"%2\" speed %3 position %4 start %5")
        .arg(port)
        .arg(s.currentFile)
        .arg(s.value5)
        .arg(s.value13)
        .arg(quint32(s.status), 8, 16, QLatin1Char('0'));
}

// The thumbnails that came, for the thumbnail command to wait on.
struct ThumbnailInbox {
    QMutex lock;
    QWaitCondition arrived;
    QMap<QString, QImage> images;   // "server/clip/frame"
} g_thumbnails;

QString thumbnailKey(const QString &serverId, const QString &clipId, int frame)
{
    return serverId.toLower() + QLatin1Char('/') + clipId + QLatin1Char('/') + QString::number(frame);
}

// Prints the pushes (runs on the client's socket thread).
class PrintingDelegate : public qvr::QVRMClientDelegate {
public:
    void onClipsOfServer(const QString &serverId, const QVector<qvr::ClipInfo> &clips) override
    {
        say(QStringLiteral("push clips %1: %2 clips").arg(serverId).arg(clips.size()));
    }
    void onClipInfoChanged(const QString &serverId, const qvr::ClipInfo &clip, int field) override
    {
        say(QStringLiteral("push clip changed %1 %2 field %3").arg(serverId, clip.clipId).arg(field));
    }
    void onRecordTrainsOfServer(const QString &serverId, const QVector<qvr::RecordTrainInfo> &trains) override
    {
        say(QStringLiteral("push record trains %1: %2").arg(serverId).arg(trains.size()));
    }
    void onRecordTrainChanged(const QString &serverId, const qvr::RecordTrainInfo &train) override
    {
        say(QStringLiteral("push record train changed %1 %2").arg(serverId, train.fileName));
    }
    void onClipDeleted(const ServerClipId &clip) override
    {
        say(QStringLiteral("push clip deleted %1 %2").arg(clip.serverId, clip.clipId));
    }
    void onServerStatus(const QString &serverId, int item, const QString &value) override
    {
        say(QStringLiteral("push server status %1 item %2 = \"%3\"").arg(serverId).arg(item).arg(value));
    }
    void onServerInfoChanged(const qvr::ServerInfo &server) override
    {
        say(QStringLiteral("push server %1 \"%2\" %3 %4")
                .arg(server.id, server.name, server.controlAddress,
                     server.flag7 ? QStringLiteral("connected") : QStringLiteral("gone")));
    }
    void onManagerConnectionChanged(bool connected, int error) override
    {
        say(QStringLiteral("push manager connection %1 (error %2)")
                .arg(connected ? QStringLiteral("up") : QStringLiteral("lost"))
                .arg(error));
    }
    void onRecordStateChanged(const QString &serverId, bool recording, const QMap<PortNo, bool> &) override
    {
        say(QStringLiteral("push record state %1 %2").arg(serverId, recording ? QStringLiteral("recording")
                                                                               : QStringLiteral("stopped")));
    }
    // The manager repeats the port states with every poll; only changes are
    // printed, repeats are counted.
    void onPortStates(const QString &serverId, const QMap<PortNo, qvr::PortState> &states) override
    {
        for (auto it = states.begin(); it != states.end(); ++it) {
            const QString text = portStateText(it.key(), it.value());
            const QString key = serverId + QLatin1Char('/') + QString::number(it.key());
            QMutexLocker lock(&m_lock);
            if (m_lastPort.value(key) == text) {
                ++m_repeats;
                continue;
            }
            m_lastPort.insert(key, text);
            lock.unlock();
            say(QStringLiteral("push port state %1 %2").arg(serverId, text));
        }
    }
    // Repeated port states since the last call.
    int takeRepeats()
    {
        QMutexLocker lock(&m_lock);
        const int n = m_repeats;
        m_repeats = 0;
        return n;
    }
    // The push carries the load type first, then the port.
    void onLoadDone(int loadType, int port, const QString &fileServerId, const QString &fileClipId, int,
                    bool success, const QString &message, const QByteArray &) override
    {
        say(QStringLiteral("push load done port %1 type %2 %3 %4 %5 \"%6\"")
                .arg(port)
                .arg(loadType)
                .arg(fileServerId, fileClipId, success ? QStringLiteral("ok") : QStringLiteral("failed"), message));
    }
    void onMakeClipProgress(const qvr::ClipInfo &clip, int progress, const QString &) override
    {
        say(QStringLiteral("push make clip %1 progress %2 \"%3\"").arg(clip.clipId).arg(progress).arg(clip.clipName));
    }
    void onClipTransferProgress(const QString &serverId, int operation, const QString &, const ServerClipId &source,
                                const qvr::ClipInfo &clip, int progress) override
    {
        say(QStringLiteral("push clip %1 %2 -> %3 progress %4")
                .arg(operation == 2 ? QStringLiteral("moved") : QStringLiteral("copied"), source.clipId, clip.clipId)
                .arg(progress));
        taskverbs::noteTransferProgress(serverId, clip.clipId, progress);
    }
    void onTranscodeProgress(const TranscodeTaskInfo &task) override
    {
        say(QStringLiteral("push transcode ") + taskverbs::taskText(task));
        taskverbs::noteTranscode(task);
    }
    void onServersReady(const QVector<qvr::ServerInfo> &servers) override
    {
        say(QStringLiteral("push servers ready: %1").arg(servers.size()));
    }
    void onConnectStateChanged(bool connected) override
    {
        say(QStringLiteral("push connect state %1").arg(connected ? 1 : 0));
    }
    void onMeltProgress(const QString &serverId, int recordPort, int decodePort, const QString &clipId,
                        int frames, const QString &status) override
    {
        say(QStringLiteral("push melt %1 rec port %2 dec port %3 clip %4 frames %5 %6")
                .arg(serverId)
                .arg(recordPort)
                .arg(decodePort)
                .arg(clipId)
                .arg(frames)
                .arg(status));
        QMutexLocker lock(&g_meltLock);
        g_meltStatus[serverId + QLatin1Char('/') + clipId] = status;
    }

    void onThumbnail(const ServerClipId &clip, int frame, const QImage &picture) override
    {
        say(QStringLiteral("push thumbnail %1 %2 frame %3 %4x%5")
                .arg(clip.serverId, clip.clipId)
                .arg(frame)
                .arg(picture.width())
                .arg(picture.height()));
        QMutexLocker lock(&g_thumbnails.lock);
        g_thumbnails.images.insert(thumbnailKey(clip.serverId, clip.clipId, frame), picture);
        g_thumbnails.arrived.wakeAll();
    }

private:
    QMutex m_lock;
    QMap<QString, QString> m_lastPort;
    int m_repeats = 0;
};

bool intArg(const QStringList &args, int i, int *out)
{
    if (i >= args.size())
        return false;
    bool ok = false;
    *out = args[i].toInt(&ok);
    return ok;
}

enum class Result { Ok, Failed, Usage };

// One request through the process-wide client; the answer's payload.
bool ask(int cmd, const std::function<void(QDataStream &)> &write, bool answered, QByteArray *answer = nullptr)
{
    qvr::QVRMClient *client = qvr::QVRMClient::instance();
    if (!client)
        return false;
    QByteArray payload;
    QDataStream ds(&payload, QIODevice::WriteOnly);
    qvr::prepareStream(ds);
    write(ds);
    qvr::QVRMReply reply;
    if (!client->sendRequest(cmd, payload, !answered, &reply))
        return false;
    if (answer)
        *answer = reply.data;
    return !answered || reply.status == qvr::StatusSuccess;
}

QString scheduleText(const qvr::ScheduleInfo &s)
{
    return QStringLiteral("%1 \"%2\" type %3 server %4 port %5 %6 %7 - %8 %9 status %10 clip %11 job %12 %13%")
        .arg(s.id, s.name)
        .arg(s.type)
        .arg(s.serverId)
        .arg(s.port)
        .arg(s.startDate.toString(Qt::ISODate), cmn::tc_text(s.start), s.endDate.toString(Qt::ISODate),
             cmn::tc_text(s.end))
        .arg(s.master.status)
        .arg(s.master.clipId, s.master.jobId)
        .arg(s.master.progress);
}

Result runSchedules(const QStringList &cmd)
{
    const QString verb = cmd[0];
    if (verb == QLatin1String("gateways") && cmd.size() == 1) {
        QByteArray answer;
        if (!ask(47, [](QDataStream &ds) { ds << false; }, true, &answer))
            return Result::Failed;
        QDataStream in(answer);
        qvr::prepareStream(in);
        QVector<qvr::MgwInfo> list;
        in >> list;
        say(QStringLiteral("gateways: %1").arg(list.size()));
        for (const qvr::MgwInfo &g : list) {
            QStringList drives;
            for (const auto &d : g.drives)
                drives << d.first + QStringLiteral(" \"") + d.second + QLatin1Char('"');
            say(QStringLiteral("  %1 %2: %3").arg(g.text1, g.text3, drives.join(QStringLiteral(", "))));
        }
        return Result::Ok;
    }
    if (verb == QLatin1String("schedules") && cmd.size() == 1) {
        QByteArray answer;
        if (!ask(1001, [](QDataStream &ds) { ds << false; }, true, &answer))
            return Result::Failed;
        QDataStream in(answer);
        qvr::prepareStream(in);
        quint32 count = 0;
        in >> count;
        say(QStringLiteral("schedules: %1").arg(count));
        for (quint32 i = 0; i < count && i < 10000 && in.status() == QDataStream::Ok; ++i) {
            qvr::ScheduleInfo s;
            in >> s;
            say(QStringLiteral("  ") + scheduleText(s));
        }
        return Result::Ok;
    }
    int port = 0;
    if (verb == QLatin1String("schedule-add") && (cmd.size() == 7 || cmd.size() == 10) && intArg(cmd, 2, &port)) {
        int okStart = 0, okEnd = 0;
        ScheduleRequest r;
        r.startDate = QDate::fromString(cmd[3], Qt::ISODate);
        r.start = cmn::tc_from_text(cmd[4], &okStart);
        r.end = cmn::tc_from_text(cmd[5], &okEnd);
        r.endDate = r.end < r.start ? r.startDate.addDays(1) : r.startDate;
        r.names = cmd[6];
        r.type = 2;
        r.targets = {{cmd[1], port}};
        if (cmd.size() == 10) {
            r.masterGatewayId = cmd[7];
            r.masterDriveId = cmd[8];
            r.masterFolderId = cmd[9];
        }
        if (!r.startDate.isValid() || !okStart || !okEnd)
            return Result::Usage;
        const bool ok = ask(1002, [&](QDataStream &ds) { ds << r; }, false);
        say(QStringLiteral("schedule-add %1 port %2: %3").arg(cmd[1]).arg(port).arg(ok ? "sent" : "not sent"));
        return ok ? Result::Ok : Result::Failed;
    }
    if (verb == QLatin1String("schedule-remove") && cmd.size() == 2) {
        const bool ok = ask(1003, [&](QDataStream &ds) { ds << cmd[1]; }, false);
        say(QStringLiteral("schedule-remove %1: %2").arg(cmd[1], ok ? "sent" : "not sent"));
        return ok ? Result::Ok : Result::Failed;
    }
    return Result::Usage;
}

// ITEM: [SERVERID/]CLIPID[:IN-OUT]; in and out default to the clip's own.
bool playlistItem(const QString &serverId, const QString &text, qvr::VflClip *out)
{
    QString item = text;
    QString itemServer = serverId;
    const int slash = item.indexOf(QLatin1Char('/'));
    if (slash > 0) {
        itemServer = item.left(slash);
        item = item.mid(slash + 1);
    }
    QString range;
    const int colon = item.indexOf(QLatin1Char(':'));
    if (colon > 0) {
        range = item.mid(colon + 1);
        item = item.left(colon);
    }
    qvr::ClipInfo clip;
    if (!qvr::QVRMClient::getClipInfo(itemServer, item, &clip) || clip.clipId.isEmpty()) {
        say(QStringLiteral("no clip %1 on %2").arg(item, itemServer));
        return false;
    }
    out->serverId = itemServer;
    out->clipId = clip.clipId;
    out->umid = QString::fromLatin1(clip.umid.toHex());
    out->videoIn = qint32(clip.inFrame);
    out->videoOut = qint32(clip.outFrame);
    if (!range.isEmpty()) {
        const QStringList ends = range.split(QLatin1Char('-'));
        bool okIn = false, okOut = false;
        if (ends.size() != 2)
            return false;
        out->videoIn = ends[0].toInt(&okIn);
        out->videoOut = ends[1].toInt(&okOut);
        if (!okIn || !okOut || out->videoIn < 0 || out->videoOut < out->videoIn)
            return false;
    }
    out->audioIn = out->videoIn;
    out->audioOut = out->videoOut;
    return true;
}

// X:Y:ZOOM key frames from the arguments from index first on.
bool keyFrames(const QStringList &args, int first, QVector<qvr::KeyFrameTriple> *out)
{
    for (int i = first; i < args.size(); ++i) {
        const QStringList v = args[i].split(QLatin1Char(':'));
        bool ok[3] = {false, false, false};
        if (v.size() != 3)
            return false;
        qvr::KeyFrameTriple k;
        k.x = v[0].toFloat(&ok[0]);
        k.y = v[1].toFloat(&ok[1]);
        k.zoom = v[2].toFloat(&ok[2]);
        if (!ok[0] || !ok[1] || !ok[2])
            return false;
        out->append(k);
    }
    return !out->isEmpty();
}

// Waits (bounded) for the end of the melt of a new clip; its last status.
QString waitForMeltEnd(const QString &serverId, const QString &clipId, int seconds)
{
    const QString key = serverId + QLatin1Char('/') + clipId;
    for (int i = 0; i < seconds * 10; ++i) {
        {
            QMutexLocker lock(&g_meltLock);
            const QString status = g_meltStatus.value(key);
            if (status == QLatin1String("Completed") || status == QLatin1String("Failed") ||
                status == QLatin1String("Cancelled"))
                return status;
        }
        QThread::msleep(100);
    }
    QMutexLocker lock(&g_meltLock);
    return g_meltStatus.value(key);
}

Result runPlaylists(const QStringList &cmd)
{
    const QString verb = cmd[0];
    int port = 0, recPort = 0;
    if ((verb == QLatin1String("playlist") || verb == QLatin1String("append")) && cmd.size() >= 5 &&
        intArg(cmd, 2, &port)) {
        qvr::VflObject playlist;
        playlist.location = cmd[3];
        playlist.name = cmd[3];
        for (int i = 4; i < cmd.size(); ++i) {
            qvr::VflClip item;
            if (!playlistItem(cmd[1], cmd[i], &item))
                return Result::Failed;
            playlist.clips.append(item);
        }
        const bool append = verb == QLatin1String("append");
        const bool ok = ask(17, [&](QDataStream &ds) {
            ds << cmd[1] << qint32(port) << playlist << qint32(0) << qint32(append ? 2 : 0) << qint32(0)
               << qint32(0) << qint32(-1);
        }, false);
        say(QStringLiteral("%1 %2 port %3 %4 (%5 clips): %6")
                .arg(verb, cmd[1])
                .arg(port)
                .arg(cmd[3])
                .arg(playlist.clips.size())
                .arg(ok ? "sent" : "not sent"));
        return ok ? Result::Ok : Result::Failed;
    }
    if (verb == QLatin1String("melt") && (cmd.size() == 5 || cmd.size() == 6) && intArg(cmd, 2, &recPort) &&
        intArg(cmd, 3, &port)) {
        QByteArray answer;
        if (!ask(1014, [&](QDataStream &ds) { ds << cmd[1] << qint32(port); }, true, &answer)) {
            say(QStringLiteral("melt %1: no record port for port %2").arg(cmd[1]).arg(port));
            return Result::Failed;
        }
        QDataStream in(answer);
        qvr::prepareStream(in);
        quint32 count = 0;
        in >> count;
        QStringList offered;
        for (quint32 i = 0; i < count && i < 8 && in.status() == QDataStream::Ok; ++i) {
            qint32 p = -1;
            in >> p;
            offered << QString::number(p);
        }
        say(QStringLiteral("melt %1: record ports for port %2: %3").arg(cmd[1]).arg(port).arg(offered.join(QLatin1Char(' '))));
        MakeClipParam p;
        p.clipId = cmd[4];
        p.clipName = cmd.size() == 6 ? cmd[5] : cmd[4];
        if (!ask(1012, [&](QDataStream &ds) { ds << cmd[1] << qint32(recPort) << qint32(port) << p; }, false)) {
            say(QStringLiteral("melt %1: not sent").arg(cmd[1]));
            return Result::Failed;
        }
        const int limit = qMax(5, qvr::QVRMClient::instance()->settings().requestTimeoutMs / 1000) * 12;
        const QString status = waitForMeltEnd(cmd[1], p.clipId, limit);
        say(QStringLiteral("melt %1 port %2 to record port %3 as %4: %5")
                .arg(cmd[1])
                .arg(port)
                .arg(recPort)
                .arg(p.clipId, status.isEmpty() ? QStringLiteral("no end seen") : status));
        if (status != QLatin1String("Completed"))
            return Result::Failed;
        // The new clip reaches the manager's table with the server's push.
        qvr::ClipInfo clip;
        for (int i = 0; i < 50; ++i) {
            if (qvr::QVRMClient::getClipInfo(cmd[1], p.clipId, &clip) && !clip.clipId.isEmpty())
                break;
            QThread::msleep(100);
        }
        if (clip.clipId.isEmpty()) {
            say(QStringLiteral("melt %1: the new clip %2 is not listed").arg(cmd[1], p.clipId));
            return Result::Failed;
        }
        say(QStringLiteral("new clip %1 \"%2\" on %3: %4 frames, file \"%5\"")
                .arg(clip.clipId, clip.clipName, cmd[1])
                .arg(clip.length)
                .arg(clip.fileName));
        return Result::Ok;
    }
    QVector<qvr::KeyFrameTriple> frames;
    if ((verb == QLatin1String("cutout") || verb == QLatin1String("cutout-live")) && cmd.size() >= 4 &&
        intArg(cmd, 2, &port) && keyFrames(cmd, 3, &frames)) {
        const bool live = verb == QLatin1String("cutout-live");
        const bool ok = ask(live ? 62 : 24, [&](QDataStream &ds) {
            ds << cmd[1] << qint32(port) << frames;
            if (!live)
                ds << qint32(-1);
        }, false);
        say(QStringLiteral("%1 %2 port %3 (%4 key frames): %5")
                .arg(verb, cmd[1])
                .arg(port)
                .arg(frames.size())
                .arg(ok ? "sent" : "not sent"));
        return ok ? Result::Ok : Result::Failed;
    }
    return Result::Usage;
}

// thumbnail SERVERID CLIPID [FRAME [PNGFILE]]: the push answers the request
// (the command itself has no reply); waits at most the request time-out.
Result runThumbnail(const QStringList &cmd)
{
    int frame = -1;
    if (cmd.size() < 3 || cmd.size() > 5 || (cmd.size() >= 4 && !intArg(cmd, 3, &frame)))
        return Result::Usage;
    const QString key = thumbnailKey(cmd[1], cmd[2], frame);
    {
        QMutexLocker lock(&g_thumbnails.lock);
        g_thumbnails.images.remove(key);
    }
    if (!qvr::QVRMClient::getThumbnailOfClip(ServerClipId(cmd[1], cmd[2]), frame))
        return Result::Failed;
    const qint64 limitMs = qvr::QVRMClient::defaultSettings().requestTimeoutMs;
    QElapsedTimer waited;
    waited.start();
    QImage image;
    {
        QMutexLocker lock(&g_thumbnails.lock);
        while (!g_thumbnails.images.contains(key) && waited.elapsed() < limitMs)
            g_thumbnails.arrived.wait(&g_thumbnails.lock, ulong(std::max<qint64>(1, limitMs - waited.elapsed())));
        image = g_thumbnails.images.value(key);
    }
    if (image.isNull()) {
        say(QStringLiteral("thumbnail %1 %2 frame %3: none within %4 ms").arg(cmd[1], cmd[2]).arg(frame).arg(limitMs));
        return Result::Failed;
    }
    say(QStringLiteral("thumbnail %1 %2 frame %3: %4x%5 after %6 ms")
            .arg(cmd[1], cmd[2])
            .arg(frame)
            .arg(image.width())
            .arg(image.height())
            .arg(waited.elapsed()));
    if (cmd.size() == 5 && !image.save(cmd[4], "PNG")) {
        say(QStringLiteral("cannot write %1").arg(cmd[4]));
        return Result::Failed;
    }
    return Result::Ok;
}

Result run(const QStringList &cmd)
{
    if (cmd.isEmpty())
        return Result::Ok;
    const QString verb = cmd[0];
    int port = 0, speed = 0, bits = 3, seconds = 0;
    if (verb == QLatin1String("thumbnail"))
        return runThumbnail(cmd);
    if (verb == QLatin1String("servers") && cmd.size() == 1) {
        QVector<qvr::ServerInfo> servers;
        if (!qvr::QVRMClient::getServers(&servers))
            return Result::Failed;
        say(QStringLiteral("servers: %1").arg(servers.size()));
        for (const qvr::ServerInfo &s : servers)
            say(QStringLiteral("  %1 \"%2\" %3 %4")
                    .arg(s.id, s.name, s.controlAddress, s.flag7 ? QStringLiteral("connected") : QStringLiteral("gone")));
        return Result::Ok;
    }
    if (verb == QLatin1String("register") && (cmd.size() == 2 || (cmd.size() == 3 && intArg(cmd, 2, &bits)))) {
        const bool ok = qvr::QVRMClient::registerServerNotifications(cmd[1], bits);
        say(QStringLiteral("register %1 bits %2: %3").arg(cmd[1]).arg(bits).arg(ok ? "ok" : "refused"));
        return ok ? Result::Ok : Result::Failed;
    }
    if (verb == QLatin1String("clips") && cmd.size() == 2) {
        QVector<qvr::ClipInfo> clips;
        if (!qvr::QVRMClient::getClipsOfServer(cmd[1], &clips))
            return Result::Failed;
        say(QStringLiteral("clips of %1: %2").arg(cmd[1]).arg(clips.size()));
        for (int i = 0; i < clips.size() && i < 20; ++i)
            say(QStringLiteral("  %1 \"%2\"").arg(clips[i].clipId, clips[i].clipName));
        if (clips.size() > 20)
            say(QStringLiteral("  ... %1 more").arg(clips.size() - 20));
        return Result::Ok;
    }
    if (verb == QLatin1String("trains") && cmd.size() == 2) {
        QVector<qvr::RecordTrainInfo> trains;
        if (!qvr::QVRMClient::getRecordTrainsOfServer(cmd[1], &trains))
            return Result::Failed;
        say(QStringLiteral("record trains of %1: %2").arg(cmd[1]).arg(trains.size()));
        for (const qvr::RecordTrainInfo &t : trains)
            say(QStringLiteral("  \"%1\"").arg(t.fileName));
        return Result::Ok;
    }
    if (verb == QLatin1String("ports") && cmd.size() == 2) {
        QMap<PortNo, qvr::PortState> states;
        if (!qvr::QVRMClient::getPortStates(cmd[1], &states))
            return Result::Failed;
        say(QStringLiteral("port states of %1: %2").arg(cmd[1]).arg(states.size()));
        for (auto it = states.begin(); it != states.end(); ++it)
            say(QStringLiteral("  ") + portStateText(it.key(), it.value()));
        return Result::Ok;
    }
    if (verb == QLatin1String("load") && (cmd.size() == 4 || cmd.size() == 5) && intArg(cmd, 2, &port)) {
        const QString clipServer = cmd.size() == 5 ? cmd[4] : cmd[1];
        const bool ok = qvr::QVRMClient::loadClip(qvr::ServerPort(cmd[1], port), ServerClipId(clipServer, cmd[3]),
                                                  0, 0, -1, 0);
        say(QStringLiteral("load %1 port %2 clip %3/%4: %5").arg(cmd[1]).arg(port).arg(clipServer, cmd[3],
                                                                                      ok ? "sent" : "not sent"));
        return ok ? Result::Ok : Result::Failed;
    }
    if ((verb == QLatin1String("play") && (cmd.size() == 3 || (cmd.size() == 4 && intArg(cmd, 3, &speed))) &&
         intArg(cmd, 2, &port)) ||
        (verb == QLatin1String("shuttle") && cmd.size() == 4 && intArg(cmd, 2, &port) && intArg(cmd, 3, &speed)) ||
        (verb == QLatin1String("stop") && cmd.size() == 3 && intArg(cmd, 2, &port))) {
        // Play at 100 is the plain play command; other speeds are shuttles.
        int operation = 3;
        if (verb == QLatin1String("play") && cmd.size() == 3)
            speed = 100;
        if (verb == QLatin1String("play") && speed == 100)
            operation = 0;
        if (verb == QLatin1String("stop")) {
            speed = 0;
            operation = 1;
        }
        const bool ok = qvr::QVRMClient::play(qvr::ServerPort(cmd[1], port), speed, operation, 0);
        say(QStringLiteral("%1 %2 port %3 speed %4: %5").arg(verb, cmd[1]).arg(port).arg(speed).arg(ok ? "sent" : "not sent"));
        return ok ? Result::Ok : Result::Failed;
    }
    int cameras = 1, in = 0, out = 0;
    if (verb == QLatin1String("record") && (cmd.size() == 2 || (cmd.size() == 3 && intArg(cmd, 2, &cameras)))) {
        const bool ok = qvr::QVRMClient::startRecord(cmd[1], cameras, false);
        say(QStringLiteral("record %1 cameras %2: %3").arg(cmd[1]).arg(cameras).arg(ok ? "sent" : "not sent"));
        return ok ? Result::Ok : Result::Failed;
    }
    if (verb == QLatin1String("stoprec") && cmd.size() == 2) {
        const bool ok = qvr::QVRMClient::stopRecord(cmd[1], true);
        say(QStringLiteral("stoprec %1: %2").arg(cmd[1], ok ? "sent" : "not sent"));
        return ok ? Result::Ok : Result::Failed;
    }
    // make SERVER CLIPID IN OUT [NAME]: frames of the newest record train,
    // with ten frames of guard band on either side.
    if (verb == QLatin1String("make") && (cmd.size() == 5 || cmd.size() == 6) && intArg(cmd, 3, &in) &&
        intArg(cmd, 4, &out)) {
        QVector<qvr::RecordTrainInfo> trains;
        if (!qvr::QVRMClient::getRecordTrainsOfServer(cmd[1], &trains) || trains.isEmpty()) {
            say(QStringLiteral("make %1 %2: no record train").arg(cmd[1], cmd[2]));
            return Result::Failed;
        }
        const qvr::RecordTrainInfo *newest = &trains.first();
        for (const qvr::RecordTrainInfo &t : trains)
            if (t.fileId != 0xFFFF && (newest->fileId == 0xFFFF || t.fileId > newest->fileId))
                newest = &t;
        MakeClipParam p;
        p.clipId = cmd[2];
        p.clipName = cmd.size() == 6 ? cmd[5] : cmd[2];
        p.value3 = 2;
        p.value4 = in;
        p.value5 = out;
        p.value6 = qMax(0, in - 10);
        p.value7 = out + 10;
        p.value8 = newest->fileId;
        const bool ok = qvr::QVRMClient::makeClip(cmd[1], {p});
        say(QStringLiteral("make %1 %2 from \"%3\" in %4 out %5: %6")
                .arg(cmd[1], cmd[2], newest->fileName).arg(in).arg(out).arg(ok ? "sent" : "not sent"));
        return ok ? Result::Ok : Result::Failed;
    }
    int field = 0;
    if (verb == QLatin1String("setinfo") && cmd.size() == 4 && intArg(cmd, 2, &field)) {
        const bool ok = qvr::QVRMClient::updateServerInfo(cmd[1], field, cmd[3]);
        say(QStringLiteral("setinfo %1 field %2 = \"%3\": %4").arg(cmd[1]).arg(field).arg(cmd[3], ok ? "sent" : "not sent"));
        return ok ? Result::Ok : Result::Failed;
    }
    if (verb == QLatin1String("rename") && cmd.size() == 4) {
        qvr::ClipInfo info;
        info.clipId = cmd[2];
        info.clipName = cmd[3];
        const bool ok = qvr::QVRMClient::updateClip(ServerClipId(cmd[1], cmd[2]), info, qvr::ClipFieldName);
        say(QStringLiteral("rename %1 %2 to \"%3\": %4").arg(cmd[1], cmd[2], cmd[3], ok ? "sent" : "not sent"));
        return ok ? Result::Ok : Result::Failed;
    }
    if (verb == QLatin1String("delete") && cmd.size() >= 3) {
        const bool ok = qvr::QVRMClient::clearClips(cmd[1], cmd.mid(2));
        say(QStringLiteral("delete %1 %2: %3").arg(cmd[1], cmd.mid(2).join(QLatin1Char(' ')), ok ? "sent" : "not sent"));
        return ok ? Result::Ok : Result::Failed;
    }
    if ((verb == QLatin1String("copy") || verb == QLatin1String("move")) && cmd.size() == 4) {
        const int code = qvr::QVRMClient::transferClips(cmd[1], cmd[1], {{cmd[2], cmd[3]}},
                                                        verb == QLatin1String("copy") ? 1 : 2);
        say(QStringLiteral("%1 %2 %3 to %4: result %5").arg(verb, cmd[1], cmd[2], cmd[3]).arg(code));
        return code == 0 ? Result::Ok : Result::Failed;
    }
    if (verb == QLatin1String("watch") && cmd.size() == 2 && intArg(cmd, 1, &seconds) && seconds >= 0) {
        say(QStringLiteral("watching pushes for %1 s").arg(seconds));
        for (int i = 0; i < seconds * 10; ++i)
            QThread::msleep(100);
        return Result::Ok;
    }
    const int task = taskverbs::run(cmd, say);
    if (task >= 0)
        return task == 0 ? Result::Ok : task == 1 ? Result::Failed : Result::Usage;
    const Result playlistResult = runPlaylists(cmd);
    if (playlistResult != Result::Usage)
        return playlistResult;
    return runSchedules(cmd);
}

void usage()
{
    std::fprintf(stderr,
                 "usage: qvr-cli [--manager HOST:PORT] [--kind N] [--identity TEXT] [--timeout MS] COMMAND [ARGS]\n"
                 "       qvr-cli [--manager HOST:PORT] -e \"COMMAND ARGS; COMMAND ARGS; ...\"\n"
                 "commands: servers | register SERVERID [BITS] | clips SERVERID | trains SERVERID |\n"
                 "          ports SERVERID | load SERVERID PORT CLIPID [CLIPSERVERID] |\n"
                 "          play SERVERID PORT [SPEED] | shuttle SERVERID PORT SPEED |\n"
                 "          stop SERVERID PORT | record SERVERID [CAMERAS] | stoprec SERVERID |\n"
                 "          make SERVERID CLIPID IN OUT [NAME] | setinfo SERVERID FIELD VALUE |\n"
                 "          rename SERVERID CLIPID NAME |\n"
                 "          copy SERVERID CLIPID NEWID | move SERVERID CLIPID NEWID |\n"
                 "          delete SERVERID CLIPID... | watch SECONDS |\n"
                 "          playlist SERVERID PORT PLID ITEM... | append SERVERID PORT PLID ITEM... |\n"
                 "          melt SERVERID RECPORT DECPORT CLIPID [NAME] |\n"
                 "          cutout SERVERID PORT X:Y:ZOOM... | cutout-live SERVERID PORT X:Y:ZOOM...\n"
                 "          (ITEM: [SERVERID/]CLIPID[:IN-OUT])\n"
                 "          thumbnail SERVERID CLIPID [FRAME [PNGFILE]]\n"
                 "%s",
                 taskverbs::usageText());
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QString host = QStringLiteral("127.0.0.1");
    int managerPort = 51000;
    qvr::QVRMClientSettings settings = qvr::QVRMClient::defaultSettings();
    if (settings.identity.isEmpty())
        settings.identity = QString::fromLatin1(qvr::kDefaultClientIdentity);
    QList<QStringList> script;

    const QStringList args = app.arguments();
    int i = 1;
    for (; i < args.size(); ++i) {
        const QString &a = args[i];
        bool ok = true;
        if (a == QLatin1String("--manager") && i + 1 < args.size()) {
            const QString v = args[++i];
            const int colon = v.lastIndexOf(QLatin1Char(':'));
            host = colon > 0 ? v.left(colon) : v;
            if (colon > 0)
                managerPort = v.mid(colon + 1).toInt(&ok);
            ok = ok && managerPort > 0 && managerPort < 65536;
        } else if (a == QLatin1String("--kind") && i + 1 < args.size()) {
            settings.kind = args[++i].toInt(&ok);
            ok = ok && settings.kind >= 1 && settings.kind <= 5;
        } else if (a == QLatin1String("--identity") && i + 1 < args.size()) {
            settings.identity = args[++i];
        } else if (a == QLatin1String("--timeout") && i + 1 < args.size()) {
            settings.requestTimeoutMs = args[++i].toInt(&ok);
            ok = ok && settings.requestTimeoutMs > 0;
        } else if (a == QLatin1String("-e") && i + 1 < args.size()) {
            for (const QString &part : args[++i].split(QLatin1Char(';')))
                script << part.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        } else if (a.startsWith(QLatin1String("-"))) {
            ok = false;
        } else {
            break;
        }
        if (!ok) {
            usage();
            return 2;
        }
    }
    if (i < args.size())
        script << args.mid(i);
    if (script.isEmpty()) {
        usage();
        return 2;
    }

    qvr::QVRMClient::setDefaultSettings(settings);
    PrintingDelegate delegate;
    qvr::QVRMClient client(&delegate);
    client.setSettings(settings);
    qvr::QVRMClient::setInstance(&client);
    int error = 0;
    if (!client.connectToManager(host, managerPort, &error)) {
        say(QStringLiteral("cannot connect to %1:%2 (error %3)").arg(host).arg(managerPort).arg(error));
        qvr::QVRMClient::setInstance(nullptr);
        return 1;
    }
    if (!client.identify()) {
        say(QStringLiteral("the manager at %1:%2 refused the identification").arg(host).arg(managerPort));
        qvr::QVRMClient::setInstance(nullptr);
        client.releaseTcpClient();
        return 1;
    }
    say(QStringLiteral("connected to %1:%2 and identified").arg(host).arg(managerPort));

    int rc = 0;
    for (const QStringList &cmd : script) {
        const Result r = run(cmd);
        if (const int repeats = delegate.takeRepeats())
            say(QStringLiteral("(%1 unchanged port states pushed meanwhile)").arg(repeats));
        if (r == Result::Usage) {
            say(QStringLiteral("bad command: %1").arg(cmd.join(QLatin1Char(' '))));
            rc = 2;
            break;
        }
        if (r == Result::Failed) {
            say(QStringLiteral("failed: %1").arg(cmd.join(QLatin1Char(' '))));
            rc = 1;
        }
    }
    if (!taskverbs::requestsTaken() && rc == 0) {
        say(QStringLiteral("the manager did not confirm the last requests"));
        rc = 1;
    }
    qvr::QVRMClient::setInstance(nullptr);
    client.releaseTcpClient();
    return rc;
}
