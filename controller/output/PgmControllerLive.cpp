// Live pictures on an output channel: the camera's record train chased a
// little behind the recording point, record trains of other servers, the
// way back from a clip, and the loop-play request.
#include "PgmController.h"

#include <QPointer>

#include <QDataStream>

#include "AppClipManager.h"
#include "ChannelDisplay.h"
#include "ControllerLog.h"
#include "ChannelPanel.h"
#include "PlaylistMng.h"
#include "PortSyncSuspender.h"
#include "QVRMClient.h"
#include "RecordStream.h"
#include "SettingData.h"
#include "XAVCServerController.h"

namespace {

cmn::timecode_format formatOfTrain(const qvr::RecordTrainInfo &t)
{
    return cmn::timecode_format_of_rate(int(t.frameRateCode), t.dropFrame);
}

cmn::timecode_format localFormat(const XAVCServerController *link)
{
    const qvr::ServerSettings s = link->localSettings();
    return cmn::timecode_format_of_rate(s.value12, s.value13 != 0);
}

// A ratio from a peer below 1 counts as 1.
int atLeastOne(int ratio) { return ratio < 1 ? 1 : ratio; }

}  // namespace

int PgmController::chaseDelaySeconds() const
{
    if (!m_pSetting)
        return 0;
    return m_iPgm == 2 && !m_pSetting->PgmPrvMode ? m_pSetting->m_iPgm2ChaseDelayDur : m_pSetting->m_iPgm1ChaseDelayDur;
}

int PgmController::chaseDelayFrames(const cmn::timecode_format &fmt) const
{
    const int delay = chaseDelaySeconds();
    return packedTcToFrames(fmt, ((delay / 60) << 16) | ((delay % 60) << 8));
}

bool PgmController::loadCam(bool ownPanel)
{
    if (!m_pServer)
        return false;
    // From another server's records the manager's answers (share play, its
    // record trains) are asked first, away from the GUI thread; the load goes
    // on with them (a refusal is told then, as below).
    const bool local = m_iRecTrainMode == 0 && m_strLiveServerId == m_pServer->localServerId();
    const bool askTrains = m_iRecTrainMode == 0;
    if (!local && !m_bRemoteAnswered &&
        (askTrains || m_pServer->sharePlayNeedsManager(m_iOutPort, m_strHomeServerId))) {
        // The share-play answer last: it is fresh when the load goes on.
        if (askTrains)
            m_pServer->askRemoteAnswers(-1, m_strLiveServerId, true, nullptr);
        QPointer<PgmController> self(this);
        m_pServer->askRemoteAnswers(m_iOutPort, m_strHomeServerId, false, [self, ownPanel] {
            if (!self)
                return;
            self->m_bRemoteAnswered = true;
            self->loadCam(ownPanel);
            self->m_bRemoteAnswered = false;
        });
        return true;
    }
    m_bRunning = 0;
    setCurrentServer(m_strHomeServerId);
    bool ok = false;
    if (m_iRecTrainMode == 0 && m_strLiveServerId == m_pServer->localServerId()) {
        TimeCode none;
        const int r = loadLiveCam(m_iCam, 100, -1, false, true, false, &none);
        if (r >= 0) {
            ok = r != 0;
        } else {
            m_recordTrains.clear();
            refreshCamPort();
            ok = playLive(m_iCamPort, m_iOutPort, 100, -1);
        }
    } else {
        ChannelPanel *panel = ownPanel ? m_pPanel : m_pCtrlPanel;
        if (!m_pServer->canSharePlay(m_iOutPort, m_strHomeServerId)) {
            if (panel)
                panel->beep();
            return false;
        }
        if (m_iRecTrainMode == 0)
            m_recordTrains = m_pServer->recordTrainsOf(m_strLiveServerId);
        const int saved = m_iCam;
        if (!m_recordTrains.isEmpty()) {
            // Not the selected camera any more, so the train is loaded anew.
            m_iCam = 255;
            const int type = m_iRecTrainMode == 1 && m_pSetting && m_pSetting->m_iDefaultCueupMode == 0 ? 2 : 1;
            TimeCode none;
            ok = playCamRecordTrain(saved, type, false, &none) || loadNextCamRecordTrain(saved, type);
        }
        if (!ok) {
            m_iCam = saved;
            if (!panel)
                return false;
            const QString prefix = QStringLiteral("[%1] ").arg(m_pSetting ? m_pSetting->getPgmLabel(m_iPgm) : QString());
            panel->showLcdMessage(prefix + (m_recordTrains.contains(saved)
                                                ? QStringLiteral("Format is different from Local. ")
                                                : QStringLiteral("Recording is not started. ")),
                                  3000);
            panel->beep();
            return false;
        }
    }
    if (!ok)
        return false;
    if (m_iSourceType == 3)
        releasePlaylist();
    m_iSourceType = 1;
    m_iLoopMode = 3;
    m_loadedId = ServerClipId(QString(), ClipNum().toString());
    releasePlaylist();
    m_bFromClip = 0;
    m_iStatus = 1;
    emit sigLoad(m_iPgm);
    return true;
}

