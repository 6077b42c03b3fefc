// Clip table, record trains, clip levels, playlist refresh and the pushes of
// one server.

#include "QVRDeviceCtrl.h"

#include <QDataStream>
#include <QDebug>
#include <QImage>

#include "ManagerLog.h"
#include "QVRDeviceManager.h"
#include "ServerCtrlModule.h"
#include "ServerFileInfo.h"

namespace {

QString hex8(quint32 v) { return QStringLiteral("%1").arg(v, 8, 16, QLatin1Char('0')); }

struct PushWriter {
    QByteArray bytes;
    QDataStream ds;
    PushWriter() : ds(&bytes, QIODevice::WriteOnly) { ds.setVersion(QDataStream::Qt_5_15); }
};

// Link text of an entry: "xxxxxxxx:clip" (server id, clip id), else empty.
QString linkTextOf(const ServerFileInfo& f)
{
    const QString& t = f.secondText;
    const int colon = t.indexOf(QLatin1Char(':'));
    if (colon != 8)
        return QString();
    return t;
}

int letterNumber(const QString& clipId)
{
    if (clipId.size() < 4)
        return 0;
    const QChar l = clipId[3];
    if (l >= QLatin1Char('A') && l <= QLatin1Char('H'))
        return l.unicode() - 'A' + 1;
    return 0;
}

QString umidHex(const QByteArray& b) { return QString::fromLatin1(b.toHex()); }

// The six ids of a clip's location group, in letter order.
QStringList groupOf(const QString& clipId)
{
    QStringList ids;
    if (clipId.size() != 4)
        return ids;
    for (char l = 'A'; l <= 'F'; ++l)
        ids << clipId.left(3) + QLatin1Char(l);
    return ids;
}

}  // namespace

// ---------------------------------------------------------------------------
// Conversions

void QVRDeviceCtrl::recordTrainFromFileInfo(const ServerFileInfo& f, qvr::RecordTrainInfo& r)
{
    r.fileName = f.fileName;
    r.inTc = f.inFrame();
    r.outTc = f.outFrame();
    r.startTc = f.startTimecode;
    r.value5 = f.secondTimecode != -1 ? f.secondTimecode : f.startTimecode;
    r.value6 = f.lastFrame();
    r.length = quint32(qMax(0, f.length));
    r.inFrame = quint32(f.inOffset);
    r.outFrame = quint32(f.outOffset);
    r.value11 = quint32(f.startOffset);
    r.value12 = (f.inOffset >= 0 && f.outOffset >= f.inOffset) ? quint32(f.outOffset - f.inOffset + 1) : 0;
    r.width = quint32(f.width);
    r.height = quint32(f.height);
    r.baseRateCode = quint32(f.baseFrameRate);
    r.frameRateCode = quint32(f.frameRate);
    r.dropFrame = f.dropFrame != 0;
    r.scan = f.scanType;
    r.codec = f.codec;
    r.date = f.createdDate;
    r.time = f.createdTime;
    r.flag24 = f.playable != 0;
    r.value25 = f.entryType;
    r.fileId = f.fileId;
    r.parentFileId = f.parentFileId;
    r.umid = f.materialId;
    r.bytes31 = f.identityBytes;
    r.frameRatio = quint32(f.effectiveSpeedFactor());
    r.serverSerial = f.serverSerial;
    r.recording = f.recording != 0;
    r.bytes35 = f.fileEntry;
}

void QVRDeviceCtrl::recordTrainToFileInfo(const qvr::RecordTrainInfo& r, ServerFileInfo& f)
{
    f.fileName = r.fileName;
    f.startTimecode = r.startTc;
    f.secondTimecode = r.startTc;
    f.length = int(r.length);
    f.inOffset = int(r.inFrame);
    f.outOffset = int(r.outFrame);
    f.startOffset = int(r.value11);
    f.width = int(r.width);
    f.height = int(r.height);
    f.baseFrameRate = int(r.baseRateCode);
    f.frameRate = int(r.frameRateCode);
    f.dropFrame = r.dropFrame ? 1 : 0;
    f.scanType = r.scan;
    f.codec = r.codec;
    f.createdDate = r.date;
    f.createdTime = r.time;
    f.playable = r.flag24 ? 1 : 0;
    f.entryType = r.value25;
    f.fileId = r.fileId;
    f.parentFileId = r.parentFileId;
    f.materialId = r.umid;
    f.identityBytes = r.bytes31;
    f.speedFactor = int(r.frameRatio);
    f.serverSerial = r.serverSerial;
    f.recording = r.recording ? 1 : 0;
    f.fileEntry = r.bytes35;
}

