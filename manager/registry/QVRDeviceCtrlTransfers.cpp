// Clips travelling between servers: transfers into this server (also of a
// link clip made real), the transfer progress reported to the clients of
// both servers, transcodes on this server and its transcode task list.
#include "QVRDeviceCtrl.h"

#include "ClipTranscodeMgr.h"
#include "ClipTransferTask.h"
#include "ManagerLog.h"
#include "QVRDeviceManager.h"
#include "ServerCtrlModule.h"
#include "ServerFileInfo.h"
#include "ServerFileTable.h"
#include "TranscodeTaskInfo.h"

namespace {

QString hex8(quint32 v) { return QStringLiteral("%1").arg(v, 8, 16, QLatin1Char('0')); }

QByteArray latin(const QString& s) { return s.toLatin1(); }

QVRDeviceManager::CtrlPtr registered(const QString& id)
{
    QVRDeviceManager* registry = QVRDeviceManager::instance();
    return registry ? registry->getDeviceCtrl(id) : nullptr;
}

}  // namespace

bool QVRDeviceCtrl::materializeLinkClip(const QString& clipId, const QString& clientName)
{
    ClipMetaRecord meta;
    if (!clipMetaCopy(clipId, &meta) || meta.targetServerId.isEmpty() || meta.targetClipId.isEmpty())
        return false;
    const QVRDeviceManager::CtrlPtr target = registered(meta.targetServerId);
    if (!target)
        return false;
    ServerFileInfo file;
    if (!target->findFileInfo(meta.targetClipId, &file, false))
        return false;
    file.clipName = meta.name;
    file.inOffset = meta.in;
    file.outOffset = meta.out;
    return m_module->ClipTransfer(target->transferAddress(), transferAddress(), file, clipId, clientName);
}

int QVRDeviceCtrl::transferClipsFrom(const std::shared_ptr<QVRDeviceCtrl>& source, const QMap<QString, QString>& clips,
                                     const QString& clientName)
{
    if (clips.isEmpty())
        return 4;
    if (!source)
        return 3;
    const QString own = serverId();
    QMap<QString, QString> localCopies;
    bool lastAccepted = false;
    for (auto it = clips.constBegin(); it != clips.constEnd(); ++it) {
        const QString& dst = it.value();
        if (!reserveClipId(dst, false, 3)) {
            if (clips.size() == 1)
                return 1;
            continue;
        }
        QString from;
        ServerFileInfo file;
        bool filled = false;
        QString target[2];
        if (source->linkTarget(it.key(), target)) {
            if (target[0] == own) {
                localCopies.insert(target[1], dst);
                unreserveClipId(dst, true);
                continue;
            }
            const QVRDeviceManager::CtrlPtr holder = registered(target[0]);
            if (!holder) {
                unreserveClipId(dst, true);
                continue;
            }
            from = holder->transferAddress();
            filled = holder->findFileInfo(target[1], &file, false);
            ClipMetaRecord meta;
            if (filled && source->clipMetaCopy(it.key(), &meta)) {
                file.inOffset = meta.in;
                file.outOffset = meta.out;
                file.clipName = meta.name.left(32);
            }
        } else {
            from = source->transferAddress();
            filled = source->findFileInfo(it.key(), &file, false);
        }
        lastAccepted = filled && m_module->ClipTransfer(from, transferAddress(), file, dst, clientName);
        if (!lastAccepted)
            unreserveClipId(dst, true);
    }
    for (auto it = localCopies.constBegin(); it != localCopies.constEnd(); ++it)
        copyClipsWithin(QMap<QString, QString>{{it.key(), it.value()}}, 1, clientName);
    return lastAccepted ? 0 : 4;
}

void QVRDeviceCtrl::onClipTransfer(const ClipTransferTask& task)
{
    managerLog("[%04x] INFO <QVRDeviceCtrl> %s", logThreadId(), latin(task.describe()).constData());
    const QString own = serverId();
    qvr::ClipInfo rec;
    clipFromFileInfo(task.destinationFile, rec);
    if (task.destinationFile.serverSerial == 0xFFFFFFFFu) {
        bool ok = false;
        ServerFileInfo f = task.destinationFile;
        f.serverSerial = own.toUInt(&ok, 16);
        clipFromFileInfo(f, rec);
    }
    {
        QMutexLocker lock(&m_clipMetaMutex);
        auto m = m_clipMeta.constFind(rec.clipId);
        if (m != m_clipMeta.constEnd())
            rec.value46 = m->level;
    }
    const QString source[2] = {hex8(task.sourceFile.serverSerial), task.sourceFile.clipIdText};
    const QString message = QString::number(task.taskId);
    pushClipTransferProgress(1, message, source, rec, task.progress);
    const QVRDeviceManager::CtrlPtr src = source[0] != own ? registered(source[0]) : nullptr;
    if (src)
        src->pushClipTransferProgress(1, message, source, rec, task.progress);
    const bool ended = task.state >= ClipTransferTask::Completed;
    if (ended)
        unreserveClipId(rec.clipId, true);
    if (task.progress >= 100 && src) {
        managerLog("[%04x] INFO <QVRDeviceCtrl> Copy cutout data of clip [%s] to [%s].", logThreadId(),
                   latin(source[1]).constData(), latin(rec.clipId).constData());
        const QVector<CutoutKeyFrame> keys = src->cutoutDataCopy(source[1]);
        if (!keys.isEmpty()) {
            {
                QMutexLocker lock(&m_cutoutMutex);
                m_cutouts[rec.clipId] = keys;
            }
            pushCutoutDataChanged(rec.clipId, keys);
        }
    }
    if (task.state == ClipTransferTask::Completed) {
        QString target[2];
        if (linkTarget(rec.clipId, target)) {
            managerLog("[%04x] INFO <QVRDeviceCtrl> Remove link data of clip [%s].", logThreadId(),
                       latin(rec.clipId).constData());
            ClipMetaRecord m;
            {
                QMutexLocker lock(&m_clipMetaMutex);
                ClipMetaRecord& meta = m_clipMeta[rec.clipId];
                meta.targetServerId.clear();
                meta.targetClipId.clear();
                meta.targetUmid.clear();
                m = meta;
                // The clip is a real one now: it no longer follows its target.
                auto links = m_linkTargets.find(target[0]);
                if (links != m_linkTargets.end())
                    links->remove(rec.clipId);
            }
            giveLinkClipItsSettings(task.destinationFile, m);
        } else if (src) {
            managerLog("[%04x] INFO <QVRDeviceCtrl> Copy metadata of clip [%s] to [%s].", logThreadId(),
                       latin(source[1]).constData(), latin(rec.clipId).constData());
            setClipMeta(rec.clipId, src->clipMeta(source[1]));
        }
    }
    managerLog("[%04x] INFO <QVRDeviceCtrl> Clip Transfer callback done.", logThreadId());
}

