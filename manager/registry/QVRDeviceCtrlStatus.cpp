// Status callbacks of the server's control module.

#include "QVRDeviceCtrl.h"

#include <QDataStream>

#include "ClipTranscodeTask.h"
#include "ManagerLog.h"
#include "QVRDeviceManager.h"
#include "ServerFileInfo.h"
#include "ServerPlaylist.h"
#include "Timecode.h"
#include "TimecodeMode.h"
#include "TranscodeTaskInfo.h"

namespace {
struct StatusPush {
    QByteArray bytes;
    QDataStream ds;
    StatusPush() : ds(&bytes, QIODevice::WriteOnly) { ds.setVersion(QDataStream::Qt_5_15); }
};
QString hex8(quint32 v) { return QStringLiteral("%1").arg(v, 8, 16, QLatin1Char('0')); }
}  // namespace

QString QVRDeviceCtrl::status5() const
{
    QMutexLocker lock(&m_statusMutex);
    return m_status5;
}

void QVRDeviceCtrl::onClipCountChanged(int count)
{
    QMutexLocker lock(&m_statusMutex);
    m_status1 = count;
    pushServerStatus(1, QString::number(count));
}

void QVRDeviceCtrl::onClipDurationChanged(int frames)
{
    qvr::ServerSettings info;
    {
        QMutexLocker lock(&m_idMutex);
        info = m_serverInfo;
    }
    // The server's timecode mode: rate code and drop-frame flag of its
    // settings record.
    const cmn::timecode_mode* mode = cmn::timecode_format_of_rate(info.value12, info.value13 != 0).mode;
    QString text;
    if (!mode) {
        frames = 0;
        text = QStringLiteral("00:00:00:00");
    } else {
        const int perDay = mode->frames_per_day();
        if (perDay > 0) {
            while (frames >= perDay)
                frames -= perDay;
            while (frames < 0)
                frames += perDay;
        }
        text = QString::fromStdString(mode->frames_to_text(frames));
    }
    QMutexLocker lock(&m_statusMutex);
    m_status2 = text;
    pushServerStatus(2, text);
}

QMap<int, int> QVRDeviceCtrl::remainingRecordMinutes() const
{
    QList<qint32> ports;
    {
        QMutexLocker lock(&m_idMutex);
        ports = m_serverInfo.map22.values();
    }
    const QStringList values = status5().split(QLatin1Char('|'));
    QMap<int, int> out;
    if (values.size() != ports.size())
        return out;
    for (int i = 0; i < values.size(); ++i) {
        bool ok = false;
        const int minutes = values.at(i).toInt(&ok);
        if (ok)
            out.insert(ports.at(i), minutes);
    }
    return out;
}

void QVRDeviceCtrl::onRecordRemain(int minutes, bool portsValid, const QMap<int, int>& portMinutes)
{
    QMap<qint32, qint32> cameras;
    {
        QMutexLocker lock(&m_idMutex);
        cameras = m_serverInfo.map22;
    }
    const unsigned m = unsigned(minutes);
    const QString item3 = QStringLiteral("%1H%2M").arg(m / 60).arg(m % 60);
    QStringList values;
    for (auto it = cameras.constBegin(); it != cameras.constEnd(); ++it)
        values.append(QString::number(portsValid ? portMinutes.value(it.value(), 0) : -1));
    const QString item5 = values.join(QLatin1Char('|'));
    QMutexLocker lock(&m_statusMutex);
    m_status3 = item3;
    m_status5 = item5;
    pushServerStatus(3, item3);
    pushServerStatus(5, item5);
}

void QVRDeviceCtrl::onCapacity(const QString& text) { pushServerStatus(4, text); }

void QVRDeviceCtrl::onConnectionChanged(bool connected)
{
    StatusPush w;
    w.ds << connected;
    pushToRegistered(110, w.bytes, 128);
}

void QVRDeviceCtrl::onRecordingChanged(bool recording)
{
    {
        // The port-status check reads the flag under this lock.
        QMutexLocker lock(&m_recStateMutex);
        if (recording == m_recording)
            return;
        m_recording = recording;
    }
    pushRecordState(recording, false);
}