bool PgmController::backToLive()
{
    if (!m_pServer)
        return false;
    setCurrentServer(m_strHomeServerId);
    const AppClipObj *clip = m_pClipMgr ? m_pClipMgr->getClip(m_strClipServerId, m_clipNum) : nullptr;
    if (clip && clip->clipState != 1 && clip->clipState != 2)
        clip = nullptr;
    refreshLocalRecordTrains();
    const bool localLive = m_iRecTrainMode == 0 && m_strLiveServerId == m_pServer->localServerId();
    bool ok = false;
    if (clip) {
        const RecordTrain *train = nullptr;
        NetworkCamEntry mapped;
        if (m_pSetting && m_pSetting->getNetworkCam(m_iCam, &mapped) && mapped.counts()) {
            const auto it = m_liveTrains.constFind(mapped.serverCam);
            train = it != m_liveTrains.cend() ? &it.value() : nullptr;
        } else {
            const auto it = m_recordTrains.constFind(m_iCam);
            train = it != m_recordTrains.cend() ? &it.value() : nullptr;
        }
        ok = m_pServer->returnToParent(m_iCamPort, m_iOutPort, clip, train, m_iLtc, chaseDelaySeconds());
    } else if (!localLive) {
        const auto it = m_recordTrains.find(m_iCam);
        if (it == m_recordTrains.end())
            return false;
        const int mode = m_iRecTrainMode == 1 && m_pSetting && m_pSetting->m_iDefaultCueupMode == 0 ? 3 : 4;
        ok = loadRecordTrain(m_iOutPort, &it.value(), 0, mode == 3 ? 0 : -1, mode);
    } else {
        TimeCode none;
        const int r = loadLiveCam(m_iCam, 0, -1, false, true, false, &none);
        if (r < 0) {
            refreshCamPort();
            ok = playLive(m_iCamPort, m_iOutPort, 100, -1);
        } else {
            ok = r != 0;
        }
    }
    if (!ok)
        return false;
    m_bFromClip = 0;
    if (clip) {
        const int cam = clip->cameraIndex + 1;
        if (m_pServer->enabledPorts().contains(cam)) {
            m_iCamPort = m_pServer->setPgmPort(m_iPgm, cam);
            m_iCam = cam;
        }
        m_bFromClip = 1;
    }
    showCamera(m_iCam);
    clearLoadedClip(true);
    return true;
}

bool PgmController::playForCutout(int speed)
{
    if (!m_pServer)
        return false;
    m_iCutoutSpeed = speed;
    m_pServer->setPortPlayOp(m_iOutPort, 2);
    const int flags = m_pSetting && m_pSetting->AudioSlowMotion ? 2 : 0;
    if (!qvr::QVRMClient::play(qvr::ServerPort(m_pServer->localServerId(), m_iOutPort), speed, 2, flags))
        return false;
    m_iPlaySpeed = speed;
    setOsdStatus(3, true);
    if (m_bLeverDirChanged && m_iSourceType == 1 && m_pPanel)
        m_pPanel->clearPgmFlag(m_iPgm);
    m_bRunning = 1;
    m_bPreroll = 0;
    return true;
}

