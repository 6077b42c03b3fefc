// The position of an output channel from its port's timecode, the in and out
// marks, and what they show: overlay texts, the panel's LCD texts and the
// IN, OUT, PLAY and MARK key lights.
#include "PgmController.h"

#include "ChannelDisplay.h"
#include "ChannelPanel.h"
#include "QVRMClient.h"
#include "SettingData.h"
#include "XAVCServerController.h"

namespace {

constexpr int kPlayKey = 5;
constexpr int kInKey = 20;
constexpr int kOutKey = 21;
constexpr int kMarkKey = 25;

bool isSet(const TimeCode &t) { return t.scaled; }

// Comparisons re-base the second timecode on the first.
TimeCode rebased(const TimeCode &t, const TimeCode &on) { return t.durationFrom(on, false); }

bool sameTime(const TimeCode &a, const TimeCode &b)
{
    const TimeCode r = rebased(b, a);
    return a.offset == r.offset && a.subFrame == r.subFrame;
}

bool before(const TimeCode &a, const TimeCode &b)
{
    const TimeCode r = rebased(b, a);
    return a.offset < r.offset || (a.offset == r.offset && a.subFrame < r.subFrame);
}

bool after(const TimeCode &a, const TimeCode &b) { return before(b, a); }

QString tcText(const TimeCode &fmtOf, int frames)
{
    return cmn::timecode(wrapFrames(fmtOf.format, frames), fmtOf.format).to_string();
}

// a's offset minus b's, b re-based on a, within one day of a's mode.
QString tcDifferenceText(const TimeCode &a, const TimeCode &b) { return tcText(a, a.offset - rebased(b, a).offset); }

TimeCode plusFrames(TimeCode t, int n)
{
    t.offset += n;
    return t;
}

}  // namespace

void PgmController::userBitsReceived(int tc, int userBits)
{
    {
        QMutexLocker lock(&m_mutexLtc);
        m_iLtc = tc;
    }
    {
        QMutexLocker lock(&m_mutexUserBits);
        m_iUserBits = userBits;
    }
    // The playlist item's audio in and out and its remaining time; the
    // playlist position display fills them.
    TimeCode audioIn, audioOut;
    QString remaining;
    if (m_iSourceType == 3) {
        updatePlaylistPosition(userBits, &audioIn, &audioOut, &remaining);
    } else if (m_iSourceType == 2) {
        if (!(m_iLoadFlags & 1) || m_bLoadDone)
            computeClipTimes(&m_tcShowIn, &m_tcShowOut, &m_tcCur, tc, nullptr);
    } else if (m_iSourceType != 3) {
        TimeCode cur;
        cur.offset = toPortTimecode(m_pServer, m_iOutPort, tc, &cur, &cur.ratio, false);
        cur.scaled = true;
        m_tcCur = cur;
        m_tcShowIn = markIn(m_iCam);
        m_tcShowOut = markOut(m_iCam);
    }
    if (m_iSourceType == 1 || m_iSourceType == 2)
        emit sigLTCChanged(m_tcCur.offset);
    if (m_iSourceType >= 1 && m_iSourceType <= 3)
        emit sigFTCChanged(userBits);
    updateInOutDur();
    updatePositionText(audioIn, audioOut, remaining);
    updateCueText();
}

TimeCode PgmController::markIn(int cam) const
{
    if (m_pSetting && m_pSetting->m_bMarkForEachAngle && !m_marksIn.isEmpty())
        return m_marksIn.value(cam);
    return m_tcIn;
}

TimeCode PgmController::markOut(int cam) const
{
    if (m_pSetting && m_pSetting->m_bMarkForEachAngle && !m_marksOut.isEmpty())
        return m_marksOut.value(cam);
    return m_tcOut;
}

void PgmController::setMarkIn(int cam, const TimeCode &tc)
{
    if (cam == 255) {
        for (int c = 0; c <= 6; ++c)
            setMarkIn(c, tc);
        return;
    }
    m_marksIn[cam] = tc;
    const auto out = m_marksOut.find(cam);
    if (isSet(tc) && out != m_marksOut.end() && isSet(out.value()) && !after(out.value(), tc))
        out.value() = TimeCode();
}

void PgmController::setMarkOut(int cam, const TimeCode &tc)
{
    if (cam == 255) {
        for (int c = 0; c <= 6; ++c)
            setMarkOut(c, tc);
        return;
    }
    m_marksOut[cam] = tc;
    const auto in = m_marksIn.find(cam);
    if (isSet(tc) && in != m_marksIn.end() && isSet(in.value()) && !before(in.value(), tc))
        in.value() = TimeCode();
}