void QVRDeviceCtrl::onPortStatus(const QMap<int, qvr::PortState>& states)
{
    {
        QMutexLocker rec(&m_recStateMutex);
        QMutexLocker ports(&m_portStateMutex);
        QMap<int, bool> changed;
        for (auto it = states.constBegin(); it != states.constEnd(); ++it) {
            auto old = m_portStates.constFind(it.key());
            if (old == m_portStates.constEnd())
                continue;
            if (it->value1 == 1 && it->flag9 != old->flag9)
                changed.insert(it.key(), it->flag9);
        }
        if (!changed.isEmpty()) {
            StatusPush w;
            w.ds << serverId() << m_recording << quint32(changed.size());
            for (auto it = changed.constEnd(); it != changed.constBegin();) {
                --it;
                w.ds << qint32(it.key()) << it.value();
            }
            QVRDeviceManager::pushToKind(111, w.bytes, 1);
        }
    }
    QMap<int, qvr::PortState> previous;
    QMap<int, PortStateCallback> watchers;
    {
        QMutexLocker ports(&m_portStateMutex);
        previous = m_portStates;
        m_portStates = states;
        watchers = m_portWatchers;
    }
    updateShareLinksOfPorts(previous, states);
    pushPortStates(states);
    const QString id = serverId();
    for (auto it = watchers.constBegin(); it != watchers.constEnd(); ++it) {
        if (!it.value())
            continue;
        const qvr::PortState now = states.value(it.key(), qvr::PortState());
        const qvr::PortState before = previous.value(it.key(), qvr::PortState());
        if (now.value2 != before.value2)
            it.value()(id, it.key(), now);
    }
}

void QVRDeviceCtrl::setPortStateCallback(int port, const PortStateCallback& callback)
{
    QMutexLocker lock(&m_portStateMutex);
    if (callback)
        m_portWatchers.insert(port, callback);
    else
        m_portWatchers.remove(port);
}

void QVRDeviceCtrl::setLoopRecObserver(const std::function<void(const QString&, bool)>& observer)
{
    QMutexLocker lock(&m_loopRecMutex);
    m_loopRecObserver = observer;
}

void QVRDeviceCtrl::setMaintenanceDoneCallback(const std::function<void(const QString&, bool)>& callback)
{
    QMutexLocker lock(&m_loopRecMutex);
    m_maintenanceDone = callback;
}

void QVRDeviceCtrl::onLoopRecCleanupDone(bool ok)
{
    std::function<void(const QString&, bool)> callback;
    {
        QMutexLocker lock(&m_loopRecMutex);
        callback = m_maintenanceDone;
    }
    if (callback)
        callback(serverId(), ok);
}

void QVRDeviceCtrl::onClipLoaded(int port, const ServerFileInfo& file, int result, unsigned loadFlags)
{
    QString sid = hex8(file.serverSerial);
    QString cid = file.clipIdText;
    {
        // Reported under the link clip the operator loaded when the port
        // plays that link's target.
        QMutexLocker lock(&m_portSourceMutex);
        auto it = m_portSources.constFind(port);
        if (it != m_portSources.constEnd() && !it->first.isEmpty() && !it->second.isEmpty()) {
            QVRDeviceManager* mgr = QVRDeviceManager::instance();
            const QVRDeviceManager::CtrlPtr link = mgr ? mgr->getDeviceCtrl(it->first) : nullptr;
            QString target[2];
            if (link && link->linkTarget(it->second, target) && target[0] == sid && target[1] == cid) {
                sid = it->first;
                cid = it->second;
            }
        }
    }
    if (result == 0)
        updateShareLinkOfLoad(port, file, true);
    const int flags = ((loadFlags >> 5) & 1) | (((loadFlags >> 4) & 1) << 1);
    pushLoadDone(1, port, sid, cid, flags, result == 0, QString(), QByteArray());
}

void QVRDeviceCtrl::onRecordTrainLoaded(int port, const ServerFileInfo& file, int result)
{
    if (result == 0)
        updateShareLinkOfLoad(port, file, false);
    qvr::RecordTrainInfo rt;
    recordTrainFromFileInfo(file, rt);
    StatusPush w;
    w.ds << rt;
    pushLoadDone(2, port, hex8(file.serverSerial), file.fileName, 0, result == 0, QString(), w.bytes);
}

