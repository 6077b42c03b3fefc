// Clip changes a controller asks of one server: field updates, deletion,
// copies and moves within the server, and the module's reports of copies
// and moves. Link clips live only in the manager and are changed here;
// everything else is queued on the server control module, and the server's
// own pushes bring the result back into the clip table.
#include "QVRDeviceCtrl.h"

#include "ManagerLog.h"
#include "QVRDeviceManager.h"
#include "ServerCtrlModule.h"
#include "Timecode.h"

#include <QMutexLocker>

namespace {

QByteArray latin1(const QString& s) { return s.toLatin1(); }

// Start timecode plus a frame offset, wrapped into one day; 0 without a
// timecode mode.
qint32 timecodePlus(const qvr::ClipInfo& c, qint32 offset)
{
    const cmn::timecode_mode* mode = cmn::timecode_format_of_rate(qint32(c.frameRateCode), c.dropFrame).mode;
    if (!mode)
        return 0;
    const qint64 day = mode->frames_per_day();
    qint64 f = qint64(mode->bcd_to_frames(cmn::tc_bin_to_bcd(c.startTc))) + offset;
    while (f >= day)
        f -= day;
    while (f < 0)
        f += day;
    return cmn::tc_bcd_to_bin(mode->frames_to_bcd(int32_t(f)));
}

}  // namespace

// ---- field updates ---------------------------------------------------------------

bool QVRDeviceCtrl::updateClip(const QString& clipId, const qvr::ClipInfo& in, int field)
{
    managerLog("[%04x] INFO <QVRDeviceCtrl> QVRDeviceCtrl::updateClip called. Server id : [%s], clip id : [%s], field : [%d].",
               logThreadId(), latin1(serverId()).constData(), latin1(clipId).constData(), field);
    if (field == 2 || field == 3 || field == 4 || field == 16) {
        if (field != 16 && linkTarget(clipId))
            return updateLinkClip(clipId, in, field);
        quint16 fileId = in.fileId;
        if (fileId == 0xFFFF) {
            QMutexLocker lock(&m_clipMutex);
            if (const qvr::RecordTrainInfo* r = clipOrRecordTrain(clipId))
                fileId = r->fileId;
        }
        switch (field) {
        case 2: return m_module->RenameClips({fileId}, in.clipName, true);
        case 3: return m_module->ModifyClipTC(fileId, 1, qint32(in.inFrame), 2, true);
        case 4: return m_module->ModifyClipTC(fileId, 2, qint32(in.outFrame), 2, true);
        default: return m_module->ModifyClipTC(fileId, 0, in.startTc, 0, true);
        }
    }
    if (field == 5)
        return updateClipLevel(clipId, in.value46);
    if (field < 6 || field > 15)
        return false;

    QMutexLocker lock(&m_clipMutex);
    qvr::ClipInfo* rec = clipInfo(clipId);
    if (!rec || rec->clipId.isEmpty())
        return true;
    QMutexLocker meta(&m_clipMetaMutex);
    ClipMetaRecord& m = m_clipMeta[clipId];
    bool changed = false;
    auto logNumber = [&](const char* what, int value) {
        managerLog("[%04x] INFO <QVRDeviceCtrl>   Clip metadata updated. %s : [%d], changed : [%d].", logThreadId(), what,
                   value, changed ? 1 : 0);
    };
    if (field == 12) {
        changed = rec->rating != in.rating;
        rec->rating = m.rating = in.rating;
        logNumber("rating", in.rating);
    } else if (field == 13) {
        changed = rec->color != in.color;
        rec->color = m.color = in.color;
        logNumber("color", in.color);
    } else if (field == 14) {
        changed = rec->archiveStatus != in.archiveStatus;
        rec->archiveStatus = m.archiveStatus = in.archiveStatus;
        logNumber("archive status", in.archiveStatus);
    } else if (field == 15) {
        changed = rec->memo != in.memo;
        rec->memo = m.memo = in.memo;
        managerLog("[%04x] INFO <QVRDeviceCtrl>   Clip metadata updated. memo : [%s], changed : [%d].", logThreadId(),
                   in.memo.toUtf8().constData(), changed ? 1 : 0);
    } else {
        QStringList keywords = rec->keywords;
        if (field == 11) {
            keywords = in.keywords.mid(0, 5);
            while (keywords.size() < 5)
                keywords << QString();
            changed = true;
            m.keywords = keywords;
        } else {
            const int n = field - 6;
            if (n < keywords.size() && !in.keywords.isEmpty()) {
                changed = keywords.at(n) != in.keywords.first();
                keywords[n] = in.keywords.first();
                if (n < m.keywords.size())
                    m.keywords[n] = in.keywords.first();
            }
        }
        rec->keywords = keywords;
        managerLog("[%04x] INFO <QVRDeviceCtrl>   Clip metadata updated. keywords : [%s], changed : [%d].", logThreadId(),
                   keywords.join(QLatin1Char(';')).toUtf8().constData(), changed ? 1 : 0);
    }
    if (changed) {
        pushClipInfoChanged(*rec, field);
        managerLog("[%04x] INFO <QVRDeviceCtrl> Push clip info to clients after clip metadata updated. Server id : [%s], clip id : [%s], field : [%d].",
                   logThreadId(), latin1(serverId()).constData(), latin1(clipId).constData(), field);
    }
    return true;
}