void QVRDeviceCtrl::clipFromFileInfo(const ServerFileInfo& f, qvr::ClipInfo& c)
{
    recordTrainFromFileInfo(f, c);
    if (c.fileName.isEmpty())
        c.fileName = f.parentFileName.isEmpty() ? f.clipIdText : f.parentFileName;
    c.clipId = f.clipIdText;
    c.clipName = f.clipName;
    c.value7 = quint32(letterNumber(f.clipIdText));
}

void QVRDeviceCtrl::clipToFileInfo(const qvr::ClipInfo& c, ServerFileInfo& f)
{
    recordTrainToFileInfo(c, f);
    f.clipIdText = c.clipId;
    f.clipName = c.clipName;
}

// ---------------------------------------------------------------------------
// Clip and record-train updates

void QVRDeviceCtrl::applyClipUpdate(const ServerFileInfo& entry)
{
    const QString own = serverId();
    QVRDeviceManager* mgr = QVRDeviceManager::instance();
    if (mgr) {
        const ServerClipId target = mgr->clipRedirect(ServerClipId(own, entry.clipIdText));
        if (!target.serverId.isEmpty() && !target.clipId.isEmpty() && target.serverId != own) {
            if (QVRDeviceManager::CtrlPtr other = mgr->getDeviceCtrl(target.serverId)) {
                ServerFileInfo copy = entry;
                copy.serverSerial = target.serverId.toUInt(nullptr, 16);
                copy.secondText = hex8(entry.serverSerial) + QLatin1Char(':') + entry.clipIdText;
                copy.clipIdText = target.clipId;
                other->applyClipUpdate(copy);
            }
        }
    }
    unreserveClipId(entry.clipIdText, false);

    QMutexLocker lock(&m_clipMutex);
    qvr::ClipInfo* rec = clipInfo(entry.clipIdText);
    if (!rec)
        return;
    {
        QMutexLocker meta(&m_clipMetaMutex);
        assignClipState(entry.clipIdText, 0);
    }
    clipFromFileInfo(entry, *rec);
    const QString link = linkTextOf(entry);
    if (!link.isEmpty()) {
        const QStringList parts = link.split(QLatin1Char(':'));
        if (parts.size() == 2) {
            rec->value44 = parts[0].toUInt(nullptr, 16);
            rec->text45 = parts[1];
        }
        QMutexLocker meta(&m_clipMetaMutex);
        ClipMetaRecord& m = m_clipMeta[entry.clipIdText];
        m.targetUmid = umidHex(entry.materialId);
        if (m.name.isEmpty() && m.in == -1 && m.out == -1) {
            m.name = entry.clipName;
            m.in = entry.inOffset;
            m.out = entry.outOffset;
        }
    } else {
        rec->text45.clear();
        rec->value44 = 0xFFFFFFFFu;
        QMutexLocker meta(&m_clipMetaMutex);
        auto it = m_clipMeta.constFind(entry.clipIdText);
        if (it != m_clipMeta.constEnd() && !it->targetServerId.isEmpty() && !it->targetClipId.isEmpty()) {
            rec->clipName = it->name;
            rec->inFrame = quint32(it->in);
            rec->outFrame = quint32(it->out);
        }
    }
    {
        QMutexLocker meta(&m_clipMetaMutex);
        auto it = m_clipMeta.constFind(entry.clipIdText);
        rec->value46 = it != m_clipMeta.constEnd() ? it->level : 0;
    }
    pushClipInfoChanged(*rec, 0);
}

