// Where the server holds the picture while a channel plays (the out point
// with its post-roll, cue marks, cut-out stills), the channel's lines on the
// monitor's character display, its control mode, and the live cut-out
// position it passes on.
#include "PgmController.h"

#include <QDataStream>

#include "AppClipManager.h"
#include "ControllerLog.h"
#include "ChannelDisplay.h"
#include "ChannelPanel.h"
#include "QVRMClient.h"
#include "SettingData.h"
#include "XAVCServerController.h"

namespace {

// Frames from a packed timecode's start, wrapped into one day of its mode.
int framesSince(const cmn::timecode_format &fmt, int packedTc, int startPackedTc)
{
    return wrapFrames(fmt, packedTcToFrames(fmt, packedTc) - packedTcToFrames(fmt, startPackedTc));
}

}  // namespace

void PgmController::makeStill()
{
    QString server, clip;
    if (m_iSourceType == 2) {
        server = m_strClipServerId;
        clip = m_clipNum.toString();
    } else if (m_iSourceType == 1) {
        server = m_recordTrain.serverIdText();
        clip = m_recordTrain.fileName;
    }
    if (m_strStillServerId.isEmpty() || m_strStillClipId.isEmpty() || m_iStillTc == -1 ||
        m_strStillServerId != server || m_strStillClipId != clip)
        return;
    int frame = 0;
    if (m_clipNum.isValid() && m_pClipMgr) {
        const AppClipObj *obj = m_pClipMgr->getClip(m_strStillServerId, m_clipNum);
        if (!obj)
            return;
        const cmn::timecode_format fmt = cmn::timecode_format_of_rate(obj->frameRate, obj->dropFrame);
        frame = m_iStillMode == 2 ? m_iStillTc : framesSince(fmt, m_iStillTc, obj->startTc);
    } else {
        if (!m_recordTrain.isComplete())
            return;
        const cmn::timecode_format fmt =
            cmn::timecode_format_of_rate(int(m_recordTrain.frameRateCode), m_recordTrain.dropFrame);
        frame = m_iStillMode == 2 ? m_iStillTc : framesSince(fmt, m_iStillTc, m_recordTrain.startTc);
    }
    m_stillPoints = {StillPoint{true, true, frame}};
}

void PgmController::clearStill(bool resend)
{
    m_strStillServerId.clear();
    m_strStillClipId.clear();
    m_iStillTc = -1;
    m_iStillMode = 0;
    m_bStill = 0;
    m_stillPoints.clear();
    if (resend)
        updateStillPoints();
}

void PgmController::updateStillPoints()
{
    if (m_iSourceType == 3 || !m_pServer)
        return;
    QVector<StillPoint> list;
    if (m_iLoopMode != 1) {
        int ratio = m_pServer->portFrameRatio(m_iOutPort);
        bool outEntry = false;
        int b = 0;
        cmn::timecode_format fmt;
        if (m_iSourceType == 2) {
            TimeCode out;
            computeClipTimes(nullptr, &out, nullptr, -1, &ratio);
            b = m_bLoopRange ? m_iLoopOut : out.offset;
            fmt = out.format;
            outEntry = true;
        } else if (m_iSourceType == 1) {
            const TimeCode t = markOut(m_iCam);
            b = t.offset;
            fmt = t.format;
            outEntry = t.scaled && m_pSetting && m_pSetting->m_iRecTrainOutMode == 1;
        }
        if (outEntry) {
            if (m_pPanel && m_pPanel->postRoll() && m_pSetting) {
                const int secs = m_pSetting->m_iPostRollDur;
                const int bcdSeconds = ((secs / 10) << 4) | (secs % 10);
                const int post = fmt.mode ? fmt.mode->bcd_to_frames(bcdSeconds << 8) : 0;
                b += m_pSetting->HfrTcMode == 1 ? post * (ratio < 1 ? 1 : ratio) : post;
            }
            list.append(StillPoint{true, false, b});
        }
        if (m_iSourceType == 1 && m_pPanel && m_pSetting && m_pSetting->FreezeOnCuepoints) {
            for (TimeCode mark : m_pPanel->markTimecodes()) {
                if (m_pSetting->HfrTcMode == 1) {
                    TimeCode base;
                    toPortTimecode(m_pServer, m_iOutPort, 0, &base, nullptr, false);
                    mark = mark.relativeTo(base, m_pServer->portFrameRatio(m_iOutPort));
                }
                list.append(StillPoint{true, true, mark.offset});
            }
        }
    }
    list += m_cutoutStillPoints;
    list += m_stillPoints;
    m_pServer->setPlayStillPoints(m_iOutPort, list);
}

