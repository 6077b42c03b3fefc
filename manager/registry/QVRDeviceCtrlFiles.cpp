// Cut-out data file, clips file and clip links, clip file paths.

#include "QVRDeviceCtrl.h"

#include <QDebug>
#include <QFile>

#include <atomic>

#include "BoundedXml.h"
#include "ClipsFile.h"
#include "CutoutDataFile.h"
#include "ManagerLog.h"
#include "PlaylistsFile.h"
#include "QVRDeviceManager.h"
#include "IdText.h"

namespace {
QByteArray latin(const QString& s) { return s.toLatin1(); }

std::atomic<int> g_readyWaitMs{30000};

quint32 hexNumber(const QString& text) { return text.toUInt(nullptr, 16); }

// Table entry by the four characters of an id, as the file-list loader and
// the link placeholders index it ("0" or below gives 9).
int charIndex(signed char c) { return c > '0' ? c - '1' : 9; }
}  // namespace

void QVRDeviceCtrl::setReadyWaitMs(int ms) { g_readyWaitMs.store(ms > 0 ? ms : 1); }
int QVRDeviceCtrl::readyWaitMs() { return g_readyWaitMs.load(); }

// ---------------------------------------------------------------------------
// Cut-out data

QByteArray QVRDeviceCtrl::cutoutsToXml(const QString& serverIdText, const QMap<QString, QVector<CutoutKeyFrame>>& table)
{
    // Caller holds m_clipMutex (and m_cutoutMutex for the own table).
    QMap<QString, QString> clips;
    for (auto it = table.constBegin(); it != table.constEnd(); ++it) {
        if (it.value().isEmpty())
            continue;
        const qvr::ClipInfo* c = clipInfo(it.key());
        if (c && !c->fileName.isEmpty())
            clips.insert(it.key(), qvr::umidText(c->umid));
    }
    return cutoutDocument(serverIdText, clips.size(), clips, table);
}

bool QVRDeviceCtrl::loadCutoutFile(const QString& path, QMap<QString, QVector<CutoutKeyFrame>>& table)
{
    // Caller holds m_clipMutex and m_cutoutMutex.
    QByteArray bytes;
    const qvr::XmlRead read = qvr::readBoundedFile(path, kMaxDataFileBytes, &bytes);
    if (read != qvr::XmlRead::Ok) {
        // A file that is there but cannot be read is kept aside, not replaced.
        if (read != qvr::XmlRead::Missing)
            m_cutoutLoadFailed = true;
        qDebug().noquote() << "Error Reading Cutout Data File: " + path;
        managerLog("[%04x] ERROR <QVRDeviceCtrl> Error Reading Cutout Data File: %s\n", logThreadId(),
                   path.toLocal8Bit().constData());
        if (read != qvr::XmlRead::Missing)
            logDataFileRefused(path, qvr::xmlReadText(read));
        return false;
    }
    QString fileId;
    CutoutFileEntries entries;
    if (!parseCutoutXml(bytes, &fileId, &entries)) {
        // Kept aside at the next save instead of being replaced.
        m_cutoutLoadFailed = true;
        logDataFileRefused(path, "not a cut-out data document of the system");
        return false;
    }
    const QString own = serverId();
    if (fileId != own) {
        qDebug().noquote() << "Error: Server ID read from cutout data file does not match current Server ID: " +
                                  fileId + "!=" + own;
        managerLog("[%04x] ERROR <QVRDeviceCtrl> Server ID[%s] read from cutout data file does not match current Server ID[%s].\n",
                   logThreadId(), latin(fileId).constData(), latin(own).constData());
        m_cutoutLoadFailed = true;
        return false;
    }
    for (auto it = entries.constBegin(); it != entries.constEnd(); ++it) {
        const qvr::ClipInfo* c = clipInfo(it.key().first);
        if (c && !c->fileName.isEmpty() && qvr::umidText(c->umid) == it.key().second)
            table.insert(it.key().first, it.value());
    }
    return true;
}

bool QVRDeviceCtrl::setCutoutData(const QString& clipId, const QVector<CutoutKeyFrame>& keyFrames)
{
    if (!isValidClipId(clipId)) {
        managerLog("[%04x] ERROR <QVRDeviceCtrl> Cut-out data refused: invalid clip id [%s].", logThreadId(),
                   latin(clipId.left(16)).constData());
        return false;
    }
    {
        // One bounded wait: a server whose file list never comes does not
        // hold the caller for ever.
        QMutexLocker lock(&m_readyMutex);
        if (!m_ready)
            m_readyCond.wait(&m_readyMutex, unsigned(readyWaitMs()));
    }
    QMutexLocker lock(&m_cutoutMutex);
    m_cutouts.insert(clipId, keyFrames);
    return true;
}