void QVRDeviceCtrl::onPlaylistJump(int port, int jumpType, int failed, int value1, int value2)
{
    StatusPush w;
    w.ds << qint32(port) << qint32(jumpType) << (failed == 0) << qint32(value1) << qint32(value2);
    pushToRegistered(134, w.bytes, 4);
}

void QVRDeviceCtrl::onPgmPrvExchanged(bool ok)
{
    StatusPush w;
    w.ds << ok;
    pushToRegistered(115, w.bytes, 4);
}

void QVRDeviceCtrl::onLoopRecCleanup(bool running)
{
    std::function<void(const QString&, bool)> observer;
    {
        QMutexLocker lock(&m_loopRecMutex);
        observer = m_loopRecObserver;
    }
    if (observer)
        observer(serverId(), running);
}

void QVRDeviceCtrl::onMelt(int port1, int port2, const QString& clipId, const QString& status, int number)
{
    if ((status == QLatin1String("Failed") || status == QLatin1String("Cancelled")) && !clipId.isEmpty())
        unreserveClipId(clipId, true);
    StatusPush w;
    w.ds << serverId() << qint32(port1) << qint32(port2) << clipId << qint32(number) << status;
    pushToRegistered(2009, w.bytes, 4);
}

void QVRDeviceCtrl::onPlaylistLoaded(int port, const ServerPlaylist& playlist, const QString& message, int failed,
                                     const QByteArray& data)
{
    const QString own = serverId();
    // A list with another server's clips may have had some of them replaced
    // by the filler: the clients learn which through the items' flags.
    bool foreign = false;
    for (const VFLEntry& item : playlist.clips) {
        if (hex8(item.file.serverSerial) != own) {
            foreign = true;
            break;
        }
    }
    if (foreign) {
        qvr::VflObject copy;
        {
            QMutexLocker lock(&m_playlistMutex);
            copy = m_playlists.value(playlist.name);
        }
        if (copy.clips.size() == playlist.clips.size())
            for (int i = 0; i < copy.clips.size(); ++i)
                copy.clips[i].flag20 = playlist.clips[i].useDummyFiller;
        pushPlaylistChanged(copy, 2);
    }
    pushLoadDone(3, port, own, playlist.name, 0, failed == 0, message, data);
}

void QVRDeviceCtrl::onPlaylistUpdated(int port, const ServerPlaylist& playlist, int failed)
{
    // Clients judge the result by the ok flag; the text is the same either way.
    onPlaylistLoaded(port, playlist, QStringLiteral("Add Clip Failed!"), failed, QByteArray());
}

TranscodeTaskInfo toTranscodeTaskInfo(const ClipTranscodeTask& task)
{
    TranscodeTaskInfo info;
    info.serverId = hex8(task.serverId);
    info.clipId = task.sourceFile.clipIdText;
    info.client = task.client;
    info.statusText = ClipTranscodeTask::stateName(task.state);
    if (task.state >= ClipTranscodeTask::Starting && task.state <= ClipTranscodeTask::Completed)
        info.transcodeFile = task.transcodeFile.fileName;
    info.progress = task.progress;
    info.time1 = task.added;
    info.time2 = task.started;
    info.time3 = task.ended;
    // Source length as a timecode within one day of the source's mode.
    const cmn::timecode_format format =
        cmn::timecode_format_of_rate(task.sourceFile.frameRate, task.sourceFile.dropFrame != 0);
    int frames = 0;
    if (format.mode) {
        frames = task.sourceFile.length;
        const int perDay = format.mode->frames_per_day();
        if (perDay > 0) {
            frames %= perDay;
            if (frames < 0)
                frames += perDay;
        }
    }
    info.tcText = cmn::timecode(frames, format).to_string();
    return info;
}

void QVRDeviceCtrl::onTranscode(const ClipTranscodeTask& task)
{
    managerLog("[%04x] INFO <QVRDeviceCtrl> %s", logThreadId(), task.describe().toLatin1().constData());
    StatusPush w;
    w.ds << toTranscodeTaskInfo(task);
    for (int kind : {1, 2, 4})
        QVRDeviceManager::pushToKind(133, w.bytes, kind);
}