bool QVRDeviceCtrl::updateClipLevel(const QString& clipId, int level)
{
    if (level == 0)
        return false;
    const int old = clipState(clipId);
    QString holder, levelTwo, levelOne;
    bool hasTwo = false, hasOne = false;
    {
        QMutexLocker meta(&m_clipMetaMutex);
        hasSiblingWithState(clipId, level, &holder);
        hasTwo = hasSiblingWithState(clipId, 2, &levelTwo);
        hasOne = hasSiblingWithState(clipId, 1, &levelOne);
    }
    if (level == 1 && !(hasTwo && (levelTwo != clipId || hasOne)))
        return false;
    if (!holder.isEmpty() && holder != clipId)
        setClipState(holder, old, true);
    setClipState(clipId, level, true);
    return false;
}

bool QVRDeviceCtrl::updateLinkClip(const QString& clipId, const qvr::ClipInfo& in, int field)
{
    qvr::ClipInfo pushed;
    {
        QMutexLocker lock(&m_clipMutex);
        QMutexLocker meta(&m_clipMetaMutex);
        auto it = m_clipMeta.find(clipId);
        qvr::ClipInfo* rec = clipInfo(clipId);
        if (it == m_clipMeta.end() || it->targetServerId.isEmpty() || it->targetClipId.isEmpty() || !rec)
            return false;
        if (field == 2) {
            it->name = in.clipName;
            rec->clipName = it->name;
        } else if (field == 3) {
            it->in = qint32(in.inFrame);
            rec->inTc = timecodePlus(*rec, it->in);
            rec->inFrame = quint32(it->in);
        } else if (field == 4) {
            it->out = qint32(in.outFrame);
            rec->outTc = timecodePlus(*rec, it->out);
            rec->outFrame = quint32(it->out);
        } else {
            return false;
        }
        meta.unlock();
        pushed = *rec;
        pushClipInfoChanged(pushed, 0);
    }
    return true;
}

// ---- deletion -------------------------------------------------------------------

bool QVRDeviceCtrl::deleteClips(const QStringList& clipIds)
{
    QVector<quint16> files;
    bool lastWasLink = false;
    for (int i = 0; i < clipIds.size(); ++i) {
        const QString& id = clipIds.at(i);
        quint16 fileId = 0xFFFF;
        {
            QMutexLocker lock(&m_clipMutex);
            qvr::ClipInfo* rec = clipInfo(id);
            if (!rec || rec->clipId.isEmpty())
                continue;
            fileId = rec->fileId;
        }
        if (!linkTarget(id)) {
            files << fileId;
            continue;
        }
        lastWasLink = i == clipIds.size() - 1;
        releaseClipState(id, true);
        {
            QMutexLocker lock(&m_clipMutex);
            if (qvr::ClipInfo* rec = clipInfo(id))
                *rec = qvr::ClipInfo();
        }
        removeCutout(id);
        pushClipDeleted(id);
    }
    if (lastWasLink)
        refreshPlaylists();
    return m_module->DeleteClips(files, true);
}

bool QVRDeviceCtrl::deleteAllClips()
{
    QVector<quint16> files;
    {
        QMutexLocker lock(&m_clipMutex);
        for (const qvr::ClipInfo& c : m_clips)
            if (!c.clipId.isEmpty())
                files << c.fileId;
    }
    return m_module->DeleteClips(files, true);
}