void PgmController::clearServerStillPoints()
{
    if (m_pServer)
        m_pServer->setPlayStillPoints(m_iOutPort, QVector<StillPoint>());
}

void PgmController::sendMonitorStatus(int code)
{
    if (!m_pSetting || m_pSetting->m_iCharacterSuper != 1 || !m_pServer)
        return;
    qvr::MonitorOsdItem osd;  // (0, 0, 39, 0), byte 0, no text
    int flags = 32;
    switch (code) {
    case 12: {
        osd.text = m_pDisplay ? m_pDisplay->overlayText(m_iPgm, 7) : QString();
        osd.firstColumn = 39 - osd.text.size();
        osd.lastColumn = 38;
        flags = 63;
        break;
    }
    case 30:
    case 65:
        if (m_iSourceType == 3)
            return;
        osd.value = m_pSetting->HfrTcMode == 1 ? m_iStatus + 2 : m_iStatus - 1;
        flags = 8;
        break;
    case 50:
        if (m_iSourceType != 3)
            return;
        osd.value = isPlayingPlaylist() ? 2 : 0;
        flags = 8;
        break;
    case 109:
        osd.text = m_strCueOsd;
        break;
    default:
        break;
    }
    if (!qvr::QVRMClient::instance())
        return;
    qvr::QVRMClient::updateMonitorOsd(qvr::ServerPort(m_pServer->localServerId(), m_iOutPort), code, osd, flags);
}

void PgmController::setOsdStatus(int status, bool send)
{
    if (status == m_iStatus)
        return;
    m_iStatus = status;
    if (!send)
        return;
    sendMonitorStatus(65);
    sendMonitorStatus(30);
    sendMonitorStatus(50);
}

void PgmController::showCtrlMode(bool duringEffect)
{
    if (m_pDisplay)
        m_pDisplay->setOverlayText(m_iPgm, 33, duringEffect ? QStringLiteral("During Effect") : QString());
    if (!m_pSetting || m_pSetting->m_iCharacterSuper != 1)
        return;
    const QString text = duringEffect ? QStringLiteral("EFFECT CTRL")
                         : m_bCtrl    ? QStringLiteral("FULL CTRL")
                                      : QStringLiteral("NO CTRL");
    if (m_pDisplay)
        m_pDisplay->setOverlayText(m_iPgm, 7, text);
    sendMonitorStatus(12);
}

void PgmController::setCtrlMode(quint8 mode)
{
    m_bCtrl = mode;
    const bool lever = m_iPgm == 1 && m_pSetting && m_pSetting->PgmPrvMode && m_pPanel && m_pPanel->leverControl();
    if (m_pDisplay && m_pDisplay->overlayText(m_iPgm, 7) != QLatin1String("EFFECT CTRL"))
        m_pDisplay->setOverlayText(m_iPgm, 7,
                                   lever  ? QStringLiteral("LEVER CTRL")
                                   : mode ? QStringLiteral("FULL CTRL")
                                          : QStringLiteral("NO CTRL"));
    sendMonitorStatus(12);
}

bool PgmController::sendCutoutControl(const CutoutCtrlKeyFrame &kf)
{
    qvr::QVRMClient *client = qvr::QVRMClient::instance();
    if (!client || !m_pServer)
        return false;
    const QString server = m_pServer->localServerId();
    idbg_api("[%04x] INFO <QVRMClient> Cutout Control: [%s] port = %d", logThreadId(), server.toUtf8().constData(),
             m_iOutPort);
    QByteArray payload;
    QDataStream ds(&payload, QIODevice::WriteOnly);
    qvr::setupStream(ds);
    // Floats go out as doubles, as the stream's default precision writes them.
    ds << server << qint32(m_iOutPort) << double(kf.ptX) << double(kf.ptY) << double(kf.ptZ);
    return client->sendRequest(23, payload, true);
}