void QVRDeviceCtrl::onMakeClipReady(const ServerFileInfo& file, int status)
{
    const QString own = serverId();
    QVRDeviceManager* mgr = QVRDeviceManager::instance();
    const ServerClipId key(own, file.clipIdText);
    // A clip made on behalf of another server: that server's link clip.
    const ServerClipId source = mgr ? mgr->clipRedirect(key) : ServerClipId();
    managerLog("[%04x] INFO <QVRDeviceCtrl> [%s] Make Clip Ready: Status = %d, Clip = (%s, %s), curClip = (%s, %s), "
               "srcClip = (%s, %s)",
               logThreadId(), own.toLatin1().constData(), status, hex8(file.serverSerial).toLatin1().constData(),
               file.clipIdText.toLatin1().constData(), key.serverId.toLatin1().constData(),
               key.clipId.toLatin1().constData(), source.serverId.toLatin1().constData(),
               source.clipId.toLatin1().constData());
    if (mgr && !source.serverId.isEmpty() && !source.clipId.isEmpty() && source.serverId != own) {
        if (QVRDeviceManager::CtrlPtr other = mgr->getDeviceCtrl(source.serverId)) {
            ServerFileInfo copy = file;
            copy.secondText = hex8(file.serverSerial) + QLatin1Char(':') + file.clipIdText;
            copy.serverSerial = source.serverId.toUInt(nullptr, 16);
            copy.clipIdText = source.clipId;
            other->onMakeClipReady(copy, status);
        }
    }

    qvr::ClipInfo rec;
    clipFromFileInfo(file, rec);
    int progress = 50;
    // Link text "xxxxxxxx:clip": the clip stands for that server's clip.
    const QStringList link = file.secondText.isEmpty() ? QStringList() : file.secondText.split(QLatin1Char(':'));
    const bool linked = link.size() == 2;
    if (linked) {
        rec.value44 = link[0].toUInt(nullptr, 16);
        rec.text45 = link[1];
        if (status == 2) {
            QMutexLocker meta(&m_clipMetaMutex);
            ClipMetaRecord& m = m_clipMeta[rec.clipId];
            m.targetServerId.clear();
            m.targetClipId.clear();
            auto t = m_linkTargets.find(hex8(rec.value44));
            if (t != m_linkTargets.end())
                t->remove(rec.clipId);
        }
    }
    {
        QMutexLocker meta(&m_clipMetaMutex);
        auto it = m_clipMeta.constFind(rec.clipId);
        if (it != m_clipMeta.constEnd())
            rec.value46 = it->level;
    }
    const ServerClipId linkKey(hex8(rec.value44), rec.text45);
    switch (status) {
    case 0: {
        QMutexLocker lock(&m_clipMutex);
        if (qvr::ClipInfo* entry = clipInfo(file.clipIdText))
            *entry = rec;
        break;
    }
    case 1: {
        progress = 100;
        if (!file.secondText.isEmpty() && mgr)
            mgr->removeClipRedirects(linkKey);
        QMutexLocker lock(&m_clipMutex);
        if (const qvr::ClipInfo* entry = clipInfo(file.clipIdText))
            rec = *entry;   // the table's record is the one reported
        break;
    }
    case 2: {
        progress = -1;
        {
            QMutexLocker lock(&m_clipMutex);
            if (qvr::ClipInfo* entry = clipInfo(file.clipIdText)) {
                if (entry->umid.isEmpty())
                    *entry = qvr::ClipInfo();   // the id is free again
            }
        }
        if (!file.secondText.isEmpty() && mgr)
            mgr->removeClipRedirects(linkKey);
        unreserveClipId(rec.clipId, true);
        releaseClipState(rec.clipId, true);
        break;
    }
    default:
        break;
    }
    StatusPush w;
    w.ds << rec << qint32(progress) << QString();
    pushToRegistered(105, w.bytes, 1);

    if (status != 1 && status != 2)
        return;
    // Scheduled recordings wait for their clip; an open-end clip still being
    // recorded keeps its callables for the next report.
    MakeClipCallback first;
    {
        QMutexLocker lock(&m_makeClipCallbackMutex);
        const auto it = m_makeClipCallbacks.constFind(rec.clipId);
        if (it != m_makeClipCallbacks.constEnd() && !it->isEmpty())
            first = it->first();
    }
    if (first)
        first(rec, status == 1);
    if (!rec.recording) {
        QMutexLocker lock(&m_makeClipCallbackMutex);
        m_makeClipCallbacks.remove(rec.clipId);
    }
}
