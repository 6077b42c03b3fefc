// Clip commands of a client: clip and record-train lists with search
// criteria, thumbnails, clip-id reservations and making clips.
#include "QVRClient.h"

#include "RecordStream.h"

#include <QList>

#include "ClientRequestCheck.h"
#include "ClipSearch.h"
#include "ManagerLog.h"
#include "MakeClipParam.h"
#include "QVRDeviceCtrl.h"
#include "QVRDeviceManager.h"

namespace {

constexpr qint16 kPushClips = 101;
constexpr qint16 kPushRecordTrains = 103;

// A text of the request as a log line may show it.
QString shown(const QString &text) { return text.left(40); }

}  // namespace

bool QVRClient::onGetClipsOfServer(QDataStream &in, QDataStream &out, bool &reply)
{
    QString serverId;
    bool async = false;
    QMap<qint32, QString> criteria;
    if (!qvr::readArgs(in, serverId, async, criteria))
        return false;
    reply = !async;
    const QVector<qvr::ClipInfo> clips = ClipSearch::clipsOf(QVRDeviceManager::instance(), serverId, criteria);
    if (!async) {
        out << clips;
        return true;
    }
    QByteArray payload;
    QDataStream ds(&payload, QIODevice::WriteOnly);
    ds.setVersion(out.version());
    ds << serverId << clips;
    sendOwnPush(kPushClips, payload);
    return true;
}

bool QVRClient::onGetRecordTrainsOfServer(QDataStream &in, QDataStream &out, bool &reply)
{
    QString serverId;
    bool async = false;
    QMap<qint32, QString> criteria;
    if (!qvr::readArgs(in, serverId, async, criteria))
        return false;
    reply = !async;
    const QVector<qvr::RecordTrainInfo> trains =
        ClipSearch::recordTrainsOf(QVRDeviceManager::instance(), serverId, criteria);
    if (!async) {
        out << trains;
        return true;
    }
    QByteArray payload;
    QDataStream ds(&payload, QIODevice::WriteOnly);
    ds.setVersion(out.version());
    ds << serverId << trains;
    sendOwnPush(kPushRecordTrains, payload);
    return true;
}

bool QVRClient::onGetThumbnailOfClip(QDataStream &in, QDataStream &, bool &reply)
{
    reply = false;
    QString serverId, clipId;
    qint32 frame = 0;
    if (!qvr::readArgs(in, serverId, clipId, frame))
        return false;
    // Both ids name the thumbnail's folder and file.
    if (!isValidServerId(serverId) || !isValidClipOrRecordTrainId(clipId)) {
        logRefused(8, QStringLiteral("bad server or clip id [%1:%2]").arg(shown(serverId), shown(clipId)));
        return false;
    }
    const std::shared_ptr<QVRDeviceCtrl> ctrl = findServer(serverId);
    if (!ctrl)
        return false;
    return ctrl->requestThumbnail(clipId, frame, name());
}

bool QVRClient::onProbeClipId(QDataStream &in, QDataStream &, bool &reply)
{
    reply = false;
    QString serverId, clipId, unusedText;
    qint32 unused[5] = {};
    if (!qvr::readArgs(in, serverId, clipId, unused[0], unusedText, unused[1], unused[2], unused[3], unused[4]))
        return false;
    if (!isValidClipId(clipId)) {
        logRefused(9, QStringLiteral("bad clip id [%1]").arg(shown(clipId)));
        return false;
    }
    const std::shared_ptr<QVRDeviceCtrl> ctrl = findServer(serverId);
    if (!ctrl)
        return false;
    if (!ctrl->reserveClipId(clipId, false, 0))
        return false;
    ctrl->unreserveClipId(clipId, true);
    return true;
}

bool QVRClient::onReserveClipId(QDataStream &in, QDataStream &out, bool &reply)
{
    QString serverId, clipId;
    bool reserve = false;
    qint32 type = 0;
    if (!qvr::readArgs(in, serverId, clipId, reserve, type))
        return false;
    reply = reserve;
    // An empty id asks the server to choose one.
    if (!clipId.isEmpty() && !isValidClipId(clipId)) {
        logRefused(35, QStringLiteral("bad clip id [%1]").arg(shown(clipId)));
        return false;
    }
    const std::shared_ptr<QVRDeviceCtrl> ctrl = findServer(serverId);
    if (!ctrl)
        return false;
    if (!reserve) {
        ctrl->unreserveClipId(clipId, true);
        return true;
    }
    QString token;
    QString reservedId = clipId;
    const bool reserved = ctrl->reserveClipId(clipId, true, type, &token, &reservedId);
    out << reserved << token << reservedId;
    return true;
}

bool QVRClient::onGetReservedClipIds(QDataStream &in, QDataStream &out, bool &reply)
{
    reply = true;
    QString serverId;
    if (!qvr::readArgs(in, serverId))
        return false;
    const std::shared_ptr<QVRDeviceCtrl> ctrl = findServer(serverId);
    if (!ctrl)
        return false;
    const QMap<QString, QPair<QString, int>> reservations = ctrl->reservationsCopy();
    out << quint32(reservations.size());
    for (auto it = reservations.constBegin(); it != reservations.constEnd(); ++it)
        out << it.value().first << qint32(it.value().second);
    return true;
}

bool QVRClient::onMakeClip(QDataStream &in, QDataStream &, bool &reply)
{
    reply = false;
    QString serverId;
    QList<MakeClipParam> list;
    if (!qvr::readArgs(in, serverId, list))
        return false;
    for (const MakeClipParam &p : list) {
        // The clip ids become file names on the servers.
        if (!isValidClipId(p.clipId) || (!p.text10.isEmpty() && !isValidServerId(p.text10)) ||
            (!p.text11.isEmpty() && !isValidClipId(p.text11))) {
            logRefused(46, QStringLiteral("bad clip id [%1] or source [%2:%3]")
                               .arg(shown(p.clipId), shown(p.text10), shown(p.text11)));
            return false;
        }
    }
    const std::shared_ptr<QVRDeviceCtrl> ctrl = findServer(serverId);
    if (!ctrl)
        return false;
    QVector<MakeClipParam> items(list.begin(), list.end());
    return ctrl->makeClips(items, false);
}
