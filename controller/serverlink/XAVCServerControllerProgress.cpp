// Progress of long server work: clips being made, copied or moved, and
// transcodes. The clip cache shows placeholders and progress; running
// transfers are remembered so that a reloaded clip list shows them again.
#include "XAVCServerController.h"

#include <QDataStream>
#include <QDebug>

#include "AppClipManager.h"
#include "AppClipObj.h"
#include "ControllerLog.h"
#include "QVRMClient.h"

namespace {

// The source rules of a transfer: the progress while running, else -1.
void setSourceProgress(AppClipManager *cache, const ServerClipId &source, int progress)
{
    cache->setTransferProgress(source.serverId, ClipNum::fromString(source.clipId), progress, false);
}

}  // namespace

void XAVCServerController::onMakeClipProgress(const qvr::ClipInfo &clip, int progress, const QString &message)
{
    idbg_api("[%04x] INFO <XAVCServerController> MakeClipProgress called. Server id : [%08x], clip id : [%s], "
             "progress : [%d], message : [%s].",
             logThreadId(), clip.serverSerial, clip.clipId.toUtf8().constData(), progress,
             message.toUtf8().constData());
    AppClipObj obj(clip);
    const ClipNum n = ClipNum::fromString(clip.clipId);
    const QString s = clip.serverIdText();
    AppClipManager *cache = m_pClipManager;
    if (progress == 100 && !clip.recording) {
        obj.clipState = 2;
        cache->runInCacheThread([cache, s, obj] { cache->updateClip(s, obj); });
        emit sigMakeClipDone(s, n);
    } else if (progress < 0) {
        obj.clipName.clear();
        obj.markText.clear();
        obj.clipState = 0;
        // A finished clip of the same number is never replaced by a failure.
        cache->runInCacheThread([cache, s, n, obj] {
            const AppClipObj *old = cache->getClip(s, n);
            if (!old || old->clipState != 2)
                cache->updateClip(s, obj);
        });
        emit sigMakeClipDone(s, n);
    } else {
        obj.clipName = QStringLiteral("Creating...");
        obj.clipState = 1;
        cache->runInCacheThread([cache, s, obj] { cache->updateClip(s, obj); });
        emit sigClipUpdated(n);
    }
}

void XAVCServerController::onClipTransferProgress(const QString &serverId, int operation, const QString &text,
                                                 const ServerClipId &source, const qvr::ClipInfo &destination,
                                                 int progress)
{
    const QString d = destination.serverIdText();
    const ClipNum dn = ClipNum::fromString(destination.clipId);
    const ClipNum sn = ClipNum::fromString(source.clipId);
    AppClipManager *cache = m_pClipManager;
    if (source.serverId == d && progress == 100) {
        if (operation == 1) {
            if (source.serverId == m_strLocalServerId)
                emit sigCopyClipDone(sn, dn);
            else
                emit sigClipUpdated(dn);
        } else if (operation == 2) {
            const QString from = source.serverId;
            cache->runInCacheThread([cache, from, sn] { cache->removeClip(from, sn); });
            emit sigMoveClipDone(source.serverId, sn, dn);
        }
        return;
    }
    const ServerClipId dest(d, destination.clipId);
    {
        QMutexLocker lock(&m_mutexTransfers);
        const TransferKey key(source, dest);
        if (progress >= 0 && progress <= 99) {
            m_mapClipTransfers[key] = text;
            m_mapTransferProgress[key] = progress;
        } else {
            m_mapClipTransfers.remove(key);
            m_mapTransferProgress.remove(key);
        }
    }
    qDebug() << "Transfer Progress: "
             << "Src = " << source.serverId << source.clipId << "Dst =" << d << destination.clipId
             << ", Progress = " << progress;
    const bool fromSource = serverId == source.serverId;
    const bool toDest = !fromSource && serverId == d;
    const AppClipObj placeholder = [&] {
        AppClipObj o(destination);
        o.clipState = 1;
        return o;
    }();
    cache->runInCacheThread([=] {
        if (progress == 0) {
            const AppClipObj *old = cache->getClip(d, dn);
            if (!old || !old->isNetworkCopy)
                cache->updateClip(d, placeholder);
        }
        if (fromSource)
            setSourceProgress(cache, source, progress);
        else if (toDest)
            cache->setTransferProgress(d, dn, progress, true);
    });
    emit sigClipTransferProgress(source, dest, progress);
    if (progress >= 100)
        emit sigNetworkCopyDone(d, dn);
}

void XAVCServerController::applyTransferProgress(const QString &serverId)
{
    AppClipManager *cache = m_pClipManager;
    QMap<TransferKey, int> running;
    {
        QMutexLocker lock(&m_mutexTransfers);
        for (auto it = m_mapTransferProgress.cbegin(); it != m_mapTransferProgress.cend(); ++it) {
            const TransferKey key = it.key();
            const int progress = it.value();
            cache->runInCacheThread([cache, key, progress] {
                setSourceProgress(cache, key.first, progress);
                cache->setTransferProgress(key.second.serverId, ClipNum::fromString(key.second.clipId), progress,
                                           true);
            });
            if (progress >= 0 && progress <= 99)
                running.insert(key, progress);
        }
        m_mapTransferProgress = running;
    }
    emit sigRemoteClipsReady(serverId);
}

int XAVCServerController::transferProgressOf(const ServerClipId &source, const ServerClipId &destination) const
{
    QMutexLocker lock(&m_mutexTransfers);
    return m_mapTransferProgress.value(TransferKey(source, destination), -1);
}

void XAVCServerController::onTranscodeProgress(const TranscodeTaskInfo &task)
{
    const ServerClipId key(task.serverId, task.clipId);
    {
        QMutexLocker lock(&m_mutexTranscodes);
        if (task.progress < 0 || task.progress > 99)
            m_mapTranscodes.remove(key);
        else
            m_mapTranscodes[key] = task.progress;
    }
    emit sigTranscodeProgress(task);
}

int XAVCServerController::transcodeProgressOf(const ServerClipId &clip) const
{
    QMutexLocker lock(&m_mutexTranscodes);
    return m_mapTranscodes.value(clip, -1);
}

bool XAVCServerController::transcodeClip(AppClipObj *clip)
{
    if (!clip || !isHfrClipUsable(clip))
        return false;
    const QString serverId = clip->isNetworkCopy ? clip->sourceServerId : clip->serverIdText();
    const QString clipId = clip->isNetworkCopy ? clip->sourceClipId : clip->clipIdText;
    qvr::QVRMClient *client = qvr::QVRMClient::instance();
    if (!client)
        return false;
    QByteArray payload;
    QDataStream ds(&payload, QIODevice::WriteOnly);
    qvr::setupStream(ds);
    ds << serverId << clipId << quint32(1);
    return client->sendRequest(56, payload, true);
}