void QVRDeviceCtrl::giveLinkClipItsSettings(const ServerFileInfo& transferred, const ClipMetaRecord& m)
{
    const QString& clipId = transferred.clipIdText;
    // The new file is the sub clip this server made under the link's id. The
    // link's table entry and the transferred record carry the file number of
    // the target's server, which names another file here.
    quint16 fileId = 0xFFFF;
    if (m_module)
        for (const ServerFileInfo& f : m_module->fileTable().files())
            if (f.clipIdText == clipId && (f.entryType == 1 || f.entryType == 2)) {
                fileId = f.fileId;
                break;
            }
    if (fileId == 0xFFFF) {
        managerLog("[%04x] WARNING <QVRDeviceCtrl> No file of link clip [%s] after its transfer.", logThreadId(),
                   latin(clipId).constData());
        return;
    }
    if (m.name != transferred.clipName) {
        managerLog("[%04x] INFO <QVRDeviceCtrl> Rename link clip [%s].", logThreadId(), latin(clipId).constData());
        m_module->RenameClips({fileId}, m.name, true);
    }
    if (m.in != -1 && m.in != transferred.inOffset) {
        managerLog("[%04x] INFO <QVRDeviceCtrl> Modify in tc of link clip [%s].", logThreadId(),
                   latin(clipId).constData());
        m_module->ModifyClipTC(fileId, 1, m.in, 2, true);
    }
    if (m.out != -1 && m.out != transferred.outOffset) {
        managerLog("[%04x] INFO <QVRDeviceCtrl> Modify out tc of link clip [%s].", logThreadId(),
                   latin(clipId).constData());
        m_module->ModifyClipTC(fileId, 2, m.out, 2, true);
    }
}

int QVRDeviceCtrl::transcodeClip(const QString& clipId, const QString& clientName, const QString& extraText)
{
    ServerFileInfo file;
    {
        QMutexLocker lock(&m_clipMutex);
        qvr::ClipInfo* clip = clipInfo(clipId);
        if (!clip || clip->clipId.isEmpty())
            return 3;
        clipToFileInfo(*clip, file);
    }
    // The module is asked without the clip lock: it may wait for its own.
    return m_module->ClipTranscode(file, clientName, extraText);
}

bool QVRDeviceCtrl::abortClipTransfer(const QString& destinationClipId)
{
    return m_module && m_module->AbortClipTransfer(destinationClipId, true);
}

bool QVRDeviceCtrl::abortTranscode(const QString& clipId)
{
    return m_module && m_module->AbortTranscode(clipId, true);
}

bool QVRDeviceCtrl::transcodeTasks(QVector<TranscodeTaskInfo>* out)
{
    ClipTranscodeMgr* mgr = m_module ? m_module->transcodeMgr() : nullptr;
    if (!mgr || !out)
        return false;
    QVector<ClipTranscodeTask> tasks;
    if (!mgr->GetTasks(&tasks))
        return false;
    for (const ClipTranscodeTask& t : tasks)
        out->append(toTranscodeTaskInfo(t));
    return true;
}

QMap<int, int> QVRDeviceCtrl::remainMinutesPerPort() const
{
    QStringList parts;
    QMap<qint32, qint32> cameras;
    {
        QMutexLocker lock(&m_idMutex);
        cameras = m_serverInfo.map22;
    }
    {
        QMutexLocker lock(&m_statusMutex);
        parts = m_status5.split(QLatin1Char('|'));
    }
    QMap<int, int> out;
    if (parts.size() != cameras.size())
        return out;
    int n = 0;
    for (auto it = cameras.constBegin(); it != cameras.constEnd(); ++it, ++n)
        out.insert(it.value(), parts.at(n).toInt());
    return out;
}
