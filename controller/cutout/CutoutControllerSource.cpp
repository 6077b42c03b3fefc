// The current source of the cut-out: its information, timecode texts, the
// frame key frames go to, and keeping the selection and the window centre in
// step with the position.

#include "CutoutController.h"

#include "AppClipManager.h"
#include "AppClipObj.h"
#include "ControllerLog.h"
#include "CutOutWidget.h"
#include "CutoutFrameTable.h"
#include "PgmController.h"
#include "SettingData.h"
#include "TimeCode.h"
#include "Timecode.h"
#include "XAVCServerController.h"

namespace {

bool validClipNumber(const ClipNum &clip)
{
    return clip.isValid() && clip.camera >= 1 && clip.camera <= 6;
}

// Frames of a packed timecode in the source's mode; -1 without one.
int packedFrames(const CutoutSourceInfo &info, int packedTc)
{
    const cmn::timecode_format fmt = cmn::timecode_format_of_rate(info.rateCode, info.dropFrame);
    return fmt.mode ? packedTcToFrames(fmt, packedTc) : -1;
}

}  // namespace

bool CutoutController::clipSourceInfo(const QString &strServerId, const ClipNum &clip, CutoutSourceInfo *info) const
{
    if (!info || !clip.isValid() || !channel())
        return false;
    AppClipManager *cache = AppClipManager::instance();
    const AppClipObj *obj = cache ? cache->getClip(strServerId, clip) : nullptr;
    if (!obj)
        return false;
    info->rateCode = obj->frameRate;
    info->dropFrame = obj->dropFrame;
    info->scanMode = obj->scanType;
    info->startTc = obj->startTc;
    // In and out are kept as timecodes; the cut-out counts from the start.
    const cmn::timecode_format fmt = cmn::timecode_format_of_rate(obj->frameRate, obj->dropFrame);
    const int start = packedTcToFrames(fmt, obj->startTc);
    info->inFrame = obj->inTc < 0 ? -1 : wrapFrames(fmt, packedTcToFrames(fmt, obj->inTc) - start);
    info->outFrame = obj->outTc < 0 ? -1 : wrapFrames(fmt, packedTcToFrames(fmt, obj->outTc) - start);
    info->duration = obj->duration;
    info->frameMultiplier = obj->fileValue > 0 ? obj->fileValue : 1;
    info->subFrameOffset = obj->serverValue4;
    return true;
}

bool CutoutController::getSourceInfo(CutoutSourceInfo *info) const
{
    const PgmController *pgm = channel();
    if (!pgm)
        return false;
    if (m_bRecordTrainSource)
        return recordTrainSourceInfo(info);
    if ((pgm->m_iSourceType == 2 && validClipNumber(m_curClip)) || pgm->m_iSourceType == 3)
        return clipSourceInfo(pgm->m_strClipServerId, m_curClip, info);
    return false;
}

QString CutoutController::sourceServerId() const
{
    const PgmController *pgm = channel();
    if (!pgm)
        return m_strServerId;
    if (pgm->m_iSourceType == 2)
        return pgm->m_strClipServerId;
    if (pgm->m_iSourceType == 1)
        return pgm->m_recordTrain.serverIdText();
    return m_strServerId;
}

bool CutoutController::isEditableSource() const
{
    const PgmController *pgm = channel();
    return pgm && (pgm->m_iSourceType == 1 || pgm->m_iSourceType == 2);
}

int CutoutController::transitionFrames(const QString &text) const
{
    CutoutSourceInfo info;
    if (!channel() || !getSourceInfo(&info))
        return 0;
    int ok = 0;
    const int tc = cmn::tc_from_text(QStringLiteral("00:00:") + text, &ok);
    if (!ok)
        return 0;
    return qMax(0, packedFrames(info, tc));
}

int CutoutController::currentFtc() const
{
    if (m_iFramePos >= 0)
        return m_iFramePos;
    const PgmController *pgm = channel();
    return pgm ? pgm->m_tcCur.frames : -1;
}

int CutoutController::currentClipFrame() const
{
    // In still mode the channel plays the generated still playlist, whose
    // positions map to clip frames only through that playlist.
    if (m_bStillMode)
        return -1;
    return currentFtc();
}

QString CutoutController::frameToTcText(int frame) const
{
    CutoutSourceInfo info;
    if (!channel() || !getSourceInfo(&info))
        return QString();
    const cmn::timecode_format fmt = cmn::timecode_format_of_rate(info.rateCode, info.dropFrame);
    if (!fmt.mode)
        return QString();
    const int start = packedTcToFrames(fmt, info.startTc);
    const SettingData *settings = SettingData::current();
    const int hfrMode = settings ? settings->HfrTcMode : 1;
    if (hfrMode == 1 && info.frameMultiplier > 1) {
        // Whole timecode frames, then the recorded frame inside one of them.
        const int shifted = frame + info.subFrameOffset;
        const int base = wrapFrames(fmt, start - info.subFrameOffset);
        const int whole = wrapFrames(fmt, base + shifted / info.frameMultiplier);
        return QStringLiteral("%1.%2").arg(cmn::timecode(whole, fmt).to_string()).arg(shifted % info.frameMultiplier);
    }
    return cmn::timecode(wrapFrames(fmt, start + frame), fmt).to_string();
}