QVector<CutoutKeyFrame> QVRDeviceCtrl::cutoutDataCopy(const QString& clipId) const
{
    QMutexLocker lock(&m_cutoutMutex);
    return m_cutouts.value(clipId);
}

QMap<QString, QVector<CutoutKeyFrame>> QVRDeviceCtrl::cutoutsCopy() const
{
    QMutexLocker lock(&m_cutoutMutex);
    return m_cutouts;
}

QByteArray QVRDeviceCtrl::playlistsToXml(const QString& serverIdText, const QMap<QString, qvr::VflObject>& table,
                                         bool withKeyFrames)
{
    if (!withKeyFrames)
        return ::playlistsToXml(serverIdText, table);
    const QString own = serverId();
    return ::playlistsToXml(serverIdText, table, [this, own](const QString& sid, const QString& cid) {
        if (sid == own)
            return cutoutDataCopy(cid);
        QVRDeviceManager* mgr = QVRDeviceManager::instance();
        const QVRDeviceManager::CtrlPtr other = mgr ? mgr->getDeviceCtrl(sid) : nullptr;
        return other ? other->cutoutDataCopy(cid) : QVector<CutoutKeyFrame>();
    });
}

// ---------------------------------------------------------------------------
// Clips file and clip links

void QVRDeviceCtrl::loadClipsFile()
{
    // Caller holds m_clipMutex.
    QByteArray bytes;
    const qvr::XmlRead read = m_clipsPath.isEmpty() ? qvr::XmlRead::Missing
                                                    : qvr::readBoundedFile(m_clipsPath, kMaxDataFileBytes, &bytes);
    if (read != qvr::XmlRead::Ok) {
        if (read != qvr::XmlRead::Missing)
            m_clipsLoadFailed.store(true);
        managerLog("[%04x] ERROR <QVRDeviceCtrl> Unable to load clips file:%s", logThreadId(),
                   m_clipsPath.toUtf8().constData());
        if (read != qvr::XmlRead::Missing)
            logDataFileRefused(m_clipsPath, qvr::xmlReadText(read));
        return;
    }
    QVector<ClipsFileEntry> entries;
    const ClipsFileError err = parseClipsXml(bytes, serverId(), &entries);
    if (err != ClipsFileError::None) {
        if (err == ClipsFileError::Refused)
            logDataFileRefused(m_clipsPath, "too large or nested too deep");
        else
            managerLog(err == ClipsFileError::WrongRoot
                           ? "[%04x] ERROR <QVRDeviceCtrl> Unable to load clips file:%s, wrong root element."
                           : "[%04x] ERROR <QVRDeviceCtrl> Unable to load clips file:%s, wrong metadata.",
                       logThreadId(), m_clipsPath.toUtf8().constData());
        m_clipsLoadFailed.store(true);
        return;
    }
    const QString own = serverId();
    QStringList orphans;
    QMap<QString, QVRDeviceManager::CtrlPtr> readyTargets;
    {
        QMutexLocker meta(&m_clipMetaMutex);
        m_clipMeta.clear();
        m_linkTargets.clear();
        for (const ClipsFileEntry& e : entries) {
            const ClipMetaRecord& r = e.record;
            if (r.targetServerId == own)
                continue;
            if (!r.targetServerId.isEmpty() && !r.targetClipId.isEmpty()) {
                if (!isValidServerId(r.targetServerId)) {
                    managerLog("[%04x] ERROR <QVRDeviceCtrl> Clips file: link [%s] with invalid target server id dropped.",
                               logThreadId(), latin(e.clipId.left(16)).constData());
                    continue;
                }
                m_linkTargets[r.targetServerId].insert(e.clipId, true);
                m_clipMeta.insert(e.clipId, r);
                continue;
            }
            qvr::ClipInfo* c = clipInfo(e.clipId);
            if (c && !c->fileName.isEmpty()) {
                c->value46 = r.level;
                applyClipMetadata(*c, r);
                m_clipMeta.insert(e.clipId, r);
            } else if (r.level != 0) {
                m_clipMeta.insert(e.clipId, r);
                orphans.append(e.clipId);
            }
        }
        for (auto t = m_linkTargets.constBegin(); t != m_linkTargets.constEnd(); ++t) {
            const QVRDeviceManager::CtrlPtr target = m_knownServers.value(t.key());
            if (target && target.get() != this && target->isReady()) {
                refreshLinksLocked(target);
                continue;
            }
            for (auto id = t->constBegin(); id != t->constEnd(); ++id) {
                const QString& cid = id.key();
                if (cid.size() != 4)
                    continue;
                const QByteArray b = cid.toLocal8Bit();
                if (b.size() != 4)
                    continue;
                qvr::ClipInfo* c = clipInfoAt(charIndex(static_cast<signed char>(b[0])),
                                              charIndex(static_cast<signed char>(b[1])),
                                              charIndex(static_cast<signed char>(b[2])),
                                              static_cast<signed char>(b[3]) - 'A');
                if (!c)
                    continue;
                const ClipMetaRecord r = m_clipMeta.value(cid);
                c->value44 = hexNumber(r.targetServerId);
                c->text45 = r.targetClipId;
                c->clipId = cid;
                c->clipName = r.name;
                c->inTc = r.in;
                c->outTc = r.out;
                c->fileName = QStringLiteral("CLIP_LINK");
                c->umid = r.targetUmid.toUtf8();
                c->serverSerial = hexNumber(own);
                c->value46 = r.level;
                applyClipMetadata(*c, r);
            }
        }
    }
    for (const QString& id : orphans)
        releaseClipState(id, false);
}

