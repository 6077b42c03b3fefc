// What an output channel plays (live, clip, playlist), how its viewers and
// the browser describe it, the viewer's questions and requests, and the
// choice of the angle to load from a location.
#include "PgmController.h"

#include <QMetaObject>

#include <algorithm>

#include "AppClipManager.h"
#include "ChannelDisplay.h"
#include "ChannelPanel.h"
#include "PlaylistMng.h"
#include "PortSyncSuspender.h"
#include "SettingData.h"
#include "XAVCServerController.h"

namespace {

// The id of the first panel (in id order) whose configuration has bit 0.
int firstConfiguredPanel(const SettingData *settings)
{
    if (!settings)
        return 0;
    for (auto it = settings->PanelConfig.cbegin(); it != settings->PanelConfig.cend(); ++it)
        if (it.value() & 1)
            return it.key();
    return 0;
}

QString ratingStars(int rating)
{
    switch (rating) {
    case 0:
        return QStringLiteral("*");
    case 1:
        return QStringLiteral("**");
    case 2:
        return QStringLiteral("***");
    default:
        return QStringLiteral("-");
    }
}

}  // namespace

void PgmController::changeSourceType(int type)
{
    m_iSourceType = type;
    m_iLoopMode = 3;  // the manager's loop mode is not known any more
    if (type == 2) {
        setLoopPlay(1);
    } else {
        m_loadedId = ServerClipId(QString(), ClipNum().toString());
        if (type == 3) {
            const Playlist *pl = PlaylistMng::instance()->getLocalPlaylist(m_plLoc);
            QMutexLocker lock(&m_mutexPlaylist);
            m_playlist.assign(*pl);
            m_playlist.cursor.trimMode = pl->cursor.trimMode;
            return;
        }
    }
    if (m_plLoc.isValid())
        PlaylistMng::instance()->setPlaylistFlags(m_plLoc, false, m_iPgm);
    m_plLoc = ClipLoc();
}

QString PgmController::liveServerId() const
{
    const QString id = m_recordTrain.isComplete() ? m_recordTrain.serverIdText() : QString();
    if (!id.isEmpty())
        return id;
    return m_pServer ? m_pServer->localServerId() : QString();
}

QString PgmController::serverName() const
{
    const QString id = liveServerId();
    if (m_pServer && id == m_pServer->localServerId())
        return QStringLiteral("Local");
    return m_pServer ? m_pServer->getServerInfoCopy(id).name : QString();
}

void PgmController::updateOverlay()
{
    if (m_iSourceType != 2 && m_pDisplay) {
        m_pDisplay->setOverlayText(m_iPgm, 26, QString());
        m_pDisplay->setOverlayText(m_iPgm, 36, QString());
    }
    switch (m_iSourceType) {
    case 1:
        updateLiveOverlay();
        break;
    case 2:
        updateClipOverlay(true);
        break;
    case 3:
        updatePlaylistOverlay();
        break;
    default:
        break;
    }
}

void PgmController::updateClipOverlay(bool withClip)
{
    if (!m_pDisplay)
        return;
    if (withClip) {
        const AppClipObj *clip = m_pClipMgr ? m_pClipMgr->getClip(m_strClipServerId, m_clipNum) : nullptr;
        if (!clip || !m_pViewer)
            return;
        const QString server = sourceServerId();
        setOverlayState(0);
        m_pDisplay->setOverlayText(m_iPgm, 1, m_pSetting ? m_pSetting->getCamLabel(server, m_clipNum.camera) : QString());
        m_pDisplay->setOverlayText(m_iPgm, 2, clip->clipName);
        const bool metadata = m_pSetting && m_pSetting->m_bMetadataOnOSD;
        m_pDisplay->setOverlayText(m_iPgm, 36, metadata ? clip->keywords.join(QChar(13)) : QString());
        m_pDisplay->setOverlayText(m_iPgm, 26, metadata ? ratingStars(clip->rating) : QString());
        if (m_pBrowser)
            m_pBrowser->setPgmInfo(channelLabel(), clip->clipIdText,
                                   m_pSetting ? m_pSetting->getServerName(server) : QString());
        return;
    }
    setOverlayState(0);
    m_pDisplay->setOverlayText(m_iPgm, 1, QStringLiteral("Close"));
    for (int item : {2, 36, 26, 27, 28, 29})
        m_pDisplay->setOverlayText(m_iPgm, item, QString());
    if (m_pBrowser)
        m_pBrowser->setPgmInfo(channelLabel(), QStringLiteral("Close"), QStringLiteral("Local"));
}

void PgmController::updatePlaylistOverlay()
{
    if (!m_pViewer || !m_pDisplay)
        return;
    const QString text = m_plLoc.toString();
    if (m_pPanel && m_pPanel->playlistMode())
        setOverlayState(1);
    m_pDisplay->setOverlayText(m_iPgm, 10, text);
    if (m_pBrowser)
        m_pBrowser->setPgmInfo(channelLabel(), text,
                               m_pSetting ? m_pSetting->getServerName(sourceServerId()) : QString());
}