void PgmController::updatePositionText(const TimeCode &audioIn, const TimeCode &audioOut, const QString &remaining)
{
    TimeCode cur = m_tcCur, in = m_tcShowIn, out = m_tcShowOut, a = audioIn, b = audioOut;
    const bool playlist = m_iSourceType == 3;
    if ((m_pSetting && m_pSetting->HfrTcMode == 1) || playlist)
        for (TimeCode *t : {&cur, &in, &out, &a, &b})
            t->normalize();
    const bool live = m_iSourceType == 1;
    QString l1, l2, d;
    int e = 2, bl = 2;
    bool fe = false, fb = false;

    if (!isSet(in)) {
        if (isSet(out) && live) {
            if (before(cur, out)) {
                l1 = QStringLiteral("OUT");
                d = tcDifferenceText(out, cur);
                bl = 1;
            } else {
                l1 = QStringLiteral("OUT+");
                d = tcDifferenceText(cur, out);
                bl = sameTime(cur, out) ? 0 : 1;
            }
        } else if (!isSet(out) && live) {
            int length = m_pServer ? m_pServer->currentRecordLength(m_recordTrain) : 0;
            if (m_pSetting && m_pSetting->HfrTcMode == 1 && m_recordTrain.frameRatio > 1)
                length /= int(m_recordTrain.frameRatio);
            d = cmn::frames_text(int(m_recordTrain.frameRateCode), m_recordTrain.dropFrame, length, true);
        } else if (!isSet(out)) {
            d = !(m_iLoadFlags & 1) || m_bLoadDone ? cmn::tc_text(0) : QString();
        }
    } else if (!isSet(out)) {
        if (before(cur, in)) {
            if (live) {
                l1 = QStringLiteral("-IN");
                d = tcDifferenceText(in, cur);
                e = 1;
            }
        } else {
            l1 = QStringLiteral("IN");
            d = tcDifferenceText(cur, in);
            e = sameTime(cur, in) ? 0 : 1;
            if (!live) {
                bl = 1;
                fb = true;
            }
        }
    } else {
        if (before(cur, in)) {
            if (!live) {
                if (playlist) {
                    l1 = QStringLiteral("-IN");
                    d = remaining;
                } else if (m_iStatus == 3) {
                    d = tcDifferenceText(out, cur);
                } else {
                    l1 = QStringLiteral("-IN");
                    d = tcDifferenceText(in, cur);
                }
                e = 2;
            } else {
                l1 = QStringLiteral("-IN");
                l2 = QStringLiteral("OUT");
                d = tcDifferenceText(in, cur);
                e = 1;
            }
            bl = 1;
        } else if (after(cur, out)) {
            if (!live) {
                l1 = QStringLiteral("OUT+");
                bl = 2;
            } else {
                l1 = QStringLiteral("IN");
                l2 = QStringLiteral("OUT+");
                bl = 1;
            }
            d = playlist ? remaining : tcDifferenceText(cur, out);
            e = 1;
        } else {
            if (!live) {
                d = playlist ? remaining : tcDifferenceText(out, cur);
            } else {
                l1 = QStringLiteral("IN");
                l2 = QStringLiteral("OUT");
                // Cued: the in-to-out length, both ends counted.
                d = m_iStatus == 2 ? tcDifferenceText(plusFrames(out, 1), in) : tcDifferenceText(out, cur);
            }
            e = sameTime(cur, in) ? 0 : 1;
            bl = sameTime(cur, out) ? 0 : 1;
        }
        // A playlist item's audio split decides the lights between the cuts.
        if (playlist && isSet(a) && isSet(b) && !sameTime(cur, in) && !sameTime(cur, out)) {
            if (sameTime(cur, a)) {
                e = 0;
                fe = true;
            } else if (sameTime(cur, b)) {
                bl = 0;
                fb = true;
            } else if ((after(cur, in) && before(cur, a)) || (after(cur, a) && before(cur, in))) {
                fe = true;
            } else if ((after(cur, b) && before(cur, out)) || (after(cur, out) && before(cur, b))) {
                fb = true;
            } else if (before(cur, in) && before(cur, a)) {
                e = 2;
            } else if (after(cur, out) && after(cur, b)) {
                bl = 2;
            }
        }
    }

    if (m_pDisplay) {
        m_pDisplay->setOverlayText(m_iPgm, 8, l1);
        m_pDisplay->setOverlayText(m_iPgm, 9, l2);
        m_pDisplay->setOverlayText(m_iPgm, 4, d);
    }
    if (m_pCtrlPanel) {
        m_pCtrlPanel->setKeyLed(kInKey, e, fe);
        m_pCtrlPanel->setKeyLed(kOutKey, bl, fb);
        if (m_pCtrlPanel->speedPreset() == 0)
            m_pCtrlPanel->setKeyLed(kPlayKey, 2, false);
        else
            m_pCtrlPanel->setKeyLed(kPlayKey, 0, true);
    }
}

