// Handlers of the commands that read and change a server's playlists and
// the cut-out key frames of its clips, as the manager keeps them for the
// server (stored in its playlists and cut-out data files).
#include "QVRClient.h"

#include <QMap>
#include <QVector>

#include <cmath>

#include "CutoutCtrlKeyFrames.h"
#include "CutoutKeyFrame.h"
#include "IdText.h"
#include "QVRDeviceCtrl.h"
#include "RecordStream.h"
#include "VflObject.h"

namespace {

constexpr qint16 kPushPlaylists = 123;
constexpr qint16 kPushCutoutData = 124;

QString shown(const QString &text) { return text.left(40); }

CutoutKeyFrame fromWire(const CutoutCtrlKeyFrame &w)
{
    CutoutKeyFrame k;
    k.frame = w.frame;
    k.x = w.ptX;
    k.y = w.ptY;
    k.z = w.ptZ;
    k.stillIn = w.stillIn;
    k.stillOut = w.stillOut;
    k.stillX = w.stillX;
    k.stillY = w.stillY;
    k.stillZ = w.stillZ;
    return k;
}

CutoutCtrlKeyFrame toWire(const CutoutKeyFrame &k)
{
    CutoutCtrlKeyFrame w;
    w.frame = k.frame;
    w.ptX = k.x;
    w.ptY = k.y;
    w.ptZ = k.z;
    w.stillIn = k.stillIn;
    w.stillOut = k.stillOut;
    w.stillX = k.stillX;
    w.stillY = k.stillY;
    w.stillZ = k.stillZ;
    return w;
}

// Key frames go to the cut-out data file and, through the calculator, to
// the servers: a coordinate that is not a number has no place in either.
bool finiteKeyFrames(const QVector<CutoutCtrlKeyFrame> &frames)
{
    for (const CutoutCtrlKeyFrame &k : frames) {
        for (float v : {k.ptX, k.ptY, k.ptZ, k.stillX, k.stillY, k.stillZ})
            if (!std::isfinite(v))
                return false;
    }
    return true;
}

// The cut-out table as it travels: uint32 count, then per clip its id and
// its key frames (Qt writes the entries from the last key to the first).
void writeCutouts(QDataStream &out, const QMap<QString, QVector<CutoutKeyFrame>> &table)
{
    QMap<QString, QVector<CutoutCtrlKeyFrame>> wire;
    for (auto it = table.constBegin(); it != table.constEnd(); ++it) {
        QVector<CutoutCtrlKeyFrame> frames;
        frames.reserve(it.value().size());
        for (const CutoutKeyFrame &k : it.value())
            frames.append(toWire(k));
        wire.insert(it.key(), frames);
    }
    out << wire;
}

}  // namespace

bool QVRClient::onGetPlaylists(QDataStream &in, QDataStream &out, bool &reply)
{
    QString serverId;
    bool async = false;
    if (!qvr::readArgs(in, serverId, async))
        return false;
    reply = !async;
    const std::shared_ptr<QVRDeviceCtrl> ctrl = findServer(serverId);
    if (!ctrl)
        return false;
    QVector<qvr::VflObject> playlists;
    ctrl->getPlaylists(playlists);
    if (!async) {
        out << quint32(playlists.size());
        for (const qvr::VflObject &p : playlists)
            out << p;
        return true;
    }
    QByteArray payload;
    QDataStream ds(&payload, QIODevice::WriteOnly);
    ds.setVersion(out.version());
    ds.setFloatingPointPrecision(out.floatingPointPrecision());
    ds << serverId << quint32(playlists.size());
    for (const qvr::VflObject &p : playlists)
        ds << p;
    sendOwnPush(kPushPlaylists, payload);
    return true;
}

bool QVRClient::onCreatePlaylist(QDataStream &in, QDataStream &out, bool &reply)
{
    reply = true;
    QString serverId, playlistId;
    if (!qvr::readArgs(in, serverId, playlistId))
        return false;
    const std::shared_ptr<QVRDeviceCtrl> ctrl = findServer(serverId);
    if (!ctrl)
        return false;
    if (!isValidPlaylistId(playlistId))
        logRefused(38, QStringLiteral("invalid playlist id [%1]").arg(shown(playlistId)));
    out << (ctrl->createPlaylist(playlistId) != 0);
    return true;
}

bool QVRClient::onUpdatePlaylist(QDataStream &in, QDataStream &, bool &reply)
{
    reply = false;
    QString serverId;
    qvr::VflObject playlist;
    qint32 change = 0;
    if (!qvr::readArgs(in, serverId, playlist, change))
        return false;
    const std::shared_ptr<QVRDeviceCtrl> ctrl = findServer(serverId);
    if (!ctrl)
        return false;
    // The id is the table's key and names the playlist in the server's files.
    if (!isValidPlaylistId(playlist.location)) {
        logRefused(39, QStringLiteral("invalid playlist id [%1]").arg(shown(playlist.location)));
        return false;
    }
    // A table stored before the server's files are read would be replaced
    // by them: a server that is not ready in time keeps its table.
    ctrl->waitReady();
    if (!ctrl->isReady()) {
        logRefused(39, QStringLiteral("server %1 is not ready").arg(shown(serverId)));
        return false;
    }
    ctrl->setPlaylist(playlist.location, playlist);
    ctrl->pushPlaylistChanged(playlist, change);
    return true;
}

bool QVRClient::onDeletePlaylist(QDataStream &in, QDataStream &, bool &reply)
{
    reply = false;
    QString serverId, playlistId;
    if (!qvr::readArgs(in, serverId, playlistId))
        return false;
    const std::shared_ptr<QVRDeviceCtrl> ctrl = findServer(serverId);
    return ctrl && ctrl->deletePlaylist(playlistId);
}

bool QVRClient::onGetCutoutData(QDataStream &in, QDataStream &out, bool &reply)
{
    QString serverId;
    bool async = false;
    if (!qvr::readArgs(in, serverId, async))
        return false;
    reply = !async;
    const std::shared_ptr<QVRDeviceCtrl> ctrl = findServer(serverId);
    if (!ctrl)
        return false;
    ctrl->waitReady();
    const QMap<QString, QVector<CutoutKeyFrame>> table = ctrl->cutoutsCopy();
    if (!async) {
        writeCutouts(out, table);
        return true;
    }
    QByteArray payload;
    QDataStream ds(&payload, QIODevice::WriteOnly);
    ds.setVersion(out.version());
    ds.setFloatingPointPrecision(out.floatingPointPrecision());
    ds << serverId;
    writeCutouts(ds, table);
    sendOwnPush(kPushCutoutData, payload);
    return true;
}

bool QVRClient::onUpdateCutoutData(QDataStream &in, QDataStream &, bool &reply)
{
    reply = false;
    QString serverId, clipId;
    QVector<CutoutCtrlKeyFrame> frames;
    if (!qvr::readArgs(in, serverId, clipId, frames))
        return false;
    const std::shared_ptr<QVRDeviceCtrl> ctrl = findServer(serverId);
    if (!ctrl)
        return false;
    if (!finiteKeyFrames(frames)) {
        logRefused(42, QStringLiteral("key frames of clip [%1] hold a value that is not a number")
                           .arg(shown(clipId)));
        return false;
    }
    QVector<CutoutKeyFrame> keyFrames;
    keyFrames.reserve(frames.size());
    for (const CutoutCtrlKeyFrame &w : frames)
        keyFrames.append(fromWire(w));
    // The clip id is checked there; the file takes the change at its next save.
    return ctrl->setCutoutData(clipId, keyFrames);
}