void CutoutController::expandKeyFrames(const QMap<int, CutoutKeyPoint> &keyFrames,
                                       QVector<CutoutTimedPoint> *out) const
{
    out->clear();
    if (!channel() || keyFrames.isEmpty())
        return;
    const int t = m_iZoomTransFrames;
    int prevKey = 0;
    for (auto it = keyFrames.cbegin(); it != keyFrames.cend(); ++it) {
        const CutoutKeyPoint &k = *it;
        int frame = it.key();
        if (m_bStillMode && !out->isEmpty())
            frame = out->last().frame + (it.key() - prevKey);
        prevKey = it.key();
        CutoutTimedPoint e;
        e.frame = frame;
        e.point = CutoutPoint{frame, k.x, k.y, k.zoom, m_bStillMode && k.bHasStill, false, false};
        out->append(e);
        if (!m_bStillMode || !k.bHasStill)
            continue;
        // The still inserts T frames to reach it, and T more to come back.
        CutoutTimedPoint target;
        target.frame = frame + t;
        target.point = CutoutPoint{target.frame, k.stillX, k.stillY, k.stillZoom, true, false, true};
        out->append(target);
        if (k.bStillFlag) {
            CutoutTimedPoint back;
            back.frame = frame + 2 * t;
            back.point = CutoutPoint{back.frame, k.x, k.y, k.zoom, true, true, false};
            out->append(back);
        }
    }
}

int cutoutSpanFrames(const CutoutSourceInfo &info, int packedTc)
{
    const cmn::timecode_format fmt = cmn::timecode_format_of_rate(info.rateCode, info.dropFrame);
    return fmt.mode ? packedTcToFrames(fmt, packedTc) : 0;
}

void CutoutController::updateRange(const CutoutSourceInfo &info, int cur)
{
    const PgmController *pgm = channel();
    if (!pgm || pgm->m_iSourceType != 2)
        return;  // record trains and playlists keep windows of their own
    const int f45 = cutoutSpanFrames(info, kCutoutSpan45s);
    const int total = info.duration;
    m_iRangeStartTc = f45 < cur ? cur - f45 : 0;
    const int end = f45 < total - cur ? cur + f45 : total;
    m_iRangeEndTc = end - 1;
}

void CutoutController::buildClipTable(const CutoutSourceInfo &info, int cur)
{
    CutoutRampParams params;
    params.dWidth = m_dWidth;
    params.iEntriesPerFrame = info.entriesPerFrame();
    params.bLive = m_bCutoutLive;
    m_frameTable.resize(0);  // keeps the storage
    if (!m_keyPointList.isEmpty())
        buildFrameTable(m_frameTable, m_keyPointList, info.duration, params);
    updateRange(info, cur);
}

void CutoutController::sendClipWindow(const CutoutSourceInfo &info)
{
    PgmController *pgm = channel();
    if (!pgm)
        return;
    // The slice of 90 seconds the server needs around the position.
    const int h = info.entriesPerFrame();
    const int first = h * qMax(0, m_iRangeStartTc);
    const int count = qMin(m_frameTable.size(), h * cutoutSpanFrames(info, kCutoutSpan90s));
    CutoutCtrlKeyFrames entries;
    entries.reserve(count);
    for (int i = 0; i < count && first + i < m_frameTable.size(); ++i) {
        const CutoutPoint &p = m_frameTable[first + i];
        CutoutCtrlKeyFrame k;
        k.frame = -1;
        k.ptX = p.x;
        k.ptY = p.y;
        k.ptZ = p.zoom;
        entries.append(k);
    }
    if (pgm->m_pServer)
        pgm->m_pServer->sendCutoutControlKeyFrames(pgm->m_iOutPort, entries, m_iRangeStartTc);
    logInfo("cutoutWidget", QStringLiteral("CutoutController::setCurNormalKeyPoints Clip. kfSize : [%1], RangeStartTc : [%2].")
                                .arg(entries.size())
                                .arg(m_iRangeStartTc));
}

void CutoutController::setCurNormalKeyPoints()
{
    PgmController *pgm = channel();
    CutoutSourceInfo info;
    if (!pgm || !getSourceInfo(&info))
        return;
    m_bStillMode = false;
    expandKeyFrames(m_viewKeyFrames, &m_keyPointList);
    pgm->m_iStillMode = 0;
    if (pgm->m_iSourceType == 1) {
        buildRecordTrainWindow();
        sendRecordTrainWindow();
        logInfo("cutoutWidget",
                QStringLiteral("CutoutController::setCurNormalKeyPoints RecTrain. kfSize : [%1], RangeStartTc : [%2].")
                    .arg(m_frameTable.size())
                    .arg(m_iRangeStartTc));
        return;
    }
    if (pgm->m_iSourceType != 2 || !validClipNumber(m_curClip))
        return;
    buildClipTable(info, currentFtc());
    sendClipWindow(info);
}