void QVRDeviceCtrl::updateRecordTrain(const ServerFileInfo& entry)
{
    qvr::RecordTrainInfo copy;
    {
        QMutexLocker lock(&m_recordTrainMutex);
        qvr::RecordTrainInfo*& rt = m_recordTrains[entry.fileId];
        if (!rt)
            rt = new qvr::RecordTrainInfo;
        recordTrainFromFileInfo(entry, *rt);
        copy = *rt;
    }
    PushWriter w;
    w.ds << serverId() << copy;
    pushToRegistered(104, w.bytes, 1);
    if (copy.recording) {
        bool onPort = false;
        {
            QMutexLocker lock(&m_portStateMutex);
            for (const qvr::PortState& ps : m_portStates)
                if (ps.value2 == 1 && ps.currentFile == copy.fileName)
                    onPort = true;
        }
        if (onPort)
            pushRecordState(true, true);
    }
}

void QVRDeviceCtrl::removeRecordTrain(int number)
{
    QMutexLocker lock(&m_recordTrainMutex);
    for (auto it = m_recordTrains.begin(); it != m_recordTrains.end();) {
        qvr::RecordTrainInfo* rt = it.value();
        if (rt && (int(rt->fileId) == number || int(rt->parentFileId) == number)) {
            pushClipDeleted(QStringLiteral("RT@%1").arg(rt->fileId));
            delete rt;
            it = m_recordTrains.erase(it);
        } else {
            ++it;
        }
    }
}

void QVRDeviceCtrl::removeClipsOfFile(int fileNumber)
{
    // The cut-out table is complete only once the server is ready.
    waitReady();
    {
        QMutexLocker lock(&m_clipMutex);
        for (qvr::ClipInfo& c : m_clips) {
            if (c.fileName.isEmpty() || c.clipId.isEmpty())
                continue;
            if (int(c.fileId) != fileNumber && int(c.parentFileId) != fileNumber)
                continue;
            bool link = false;
            {
                QMutexLocker meta(&m_clipMetaMutex);
                auto it = m_clipMeta.constFind(c.clipId);
                link = it != m_clipMeta.constEnd() && !it->targetServerId.isEmpty() &&
                       !it->targetClipId.isEmpty();
            }
            if (link)
                continue;
            const QString id = c.clipId;
            {
                QMutexLocker cut(&m_cutoutMutex);
                m_cutouts.remove(id);
            }
            pushClipDeleted(id);
            c = qvr::ClipInfo();
            releaseClipState(id, false);
        }
    }
    if (QVRDeviceManager* mgr = QVRDeviceManager::instance())
        mgr->notifyServerChanged(serverId());
}

void QVRDeviceCtrl::resetClips(bool clearAll)
{
    {
        QMutexLocker lock(&m_readyMutex);
        m_ready = false;
    }
    if (clearAll) {
        {
            QMutexLocker lock(&m_clipMutex);
            for (qvr::ClipInfo& c : m_clips)
                if (c.fileName != QLatin1String("CLIP_RESERVED"))
                    c = qvr::ClipInfo();
        }
        QMutexLocker lock(&m_recordTrainMutex);
        qDeleteAll(m_recordTrains);
        m_recordTrains.clear();
    }
    m_module->GetFileList(true);
}

void QVRDeviceCtrl::removeCutout(const QString& clipId)
{
    waitReady();
    QMutexLocker lock(&m_cutoutMutex);
    m_cutouts.remove(clipId);
}

bool QVRDeviceCtrl::isLinkClip(const QString& clipId)
{
    QMutexLocker meta(&m_clipMetaMutex);
    auto it = m_clipMeta.constFind(clipId);
    return it != m_clipMeta.constEnd() && !it->targetServerId.isEmpty() && !it->targetClipId.isEmpty();
}

// ---------------------------------------------------------------------------
// Playlists