void PgmController::updateLiveOverlay()
{
    if (!m_pViewer || !m_pDisplay)
        return;
    const QString label = m_pSetting ? m_pSetting->getCamLabel(liveServerId(), m_iCam) : QString();
    setOverlayState(0);
    m_pDisplay->setOverlayText(m_iPgm, 1, label);
    m_pDisplay->setOverlayText(m_iPgm, 2, QString());
    if (m_pBrowser)
        m_pBrowser->setPgmInfo(channelLabel(), label, serverName());
}

void PgmController::setOverlayState(int state)
{
    if (!m_pDisplay)
        return;
    m_pDisplay->setOverlayState(m_iPgm, state);
    QObject *viewer = m_pDisplay->GetPgmWidget(m_iPgm);
    if (viewer && viewer->metaObject()->indexOfMethod("setCompactOverlay(int)") >= 0)
        QMetaObject::invokeMethod(viewer, "setCompactOverlay", Qt::DirectConnection, Q_ARG(int, state));
}

bool PgmController::canLoadPlaylist(ClipNum iPL)
{
    PlaylistMng *repo = PlaylistMng::instance();
    if (repo->currentServerId != repo->localServerId || !m_pSetting)
        return false;
    int playlistPanel = 0;
    if (m_pSetting->PanelConfig.value(2) & 1)
        playlistPanel = 2;
    else if (m_pSetting->PanelConfig.value(1) & 1)
        playlistPanel = 1;
    if (playlistPanel == 0)
        return false;
    if (!m_pCtrlPanel || m_pCtrlPanel->id() != playlistPanel || !m_pCtrlPanel->playlistMode() ||
        (m_pCtrlPanel->action() != 8 && m_pCtrlPanel->action() != 9) ||
        (m_pCtrlPanel->previewControl() && m_iSourceType != 3))
        return false;
    return repo->hasPlaylistContent(iPL);
}

bool PgmController::canViewCam(CamNum iCam, QString strServerId)
{
    if (!m_pServer || !m_pSetting)
        return false;
    if (m_plLoc.isValid() &&
        (!m_pPanel || m_pSetting->LoadPlaylistMode == 0 || m_pSetting->m_iPanelMode != 0 || m_pSetting->PgmPrvMode ||
         !m_pPanel->partialControl()))
        return false;
    if (strServerId != m_pServer->localServerId() && !m_pServer->canSharePlay(m_iOutPort, strServerId))
        return false;
    if (!canLoadPlaylistHere())
        return false;
    const int panel = firstConfiguredPanel(m_pSetting);
    if (panel == 0)
        return false;
    const bool ok = m_pServer->isCamAvailable(strServerId, iCam, false);
    if (m_pSetting->m_iPanelMode == 0)
        return ok;
    return ok && m_pCtrlPanel && m_pCtrlPanel->id() == panel;
}

void PgmController::viewCam(CamNum iCam)
{
    if (m_pBrowser) {
        const int button = m_iPgm == 1 && m_pSetting && m_pSetting->getPgmCount() < 2 ? 2 : m_iPgm;
        m_pBrowser->resetLoopPlayButton(button);
    }
    {
        PortSyncSuspender suspend(m_pPanel);
        m_iRecTrainMode = 0;
        if (m_pServer)
            m_strHomeServerId = m_pServer->localServerId();
        updateTitle(iCam, false);
        m_iLocalCam = iCam;
        m_bRestoreLocalCam = 1;
        loadCam(false);
    }
    emit sigLoad(m_iPgm);
}

bool PgmController::loadServerClip(const QString &serverId, const ClipLoc &loc, int n, bool flag)
{
    const ServerClipId ref = hasLoadedId() ? m_loadedId : ServerClipId(m_strClipServerId, m_clipNum.toString());
    AppClipObj *clip = findPlayableClip(ref, serverId, ClipNum(loc, m_iCam), n, flag);
    return loadClip(clip, -1, 0, true);
}

bool PgmController::loadPlaylistItem(const PlaylistItem &item, int n, bool flag)
{
    const ServerClipId id = item.serverClipId();
    const AppClipObj *clip = m_pClipMgr ? m_pClipMgr->getClip(id.serverId, ClipNum::fromString(id.clipId)) : nullptr;
    // A clip load starts by forgetting the item; a failed one keeps it.
    const PlaylistItem kept = m_item;
    if (!loadClip(clip, item.videoIn, n, flag)) {
        m_item = kept;
        return false;
    }
    m_item = item;
    return true;
}

bool PgmController::isPlayingPlaylist() const
{
    if (m_iSourceType != 3 || !m_plLoc.isPlaylist())
        return false;
    PlaylistMng *repo = PlaylistMng::instance();
    const Playlist *pl = repo->getPlaylist(repo->currentServerId, m_plLoc);
    return pl && pl->cursor.playingOut;
}

bool PgmController::hasLoadedId() const
{
    return !m_loadedId.serverId.isEmpty() && ClipNum::fromString(m_loadedId.clipId).isValid();
}