void QVRDeviceCtrl::removeScheduledClip(const QString& clipId, const QString& umidText)
{
    // Playlist lock before clip lock, as everywhere; the playlist check runs
    // under the playlist lock already held.
    quint16 fileId = 0xFFFF;
    {
        QMutexLocker playlists(&m_playlistMutex);
        QMutexLocker clips(&m_clipMutex);
        qvr::ClipInfo* rec = clipInfo(clipId);
        if (!rec || rec->clipId.isEmpty())
            return;
        if (qvr::umidText(rec->umid) != umidText.toLower())
            return;
        if (!clipsUnusedInPlaylistsLocked(serverId(), {clipId}, nullptr))
            return;
        fileId = rec->fileId;
    }
    m_module->DeleteClips({fileId}, true);
}

// ---- copies and moves within the server ----------------------------------------------

void QVRDeviceCtrl::copyLinkMeta(const QString& sourceId, const QString& destId)
{
    QMutexLocker meta(&m_clipMetaMutex);
    auto it = m_clipMeta.constFind(sourceId);
    if (it == m_clipMeta.constEnd())
        return;
    ClipMetaRecord copy = *it;
    copy.level = m_clipMeta.value(destId).level;
    if (copy.archiveStatus == 1 || copy.archiveStatus == 2)
        copy.archiveStatus = 0;
    m_clipMeta.insert(destId, copy);
    if (!copy.targetServerId.isEmpty() && !copy.targetClipId.isEmpty())
        m_linkTargets[copy.targetServerId].insert(destId, true);
}

void QVRDeviceCtrl::arrangeCopiedLevels(const QMap<QString, QString>& clips, bool move)
{
    QMutexLocker meta(&m_clipMetaMutex);
    auto level = [&](const QString& id) { return m_clipMeta.value(id).level; };
    for (auto it = clips.constBegin(); it != clips.constEnd(); ++it) {
        const int l = level(it.key());
        if (l == 0)
            continue;
        if (move && it.key().left(3) == it.value().left(3)) {
            m_clipMeta[it.key()].level = 0;
            m_clipMeta[it.value()].level = l;
        } else if (clips.size() > 1) {
            m_clipMeta[it.value()].level = assignClipState(it.value(), l);
        }
    }
    for (auto it = clips.constBegin(); it != clips.constEnd(); ++it) {
        const QString& dest = it.value();
        if (level(dest) == 2)
            continue;
        QString one;
        if (!hasSiblingWithState(dest, 2, nullptr)) {
            if (level(dest) == 1 || !hasSiblingWithState(dest, 1, &one)) {
                m_clipMeta[dest].level = 2;
                continue;
            }
            m_clipMeta[one].level = 2;
        }
        if (!hasSiblingWithState(dest, 1, nullptr)) {
            m_clipMeta[dest].level = 1;
            break;
        }
    }
}