namespace {
int playlistClipCount(const qvr::VflObject& p)
{
    int n = p.clips.size();
    if (!p.auxClip.serverId.isEmpty() && !p.auxClip.clipId.isEmpty() && !p.auxClip.umid.isEmpty())
        ++n;
    return n;
}

bool keepItem(const qvr::VflClip& item, const qvr::ClipInfo& rec)
{
    return umidHex(rec.umid) == item.umid && 0 <= item.videoIn && item.videoIn < item.videoOut &&
           qint64(item.videoOut) < qint64(rec.length);
}
}  // namespace

void QVRDeviceCtrl::refreshPlaylists()
{
    QMap<QString, qvr::VflObject> copy;
    {
        QMutexLocker lock(&m_playlistMutex);
        copy = m_playlists;
    }
    bool changed = false;
    for (auto it = copy.begin(); it != copy.end(); ++it) {
        const int before = playlistClipCount(it.value());
        refreshPlaylist(it.value(), true);
        if (playlistClipCount(it.value()) != before) {
            changed = true;
            pushPlaylistChanged(it.value(), 1);
        }
    }
    if (changed) {
        QMutexLocker lock(&m_playlistMutex);
        m_playlists = copy;
    }
}

void QVRDeviceCtrl::refreshPlaylist(qvr::VflObject& playlist, bool resolveOtherServers)
{
    const QString own = serverId();
    const bool hasAux = !playlist.auxClip.serverId.isEmpty() && !playlist.auxClip.clipId.isEmpty() &&
                        !playlist.auxClip.umid.isEmpty();
    // server id -> clip id -> record (absent record: clip unknown there)
    QMap<QString, QMap<QString, qvr::ClipInfo>> groups;
    QMap<QString, QSet<QString>> wanted;
    for (const qvr::VflClip& c : playlist.clips)
        wanted[c.serverId].insert(c.clipId);
    if (hasAux)
        wanted[playlist.auxClip.serverId].insert(playlist.auxClip.clipId);

    QVRDeviceManager* mgr = QVRDeviceManager::instance();
    for (auto it = wanted.constBegin(); it != wanted.constEnd(); ++it) {
        QMap<QString, qvr::ClipInfo>& g = groups[it.key()];
        if (it.key() == own) {
            QMutexLocker lock(&m_clipMutex);
            for (const QString& cid : it.value()) {
                const qvr::ClipInfo* rec = clipInfo(cid);
                if (rec && !rec->fileName.isEmpty())
                    g.insert(cid, *rec);
            }
        } else if (resolveOtherServers && mgr) {
            QVRDeviceManager::CtrlPtr other = mgr->getDeviceCtrl(it.key());
            if (!other)
                continue;
            other->waitReady();
            for (const QString& cid : it.value()) {
                qvr::ClipInfo rec;
                if (other->clipCopy(cid, &rec))
                    g.insert(cid, rec);
            }
        }
    }
    QVector<qvr::VflClip> kept;
    for (const qvr::VflClip& c : playlist.clips) {
        const auto g = groups.constFind(c.serverId);
        if (g != groups.constEnd()) {
            const auto rec = g->constFind(c.clipId);
            if (rec != g->constEnd() && !keepItem(c, *rec))
                continue;
        }
        kept.append(c);
    }
    playlist.clips = kept;
    if (hasAux) {
        const auto g = groups.constFind(playlist.auxClip.serverId);
        if (g != groups.constEnd()) {
            const auto rec = g->constFind(playlist.auxClip.clipId);
            if (rec != g->constEnd() && !keepItem(playlist.auxClip, *rec))
                playlist.auxClip = qvr::VflClip();
        }
    }
    playlist.value8 = 9;
    playlist.value9 = 9;
}

// ---------------------------------------------------------------------------
// Levels of a clip in its location group

bool QVRDeviceCtrl::hasSiblingWithState(const QString& clipId, int level, QString* found)
{
    for (const QString& id : groupOf(clipId)) {
        auto it = m_clipMeta.constFind(id);
        if (it != m_clipMeta.constEnd() && it->level == level) {
            if (found)
                *found = id;
            return true;
        }
    }
    return false;
}