bool PgmController::playCamRecordTrain(int cam, int type, bool fromTc, TimeCode *tc)
{
    if (!m_pServer || !m_pSetting)
        return false;
    if (cam == m_iCam && m_iSourceType != 2)
        return false;
    m_bPreroll = fromTc;
    const TimeCode in = markIn(cam);
    bool useIn = m_pPanel && m_pPanel->switchesToIn() && in.scaled;
    TimeCode start = useIn ? in : m_tcCur;
    const bool hfr = m_pSetting->HfrTcMode == 1;
    bool ok = false;

    if (m_strLiveServerId != m_pServer->localServerId() || m_iRecTrainMode == 1) {
        const auto it = m_recordTrains.find(cam);
        if (it == m_recordTrains.end() || !m_pServer->isRecordTrainFormatPlayable(it.value(), true))
            return false;
        RecordTrain &train = it.value();
        const cmn::timecode_format fmt = formatOfTrain(train);
        const int trainStart = packedTcToFrames(fmt, train.startTc);
        int pre = 0;
        if (fromTc && tc) {
            start = *tc;
            pre = packedTcToFrames(fmt, m_pSetting->PrerollValue);
        }
        int position = type == 1 ? -1 : (type == 2 ? 0 : start.offset);
        if (type != 1) {
            if (hfr && start.scaled) {
                TimeCode base;
                base.frames = trainStart;
                base.format = fmt;
                const int ratio = atLeastOne(int(train.frameRatio));
                position = start.relativeTo(base, ratio).offset;
                pre *= ratio;
            } else if (!hfr) {
                position = normalizeTcFrames(fmt, start.frames) == normalizeTcFrames(fmt, trainStart)
                               ? start.offset
                               : wrapFrames(fmt, start.frames + start.offset - trainStart);
            }
            // The live edge (-1) takes no pre-roll.
            position -= pre;
        }
        int mode = 2;
        int speed = 0;
        if (train.recording && (type == 1 || type == 2)) {
            mode = 4;
            speed = 100;
        } else if (type == 1) {
            mode = 4;
        } else if (type == 2) {
            mode = 3;
            position = 0;
        }
        ok = loadRecordTrain(m_iOutPort, &train, speed, position, mode);
    } else {
        int speed = 0;
        if (m_pServer->getPortState(m_iOutPort).flag9) {
            speed = 100;
            if (!useIn)
                start = TimeCode();
        }
        int pre = 0;
        if (fromTc && tc) {
            start = *tc;
            pre = packedTcToFrames(start.format, m_pSetting->PrerollValue);
            useIn = false;
        }
        if (!m_pServer->enabledPorts().contains(cam)) {
            ok = loadLiveCam(cam, speed, start.offset, useIn, type == 1, fromTc, tc) > 0;
        } else {
            const int port = m_pServer->setPgmPort(m_iPgm, cam);
            int position;
            if (hfr && start.scaled) {
                const int r = m_pServer->portFrameRatio(port);
                const cmn::timecode_format fmt = localFormat(m_pServer);
                const int t = fmt.mode ? fmt.mode->bcd_to_frames(m_pServer->portStatus(port)) : 0;
                position = r > 0 ? r * start.subFrame / atLeastOne(start.ratio) +
                                       r * wrapFrames(start.format, start.frames + start.offset - t)
                                 : -1;
                pre *= r;
            } else if (hfr) {
                position = start.offset;
            } else {
                const TimeCode t = makePortTimecode(m_pServer, port, m_iLtc, false);
                position = normalizeTcFrames(start.format, start.frames) == normalizeTcFrames(start.format, t.frames)
                               ? start.offset
                               : wrapFrames(start.format, start.frames + start.offset - t.frames);
            }
            ok = playLive(port, m_iOutPort, speed, position - pre);
            if (ok)
                m_iCamPort = port;
        }
        if (ok && m_pBrowser)
            m_pBrowser->takeCamChanged(cam);
    }
    if (!ok)
        return false;
    m_iCam = cam;
    showCamera(cam);
    return true;
}