void QVRDeviceCtrl::snapshotServers()
{
    QMap<QString, QVRDeviceManager::CtrlPtr> known;
    if (QVRDeviceManager* mgr = QVRDeviceManager::instance())
        for (const qvr::ServerInfo& info : mgr->getServerInfos())
            if (QVRDeviceManager::CtrlPtr c = mgr->getDeviceCtrl(info.id))
                known.insert(info.id, c);
    QMutexLocker lock(&m_clipMutex);
    m_knownServers = known;
}

bool QVRDeviceCtrl::hasLinksTo(const QString& targetServerId)
{
    QMutexLocker lock(&m_clipMetaMutex);
    auto it = m_linkTargets.constFind(targetServerId);
    return it != m_linkTargets.constEnd() && !it->isEmpty();
}

bool QVRDeviceCtrl::clipMetaCopy(const QString& clipId, ClipMetaRecord* out)
{
    QMutexLocker lock(&m_clipMetaMutex);
    auto it = m_clipMeta.constFind(clipId);
    if (it == m_clipMeta.constEnd())
        return false;
    if (out)
        *out = *it;
    return true;
}

void QVRDeviceCtrl::refreshLinks(const std::shared_ptr<QVRDeviceCtrl>& target, bool lock)
{
    if (!target || target.get() == this)
        return;
    if (!lock) {
        refreshLinksLocked(target);
        return;
    }
    QMutexLocker clips(&m_clipMutex);
    QMutexLocker meta(&m_clipMetaMutex);
    refreshLinksLocked(target);
}

void QVRDeviceCtrl::refreshLinksLocked(const std::shared_ptr<QVRDeviceCtrl>& target)
{
    // Holds this control's m_clipMutex and m_clipMetaMutex. The target's
    // clip lock is only tried: two servers refreshing links to each other at
    // once would otherwise wait on each other's clip locks. A clip that
    // cannot be read now keeps its entry; the next change of the target
    // refreshes it again.
    const QString targetId = target->serverId();
    const QMap<QString, bool> ids = m_linkTargets.value(targetId);
    const QString own = serverId();
    for (auto it = ids.constBegin(); it != ids.constEnd(); ++it) {
        const QString& cid = it.key();
        const ClipMetaRecord r = m_clipMeta.value(cid);
        if (cid.size() != 4)
            continue;
        const QByteArray b = cid.toLocal8Bit();
        if (b.size() != 4)
            continue;
        qvr::ClipInfo* entry = clipInfoAt(charIndex(static_cast<signed char>(b[0])),
                                          charIndex(static_cast<signed char>(b[1])),
                                          charIndex(static_cast<signed char>(b[2])),
                                          static_cast<signed char>(b[3]) - 'A');
        if (!entry)
            continue;
        {
            bool locked = false;
            for (int round = 0; round < 200 && !locked; ++round)
                locked = target->m_clipMutex.tryLock(5);
            if (!locked)
                continue;
            const qvr::ClipInfo* src = target->clipInfo(r.targetClipId);
            if (!src) {
                target->m_clipMutex.unlock();
                continue;
            }
            *entry = *src;
            target->m_clipMutex.unlock();
        }
        if (qvr::umidText(entry->umid) != r.targetUmid)
            *entry = qvr::ClipInfo();
        if (entry->fileName.isEmpty()) {
            entry->fileName = QStringLiteral("CLIP_LINK");
            entry->umid = QByteArrayLiteral("CLIP_LINK");
        }
        entry->clipName = r.name;
        entry->inFrame = quint32(r.in);
        entry->outFrame = quint32(r.out);
        entry->value44 = hexNumber(r.targetServerId);
        entry->text45 = r.targetClipId;
        entry->clipId = cid;
        entry->serverSerial = hexNumber(own);
        entry->value46 = r.level;
        applyClipMetadata(*entry, r);
        pushClipInfoChanged(*entry, 0);
    }
}