int QVRDeviceCtrl::assignClipState(const QString& clipId, int requested)
{
    // Caller holds m_clipMetaMutex.
    auto it = m_clipMeta.find(clipId);
    if (it != m_clipMeta.end())
        return it->level;
    int level;
    if (requested == 0) {
        if (hasSiblingWithState(clipId, 2, nullptr))
            level = hasSiblingWithState(clipId, 1, nullptr) ? 0 : 1;
        else
            level = 2;
    } else {
        level = hasSiblingWithState(clipId, requested, nullptr) ? 0 : requested;
    }
    ClipMetaRecord rec;
    rec.level = level;
    m_clipMeta.insert(clipId, rec);
    return level;
}

int QVRDeviceCtrl::clipState(const QString& clipId)
{
    QMutexLocker meta(&m_clipMetaMutex);
    auto it = m_clipMeta.constFind(clipId);
    return it != m_clipMeta.constEnd() ? it->level : 0;
}

void QVRDeviceCtrl::setClipState(const QString& clipId, int value, bool notify)
{
    {
        QMutexLocker meta(&m_clipMetaMutex);
        m_clipMeta[clipId].level = value;
    }
    if (notify) {
        QMutexLocker lock(&m_clipMutex);
        if (qvr::ClipInfo* c = clipInfo(clipId)) {
            c->value46 = value;
            pushClipInfoChanged(*c, 5);
        }
    }
}

void QVRDeviceCtrl::promoteLevel(const QString& clipId, int level)
{
    // Caller holds m_clipMutex and m_clipMetaMutex.
    qvr::ClipInfo* c = clipInfo(clipId);
    if (!c || c->fileName.isEmpty())
        return;
    m_clipMeta[clipId].level = level;
    c->value46 = level;
    pushClipInfoChanged(*c, 5);
}

void QVRDeviceCtrl::releaseClipState(const QString& clipId, bool lockClips)
{
    if (lockClips)
        m_clipMutex.lock();
    {
        QMutexLocker meta(&m_clipMetaMutex);
        auto it = m_clipMeta.find(clipId);
        if (it != m_clipMeta.end()) {
            const int level = it->level;
            m_clipMeta.erase(it);
            QString id;
            if (level == 2 && hasSiblingWithState(clipId, 1, &id))
                promoteLevel(id, 2);
            if ((level == 2 || level == 1) && hasSiblingWithState(clipId, 0, &id))
                promoteLevel(id, 1);
        }
    }
    if (lockClips)
        m_clipMutex.unlock();
}

// ---------------------------------------------------------------------------
// Pushes

void QVRDeviceCtrl::pushToRegistered(qint16 pushId, const QByteArray& payload, int bits)
{
    QVRDeviceManager* mgr = QVRDeviceManager::instance();
    if (!mgr)
        return;
    const QMap<QString, int> filters = mgr->notifyFilters(serverId());
    for (auto it = filters.constBegin(); it != filters.constEnd(); ++it)
        if ((it.value() & bits) == bits)
            QVRDeviceManager::pushToClient(it.key(), pushId, payload, 0);
    if (bits == 1)
        QVRDeviceManager::pushToKind(pushId, payload, 2);
}

void QVRDeviceCtrl::pushClipInfoChanged(const qvr::ClipInfo& clip, int field)
{
    PushWriter w;
    w.ds << serverId() << clip << qint32(field);
    pushToRegistered(102, w.bytes, 1);
}

void QVRDeviceCtrl::pushClipTransferProgress(int kind, const QString& message, const QString source[2],
                                             const qvr::ClipInfo& clip, int progress)
{
    PushWriter w;
    w.ds << serverId() << qint32(kind) << source[0] << source[1] << clip << qint32(progress) << message;
    pushToRegistered(106, w.bytes, 1024);
}

void QVRDeviceCtrl::pushClipDeleted(const QString& clipId)
{
    PushWriter w;
    w.ds << serverId() << clipId;
    pushToRegistered(107, w.bytes, 1);
}

void QVRDeviceCtrl::pushAllClipsCleared()
{
    PushWriter w;
    w.ds << serverId();
    pushToRegistered(108, w.bytes, 1);
}