bool PgmController::loadNextCamRecordTrain(int cam, int type)
{
    if (!m_pServer)
        return false;
    const QString local = m_pServer->localServerId();
    for (int k = cam + 1; k <= cam + 7; ++k) {
        // Cameras after cam, wrapping to 1; the seventh step reads 0 as 1.
        const int c = k % 7 == 0 ? 1 : k % 7;
        const auto it = m_recordTrains.find(c);
        if (it == m_recordTrains.end())
            continue;
        RecordTrain &train = it.value();
        const bool playable = train.serverIdText() == local ? train.flag24
                                                            : m_pServer->isRecordTrainFormatPlayable(train, true);
        if (!playable)
            continue;
        int mode = 0, tc = m_iLtc, speed = 0;
        if (train.recording && (type == 1 || type == 2)) {
            mode = 4;
            tc = -1;
            speed = 100;
        } else if (type == 1) {
            mode = 4;
            tc = -1;
        } else if (type == 2) {
            mode = 3;
            tc = 0;
        }
        if (!loadRecordTrain(m_iOutPort, &train, speed, tc, mode))
            continue;
        m_iCam = c;
        showCamera(c);
        if (m_pBrowser)
            m_pBrowser->takeCamChanged(c);
        return true;
    }
    return false;
}

int PgmController::loadLiveCam(int cam, int speed, int tc, bool useMarkIn, bool live, bool fromTc, TimeCode *t)
{
    if (!m_pServer || !m_pSetting)
        return -1;
    NetworkCamEntry mapped;
    if (!m_pSetting->getNetworkCam(cam, &mapped) || !mapped.counts())
        return -1;
    TimeCode s = useMarkIn ? markIn(cam) : m_tcCur;
    bool withPreroll = false;
    if (fromTc && t) {
        speed = 0;
        s = *t;
        withPreroll = true;
    }
    const QMap<int, RecordTrain> trains = m_pServer->recordTrainsOf(mapped.serverId);
    const auto found = trains.constFind(mapped.serverCam);
    if (found == trains.cend())
        return -1;
    RecordTrain rt = found.value();
    m_liveTrains[mapped.serverCam] = rt;
    const cmn::timecode_format fmt = formatOfTrain(rt);
    const int start = packedTcToFrames(fmt, rt.startTc);
    int pre = withPreroll ? packedTcToFrames(fmt, m_pSetting->PrerollValue) : 0;
    int p = tc;
    if (!live) {
        if (m_pSetting->HfrTcMode == 1 && s.scaled) {
            TimeCode base;
            base.frames = start;
            base.format = fmt;
            const int ratio = atLeastOne(int(rt.frameRatio));
            p = s.relativeTo(base, ratio).offset;
            pre *= ratio;
        } else if (m_pSetting->HfrTcMode != 1) {
            p = normalizeTcFrames(s.format, s.frames) == normalizeTcFrames(s.format, start)
                    ? s.offset
                    : wrapFrames(fmt, wrapFrames(fmt, s.frames + s.offset) - start);
        }
    }
    return loadRecordTrain(m_iOutPort, &rt, speed, p - pre, live ? 4 : 2) ? 1 : 0;
}

bool PgmController::playLive(int recPort, int decPort, int speed, int tc)
{
    if (!m_pServer)
        return false;
    if (tc != -1)
        return m_pServer->playRecordTrain(recPort, decPort, speed, tc, chaseDelaySeconds());
    const int chase = chaseDelayFrames(localFormat(m_pServer));
    int ratio = 1;
    const int recorded = m_pServer->pgmPortStateNumber7(m_iPgm, &ratio);
    if (recorded / atLeastOne(ratio) < chase) {
        // Not enough recorded yet to chase.
        if (m_pCtrlPanel)
            m_pCtrlPanel->beep();
        return false;
    }
    return m_pServer->playRecordTrain(recPort, decPort, speed, -1, chaseDelaySeconds());
}