void PgmController::updateInOutDur()
{
    QString inText, outText, durText;
    const bool shown = m_pSetting && m_pSetting->m_bInOutDurOnOSD && m_pSetting->m_iCharacterSuper == 0 &&
                       (m_iSourceType == 1 || m_iSourceType == 2);
    if (shown) {
        TimeCode in = m_tcShowIn, out = m_tcShowOut;
        if (m_pSetting->HfrTcMode == 1) {
            for (TimeCode *t : {&in, &out}) {
                if (!isSet(*t))
                    continue;
                if (t->startSubFrame != 0)
                    t->foldSubFrame();
                t->normalize();
            }
        }
        if (isSet(in))
            inText = tcText(in, in.frames + in.offset);
        if (isSet(out))
            outText = tcText(out, out.frames + out.offset + (m_pSetting->m_bOutPointInclude ? 0 : 1));
        if (isSet(in) && isSet(out))
            durText = tcText(out, out.offset - rebased(in, out).offset + 1);
    }
    const QString panelIn = shown ? QStringLiteral("In   .") + inText : QString();
    const QString panelOut = shown ? QStringLiteral("Out.") + outText : QString();
    const QString panelDur = shown ? QStringLiteral("Dur.") + durText : QString();
    if (m_pDisplay) {
        m_pDisplay->setOverlayText(m_iPgm, 30, shown ? QStringLiteral("In") : QString());
        m_pDisplay->setOverlayText(m_iPgm, 31, shown ? QStringLiteral("Out") : QString());
        m_pDisplay->setOverlayText(m_iPgm, 32, shown ? QStringLiteral("Dur") : QString());
        m_pDisplay->setOverlayText(m_iPgm, 27, inText);
        m_pDisplay->setOverlayText(m_iPgm, 28, outText);
        m_pDisplay->setOverlayText(m_iPgm, 29, durText);
    }
    m_strPanelIn = panelIn;
    m_strPanelOut = panelOut;
    m_strPanelDur = panelDur;
    if (m_pPanel && (panelIn != m_strShownIn || panelOut != m_strShownOut)) {
        m_pPanel->setLcdPgmTexts(m_iPgm, panelIn, panelOut, panelDur);
        m_strShownIn = panelIn;
        m_strShownOut = panelOut;
        m_strShownDur = panelDur;
    }
}

void PgmController::updateCueText()
{
    TimeCode cur = m_tcCur;
    if (m_pSetting && m_pSetting->HfrTcMode == 1 && cur.scaled)
        cur.normalize();
    const int preroll = m_pSetting ? m_pSetting->PrerollValue : 0;
    const int p = preroll != 0 && cur.format.mode ? packedTcToFrames(cur.format, preroll) : 0;
    QString text;
    bool atCue = false;
    if (m_pPanel) {
        int index = -1;
        if (p > 0 && m_bPreroll && m_pPanel->findMark(plusFrames(cur, p), &index)) {
            text = QStringLiteral("Cue:#%1-%2:%3")
                       .arg(index)
                       .arg((preroll >> 8) & 0xFF)
                       .arg(preroll & 0xFF, 2, 10, QChar('0'));
            atCue = true;
        } else if (m_pPanel->findMark(cur, &index)) {
            text = QStringLiteral("Cue:#%1").arg(index);
            atCue = true;
        }
    }
    if (m_iSourceType == 1 && text != m_strCueOsd) {
        m_strCueOsd = text;
        if (m_pSetting && m_pSetting->m_iCharacterSuper == 1 && m_pServer) {
            qvr::MonitorOsdItem osd;
            osd.text = text;
            qvr::QVRMClient::updateMonitorOsd(qvr::ServerPort(m_pServer->localServerId(), m_iOutPort), 109, osd, 32);
        }
    }
    if (m_pDisplay)
        m_pDisplay->setOverlayText(m_iPgm, 5, text);
    if (m_pCtrlPanel && !m_pCtrlPanel->markHold())
        m_pCtrlPanel->setKeyLed(kMarkKey, atCue ? 0 : (m_pCtrlPanel->markCount() > 0 ? 1 : 2), false);
}