int QVRDeviceCtrl::copyClipsWithin(const QMap<QString, QString>& clips, int operation, const QString& clientName)
{
    if (clips.isEmpty())
        return 4;
    QMap<quint16, QString> files;
    QMap<QString, QString> names;
    QMap<QString, QString> links;
    for (auto it = clips.constBegin(); it != clips.constEnd(); ++it) {
        if (it.key() == it.value()) {
            // A link clip made real: its target's file travels here.
            materializeLinkClip(it.key(), clientName);
            continue;
        }
        if (!reserveClipId(it.value(), false, 0)) {
            if (clips.size() == 1)
                return 1;
            continue;
        }
        quint16 fileId = 0xFFFF;
        {
            QMutexLocker lock(&m_clipMutex);
            qvr::ClipInfo* src = clipInfo(it.key());
            if (!src || src->clipId.isEmpty())
                continue;
            fileId = src->fileId;
        }
        if (linkTarget(it.key())) {
            links.insert(it.key(), it.value());
        } else {
            files.insert(fileId, it.value());
            names.insert(it.key(), it.value());
        }
    }
    if (files.isEmpty() && links.isEmpty())
        return 4;
    arrangeCopiedLevels(clips, operation == 2);
    bool accepted = false;
    if (operation == 1 || operation == 2) {
        const bool move = operation == 2;
        for (auto it = links.constBegin(); it != links.constEnd(); ++it) {
            const QString& src = it.key();
            const QString& dst = it.value();
            {
                QMutexLocker lock(&m_clipMutex);
                qvr::ClipInfo* s = clipInfo(src);
                qvr::ClipInfo* d = clipInfo(dst);
                if (!s || !d)
                    continue;
                *d = *s;
                d->clipId = dst;
                if (move) {
                    *s = qvr::ClipInfo();
                    s->clipId = src;
                }
            }
            copyLinkMeta(src, dst);
            QString target[2];
            if (move && linkTarget(src, target)) {
                {
                    QMutexLocker meta(&m_clipMetaMutex);
                    m_linkTargets[target[0]].remove(src);
                }
                releaseClipState(src, true);
            }
            QVector<CutoutKeyFrame> keys;
            {
                QMutexLocker cut(&m_cutoutMutex);
                keys = m_cutouts.value(src);
                if (!keys.isEmpty())
                    m_cutouts.insert(dst, keys);
                if (move)
                    m_cutouts.remove(src);
            }
            if (!keys.isEmpty())
                pushCutoutDataChanged(dst, keys);
            {
                QMutexLocker lock(&m_clipMutex);
                if (qvr::ClipInfo* d = clipInfo(dst))
                    pushClipInfoChanged(*d, 0);
                if (move)
                    if (qvr::ClipInfo* s = clipInfo(src))
                        pushClipInfoChanged(*s, 0);
            }
            if (move)
                pushClipCopyDone(2, src, dst);
            unreserveClipId(dst, false);
        }
        accepted = move ? m_module->MoveClips(files, true) : m_module->CopyClips(files, true);
    }
    if (!accepted) {
        for (auto it = names.constBegin(); it != names.constEnd(); ++it) {
            unreserveClipId(it.value(), true);
            QMutexLocker meta(&m_clipMetaMutex);
            m_clipMeta.remove(it.value());
        }
        return 4;
    }
    return 0;
}

// ---- reports of the module ---------------------------------------------------------

void QVRDeviceCtrl::copyCutoutData(int mode, const QPair<QString, QString>& source, const QString& newClipId)
{
    QVRDeviceManager* mgr = QVRDeviceManager::instance();
    std::shared_ptr<QVRDeviceCtrl> other = mgr ? mgr->getDeviceCtrl(source.first) : nullptr;
    QVRDeviceCtrl* from = source.first == serverId() ? this : other.get();
    if (!from)
        return;
    QVector<CutoutKeyFrame> keys;
    {
        QMutexLocker cut(&from->m_cutoutMutex);
        keys = from->m_cutouts.value(source.second);
        if (mode == 2)
            from->m_cutouts.remove(source.second);
    }
    if (keys.isEmpty())
        return;
    {
        QMutexLocker cut(&m_cutoutMutex);
        m_cutouts.insert(newClipId, keys);
    }
    pushCutoutDataChanged(newClipId, keys);
}

void QVRDeviceCtrl::onClipCopied(const QPair<QString, QString>& source, const QString& newClipId, int result)
{
    if (result != 1) {
        unreserveClipId(newClipId, true);
        releaseClipState(newClipId, true);
        return;
    }
    if (source.first == serverId())
        copyClipMeta(source.second, newClipId);
    pushClipCopyDone(1, source.second, newClipId);
    copyCutoutData(1, source, newClipId);
    if (QVRDeviceManager* mgr = QVRDeviceManager::instance())
        mgr->notifyServerChanged(serverId());
}

void QVRDeviceCtrl::onClipMoved(const QPair<QString, QString>& source, const QString& newClipId, int result)
{
    if (result != 1) {
        unreserveClipId(newClipId, true);
        releaseClipState(newClipId, true);
        return;
    }
    if (source.first == serverId())
        copyClipMeta(source.second, newClipId);
    {
        QMutexLocker lock(&m_clipMutex);
        if (qvr::ClipInfo* s = clipInfo(source.second))
            *s = qvr::ClipInfo();
        if (source.first == serverId())
            releaseClipState(source.second, false);
    }
    if (QVRDeviceManager* mgr = QVRDeviceManager::instance())
        mgr->notifyServerChanged(serverId());
    pushClipCopyDone(2, source.second, newClipId);
    copyCutoutData(2, source, newClipId);
}

