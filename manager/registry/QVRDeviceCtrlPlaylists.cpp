// Playlists and cut-out tables of a controller sent to the server: the
// controller's playlist turned into the server's edit list, loaded or
// appended to on a port, and the cut-out tables of a port.

#include "QVRDeviceCtrl.h"

#include "CutOutControlData.h"
#include "IdText.h"
#include "ManagerLog.h"
#include "QVRDeviceManager.h"
#include "ServerCtrlModule.h"
#include "ServerDataFiles.h"
#include "ServerFileInfo.h"
#include "VFLObject.h"

namespace {

QByteArray latin(const QString& s) { return s.toLatin1(); }

QVector<CutOutKeyFrame> keyFramesOf(const QVector<CutoutPoint>& points)
{
    QVector<CutOutKeyFrame> out;
    out.reserve(points.size());
    for (const CutoutPoint& p : points)
        out.append(CutOutKeyFrame{p.x, p.y, p.z});
    return out;
}

// The controller's split mode in the server's terms.
qint32 splitModeOf(qint32 mode)
{
    if (mode == 3 || mode == 4)
        return 1;
    if (mode == 5 || mode == 6)
        return 2;
    return mode;
}

// The aux clip's track choice in the edit list's terms: 1 to 8 pick the
// pair 2n-1 and 2n, 9 every track.
quint32 auxTrackMask(qint32 choice)
{
    if (choice >= 1 && choice <= 8)
        return quint32(3) << (2 * (choice - 1));
    return choice == 9 ? 0xFFFFu : 0u;
}

}  // namespace

bool QVRDeviceCtrl::toServerPlaylist(const qvr::VflObject& playlist, ServerPlaylist& out)
{
    out = ServerPlaylist();
    const QString ownId = serverId();
    QVRDeviceManager* mgr = QVRDeviceManager::instance();
    for (const qvr::VflClip& item : playlist.clips) {
        QString server = serverIdKey(item.serverId);
        QString clipId = item.clipId;
        if (server == ownId) {
            QString target[2];
            if (linkTarget(clipId, target)) {
                server = serverIdKey(target[0]);
                clipId = target[1];
            }
        }
        ServerFileInfo file;
        bool found = false;
        bool unregistered = false;
        if (server == ownId) {
            found = findFileInfo(clipId, &file, false);
        } else if (std::shared_ptr<QVRDeviceCtrl> other = mgr ? mgr->getDeviceCtrl(server) : nullptr) {
            found = other->findFileInfo(clipId, &file, true);
        } else if (isValidServerId(server)) {
            // A server that is not here: the entry keeps its place as filler.
            unregistered = true;
            found = true;
            file.serverSerial = server.toUInt(nullptr, 16);
            file.clipIdText = clipId.left(4);
            file.frameRate = m_serverInfo.value12;
            file.dropFrame = quint8(m_serverInfo.value13 != 0 ? 1 : 0);
            file.length = item.videoOut + 1;
        }
        if (!found) {
            managerLog("[%04x] ERROR <QVRDeviceCtrl> Unable to copy playlist, invalid clip: (%s, %s)", logThreadId(),
                       latin(item.serverId).constData(), latin(item.clipId).constData());
            return false;
        }
        VFLEntry e;
        e.file = file;
        e.file.inOffset = item.videoIn;
        e.file.outOffset = item.videoOut;
        e.videoEffectType = item.videoFxType;
        e.audioEffectType = item.audioFxType;
        e.videoEffectDuration = quint32(item.videoFxDuration);
        e.audioEffectDuration = quint32(item.audioFxDuration);
        e.speed = item.speed;
        e.inOffset = item.videoIn;
        e.outOffset = item.videoOut;
        e.audioSplitType = splitModeOf(item.audioSplitType);
        e.audioSplitOffset = quint32(item.audioSplitOffset);
        for (const qvr::SwapPoint& sp : item.swapPoints) {
            AudioSwapPoint a;
            a.frame = sp.offset;
            a.channels = sp.tracks;
            e.swapPoints.append(a);
        }
        e.useDummyFiller = unregistered;
        out.clips.append(e);
    }
    // The list goes to the server under the playlist's id (the key of the
    // playlist table), or its name when it has none.
    out.name = playlist.location.isEmpty() ? playlist.name : playlist.location;
    const qvr::VflClip& aux = playlist.auxClip;
    if (!aux.serverId.isEmpty() && !aux.clipId.isEmpty() && !aux.umid.isEmpty()) {
        QMutexLocker lock(&m_clipMutex);
        if (const qvr::ClipInfo* rec = clipInfo(aux.clipId)) {
            if (!rec->clipId.isEmpty()) {
                clipToFileInfo(*rec, out.auxClip.file);
                out.auxClip.inOffset = aux.videoIn;
                out.auxClip.outOffset = aux.videoOut;
                out.auxSourceTracks = auxTrackMask(aux.audioFxType);
                out.auxOutputTracks = auxTrackMask(aux.videoFxType);
                out.hasAuxClip = true;
            }
        }
    }
    out.localServer = qint32(ownId.toUInt(nullptr, 16));
    return true;
}

bool QVRDeviceCtrl::loadPlaylist(int port, const qvr::VflObject& playlist, int firstTimecode, int flags, int preRoll,
                                 int postRoll, int appendPosition)
{
    ServerPlaylist list;
    if (!toServerPlaylist(playlist, list)) {
        onPlaylistLoaded(port, list, QStringLiteral("Load Playlist Failed: Wrong playlist clip info.!"), 1,
                         QByteArray());
        return false;
    }
    // The name becomes a word of the server's command line and a file name:
    // refused here, before anything is queued.
    if (!isPlainNameText(vflFileName(playlist.name))) {
        managerLog("[%04x] ERROR <QVRDeviceCtrl> Load Playlist refused: the name cannot name an edit list [%s].",
                   logThreadId(), playlist.name.left(kMaxNameTextLength).toUtf8().constData());
        if (flags & 2)
            onPlaylistUpdated(port, list, 1);
        else
            onPlaylistLoaded(port, list, QStringLiteral("Load Playlist Failed: Wrong playlist name.!"), 1,
                             QByteArray());
        return false;
    }
    clearPortSource(port);
    list.cuePosition = quint32(firstTimecode);
    list.preRoll = preRoll;
    list.postRoll = postRoll;
    if (flags & 2)
        return m_module->UpdatePlaylist(port, &list, appendPosition, 0, true);
    return m_module->LoadPlaylist(port, &list, (flags & 1) ? 0x20 : 0, true);
}

bool QVRDeviceCtrl::setCutoutControlTable(int port, const QVector<CutoutPoint>& points, int value)
{
    return m_module->SetHDCutOutControlParamTable(port, keyFramesOf(points), value, 2, true);
}

bool QVRDeviceCtrl::setPlaylistCutoutControl(int port, const qvr::VflObject& playlist,
                                             const QVector<CutoutPoint>& points, int value)
{
    ServerPlaylist list;
    if (!toServerPlaylist(playlist, list))
        return false;
    return m_module->SetCutOutCtrlTbl4Playlist(port, &list, keyFramesOf(points), value, 1, true);
}

bool QVRDeviceCtrl::setCutoutRealtimeTable(int port, const QVector<CutoutPoint>& points)
{
    return m_module->CutOutRealtimeTable(port, keyFramesOf(points), true);
}
