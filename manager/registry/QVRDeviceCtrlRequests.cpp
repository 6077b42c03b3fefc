// Client requests on one server's ports: loading clips (also link clips and
// substitutes held by another server), playlists, cut-out tables, the
// program/preview exchange and record trains per port; the playlist table;
// the schedule manager's make-clip entry and share-play release.

#include "QVRDeviceCtrl.h"

#include <QDataStream>

#include <utility>

#include "MakeClipParam.h"
#include "IdText.h"
#include "ManagerLog.h"
#include "QVRDeviceManager.h"
#include "ServerCtrlModule.h"
#include "ServerFileInfo.h"
#include "XAVCServerRecords.h"

namespace {

QString hex8(quint32 v) { return QStringLiteral("%1").arg(v, 8, 16, QLatin1Char('0')); }

}  // namespace

// ---------------------------------------------------------------------------
// Loading

bool QVRDeviceCtrl::loadClip(int port, const ServerFileInfo& clip, int speed, int positionMode, int timecode,
                             int flags)
{
    QVRDeviceManager* mgr = QVRDeviceManager::instance();
    const QString ownerId = hex8(clip.serverSerial);
    QVRDeviceManager::CtrlPtr owner = mgr ? mgr->getDeviceCtrl(ownerId) : nullptr;
    if (!owner)
        return false;

    // Which file really plays: a substitute, the target of a link, or the clip itself.
    QString target[2];
    bool redirected = false;
    {
        QMutexLocker lock(&owner->clipMutex());
        const qvr::ClipInfo* rec = owner->clipInfo(clip.clipIdText);
        if (rec && rec->value44 != 0 && rec->value44 != 0xFFFFFFFFu && rec->value44 != rec->serverSerial &&
            !rec->text45.isEmpty()) {
            target[0] = hex8(rec->value44);
            target[1] = rec->text45;
            redirected = true;
        }
    }
    if (!redirected)
        redirected = owner->linkTarget(clip.clipIdText, target);

    ServerFileInfo file = clip;
    if (!redirected) {
        clearPortSource(port);
    } else {
        // Reported back under the clip the controller asked for.
        setPortSource(port, ownerId, clip.clipIdText);
        QVRDeviceManager::CtrlPtr targetCtrl = mgr->getDeviceCtrl(target[0]);
        qvr::ClipInfo copy;
        const bool found = targetCtrl && targetCtrl->clipCopy(target[1], &copy) && !copy.fileName.isEmpty();
        if (!found || copy.umid != clip.materialId) {
            onClipLoaded(port, clip, 1, 0);
            return false;
        }
        copy.inFrame = quint32(clip.inOffset);
        copy.outFrame = quint32(clip.outOffset);
        clipToFileInfo(copy, file);
    }
    // The client's flag bits 0, 1 and 2 travel as the load flags 0x20, 0x10
    // and 0x40; higher bits are dropped.
    const int loadFlags = ((flags & 1) ? 0x20 : 0) | ((flags & 2) ? 0x10 : 0) | ((flags & 4) ? 0x40 : 0);
    return m_module->LoadClipAndPlay(port, file, speed, timecode, positionMode, loadFlags, true);
}

void QVRDeviceCtrl::clearPortSource(int port) { setPortSource(port, QString(), QString()); }

// Playlist loads and cut-out tables: QVRDeviceCtrlPlaylists.cpp.

// ---------------------------------------------------------------------------
// Program/preview exchange and record trains per port

bool QVRDeviceCtrl::exchangePgmPrv(int pgmPort, int prvPort)
{
    {
        QMutexLocker lock(&m_portSourceMutex);
        if (!m_portSources.isEmpty()) {
            for (qint32 decoderPort : m_serverInfo.map21)
                if (!m_portSources.contains(decoderPort))
                    m_portSources.insert(decoderPort, QPair<QString, QString>());
            if (m_portSources.size() == 2) {
                auto first = m_portSources.begin();
                auto second = std::next(first);
                std::swap(first.value(), second.value());
            }
        }
    }
    XAVCServer::TakeEffect effect;
    effect.type = quint8(pgmPort);
    effect.time = quint32(prvPort);
    return m_module->ExchangePgmPrv(effect, true);
}

bool QVRDeviceCtrl::setPortRecordTrains(int mode, const QMap<qint32, QString>& trains)
{
    QMap<int, ServerFileInfo> files;
    {
        QMutexLocker lock(&m_recordTrainMutex);
        for (auto it = trains.constBegin(); it != trains.constEnd(); ++it) {
            bool ok = false;
            const uint number = it.value().toUInt(&ok, 10);
            if (!ok || number > 0xFFFF)
                continue;
            const qvr::RecordTrainInfo* rt = m_recordTrains.value(quint16(number), nullptr);
            if (!rt)
                continue;
            ServerFileInfo f;
            recordTrainToFileInfo(*rt, f);
            files.insert(it.key(), f);
        }
    }
    return m_module->SetPortRecordTrains(mode, files);
}

// ---------------------------------------------------------------------------
// Playlist table

bool QVRDeviceCtrl::getPlaylists(QVector<qvr::VflObject>& out)
{
    if (!waitReadyFor(readyWaitMs()))
        return true;
    QMutexLocker lock(&m_playlistMutex);
    for (const qvr::VflObject& p : m_playlists)
        out.append(p);
    return true;
}

int QVRDeviceCtrl::createPlaylist(const QString& playlistId)
{
    if (!isValidPlaylistId(playlistId))
        return 0;
    if (!waitReadyFor(readyWaitMs()))
        return 0;
    QMutexLocker lock(&m_playlistMutex);
    auto it = m_playlists.find(playlistId);
    if (it != m_playlists.end()) {
        const qvr::VflClip& aux = it->auxClip;
        const bool hasAux = !aux.umid.isEmpty() && !aux.serverId.isEmpty() && !aux.clipId.isEmpty();
        if (!it->clips.isEmpty() || hasAux)
            return 0;
    } else {
        it = m_playlists.insert(playlistId, qvr::VflObject());
    }
    it->location = playlistId;
    return 1;
}

bool QVRDeviceCtrl::deletePlaylist(const QString& playlistId)
{
    if (!waitReadyFor(readyWaitMs()))
        return false;
    {
        QMutexLocker lock(&m_playlistMutex);
        if (!m_playlists.contains(playlistId))
            return false;
        m_playlists.remove(playlistId);
    }
    // Pushed after the playlist lock is released: the registry's locks come
    // before a control's own.
    QByteArray payload;
    QDataStream ds(&payload, QIODevice::WriteOnly);
    ds.setVersion(QDataStream::Qt_5_15);
    ds << serverId() << playlistId;
    pushToRegistered(122, payload, 8);
    return true;
}

// ---------------------------------------------------------------------------
// Schedule manager and share play

bool QVRDeviceCtrl::makeClipForSchedule(const MakeClipParam& param, const MakeClipCallback& callback, bool flag)
{
    const bool made = makeClips(QVector<MakeClipParam>{param}, flag);
    if (made && callback) {
        QMutexLocker lock(&m_makeClipCallbackMutex);
        m_makeClipCallbacks[param.clipId].append(callback);
    }
    return made;
}

bool QVRDeviceCtrl::releaseShareResource(const QString& sourceSerial, quint8 portMask)
{
    if (!m_module)
        return false;
    quint32 serial = 0xFFFFFFFFu;
    if (!sourceSerial.isEmpty()) {
        bool ok = false;
        serial = sourceSerial.toUInt(&ok, 16);
        if (!ok)
            return false;
    }
    return m_module->PlayShareResourceRelease(serial, portMask);
}