bool PgmController::loadRecordTrain(int decPort, RecordTrain *rt, int speed, int tc, int mode)
{
    if (!m_pServer || !rt)
        return false;
    if (rt->isComplete() && rt->recording && (tc == -1 || mode == 4)) {
        const int chase = chaseDelayFrames(formatOfTrain(*rt));
        const int length = m_pServer->liveRecordTrainLength(*rt, false, true) / atLeastOne(int(rt->frameRatio));
        if (length < chase) {
            if (m_pCtrlPanel)
                m_pCtrlPanel->beep();
            return false;
        }
    }
    return m_pServer->loadRecordTrain(decPort, rt, speed, tc, mode, chaseDelaySeconds());
}

void PgmController::refreshLocalRecordTrains()
{
    if (!m_pServer || !m_recordTrains.isEmpty() || m_iRecTrainMode != 0 ||
        m_strLiveServerId != m_pServer->localServerId())
        return;
    m_recordTrains = m_pServer->recordTrainsOf(m_pServer->localServerId());
}

void PgmController::setLoadedRecordTrain(const RecordTrain &rt, bool loaded)
{
    if (rt.isComplete()) {
        m_recordTrain = rt;
        m_bLoadDone = loaded;
        return;
    }
    for (const QMap<int, RecordTrain> *trains : {&m_recordTrains, &m_liveTrains})
        for (const RecordTrain &known : *trains)
            if (known.fileName == rt.fileName && known.serverIdText() == rt.serverIdText()) {
                m_recordTrain = known;
                return;
            }
}

bool PgmController::setLoopPlay(int mode)
{
    if (!m_bLoopPlay && mode != 0)
        return false;
    if (mode == m_iLoopMode)
        return true;
    int in = 0, out = 0;
    if (mode == 1) {
        if (m_iSourceType == 3) {
            if (!m_plLoc.isPlaylist())
                return false;
            const Playlist *pl = PlaylistMng::instance()->getLocalPlaylist(m_plLoc);
            in = pl ? pl->cursor.preRoll : 0;
            out = in + (pl ? pl->totalDuration() : 0) - 1;
        } else if (m_iSourceType == 2) {
            const AppClipObj *clip = m_pClipMgr ? m_pClipMgr->getClip(m_strClipServerId, m_clipNum) : nullptr;
            if (!clip)
                return false;
            in = m_bLoopRange ? m_iLoopIn : clip->inOffset;
            out = m_bLoopRange ? m_iLoopOut : clip->outOffset;
        } else {
            return false;
        }
    }
    qvr::QVRMClient *client = qvr::QVRMClient::instance();
    if (!client || !m_pServer)
        return false;
    bool sent = false;
    {
        PortSyncSuspender suspend(m_pPanel);
        const QString server = m_pServer->localServerId();
        idbg_api("[%04x] INFO <QVRMClient> Loop Play: [%s] port = %d, mode = %d, in = %d, out = %d", logThreadId(),
                 server.toUtf8().constData(), m_iOutPort, mode, in, out);
        QByteArray payload;
        QDataStream ds(&payload, QIODevice::WriteOnly);
        qvr::setupStream(ds);
        ds << server << qint32(m_iOutPort) << qint32(mode) << qint32(in) << qint32(out);
        sent = client->sendRequest(49, payload, true);
    }
    if (sent)
        m_iLoopMode = mode;
    return sent;
}

void PgmController::setLoopPlaySwitch(bool on)
{
    m_bLoopPlay = on;
    setLoopPlay(on ? 1 : 0);
    if (m_pPanel)
        m_pPanel->setLcdPgmInfoState(m_iPgm, on && m_iSourceType != 1);
    updateStillPoints();
}

bool PgmController::playlistNextClip(int type)
{
    qvr::QVRMClient *client = qvr::QVRMClient::instance();
    if (!client || !m_pServer)
        return false;
    const QString server = m_pServer->localServerId();
    idbg_api("[%04x] INFO <QVRMClient> Playlist Next Clip: [%s] port = %d, type = %d", logThreadId(),
             server.toUtf8().constData(), m_iOutPort, type);
    QByteArray payload;
    QDataStream ds(&payload, QIODevice::WriteOnly);
    qvr::setupStream(ds);
    ds << server << qint32(m_iOutPort) << qint32(type);
    return client->sendRequest(50, payload, true);
}