void PgmController::resetInOut()
{
    m_tcIn = TimeCode();
    m_tcOut = TimeCode();
    m_marksIn.clear();
    m_marksOut.clear();
}

AppClipObj *PgmController::findPlayableClip(const ServerClipId &ref, const QString &serverId, const ClipNum &target,
                                            int n, bool recall)
{
    if (!m_pClipMgr || !m_pServer)
        return nullptr;
    const ClipNum refNum = ClipNum::fromString(ref.clipId);
    const AppClipObj *refClip = m_pClipMgr->getClip(ref.serverId, refNum);
    recall = recall && m_pSetting && m_pSetting->m_bRecallClipOn && refClip && ref.serverId == serverId &&
             refNum.loc == target.loc && refNum.loc.remote == target.loc.remote;
    QVector<AppClipObj *> clips = m_pClipMgr->getServerClipsAtLoc(serverId, target.loc);
    clips.removeAll(nullptr);
    const int ci = (refClip ? refNum.camera : target.camera) - 1;
    bool pref = m_pPanel && m_pPanel->prefersMarkedAngles();
    if (pref) {
        auto key = [n](const AppClipObj *c) {
            if (n != 1)
                return c->markCode;
            return c->markCode == 1 ? 3 : 2 - c->markCode;
        };
        bool anyMarked = false;
        std::sort(clips.begin(), clips.end(), [&](const AppClipObj *a, const AppClipObj *b) {
            anyMarked = anyMarked || a->markCode != 0 || b->markCode != 0;
            if (key(a) != key(b))
                return key(a) > key(b);
            return a->cameraIndex < b->cameraIndex;
        });
        pref = anyMarked;
    }
    int match = -1;
    bool byRecall = false;
    for (int i = 0; i < clips.size() && match < 0; ++i) {
        const AppClipObj *c = clips[i];
        if (recall) {
            if (c->serverIdText() == refClip->serverIdText() && c->clipIdText == refClip->clipIdText) {
                match = i;
                byRecall = true;
            }
        } else if (pref ? c->markCode == n : c->cameraIndex == ci) {
            match = i;
        }
    }
    if (match < 0) {
        for (int i = 0; i < clips.size() && match < 0; ++i)
            if (pref ? (clips[i]->markCode != 0 && clips[i]->markCode < n) : clips[i]->cameraIndex > ci)
                match = i;
        if (pref)
            for (int i = 0; i < clips.size() && match < 0; ++i)
                if (clips[i]->markCode == 0 && clips[i]->cameraIndex >= ci)
                    match = i;
    }
    int start = match < 0 ? clips.size() : match;
    if (byRecall)
        ++start;
    if (start >= clips.size())
        start = 0;
    const QString local = m_pServer->localServerId();
    for (int k = 0; k < clips.size(); ++k) {
        AppClipObj *c = clips[(start + k) % clips.size()];
        const bool isLocal = c->serverIdText() == local && !c->isNetworkCopy;
        if (isLocal ? ((c->clipState == 1 || c->clipState == 2) && c->playable) : m_pServer->isClipFormatPlayable(c))
            return c;
    }
    return nullptr;
}

void PgmController::computeClipTimes(TimeCode *in, TimeCode *out, TimeCode *pos, int portTc, int *ratio)
{
    if (ratio)
        *ratio = m_clip.fileValue;
    const cmn::timecode_format fmt = cmn::timecode_format_of_rate(m_clip.frameRate, m_clip.dropFrame);
    auto make = [&](int base, int offset) {
        TimeCode t;
        t.format = fmt;
        t.ratio = m_clip.fileValue < 1 ? 1 : m_clip.fileValue;
        t.scaled = true;
        t.frames = wrapFrames(fmt, base);
        t.offset = wrapFrames(fmt, offset);
        return t;
    };
    const int start = packedTcToFrames(fmt, m_clip.startTc);
    const int position = packedTcToFrames(fmt, portTc);
    const AppClipObj *cached = m_pClipMgr ? m_pClipMgr->getClip(m_strClipServerId, m_clipNum) : nullptr;
    const bool growing = m_bClipCreating && (!m_bClipRecording || (cached && cached->recording));
    if (growing) {
        const int base = start - m_clip.serverValue4;
        if (pos)
            *pos = make(base, position - base);
        if (in)
            *in = make(base, m_clip.inOffset + m_clip.serverValue4);
        if (out)
            *out = m_clip.recording ? TimeCode() : make(base, m_clip.outOffset + m_clip.serverValue4);
        return;
    }
    const AppClipObj *itemClip = m_item.clip.get();
    const bool itemReady = itemClip && itemClip->inTc != -1 && itemClip->outTc != -1 && itemClip->startTc != -1 &&
                           itemClip->endTc != -1 && itemClip->clipState == 2 && !itemClip->fileName.isEmpty();
    if (pos)
        *pos = make(start, position - start);
    if (in)
        *in = make(start, itemReady ? m_item.videoIn : m_clip.inOffset);
    if (out)
        *out = make(start, itemReady ? m_item.videoOut : m_clip.outOffset);
}