void CutoutController::followClipPosition(int frame)
{
    CutoutSourceInfo info;
    if (!channel() || !clipSourceInfo(sourceServerId(), m_curClip, &info) || m_keyPointList.isEmpty())
        return;
    // Inside the window sent last, away from its ends: the server has it.
    const int m = cutoutSpanFrames(info, kCutoutSpanMargin) * info.frameMultiplier;
    const bool startOk = frame >= m_iRangeStartTc + m || m_iRangeStartTc == 0;
    const bool endOk = frame <= m_iRangeEndTc - m || m_iRangeEndTc == info.duration - 1;
    if (startOk && endOk && !m_bForceRangeUpdate)
        return;
    m_bForceRangeUpdate = false;
    buildClipTable(info, frame);
    sendClipWindow(info);
}

void CutoutController::refreshPaintKeyPoints()
{
    if (!channel())
        return;
    m_iCurKeyStart = m_iCurKeyEnd = -1;
    selectCurrentKeyFrame(currentFtc());
    QMutexLocker lock(&m_mutexKeyPoints);
    m_paintKeyPoints.resize(0);  // keeps the capacity
    for (const CutoutKeyPoint &k : m_viewKeyFrames)
        m_paintKeyPoints.append(k);
    m_bKeyPointsChanged = true;
}

void CutoutController::selectCurrentKeyFrame(int frame)
{
    CutOutWidget *w = cutoutWidget();
    if (!channel() || m_bCutoutLive || !w) {
        m_iTargetFrame = -1;
        return;
    }
    // While a cue runs the server passes other frames first: keep the row.
    if (m_iTargetFrame != -1) {
        if (qAbs(frame - m_iTargetFrame) > 3)
            return;
        m_iTargetFrame = -1;
    }
    CutoutSourceInfo info;
    const bool haveInfo = getSourceInfo(&info);
    if (!m_bZoomGesture)
        updateCurrentPosition(info, frame);
    if (m_keyPointList.isEmpty() || !haveInfo)
        return;
    if (m_iCurKeyStart < frame && (frame < m_iCurKeyEnd || m_iCurKeyEnd == -10))
        return;
    int n = 0, r = 0;
    for (const CutoutTimedPoint &e : m_keyPointList) {
        if (e.frame > frame)
            break;
        ++n;
        if (e.point.bReturn)
            ++r;
    }
    bool bSel = false;
    int selX = 0, selY = 0;
    if (n == 0) {
        m_iCurKeyStart = -1;
        m_iCurKeyEnd = m_keyPointList.first().frame;
        w->selectRow(-1);
    } else if (n == m_keyPointList.size()) {
        m_iCurKeyStart = m_keyPointList.last().frame;
        m_iCurKeyEnd = -10;
        w->selectRow(-99);  // the last row, a still row included
        bSel = true;
        selX = int(m_keyPointList.last().point.x);
        selY = int(m_keyPointList.last().point.y);
    } else {
        m_iCurKeyEnd = m_keyPointList[n].frame;
        m_iCurKeyStart = m_keyPointList[n - 1].frame;
        w->selectRow(n - r - 1);
        bSel = true;
        selX = int(m_keyPointList[n - 1].point.x);
        selY = int(m_keyPointList[n - 1].point.y);
    }
    QMutexLocker lock(&m_mutexKeyPoints);
    m_bSelPoint = bSel;
    if (bSel) {
        m_selPointX = selX;
        m_selPointY = selY;
    }
}

void CutoutController::updateCurrentPosition(const CutoutSourceInfo &info, int frame)
{
    if (m_keyPointList.isEmpty()) {
        m_iZoom = 100;
        m_iCurX = int(m_dWidth / 2);
        m_iCurY = int(m_dHeight / 2);
        return;
    }
    auto set = [this](const CutoutPoint &p) {
        m_iCurX = int(p.x);
        m_iCurY = int(p.y);
        m_iZoom = int(p.zoom);
    };
    int b = 0;
    while (b < m_keyPointList.size() && m_keyPointList[b].frame <= frame) {
        if (m_keyPointList[b].frame == frame) {
            set(m_keyPointList[b].point);
            return;
        }
        ++b;
    }
    if (b < m_keyPointList.size()) {
        const CutoutPoint &pb = m_keyPointList[b].point;
        const CutoutPoint &pa = m_keyPointList[b > 0 ? b - 1 : 0].point;
        if ((pa.bStill && pb.bStillTarget) || (pa.bStillTarget && pb.bReturn)) {
            set(pb.bReturn ? pa : pb);
            return;
        }
    }
    const int h = info.entriesPerFrame();
    const PgmController *pgm = channel();
    const int index = pgm && pgm->m_iSourceType == 1 ? h * (frame - m_iRangeStartTc) : frame * h;
    if (index >= 0 && index < m_frameTable.size())
        set(m_frameTable[index]);
}