void QVRDeviceCtrl::pushServerStatus(int item, const QString& value)
{
    PushWriter w;
    w.ds << qint32(item) << value << serverId();
    pushToRegistered(109, w.bytes, 1);
}

void QVRDeviceCtrl::pushRecordState(bool recording, bool toAllOfKind1)
{
    PushWriter w;
    w.ds << serverId() << recording;
    if (toAllOfKind1)
        QVRDeviceManager::pushToKind(111, w.bytes, 1);
    else
        pushToRegistered(111, w.bytes, 512);
}

void QVRDeviceCtrl::pushPortStates(const QMap<int, qvr::PortState>& ports)
{
    PushWriter w;
    w.ds << quint32(ports.size());
    for (auto it = ports.constEnd(); it != ports.constBegin();) {
        --it;
        const qvr::PortState& p = it.value();
        w.ds << qint32(it.key());
        w.ds << p.value1 << p.value2 << p.value3 << p.status << p.value5 << p.frameRatio << p.currentLength;
        w.ds << p.flag8 << p.flag9 << p.flag10 << p.flag11;
        // The four unsigned numbers go first, third, second, fourth.
        w.ds << p.value12 << p.value14 << p.value13 << p.value15;
        w.ds << p.currentFile << p.value17 << p.value18;
    }
    w.ds << serverId();
    pushToRegistered(112, w.bytes, 2);
}

void QVRDeviceCtrl::pushLoadDone(int kind, int port, const QString& serverId, const QString& id, int flags,
                                 bool ok, const QString& message, const QByteArray& data)
{
    PushWriter w;
    w.ds << qint32(kind) << qint32(port) << serverId << id << ok << message << data << qint32(flags);
    pushToRegistered(113, w.bytes, 4);
}

void QVRDeviceCtrl::pushThumbnail(const QString& serverIdText, const QString& clipId, int number,
                                  const QImage& image, const QString& clientId)
{
    pushThumbnailBytes(serverIdText, clipId, number, thumbnailImageBytes(image), clientId);
}

QByteArray QVRDeviceCtrl::thumbnailImageBytes(const QImage& image)
{
    PushWriter w;
    w.ds << image;
    return w.bytes;
}

void QVRDeviceCtrl::pushThumbnailBytes(const QString& serverIdText, const QString& clipId, int number,
                                       const QByteArray& imageBytes, const QString& clientId)
{
    PushWriter w;
    w.ds << (serverIdText.isEmpty() ? serverId() : serverIdText) << clipId << qint32(number);
    w.ds.writeRawData(imageBytes.constData(), imageBytes.size());
    if (!clientId.isEmpty())
        QVRDeviceManager::pushToClient(clientId, 114, w.bytes, 0);
    else
        pushToRegistered(114, w.bytes, 2048);
}

void QVRDeviceCtrl::pushPlaylistChanged(const qvr::VflObject& playlist, int operation)
{
    PushWriter w;
    w.ds << serverId() << playlist << qint32(operation);
    pushToRegistered(121, w.bytes, operation == 2 ? 4 : 8);
}

void QVRDeviceCtrl::pushCutoutDataChanged(const QString& clipId, const QVector<CutoutKeyFrame>& keyFrames)
{
    PushWriter w;
    w.ds.setFloatingPointPrecision(QDataStream::SinglePrecision);
    w.ds << serverId() << clipId << quint32(keyFrames.size());
    for (const CutoutKeyFrame& k : keyFrames)
        w.ds << qint32(k.frame) << k.x << k.y << k.z << k.stillIn << k.stillOut << k.stillX << k.stillY
             << k.stillZ;
    pushToRegistered(125, w.bytes, 16);
}

void QVRDeviceCtrl::pushClipCopyDone(int kind, const QString& sourceClipId, const QString& newClipId)
{
    qvr::ClipInfo rec;
    {
        QMutexLocker lock(&m_clipMutex);
        const qvr::ClipInfo* c = clipInfo(newClipId);
        if (!c || c->fileName.isEmpty())
            return;
        rec = *c;
    }
    const QString source[2] = {serverId(), sourceClipId};
    pushClipTransferProgress(kind, QString(), source, rec, 100);
}