// ---- metadata, lookups across servers, playlist use ------------------------------------

ClipMetaRecord QVRDeviceCtrl::clipMeta(const QString& clipId)
{
    QMutexLocker meta(&m_clipMetaMutex);
    return m_clipMeta.value(clipId);
}

bool QVRDeviceCtrl::setClipMeta(const QString& clipId, const ClipMetaRecord& in)
{
    {
        QMutexLocker lock(&m_clipMutex);
        qvr::ClipInfo* rec = clipInfo(clipId);
        if (!rec || rec->clipId.isEmpty())
            return false;
    }
    const int archive = (in.archiveStatus == 1 || in.archiveStatus == 2) ? 0 : in.archiveStatus;
    {
        QMutexLocker meta(&m_clipMetaMutex);
        ClipMetaRecord& m = m_clipMeta[clipId];
        m.keywords = in.keywords;
        m.archiveStatus = archive;
        m.rating = in.rating;
        m.color = in.color;
        m.memo = in.memo;
    }
    QMutexLocker lock(&m_clipMutex);
    qvr::ClipInfo* rec = clipInfo(clipId);
    if (!rec)
        return false;
    rec->keywords = in.keywords;
    rec->archiveStatus = archive;
    rec->rating = in.rating;
    rec->color = in.color;
    rec->memo = in.memo;
    pushClipInfoChanged(*rec, 0);
    return true;
}

bool QVRDeviceCtrl::copyClipMeta(const QString& sourceClipId, const QString& clipId)
{
    return setClipMeta(clipId, clipMeta(sourceClipId));
}

bool QVRDeviceCtrl::findFileInfo(const QString& clipId, ServerFileInfo* out, bool followLink)
{
    // A chain of links ends after this many servers: a cycle would never end.
    const int kMaxLinks = 8;
    QVRDeviceCtrl* ctrl = this;
    std::shared_ptr<QVRDeviceCtrl> keep;
    QString id = clipId;
    for (int hop = 0; hop <= kMaxLinks; ++hop) {
        if (!ctrl->waitReadyFor(readyWaitMs()))
            return false;
        QString target[2];
        if (!followLink || !ctrl->linkTarget(id, target)) {
            QMutexLocker lock(&ctrl->m_clipMutex);
            qvr::ClipInfo* rec = ctrl->clipInfo(id);
            if (!rec || rec->clipId.isEmpty())
                return false;
            if (out)
                clipToFileInfo(*rec, *out);
            return true;
        }
        QVRDeviceManager* mgr = QVRDeviceManager::instance();
        std::shared_ptr<QVRDeviceCtrl> next = mgr ? mgr->getDeviceCtrl(target[0]) : nullptr;
        if (!next)
            return false;
        keep = next;
        ctrl = keep.get();
        id = target[1];
    }
    managerLog("[%04x] WARNING <QVRDeviceCtrl> Clip link chain too long. Server id : [%s], clip id : [%s].",
               logThreadId(), latin1(serverId()).constData(), latin1(clipId).constData());
    return false;
}

bool QVRDeviceCtrl::clipsUnusedInPlaylists(const QString& serverIdText, const QStringList& clipIds,
                                           QMap<QString, bool>* notUsed)
{
    QMutexLocker lock(&m_playlistMutex);
    return clipsUnusedInPlaylistsLocked(serverIdText, clipIds, notUsed);
}

bool QVRDeviceCtrl::clipsUnusedInPlaylistsLocked(const QString& serverIdText, const QStringList& clipIds,
                                                 QMap<QString, bool>* notUsed) const
{
    bool result = true;
    for (const QString& clipId : clipIds) {
        bool used = false;
        for (auto p = m_playlists.constBegin(); p != m_playlists.constEnd() && !used; ++p) {
            used = p->auxClip.serverId == serverIdText && p->auxClip.clipId == clipId;
            for (const qvr::VflClip& item : p->clips) {
                if (used)
                    break;
                used = (item.serverId == serverIdText && item.clipId == clipId) ||
                       (!item.linkServerId.isEmpty() && !item.linkClipId.isEmpty() &&
                        item.linkServerId == serverIdText && item.linkClipId == clipId);
            }
        }
        if (used)
            result = false;
        if (notUsed)
            notUsed->insert(clipId, !used);
    }
    return result;
}