void QVRDeviceCtrl::saveClipsFile()
{
    if (m_clipsPath.isEmpty())
        return;
    QByteArray doc;
    {
        QMutexLocker lock(&m_clipMetaMutex);
        doc = clipsToXml(serverId(), m_clipMeta);
    }
    bool keepOld = m_clipsLoadFailed.exchange(false);
    const bool written = writeFileReplacing(m_clipsPath, doc, &keepOld);
    if (keepOld)
        m_clipsLoadFailed.store(true);   // not moved aside yet: try again next time
    if (!written)
        managerLog("[%04x] ERROR <QVRDeviceCtrl> Unable to save clips file:%s", logThreadId(),
                   m_clipsPath.toUtf8().constData());
}

// ---------------------------------------------------------------------------
// Link clips in loads, clip file paths

void QVRDeviceCtrl::setPortSource(int port, const QString& linkServerId, const QString& linkClipId)
{
    QMutexLocker lock(&m_portSourceMutex);
    if (linkServerId.isEmpty() && linkClipId.isEmpty())
        m_portSources.remove(port);
    else
        m_portSources.insert(port, qMakePair(linkServerId, linkClipId));
}

bool QVRDeviceCtrl::linkTarget(const QString& clipId, QString out[2])
{
    QMutexLocker lock(&m_clipMetaMutex);
    const ClipMetaRecord r = m_clipMeta.value(clipId);
    if (r.targetServerId.isEmpty() || r.targetClipId.isEmpty())
        return false;
    if (out) {
        out[0] = r.targetServerId;
        out[1] = r.targetClipId;
    }
    return true;
}

namespace {
QString pathOf(const qvr::ClipInfo& c, const QString& storage)
{
    return storage + c.fileName + (c.codec == 7 ? QStringLiteral(".mov") : QStringLiteral(".mxf"));
}
QString hex8(quint32 v) { return QStringLiteral("%1").arg(v, 8, 16, QLatin1Char('0')); }
}  // namespace

QString QVRDeviceCtrl::clipFilePath(const QString& clipId, bool withServerFolder)
{
    // A link clip has no file of its own on this server.
    if (linkTarget(clipId))
        return QString();
    QMutexLocker lock(&m_clipMutex);
    const qvr::ClipInfo* c = clipInfo(clipId);
    if (!c || c->fileName.isEmpty())
        return QString();
    QString path;
    if (withServerFolder)
        path = QLatin1Char('\\') + hex8(c->serverSerial) + QLatin1Char('\\');
    return path + pathOf(*c, m_storagePath);
}

QString QVRDeviceCtrl::playlistClipPath(const qvr::VflClip& clip)
{
    QVRDeviceManager* mgr = QVRDeviceManager::instance();
    const QVRDeviceManager::CtrlPtr ctrl = mgr ? mgr->getDeviceCtrl(clip.serverId) : nullptr;
    if (!ctrl)
        return QString();
    qvr::ClipInfo rec;
    {
        QMutexLocker lock(&ctrl->m_clipMutex);
        if (const qvr::ClipInfo* c = ctrl->clipInfo(clip.clipId))
            rec = *c;
    }
    // A link resolved from its target carries the target's file name but
    // has no file on its own server: no path either.
    if (rec.fileName.isEmpty() || rec.fileName == QLatin1String("CLIP_LINK") || ctrl->linkTarget(clip.clipId))
        return QString();
    return QLatin1Char('\\') + hex8(rec.serverSerial) + QLatin1Char('\\') + pathOf(rec, ctrl->m_storagePath);
}

QStringList QVRDeviceCtrl::playlistClipPaths(const QString& playlistId)
{
    qvr::VflObject p;
    {
        QMutexLocker lock(&m_playlistMutex);
        p = m_playlists.value(playlistId);
    }
    QStringList out;
    auto add = [&](const qvr::VflClip& c) {
        const QString path = c.serverId == serverId() ? ownPlaylistClipPath(c) : playlistClipPath(c);
        if (!path.isEmpty())
            out.append(path);
    };
    for (const qvr::VflClip& c : p.clips)
        add(c);
    add(p.auxClip);
    return out;
}

QString QVRDeviceCtrl::ownPlaylistClipPath(const qvr::VflClip& clip)
{
    qvr::ClipInfo rec;
    {
        QMutexLocker lock(&m_clipMutex);
        if (const qvr::ClipInfo* c = clipInfo(clip.clipId))
            rec = *c;
    }
    if (rec.fileName.isEmpty() || rec.fileName == QLatin1String("CLIP_LINK") || linkTarget(clip.clipId))
        return QString();
    return QLatin1Char('\\') + hex8(rec.serverSerial) + QLatin1Char('\\') + pathOf(rec, m_storagePath);
}
