// Key-frame removal, stepping between key frames, the manager's reports of
// key frames and the cut-out's caption.

#include "CutoutController.h"

#include "ControllerLog.h"
#include "CutOutWidget.h"
#include "PgmController.h"
#include "SettingData.h"
#include "Timecode.h"

void CutoutController::removeKeyFrame(QVector<int> iRows)
{
    PgmController *pgm = channel();
    if (!pgm || m_keyFrames.isEmpty() || !isEditableSource())
        return;
    const QList<int> frames = m_keyFrames.keys();
    QVector<int> chosen;
    for (int row : iRows)
        if (row >= 0 && row < frames.size())
            chosen.append(frames[row]);
    for (int frame : chosen) {
        m_keyFrames.remove(frame);
        m_viewKeyFrames.remove(frame);
    }
    // Stills are not played as still playlists here: the key frames are
    // followed as plain ones.
    setCurNormalKeyPoints();
    refreshPaintKeyPoints();
    m_bDirty = true;
}

void CutoutController::jogGotoKeyFrame(bool bBackward)
{
    PgmController *pgm = channel();
    CutoutSourceInfo info;
    if (!pgm || m_keyPointList.isEmpty() || !getSourceInfo(&info))
        return;
    const int cur = currentFtc();
    int r = 0;  // the first entry after cur; the list's size when none
    while (r < m_keyPointList.size() && m_keyPointList[r].frame <= cur)
        ++r;
    int target = -1;
    if (!bBackward && r < m_keyPointList.size())
        target = m_keyPointList[r].frame;
    else if (bBackward && r >= 2 && m_keyPointList[r - 2].frame != cur)
        target = m_keyPointList[r - 2].frame;  // the row above the current one
    if (target >= 0) {
        m_iTargetFrame = target;
        if (m_bStillMode)
            pgm->cueup(cmn::frames_to_tc(info.rateCode, info.dropFrame, target), 1, false, 0, true);
        else
            pgm->cueup(target, 2, false, 0, true);
    }
    const cmn::timecode_format fmt = cmn::timecode_format_of_rate(info.rateCode, info.dropFrame);
    const QString text = fmt.mode ? cmn::timecode(fmt.mode->bcd_to_frames(cmn::tc_bin_to_bcd(m_iTargetFrame)), fmt).to_string()
                                  : QString();
    logInfo("cutoutWidget", QStringLiteral("CutoutController::jogGotoKeyFrame. m_iTargetFrame TcCode[%1], QString[%2]")
                                .arg(m_iTargetFrame)
                                .arg(text));
}

void CutoutController::cutoutDataChanged(ServerClipId clipId, CutoutCtrlKeyFrames kf)
{
    if (clipId.serverId != m_strServerId)
        return;  // only the local server's sets are kept
    {
        QMutexLocker lock(&m_keyFrameLock);
        m_cutoutData[clipId.clipId] = kf;
    }
    if (clipId.clipId == m_curClip.toString() && m_keyFrames.isEmpty()) {
        m_bMadeClipPending = true;
        m_madeClipKeyFrames = fromCtrlKeyFrames(m_curClip, kf, false, QString());
    }
}

QVector<int> CutoutController::keyframesAt(int iFrame, bool bBefore)
{
    QVector<int> frames;
    if (m_keyFrames.isEmpty())
        return frames;
    if (iFrame == -1) {
        frames.append(m_keyFrames.firstKey());
        if (m_keyFrames.size() >= 2)
            frames.append(m_keyFrames.lastKey());
        return frames;
    }
    CutoutSourceInfo info;
    if (!m_bRecordTrainSource || !getSourceInfo(&info))
        return frames;  // only a record train's key frames are asked this way
    if (bBefore && m_keyFrames.firstKey() < iFrame)
        frames.append(m_keyFrames.firstKey());
    else if (!bBefore && m_keyFrames.lastKey() > iFrame)
        frames.append(m_keyFrames.lastKey());
    return frames;
}

void CutoutController::setCutoutInfo()
{
    const PgmController *pgm = channel();
    if (!pgm) {
        emit sigSetCutoutInfo(QString());
        return;
    }
    const QString server = pgm->m_iSourceType == 1 ? pgm->m_strLiveServerId : pgm->m_strClipServerId;
    QString name;
    const SettingData *settings = SettingData::current();
    if (pgm->m_iSourceType == 2)
        name = pgm->m_clipNum.toString();
    else if (pgm->m_iSourceType == 1 && settings)
        name = settings->getCamLabel(server, pgm->m_iCam);
    const QString serverName = settings ? settings->getServerName(server) : QString();
    emit sigSetCutoutInfo(name + QStringLiteral(" / ") + serverName);
}
