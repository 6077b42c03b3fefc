// Clip commands that change, delete or move clips of a server. Before any
// of them reaches a server the ids are checked (they name files there) and
// so are the server's read-write right and its protected clip pages.
//
// The server control object carries them out; a transfer between two
// servers is asked of the destination's.
#include "QVRClient.h"

#include "RecordStream.h"

#include "ClientRequestCheck.h"
#include "QVRDeviceCtrl.h"

namespace {

QString shown(const QString &text) { return text.left(40); }

// Result codes of command 13.
constexpr qint32 kTransferServerMissing = 3;
constexpr qint32 kTransferRefused = 4;

}  // namespace

bool QVRClient::onUpdateClip(QDataStream &in, QDataStream &, bool &reply)
{
    reply = false;
    QString serverId, clipId;
    qvr::ClipInfo record;
    qint32 field = 0;
    if (!qvr::readArgs(in, serverId, clipId, record, field))
        return false;
    if (!isValidClipOrRecordTrainId(clipId)) {
        logRefused(10, QStringLiteral("bad clip id [%1]").arg(shown(clipId)));
        return false;
    }
    if (!findServer(serverId))
        return false;
    QString why;
    if (!clipsMayChange(serverId, QStringList{clipId}, &why)) {
        logRefused(10, QStringLiteral("clip [%1:%2] not changed, %3").arg(serverId, clipId, why));
        return false;
    }
    const std::shared_ptr<QVRDeviceCtrl> ctrl = findServer(serverId);
    return ctrl && ctrl->updateClip(clipId, record, field);
}

bool QVRClient::onClearClips(QDataStream &in, QDataStream &, bool &reply)
{
    reply = false;
    QString serverId;
    QStringList clipIds;
    if (!qvr::readArgs(in, serverId, clipIds))
        return false;
    for (const QString &id : clipIds)
        if (!isValidClipOrRecordTrainId(id)) {
            logRefused(11, QStringLiteral("bad clip id [%1]").arg(shown(id)));
            return false;
        }
    if (!findServer(serverId))
        return false;
    QString why;
    if (clipIds.isEmpty() || !clipsMayChange(serverId, clipIds, &why)) {
        if (!clipIds.isEmpty())
            logRefused(11, QStringLiteral("clips of [%1] not deleted, %2").arg(serverId, why));
        return false;
    }
    const std::shared_ptr<QVRDeviceCtrl> ctrl = findServer(serverId);
    return ctrl && ctrl->deleteClips(clipIds);
}

bool QVRClient::onDeleteAllClips(QDataStream &in, QDataStream &, bool &reply)
{
    reply = false;
    QString serverId;
    if (!qvr::readArgs(in, serverId))
        return false;
    if (!findServer(serverId))
        return false;
    QString why;
    if (!clipsMayChange(serverId, QStringList(), &why)) {
        logRefused(12, QStringLiteral("clips of [%1] not deleted, %2").arg(serverId, why));
        return false;
    }
    const std::shared_ptr<QVRDeviceCtrl> ctrl = findServer(serverId);
    return ctrl && ctrl->deleteAllClips();
}

bool QVRClient::onTransferClips(QDataStream &in, QDataStream &out, bool &reply)
{
    QString srcServerId, dstServerId;
    QMap<QString, QString> clips;
    qint32 operation = 0;
    if (!qvr::readArgs(in, srcServerId, dstServerId, clips, operation))
        return false;
    reply = true;
    auto answer = [&](qint32 code) {
        out << code;
        return code == 0;
    };
    for (auto it = clips.constBegin(); it != clips.constEnd(); ++it)
        if (!isValidClipOrRecordTrainId(it.key()) || !isValidClipId(it.value())) {
            logRefused(13, QStringLiteral("bad clip id [%1] or [%2]").arg(shown(it.key()), shown(it.value())));
            return answer(kTransferRefused);
        }
    if (!findServer(srcServerId) || !findServer(dstServerId))
        return answer(kTransferServerMissing);
    if (clips.isEmpty())
        return answer(kTransferRefused);
    // A move takes the clips away from the source; the destination's clips
    // are written either way.
    QString why;
    const bool move = srcServerId == dstServerId ? operation == 2 : false;
    if ((move && !clipsMayChange(srcServerId, clips.keys(), &why)) ||
        !clipsMayChange(dstServerId, clips.values(), &why)) {
        logRefused(13, QStringLiteral("clips of [%1] not %2 to [%3], %4")
                           .arg(srcServerId, move ? QStringLiteral("moved") : QStringLiteral("copied"),
                                dstServerId, why));
        return answer(kTransferRefused);
    }
    if (srcServerId != dstServerId) {
        const std::shared_ptr<QVRDeviceCtrl> dst = findServer(dstServerId);
        const std::shared_ptr<QVRDeviceCtrl> src = findServer(srcServerId);
        return answer(dst && src ? dst->transferClipsFrom(src, clips, name()) : kTransferServerMissing);
    }
    const std::shared_ptr<QVRDeviceCtrl> ctrl = findServer(srcServerId);
    return answer(ctrl ? ctrl->copyClipsWithin(clips, operation, name()) : kTransferServerMissing);
}
